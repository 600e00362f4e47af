// The score exchange of the real game on the headless host, against servers on 127.0.0.1:
// the exact request for a known state (scrambled and escaped here, from the rules, not by the
// game's code), when requests are made and when not, one exchange at a time, a response that
// fills the online boards, and servers that answer badly or not at all. Also which finished
// games send.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/play_fixture.h"
#include "tests/support/test_server.h"

namespace {

using Piece = TestServer::Piece;

const std::string kKeyword = "Krdqwndc Mcnrtlg Vrip Tmxwxnwp cu pQmdj wCa hHocrvc yMv imR zno rq.";

// The payload scrambled as the service will unscramble it.
std::string Scrambled(const std::string& text) {
  std::string out;
  int a = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const int k = static_cast<int>(i % 64);
    a = (a + (k + kKeyword[k % kKeyword.size()] + 522) % 92) % 92;
    const int c = static_cast<unsigned char>(text[i]);
    out += static_cast<char>((c >= 32 && c <= 123 ? a + c - 32 : a) % 92 + 32);
  }
  return out;
}

std::string Escaped(const std::string& text) {
  const std::string specials = "&\\'`\"/>#^{}<|%?+$, ";
  const std::string codes = "ABCDEFGHIJKLMPQRSTU";
  std::string out;
  for (char c : text) {
    const size_t at = specials.find(c);
    out += at == std::string::npos ? std::string(1, c) : std::string("*!") + codes[at] + "!*";
  }
  return out;
}

// "OnlineScores" and three boards of 22 fields, each field followed by "{": five places
// (place, name, score, kills) and the board number and its player count.
std::string FullResponse() {
  std::string text = "OnlineScores{";
  for (int b = 1; b <= 3; ++b) {
    for (int k = 0; k < 5; ++k) {
      text += std::to_string(k + 1) + "{P" + std::to_string(b) + std::to_string(k) + "{" +
              std::to_string(1000 * b + 100 - k) + "{" + std::to_string(k + 10) + "{";
    }
    text += std::to_string(b) + "{57{";
  }
  return text;
}

std::string Http(const std::string& body) { return "HTTP/1.0 200 OK\r\n\r\n" + body; }

class OnlineTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    ASSERT_EQ(kx_kova_KOVA_AllowName, 1);
    ASSERT_EQ(kx_kova_KOVA_CanSend, 1);
  }
  void TearDown() override {
    unsetenv("SLINGWARD_SCORE_HOST");
    PlayTest::TearDown();
  }

  static void UseService(int port) {
    setenv("SLINGWARD_SCORE_HOST", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
  }
  static void SetName(const std::string& name) {
    for (int j = 0; j < 16; ++j) {
      kx_kova_KOVA_Username[j] = j < static_cast<int>(name.size()) ? name[j] - 32 : 0;
    }
  }
  // Known online boards, to see what an exchange changed.
  static void PresetOnline() {
    for (int b = 1; b <= 3; ++b) {
      for (int k = 0; k < 5; ++k) {
        kx_kova_KOVA_OnScore[20 * b + k] = -(10 * b + k);
        kx_kova_KOVA_OnName[20 * b + k] = String("old");
      }
    }
    kx_kova_KOVA_OnlineBoard = 1;
  }
};

TEST_F(OnlineTest, TheRequestCarriesTheScrambledStateAndTheAnswerFillsTheBoards) {
  SetName("Ace Pilot");
  kx_kova_KOVA_UserIDA = 20260304;
  kx_kova_KOVA_UserIDB = 70809042;
  const int boards[][2] = {{1234, 20}, {0, 0}, {999999, 15}};
  for (int b = 1; b <= 3; ++b) {
    kx_kova_KOVA_Score[20 * b] = boards[b - 1][0];
    kx_kova_KOVA_Score[20 * b + 10] = boards[b - 1][1];
  }
  TestServer server;
  server.Serve({{Http(FullResponse())}});
  UseService(server.port());
  app->p_SendScores(0);
  EXPECT_EQ(kx_kova_KOVA_CanSend, 0);
  StepUntilAnswered();
  server.Join();

  const std::string payload =
      "20260304070809042{Ace Pilot    {0522{0001{0000{1234{20{0{0{999999{15{KOVA{";
  EXPECT_EQ(server.received(), "GET //Scores.php?Game=0522&Score=" + Escaped(Scrambled(payload)) +
                                   " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(kx_kova_KOVA_CanSend, 1);
  EXPECT_EQ(kx_kova_KOVA_OnlineBoard, 1);
  for (int b = 1; b <= 3; ++b) {
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(kx_kova_KOVA_OnScore[20 * b + k], 1000 * b + 100 - k);
      EXPECT_EQ(kx_kova_KOVA_OnName[20 * b + k].ToUtf8(),
                "P" + std::to_string(b) + std::to_string(k));
    }
  }
  EXPECT_FALSE(app->m_request);
}

TEST_F(OnlineTest, NothingIsSentWithoutANameAndTheNameEntrySendsAtOnce) {
  TestServer first, second;
  UseService(first.port());
  // No name: neither a send of its own nor a finished game makes a request.
  app->p_SendScores(0);
  kx_kova_KOVA_GameType = 2;
  kx_kova_KOVA_GameMode = kModeLeaving;
  app->p_GotoMenu();
  EXPECT_EQ(kx_kova_KOVA_Set[kSetGamesPlayed], 1);  // the first game would send
  EXPECT_EQ(kx_kova_KOVA_CanSend, 1);
  EXPECT_FALSE(app->m_request);

  // With a name, a send to a service that does not answer yet is in flight...
  first.Serve({}, TestServer::Ending::kWaitForClient);
  SetName("Ace");
  app->p_SendScores(0);
  ASSERT_EQ(kx_kova_KOVA_CanSend, 0);
  Step();
  // Connected (the connection is made on a worker), so that its end can be seen.
  for (int i = 0; i < 2500 && !first.accepted(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Step();
  }
  ASSERT_TRUE(first.accepted());
  // ... and finishing the name entry sends again at the end of that same update.
  second.Serve({{Http(FullResponse())}});
  UseService(second.port());
  KovaOpenNameEntry();
  Step();
  Press(kKeyEscape);
  Step();
  EXPECT_EQ(kx_kova_KOVA_OptCred, kOverlayNone);
  EXPECT_EQ(kx_kova_KOVA_ForceSend, 0);
  EXPECT_EQ(kx_kova_KOVA_CanSend, 0);
  EXPECT_TRUE(app->m_request);
  Release(kKeyEscape);
  StepUntilAnswered();
  second.Join();
  first.Join();
  EXPECT_TRUE(first.client_closed());  // the exchange it replaced was given up
  EXPECT_EQ(second.received().rfind("GET //Scores.php?Game=0522&Score=", 0), 0u);
  EXPECT_EQ(kx_kova_KOVA_OnScore[20], 1100);
}

TEST_F(OnlineTest, OneExchangeAtATime) {
  SetName("Ace");
  TestServer slow, next;
  slow.Serve({{Http(FullResponse()), 300}});
  UseService(slow.port());
  app->p_SendScores(0);
  const c_HttpRequest* inFlight = app->m_request.get();
  ASSERT_TRUE(inFlight);
  next.Serve({{Http("OnlineScores{")}});
  UseService(next.port());
  app->p_SendScores(0);  // blocked: the first is still out
  EXPECT_EQ(app->m_request.get(), inFlight);
  StepUntilAnswered();
  slow.Join();
  EXPECT_EQ(kx_kova_KOVA_OnScore[60], 3100);
  app->p_SendScores(0);  // the first has come back: this one goes out
  EXPECT_EQ(kx_kova_KOVA_CanSend, 0);
  StepUntilAnswered();
  next.Join();
  EXPECT_TRUE(next.accepted());
  EXPECT_EQ(kx_kova_KOVA_CanSend, 1);
}

TEST_F(OnlineTest, BadOrSilentServicesLeavePlayAndTheBoardsAlone) {
  SetName("Ace");
  std::string oversized = "OnlineScores{";
  while (oversized.size() <= 70 * 1024) oversized += "1{Big{5{1{";
  const struct {
    const char* what;
    std::vector<Piece> script;
    TestServer::Ending ending;
    int changed_place;  // board 1's place this answer fills, -1 for none
  } cases[] = {
      {"short", {{Http("OnlineScores{1{Short{77{3{2")}}, TestServer::Ending::kClose, 0},
      // The response stops inside the first place's score ("15" of "150", say).
      {"cut in a number, then closed",
       {{Http("OnlineScores{1{N0{15")}},
       TestServer::Ending::kClose,
       -1},
      {"cut in a number, then reset",
       {{Http("OnlineScores{1{N0{15")}},
       TestServer::Ending::kReset,
       -1},
      {"oversized", {{Http(oversized)}}, TestServer::Ending::kClose, -1},
      {"garbage",
       {{std::string("\x01\xff{{{|||\r\n\r\nOnline", 19)}},
       TestServer::Ending::kClose,
       -1},
      {"another answer",
       {{Http("<html>OnlineScores{1{X{5{1{</html>")}},
       TestServer::Ending::kClose,
       -1},
      {"closed at once", {}, TestServer::Ending::kReset, -1},
      {"never answers", {}, TestServer::Ending::kWaitForClient, -1},
  };
  StartGame(2);
  ClearCreatures();
  Plr(kCreatureLimit) = 0;  // a game that cannot end on its own
  const std::vector<int> local(kx_kova_KOVA_Score.begin(), kx_kova_KOVA_Score.end());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PresetOnline();
    TestServer server;
    server.Serve(c.script, c.ending);
    UseService(server.port());
    const int sentAt = kx_app_Millisecs();
    app->p_SendScores(0);
    ASSERT_EQ(kx_kova_KOVA_CanSend, 0);
    StepUntilAnswered(1200);
    server.Join();
    EXPECT_EQ(kx_kova_KOVA_CanSend, 1);
    EXPECT_FALSE(app->m_request);
    if (c.ending == TestServer::Ending::kWaitForClient) {
      // Given up after 15 s of the host's clock, its connection closed.
      EXPECT_GE(kx_app_Millisecs() - sentAt, 15000);
      EXPECT_LE(kx_app_Millisecs() - sentAt, 15100);
      EXPECT_TRUE(server.client_closed());
    }
    for (int k = 0; k < 5; ++k) {
      const bool changed = k == c.changed_place;
      EXPECT_EQ(kx_kova_KOVA_OnScore[20 + k], changed ? 77 : -(10 + k)) << k;
      EXPECT_EQ(kx_kova_KOVA_OnName[20 + k].ToUtf8(), changed ? "Short" : "old") << k;
      EXPECT_EQ(kx_kova_KOVA_OnScore[40 + k], -(20 + k)) << k;
    }
    EXPECT_EQ(kx_kova_KOVA_OnlineBoard, 1);
    EXPECT_EQ(kx_kova_KOVA_GameMode, kModePlaying);
    EXPECT_EQ(kx_kova_KOVA_EndofGame, 0);
  }
  EXPECT_EQ(std::vector<int>(kx_kova_KOVA_Score.begin(), kx_kova_KOVA_Score.end()), local);
}

TEST_F(OnlineTest, AResponseWithMoreTextBeforeTheFirstFieldHidesTheOnlinePanel) {
  PresetOnline();
  app->p_ManageOnline(String("OnlineScoresX{1{A{5{1{"));
  EXPECT_EQ(kx_kova_KOVA_OnlineBoard, 0);
  EXPECT_EQ(kx_kova_KOVA_OnScore[20], -10);
  // Names are taken as sent; a score that is not a number is 0.
  app->p_ManageOnline(String("OnlineScores{1{ {many words{1{2{Z}{abc{3{"));
  EXPECT_EQ(kx_kova_KOVA_OnlineBoard, 1);
  EXPECT_EQ(kx_kova_KOVA_OnName[20].ToUtf8(), " ");
  EXPECT_EQ(kx_kova_KOVA_OnScore[20], 0);
  EXPECT_EQ(kx_kova_KOVA_OnName[21].ToUtf8(), "Z}");
  EXPECT_EQ(kx_kova_KOVA_OnScore[21], 0);
}

TEST_F(OnlineTest, AFieldThatNoBraceClosesIsNotRead) {
  const struct {
    const char* text;
    const char* name;  // the first place afterwards
    int score;
  } cases[] = {
      {"OnlineScores{1{N0{15", "old", -10},  // cut in the score
      {"OnlineScores{1{N0", "old", -10},     // cut in the name
      {"OnlineScores{1{N0{", "old", -10},    // the name whole, the score not there
      {"OnlineScores{1{N0{15{", "N0", 15},   // the score whole
      {"OnlineScores{1{N0{150{3{2{N1", "N0", 150},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PresetOnline();
    app->p_ManageOnline(String(c.text));
    EXPECT_EQ(kx_kova_KOVA_OnName[20].ToUtf8(), c.name);
    EXPECT_EQ(kx_kova_KOVA_OnScore[20], c.score);
    EXPECT_EQ(kx_kova_KOVA_OnName[21].ToUtf8(), "old");
    EXPECT_EQ(kx_kova_KOVA_OnScore[21], -11);
    EXPECT_EQ(kx_kova_KOVA_OnlineBoard, 1);
  }
}

TEST_F(OnlineTest, FinishedGamesSendOnTheFirstOfEveryFiveAndOnAFirstPlace) {
  SetName("Ace");
  RefusingPort refused;
  UseService(refused.port());
  const struct {
    int played_before;
    float score;  // against a board whose best is 500
    bool sends;
  } cases[] = {
      {0, 10, true},  {1, 10, false}, {4, 10, false},  {5, 10, true}, {9, 10, false},
      {10, 10, true}, {2, 501, true}, {3, 500, false}, {7, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.played_before << " " << c.score);
    kx_kova_KOVA_Set[kSetGamesPlayed] = c.played_before;
    for (int k = 0; k < 5; ++k) kx_kova_KOVA_Score[40 + k] = 500 - 100 * k;
    kx_kova_KOVA_GameType = 2;
    kx_kova_KOVA_GameMode = kModeLeaving;
    Plr(kPlrScore) = c.score;
    const int saves = KovaSavesMade();
    app->p_GotoMenu();
    EXPECT_EQ(KovaSavesMade(), saves + 1);
    EXPECT_EQ(kx_kova_KOVA_CanSend, c.sends ? 0 : 1);
    StepUntilAnswered();  // refused: the exchange ends at once
    EXPECT_EQ(kx_kova_KOVA_CanSend, 1);
  }
}

}  // namespace
