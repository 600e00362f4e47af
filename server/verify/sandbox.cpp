// The verifier's child process and its limits; see sandbox.h.
//
// Between fork and exec the child runs only system calls (the service has other threads, whose
// locks a forked child may find held): everything it needs, its arguments, its environment and
// its system-call filter, is made before the fork.
#include "server/verify/sandbox.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace scores {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kInputFd = 3;         // the replay's descriptor in the child
constexpr rlim_t kChildFiles = 64;  // descriptors the child may have open
constexpr int kDrainMs = 200;       // output still read after the child's exit

#if defined(__x86_64__)
constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
#error "the verifier's system-call filter knows x86-64 and AArch64"
#endif

// The filter: a call from another architecture's table (the 32-bit one, which has its own
// numbers for socket) kills the child; socket() and io_uring_setup() (whose rings can open
// sockets too) fail with EACCES; every other call is let through. Without a socket the child
// has no network: it holds no inherited one (every descriptor past 3 is closed).
std::vector<sock_filter> NoNetworkFilter() {
  std::vector<sock_filter> f = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
#if defined(__x86_64__)
  // The x32 calls share the architecture but have this bit set in their numbers.
  f.push_back(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 2, 0));
#else
  f.push_back(BPF_JUMP(BPF_JMP | BPF_JA, 0, 0, 0));
#endif
  f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 1, 0));
  f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_io_uring_setup, 0, 1));
  f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA)));
  f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return f;
}

// A descriptor that closes when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::string ErrnoText(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// The input as a sealed in-memory file, read from its start.
int InputFile(std::span<const uint8_t> input, std::string* error) {
  const int fd = memfd_create("replay", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    *error = ErrnoText("memfd_create", errno);
    return -1;
  }
  for (size_t at = 0; at < input.size();) {
    const ssize_t n = write(fd, input.data() + at, input.size() - at);
    if (n <= 0) {
      *error = ErrnoText("writing the replay", errno);
      close(fd);
      return -1;
    }
    at += static_cast<size_t>(n);
  }
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// In the child: what failed before the exec, written to the parent's error pipe.
struct ChildFailure {
  int stage;  // index into kStages
  int error;  // errno
};
constexpr const char* kStages[] = {"descriptors", "limits", "no_new_privs", "filter", "exec"};

[[noreturn]] void ChildFail(int report, int stage) {
  const ChildFailure failure{stage, errno};
  [[maybe_unused]] const ssize_t n = write(report, &failure, sizeof failure);
  _exit(127);
}

// Everything the child does between the fork and the exec.
[[noreturn]] void Child(const char* program, char* const argv[], char* const envp[], int fds[4],
                        int report, const sock_fprog& filter, const SandboxLimits& limits) {
  setpgid(0, 0);  // its own group, killed whole at the deadline
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);  // the service blocks its stop signals
  signal(SIGPIPE, SIG_DFL);                  // an ignored signal would stay ignored past exec
  // Each descriptor moved above the ones it is about to take, then put in its place.
  for (int i = 0; i < 4; ++i) {
    if (fds[i] < 4 && (fds[i] = fcntl(fds[i], F_DUPFD_CLOEXEC, 10)) < 0) ChildFail(report, 0);
  }
  for (int i = 0; i < 4; ++i) {
    if (dup2(fds[i], i) < 0) ChildFail(report, 0);
  }
  // Every other descriptor closed, the error pipe's aside (it closes at the exec).
  if (report > 4) syscall(SYS_close_range, 4u, static_cast<unsigned>(report - 1), 0u);
  syscall(SYS_close_range, static_cast<unsigned>(report + 1), ~0u, 0u);

  const auto limit = [&](int resource, rlim_t soft, rlim_t hard) {
    const rlimit l{soft, hard};
    if (prlimit(0, static_cast<__rlimit_resource>(resource), &l, nullptr) != 0) {
      ChildFail(report, 1);
    }
  };
  const auto cpu = static_cast<rlim_t>(limits.cpu_seconds);
  limit(RLIMIT_CPU, cpu, cpu + 1);  // SIGXCPU at the soft limit, SIGKILL a second later
  if (limits.address_space > 0) limit(RLIMIT_AS, limits.address_space, limits.address_space);
  limit(RLIMIT_FSIZE, 0, 0);  // it writes no file
  limit(RLIMIT_CORE, 0, 0);
  limit(RLIMIT_NOFILE, kChildFiles, kChildFiles);
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) ChildFail(report, 2);
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) ChildFail(report, 3);
  execve(program, argv, envp);
  ChildFail(report, 4);
}

double CpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

ChildOutcome RunSandboxed(const std::string& program, const std::vector<std::string>& args,
                          std::span<const uint8_t> input, const SandboxLimits& limits) {
  ChildOutcome outcome;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits.deadline_ms);

  Fd in(InputFile(input, &outcome.error));
  if (in.get() < 0) return outcome;
  Fd null(open("/dev/null", O_RDWR | O_CLOEXEC));
  int out_pipe[2], report_pipe[2];
  if (null.get() < 0 || pipe2(out_pipe, O_CLOEXEC) != 0) {
    outcome.error = ErrnoText("pipe", errno);
    return outcome;
  }
  Fd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (pipe2(report_pipe, O_CLOEXEC) != 0) {
    outcome.error = ErrnoText("pipe", errno);
    return outcome;
  }
  Fd report_read(report_pipe[0]), report_write(report_pipe[1]);

  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  words.push_back("/dev/fd/" + std::to_string(kInputFd));
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  char path[] = "PATH=/usr/bin:/bin";
  char locale[] = "LC_ALL=C";
  // The verifier plays no sound, but the audio library probes its backends when it starts, and
  // the sound server's client writes shared-memory files (which the file-size limit turns into
  // SIGXFSZ): the null backend alone is let in.
  char audio[] = "ALSOFT_DRIVERS=null";
  char* envp[] = {path, locale, audio, nullptr};
  std::vector<sock_filter> filter_code = NoNetworkFilter();
  const sock_fprog filter{static_cast<unsigned short>(filter_code.size()), filter_code.data()};
  int fds[4] = {null.get(), out_write.get(), null.get(), in.get()};

  const pid_t pid = fork();
  if (pid < 0) {
    outcome.error = ErrnoText("fork", errno);
    return outcome;
  }
  if (pid == 0) {
    Child(program.c_str(), argv.data(), envp, fds, report_write.get(), filter, limits);
  }
  out_write.Close();
  report_write.Close();
  in.Close();

  // The exec closes the error pipe; a failure before it writes there first.
  ChildFailure failure{};
  ssize_t got;
  while ((got = read(report_read.get(), &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  if (got == sizeof failure) {
    waitpid(pid, nullptr, 0);
    const int stage = failure.stage >= 0 && failure.stage < 5 ? failure.stage : 4;
    outcome.error = ErrnoText(kStages[stage], failure.error);
    return outcome;
  }

  // Output until the child ends (its descriptor, once readable) or the deadline.
  Fd exited(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  fcntl(out_read.get(), F_SETFL, O_NONBLOCK);
  bool out_open = true, timed_out = false, ended = false;
  const auto read_some = [&] {
    char buffer[16384];
    for (;;) {
      const ssize_t n = read(out_read.get(), buffer, sizeof buffer);
      if (n > 0) {
        const size_t room = limits.max_output - outcome.out.size();
        outcome.out.append(buffer, std::min(room, static_cast<size_t>(n)));
        if (static_cast<size_t>(n) > room) outcome.truncated = true;
        continue;
      }
      if (n == 0) out_open = false;
      return;
    }
  };
  while (!ended) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p[2] = {{exited.get(), POLLIN, 0}, {out_open ? out_read.get() : -1, POLLIN, 0}};
    // Without a process descriptor (an old kernel) the exit is looked for every 10 ms.
    const int wait_ms =
        exited.get() < 0 ? 10 : static_cast<int>(std::min<int64_t>(left.count(), 1000));
    if (poll(p, 2, wait_ms) < 0 && errno != EINTR) break;
    if (p[1].revents) read_some();
    if (exited.get() >= 0) {
      ended = p[0].revents != 0;
    } else {
      siginfo_t info{};
      ended = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
              info.si_pid == pid;
    }
  }
  // Its whole group goes, whatever it left running; the exited child, not yet reaped, keeps
  // the group's number from being reused meanwhile.
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  const Clock::time_point drain_until = Clock::now() + std::chrono::milliseconds(kDrainMs);
  while (out_open && Clock::now() < drain_until) {
    pollfd p{out_read.get(), POLLIN, 0};
    if (poll(&p, 1, kDrainMs) <= 0) break;
    read_some();
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (timed_out) {
    outcome.ending = ChildOutcome::kTimedOut;
  } else if (WIFEXITED(status)) {
    outcome.ending = ChildOutcome::kExited;
    outcome.status = WEXITSTATUS(status);
  } else {
    outcome.status = WTERMSIG(status);
    const bool over_cpu = outcome.status == SIGXCPU ||
                          (outcome.status == SIGKILL && CpuSeconds(usage) >= limits.cpu_seconds);
    outcome.ending = over_cpu ? ChildOutcome::kCpuLimit : ChildOutcome::kSignalled;
  }
  return outcome;
}

}  // namespace scores
