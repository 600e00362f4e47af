// The HTTP front of slingward-scores as a program on 127.0.0.1: heads over the cap refused
// and their connections closed, heads that come too slowly dropped at the deadline while
// other requests are answered, the caps on open connections, /healthz and /metrics read as a
// monitor reads them, and log lines that no request can split.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/scores_client.h"
#include "tests/server/test_database.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Reads until the server closes (or `timeout_ms` passes); true when it closed.
bool ReadUntilClosed(int fd, std::string* text, int timeout_ms) {
  const Clock::time_point start = Clock::now();
  char buffer[4096];
  while (SecondsSince(start) * 1000 < timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return true;
    text->append(buffer, static_cast<size_t>(n));
  }
  return false;
}

// Sends `bytes` as far as the server takes them (it may close midway).
void SendAll(int fd, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

int StatusOf(const std::string& answer) {
  return answer.starts_with("HTTP/") ? std::atoi(answer.c_str() + answer.find(' ') + 1) : -1;
}

TEST(ScoresFront, AHeadOverTheCapIsRefusedAndItsConnectionClosed) {
  TestDatabase database(Backend::kSqlite);
  ScoresProcess service(database.db());
  const std::string line = "GET /Scores.php?Game=0522 HTTP/1.0\r\n";
  const auto header_lines = [](size_t bytes) {
    std::string lines;
    while (lines.size() + 6 <= bytes) lines += "a: b\r\n";
    return lines;
  };
  const struct {
    const char* what;
    std::string request;
    int status;
    const char* body;  // a part of it
  } cases[] = {
      {"a head just under 8 KiB", line + header_lines(8000) + "\r\n", 200, "OnlineScores{"},
      {"header lines past 8 KiB", line + header_lines(9000) + "\r\n", 431, "too large"},
      {"a request line past 8 KiB",
       "GET /Scores.php?Game=0522&x=" + std::string(9000, 'a') + " HTTP/1.0\r\n\r\n", 400,
       "Bad request: request too long"},
      {"header lines without end (1 MiB)", line + header_lines(1 << 20), 431, "too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int fd = ConnectLoopback(service.port());
    ASSERT_GE(fd, 0);
    std::thread sender([&] { SendAll(fd, c.request); });
    std::string answer;
    const bool closed = ReadUntilClosed(fd, &answer, 10000);
    shutdown(fd, SHUT_RDWR);  // ends a sender that the server no longer reads from
    sender.join();
    close(fd);
    EXPECT_TRUE(closed);
    EXPECT_EQ(StatusOf(answer), c.status) << answer.substr(0, 200);
    EXPECT_NE(answer.find(c.body), std::string::npos) << answer.substr(0, 200);
  }
  EXPECT_EQ(Get(service.port(), "/Scores.php?Game=0522").status, 200);
}

TEST(ScoresFront, AHeadTooSlowIsDroppedAtItsDeadlineWhileOthersAreAnswered) {
  TestDatabase database(Backend::kSqlite);
  // One worker and one I/O thread: the slow clients must hold neither.
  ScoresProcess service(database.db(),
                        {"--head-timeout", "2", "--threads", "1", "--io-threads", "1"});
  constexpr int kSlow = 8;
  struct Slow {
    std::string answer;
    bool closed = false;
    double seconds = 0;  // from the connect to the close
  };
  std::vector<Slow> slow(kSlow);
  std::vector<std::thread> clients;
  std::atomic<int> connected{0};
  for (int i = 0; i < kSlow; ++i) {
    clients.emplace_back([&, i] {
      const int fd = ConnectLoopback(service.port());
      if (fd < 0) return;
      ++connected;
      const Clock::time_point start = Clock::now();
      // Half of them send nothing; the others a byte every 100 ms (their head would take
      // 4 s), so a deadline that began again with every byte would never come.
      const std::string head = "GET /Scores.php?Game=0522 HTTP/1.0\r\n\r\n";
      for (size_t at = 0; i % 2 == 1 && at < head.size() && SecondsSince(start) < 6; ++at) {
        if (send(fd, &head[at], 1, MSG_NOSIGNAL) != 1) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) break;  // the server answered or closed
      }
      slow[static_cast<size_t>(i)].closed =
          ReadUntilClosed(fd, &slow[static_cast<size_t>(i)].answer, 8000);
      slow[static_cast<size_t>(i)].seconds = SecondsSince(start);
      close(fd);
    });
  }
  for (int i = 0; i < 200 && connected < kSlow; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Meanwhile the game's requests are answered, each well before the slow ones are dropped.
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < 10; ++i) {
    const HttpAnswer answer =
        Get(service.port(), SubmissionTarget(OneScore(i, "Quick", 1, 300, 10)));
    EXPECT_EQ(answer.status, 200) << answer.body;
  }
  const double normal_seconds = SecondsSince(start);
  for (std::thread& t : clients) t.join();
  for (int i = 0; i < kSlow; ++i) {
    SCOPED_TRACE(i);
    const Slow& s = slow[static_cast<size_t>(i)];
    EXPECT_TRUE(s.closed);
    EXPECT_EQ(StatusOf(s.answer), 408) << s.answer;
    EXPECT_GT(s.seconds, 1.5);  // not before its deadline
    EXPECT_LT(s.seconds, 5.0);  // and not only when its head would have been whole
    EXPECT_LT(normal_seconds, s.seconds) << "the game's requests waited for the slow ones";
  }
  const ProcessResult stopped = service.Stop();
  EXPECT_NE(stopped.err.find("127.0.0.1 408 "), std::string::npos) << stopped.err;
}

TEST(ScoresFront, TheCapsOnOpenConnections) {
  const struct {
    const char* option;
    const char* cap;  // the label /metrics counts it under
  } caps[] = {{"--max-per-address", "per_address"}, {"--max-connections", "total"}};
  for (const auto& c : caps) {
    SCOPED_TRACE(c.option);
    TestDatabase database(Backend::kSqlite);
    ScoresProcess service(database.db(), {c.option, "3"});
    std::vector<int> held;
    for (int i = 0; i < 3; ++i) {
      held.push_back(ConnectLoopback(service.port()));
      ASSERT_GE(held.back(), 0);
    }
    // The server counts a connection once it has accepted it: give it a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const HttpAnswer fourth = Get(service.port(), "/Scores.php?Game=0522");
    EXPECT_EQ(fourth.status, 503);
    EXPECT_EQ(fourth.body, "Too many connections\n");
    for (const int fd : held) close(fd);
    // Once they are closed, it answers again (a try before it has seen them close is
    // refused too, and counted).
    HttpAnswer again;
    int refused = 1;
    for (int i = 0; i < 100 && again.status != 200; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      again = Get(service.port(), "/Scores.php?Game=0522");
      refused += again.status == 503;
    }
    EXPECT_EQ(again.status, 200);
    const std::string metrics = Get(service.port(), "/metrics").body;
    EXPECT_NE(metrics.find(std::string("slingward_scores_refused_connections_total{cap=\"") +
                           c.cap + "\"} " + std::to_string(refused) + "\n"),
              std::string::npos)
        << metrics;
    const ProcessResult stopped = service.Stop();
    EXPECT_NE(stopped.err.find(" 127.0.0.1 refused 1 connection: over the cap of 3"),
              std::string::npos)
        << stopped.err;
  }
}

// A reading of the Prometheus text exposition format, strict enough to refuse what a
// monitor would: every sample belongs to a family declared with # TYPE before it, names and
// labels are well formed, values are numbers.
struct Sample {
  std::string name;
  std::map<std::string, std::string> labels;
  double value = 0;
};
struct Exposition {
  std::map<std::string, std::string> types;  // family -> counter, gauge, histogram, ...
  std::vector<Sample> samples;
  std::string error;  // empty when it parsed
  double Value(const std::string& name, const std::map<std::string, std::string>& labels) const {
    for (const Sample& s : samples) {
      if (s.name == name && s.labels == labels) return s.value;
    }
    return -1;
  }
};

Exposition ParseExposition(const std::string& text) {
  Exposition e;
  const std::regex type_line(
      R"(# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram|summary|untyped))");
  const std::regex sample_line(R"(([a-zA-Z_:][a-zA-Z0-9_:]*)(\{(.*)\})? (\S+))");
  const std::regex label(R"(([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)\"(,|$))");
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string where = "line " + std::to_string(number) + ": " + line;
    std::smatch m;
    if (line.starts_with("# HELP ")) continue;
    if (line.starts_with("#")) {
      if (!std::regex_match(line, m, type_line)) return e.error = "bad comment, " + where, e;
      e.types[m[1]] = m[2];
      continue;
    }
    if (!std::regex_match(line, m, sample_line)) return e.error = "bad sample, " + where, e;
    Sample s;
    s.name = m[1];
    std::string labels = m[3];
    for (std::smatch l; !labels.empty(); labels = l.suffix()) {
      if (!std::regex_search(labels, l, label) || l.position(0) != 0) {
        return e.error = "bad labels, " + where, e;
      }
      s.labels[l[1]] = l[2];
    }
    char* end = nullptr;
    const std::string value = m[4];
    s.value = value == "+Inf" ? HUGE_VAL : std::strtod(value.c_str(), &end);
    if (value != "+Inf" && (end == value.c_str() || *end != '\0')) {
      return e.error = "bad value, " + where, e;
    }
    std::string family = s.name;
    for (const char* suffix : {"_bucket", "_sum", "_count"}) {
      if (!e.types.count(family) && family.ends_with(suffix)) {
        family.resize(family.size() - std::strlen(suffix));
      }
    }
    if (!e.types.count(family)) return e.error = "no # TYPE before, " + where, e;
    e.samples.push_back(std::move(s));
  }
  if (!text.empty() && text.back() != '\n') e.error = "no line feed at the end";
  return e;
}

class ScoresOperations : public ::testing::TestWithParam<Backend> {
 protected:
  ScoresOperations() : database_(GetParam()) {}
  TestDatabase database_;
};

TEST_P(ScoresOperations, HealthAndMetricsReadAsAMonitorReadsThem) {
  ScoresProcess service(database_.db());
  const int port = service.port();
  const HttpAnswer health = Get(port, "/healthz");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "ok\n");
  // Known traffic: the tables twice (one of them by the start-up check, maybe more), two
  // players on board 2 and one on board 3, a bad request and an unknown path.
  ASSERT_EQ(Get(port, SubmissionTarget(OneScore(1, "One", 2, 500, 10))).status, 200);
  ASSERT_EQ(Get(port, SubmissionTarget(OneScore(2, "Two", 2, 600, 10))).status, 200);
  ASSERT_EQ(Get(port, SubmissionTarget(OneScore(2, "Two", 3, 600, 10))).status, 200);
  EXPECT_EQ(Get(port, "/Scores.php?Game=0523").status, 400);
  EXPECT_EQ(Get(port, "/nothing").status, 404);

  const HttpAnswer answer = Get(port, "/metrics");
  ASSERT_EQ(answer.status, 200);
  EXPECT_NE(answer.head.find("Content-Type: text/plain; version=0.0.4"), std::string::npos);
  const Exposition m = ParseExposition(answer.body);
  ASSERT_EQ(m.error, "") << answer.body;
  const std::string p = "slingward_scores_";
  EXPECT_EQ(m.types.at(p + "requests_total"), "counter");
  EXPECT_EQ(m.types.at(p + "request_duration_seconds"), "histogram");
  EXPECT_EQ(m.types.at(p + "open_connections"), "gauge");
  EXPECT_EQ(m.Value(p + "requests_total", {{"status", "400"}}), 1);
  EXPECT_EQ(m.Value(p + "requests_total", {{"status", "404"}}), 1);
  const double ok = m.Value(p + "requests_total", {{"status", "200"}});
  EXPECT_GE(ok, 5);  // the start-up check, the health check and three submissions
  EXPECT_EQ(m.Value(p + "open_connections", {}), 1);  // this request
  EXPECT_EQ(m.Value(p + "store_errors_total", {}), 0);
  EXPECT_EQ(m.Value(p + "players", {{"board", "1"}}), 0);
  EXPECT_EQ(m.Value(p + "players", {{"board", "2"}}), 2);
  EXPECT_EQ(m.Value(p + "players", {{"board", "3"}}), 1);
  // The histogram: buckets rising with their bounds, the last one every request answered.
  double previous = 0, last_bound = 0;
  int buckets = 0;
  for (const Sample& s : m.samples) {
    if (s.name != p + "request_duration_seconds_bucket") continue;
    ++buckets;
    const double bound = s.labels.at("le") == "+Inf" ? HUGE_VAL : std::stod(s.labels.at("le"));
    EXPECT_GT(bound, last_bound);
    EXPECT_GE(s.value, previous);
    previous = s.value;
    last_bound = bound;
  }
  EXPECT_GE(buckets, 5);
  EXPECT_EQ(last_bound, HUGE_VAL);
  EXPECT_EQ(previous, m.Value(p + "request_duration_seconds_count", {}));
  EXPECT_EQ(previous, ok + 2);  // every answer so far but this one
}

INSTANTIATE_TEST_SUITE_P(Backends, ScoresOperations,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

TEST(ScoresOperationsPostgres, HealthSaysWhenTheDatabaseIsGone) {
  auto database = std::make_unique<TestDatabase>(Backend::kPostgres);
  ScoresProcess service(database->db());
  EXPECT_EQ(Get(service.port(), "/healthz").status, 200);
  database.reset();  // dropped, its connections ended
  const HttpAnswer health = Get(service.port(), "/healthz");
  EXPECT_EQ(health.status, 503);
  EXPECT_EQ(health.body, "Score storage unavailable\n");
  // The tables answer follows within the refresh: a 503, not the tables of a lost store.
  HttpAnswer tables;
  for (int i = 0; i < 100; ++i) {
    tables = Get(service.port(), "/Scores.php?Game=0522");
    if (tables.status == 503) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(tables.status, 503);
  const Exposition m = ParseExposition(Get(service.port(), "/metrics").body);
  EXPECT_GE(m.Value("slingward_scores_store_errors_total", {}), 1);
}

TEST(ScoresFront, NoRequestCanSplitOrForgeALogLine) {
  TestDatabase database(Backend::kSqlite);
  ScoresProcess service(database.db());
  const struct {
    std::string request;
    int status;
    const char* logged;  // what the log shows of it, escaped ("" when the path is not read)
  } cases[] = {
      {"GET /a%0d%0a2026-01-01T00:00:00.000Z%20127.0.0.9%20200 HTTP/1.0\r\n\r\n", 404, " 404 "},
      {"GET /b%1b[2J%7f%ff%5c HTTP/1.0\r\n\r\n", 404, " GET /b\\x1b[2J\\x7f\\xff\\\\"},
      {"GET /c\x1b[2J\xff HTTP/1.0\r\n\r\n", 400, ""},
      {"GET /d\rX HTTP/1.0\r\n\r\n", 400, ""},
      {"GET\x0b/e HTTP/1.0\r\n\r\n", 400, ""},
      {"GET /f HTTP/1.0\r\nX-Forged: a\rb\nc\r\n\r\n", 400, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(SendRaw(service.port(), c.request).status, c.status);
  }
  const ProcessResult stopped = service.Stop();
  ASSERT_EQ(stopped.status, 0);
  EXPECT_NE(stopped.err.find("GET /a\\x0d\\x0a2026-01-01T00:00:00.000Z\\x20127.0.0.9\\x20200"),
            std::string::npos)
      << stopped.err;
  EXPECT_NE(stopped.err.find(cases[1].logged), std::string::npos) << stopped.err;
  // Every line is one of the service's own or one request's: its fields, and nothing else.
  const std::regex request_line(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z 127\.0\.0\.1 \d{3} [\d.]+ms \S+ \S+)");
  const std::regex own_line(R"((\S+Z )?slingward-scores: [ -~]*)");
  std::istringstream in(stopped.err);
  int requests = 0;
  for (std::string line; std::getline(in, line);) {
    SCOPED_TRACE(line);
    if (std::regex_match(line, request_line)) {
      ++requests;
    } else {
      EXPECT_TRUE(std::regex_match(line, own_line));
    }
  }
  EXPECT_EQ(requests, 1 + static_cast<int>(std::size(cases)));  // and the start-up check
}

}  // namespace
