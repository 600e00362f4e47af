// The SQLite store's file: one removed or replaced under a running store is noticed, and no
// write into the lost file is reported as stored; the write-ahead log stays bounded and is
// emptied once writes stop; a backup taken while others write is whole and holds every
// submission answered before it began.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/store/store.h"
#include "server/store/store_tuning.h"
#include "tests/server/scores_client.h"
#include "tests/server/test_database.h"

namespace {

namespace fs = std::filesystem;
using scores::Store;
using scores::StoreError;
using scores::SubmitResult;

scores::Submission OnEveryBoard(int player, int score) {
  scores::Submission s = OneScore(player, "P" + std::to_string(player), 1, score, score / 10);
  s.boards[1] = s.boards[2] = s.boards[0];
  return s;
}

TEST(SqliteFile, OneRemovedOrReplacedIsNoticedAndWrittenToNoMore) {
  const struct {
    const char* what;
    std::function<void(const std::string& path, Store& store)> act;
    const char* reason;
  } cases[] = {
      {"removed", [](const std::string& path, Store&) { fs::remove(path); }, "was removed"},
      {"removed with its log",
       [](const std::string& path, Store&) {
         for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
       },
       "was removed"},
      {"replaced by a backup of itself",
       [](const std::string& path, Store& store) {
         store.Backup(path + ".copy");
         fs::rename(path + ".copy", path);
       },
       "was replaced by another file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestDatabase database(Backend::kSqlite);
    std::unique_ptr<Store> store = scores::OpenStore(database.db());
    EXPECT_EQ(store->Submit(OneScore(1, "Ann", 1, 500, 10)), SubmitResult::kChanged);
    EXPECT_EQ(store->Lost(), "");

    c.act(database.db(), *store);
    const std::string lost = store->Lost();
    EXPECT_NE(lost.find(c.reason), std::string::npos) << lost;
    EXPECT_NE(lost.find(database.db()), std::string::npos) << lost;
    try {
      store->Submit(OneScore(2, "Bob", 1, 600, 10));
      ADD_FAILURE() << "a write into the lost file was reported as stored";
    } catch (const StoreError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    EXPECT_THROW(store->Remove(PlayerIdentity(1), 0), StoreError);
    store.reset();

    // A store started again on the path opens what is there now, without the refused write.
    store = scores::OpenStore(database.db());
    EXPECT_EQ(store->Lost(), "");
    for (const scores::Entry& e : store->List(1, 10)) EXPECT_NE(e.player, PlayerIdentity(2));
    EXPECT_EQ(store->Submit(OneScore(3, "Cy", 1, 700, 10)), SubmitResult::kChanged);
  }
}

TEST(SqliteFile, TheWriteAheadLogStaysBoundedAndIsEmptiedWhenWritesStop) {
  TestDatabase database(Backend::kSqlite);
  scores::StoreTuning tuning;
  tuning.idle_truncate = std::chrono::milliseconds(200);
  std::unique_ptr<Store> store = scores::OpenSqliteStore(database.db(), tuning);
  const std::string log = database.db() + "-wal";
  // Each submission is a transaction of its own; without checkpoints the log would grow by
  // about 24 KiB with each (some 70 MiB here).
  constexpr int kSubmissions = 3000;
  uintmax_t largest = 0;
  for (int i = 0; i < kSubmissions; ++i) {
    store->Submit(OnEveryBoard(i, 10 * (i + 1)));
    if (i % 50 == 0) largest = std::max(largest, fs::file_size(log));
  }
  EXPECT_GT(largest, 0u);
  EXPECT_LT(largest, uintmax_t{8} << 20);
  // Idle: the log is cut to nothing within moments.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (fs::file_size(log) > 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(fs::file_size(log), 0u);
  EXPECT_EQ(store->Tables()[2].players, kSubmissions);
}

TEST(SqliteFile, ABackupTakenWhileOthersWriteHoldsEverythingAnsweredBeforeIt) {
  TestDatabase database(Backend::kSqlite);
  const fs::path folder = fs::path(database.db()).parent_path();
  const std::string copy = (folder / "backup.sqlite").string();
  std::unique_ptr<Store> store = scores::OpenStore(database.db());

  constexpr int kWriters = 4, kMostEach = 3000;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::vector<int> answered;
  std::vector<std::thread> writers;
  for (int t = 0; t < kWriters; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kMostEach && !stop; ++i) {
        const int id = t * kMostEach + i;
        store->Submit(OnEveryBoard(id, 10 * (id + 1)));
        std::lock_guard lock(mutex);
        answered.push_back(id);
      }
    });
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::vector<int> before;
  while (before.size() < 400 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard lock(mutex);
    before = answered;
  }
  store->Backup(copy);
  stop = true;
  for (std::thread& t : writers) t.join();
  ASSERT_GE(before.size(), 400u);

  // The copy opens as a store of its own, its counts agree with its rows, and every
  // submission answered before the backup began is in it, on every board.
  std::unique_ptr<Store> restored = scores::OpenStore(copy);
  const std::vector<scores::BoardTable> tables = restored->Tables();
  std::set<std::string> held;
  for (int board = 1; board <= 3; ++board) {
    const std::vector<scores::Entry> listed = restored->List(board, 100000);
    EXPECT_EQ(static_cast<int64_t>(listed.size()), tables[static_cast<size_t>(board - 1)].players);
    if (board == 3) {
      for (const scores::Entry& e : listed) held.insert(e.player);
    }
  }
  EXPECT_GE(held.size(), before.size());
  for (int id : before) EXPECT_EQ(held.count(PlayerIdentity(id)), 1u) << "player " << id;

  // A backup never overwrites a file, and leaves nothing half-written behind.
  const auto size = fs::file_size(copy);
  try {
    store->Backup(copy);
    ADD_FAILURE() << "overwrote " << copy;
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("already exists"), std::string::npos) << e.what();
  }
  EXPECT_EQ(fs::file_size(copy), size);
  EXPECT_THROW(store->Backup((folder / "no-such-folder" / "b.sqlite").string()), StoreError);
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().filename().string().find("partial"), std::string::npos) << entry.path();
  }
}

}  // namespace
