// Stands in for the replay verifier in the service's tests: one program whose name says what it
// does (fake-verify-<mode>, links to it). Most modes misbehave first and then, should nothing
// have stopped them, answer as a verifier that trusts the file: with the file itself when it
// is a verifier's line already (the sandbox's tests), else with the replay's own claims. So a
// limit that does not hold shows as a verified replay. The mode "by-name" takes its mode from
// the replay's name, so that one service's fake behaves per replay.
// Built without sanitizers: their runtimes reserve more address space than the limit allows.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "replay/replay.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Line(const std::string& file, bool ok, const replay::Summary& s, int64_t score,
                 const std::string& reason) {
  return "{\"file\":\"" + file + "\",\"ok\":" + (ok ? "true" : "false") +
         ",\"board\":" + std::to_string(s.board) + ",\"score\":" + std::to_string(score) +
         ",\"kills\":" + std::to_string(s.kills) + ",\"identity\":\"" + s.identity +
         "\",\"updates\":" + std::to_string(s.updates) + ",\"reason\":\"" + reason + "\"}\n";
}

// The answer of a verifier that believes the file; `score_change` makes it claim another score.
int Trusting(const std::string& file, int64_t score_change = 0, bool ok = true,
             const std::string& reason = "") {
  const std::string text = ReadFile(file);
  if (!text.empty() && text[0] == '{') {
    std::fputs(text.c_str(), stdout);
    return text.find("\"ok\":true") != std::string::npos ? 0 : 1;
  }
  replay::Summary s;
  std::string why;
  if (!replay::Inspect({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, &s, &why)) {
    std::fputs(Line(file, false, s, 0, "not a replay").c_str(), stdout);
    return 1;
  }
  std::fputs(Line(file, ok, s, s.score + score_change, reason).c_str(), stdout);
  return ok ? 0 : 1;
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int Run(const std::string& mode, const std::string& data, const std::string& file) {
  if (mode == "by-name") {
    // The replay's name says the mode: one service's fake for every kind of run.
    const std::string text = ReadFile(file);
    replay::Summary s;
    std::string why;
    if (!replay::Inspect({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, &s, &why)) {
      return Trusting(file);
    }
    return s.name == "by-name" ? 2 : Run(s.name, data, file);
  }
  if (mode == "trusting") return Trusting(file);
  if (mode == "slow") {
    usleep(100 * 1000);
    return Trusting(file);
  }
  if (mode == "rejecting") return Trusting(file, 0, false, "does not reach its result");
  if (mode == "lying") return Trusting(file, 1);
  if (mode == "garbage") {
    std::puts("verified, trust me");
    return 0;
  }
  if (mode == "flood") {
    const std::string lots(1 << 20, 'x');
    for (int i = 0; i < 8; ++i) std::fwrite(lots.data(), 1, lots.size(), stdout);
    return Trusting(file);
  }
  if (mode == "crash") {
    std::fflush(stdout);
    raise(SIGSEGV);
    return Trusting(file);
  }
  if (mode == "sleep") {
    sleep(30);
    return Trusting(file);
  }
  if (mode == "cpu") {
    volatile uint64_t spin = 0;
    while (CpuSeconds() < 30) spin = spin + 1;
    return Trusting(file);
  }
  if (mode == "memory") {
    constexpr size_t kBytes = size_t{768} << 20;  // past the tests' limit of 512 MiB
    char* p = static_cast<char*>(std::malloc(kBytes));
    if (!p) return 3;  // no line: the limit held
    for (size_t i = 0; i < kBytes; i += 4096) p[i] = 1;
    std::free(p);
    return Trusting(file);
  }
  if (mode == "socket") {
    // The test listens on the port written in the data folder.
    const int port = std::atoi(ReadFile(data + "/port").c_str());
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
      replay::Summary none;
      std::fputs(Line(file, false, none, 0, std::string("socket: ") + std::strerror(errno)).c_str(),
                 stdout);
      return 1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    send(fd, "escaped", 7, MSG_NOSIGNAL);
    close(fd);
    return Trusting(file);
  }
  if (mode == "straggler") {
    // A child left behind holding the output open; its number goes in the line's reason.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      sleep(30);
      _exit(0);
    }
    const std::string text = ReadFile(file);
    std::string line = text.substr(0, text.find("\"reason\":\"") + 10) + std::to_string(child) +
                       text.substr(text.find("\"reason\":\"") + 10);
    std::fputs(line.c_str(), stdout);
    return 0;
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argv[0];
  const size_t named = mode.rfind("fake-verify-");
  mode = mode.substr(named == std::string::npos ? 0 : named + std::strlen("fake-verify-"));
  std::string data, file;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--data" && i + 1 < argc) {
      data = argv[++i];
    } else {
      file = argv[i];
    }
  }
  if (file.empty()) return 2;
  return Run(mode, data, file);
}
