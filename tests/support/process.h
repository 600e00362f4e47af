// Runs a program as a child process with a given standard input and collects its output and
// exit status, for tests of behaviour that ends the process.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
  int status = -1;  // exit status 0-255, or -1 when killed by a signal or timed out
  bool timed_out = false;
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
};

// Runs argv[0] (a path) with the arguments, feeding `input` to its standard input and then
// closing it. A child still running after `timeout_seconds` is killed.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                         double timeout_seconds = 20);

// A child process that runs while the test works on it (a window to find, a signal to send).
// Its standard input is empty; its output goes to files read back by Wait.
class ChildProcess {
 public:
  // Starts argv[0] (a path) with the arguments; `env` entries ("NAME=value") are added to or
  // replace the test's own environment, and "NAME=" alone removes NAME. A non-empty `cwd` is
  // the child's working directory.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
               const std::string& cwd = "");
  ~ChildProcess();  // kills the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  int pid() const { return pid_; }
  void Signal(int sig);
  // Waits for the exit; a child still running after the timeout is killed (timed_out set).
  ProcessResult Wait(double timeout_seconds = 20);

 private:
  int pid_ = -1;
  bool reaped_ = false;
  std::string out_path_, err_path_;
};

// User plus system CPU seconds a running process has used, from /proc; -1 when unknown.
double ProcessCpuSeconds(int pid);

// Seconds on the monotonic clock.
double MonotonicSeconds();
