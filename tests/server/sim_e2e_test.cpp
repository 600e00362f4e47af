// The whole score journey with the real programs on 127.0.0.1: slingward-sim plays a game
// with a name against slingward-scores, the service keeps the score, the menu's online board
// shows it, and after the service restarts on the same database the next run shows it again.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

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

class ScoreJourneyTest : public SimScriptTest {};

TEST_F(ScoreJourneyTest, AGamesScoreReachesTheServiceAndComesBackToTheMenu) {
  const std::string db = Path("scores.sqlite");
  auto service = std::make_unique<ScoresProcess>(db);
  const std::string host = "SLINGWARD_SCORE_HOST=127.0.0.1:" + std::to_string(service->port());

  // A name, then (after the options) a game of Normal with shots until a creature falls, quit from
  // the pause.
  int u = kMenuUp;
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

}  // namespace
