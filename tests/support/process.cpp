// Child processes for tests: posix_spawn with three pipes, drained with poll until the child
// closes them or the deadline passes.
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

// The process's environment; RunProcess passes it so the child inherits the test's variables
// unchanged.
extern char** environ;

// Deadlines are built from this clock because it never jumps with wall-clock changes; e.g. tv_sec
// 5 and tv_nsec 250000000 give 5.25.
double MonotonicSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Runs the child on three pipes and loops on poll, reading both outputs and feeding input, until
// both outputs close or the deadline passes. A pipe or spawn failure returns the default result,
// status -1.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                         double timeout_seconds) {
  ProcessResult result;
  signal(SIGPIPE, SIG_IGN);  // the child may exit without reading all of its input

  int in[2], out[2], err[2];
  // Close-on-exec keeps the child from holding a copy of in[1], which would stop it from ever
  // seeing the end of its input; the dup2 copies on 0-2 do not carry the flag.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends; while it still held out[1] or err[1], read would never
  // return 0.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    return result;
  }

  // Non-blocking, so a full pipe gives a short write instead of blocking, and the loop keeps
  // draining output; otherwise both processes could wait on each other.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  size_t written = 0;
  if (input.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  const double deadline = MonotonicSeconds() + timeout_seconds;
  // The loop ends when both stdout and stderr reach end of file, not when the child exits.
  int open_outputs = 2;
  while (open_outputs > 0) {
    const double left = deadline - MonotonicSeconds();
    if (left <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    // in[1] is the last entry, so once it is closed only the two outputs are polled. The +1 ms
    // stops a remaining 0.4 ms from becoming a zero timeout and a busy loop.
    if (poll(fds, in[1] >= 0 ? 3 : 2, static_cast<int>(left * 1000) + 1) < 0 && errno != EINTR)
      break;
    for (int i = 0; i < 2; ++i) {
      // A closed output is -1 and skipped. POLLHUP counts because unread data may remain and the
      // final read returns 0.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? result.out : result.err).append(buffer, got);
      } else if (got == 0 || errno != EINTR) {
        // Reached on end of file, or on a read error other than EINTR; either way the stream
        // counts as closed.
        close(fds[i].fd);
        (i == 0 ? out[0] : err[0]) = -1;
        --open_outputs;
      }
    }
    if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t put = write(in[1], input.data() + written, input.size() - written);
      if (put > 0) written += put;
      // A failed write (the child closed its input; SIGPIPE is ignored) or the last byte closes
      // in[1], which gives the child end of input.
      if (put < 0 || written == input.size()) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  // After a timeout or a poll error, ends still open are closed here.
  for (int fd : {in[1], out[0], err[0]}) {
    if (fd >= 0) close(fd);
  }

  int wait_status = 0;
  // Waiting even after SIGKILL reaps the child so no zombie is left.
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (!result.timed_out && WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  return result;
}

// [SECTION] ChildProcess

namespace {

std::string ReadFileText(const std::string& path) {
  std::string text;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    fclose(f);
  }
  return text;
}

// A new empty file for one of the child's output streams.
std::string TempPath() {
  // mkstemp creates the file with a unique name; the descriptor is closed because the spawn
  // reopens it by path.
  char path[] = "/tmp/kx_child_XXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  return path;
}

}  // namespace

// Copies the environment and applies each entry. For "HOME=/x", the prefix "HOME=" removes any
// HOME and appends the entry; "HOME=" alone only removes it.
ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env, const std::string& cwd) {
  out_path_ = TempPath();
  err_path_ = TempPath();
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  for (const std::string& entry : env) {
    // The prefix keeps the '=', so "DISPLAY" does not also remove "DISPLAY2=...".
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    if (entry.size() > name.size()) environment.push_back(entry);
  }
  std::vector<char*> envp;
  // envp points into `environment`, which lives until the spawn is done.
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Input from /dev/null ends at once. Output goes to files, so the child never blocks on a full
  // pipe while nobody reads.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  // On failure pid_ stays -1: started() is false and Wait returns the default result.
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  // reaped_ stops a kill from reaching a reused pid after Wait has collected the child.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  unlink(out_path_.c_str());
  unlink(err_path_.c_str());
}

void ChildProcess::Signal(int sig) {
  if (pid_ > 0 && !reaped_) kill(pid_, sig);
}

// Polls waitpid every 5 ms until the child exits or the deadline passes, then kills it. Only after
// that does it read both output files in full.
ProcessResult ChildProcess::Wait(double timeout_seconds) {
  ProcessResult result;
  if (pid_ <= 0) return result;
  const double deadline = MonotonicSeconds() + timeout_seconds;
  int status = 0;
  while (!reaped_) {
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
    } else if (MonotonicSeconds() > deadline) {
      result.timed_out = true;
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      reaped_ = true;
    } else {
      usleep(5000);
    }
  }
  result.status = !result.timed_out && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFileText(out_path_);
  result.err = ReadFileText(err_path_);
  return result;
}

// [SECTION] CPU time

// User plus system CPU seconds of a process, from /proc.
double ProcessCpuSeconds(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // rfind, because the name in parentheses may itself contain ')'.
  const size_t end = line.rfind(')');  // the command name may hold spaces
  if (end == std::string::npos) return -1;
  std::vector<std::string> fields;
  std::string field;
  // Starts past ") ". It runs to size() inclusive so that the last field is flushed.
  for (size_t i = end + 2; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field += line[i];
    }
  }
  // Fields after the name start at "state" (3rd overall); utime and stime are 14th and 15th.
  if (fields.size() < 13) return -1;
  // The counts are clock ticks; e.g. 150 + 50 ticks at 100 per second give 2.0 seconds.
  return (std::stod(fields[11]) + std::stod(fields[12])) / sysconf(_SC_CLK_TCK);
}
