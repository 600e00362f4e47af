// Sending the best replays to the score service: one POST at a time beside the score exchange,
// watched by the host clock (not a replay's: the exchange lies outside any game), and a marker
// file per board until the service has taken the replay.
#include "game/upload.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "game/replays.h"
#include "host/platform.h"
#include "kova/kova.h"
#include "net/http.h"
#include "replay/replay.h"

namespace {

constexpr int kTimeoutMs =
    15000;                      // as the score exchange: an upload unanswered this long is given up
constexpr int kAccepted = 202;  // the service has queued the replay for verification
constexpr int kBoards = 3;

std::string BestFile(int board) {
  return GameReplayFolder() + "/best-" + std::to_string(board) + ".replay";
}

std::string Marker(int board) {
  return GameReplayFolder() + "/best-" + std::to_string(board) + ".unsent";
}

void Say(const std::string& file, const std::string& what) {
  std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, file.c_str(), what.c_str());
}

// The replay kept for `board` when it is one to send; otherwise said once on standard error, and
// the marker taken away so that it is not said again.
bool ReadSendable(int board, std::string* bytes) {
  const std::string path = BestFile(board);
  bytes->clear();
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) {
      bytes->append(block, n);
      if (bytes->size() > replay::kMaxFileBytes) break;
    }
    std::fclose(f);
  }
  replay::Summary summary;
  std::string reason;
  const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes->data()),
                                      bytes->size());
  if (!replay::Inspect(span, &summary, &reason)) {
    reason = "ignored: " + reason;
  } else if (summary.identity != kx_kova_MyUserID().ToUtf8()) {
    reason = "ignored: another player's replay";
  } else if (summary.game_version != GameVersion()) {
    reason = "ignored: recorded by version " + summary.game_version + " of the game";
  } else if (summary.board != board) {
    reason = "ignored: a replay of another board";
  } else {
    return true;
  }
  Say(path, reason);
  unlink(Marker(board).c_str());
  return false;
}

bool NameSet() {
  return kx_kova_KOVA_AllowName == 1 && kx_kova_MyName() != String("Enter Name   ");
}

// The one upload in flight and the boards waiting for theirs.
class c_ReplayUpload : public Object, public virtual c_IOnHttpRequestComplete {
 public:
  gc_ref<c_HttpRequest> m_request;   // the upload in flight, null when none
  int m_board = 0;                   // its board
  int m_sentAt = 0;                  // host clock (ms) when it was sent
  bool m_waiting[kBoards + 1] = {};  // boards 1..3 to send after it

  void mark() override { gc_mark_q(m_request); }

  void Queue(int board) {
    if (board >= 1 && board <= kBoards) m_waiting[board] = true;
    SendNext();
  }

  void SendNext() {
    if (m_request || !NameSet()) return;
    for (int board = 1; board <= kBoards; ++board) {
      if (!m_waiting[board]) continue;
      m_waiting[board] = false;
      std::string bytes;
      if (!ReadSendable(board, &bytes)) continue;
      // The body goes out a byte per unit ("ascii" writes each unit's low byte).
      std::u16string units(bytes.begin(), bytes.end());
      for (size_t i = 0; i < bytes.size(); ++i) units[i] = static_cast<unsigned char>(bytes[i]);
      const KovaScoreHost service = KovaScoreService();
      const String url = String("http://") + String(service.host.c_str()) + String(":") +
                         String(service.port) + String("/replays");
      m_request = gc_new<c_HttpRequest>()->m_new2(String("POST"), url, this);
      m_board = board;
      m_sentAt = kx_app_HostMillisecs();
      m_request->p_Send2(String(units.data(), static_cast<int>(units.size())),
                         String("application/octet-stream"), String("ascii"));
      return;
    }
  }

  void p_OnHttpRequestComplete(c_HttpRequest* request) override {
    if (request != m_request.get()) return;
    // Taken: no longer marked. Anything else leaves the mark for the next start.
    if (request->m_status == kAccepted) unlink(Marker(m_board).c_str());
    m_request = nullptr;
    SendNext();
  }

  void Watch() {
    if (!m_request) return;
    const uint32_t waited =
        static_cast<uint32_t>(kx_app_HostMillisecs()) - static_cast<uint32_t>(m_sentAt);
    if (waited < static_cast<uint32_t>(kTimeoutMs)) return;
    m_request->p_Abandon();
    m_request = nullptr;
    SendNext();
  }
};

gc_global<c_ReplayUpload*> upload;

c_ReplayUpload* Upload() {
  if (!upload) upload = gc_new<c_ReplayUpload>();
  return upload;
}

}  // namespace

void GameUploadBest(int board) {
  if (!NameSet()) return;
  std::string problem;
  if (KXReplaceFile(Marker(board), std::string(), &problem) != 0) {
    Say(Marker(board), "not saved: " + problem);
  }
  Upload()->Queue(board);
}

void GameUploadResume() {
  for (int board = 1; board <= kBoards; ++board) {
    if (access(Marker(board).c_str(), F_OK) == 0) Upload()->Queue(board);
  }
}

void GameUploadWatch() {
  if (upload) upload->Watch();
}
