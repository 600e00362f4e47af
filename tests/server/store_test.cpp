// The two stores, run through the same table of cases: best scores kept per player and board,
// the ranking, names kept as sent, what Submit says changed, the counts kept through every
// kind of write, the operator's commands, the schema on reopening and its migration from
// version 1, and concurrent submissions (committed in groups) losing nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/store/store.h"
#include "tests/server/schema_v1.h"
#include "tests/server/scores_client.h"
#include "tests/server/test_database.h"

namespace {

using scores::BoardScore;
using scores::Store;
using scores::StoreError;
using scores::Submission;
using scores::SubmitResult;

// Builds a Submission for the identity of `id`, with up to three board scores; boards left out
// stay default-constructed, which the tests treat as not played on that board.
Submission Player(int id, const std::string& name, BoardScore b1, BoardScore b2 = {},
                  BoardScore b3 = {}) {
  Submission s;
  s.identity = PlayerIdentity(id);
  s.name = name;
  s.version = 1;
  s.boards = {b1, b2, b3};
  return s;
}

// One Shown string per table, in the order Tables returns them, so whole states can be compared
// with a single EXPECT_EQ.
std::vector<std::string> ShownAll(const std::vector<scores::BoardTable>& tables) {
  std::vector<std::string> shown;
  for (const scores::BoardTable& t : tables) shown.push_back(Shown(t));
  return shown;
}

// The same, counted and ranked the plain way: every row read in rank order, straight from the
// database.
std::vector<std::string> NaiveShownAll(const TestDatabase& db) {
  // Rebuilds what Tables should return from raw rows. The ORDER BY is the ranking rule: higher
  // score first, then the earlier achieved, then the lower identity. Every row of a board adds to
  // `players`, but only the first kPlaces rows enter `top`. So a board with six rows gives a count
  // of 6 and the five best places.
  std::vector<scores::BoardTable> tables(scores::kBoards);
  for (const auto& row : db.Query("SELECT board, name, score, kills FROM best "
                                  "ORDER BY board, score DESC, achieved, player")) {
    // Board numbers are 1-based in the table; at() throws on a board outside 1..kBoards instead of
    // writing past the vector.
    scores::BoardTable& t = tables.at(std::stoul(row[0]) - 1);
    ++t.players;
    if (t.top.size() < scores::kPlaces)
      t.top.push_back({row[1], std::stoll(row[2]), std::stoll(row[3])});
  }
  return ShownAll(tables);
}

// A board's listing as "rank.identity=score" entries.
std::string Listed(const std::vector<scores::Entry>& entries) {
  // Entries are joined by single spaces, so two entries give "1.<id>=600 2.<id>=500", and no
  // entries give the empty string.
  std::string text;
  for (const scores::Entry& e : entries) {
    text += (text.empty() ? "" : " ") + std::to_string(e.rank) + "." + e.player + "=" +
            std::to_string(e.score);
  }
  return text;
}

// The rank is the row's position in the ranking order. Tied scores therefore still get consecutive
// ranks (2, 3, 4 for three 500s), and top = 0 gives "" because the first row already breaks out.
std::string NaiveListed(const TestDatabase& db, int board, int top) {
  std::string text;
  int rank = 0;
  for (const auto& row :
       db.Query("SELECT player, score FROM best WHERE board = " + std::to_string(board) +
                " ORDER BY score DESC, achieved, player")) {
    if (++rank > top) break;
    text += (text.empty() ? "" : " ") + std::to_string(rank) + "." + row[0] + "=" + row[1];
  }
  return text;
}

// Makes every write of a submission named "boom" fail, as a database error would.
void FailWritesNamedBoom(const TestDatabase& db) {
  // Each backend gets a trigger that aborts an insert into best when its name is 'boom'. SQLite
  // can raise inside the trigger itself; PostgreSQL needs a trigger function defined first, which
  // the trigger then calls.
  if (db.backend() == Backend::kSqlite) {
    db.Execute(
        "CREATE TRIGGER boom BEFORE INSERT ON best WHEN NEW.name = 'boom' "
        "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
  } else {
    db.Execute(
        "CREATE FUNCTION boom() RETURNS trigger LANGUAGE plpgsql AS "
        "$$ BEGIN RAISE EXCEPTION 'refused by the test'; END $$");
    db.Execute(
        "CREATE TRIGGER boom BEFORE INSERT ON best FOR EACH ROW WHEN (NEW.name = 'boom') "
        "EXECUTE FUNCTION boom()");
  }
}

// Holds the database's writes back (SQLite's write lock; PostgreSQL's count rows) until
// Release() or the end of the scope.
class WriteBlock {
 public:
  // SQLite's BEGIN IMMEDIATE takes the database's write lock, so other writers wait until it is
  // rolled back. On PostgreSQL, EXCLUSIVE mode on board_count conflicts with the row locks writes
  // take but still lets plain reads through.
  explicit WriteBlock(const TestDatabase& db) : backend_(db.backend()) {
    if (backend_ == Backend::kSqlite) {
      sqlite3_open(db.db().c_str(), &sqlite_);
      EXPECT_EQ(sqlite3_exec(sqlite_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    } else {
      pg_ = PQconnectdb(db.db().c_str());
      PQclear(PQexec(pg_, "BEGIN"));
      PGresult* r = PQexec(pg_, "LOCK TABLE board_count IN EXCLUSIVE MODE");
      EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(pg_);
      PQclear(r);
    }
  }
  // Destruction after an explicit Release does nothing more: Release nulls both handles, so
  // neither rollback runs a second time.
  ~WriteBlock() { Release(); }
  WriteBlock(const WriteBlock&) = delete;
  WriteBlock& operator=(const WriteBlock&) = delete;
  // Rolls back rather than commits, so the block itself never changes the database.
  void Release() {
    if (sqlite_) sqlite3_exec(sqlite_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(sqlite_);
    sqlite_ = nullptr;
    if (pg_) PQclear(PQexec(pg_, "ROLLBACK"));
    PQfinish(pg_);
    pg_ = nullptr;
  }

 private:
  // Set once from the database; Release decides by which handle is non-null instead.
  Backend backend_;
  sqlite3* sqlite_ = nullptr;
  PGconn* pg_ = nullptr;
};

// Each test gets a fresh database of the parameter's backend. Open can be called repeatedly to get
// several independent stores on that one database.
class StoreTest : public ::testing::TestWithParam<Backend> {
 protected:
  StoreTest() : database_(GetParam()) {}
  std::unique_ptr<Store> Open() { return scores::OpenStore(database_.db()); }

  TestDatabase database_;
};

// Each step submits once and checks boards 1 and 2 as "count: name=score/kills …", while board 3
// is never played. kChanged means only that what the tables show changed: when Di's best rises
// from 100 to 200, the five shown are unchanged and the result is kUnchanged. When Annie's first
// entry on board 2 appears, the result is kChanged even though board 1 is untouched.
TEST_P(StoreTest, KeepsEachPlayersBestPerBoardAndRanksThem) {
  std::unique_ptr<Store> store = Open();
  constexpr SubmitResult kChanged = SubmitResult::kChanged, kSame = SubmitResult::kUnchanged;
  const struct {
    const char* what;
    Submission sent;
    SubmitResult result;
    const char* board1;  // after it
    const char* board2;
  } steps[] = {
      {"nothing yet", Player(1, "Ann", {}), kSame, "0:", "0:"},
      {"a first score; a board at 0 is not played", Player(1, "Ann", {500, 10}), kChanged,
       "1: Ann=500/10", "0:"},
      {"a lower score changes nothing, name included", Player(1, "Annie", {400, 10}, {70, 1}),
       kChanged, "1: Ann=500/10", "1: Annie=70/1"},
      {"a higher one replaces it with its kills and name", Player(1, "Anna", {600, 12}), kChanged,
       "1: Anna=600/12", "1: Annie=70/1"},
      {"an equal score ranks after the earlier", Player(2, "Bob", {600, 9}), kChanged,
       "2: Anna=600/12 Bob=600/9", "1: Annie=70/1"},
      {"an equal score of the same player changes nothing", Player(1, "Zed", {600, 60}), kSame,
       "2: Anna=600/12 Bob=600/9", "1: Annie=70/1"},
      {"a better one goes first", Player(3, "Cy", {700, 10}, {80, 2}), kChanged,
       "3: Cy=700/10 Anna=600/12 Bob=600/9", "2: Cy=80/2 Annie=70/1"},
      {"more", Player(4, "Di", {100, 10}), kChanged, "4: Cy=700/10 Anna=600/12 Bob=600/9 Di=100/10",
       "2: Cy=80/2 Annie=70/1"},
      {"five shown", Player(5, "Ed", {650, 10}), kChanged,
       "5: Cy=700/10 Ed=650/10 Anna=600/12 Bob=600/9 Di=100/10", "2: Cy=80/2 Annie=70/1"},
      {"six players, five shown", Player(6, "Flo", {300, 10}), kChanged,
       "6: Cy=700/10 Ed=650/10 Anna=600/12 Bob=600/9 Flo=300/10", "2: Cy=80/2 Annie=70/1"},
      {"a better score still below the five shown", Player(4, "Di", {200, 10}), kSame,
       "6: Cy=700/10 Ed=650/10 Anna=600/12 Bob=600/9 Flo=300/10", "2: Cy=80/2 Annie=70/1"},
      {"one equal to the last shown, sent later, stays out", Player(4, "Di", {300, 9}), kSame,
       "6: Cy=700/10 Ed=650/10 Anna=600/12 Bob=600/9 Flo=300/10", "2: Cy=80/2 Annie=70/1"},
      {"one above the last shown comes in", Player(4, "Di", {310, 9}), kChanged,
       "6: Cy=700/10 Ed=650/10 Anna=600/12 Bob=600/9 Di=310/9", "2: Cy=80/2 Annie=70/1"},
      {"the last shown moving up", Player(4, "Di", {620, 11}), kChanged,
       "6: Cy=700/10 Ed=650/10 Di=620/11 Anna=600/12 Bob=600/9", "2: Cy=80/2 Annie=70/1"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(store->Submit(step.sent), step.result);
    const std::vector<scores::BoardTable> tables = store->Tables();
    ASSERT_EQ(tables.size(), 3u);
    // Tables always come back as boards 1, 2, 3 in that order.
    for (int b = 0; b < 3; ++b) EXPECT_EQ(tables[static_cast<size_t>(b)].board, b + 1);
    EXPECT_EQ(Shown(tables[0]), step.board1);
    EXPECT_EQ(Shown(tables[1]), step.board2);
    EXPECT_EQ(Shown(tables[2]), "0:");
  }
}

// The names hold a quote, a backslash, LIKE wildcards, braces, the empty string and
// placeholder-like text; each must come back unchanged. Player i scores 100·(i+1), so the last
// name sent ranks first, hence the reversed expectation.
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

// Every kind of write is covered, and `players` gives each board's expected count afterwards.
// Remove with board 0 clears every board: removing player 3 there returns 3. Ban returns the
// entries it dropped, and a banned player's Submit returns kBanned even when it carries no scores.
TEST_P(StoreTest, CountsStayRightThroughEveryKindOfWrite) {
  std::unique_ptr<Store> store = Open();
  enum Call { kSubmit, kRemove, kBan };
  const int changed = static_cast<int>(SubmitResult::kChanged);
  const int same = static_cast<int>(SubmitResult::kUnchanged);
  const int banned = static_cast<int>(SubmitResult::kBanned);
  const struct {
    const char* what;
    Call call;
    Submission sent;  // for Remove and Ban, its identity
    int board;        // for Remove
    int returned;     // Submit's result, or what Remove and Ban return
    std::array<int64_t, 3> players;
  } steps[] = {
      {"new, on two boards", kSubmit, Player(1, "A", {100, 2}, {200, 3}), 0, changed, {1, 1, 0}},
      {"an improvement", kSubmit, Player(1, "A", {150, 3}), 0, changed, {1, 1, 0}},
      {"an equal score", kSubmit, Player(1, "A", {150, 3}), 0, same, {1, 1, 0}},
      {"a lower score", kSubmit, Player(1, "A", {50, 1}), 0, same, {1, 1, 0}},
      {"a second player", kSubmit, Player(2, "B", {100, 2}, {}, {300, 5}), 0, changed, {2, 1, 1}},
      {"a third", kSubmit, Player(3, "C", {10, 1}, {10, 1}, {10, 1}), 0, changed, {3, 2, 2}},
      {"one entry removed", kRemove, Player(1, "", {}), 2, 1, {3, 1, 2}},
      {"the same again: nothing left there", kRemove, Player(1, "", {}), 2, 0, {3, 1, 2}},
      {"a player removed from every board", kRemove, Player(3, "", {}), 0, 3, {2, 0, 1}},
      {"a removed player comes back", kSubmit, Player(3, "C", {10, 1}), 0, changed, {3, 0, 1}},
      {"an unknown player removed", kRemove, Player(99, "", {}), 0, 0, {3, 0, 1}},
      {"a player banned: every entry goes", kBan, Player(2, "", {}), 0, 2, {2, 0, 0}},
      {"banned, sending: none kept", kSubmit, Player(2, "B", {900, 20}), 0, banned, {2, 0, 0}},
      {"a banned player sends nothing", kSubmit, Player(2, "B", {}), 0, banned, {2, 0, 0}},
      {"banned twice", kBan, Player(2, "", {}), 0, 0, {2, 0, 0}},
      {"a player never seen banned", kBan, Player(7, "", {}), 0, 0, {2, 0, 0}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const std::string& player = step.sent.identity;
    // All three calls are folded into one int so a single column of the table holds each call's
    // result.
    const int returned = step.call == kSubmit   ? static_cast<int>(store->Submit(step.sent))
                         : step.call == kRemove ? store->Remove(player, step.board)
                                                : store->Ban(player);
    EXPECT_EQ(returned, step.returned);
    const std::vector<scores::BoardTable> tables = store->Tables();
    for (size_t b = 0; b < 3; ++b) {
      EXPECT_EQ(tables[b].players, step.players[b]) << "board " << b + 1;
    }
    // The kept counts must also agree with a plain count of the rows after every step.
    EXPECT_EQ(ShownAll(tables), NaiveShownAll(database_));
  }
  // The ban of player 2 must leave that identity in no board's listing.
  for (int board = 1; board <= 3; ++board) {
    EXPECT_EQ(Listed(store->List(board, 10)).find(PlayerIdentity(2)), std::string::npos)
        << "board " << board;
  }
}

// Seed 29 makes the run repeatable. With 24 players and kills 1..8 giving scores 10..80, each
// board has only eight possible scores, so ties are frequent. Rolls 0–4 remove (board 0–3, 0
// meaning every board), 5–6 ban, and the rest submit with each board skipped one time in three.
TEST_P(StoreTest, TablesAndListingsMatchAPlainRankingOnARandomWorkload) {
  // Few players and few distinct scores, so that ties are common; removals and bans between.
  std::unique_ptr<Store> store = Open();
  std::mt19937 random(29);
  std::set<std::string> banned;
  std::vector<std::string> before = ShownAll(store->Tables());
  for (int step = 0; step < 160; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int player = static_cast<int>(random() % 24), roll = static_cast<int>(random() % 100);
    const std::string identity = PlayerIdentity(player);
    if (roll < 5) {
      store->Remove(identity, static_cast<int>(random() % 4));
    } else if (roll < 7) {
      store->Ban(identity);
      banned.insert(identity);
    } else {
      Submission s = Player(player, "P" + std::to_string(player), {});
      for (BoardScore& b : s.boards) {
        if (random() % 3 == 0) continue;
        b.kills = 1 + static_cast<int>(random() % 8);
        b.score = 10 * b.kills;
      }
      const SubmitResult result = store->Submit(s);
      const std::vector<std::string> after = ShownAll(store->Tables());
      // A banned identity gets kBanned whatever it sends, so the table comparison does not apply
      // to it.
      if (banned.count(identity)) {
        EXPECT_EQ(result, SubmitResult::kBanned);
      } else {
        // Changed exactly when what the tables show changed.
        EXPECT_EQ(result == SubmitResult::kChanged, after != before);
      }
    }
    // The snapshot is refreshed after every step, removals and bans included, so the next
    // submission is compared with the state it actually met.
    before = ShownAll(store->Tables());
    ASSERT_EQ(before, NaiveShownAll(database_));
    // Listings are costlier to check, so they are compared only on steps 0, 20, …, 140, each time
    // on the top 12.
    if (step % 20 == 0) {
      for (int board = 1; board <= 3; ++board) {
        EXPECT_EQ(Listed(store->List(board, 12)), NaiveListed(database_, board, 12));
      }
    }
  }
}

TEST_P(StoreTest, ListingRanksTiesTheEarlierFirstThenByIdentity) {
  std::unique_ptr<Store> store = Open();
  // Rows as an old service or another process may have left them, equal times included.
  const std::string a = PlayerIdentity(1), b = PlayerIdentity(2), c = PlayerIdentity(3),
                    d = PlayerIdentity(4), e = PlayerIdentity(5);
  // Rows are written straight into best with chosen times. D's 600 ranks first. Of the three 500s,
  // B's time 999 is earliest; A and C share 1000 and fall back to identity order. E's 400 comes
  // last, and E alone is on board 2.
  database_.Execute("INSERT INTO best (player, board, name, score, kills, achieved) VALUES ('" + c +
                    "', 1, 'C', 500, 10, 1000), ('" + a + "', 1, 'A', 500, 10, 1000), ('" + b +
                    "', 1, 'B', 500, 10, 999), ('" + d + "', 1, 'D', 600, 10, 2000), ('" + e +
                    "', 1, 'E', 400, 10, 1), ('" + e + "', 2, 'E', 5, 1, 1)");
  const struct {
    int board, top;
    std::string listed;
  } cases[] = {
      {1, 10, "1." + d + "=600 2." + b + "=500 3." + a + "=500 4." + c + "=500 5." + e + "=400"},
      {1, 2, "1." + d + "=600 2." + b + "=500"},
      {1, 0, ""},
      {2, 5, "1." + e + "=5"},
      {3, 5, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("board " + std::to_string(c.board) + ", top " + std::to_string(c.top));
    EXPECT_EQ(Listed(store->List(c.board, c.top)), c.listed);
  }
  // List carries the stored name, kills and achieved time, not just identity and score.
  const std::vector<scores::Entry> listed = store->List(1, 1);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "D");
  EXPECT_EQ(listed[0].kills, 10);
  EXPECT_EQ(listed[0].achieved, 2000);
  EXPECT_EQ(ShownAll(store->Tables()),
            (std::vector<std::string>{"5: D=600/10 B=500/10 A=500/10 C=500/10 E=400/10", "1: E=5/1",
                                      "0:"}));
}

// Remove accepts boards 1..3 and 0 for every board, so -1 and 4 are outside it; List accepts only
// 1..3. Each refusal must name the problem, and none may leave the store unhealthy.
TEST_P(StoreTest, OperatorsCommandsRefuseBoardsThatDoNotExist) {
  std::unique_ptr<Store> store = Open();
  const struct {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"remove from board 4", [&] { store->Remove(PlayerIdentity(1), 4); }},
      {"remove from board -1", [&] { store->Remove(PlayerIdentity(1), -1); }},
      {"list board 0", [&] { store->List(0, 5); }},
      {"list board 4", [&] { store->List(4, 5); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      ADD_FAILURE() << "accepted";
    } catch (const StoreError& e) {
      EXPECT_NE(std::string(e.what()).find("no board"), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(store->Healthy());
}

// The first store is discarded straight after its submit; a second one must find both schema and
// score. Then the version is raised one past kSchemaVersion, and opening must fail naming that
// version.
TEST_P(StoreTest, ReopeningKeepsTheScoresAndANewerSchemaIsRefused) {
  Open()->Submit(Player(1, "Ann", {500, 10}));
  EXPECT_EQ(Shown(Open()->Tables()[0]), "1: Ann=500/10");  // a second open finds the schema
  const std::string newer = std::to_string(scores::kSchemaVersion + 1);
  database_.Execute("UPDATE schema_version SET version = " + newer);
  try {
    Open();
    ADD_FAILURE() << "a store of a newer schema opened";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("schema version " + newer), std::string::npos) << e.what();
  }
}

TEST_P(StoreTest, AVersion1DatabaseIsMigratedWithItsRanksAndCounts) {
  // Players 1 and 2 send twice, so the version 1 rows hold their bests. With players 10..15, board
  // 1 has ten players in all, which the "10:" check below relies on.
  std::vector<Submission> sent = {
      Player(1, "Ann", {500, 10}, {70, 1}),  Player(2, "Bob", {500, 9}),
      Player(3, "Cy", {700, 10}, {80, 2}),   Player(1, "Anna", {600, 12}),
      Player(4, "Di", {100, 1}, {}, {5, 1}), Player(2, "Bob", {400, 8}),
  };
  for (int p = 10; p < 16; ++p) sent.push_back(Player(p, "P" + std::to_string(p), {10 * p, p}));
  schema_v1::Make(database_, sent);
  ASSERT_EQ(database_.Value("SELECT max(version) FROM schema_version"), "1");
  // The expected tables and listing are taken from the version 1 rows before any migration runs.
  const std::vector<std::string> shown = NaiveShownAll(database_);
  const std::string listed = NaiveListed(database_, 1, 20);

  // Several services starting at once: one migrates, the others find the current version.
  std::unique_ptr<Store> started[4];
  {
    std::vector<std::thread> starts;
    // Four opens race on the same unmigrated database; each thread fills one slot, and none may
    // throw.
    for (auto& s : started) starts.emplace_back([&] { EXPECT_NO_THROW(s = Open()); });
    for (std::thread& t : starts) t.join();
  }
  ASSERT_TRUE(started[0] && started[3]);
  std::unique_ptr<Store> store = std::move(started[0]);
  EXPECT_EQ(database_.Value("SELECT max(version) FROM schema_version"),
            std::to_string(scores::kSchemaVersion));
  EXPECT_EQ(ShownAll(store->Tables()), shown);
  EXPECT_EQ(ShownAll(started[3]->Tables()), shown);
  EXPECT_EQ(ShownAll(store->Tables())[0].substr(0, 3), "10:");
  EXPECT_EQ(Listed(store->List(1, 20)), listed);

  // A later start finds the current version and migrates nothing again.
  for (auto& s : started) s.reset();
  store.reset();
  store = Open();
  // After migration the version table holds one row and board_count one row per board; a further
  // open must add neither.
  EXPECT_EQ(database_.Value("SELECT count(*) FROM schema_version"), "1");
  EXPECT_EQ(database_.Value("SELECT count(*) FROM board_count"), "3");
  EXPECT_EQ(ShownAll(store->Tables()), shown);
  // And the counts are kept from then on.
  EXPECT_EQ(store->Submit(Player(30, "New", {}, {}, {7, 1})), SubmitResult::kChanged);
  // Board 3 held only Di's 5 from version 1, so the new player makes 2.
  EXPECT_EQ(store->Tables()[2].players, 2);
  // Changes are numbered from the migration on.
  EXPECT_EQ(store->ChangeNumbers(), (std::vector<int64_t>{0, 0, 1}));
  EXPECT_EQ(store->Ban(PlayerIdentity(1)), 2);
  EXPECT_EQ(store->ChangeNumbers(), (std::vector<int64_t>{1, 1, 1}));
  EXPECT_EQ(ShownAll(store->Tables()), NaiveShownAll(database_));
}

TEST_P(StoreTest, AMigrationThatFailsLeavesVersion1Whole) {
  schema_v1::Make(database_, {Player(1, "Ann", {500, 10})});
  // A table named banned is created where the new schema needs its own, so the migration fails
  // part way.
  database_.Execute("CREATE TABLE banned (taken INTEGER)");  // in the way of the new schema
  EXPECT_THROW(Open(), StoreError);
  EXPECT_EQ(database_.Value("SELECT max(version) FROM schema_version"), "1");
  EXPECT_EQ(database_.Query("SELECT * FROM best").size(), 1u);
  // Nothing of version 2 was left behind.
  EXPECT_THROW(database_.Query("SELECT * FROM board_count"), std::runtime_error);
}

TEST_P(StoreTest, ConcurrentSubmissionsThroughSeveralStoresLoseNoUpdate) {
  // Two stores on one database stand for two service processes; four threads on each send
  // rising and falling scores of the same few players, and read the tables between sends as
  // the service does.
  std::unique_ptr<Store> stores[] = {Open(), Open()};
  // t % 2 assigns four threads to each store. Each thread records the best score it sent per
  // player. The expected board is the maximum over all threads per player, sorted descending, and
  // any lost update would show up as a lower stored score. Scores are 10·kills plus 0..99.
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
  EXPECT_EQ(tables[0].players, kPlayers);
}

// 400 distinct identities, each new, so every submit must return kChanged; boards 1 and 3 get
// scores and board 2 none. The inner scope closes the writing store before a new one opens.
TEST_P(StoreTest, EverySubmissionThatReturnedIsStoredAfterReopening) {
  // Many threads at once: their submissions are committed in groups; each one that returned
  // must be in the database as another process opens it.
  constexpr int kThreads = 16, kEach = 25;
  {
    std::unique_ptr<Store> store = Open();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          const int id = t * kEach + i;
          EXPECT_EQ(store->Submit(Player(id, "T" + std::to_string(t), {10 * (id + 1), id + 1}, {},
                                         {id + 1, 1})),
                    SubmitResult::kChanged);
        }
      });
    }
    for (std::thread& t : threads) t.join();
  }
  std::unique_ptr<Store> reopened = Open();
  const std::vector<scores::BoardTable> tables = reopened->Tables();
  EXPECT_EQ(tables[0].players, kThreads * kEach);
  EXPECT_EQ(tables[2].players, kThreads * kEach);
  std::map<std::string, std::string> stored;
  for (const auto& row : database_.Query("SELECT player, score FROM best WHERE board = 1")) {
    stored[row[0]] = row[1];
  }
  // Board 1 score for id n is 10·(n+1), so id 7 must read "80".
  for (int id = 0; id < kThreads * kEach; ++id) {
    EXPECT_EQ(stored[PlayerIdentity(id)], std::to_string(10 * (id + 1))) << "player " << id;
  }
}

TEST_P(StoreTest, AFailedGroupFailsItsMembersAndStoresNoneOfThem) {
  std::unique_ptr<Store> store = Open();
  FailWritesNamedBoom(database_);
  // The writes are held back while one submission goes first and the others queue behind it,
  // so that they form the next group together, the failing one among them.
  constexpr int kQueued = 6;
  // Indexed by submission id; threads write them only under the mutex.
  std::vector<bool> failed(1 + kQueued);
  std::vector<std::string> errors(1 + kQueued);
  std::mutex mutex;
  const auto send = [&](int id) {
    try {
      store->Submit(Player(id, id == 3 ? "boom" : "ok", {10 * (id + 1), id + 1}));
    } catch (const StoreError& e) {
      std::lock_guard lock(mutex);
      failed[static_cast<size_t>(id)] = true;
      errors[static_cast<size_t>(id)] = e.what();
    }
  };
  {
    // Id 0 starts first and is given 100 ms to reach the blocked write. Ids 1..6 then queue behind
    // it for 300 ms, so they can be grouped together once the block is released.
    WriteBlock block(database_);
    std::vector<std::thread> threads;
    threads.emplace_back(send, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int id = 1; id <= kQueued; ++id) threads.emplace_back(send, id);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    block.Release();
    for (std::thread& t : threads) t.join();
  }
  EXPECT_FALSE(failed[0]) << errors[0];
  EXPECT_TRUE(failed[3]);
  EXPECT_NE(errors[3].find("refused by the test"), std::string::npos) << errors[3];
  int innocent_failed = 0;
  std::set<std::string> stored;
  for (const auto& row : database_.Query("SELECT player FROM best")) stored.insert(row[0]);
  for (int id = 0; id <= kQueued; ++id) {
    SCOPED_TRACE("submission " + std::to_string(id));
    // Each call that returned is stored, each that failed is not: its group was rolled back.
    EXPECT_EQ(stored.count(PlayerIdentity(id)) == 1, !failed[static_cast<size_t>(id)]);
    // A non-boom submission that failed must carry boom's exact error, showing it failed as a
    // member of boom's group.
    if (id != 3 && failed[static_cast<size_t>(id)]) {
      ++innocent_failed;
      EXPECT_EQ(errors[static_cast<size_t>(id)], errors[3]);
    }
  }
  EXPECT_GT(innocent_failed, 0) << "the failing submission was committed alone";
  // The kept count must match the rows actually stored, and the store must keep accepting writes
  // after the failed group.
  EXPECT_EQ(store->Tables()[0].players, static_cast<int64_t>(stored.size()));
  EXPECT_EQ(store->Submit(Player(50, "after", {100, 2})), SubmitResult::kChanged);
}

TEST_P(StoreTest, AGroupHoldingOnePlayerSeveralTimesKeepsTheBestOfThem) {
  std::unique_ptr<Store> store = Open();
  // Player 1 sends four times in one group, including two equal 300s with different names. Player
  // 2's name "NULL" must stay text, and the quote, backslash and braces must survive being
  // grouped.
  const struct {
    int player, score;
    const char* name;
  } sent[] = {
      {1, 100, "a\"b"}, {1, 300, "c\\d{,}"}, {2, 50, "NULL"}, {1, 200, "e"}, {1, 300, "later"},
  };
  {
    WriteBlock block(database_);
    std::vector<std::thread> threads;
    // Player 0 goes first and holds the blocked write, so the five submissions below queue
    // together behind it.
    threads.emplace_back([&] { store->Submit(Player(0, "first", {10, 1})); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const auto& s : sent) {
      threads.emplace_back([&] {
        store->Submit(Player(s.player, s.name, {s.score, s.score / 10}));
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    block.Release();
    for (std::thread& t : threads) t.join();
  }
  // Whatever order they queued in, the best score is kept with its name, and an equal one
  // sent with it changes nothing only if it came later: either of the two 300s may be first.
  const std::string board = Shown(store->Tables()[0]);
  // Kills are score / 10, so the 300 shows as /30; board 1 ends with three players.
  EXPECT_TRUE(board == "3: c\\d{,}=300/30 NULL=50/5 first=10/1" ||
              board == "3: later=300/30 NULL=50/5 first=10/1")
      << board;
  EXPECT_EQ(ShownAll(store->Tables()), NaiveShownAll(database_));
}

TEST_P(StoreTest, AnswersAHealthCheckAndIsNeverLostWhileItsDatabaseIsThere) {
  std::unique_ptr<Store> store = Open();
  EXPECT_TRUE(store->Healthy());
  EXPECT_EQ(store->Lost(), "");
  const std::string described = store->Describe();
  // rfind with position 0 tests that the description starts with the backend's name followed by a
  // space.
  EXPECT_EQ(described.rfind(GetParam() == Backend::kSqlite ? "SQLite " : "PostgreSQL ", 0), 0u)
      << described;
}

// Every TEST_P above runs once per backend, named after BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, StoreTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

TEST(StoreOpen, AFileThatCannotBeMadeIsAClearError) {
  try {
    // The parent folder does not exist, so the file cannot be created; the error must name the
    // path.
    scores::OpenStore("/nonexistent-folder/scores.sqlite");
    ADD_FAILURE() << "opened";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/scores.sqlite"), std::string::npos);
  }
  try {
    // Nothing listens on port 1, so the connection fails; the error must say PostgreSQL.
    scores::OpenStore("postgresql://nobody@127.0.0.1:1/none");
    ADD_FAILURE() << "connected";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("PostgreSQL"), std::string::npos);
  }
}

TEST(StoreBackup, PostgreSQLSaysToUseItsOwnTools) {
  TestDatabase database(Backend::kPostgres);
  std::unique_ptr<Store> store = scores::OpenStore(database.db());
  try {
    // A PostgreSQL store refuses Backup, and the message must point to pg_dump.
    store->Backup((std::filesystem::temp_directory_path() / "never-written.sqlite").string());
    ADD_FAILURE() << "backed up";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("pg_dump"), std::string::npos) << e.what();
  }
}

}  // namespace
