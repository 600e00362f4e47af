// The service's answers over a store of the tests' own (which can ban, fail and count its
// readings on demand): the tables answer kept in memory and read again after every change
// before the change is answered, concurrent changes sharing readings, the periodic reading,
// and store failures. Also the log's escaping and its batched writer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/log.h"
#include "server/service.h"
#include "tests/server/scores_client.h"

namespace {

using scores::SubmitResult;

// Keeps each player's best on board 1 only; its readings and failures are counted and set.
class FakeStore : public scores::Store {
 public:
  SubmitResult Submit(const scores::Submission& s) override {
    std::lock_guard lock(mutex_);
    if (fail_) throw scores::StoreError("the test's store fails");
    if (banned_.count(s.identity)) return SubmitResult::kBanned;
    int64_t& best = best_[s.identity];
    if (s.boards[0].score <= best) return SubmitResult::kUnchanged;
    best = s.boards[0].score;
    return SubmitResult::kChanged;
  }
  std::vector<SubmitResult> SubmitAll(std::span<const scores::Submission> batch) override {
    {
      std::lock_guard lock(mutex_);
      ++commits_;
      if (fail_) throw scores::StoreError("the test's store fails");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(commit_ms_));
    std::vector<SubmitResult> results;
    for (const scores::Submission& s : batch) results.push_back(Submit(s));
    return results;
  }
  std::vector<scores::BoardTable> Tables() override {
    std::vector<scores::BoardTable> tables(scores::kBoards);
    {
      std::lock_guard lock(mutex_);
      ++readings_;
      if (fail_) throw scores::StoreError("the test's store fails");
      for (int b = 0; b < scores::kBoards; ++b) tables[static_cast<size_t>(b)].board = b + 1;
      tables[0].players = static_cast<int64_t>(best_.size());
      int64_t top = 0;
      for (const auto& [player, score] : best_) top = std::max(top, score);
      if (top > 0) tables[0].top.push_back({"Top", top, top / 10});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(read_ms_));
    return tables;
  }
  bool Healthy() override {
    ++checks_;
    if (++checking_ > 1) overlapped_ = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(check_ms_));
    --checking_;
    std::lock_guard lock(mutex_);
    return !fail_;
  }
  std::string Lost() override { return {}; }
  int Remove(const std::string&, int) override { return 0; }
  int Ban(const std::string& player) override {
    std::lock_guard lock(mutex_);
    banned_[player] = true;
    return static_cast<int>(best_.erase(player));
  }
  std::vector<scores::Entry> List(int, int) override { return {}; }
  std::vector<scores::BoardTable> VerifiedTables() override { return {}; }
  scores::QueueResult QueueReplay(const scores::QueuedReplay&, const scores::QueueCaps&) override {
    return scores::QueueResult::kFull;
  }
  bool VerifyNext(const scores::VerifyFunction&) override { return false; }
  std::optional<std::vector<uint8_t>> VerifiedReplay(const std::string&, int) override {
    return std::nullopt;
  }
  void Backup(const std::string&) override {}
  std::string Describe() const override { return "the test's store"; }

  void Fail(bool fail) {
    std::lock_guard lock(mutex_);
    fail_ = fail;
  }
  int readings() {
    std::lock_guard lock(mutex_);
    return readings_;
  }
  int commits() {
    std::lock_guard lock(mutex_);
    return commits_;
  }
  int read_ms_ = 0;             // how long a reading takes
  int commit_ms_ = 0;           // how long a commit of submissions takes
  int check_ms_ = 0;            // how long a health check takes
  std::atomic<int> checks_{0};  // health checks made
  std::atomic<int> checking_{0};
  std::atomic<bool> overlapped_{false};  // two checks ran at once

 private:
  std::mutex mutex_;
  std::map<std::string, int64_t> best_;
  std::map<std::string, bool> banned_;
  int readings_ = 0;
  int commits_ = 0;
  bool fail_ = false;
};

// The players and the best score on board 1 in a tables answer.
std::pair<int, int> Board1(const std::string& body) {
  const std::vector<std::string> fields = AnswerFields(body);
  if (fields.size() < 24) return {-1, -1};
  return {std::stoi(fields[22]), fields[3].empty() ? 0 : std::stoi(fields[3])};
}

scores::ServiceOptions NoRefresher() {
  scores::ServiceOptions options;
  options.refresh_ms = 0;
  options.log = [](std::string_view) {};
  return options;
}

TEST(ScoresAnswers, ASubmissionIsAnsweredWithTablesThatHoldIt) {
  FakeStore store;
  scores::Service service(store, NoRefresher());
  EXPECT_EQ(store.readings(), 1);  // at the start
  store.Ban(PlayerIdentity(9));
  const struct {
    const char* what;
    int player, score;
    int status;
    std::pair<int, int> board1;  // players, best score
    int readings;                // the store's readings after it
    const char* body;            // for refusals
  } cases[] = {
      {"a first score", 1, 500, 200, {1, 500}, 2, ""},
      {"a better one", 1, 700, 200, {1, 700}, 3, ""},
      {"a worse one changes nothing: no reading", 1, 600, 200, {1, 700}, 3, ""},
      {"another player", 2, 300, 200, {2, 700}, 4, ""},
      {"a banned identity", 9, 900, 400, {}, 4, "Bad request: banned\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const scores::Reply reply =
        service.Handle(SubmissionTarget(OneScore(c.player, "P", 1, c.score, c.score / 10)));
    EXPECT_EQ(reply.status, c.status) << reply.body;
    if (c.status == 200) {
      EXPECT_EQ(Board1(reply.body), c.board1) << reply.body;
    } else {
      EXPECT_EQ(reply.body, c.body);
    }
    EXPECT_EQ(store.readings(), c.readings);
  }
  // A request for the tables is answered from memory.
  const scores::Reply tables = service.Handle("/Scores.php?Game=0522");
  EXPECT_EQ(Board1(tables.body), std::make_pair(2, 700));
  EXPECT_EQ(store.readings(), 4);
}

TEST(ScoresAnswers, ConcurrentChangesShareCommitsAndReadingsAndEachSeesItsOwn) {
  FakeStore store;
  store.read_ms_ = 5;
  store.commit_ms_ = 5;
  scores::Service service(store, NoRefresher());
  constexpr int kThreads = 8, kEach = 40;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Each a new player, with a score no one sent before: its answer must hold at
        // least as many players as were stored when it was, and so at least this one.
        const int player = t * kEach + i;
        const scores::Reply reply = service.Handle(
            SubmissionTarget(OneScore(player, "P", 1, 10 * (player + 1), player + 1)));
        const auto [players, best] = Board1(reply.body);
        if (reply.status != 200 || players < i + 1) ++wrong;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(Board1(service.Tables().body), std::make_pair(kThreads * kEach, 10 * kThreads * kEach));
  // Every change was committed and read before its answer, but commits and readings were
  // shared by the submissions that arrived together.
  EXPECT_LT(store.commits(), kThreads * kEach * 3 / 4) << store.commits();
  EXPECT_LT(store.readings(), kThreads * kEach * 3 / 4) << store.readings();
}

TEST(ScoresAnswers, SubmissionsBeyondTheBoundAreRefusedAtOnceAndTheRestAnswered) {
  FakeStore store;
  store.commit_ms_ = 200;
  scores::ServiceOptions options = NoRefresher();
  options.max_pending = 4;
  std::mutex mutex;  // before the service, whose committer answers into them until it ends
  std::vector<int> statuses;
  scores::Service service(store, options);
  const auto submit = [&](int player) {
    return service.SubmitAsync(OneScore(player, "P", 1, 100 + player, 10), [&](scores::Reply r) {
      std::lock_guard lock(mutex);
      statuses.push_back(r.status);
    });
  };
  ASSERT_TRUE(submit(0));  // taken by the committer, whose commit takes 200 ms
  for (int i = 0; i < 100 && store.commits() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(store.commits(), 1);
  for (int p = 1; p <= 4; ++p) EXPECT_TRUE(submit(p)) << p;  // waiting for the next commit
  EXPECT_FALSE(submit(5));
  // The service answers what it took before it ends.
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard lock(mutex);
      if (statuses.size() == 5) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(statuses, std::vector<int>(5, 200));
  }
  EXPECT_EQ(store.commits(), 2);
}

TEST(ScoresAnswers, ConcurrentHealthChecksShareTheStoresRoundTrips) {
  FakeStore store;
  store.check_ms_ = 20;
  scores::Service service(store, NoRefresher());
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "failing" : "healthy");
    store.Fail(failing);
    store.checks_ = 0;
    constexpr int kCallers = 16;
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
      callers.emplace_back([&] {
        if (service.Healthy() == failing) ++wrong;
      });
    }
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(wrong, 0);
    // Callers that came while a check ran took its result: far fewer checks than callers,
    // and never two at once (each would have needed a connection of its own).
    EXPECT_GE(store.checks_, 1);
    EXPECT_LE(store.checks_, kCallers / 2) << store.checks_;
    EXPECT_FALSE(store.overlapped_);
  }
  // A check after the others is a check of its own.
  store.Fail(false);
  const int before = store.checks_;
  EXPECT_TRUE(service.Healthy());
  EXPECT_EQ(store.checks_, before + 1);
}

TEST(ScoresAnswers, TheTablesAreReadAgainWithoutAChangeHere) {
  FakeStore store;
  scores::ServiceOptions options;
  options.refresh_ms = 20;
  options.log = [](std::string_view) {};
  scores::Service service(store, options);
  // Another service on the same database stores a score: this one shows it within a few
  // of its readings.
  ASSERT_EQ(store.Submit(OneScore(1, "Elsewhere", 1, 800, 80)), SubmitResult::kChanged);
  std::pair<int, int> shown;
  for (int i = 0; i < 200 && shown.first != 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    shown = Board1(service.Tables().body);
  }
  EXPECT_EQ(shown, std::make_pair(1, 800));
}

TEST(ScoresAnswers, AFailingStoreIsAnswered503AndCounted) {
  FakeStore store;
  std::vector<std::string> logged;
  std::mutex log_mutex;
  scores::ServiceOptions options = NoRefresher();
  options.log = [&](std::string_view line) {
    std::lock_guard lock(log_mutex);
    logged.emplace_back(line);
  };
  scores::Service service(store, options);
  ASSERT_EQ(service.Handle(SubmissionTarget(OneScore(1, "P", 1, 500, 50))).status, 200);
  store.Fail(true);
  const scores::Reply submitted = service.Handle(SubmissionTarget(OneScore(2, "P", 1, 500, 50)));
  EXPECT_EQ(submitted.status, 503);
  EXPECT_EQ(submitted.body, "Score storage unavailable\n");
  EXPECT_EQ(service.Refresh(), false);
  EXPECT_EQ(service.Handle("/Scores.php?Game=0522").status, 503);
  EXPECT_EQ(service.metrics().store_errors(), 2);
  // Still the players as last read, for the metrics.
  EXPECT_NE(service.MetricsText().find("slingward_scores_players{board=\"1\"} 1\n"),
            std::string::npos);
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_NE(logged[0].find("slingward-scores: the test's store fails"), std::string::npos);
  // Back again.
  store.Fail(false);
  EXPECT_EQ(service.Refresh(), true);
  EXPECT_EQ(service.Handle("/Scores.php?Game=0522").status, 200);
}

TEST(ScoresLog, EscapingKeepsEveryFieldOnItsLine) {
  const struct {
    std::string in, field, text;
  } cases[] = {
      {"/Scores.php", "/Scores.php", "/Scores.php"},
      {"a b", "a\\x20b", "a b"},
      {"\r\n", "\\x0d\\x0a", "\\x0d\\x0a"},
      {"\\x41", "\\\\x41", "\\\\x41"},  // a backslash cannot pass for an escape
      {std::string("\0\x1b\x7f\x80\xff", 5), "\\x00\\x1b\\x7f\\x80\\xff",
       "\\x00\\x1b\\x7f\\x80\\xff"},
      {"~!{}", "~!{}", "~!{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(scores::EscapeField(c.in), c.field);
    EXPECT_EQ(scores::EscapeText(c.in), c.text);
  }
  // A path is decoded first, so that what a %0d%0a means is what shows, escaped.
  const struct {
    const char *target, *shown;
  } paths[] = {
      {"/Scores.php?Game=0522&Score=%0a", "/Scores.php"},
      {"/a%0d%0A%20b", "/a\\x0d\\x0a\\x20b"},
      {"/%41%5c%5C", "/A\\\\\\\\"},
      {"/%zz%4%", "/%zz%4%"},
      {"//x%00y", "//x\\x00y"},
  };
  for (const auto& p : paths) {
    SCOPED_TRACE(p.target);
    EXPECT_EQ(scores::PathForLog(p.target), p.shown);
  }
  EXPECT_TRUE(
      std::regex_match(scores::UtcNow(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
}

// Reads everything from `fd` until it is closed.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  return text;
}

TEST(ScoresLog, LinesFromManyThreadsArriveWholeAndInOrderPerThread) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  std::string text;
  std::thread reader([&] { text = ReadAll(pipe_fds[0]); });
  {
    scores::BatchLog log(pipe_fds[1]);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
      writers.emplace_back([&log, t] {
        for (int i = 0; i < 5000; ++i) {
          log.Line("thread " + std::to_string(t) + " line " + std::to_string(i));
        }
      });
    }
    for (std::thread& w : writers) w.join();
    log.Flush();
    EXPECT_EQ(log.dropped(), 0u);
  }
  close(pipe_fds[1]);
  reader.join();
  close(pipe_fds[0]);
  std::vector<int> next(4, 0);
  std::istringstream in(text);
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
    ASSERT_TRUE(t >= 0 && t < 4) << line;
    EXPECT_EQ(i, next[static_cast<size_t>(t)]++);
  }
  EXPECT_EQ(lines, 20000);
}

TEST(ScoresLog, AnOutputThatCannotKeepUpCostsLinesNotMemory) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  std::string text;
  {
    scores::BatchLog log(pipe_fds[1], 64 * 1024, 10);
    // Nobody reads the pipe (64 KiB): the writer blocks, and lines beyond 64 KiB waiting
    // are dropped and counted.
    const std::string line(100, 'x');
    for (int i = 0; i < 10000; ++i) log.Line(line);
    EXPECT_GT(log.dropped(), 0u);
    std::thread reader([&] { text = ReadAll(pipe_fds[0]); });
    log.Flush();
    // The writer says how many it dropped once it can.
    log.Line("after");
    log.Flush();
    close(pipe_fds[1]);  // the writer has nothing left to write
    reader.join();
  }
  close(pipe_fds[0]);
  EXPECT_LT(text.size(), 3u * 64 * 1024);  // at most the pipe, a batch and the waiting lines
  EXPECT_NE(text.find(" log lines dropped: the log could not keep up\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("after\n"));
}

}  // namespace
