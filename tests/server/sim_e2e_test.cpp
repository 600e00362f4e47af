// The whole score journey with the real programs on 127.0.0.1: slingward-sim plays a game
// with a name against slingward-scores, the service keeps the score, the menu's online board
// shows it, and after the service restarts on the same database the next run shows it again.
// Then a game against a service showing verified bests only: the game sends the replay of its
// new best, which the real slingward-verify proves; the same replay relabelled with another
// identity fails.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "replay/replay.h"
#include "tests/server/scores_client.h"
#include "tests/sim/sim_fixture.h"

namespace {

constexpr int kEnter = 13, kEscape = 27, kSpace = 32, kLeft = 37, kUp = 38, kDown = 40;
constexpr int kNormalFirst = 5;  // online_scores: Easy's five places, then Normal's

// The first place of a board in an answer: its name and score.
std::pair<std::string, int> FirstPlace(const std::string& body, int board) {
  const std::vector<std::string> fields = AnswerFields(body);
  const size_t f = PlaceField(board, 0);
  if (f + 2 >= fields.size()) return {"", -1};
  return {fields[f + 1], std::stoi(fields[f + 2])};
}

class ScoreJourneyTest : public SimScriptTest {
 protected:
  // A name, then (after the options) a game of Normal with shots until a creature falls, quit
  // from the pause; `u` ends past it.
  static std::string NamedGame(int& u) {
    u = kMenuUp;
    std::string script = Taps(u, {kDown});
    script += Typed(u, ' ');  // opens the name entry
    u += 10;
    for (const char c : std::string("Kit 9")) script += Typed(u, c);
    script += Taps(u, {kEnter});
    // The music a little quieter on the way (which also times the shots below to hit).
    script += Taps(u, {kUp, kUp, kUp, kUp, kDown, kDown, kEnter});
    u += 60;
    script += Taps(u, {kDown, kDown, kDown, kLeft, kLeft, kEscape});
    script += Taps(u, {kUp, kUp, kUp, kUp, kEnter, kEnter});
    const int start = u;
    for (u = start + 60; u < start + 1300; u += 15) script += Tap(u, kSpace);
    script += Taps(u, {kEscape, kUp, kEnter});
    return script;
  }
};

TEST_F(ScoreJourneyTest, AGamesScoreReachesTheServiceAndComesBackToTheMenu) {
  const std::string db = Path("scores.sqlite");
  auto service = std::make_unique<ScoresProcess>(db);
  const std::string host = "SLINGWARD_SCORE_HOST=127.0.0.1:" + std::to_string(service->port());

  int u = 0;
  const std::string script = NamedGame(u);
  const std::vector<SimJsonObject> dump =
      Play(script, u + 1000, "", {"--date", "2026-01-01 12:00:00"}, {host});

  int best = 0;
  for (const SimJsonObject& o : dump) best = std::max(best, Field(o, "score"));
  ASSERT_GT(best, 0) << "no creature was hit";
  EXPECT_EQ(Field(dump.back(), "plays"), 1);

  // The service holds the game's score under the name. The game sent it some 900 updates
  // before the run ended, but the run goes faster than real time: the service may still be
  // storing it, so it is given up to five seconds.
  HttpAnswer tables;
  for (int i = 0; i < 250; ++i) {
    tables = Get(service->port(), "/Scores.php?Game=0522");
    if (FirstPlace(tables.body, 2).second == best) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(tables.status, 200);
  EXPECT_EQ(FirstPlace(tables.body, 2), std::make_pair(std::string("Kit 9"), best)) << tables.body;

  // The next run's menu shows it on the online board, and so does a run after the service
  // has stopped and started again on its database. These runs are paced as real ones are, so
  // that the answer to the start-up send has three seconds of play to come back in.
  const auto online_first_place = [&](int port) {
    const std::vector<SimJsonObject> run = Play(
        "", 180, "", {"--real-time"}, {"SLINGWARD_SCORE_HOST=127.0.0.1:" + std::to_string(port)});
    EXPECT_EQ(Field(run.back(), "online"), 1);
    return run.back().at("online_scores").ints.at(kNormalFirst);
  };
  EXPECT_EQ(online_first_place(service->port()), best);
  const ProcessResult stopped = service->Stop();
  EXPECT_EQ(stopped.status, 0) << stopped.err;
  service = std::make_unique<ScoresProcess>(db);
  EXPECT_EQ(Get(service->port(), "/Scores.php?Game=0522").body, tables.body);
  EXPECT_EQ(online_first_place(service->port()), best);
}

TEST_F(ScoreJourneyTest, AGenuineReplayIsVerifiedAndAStolenOneIsNot) {
  // A service showing verified bests only, with the real verifier in its sandbox and the
  // packaged limits (but the memory limit under the sanitizers, whose runtimes reserve
  // terabytes of address space).
  const std::string db = Path("scores.sqlite");
  std::vector<std::string> options = {"--require-verified", "--verifier", SLINGWARD_VERIFY_PATH};
  if (KX_SANITIZED) options.insert(options.end(), {"--verifier-memory", "0"});
  ScoresProcess service(db, options);
  const int port = service.port();
  const auto metric = [&](const std::string& result) {
    const std::string text = Get(port, "/metrics").body;
    const std::string key = "\nslingward_scores_verifications_total{result=\"" + result + "\"} ";
    const size_t at = text.find(key);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
  };
  const auto wait_for = [&](const std::string& result) {
    for (int i = 0; i < 1500 && metric(result) < 1; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return metric(result);
  };

  // The game, as a player plays it, sends its score and then the replay of that new best,
  // which the service verifies: the best is shown from then on.
  int u = 0;
  const std::string script = NamedGame(u);
  const std::vector<SimJsonObject> dump =
      Play(script, u + 1000, "", {"--date", "2026-01-01 12:00:00"},
           {"SLINGWARD_SCORE_HOST=127.0.0.1:" + std::to_string(port)});
  int best = 0;
  for (const SimJsonObject& o : dump) best = std::max(best, Field(o, "score"));
  ASSERT_GT(best, 0) << "no creature was hit";
  // The run goes faster than real time and may end before its upload is answered; the replay
  // then stays marked, and the next start (paced as a real one) sends it again.
  Play("", 300, "", {"--real-time"}, {"SLINGWARD_SCORE_HOST=127.0.0.1:" + std::to_string(port)});
  EXPECT_EQ(wait_for("verified"), 1);
  EXPECT_FALSE(std::filesystem::exists(Path("replays/best-2.unsent")));
  std::pair<std::string, int> shown;
  for (int i = 0; i < 250 && shown.second != best; ++i) {
    shown = FirstPlace(Get(port, "/Scores.php?Game=0522").body, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(shown, std::make_pair(std::string("Kit 9"), best));

  // The replay the game kept, relabelled with another player's identity, plays out otherwise
  // and fails.
  std::ifstream in(Path("replays/best-2.replay"), std::ios::binary);
  const std::vector<uint8_t> genuine(std::istreambuf_iterator<char>(in), {});
  replay::Replay stolen;
  std::string reason;
  ASSERT_TRUE(replay::Decode(genuine, &stolen, &reason)) << reason;
  const std::string identity = stolen.head.identity;
  EXPECT_EQ(stolen.head.score, best);
  stolen.head.identity = "20260101999999999";
  stolen.head.name = "Thief";
  std::vector<uint8_t> relabelled;
  ASSERT_TRUE(replay::Encode(stolen, false, &relabelled, &reason)) << reason;
  EXPECT_EQ(SendRaw(port, "POST /replays HTTP/1.0\r\nContent-Length: " +
                              std::to_string(relabelled.size()) + "\r\n\r\n" +
                              std::string(relabelled.begin(), relabelled.end()))
                .status,
            202);
  EXPECT_EQ(wait_for("rejected"), 1);
  EXPECT_EQ(metric("verified"), 1);
  EXPECT_EQ(FirstPlace(Get(port, "/Scores.php?Game=0522").body, 2),
            std::make_pair(std::string("Kit 9"), best));

  const ProcessResult stopped = service.Stop();
  EXPECT_NE(stopped.err.find("replay of " + identity + " on board 2 for " + std::to_string(best) +
                             " from 127.0.0.1: verified"),
            std::string::npos)
      << stopped.err;
}

}  // namespace
