// Runs the replay verifier as a child process that cannot hurt the service: no shell, a fresh
// environment, hard limits on CPU seconds, address space, files and processes, no network (a
// system-call filter refuses every new socket), a wall-clock deadline after which its whole
// process group is killed, and its output read up to a cap. Whatever the child does, the
// caller gets an outcome back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace scores {

struct SandboxLimits {
  int cpu_seconds = 10;                    // RLIMIT_CPU; then SIGXCPU, then SIGKILL
  uint64_t address_space = 1024ull << 20;  // RLIMIT_AS in bytes; 0: none (sanitizer builds)
  int deadline_ms = 20000;                 // wall clock, from the fork to the exit
  size_t max_output = 64 * 1024;           // standard output kept; the rest is read and dropped
};

struct ChildOutcome {
  enum Ending {
    kExited,      // `status` is its exit status
    kSignalled,   // `status` is the signal that ended it (a crash, an abort)
    kCpuLimit,    // ended by its CPU limit
    kTimedOut,    // still running at the deadline: killed
    kNotStarted,  // fork or exec failed; `error` says why
  };
  Ending ending = kNotStarted;
  int status = 0;
  std::string out;         // standard output, at most max_output bytes
  bool truncated = false;  // it wrote more than that
  std::string error;
};

// Runs `program` with `args` after it and then the path of a file holding `input` (a sealed
// in-memory file passed as descriptor 3, named /dev/fd/3), standard input empty and standard
// error dropped. Safe to call from several threads at once.
ChildOutcome RunSandboxed(const std::string& program, const std::vector<std::string>& args,
                          std::span<const uint8_t> input, const SandboxLimits& limits);

}  // namespace scores
