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
