// The verifier's sandbox with a fake verifier that misbehaves in each way the limits are for:
// each run ends in an outcome, the right failure, within its deadline, and none of the limits
// can be walked past (the fake claims success whenever it gets past one). Then the verdict's
// strict reading of the verifier's line.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "server/verify/sandbox.h"
#include "server/verify/verdict.h"
#include "tests/server/fake_verifiers.h"

namespace {

using scores::ChildOutcome;
using scores::Failure;
using Clock = std::chrono::steady_clock;

const scores::Claim kClaim{"20260101123456789", 2, 4200, 70};

// A verifier's line for the claim above.
std::string OkLine(int64_t score = 4200) {
  return R"({"file":"/dev/fd/3","ok":true,"board":2,"score":)" + std::to_string(score) +
         R"(,"kills":70,"identity":"20260101123456789","updates":3600,"reason":""})"
         "\n";
}

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(Sandbox, EveryWayAVerifierMisbehavesIsAFailedVerification) {
  FakeVerifiers fakes;
  fakes.ListenForEscapes();  // where a verifier that got a socket would connect

  scores::SandboxLimits limits;
  limits.cpu_seconds = 1;
  limits.address_space = 512ull << 20;
  limits.deadline_ms = 3000;
  // The CPU limit must end the spinning run long before the deadline, however loaded the
  // machine that runs the test.
  scores::SandboxLimits long_deadline = limits;
  long_deadline.deadline_ms = 20000;
  scores::SandboxLimits unlimited_memory = limits;
  unlimited_memory.address_space = 0;
  unlimited_memory.cpu_seconds = 10;  // for the pages it touches
  unlimited_memory.deadline_ms = 20000;
  const struct {
    const char* mode;
    const scores::SandboxLimits& limits;
    Failure failure;
  } cases[] = {
      {"trusting", limits, Failure::kVerified},  // the fake's answer, as it stands
      {"crash", limits, Failure::kCrashed},
      {"cpu", long_deadline, Failure::kCpuLimit},
      {"sleep", limits, Failure::kTimedOut},
      {"memory", limits, Failure::kGarbage},             // no line: its allocation failed
      {"memory", unlimited_memory, Failure::kVerified},  // what the limit prevents
      {"socket", limits, Failure::kRejected},            // it says it got no socket
      {"flood", limits, Failure::kGarbage},
      {"garbage", limits, Failure::kGarbage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.limits.address_space ? "" : " without a memory limit"));
    const Clock::time_point start = Clock::now();
    const ChildOutcome run = scores::RunSandboxed(fakes.Path(c.mode), {"--data", fakes.data()},
                                                  Bytes(OkLine()), c.limits);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const scores::Verdict verdict = scores::Judge(run, kClaim);
    EXPECT_EQ(scores::FailureName(verdict.failure), std::string(scores::FailureName(c.failure)))
        << verdict.detail;
    // Every run ends by its deadline (and the short drain of its output after it).
    EXPECT_LT(seconds, c.limits.deadline_ms / 1000.0 + 1);
    EXPECT_LE(run.out.size(), limits.max_output);
    if (std::string(c.mode) == "socket") {
      EXPECT_NE(verdict.detail.find("Permission denied"), std::string::npos) << verdict.detail;
    }
  }
  EXPECT_FALSE(fakes.Escaped()) << "a verifier connected to the test's port";
}

TEST(Sandbox, AChildLeftBehindIsKilledAndDoesNotHoldTheRun) {
  FakeVerifiers fakes;
  const Clock::time_point start = Clock::now();
  const ChildOutcome run =
      scores::RunSandboxed(fakes.Path("straggler"), {}, Bytes(OkLine()), scores::SandboxLimits{});
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 5);
  const auto line = scores::ReadVerifierLine(run.out);
  ASSERT_TRUE(line) << run.out;
  const pid_t left = std::atoi(line->reason.c_str());
  ASSERT_GT(left, 0);
  // Gone, or a zombie waiting for its reaper: in neither case running.
  std::string state = "gone";
  for (int i = 0; i < 100; ++i) {
    std::ifstream stat("/proc/" + std::to_string(left) + "/stat");
    std::string pid, name;
    state = "gone";
    if (stat >> pid >> name >> state; state == "Z" || state == "gone") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(state == "gone" || state == "Z") << "the left child is " << state;
}

TEST(Sandbox, AVerifierThatCannotStartIsUnavailable) {
  const ChildOutcome run = scores::RunSandboxed("/nonexistent/slingward-verify", {},
                                                Bytes(OkLine()), scores::SandboxLimits{});
  EXPECT_EQ(run.ending, ChildOutcome::kNotStarted);
  EXPECT_NE(run.error.find("No such file"), std::string::npos) << run.error;
  EXPECT_EQ(scores::Judge(run, kClaim).failure, Failure::kUnavailable);
}

TEST(Verdict, OnlyACleanWellFormedLineWithTheClaimedResultVerifies) {
  const auto exited = [](int status, std::string out) {
    ChildOutcome run;
    run.ending = ChildOutcome::kExited;
    run.status = status;
    run.out = std::move(out);
    return run;
  };
  const std::string ok = OkLine();
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string line = ok;
    line.replace(line.find(from), from.size(), to);
    return line;
  };
  const struct {
    const char* what;
    ChildOutcome run;
    Failure failure;
  } cases[] = {
      {"the claimed result", exited(0, ok), Failure::kVerified},
      {"without its newline", exited(0, ok.substr(0, ok.size() - 1)), Failure::kVerified},
      {"spaces between the fields", exited(0, with(",\"board\":", " , \"board\" : ")),
       Failure::kVerified},
      {"not verified", exited(1, with("\"ok\":true", "\"ok\":false")), Failure::kRejected},
      {"another score", exited(0, OkLine(4201)), Failure::kMismatch},
      {"another identity", exited(0, with("20260101123456789", "20260101123456788")),
       Failure::kMismatch},
      {"another board", exited(0, with("\"board\":2", "\"board\":3")), Failure::kMismatch},
      {"other kills", exited(0, with("\"kills\":70", "\"kills\":71")), Failure::kMismatch},
      {"ok but exit 1", exited(1, ok), Failure::kGarbage},
      {"not ok but exit 0", exited(0, with("\"ok\":true", "\"ok\":false")), Failure::kGarbage},
      {"nothing", exited(0, ""), Failure::kGarbage},
      {"two lines", exited(0, ok + ok), Failure::kGarbage},
      {"a key missing", exited(0, with(",\"updates\":3600", "")), Failure::kGarbage},
      {"a key twice", exited(0, with("\"board\":2", "\"board\":2,\"board\":2")), Failure::kGarbage},
      {"a key unknown", exited(0, with("\"board\":2", "\"board\":2,\"x\":1")), Failure::kGarbage},
      {"a score with a fraction", exited(0, with("4200", "4200.0")), Failure::kGarbage},
      {"a score as a string", exited(0, with("4200", "\"4200\"")), Failure::kGarbage},
      {"ok as a string", exited(0, with("true", "\"true\"")), Failure::kGarbage},
      {"a score past 64 bits", exited(0, with("4200", "99999999999999999999")), Failure::kGarbage},
      {"text after the object", exited(0, with("\"reason\":\"\"}", "\"reason\":\"\"}x")),
       Failure::kGarbage},
      {"an unended string", exited(0, "{\"file\":\"a"), Failure::kGarbage},
      {"escapes in the reason",
       exited(1, with("\"ok\":true", "\"ok\":false").insert(ok.size() - 2, "a\\\"b\\u0041\\n")),
       Failure::kRejected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const scores::Verdict verdict = scores::Judge(c.run, kClaim);
    EXPECT_EQ(scores::FailureName(verdict.failure), std::string(scores::FailureName(c.failure)))
        << verdict.detail;
  }
  ChildOutcome truncated = exited(0, ok);
  truncated.truncated = true;
  EXPECT_EQ(scores::Judge(truncated, kClaim).failure, Failure::kGarbage);
  const auto escaped = scores::ReadVerifierLine(cases[std::size(cases) - 1].run.out);
  ASSERT_TRUE(escaped);
  EXPECT_EQ(escaped->reason, "a\"bA\n");
}

}  // namespace
