// Verification through slingward-scores itself on 127.0.0.1, with fake verifiers: a forged score
// hidden under --require-verified and shown without it, a replay the verifier proves turning
// into a verified best (listed, exported), hostile bodies refused with no verifier run, a
// verifier stopped by each of its limits failing its replay while the service answers on, and
// two services on one PostgreSQL verifying each replay once.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/fake_verifiers.h"
#include "tests/server/replay_files.h"
#include "tests/server/scores_client.h"
#include "tests/server/test_database.h"

namespace {

using Clock = std::chrono::steady_clock;

HttpAnswer Upload(int port, const std::vector<uint8_t>& body) {
  return SendRaw(port, "POST /replays HTTP/1.0\r\nHost: localhost\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n" +
                           std::string(body.begin(), body.end()));
}

// A counter's value in GET /metrics, as `name{labels}`; -1 when it is not there.
double Metric(int port, const std::string& series) {
  const std::string text = Get(port, "/metrics").body;
  const size_t at = text.find("\n" + series + " ");
  return at == std::string::npos ? -1 : std::stod(text.substr(at + series.size() + 2));
}

double Verifications(int port, const std::string& result) {
  return Metric(port, "slingward_scores_verifications_total{result=\"" + result + "\"}");
}

double AllVerifications(int port) {
  double sum = 0;
  for (const char* r : {"verified", "rejected", "mismatch", "garbage", "crashed", "cpu_limit",
                        "timeout", "unavailable"}) {
    sum += Verifications(port, r);
  }
  return sum;
}

// Waits (bounded at 30 s) until `done` holds.
template <typename Done>
bool WaitFor(Done done) {
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (Clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Board `board`'s first place in the answer as "name=score", and its number of players.
std::string FirstPlace(int port, int board) {
  const std::vector<std::string> f = AnswerFields(Get(port, "/Scores.php?Game=0522").body);
  if (f.size() < 67) return "no answer";
  const size_t at = PlaceField(board, 0);
  return f[at + 1] + "=" + f[at + 2] + " of " + f[PlaceField(board, 5) + 1];
}

std::vector<std::string> Args(const FakeVerifiers& fakes, const std::string& mode,
                              std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"--verifier", fakes.Path(mode), "--verifier-data", fakes.data()};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

ProcessResult Admin(std::vector<std::string> args) {
  args.insert(args.begin(), SLINGWARD_SCORES_PATH);
  return RunProcess(args, "");
}

class ScoresVerify : public ::testing::TestWithParam<Backend> {
 protected:
  ScoresVerify() : database_(GetParam()) {}
  TestDatabase database_;
  FakeVerifiers fakes_;
};

TEST_P(ScoresVerify, AForgedScoreIsHiddenUnderRequireVerifiedAndAProvedOneShown) {
  ScoresProcess open_tables(database_.db(), Args(fakes_, "trusting"));
  ScoresProcess verified_only(database_.db(), Args(fakes_, "trusting", {"--require-verified"}));
  // The forgery that topped the boards before: no replay, an absurd score.
  ASSERT_EQ(Get(open_tables.port(), SubmissionTarget(OneScore(1, "Forger", 1, 999999999, 14285715)))
                .status,
            200);
  EXPECT_TRUE(WaitFor([&] { return FirstPlace(open_tables.port(), 1) == "Forger=999999999 of 1"; }))
      << FirstPlace(open_tables.port(), 1);
  EXPECT_EQ(FirstPlace(verified_only.port(), 1), "=0 of 0");

  // A player's score and the replay that proves it (the fake verifier trusts it).
  ASSERT_EQ(Get(verified_only.port(), SubmissionTarget(OneScore(2, "Ann", 1, 4200, 70))).status,
            200);
  const std::vector<uint8_t> replay = ReplayClaiming(PlayerIdentity(2), 1, 4200, 70, "Ann");
  const HttpAnswer queued = Upload(verified_only.port(), replay);
  EXPECT_EQ(queued.status, 202) << queued.body;
  EXPECT_TRUE(WaitFor([&] { return FirstPlace(verified_only.port(), 1) == "Ann=4200 of 1"; }))
      << FirstPlace(verified_only.port(), 1);
  // The other service reads the shared tables again within half a second.
  EXPECT_TRUE(WaitFor([&] { return FirstPlace(open_tables.port(), 1) == "Forger=999999999 of 2"; }))
      << FirstPlace(open_tables.port(), 1);
  // The web's ranks follow the proof: the pages mark Ann's best, and not the forgery.
  EXPECT_TRUE(WaitFor([&] {
    const std::string page = Get(open_tables.port(), "/api/boards/1").body;
    return std::regex_search(page,
                             std::regex(R"("name":"Ann","score":4200[^}]*"verified":true)")) &&
           std::regex_search(page, std::regex(R"("name":"Forger"[^}]*"verified":false)"));
  })) << Get(open_tables.port(), "/api/boards/1").body;
  // The same replay again is dropped: nothing more to verify.
  EXPECT_EQ(Upload(verified_only.port(), replay).status, 202);

  const ProcessResult list = Admin({"list", "--db", database_.db(), "--board", "1"});
  EXPECT_TRUE(std::regex_search(list.out, std::regex(R"(\n1 +Forger .* no +\d{17}\n)")))
      << list.out;
  EXPECT_TRUE(std::regex_search(list.out, std::regex(R"(\n2 +Ann .* yes +\d{17}\n)"))) << list.out;

  const std::string out = (std::filesystem::temp_directory_path() /
                           ("exported_" + std::to_string(getpid()) + ".replay"))
                              .string();
  std::filesystem::remove(out);
  const ProcessResult exported = Admin({"replay", "--db", database_.db(), "--player",
                                        PlayerIdentity(2), "--board", "1", "--out", out});
  EXPECT_EQ(exported.status, 0) << exported.err;
  std::ifstream in(out, std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), replay);
  // Not over an existing file, and not for a best no replay proved.
  EXPECT_EQ(Admin({"replay", "--db", database_.db(), "--player", PlayerIdentity(2), "--board", "1",
                   "--out", out})
                .status,
            1);
  const ProcessResult none = Admin({"replay", "--db", database_.db(), "--player", PlayerIdentity(1),
                                    "--board", "1", "--out", out + ".2"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no verified replay"), std::string::npos) << none.err;
  std::filesystem::remove(out);
}

TEST_P(ScoresVerify, AVerifierStoppedByItsLimitsFailsItsReplayAndTheServiceAnswersOn) {
  fakes_.ListenForEscapes();  // where a verifier that got a socket would connect

  ScoresProcess service(database_.db(),
                        Args(fakes_, "by-name",
                             {"--require-verified", "--verifiers", "4", "--verifier-cpu", "1",
                              "--verifier-memory", "512", "--verifier-deadline", "10"}));
  const int port = service.port();
  // Each replay's name tells the fake how to behave; every one would verify if it got past its
  // limit.
  const struct {
    const char* mode;
    const char* result;
  } cases[] = {
      {"cpu", "cpu_limit"},  {"memory", "garbage"},    {"sleep", "timeout"},
      {"crash", "crashed"},  {"socket", "rejected"},   {"flood", "garbage"},
      {"lying", "mismatch"}, {"trusting", "verified"},
  };
  int player = 10;
  for (const auto& c : cases) {
    const HttpAnswer a =
        Upload(port, ReplayClaiming(PlayerIdentity(++player), 2, 1000, 20, c.mode));
    EXPECT_EQ(a.status, 202) << c.mode << ": " << a.body;
  }
  ASSERT_TRUE(WaitFor([&] { return AllVerifications(port) == std::size(cases); }))
      << Get(port, "/metrics").body;
  std::map<std::string, int> expected;
  for (const auto& c : cases) ++expected[c.result];
  for (const auto& [result, n] : expected) EXPECT_EQ(Verifications(port, result), n) << result;
  // Only the trusting one's best is shown; the service answered throughout.
  EXPECT_TRUE(WaitFor([&] { return FirstPlace(port, 2) == "trusting=1000 of 1"; }))
      << FirstPlace(port, 2);
  EXPECT_EQ(Get(port, "/healthz").status, 200);
  EXPECT_EQ(database_.Value("SELECT count(*) FROM verify_queue"), "0");
  EXPECT_FALSE(fakes_.Escaped()) << "a verifier connected to the test's port";
}

TEST_P(ScoresVerify, TwoServicesVerifyEachReplayOnce) {
  const std::vector<std::string> options = {"--verifiers", "3", "--replays-per-address", "100"};
  ScoresProcess a(database_.db(), Args(fakes_, "slow", options));
  ScoresProcess b(database_.db(), Args(fakes_, "slow", options));
  constexpr int kReplays = 30;
  for (int p = 1; p <= kReplays; ++p) {
    const HttpAnswer answer = Upload(p % 2 ? a.port() : b.port(),
                                     ReplayClaiming(PlayerIdentity(p), 1 + p % 3, 100 * p, p, "P"));
    ASSERT_EQ(answer.status, 202) << answer.body;
  }
  ASSERT_TRUE(WaitFor([&] {
    return database_.Value("SELECT count(*) FROM verified_best") == std::to_string(kReplays);
  }));
  std::map<std::string, int> runs;  // identity -> verifications, by both services
  const std::regex line(R"(replay of (\d{17}) on board \d for \d+ from [^:]*: verified)");
  for (ScoresProcess* service : {&a, &b}) {
    const std::string log = service->Stop().err;
    int mine = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it, ++mine) {
      ++runs[(*it)[1]];
    }
    EXPECT_GT(mine, 0) << "one service verified every replay";
  }
  EXPECT_EQ(runs.size(), static_cast<size_t>(kReplays));
  for (const auto& [player, n] : runs) EXPECT_EQ(n, 1) << player;
}

INSTANTIATE_TEST_SUITE_P(Backends, ScoresVerify,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

TEST(ScoresUploads, HostileBodiesAreRefusedAndNoVerifierRuns) {
  TestDatabase database(Backend::kSqlite);
  FakeVerifiers fakes;
  // A verifier that verifies anything it is given: any body that got queued would show.
  ScoresProcess service(database.db(), Args(fakes, "trusting", {"--body-timeout", "1"}));
  const int port = service.port();
  const std::vector<uint8_t> good = ReplayClaiming(PlayerIdentity(1), 1, 500, 10, "Ann");
  const auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
  const auto flipped = [&](size_t at) {
    std::vector<uint8_t> b = good;
    b[at] ^= 0x40;
    return b;
  };
  const auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  std::vector<uint8_t> appended = good;
  appended.push_back(0);
  std::vector<uint8_t> doubled = good;
  doubled.insert(doubled.end(), good.begin(), good.end());
  std::vector<uint8_t> deflated_flipped =
      ReplayClaiming(PlayerIdentity(1), 1, 500, 10, "Ann", 0, true);
  deflated_flipped[deflated_flipped.size() / 2] ^= 1;
  std::vector<uint8_t> noise(4096);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  const std::vector<std::vector<uint8_t>> hostile = {
      {},
      text("x"),
      noise,
      text("GET /Scores.php HTTP/1.0\r\n\r\n"),
      text(
          R"({"file":"a","ok":true,"board":1,"score":999999999,"kills":1,"identity":"1","updates":1,"reason":""})"),
      cut(4),
      cut(8),
      cut(good.size() / 2),
      cut(good.size() - 1),
      flipped(good.size() / 2),
      flipped(good.size() - 1),
      flipped(5),
      flipped(9),
      appended,
      doubled,
      std::vector<uint8_t>(good.size(), 0),
      std::vector<uint8_t>(replay::kMaxFileBytes, 0xff),
      text(std::string(good.begin(), good.begin() + 8) + std::string(1000, '\0')),
      deflated_flipped,
      text("\x7f"
           "ELF"),
  };
  ASSERT_EQ(hostile.size(), 20u);
  for (size_t i = 0; i < hostile.size(); ++i) {
    const HttpAnswer a = Upload(port, hostile[i]);
    EXPECT_EQ(a.status, 400) << "body " << i << ": " << a.body;
    EXPECT_TRUE(a.body.starts_with("Bad replay: ")) << "body " << i << ": " << a.body;
  }
  EXPECT_EQ(Metric(port, R"(slingward_scores_replay_uploads_total{outcome="not_replay"})"), 20);

  // What the front refuses before the body: no length, chunks, too large, a slow body, the
  // wrong method.
  const std::string head = "POST /replays HTTP/1.1\r\nHost: localhost\r\n";
  const struct {
    const char* what;
    std::string request;
    int status;
  } fronts[] = {
      {"no length", head + "\r\n" + std::string(100, 'x'), 411},
      {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 411},
      {"too large", head + "Content-Length: 262145\r\n\r\n" + std::string(1000, 'x'), 413},
      {"a body that stops", head + "Content-Length: 1000\r\n\r\n" + std::string(10, 'x'), 408},
      {"GET", "GET /replays HTTP/1.0\r\n\r\n", 405},
  };
  for (const auto& f : fronts) {
    SCOPED_TRACE(f.what);
    const HttpAnswer a = SendRaw(port, f.request);
    EXPECT_EQ(a.status, f.status) << a.head << "\n" << a.body;
    if (f.status == 405) {
      EXPECT_NE(a.head.find("Allow: POST"), std::string::npos) << a.head;
    }
  }

  // A game of no score has nothing to prove: taken, and dropped.
  EXPECT_EQ(Upload(port, ReplayClaiming(PlayerIdentity(2), 1, 0, 0, "Nil")).status, 202);
  EXPECT_EQ(Metric(port, R"(slingward_scores_replay_uploads_total{outcome="no_score"})"), 1);

  // Nothing was queued, nothing ran; and a good replay still goes through.
  EXPECT_EQ(database.Value("SELECT count(*) FROM verify_queue"), "0");
  EXPECT_EQ(AllVerifications(port), 0);
  EXPECT_EQ(Upload(port, good).status, 202);
  EXPECT_TRUE(WaitFor([&] { return Verifications(port, "verified") == 1; }));
}

}  // namespace
