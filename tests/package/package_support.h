// What the package tests share: the packages the fixture made (tests/package/make_packages.sh)
// and the scratch root they were extracted into, files read whole, machine programs run, and
// scratch folders.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace fs = std::filesystem;

inline const fs::path kOut = KX_PACKAGE_OUT;
inline const fs::path kRoot = kOut / "root";
inline const std::string kGame = "slingward", kScores = "slingward-scores";

std::string ReadFile(const fs::path& path);
std::vector<std::string> Lines(const std::string& text);
std::string Trimmed(std::string text);
bool Contains(const std::vector<std::string>& lines, const std::string& line);

// Runs a program of the machine and gives its standard output; a failure is a test failure.
std::string Output(const std::vector<std::string>& argv);

// The .deb of a package, by the name its file starts with; empty when there is none.
fs::path Deb(const std::string& package);
// A control field of a package, without the trailing line end.
std::string Field(const std::string& package, const std::string& field);

// One entry of `dpkg-deb --contents`: its mode string, owner and, for a link, its target.
struct Entry {
  std::string mode, owner, target;
};
// The entries of a package by path, without the leading "./" or a trailing "/".
std::map<std::string, Entry> Contents(const std::string& package);

// A folder of its own under /tmp, removed with everything in it at the end of the test.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Writes `text` to `path` with the given permission bits.
void WriteFile(const fs::path& path, const std::string& text, fs::perms perms = fs::perms(0644));
