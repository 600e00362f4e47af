// The exchange with the score service: the request that carries the player's identity, name
// and best scores, scrambled and escaped into the URL, and the response that fills the online
// boards. Best effort: nothing is retried, failures are silent, and play never waits for it.
#include <cstdint>

#include "game/game.h"
#include "game/replays.h"
#include "game/upload.h"
#include "kova/kova.h"

namespace {

// An exchange unanswered for this long (host clock) is given up, so that one lost request
// cannot stop every later send of the run.
constexpr int kExchangeTimeoutMs = 15000;
// A score response is a few hundred bytes; one far beyond this is not a score service's.
constexpr int kMaxResponseBytes = 64 * 1024;

constexpr int kFieldsPerBoard = 22;  // five places of four fields, then two more
constexpr int kFieldsPerPlace = 4;   // a field, the name, the score, a field
constexpr int kNameField = 2;
constexpr int kScoreField = 3;

// The last four characters of "0000" and the number: 522 gives "0522".
String FourDigits(int number) { return kx_kova_Right(String("0000") + String(number), 4); }

const String& ScoresHead() {
  static const String head("OnlineScores");
  return head;
}

}  // namespace

int c_MyGame::p_SendScores(int mode) {
  // A replay played back sends nothing: its game was sent when it was played.
  if (GameReplayWatching()) return 0;
  if (kx_kova_KOVA_AllowName == 0 || kx_kova_KOVA_CanSend != 1) return 0;
  const String name = kx_kova_MyName();
  if (name == String("Enter Name   ")) return 0;  // no name entered yet
  kx_kova_KOVA_CanSend = 0;

  const String sep("{");
  String payload = kx_kova_MyUserID() + sep + name + sep + FourDigits(kx_kova_KOVA_GameNum) + sep +
                   FourDigits(kx_kova_KOVA_GameVersion) + sep + FourDigits(mode) + sep;
  if (mode == 0) {
    for (int b = 1; b <= kx_kova_KOVA_Levels; ++b) {
      const int* board = KovaBoard(kx_kova_KOVA_Score, b);
      if (!board) break;
      payload = payload + String(board[kBoardBest]) + sep + String(board[kBoardKills]) + sep;
    }
  }
  payload = payload + String("KOVA") + sep;

  const KovaScoreHost service = KovaScoreService();
  const String prefix = String("http://") + String(service.host.c_str()) + String(":") +
                        String(service.port) + String("/Scores.php?Game=") +
                        FourDigits(kx_kova_KOVA_GameNum) + String("&Score=");
  return p_GetURL(prefix, kx_kova_Scramble(payload), 1);
}

int c_MyGame::p_GetURL(String url, String data, int escape) {
  if (escape == 1) data = KovaEscapeForUrl(data);
  // One exchange at a time: a send forced while another is in flight replaces it.
  if (m_request) m_request->p_Abandon();
  m_request = gc_new<c_HttpRequest>()->m_new2(String("GET"), url + data, this);
  m_requestSentAt = kx_app_HostMillisecs();
  m_request->p_Send();
  return 0;
}

void c_MyGame::p_OnHttpRequestComplete(c_HttpRequest* request) {
  kx_kova_KOVA_CanSend = 1;  // whatever the outcome
  if (request == m_request.get()) m_request = nullptr;
  // The status is not looked at: only a body that starts as a score response is read, and
  // only one of a sane size.
  if (request->m_bytesReceived > kMaxResponseBytes) return;
  const String text = request->p_ResponseText();
  if (text.StartsWith(ScoresHead())) p_ManageOnline(text);
}

int c_MyGame::p_ManageOnline(String text) {
  kx_kova_KOVA_CanSend = 1;
  kx_kova_KOVA_OnlineBoard = 1;
  const Array<String> fields = text.Split(String("{"));
  if (fields.Length() == 0 || fields[0] != ScoresHead()) {
    kx_kova_KOVA_OnlineBoard = 0;
    return 0;
  }
  // Read as 22 fields per board after the head. Every field ends with a "{": the text after
  // the last one is a field cut short ("15" of "150"), and is not read. A response cut short
  // fills the places whose name and score it holds whole and leaves the others as they were.
  const int64_t whole = fields.Length() - 1;
  Array<int>& scores = kx_kova_KOVA_OnScore;
  Array<String>& names = kx_kova_KOVA_OnName;
  for (int b = 1; b <= kx_kova_KOVA_Levels && KovaBoard(scores, b); ++b) {
    for (int k = 0; k < kBoardPlaces; ++k) {
      const int64_t f = int64_t{kFieldsPerBoard} * (b - 1) + kFieldsPerPlace * k;
      if (f + kScoreField >= whole) continue;
      const int slot = b * kBoardInts + kBoardBest + k;
      names[slot] = fields[f + kNameField];
      scores[slot] = fields[f + kScoreField].ToInt();
    }
  }
  return 0;
}

int c_MyGame::p_WatchExchange() {
  GameUploadWatch();
  if (!m_request) return 0;
  const uint32_t waited =
      static_cast<uint32_t>(kx_app_HostMillisecs()) - static_cast<uint32_t>(m_requestSentAt);
  if (waited < static_cast<uint32_t>(kExchangeTimeoutMs)) return 0;
  m_request->p_Abandon();
  m_request = nullptr;
  kx_kova_KOVA_CanSend = 1;
  return 0;
}
