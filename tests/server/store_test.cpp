// The two stores, run through the same table of cases: best scores kept per player and board,
// the ranking, names kept as sent, the schema on reopening, and concurrent submissions through
// several stores on one database losing no update.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/store.h"
#include "tests/server/scores_client.h"
#include "tests/server/test_database.h"

namespace {

using scores::BoardScore;
using scores::Store;
using scores::Submission;

Submission Player(int id, const std::string& name, BoardScore b1, BoardScore b2 = {},
                  BoardScore b3 = {}) {
  Submission s;
  s.identity = PlayerIdentity(id);
  s.name = name;
  s.version = 1;
  s.boards = {b1, b2, b3};
  return s;
}

// A board as "name:score/kills" entries, best first, and its number of players.
std::string Shown(const scores::BoardTable& t) {
  std::string text = std::to_string(t.players) + ":";
  for (const scores::Place& p : t.top) {
    text += " " + p.name + "=" + std::to_string(p.score) + "/" + std::to_string(p.kills);
  }
  return text;
}

class StoreTest : public ::testing::TestWithParam<Backend> {
 protected:
  StoreTest() : database_(GetParam()) {}
  std::unique_ptr<Store> Open() { return scores::OpenStore(database_.db()); }

  // Runs one statement straight on the database, past the store.
  void Execute(const std::string& sql) {
    if (GetParam() == Backend::kSqlite) {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(database_.db().c_str(), &db), SQLITE_OK);
      EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
          << sqlite3_errmsg(db);
      sqlite3_close(db);
    } else {
      PGconn* c = PQconnectdb(database_.db().c_str());
      PGresult* r = PQexec(c, sql.c_str());
      EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
      PQclear(r);
      PQfinish(c);
    }
  }

  TestDatabase database_;
};

TEST_P(StoreTest, KeepsEachPlayersBestPerBoardAndRanksThem) {
  std::unique_ptr<Store> store = Open();
  const struct {
    const char* what;
    Submission sent;
    const char* board1;  // after it
    const char* board2;
  } steps[] = {
      {"nothing yet", Player(1, "Ann", {}), "0:", "0:"},
      {"a first score; a board at 0 is not played", Player(1, "Ann", {500, 10}), "1: Ann=500/10",
       "0:"},
      {"a lower score changes nothing, name included", Player(1, "Annie", {400, 10}, {70, 1}),
       "1: Ann=500/10", "1: Annie=70/1"},
      {"a higher one replaces it with its kills and name", Player(1, "Anna", {600, 12}),
       "1: Anna=600/12", "1: Annie=70/1"},
      {"an equal score ranks after the earlier", Player(2, "Bob", {600, 9}),
       "2: Anna=600/12 Bob=600/9", "1: Annie=70/1"},
      {"an equal score of the same player changes nothing", Player(1, "Zed", {600, 60}),
       "2: Anna=600/12 Bob=600/9", "1: Annie=70/1"},
      {"a better one goes first", Player(3, "Cy", {700, 10}, {80, 2}),
       "3: Cy=700/10 Anna=600/12 Bob=600/9", "2: Cy=80/2 Annie=70/1"},
      {"more", Player(4, "Di", {100, 10}), "4: Cy=700/10 Anna=600/12 Bob=600/9 Di=100/10",
       "2: Cy=80/2 Annie=70/1"},
      {"five shown", Player(5, "Ed", {650, 10}),
       "5: Cy=700/10 Ed=650/10 Anna=600/12 Bob=600/9 Di=100/10", "2: Cy=80/2 Annie=70/1"},
      {"six players, five shown", Player(6, "Flo", {300, 10}),
       "6: Cy=700/10 Ed=650/10 Anna=600/12 Bob=600/9 Flo=300/10", "2: Cy=80/2 Annie=70/1"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    store->Submit(step.sent);
    const std::vector<scores::BoardTable> tables = store->Tables();
    ASSERT_EQ(tables.size(), 3u);
    for (int b = 0; b < 3; ++b) EXPECT_EQ(tables[static_cast<size_t>(b)].board, b + 1);
    EXPECT_EQ(Shown(tables[0]), step.board1);
    EXPECT_EQ(Shown(tables[1]), step.board2);
    EXPECT_EQ(Shown(tables[2]), "0:");
  }
}

TEST_P(StoreTest, NamesAreKeptExactlyAsSent) {
  std::unique_ptr<Store> store = Open();
  const std::vector<std::string> names = {"'); DROP TAB", "a\\b\"c%_*?", "{x{", "", "$1 ?1 :a"};
  for (size_t i = 0; i < names.size(); ++i) {
    store->Submit(Player(static_cast<int>(i), names[i], {100 * static_cast<int>(i + 1), 10}));
  }
  const std::vector<scores::BoardTable> tables = store->Tables();
  std::vector<std::string> read;
  for (const scores::Place& p : tables[0].top) read.push_back(p.name);
  std::vector<std::string> expected(names.rbegin(), names.rend());  // best is the last sent
  EXPECT_EQ(read, expected);
}

TEST_P(StoreTest, ReopeningKeepsTheScoresAndANewerSchemaIsRefused) {
  Open()->Submit(Player(1, "Ann", {500, 10}));
  EXPECT_EQ(Shown(Open()->Tables()[0]), "1: Ann=500/10");  // a second open finds the schema
  Execute("UPDATE schema_version SET version = 2");
  try {
    Open();
    ADD_FAILURE() << "a store of a newer schema opened";
  } catch (const scores::StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("schema version 2"), std::string::npos) << e.what();
  }
}

TEST_P(StoreTest, ConcurrentSubmissionsThroughSeveralStoresLoseNoUpdate) {
  // Two stores on one database stand for two service processes; four threads on each send
  // rising and falling scores of the same few players, and read the tables between sends as
  // the service does.
  std::unique_ptr<Store> stores[] = {Open(), Open()};
  constexpr int kThreads = 8, kSends = 40, kPlayers = 3;
  std::vector<std::map<int, int>> best(kThreads);  // per thread: player -> best sent
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(t));
      for (int i = 0; i < kSends; ++i) {
        const int player = static_cast<int>(random() % kPlayers);
        const int kills = 1 + static_cast<int>(random() % 1000);
        const int score = 10 * kills + static_cast<int>(random() % 100);
        stores[t % 2]->Submit(Player(player, "P" + std::to_string(player), {score, kills}));
        EXPECT_EQ(stores[t % 2]->Tables().size(), 3u);
        best[static_cast<size_t>(t)][player] =
            std::max(best[static_cast<size_t>(t)][player], score);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::vector<int> expected;
  for (int p = 0; p < kPlayers; ++p) {
    int top = 0;
    for (const auto& sent : best) top = std::max(top, sent.count(p) ? sent.at(p) : 0);
    expected.push_back(top);
  }
  std::sort(expected.rbegin(), expected.rend());
  const std::vector<scores::BoardTable> tables = stores[0]->Tables();
  std::vector<int> stored;
  for (const scores::Place& p : tables[0].top) stored.push_back(static_cast<int>(p.score));
  EXPECT_EQ(stored, expected);
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

TEST(StoreOpen, AFileThatCannotBeMadeIsAClearError) {
  try {
    scores::OpenStore("/nonexistent-folder/scores.sqlite");
    ADD_FAILURE() << "opened";
  } catch (const scores::StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/scores.sqlite"), std::string::npos);
  }
  try {
    scores::OpenStore("postgresql://nobody@127.0.0.1:1/none");
    ADD_FAILURE() << "connected";
  } catch (const scores::StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("PostgreSQL"), std::string::npos);
  }
}

}  // namespace
