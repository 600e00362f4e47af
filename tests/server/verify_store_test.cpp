// The stores' part of verification, through the same table of cases on both: the queue's caps
// and duplicates, what a proved best changes (the best, the verified tables, the listing's mark,
// the kept replay), a failed one changing nothing, every replay verified once by several
// services at once, and a version-2 database migrated with every score kept, unverified.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/store/store.h"
#include "tests/server/schema_v2.h"
#include "tests/server/scores_client.h"
#include "tests/server/test_database.h"

namespace {

using scores::ProvedBest;
using scores::QueueCaps;
using scores::QueuedReplay;
using scores::QueueResult;
using scores::Store;

QueuedReplay Replay(int player, int board, int64_t score, const std::string& address,
                    uint8_t fill = 1, size_t size = 4096) {
  QueuedReplay r;
  r.player = PlayerIdentity(player);
  r.board = board;
  r.score = score;
  r.address = address;
  r.bytes.assign(size, fill);
  r.bytes[0] = static_cast<uint8_t>(player);  // so that no two players' replays are the same
  return r;
}

// The listing of a board as "name=score" with "*" after a verified one.
std::string Listed(Store& store, int board) {
  std::string text;
  for (const scores::Entry& e : store.List(board, 10)) {
    text += (text.empty() ? "" : " ") + e.name + "=" + std::to_string(e.score) +
            (e.verified ? "*" : "");
  }
  return text;
}

// Verifies every waiting replay with `prove` (its result for a replay; nothing: it fails).
int VerifyAll(Store& store,
              const std::function<std::optional<ProvedBest>(const QueuedReplay&)>& prove) {
  int n = 0;
  while (store.VerifyNext(prove)) ++n;
  return n;
}

scores::Submission Claim(int player, const std::string& name, int board, int score, int kills) {
  return OneScore(player, name, board, score, kills);
}

class VerifyStoreTest : public ::testing::TestWithParam<Backend> {
 protected:
  VerifyStoreTest() : database_(GetParam()) {}
  std::unique_ptr<Store> Open() { return scores::OpenStore(database_.db()); }
  TestDatabase database_;
};

TEST_P(VerifyStoreTest, TheQueueKeepsItsCapsAndDropsDuplicates) {
  std::unique_ptr<Store> store = Open();
  const QueueCaps caps{.total = 6, .per_player = 2, .per_address = 3};
  store->Ban(PlayerIdentity(9));
  const struct {
    const char* what;
    QueuedReplay replay;
    QueueResult result;
  } steps[] = {
      {"a first replay", Replay(1, 1, 500, "a", 1), QueueResult::kQueued},
      {"the same bytes again", Replay(1, 1, 500, "b", 1), QueueResult::kDuplicate},
      {"the same bytes on another board", Replay(1, 2, 500, "a", 1), QueueResult::kQueued},
      {"a third of the player's", Replay(1, 3, 500, "c", 2), QueueResult::kPlayerFull},
      {"another player, the address's third", Replay(2, 1, 500, "a", 1), QueueResult::kQueued},
      {"the address's fourth", Replay(3, 1, 500, "a", 1), QueueResult::kAddressFull},
      {"a banned identity", Replay(9, 1, 500, "d", 1), QueueResult::kBanned},
      {"other addresses fill the queue", Replay(4, 1, 500, "e", 1), QueueResult::kQueued},
      {"", Replay(5, 1, 500, "f", 1), QueueResult::kQueued},
      {"", Replay(6, 1, 500, "g", 1), QueueResult::kQueued},
      {"the queue's seventh", Replay(7, 1, 500, "h", 1), QueueResult::kFull},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(store->QueueReplay(s.replay, caps), s.result);
  }
  EXPECT_EQ(database_.Value("SELECT count(*) FROM verify_queue"), "6");

  // Once verified, a replay that claims no more than the proved best is not queued again.
  EXPECT_EQ(VerifyAll(*store,
                      [](const QueuedReplay& r) {
                        return ProvedBest{"P", r.score, r.score / 10};
                      }),
            6);
  EXPECT_EQ(store->QueueReplay(Replay(1, 1, 500, "a", 3), caps), QueueResult::kDuplicate);
  EXPECT_EQ(store->QueueReplay(Replay(1, 1, 499, "a", 3), caps), QueueResult::kDuplicate);
  EXPECT_EQ(store->QueueReplay(Replay(1, 1, 501, "a", 3), caps), QueueResult::kQueued);
}

TEST_P(VerifyStoreTest, AProvedBestIsMarkedShownAndKeptWithItsReplay) {
  std::unique_ptr<Store> store = Open();
  const QueueCaps caps;
  store->Submit(Claim(1, "Ann", 1, 500, 10));  // proved below
  store->Submit(Claim(2, "Bob", 1, 900, 20));  // a forged score: no replay
  store->Submit(Claim(3, "Cy", 1, 800, 15));   // proves less than it claims
  store->Submit(Claim(4, "Di", 1, 300, 5));    // proves more than it sent
  store->Submit(Claim(5, "Ed", 1, 400, 8));    // its replay fails
  // Player 6 never sent a score: the replay alone makes the best.
  for (const QueuedReplay& r :
       {Replay(1, 1, 500, "a"), Replay(3, 1, 800, "a"), Replay(4, 1, 350, "a"),
        Replay(5, 1, 400, "a"), Replay(6, 1, 200, "a")}) {
    ASSERT_EQ(store->QueueReplay(r, caps), QueueResult::kQueued);
  }
  const std::map<std::string, std::optional<ProvedBest>> outcome = {
      {PlayerIdentity(1), ProvedBest{"Ann", 500, 10}},
      {PlayerIdentity(3), ProvedBest{"Cy", 700, 14}},
      {PlayerIdentity(4), ProvedBest{"Dinah", 350, 7}},
      {PlayerIdentity(5), std::nullopt},
      {PlayerIdentity(6), ProvedBest{"Flo", 200, 4}},
  };
  std::vector<std::vector<uint8_t>> given;
  EXPECT_EQ(VerifyAll(*store,
                      [&](const QueuedReplay& r) {
                        given.push_back(r.bytes);
                        return outcome.at(r.player);
                      }),
            5);
  EXPECT_EQ(database_.Value("SELECT count(*) FROM verify_queue"), "0");
  ASSERT_EQ(given.size(), 5u);
  EXPECT_EQ(given[0], Replay(1, 1, 500, "a").bytes);

  EXPECT_EQ(Shown(store->Tables()[0]), "6: Bob=900/20 Cy=800/15 Ann=500/10 Ed=400/8 Dinah=350/7");
  EXPECT_EQ(Shown(store->VerifiedTables()[0]), "4: Cy=700/14 Ann=500/10 Dinah=350/7 Flo=200/4");
  EXPECT_EQ(Shown(store->VerifiedTables()[1]), "0:");
  EXPECT_EQ(Listed(*store, 1), "Bob=900 Cy=800 Ann=500* Ed=400 Dinah=350* Flo=200*");

  EXPECT_EQ(store->VerifiedReplay(PlayerIdentity(1), 1), Replay(1, 1, 500, "a").bytes);
  EXPECT_EQ(store->VerifiedReplay(PlayerIdentity(6), 1), Replay(6, 1, 200, "a").bytes);
  EXPECT_EQ(store->VerifiedReplay(PlayerIdentity(5), 1), std::nullopt);
  EXPECT_EQ(store->VerifiedReplay(PlayerIdentity(1), 2), std::nullopt);
  // Kept deflated: a replay of repeated bytes takes far less than its size.
  EXPECT_LT(std::stoll(database_.Value("SELECT max(length(replay)) FROM verified_best")), 1024);

  // A higher sent score is unverified again, while the verified tables keep the proof.
  store->Submit(Claim(1, "Ann", 1, 600, 12));
  EXPECT_EQ(Listed(*store, 1), "Bob=900 Cy=800 Ann=600 Ed=400 Dinah=350* Flo=200*");
  EXPECT_EQ(Shown(store->VerifiedTables()[0]), "4: Cy=700/14 Ann=500/10 Dinah=350/7 Flo=200/4");

  // Removing and banning take the proofs along.
  EXPECT_EQ(store->Remove(PlayerIdentity(3), 1), 1);
  EXPECT_EQ(store->QueueReplay(Replay(4, 1, 999, "a"), caps), QueueResult::kQueued);
  EXPECT_EQ(store->Ban(PlayerIdentity(4)), 1);
  EXPECT_EQ(Shown(store->VerifiedTables()[0]), "2: Ann=500/10 Flo=200/4");
  EXPECT_EQ(database_.Value("SELECT count(*) FROM verify_queue"), "0");
  EXPECT_EQ(store->VerifiedReplay(PlayerIdentity(4), 1), std::nullopt);
}

TEST_P(VerifyStoreTest, SeveralServicesVerifyEveryReplayOnce) {
  // Two stores on one database stand for two services, each with three verifying threads.
  std::unique_ptr<Store> stores[] = {Open(), Open()};
  constexpr int kReplays = 24;
  for (int p = 1; p <= kReplays; ++p) {
    ASSERT_EQ(stores[0]->QueueReplay(Replay(p, 1 + p % 3, 100 * p, "a"),
                                     {.total = 100, .per_player = 3, .per_address = 100}),
              QueueResult::kQueued);
  }
  std::mutex mutex;
  std::map<std::string, int> runs;  // player -> times verified
  std::atomic<int> running{0}, most{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      Store& store = *stores[t % 2];
      while (store.VerifyNext([&](const QueuedReplay& r) {
        const int now = ++running;
        for (int m = most; now > m && !most.compare_exchange_weak(m, now);) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a verifier's run
        --running;
        std::lock_guard lock(mutex);
        ++runs[r.player];
        return ProvedBest{"P", r.score, 1};
      })) {
      }
    });
  }
  for (std::thread& t : threads) t.join();
  ASSERT_EQ(runs.size(), static_cast<size_t>(kReplays));
  for (const auto& [player, n] : runs) EXPECT_EQ(n, 1) << player;
  EXPECT_GT(most.load(), 1) << "the replays were verified one at a time";
  EXPECT_EQ(database_.Value("SELECT count(*) FROM verify_queue"), "0");
  EXPECT_EQ(database_.Value("SELECT sum(verified_players) FROM board_count"),
            std::to_string(kReplays));
}

TEST_P(VerifyStoreTest, AVersion2DatabaseKeepsEveryScoreUnverified) {
  std::vector<scores::Submission> sent;
  for (int p = 1; p <= 12; ++p) {
    sent.push_back(Claim(p, "P" + std::to_string(p), 1 + p % 3, 100 * p, p));
  }
  schema_v2::Make(database_, sent);
  database_.Execute("INSERT INTO banned VALUES ('" + PlayerIdentity(40) + "', 1)");
  const auto rows = [&] {
    return database_.Query(
        "SELECT player, board, name, score, kills, achieved FROM best "
        "ORDER BY player, board");
  };
  const auto before = rows();
  ASSERT_EQ(before.size(), 12u);

  std::unique_ptr<Store> store = Open();
  EXPECT_EQ(database_.Value("SELECT max(version) FROM schema_version"),
            std::to_string(scores::kSchemaVersion));
  EXPECT_EQ(rows(), before);
  for (int b = 1; b <= scores::kBoards; ++b) {
    EXPECT_EQ(store->Tables()[static_cast<size_t>(b - 1)].players, 4);
    EXPECT_EQ(Shown(store->VerifiedTables()[static_cast<size_t>(b - 1)]), "0:");
    for (const scores::Entry& e : store->List(b, 10)) EXPECT_FALSE(e.verified) << e.player;
  }
  EXPECT_EQ(store->Submit(Claim(40, "Banned", 1, 5, 1)), scores::SubmitResult::kBanned);
  // A proof after the migration is counted and shown.
  ASSERT_EQ(store->QueueReplay(Replay(3, 1, 300, "a"), {}), QueueResult::kQueued);
  VerifyAll(*store, [](const QueuedReplay& r) { return ProvedBest{"P3", r.score, 3}; });
  EXPECT_EQ(Shown(store->VerifiedTables()[0]), "1: P3=300/3");
}

INSTANTIATE_TEST_SUITE_P(Backends, VerifyStoreTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

}  // namespace
