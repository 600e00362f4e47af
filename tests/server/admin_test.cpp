// The operator's commands of slingward-scores, end to end on both stores while a service runs
// on the same database: list, remove, ban (the identity's submissions then refused), the
// checks of their options, and a backup of SQLite taken under load holding every answered
// submission. Also a submission on one service seen by another on the same PostgreSQL.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "server/store/store.h"
#include "tests/server/scores_client.h"
#include "tests/server/test_database.h"

namespace {

ProcessResult Admin(std::vector<std::string> args) {
  args.insert(args.begin(), SLINGWARD_SCORES_PATH);
  return RunProcess(args, "");
}

// The players on board `board` and its first place's name in the service's answer, once it
// shows what `ready` wants (the service reads the tables again within half a second).
template <typename Ready>
std::vector<std::string> WaitForAnswer(int port, Ready ready) {
  std::vector<std::string> fields;
  for (int i = 0; i < 150; ++i) {
    fields = AnswerFields(Get(port, "/Scores.php?Game=0522").body);
    if (fields.size() > 60 && ready(fields)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return fields;
}

// Board b's number of players in an answer split into fields.
size_t PlayersField(int board) { return PlaceField(board, 5) + 1; }

class ScoresAdmin : public ::testing::TestWithParam<Backend> {
 protected:
  ScoresAdmin() : database_(GetParam()) {}
  TestDatabase database_;
};

TEST_P(ScoresAdmin, ListRemoveAndBanWhileTheServiceRuns) {
  ScoresProcess service(database_.db());
  const int port = service.port();
  // Three players on board 1, one of them also on board 2.
  ASSERT_EQ(Get(port, SubmissionTarget(OneScore(1, "Ann", 1, 900, 90))).status, 200);
  ASSERT_EQ(Get(port, SubmissionTarget(OneScore(2, "Bob", 1, 800, 80))).status, 200);
  ASSERT_EQ(Get(port, SubmissionTarget(OneScore(3, "Cy", 1, 700, 70))).status, 200);
  ASSERT_EQ(Get(port, SubmissionTarget(OneScore(2, "Bob", 2, 500, 50))).status, 200);
  const std::string& db = database_.db();

  const ProcessResult list = Admin({"list", "--db", db, "--board", "1", "--top", "2"});
  ASSERT_EQ(list.status, 0) << list.err;
  std::istringstream lines(list.out);
  std::string header, first, second, more;
  std::getline(lines, header);
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_FALSE(std::getline(lines, more)) << list.out;  // --top 2
  EXPECT_NE(header.find("rank"), std::string::npos);
  for (const auto& [line, rank, name, score, player] :
       {std::tuple{first, "1", "Ann", "900", 1}, std::tuple{second, "2", "Bob", "800", 2}}) {
    std::istringstream fields(line);
    std::string f_rank, f_name, f_score, f_kills, f_date, f_time, f_verified, f_player;
    fields >> f_rank >> f_name >> f_score >> f_kills >> f_date >> f_time >> f_verified >> f_player;
    EXPECT_EQ(f_rank, rank) << line;
    EXPECT_EQ(f_verified, "no") << line;  // sent, never proved
    EXPECT_EQ(f_name, name) << line;
    EXPECT_EQ(f_score, score) << line;
    EXPECT_EQ(f_player, PlayerIdentity(player)) << line;
  }

  // Ann's entry removed: Bob leads board 1, which has two players left.
  const ProcessResult removed =
      Admin({"remove", "--db", db, "--player", PlayerIdentity(1), "--board", "1"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_NE(removed.out.find("removed 1 entry"), std::string::npos) << removed.out;
  std::vector<std::string> fields =
      WaitForAnswer(port, [](const auto& f) { return f[PlayersField(1)] == "2"; });
  EXPECT_EQ(fields[PlaceField(1, 0) + 1], "Bob");
  EXPECT_EQ(fields[PlayersField(1)], "2");
  // Nothing left to remove: said so, and not an error.
  const ProcessResult again = Admin({"remove", "--db", db, "--player", PlayerIdentity(1)});
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.out.find("nothing removed"), std::string::npos) << again.out;

  // Bob banned: both his entries go, and his next submission is refused.
  const ProcessResult banned = Admin({"ban", "--db", db, "--player", PlayerIdentity(2)});
  EXPECT_EQ(banned.status, 0) << banned.err;
  EXPECT_NE(banned.out.find("removed 2 entries"), std::string::npos) << banned.out;
  const HttpAnswer refused = Get(port, SubmissionTarget(OneScore(2, "Bob", 3, 999, 99)));
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, "Bad request: banned\n");
  fields = WaitForAnswer(port, [](const auto& f) { return f[PlayersField(2)] == "0"; });
  EXPECT_EQ(fields[PlaceField(1, 0) + 1], "Cy");
  EXPECT_EQ(fields[PlayersField(1)], "1");
  EXPECT_EQ(fields[PlayersField(2)], "0");
  EXPECT_EQ(fields[PlayersField(3)], "0");
  // Another player is still welcome.
  EXPECT_EQ(Get(port, SubmissionTarget(OneScore(4, "Dee", 3, 400, 40))).status, 200);
}

TEST_P(ScoresAdmin, BadUsageAndAMissingDatabaseAreSaidClearly) {
  const std::string& db = database_.db();
  { scores::OpenStore(db); }  // the database exists
  const struct {
    std::vector<std::string> args;
    int status;
    const char* said;
  } cases[] = {
      {{"remove", "--player", PlayerIdentity(1)}, 2, "needs --db"},
      {{"remove", "--db", db, "--player", "123"}, 2, "17-digit identity"},
      {{"remove", "--db", db, "--player", PlayerIdentity(1), "--board", "4"}, 2, "--board"},
      {{"ban", "--db", db}, 2, "needs --player"},
      {{"list", "--db", db, "--board", "0"}, 2, "--board"},
      {{"list", "--db", db, "--board", "1", "--top", "x"}, 2, "--top"},
      {{"list", "--db", db, "--board", "1", "--frobnicate", "1"}, 2, "unknown option"},
      {{"backup", "--db", db}, 2, "needs --to"},
      {{"list", "--db", "/nonexistent-folder/x.sqlite", "--board", "1"}, 1, "does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + std::to_string(c.args.size()));
    const ProcessResult r = Admin(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists("/nonexistent-folder/x.sqlite"));
}

INSTANTIATE_TEST_SUITE_P(Backends, ScoresAdmin,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

TEST(ScoresAdminBackup, ABackupTakenUnderLoadHoldsEveryAnsweredSubmission) {
  TestDatabase database(Backend::kSqlite);
  ScoresProcess service(database.db());
  // Four clients store new players as fast as they are answered.
  std::atomic<bool> stop{false};
  std::atomic<int> next_player{1};
  std::mutex answered_mutex;
  std::set<std::string> answered;
  std::vector<std::thread> clients;
  for (int c = 0; c < 4; ++c) {
    clients.emplace_back([&] {
      while (!stop) {
        const int player = next_player++;
        if (Get(service.port(), SubmissionTarget(OneScore(player, "Load", 1, 100, 10))).status ==
            200) {
          std::lock_guard lock(answered_mutex);
          answered.insert(PlayerIdentity(player));
        }
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::set<std::string> before;  // answered before the backup began
  {
    std::lock_guard lock(answered_mutex);
    before = answered;
  }
  const std::string copy = database.db() + ".backup";
  const ProcessResult backup = Admin({"backup", "--db", database.db(), "--to", copy});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  stop = true;
  for (std::thread& t : clients) t.join();
  ASSERT_EQ(backup.status, 0) << backup.err;
  EXPECT_NE(backup.out.find("backed up"), std::string::npos);
  ASSERT_GT(before.size(), 10u);

  const std::unique_ptr<scores::Store> store = scores::OpenSqliteStore(copy);
  const std::vector<scores::Entry> entries = store->List(1, 1000000);
  std::set<std::string> held;
  for (const scores::Entry& e : entries) held.insert(e.player);
  for (const std::string& player : before) EXPECT_TRUE(held.count(player)) << player;
  EXPECT_EQ(store->Tables()[0].players, static_cast<int64_t>(entries.size()));
  // A second backup to the same file is refused rather than overwriting it.
  const ProcessResult twice = Admin({"backup", "--db", database.db(), "--to", copy});
  EXPECT_EQ(twice.status, 1);
  EXPECT_NE(twice.err.find("exists"), std::string::npos) << twice.err;
}

TEST(ScoresAdminBackup, PostgresSaysToUseItsOwnTool) {
  TestDatabase database(Backend::kPostgres);
  { scores::OpenStore(database.db()); }
  const ProcessResult r =
      Admin({"backup", "--db", database.db(), "--to", "/tmp/never-written.sqlite"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("pg_dump"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists("/tmp/never-written.sqlite"));
}

TEST(ScoresSharedDatabase, ASubmissionOnOneServiceShowsOnAnotherWithinASecond) {
  TestDatabase database(Backend::kPostgres);
  ScoresProcess a(database.db()), b(database.db());
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    const int score = 1000 * round;
    ASSERT_EQ(Get(a.port(), SubmissionTarget(OneScore(round, "Far", 1, score, score / 10))).status,
              200);
    const auto sent = std::chrono::steady_clock::now();
    const std::vector<std::string> fields = WaitForAnswer(b.port(), [score](const auto& f) {
      return f[PlaceField(1, 0) + 2] == std::to_string(score);
    });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    EXPECT_EQ(fields[PlaceField(1, 0) + 2], std::to_string(score));
    EXPECT_EQ(fields[PlayersField(1)], std::to_string(round));
    // B reads the tables twice a second; three seconds leaves room for a slow machine.
    EXPECT_LT(seconds, 3.0);
  }
}

}  // namespace

namespace {

TEST(ScoresLostDatabase, AFileRemovedOrReplacedUnderTheServiceEndsItWithStatus1) {
  const struct {
    const char* what;
    bool replace;  // by another database renamed over it, as a restore does; else removed
  } cases[] = {{"removed", false}, {"replaced", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestDatabase database(Backend::kSqlite);
    ScoresProcess service(database.db());
    ASSERT_EQ(Get(service.port(), SubmissionTarget(OneScore(1, "Ann", 1, 900, 90))).status, 200);
    if (c.replace) {
      // Made whole beside it first: a database opened under the old name would read the
      // running service's log as its own.
      const std::string other = database.db() + ".restored";
      scores::OpenSqliteStore(other);
      std::filesystem::rename(other, database.db());
    } else {
      std::filesystem::remove(database.db());
    }
    // Noticed within seconds (the store is asked every 5 s): the program ends by itself,
    // saying why.
    const ProcessResult ended = service.child().Wait(40);
    EXPECT_EQ(ended.status, 1) << ended.err;
    EXPECT_NE(ended.err.find("the database is lost"), std::string::npos) << ended.err;
  }
}

}  // namespace
