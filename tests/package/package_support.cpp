// The package tests' shared helpers (package_support.h).
#include "tests/package/package_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

// Reads the whole file in binary; a file that is missing or can't be opened gives an empty string
// rather than an error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits on '\n' only: a final line end adds no empty line, but a blank line inside the text is
// kept, so "a\n\nb" gives three lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Drops only trailing line ends and spaces, so dpkg's "amd64\n" becomes "amd64".
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

std::string Output(const std::vector<std::string>& argv) {
  const ProcessResult result = RunProcess(argv, "", 120);
  EXPECT_EQ(result.status, 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << ": "
                              << result.err;
  return result.out;
}

// The trailing "_" keeps "slingward" from matching "slingward-scores_…". The error code turns a
// missing debs folder into the empty result.
fs::path Deb(const std::string& package) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(kOut / "debs", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(package + "_", 0) == 0 && entry.path().extension() == ".deb") {
      return entry.path();
    }
  }
  return {};
}

std::string Field(const std::string& package, const std::string& field) {
  return Trimmed(Output({"/usr/bin/dpkg-deb", "--field", Deb(package), field}));
}

std::map<std::string, Entry> Contents(const std::string& package) {
  std::map<std::string, Entry> entries;
  for (const std::string& line : Lines(Output({"/usr/bin/dpkg-deb", "--contents", Deb(package)}))) {
    std::istringstream fields(line);
    Entry e;
    std::string size, date, time, path, arrow;
    // Only a link's line has "-> target", so other entries keep an empty target.
    fields >> e.mode >> e.owner >> size >> date >> time >> path >> arrow >> e.target;
    if (path.rfind("./", 0) == 0) path = path.substr(2);
    if (!path.empty() && path.back() == '/') path.pop_back();
    // The archive root "./" becomes empty and is skipped.
    if (!path.empty()) entries[path] = e;
  }
  return entries;
}

ScratchFolder::ScratchFolder() {
  char pattern[] = "/tmp/slingward-package-XXXXXX";
  // mkdtemp fills in the pattern in place; on failure the path stays empty, which each test
  // asserts against.
  path_ = mkdtemp(pattern) ? pattern : "";
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

void WriteFile(const fs::path& path, const std::string& text, fs::perms perms) {
  fs::create_directories(path.parent_path());
  // The temporary stream is flushed and closed at the end of this statement, before the
  // permissions are set.
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, perms);
}
