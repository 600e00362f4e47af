// Feeds arbitrary bytes to the game as a score response, twice: straight to the reader of the
// online boards, and as the body of an HTTP response that finishes the game's request. The
// expected boards are worked out here from the text's "{"-separated fields: a response whose
// first field is "OnlineScores" fills the name and score of the five places of boards 1..3
// that it reaches, anything else fills nothing, and no other online slot ever changes. Through
// the request, only a body that starts with "OnlineScores" is read at all, and sends are
// allowed again whatever came back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/game.h"
#include "kova/kova.h"
#include "net/net.h"
#include "runtime/heapcheck.h"

namespace {

constexpr int kBoards = 3;
constexpr int kPlaces = 5;
constexpr int kOnlineSlots = 10000;
constexpr int kMaxReadBytes = 64 * 1024;  // bodies beyond this are not read
// OnlineBoard before each exchange: neither outcome of a read, so that one left alone shows.
constexpr int kBoardUntouched = -1;

int Slot(int board, int place) { return board * kBoardInts + kBoardBest + place; }
bool IsPlaceSlot(int slot) {
  const int board = slot / kBoardInts, place = slot % kBoardInts - kBoardBest;
  return board >= 1 && board <= kBoards && place >= 0 && place < kPlaces;
}

// The online slots before any input: a name and a score of its own in every slot.
std::vector<String>& PriorNames() {
  static std::vector<String> names;
  return names;
}
int PriorScore(int slot) { return 3 * slot + 1; }

void SetPriorBoards() {
  for (int b = 1; b <= kBoards; ++b) {
    for (int k = 0; k < kPlaces; ++k) {
      kx_kova_KOVA_OnName[Slot(b, k)] = PriorNames()[Slot(b, k)];
      kx_kova_KOVA_OnScore[Slot(b, k)] = PriorScore(Slot(b, k));
    }
  }
  kx_kova_KOVA_OnlineBoard = kBoardUntouched;
  kx_kova_KOVA_CanSend = 0;
}

struct Boards {
  int board = kBoardUntouched;
  String names[kBoards + 1][kPlaces];
  int scores[kBoards + 1][kPlaces] = {};
};

// What reading `text` gives from the prior boards: split at "{" here, without the reader's
// help; each board takes 22 fields after the head, four per place (name third, score fourth).
Boards Expected(const String& text) {
  std::vector<String> fields;
  int start = 0;
  for (int i = 0; i <= text.Length(); ++i) {
    if (i < text.Length() && text.Data()[i] != '{') continue;
    fields.emplace_back(text.Data() + start, i - start);
    start = i + 1;
  }
  Boards out;
  out.board = fields[0] == String("OnlineScores") ? 1 : 0;
  const int n = static_cast<int>(fields.size());
  for (int b = 1; b <= kBoards; ++b) {
    for (int k = 0; k < kPlaces; ++k) {
      const int f = 22 * (b - 1) + 4 * k;
      const bool read = out.board == 1;
      out.names[b][k] = read && f + 2 < n ? fields[f + 2] : PriorNames()[Slot(b, k)];
      out.scores[b][k] = read && f + 3 < n ? fields[f + 3].ToInt() : PriorScore(Slot(b, k));
    }
  }
  return out;
}

Boards Untouched() {
  Boards out;
  for (int b = 1; b <= kBoards; ++b) {
    for (int k = 0; k < kPlaces; ++k) {
      out.names[b][k] = PriorNames()[Slot(b, k)];
      out.scores[b][k] = PriorScore(Slot(b, k));
    }
  }
  return out;
}

void CheckBoards(const Boards& expected) {
  FUZZ_CHECK(kx_kova_KOVA_CanSend == 1);
  FUZZ_CHECK(kx_kova_KOVA_Levels == kBoards);
  FUZZ_CHECK(kx_kova_KOVA_OnlineBoard == expected.board);
  for (int b = 1; b <= kBoards; ++b) {
    for (int k = 0; k < kPlaces; ++k) {
      FUZZ_CHECK(kx_kova_KOVA_OnName[Slot(b, k)] == expected.names[b][k]);
      FUZZ_CHECK(kx_kova_KOVA_OnScore[Slot(b, k)] == expected.scores[b][k]);
    }
  }
  for (int slot = 0; slot < kOnlineSlots; ++slot) {
    if (IsPlaceSlot(slot)) continue;
    FUZZ_CHECK(kx_kova_KOVA_OnName[slot] == PriorNames()[slot]);
    FUZZ_CHECK(kx_kova_KOVA_OnScore[slot] == PriorScore(slot));
  }
}

// Delivers an HTTP response with `body` to the request in receives of at most its buffer,
// then closes the connection, which finishes the request.
void Deliver(c_HttpRequest* request, const uint8_t* body, size_t size) {
  // The request's own head lines went out when it connected; the response's head fills the
  // emptied list, as after a real send.
  request->m_header->p_Clear();
  std::string bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";
  bytes.append(reinterpret_cast<const char*>(body), size);
  size_t at = 0;
  int next = 0;
  while (at < bytes.size() && next >= 0) {
    const size_t room = static_cast<size_t>(c_HttpRequest::kReceiveBytes - next);
    if (room == 0) break;
    const size_t n = bytes.size() - at < room ? bytes.size() - at : room;
    std::memcpy(request->m_rbuf->data + next, bytes.data() + at, n);
    at += n;
    next = request->ReadResponse(next, static_cast<int>(n));
  }
  if (next >= 0) request->p_Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialised = [] {
    kx_net_Init();
    kx_kova_Init();
    for (int slot = 0; slot < kOnlineSlots; ++slot) {
      PriorNames().push_back(String("P") + String(slot));
      kx_kova_KOVA_OnName[slot] = PriorNames()[slot];
      kx_kova_KOVA_OnScore[slot] = PriorScore(slot);
    }
    return true;
  }();
  (void)initialised;
  const String text = String::FromUtf8(reinterpret_cast<const char*>(data), size);

  // The reader itself. It needs no app of its own: it only fills the framework's boards.
  c_MyGame* game = gc_new<c_MyGame>();
  SetPriorBoards();
  game->p_ManageOnline(text);
  CheckBoards(Expected(text));
  FUZZ_CHECK(kx_kova_KOVA_OnlineBoard == 0 || kx_kova_KOVA_OnlineBoard == 1);

  // The same bytes as the body of the answer to the game's request.
  SetPriorBoards();
  c_HttpRequest* request = gc_new<c_HttpRequest>()->m_new2(
      String("GET"), String("http://srv/Scores.php?Game=0522&Score=x"), game);
  game->m_request = request;
  Deliver(request, data, size);
  FUZZ_CHECK(!game->m_request);  // the exchange is over
  FUZZ_CHECK(static_cast<size_t>(request->m_bytesReceived) == size);
  const String body = request->p_ResponseText();
  const bool read = size <= kMaxReadBytes && body.StartsWith(String("OnlineScores"));
  CheckBoards(read ? Expected(body) : Untouched());

  FuzzCollect();
  static int runs = 0;
  if (++runs % 256 == 0) FUZZ_CHECK(gc_check_heap().empty());
  return 0;
}
