// The whole score journey with the real programs on 127.0.0.1: slingward-sim plays a game
// with a name against slingward-scores, the service keeps the score, the menu's online board
// shows it, and after the service restarts on the same database the next run shows it again.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/server/scores_client.h"
#include "tests/sim/sim_fixture.h"

namespace {

constexpr int kEnter = 13, kEscape = 27, kSpace = 32, kLeft = 37, kUp = 38, kDown = 40;
constexpr int kNormalFirst = 5;  // online_scores: Easy's five places, then Normal's

// The first place of a board in an answer: its name and score.
std::pair<std::string, int> FirstPlace(const std::string& body, int board) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t at; (at = body.find('{', start)) != std::string::npos; start = at + 1) {
    fields.push_back(body.substr(start, at - start));
  }
  const size_t f = 1 + 22 * static_cast<size_t>(board - 1);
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
      Play(script, u + 3000, "", {"--date", "2026-01-01 12:00:00"}, {host});

  int best = 0;
  for (const SimJsonObject& o : dump) best = std::max(best, Field(o, "score"));
  ASSERT_GT(best, 0) << "no creature was hit";
  EXPECT_EQ(Field(dump.back(), "plays"), 1);

  // The service holds the game's score under the name...
  const HttpAnswer tables = Get(service->port(), "/Scores.php?Game=0522");
  ASSERT_EQ(tables.status, 200);
  EXPECT_EQ(FirstPlace(tables.body, 2), std::make_pair(std::string("Kit 9"), best)) << tables.body;
  // ... and the menu's online board shows it.
  EXPECT_EQ(Field(dump.back(), "online"), 1);
  EXPECT_EQ(dump.back().at("online_scores").ints.at(kNormalFirst), best);

  // The service stops and starts again on its database; a new run of the game gets the same
  // board at start-up (paced as a real run is, so that the answer has three seconds to come).
  const ProcessResult stopped = service->Stop();
  EXPECT_EQ(stopped.status, 0) << stopped.err;
  service = std::make_unique<ScoresProcess>(db);
  EXPECT_EQ(Get(service->port(), "/Scores.php?Game=0522").body, tables.body);
  const std::vector<SimJsonObject> again =
      Play("", 180, "", {"--real-time"},
           {"SLINGWARD_SCORE_HOST=127.0.0.1:" + std::to_string(service->port())});
  EXPECT_EQ(Field(again.back(), "online"), 1);
  EXPECT_EQ(again.back().at("online_scores").ints.at(kNormalFirst), best);
}

}  // namespace
