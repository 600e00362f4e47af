// The PostgreSQL store when its connections break: connections the server ended, or a server
// restarted, cost no call made once the server is back; while it is down, calls fail with a
// StoreError and the health check says so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "server/store/store.h"
#include "tests/server/scores_client.h"
#include "tests/server/test_database.h"

namespace {

using scores::Store;
using scores::StoreError;
using scores::SubmitResult;

// Several threads submitting and reading at once, so that the store holds several
// connections; every call must succeed.
void UseFromSeveralThreads(Store& store, int first_player) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&store, t, first_player] {
      for (int i = 0; i < 3; ++i) {
        const int player = first_player + 10 * t + i;
        EXPECT_NO_THROW(store.Submit(OneScore(player, "T", 1, 100 + player, 5)));
        EXPECT_NO_THROW(store.Tables());
      }
    });
  }
  for (std::thread& t : threads) t.join();
}

TEST(PostgresReconnect, ConnectionsEndedByTheServerCostNoCall) {
  TestDatabase database(Backend::kPostgres);
  std::unique_ptr<Store> store = scores::OpenStore(database.db());
  UseFromSeveralThreads(*store, 0);
  // Every connection of the store ended, as an operator's pg_terminate_backend or a crashed
  // server process does, while they wait in the pool.
  const std::string ended = database.Value(
      "SELECT count(*) FROM pg_stat_activity WHERE CASE "
      "WHEN datname = current_database() AND pid <> pg_backend_pid() "
      "THEN pg_terminate_backend(pid, 5000) ELSE false END");
  EXPECT_GE(std::stoi(ended), 1);

  EXPECT_TRUE(store->Healthy());
  EXPECT_EQ(store->Submit(OneScore(100, "After", 1, 900, 20)), SubmitResult::kChanged);
  EXPECT_EQ(store->Tables()[0].players, 13);
  UseFromSeveralThreads(*store, 200);
  EXPECT_EQ(store->Tables()[0].players, 25);
}

// A PostgreSQL server of the test's own, which it stops and starts.
class OwnServer {
 public:
  OwnServer()
      : state_((std::filesystem::temp_directory_path() / ("scores_pg_" + std::to_string(getpid())))
                   .string()) {
    Control("start");
    url_ = TestDatabase::ReadUrl(state_);
  }
  ~OwnServer() {
    try {
      Control("stop");
    } catch (const std::exception&) {  // the stop's failure is already on standard error
    }
    std::error_code ignored;
    std::filesystem::remove_all(state_, ignored);
  }
  OwnServer(const OwnServer&) = delete;
  OwnServer& operator=(const OwnServer&) = delete;

  const std::string& url() const { return url_; }
  void Control(const std::string& command) {
    const std::string line = std::string(KX_POSTGRES_SCRIPT) + " " + command + " " + state_;
    if (std::system(line.c_str()) != 0) throw std::runtime_error(line + " failed");
  }

 private:
  std::string state_, url_;
};

TEST(PostgresReconnect, ARestartedServerCostsNoCallAfterItIsBack) {
  OwnServer server;
  std::unique_ptr<Store> store = scores::OpenStore(server.url());
  UseFromSeveralThreads(*store, 0);

  server.Control("restart");
  EXPECT_EQ(store->Submit(OneScore(100, "Restarted", 1, 900, 20)), SubmitResult::kChanged);
  EXPECT_EQ(store->Tables()[0].players, 13);
  EXPECT_TRUE(store->Healthy());

  server.Control("down");
  EXPECT_FALSE(store->Healthy());
  EXPECT_THROW(store->Submit(OneScore(101, "Down", 1, 900, 20)), StoreError);
  EXPECT_THROW(store->Tables(), StoreError);

  server.Control("up");
  EXPECT_EQ(store->Submit(OneScore(101, "Up", 1, 950, 20)), SubmitResult::kChanged);
  EXPECT_EQ(store->Tables()[0].players, 14);
  EXPECT_TRUE(store->Healthy());
  UseFromSeveralThreads(*store, 200);
}

}  // namespace
