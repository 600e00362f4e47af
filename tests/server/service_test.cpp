// slingward-scores as a program on 127.0.0.1, against SQLite and against PostgreSQL: its
// options, the game's requests answered over HTTP/1.0, bad requests refused without a change,
// one log line per request, a stop that answers what it accepted and keeps the data, and two
// services on one PostgreSQL database losing no update.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/scores_client.h"
#include "tests/server/test_database.h"

namespace {

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The scores of the places held on a board of an answer, best first.
std::vector<int> BoardScores(const std::string& body, int board) {
  const std::vector<std::string> fields = AnswerFields(body);
  std::vector<int> held;
  for (int k = 0; k < 5; ++k) {
    const size_t f = PlaceField(board, k);
    if (f + 2 < fields.size() && !fields[f + 1].empty()) held.push_back(std::stoi(fields[f + 2]));
  }
  return held;
}

TEST(ScoresProgram, HelpAndBadOptions) {
  const ProcessResult help = RunProcess({SLINGWARD_SCORES_PATH, "--help"}, "");
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--bind", "--port", "--db", "postgresql://", "--threads",
                             "--io-threads", "--max-connections", "--max-per-address",
                             "--head-timeout", "--game-url", "/healthz", "/metrics", "/api/boards",
                             "/players/P", "remove --db", "ban --db", "list --db", "backup --db"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const std::vector<std::vector<std::string>> bad = {{"--port", "70000"},
                                                     {"--port", "x"},
                                                     {"--port"},
                                                     {"--frobnicate", "1"},
                                                     {"--db", ""},
                                                     {"--threads", "0"},
                                                     {"--head-timeout", "0"},
                                                     {"--head-timeout", "x"},
                                                     {"--max-per-address", "0"},
                                                     {"--max-connections", "-1"},
                                                     {"--io-threads", "65"},
                                                     {"--game-url", "javascript:alert(1)"}};
  for (const auto& args : bad) {
    std::vector<std::string> argv = {SLINGWARD_SCORES_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult r = RunProcess(argv, "");
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_NE(r.err.find("Usage"), std::string::npos);
  }
  // A database that cannot be opened ends the program at once with the reason.
  const ProcessResult nodb = RunProcess(
      {SLINGWARD_SCORES_PATH, "--port", "0", "--db", "/nonexistent-folder/x.sqlite"}, "");
  EXPECT_EQ(nodb.status, 1);
  EXPECT_NE(nodb.err.find("/nonexistent-folder/x.sqlite"), std::string::npos);
}

TEST(ScoresProgram, APortInUseEndsTheProgramWithTheReason) {
  TestDatabase database(Backend::kSqlite);
  // Four I/O threads listen on one port together; no second program joins them, with one
  // listening socket or with several.
  ScoresProcess first(database.db(), {"--io-threads", "4"});
  for (const char* io_threads : {"1", "4"}) {
    SCOPED_TRACE(io_threads);
    const ProcessResult second =
        RunProcess({SLINGWARD_SCORES_PATH, "--port", std::to_string(first.port()), "--db",
                    database.db(), "--io-threads", io_threads},
                   "");
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("cannot listen on 127.0.0.1:" + std::to_string(first.port()) +
                              ": Address already in use"),
              std::string::npos)
        << second.err;
  }
  // Connections from many client ports, spread by the system over the four sockets, are all
  // answered.
  for (int i = 0; i < 32; ++i) {
    ASSERT_EQ(Get(first.port(), "/Scores.php?Game=0522").status, 200) << i;
  }
  // A request line that is no HTTP at all gets a plain 400.
  const HttpAnswer garbage = SendRaw(first.port(), "HELLO\r\n\r\n");
  EXPECT_EQ(garbage.status, 400);
  EXPECT_EQ(garbage.body, "Bad request\n");
}

class ScoresServiceTest : public ::testing::TestWithParam<Backend> {
 protected:
  ScoresServiceTest() : database_(GetParam()) {}
  TestDatabase database_;
};

TEST_P(ScoresServiceTest, AnswersTheGameAndKeepsScoresAcrossARestart) {
  auto service = std::make_unique<ScoresProcess>(database_.db());
  const int port = service->port();

  const HttpAnswer first = Get(port, SubmissionTarget(OneScore(1, "Ace Pilot", 2, 1234, 20)));
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_NE(first.head.find("Connection: close"), std::string::npos) << first.head;
  EXPECT_NE(first.head.find("Content-Length: " + std::to_string(first.body.size())),
            std::string::npos)
      << first.head;
  // Board 2's first place, and its one player.
  EXPECT_NE(first.body.find("{1{Ace Pilot{1234{20{2{{0{0{"), std::string::npos) << first.body;
  EXPECT_NE(first.body.find("{2{1{"), std::string::npos) << first.body;

  const std::string tables = Get(port, "/Scores.php?Game=0522").body;
  EXPECT_EQ(tables, first.body);

  // Bad requests: a 400 with the reason, and nothing stored.
  const struct {
    std::string request;
    const char* reason;
  } bad[] = {
      {"GET " + SubmissionTarget(OneScore(2, "Cheat", 2, 99999, 20)) + " HTTP/1.0\r\n\r\n",
       "impossible score"},
      {"GET /Scores.php?Game=0523 HTTP/1.0\r\n\r\n", "wrong game"},
      {"GET /Scores.php?Game=0522&Score=" + std::string(5000, 'a') + " HTTP/1.0\r\n\r\n",
       "too long"},
      {"GET /Scores.php?Game=0522&Score=" + std::string(9000, 'a') + " HTTP/1.0\r\n\r\n",
       "too long"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.reason);
    const HttpAnswer answer = SendRaw(port, b.request);
    EXPECT_EQ(answer.status, 400);
    EXPECT_NE(answer.body.find(b.reason), std::string::npos) << answer.body;
  }
  EXPECT_EQ(Get(port, "/other").status, 404);
  EXPECT_EQ(Get(port, "/Scores.php?Game=0522").body, tables);

  const ProcessResult stopped = service->Stop();
  EXPECT_EQ(stopped.status, 0) << stopped.err;
  // One line per request, with time, client, status and milliseconds.
  const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z 127\.0\.0\.1 (\d{3}) [\d.]+ms)");
  int lines = 0;
  for (std::sregex_iterator it(stopped.err.begin(), stopped.err.end(), line), end; it != end;
       ++it) {
    ++lines;
  }
  EXPECT_GE(lines, 8);
  EXPECT_EQ(Count(stopped.err, " 400 "), 4) << stopped.err;

  service = std::make_unique<ScoresProcess>(database_.db());
  EXPECT_EQ(Get(service->port(), "/Scores.php?Game=0522").body, tables);
}

TEST_P(ScoresServiceTest, AStopAnswersTheRequestsAlreadyAccepted) {
  ScoresProcess service(database_.db());
  // A request whose head is only half sent when the stop comes.
  HttpAnswer answer;
  std::atomic<bool> half_sent{false};
  std::thread client([&] {
    const int fd = ConnectLoopback(service.port());
    if (fd >= 0) {
      const std::string head =
          "GET " + SubmissionTarget(OneScore(7, "Late", 1, 500, 10)) + " HTTP/1.0\r\n";
      send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      half_sent = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      answer = Exchange(fd, "Host: localhost\r\n\r\n");
    }
    half_sent = true;
  });
  for (int i = 0; i < 500 && !half_sent; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // accepted by now
  service.child().Signal(SIGTERM);
  client.join();
  EXPECT_EQ(answer.status, 200) << answer.body;
  EXPECT_NE(answer.body.find("{Late{500{10{"), std::string::npos);
  const ProcessResult stopped = service.child().Wait();
  EXPECT_EQ(stopped.status, 0) << stopped.err;
  EXPECT_NE(stopped.err.find("stopped"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Backends, ScoresServiceTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

TEST(ScoresServicePair, TwoServicesOnOnePostgresDatabaseLoseNoUpdate) {
  TestDatabase database(Backend::kPostgres);
  ScoresProcess a(database.db()), b(database.db());
  const int ports[] = {a.port(), b.port()};
  // Eight clients send rising scores for the same four players, each to both services in
  // turn; the highest of every player must be what the services keep.
  constexpr int kClients = 8, kSends = 30, kPlayers = 4;
  std::atomic<int> refused{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      for (int i = 0; i < kSends; ++i) {
        const int player = (c + i) % kPlayers;
        const int kills = 10 + i * kClients + c;  // every send different, the last the highest
        const HttpAnswer answer = Get(
            ports[(c + i) % 2],
            SubmissionTarget(OneScore(player, "P" + std::to_string(player), 1, 10 * kills, kills)));
        if (answer.status != 200) ++refused;
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(refused, 0);
  // What each player was sent at most.
  std::vector<int> expected;
  for (int p = 0; p < kPlayers; ++p) {
    int top = 0;
    for (int c = 0; c < kClients; ++c) {
      for (int i = 0; i < kSends; ++i) {
        if ((c + i) % kPlayers == p) top = std::max(top, 10 * (10 + i * kClients + c));
      }
    }
    expected.push_back(top);
  }
  std::sort(expected.rbegin(), expected.rend());
  // B answers from the tables it read last: the last sends, which went to A, show within a
  // second (a lost update never would).
  std::string body;
  for (int i = 0; i < 150 && BoardScores(body, 1) != expected; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    body = Get(b.port(), "/Scores.php?Game=0522").body;
  }
  EXPECT_EQ(BoardScores(body, 1), expected) << body;
  EXPECT_NE(body.find("{1{4{"), std::string::npos) << body;  // board 1, four players
  EXPECT_EQ(a.Stop().status, 0);
  EXPECT_EQ(b.Stop().status, 0);
}

}  // namespace
