// The fake verifier (fake_verifier.cpp) under the names that choose its modes: a folder of
// links fake-verify-<mode> to it, and a data folder to hand it with --data.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/server/scores_client.h"

class FakeVerifiers {
 public:
  FakeVerifiers()
      : dir_(std::filesystem::temp_directory_path() /
             ("fake_verifiers_" + std::to_string(getpid()) + "_" + std::to_string(++made_))) {
    std::filesystem::create_directories(dir_ / "data");
  }
  ~FakeVerifiers() {
    if (listener_ >= 0) close(listener_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  FakeVerifiers(const FakeVerifiers&) = delete;
  FakeVerifiers& operator=(const FakeVerifiers&) = delete;

  // The path that runs the fake in `mode`.
  std::string Path(const std::string& mode) const {
    const std::filesystem::path link = dir_ / ("fake-verify-" + mode);
    if (!std::filesystem::exists(link)) std::filesystem::create_symlink(FAKE_VERIFIER_PATH, link);
    return link.string();
  }
  std::string data() const { return (dir_ / "data").string(); }

  // Listens on a port of 127.0.0.1 and names it in the data folder's file `port`, where the
  // fake's socket mode goes.
  void ListenForEscapes() {
    int port = 0;
    listener_ = BoundLoopbackSocket(&port);
    listen(listener_, 4);
    std::ofstream(data() + "/port") << port;
  }
  // Whether a fake reached that port.
  bool Escaped() const {
    pollfd p{listener_, POLLIN, 0};
    return poll(&p, 1, 0) != 0;
  }

 private:
  static inline int made_ = 0;
  std::filesystem::path dir_;
  int listener_ = -1;
};
