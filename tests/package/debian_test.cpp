// The packages as Debian's own tools judge them: lintian, hardening-check on every program,
// the machine-readable copyright and the changelog, the service's unit (systemd-analyze) and
// its settings file, and the AppStream metainfo. A tool the machine lacks is named and its
// check skipped (scripts/deps.sh test installs them all).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/package/package_support.h"

namespace {

// The file of a machine program, or empty (with the test skipped) when it is not installed.
#define REQUIRE_TOOL(path, package)                                             \
  do {                                                                          \
    if (!fs::exists(path)) GTEST_SKIP() << path << " is missing (" package ")"; \
  } while (0)

// Every ELF file a package holds, as paths in the scratch root.
std::vector<fs::path> Programs(const std::string& package) {
  std::vector<fs::path> programs;
  for (const auto& [path, entry] : Contents(package)) {
    if (entry.mode[0] != '-') continue;
    if (ReadFile(kRoot / path).substr(0, 4) ==
        "\x7f"
        "ELF")
      programs.push_back(kRoot / path);
  }
  return programs;
}

// A text with every run of white space made one space, and the copyright format's empty-line
// dots and indentation gone, so that a licence compares with its source file.
std::string Words(const std::string& text) {
  std::string words;
  for (const std::string& line : Lines(text)) {
    std::string l = line == " ." ? "" : line;
    for (char c : l) {
      if (c == ' ' || c == '\t') {
        if (!words.empty() && words.back() != ' ') words += ' ';
      } else {
        words += c;
      }
    }
    if (!words.empty() && words.back() != ' ') words += ' ';
  }
  return words;
}

TEST(Debian, LintianFindsNothingToReport) {
  REQUIRE_TOOL("/usr/bin/lintian", "lintian");
  ASSERT_FALSE(Deb(kGame).empty());
  ASSERT_FALSE(Deb(kScores).empty());
  // --info adds the informational tags' explanations; errors and warnings fail the check.
  const ProcessResult lintian = RunProcess(
      {"/usr/bin/lintian", "--info", "--fail-on", "error,warning", Deb(kGame), Deb(kScores)}, "",
      280);
  EXPECT_EQ(lintian.status, 0) << lintian.out << lintian.err;
  std::vector<std::string> tags;
  for (const std::string& line : Lines(lintian.out)) {
    if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) tags.push_back(line);
  }
  EXPECT_EQ(tags, std::vector<std::string>{}) << lintian.out;
}

TEST(Debian, EveryProgramIsHardened) {
  REQUIRE_TOOL("/usr/bin/hardening-check", "devscripts");
  std::vector<fs::path> programs = Programs(kGame);
  const std::vector<fs::path> service = Programs(kScores);
  programs.insert(programs.end(), service.begin(), service.end());
  ASSERT_EQ(programs.size(), 3u);  // the game, its replay verifier and the score service
  for (const fs::path& program : programs) {
    SCOPED_TRACE(program);
    // Control-flow enforcement is not asked for: Debian 12's C library start files are not
    // marked for it, so no program linked on Debian 12 has it (/bin/ls neither).
    const ProcessResult check =
        RunProcess({"/usr/bin/hardening-check", "--nocfprotection", program}, "", 60);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    for (const char* line : {" Position Independent Executable: yes", " Stack protected: yes",
                             " Fortify Source functions: yes", " Read-only relocations: yes",
                             " Immediate binding: yes"}) {
      EXPECT_NE(check.out.find(line), std::string::npos) << line << "\n" << check.out;
    }
  }
}

TEST(Debian, CopyrightQuotesBothLicencesAndTheChangelogNamesThisVersion) {
  for (const std::string& package : {kGame, kScores}) {
    SCOPED_TRACE(package);
    const fs::path doc = kRoot / "usr/share/doc" / package;
    const std::string copyright = ReadFile(doc / "copyright");
    const std::vector<std::string> lines = Lines(copyright);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0],
              "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
    for (const char* field : {"Files: *", "License: Zlib", "License: Bitstream-Vera",
                              "License: Zlib and Bitstream-Vera", "Upstream-Name: Slingward"}) {
      EXPECT_TRUE(Contains(lines, field)) << field;
    }
    // The licence texts are the ones of the source tree, word for word.
    const std::string words = Words(copyright);
    const std::string zlib = Words(ReadFile(KX_SOURCE_DIR "/LICENSE"));
    const size_t from = zlib.find("This software is provided");
    const size_t to = zlib.find("source distribution.");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    EXPECT_NE(words.find(zlib.substr(from, to - from)), std::string::npos);
    const std::string vera = Words(ReadFile(KX_SOURCE_DIR "/tools/contentgen/font_licence.txt"));
    EXPECT_NE(words.find(vera.substr(vera.find("Permission is hereby"))), std::string::npos);

    // The changelog, compressed, is a Debian changelog whose latest entry is this version.
    if (!fs::exists("/usr/bin/dpkg-parsechangelog")) continue;
    const std::string version = Trimmed(Output(
        {"/usr/bin/dpkg-parsechangelog", "-l", (doc / "changelog.gz").string(), "-S", "Version"}));
    EXPECT_EQ(version, KX_PACKAGE_VERSION);
  }
}

TEST(Debian, TheUnitTakesItsSettingsFromTheDefaultFileAndIsConfined) {
  const fs::path unit_path = kRoot / "lib/systemd/system/slingward-scores.service";
  const std::vector<std::string> unit = Lines(ReadFile(unit_path));
  for (const char* line :
       {"User=slingward", "Group=slingward", "StateDirectory=slingward", "Restart=on-failure",
        "EnvironmentFile=-/etc/default/slingward-scores", "Documentation=man:slingward-scores(8)",
        "ExecStart=/usr/bin/slingward-scores --bind ${SLINGWARD_SCORES_BIND} --port "
        "${SLINGWARD_SCORES_PORT} --db ${SLINGWARD_SCORES_DB} $SLINGWARD_SCORES_VERIFIED "
        "$SLINGWARD_SCORES_OPTIONS",
        // The packaged service shows verified bests only, unless the settings say otherwise.
        "Environment=SLINGWARD_SCORES_VERIFIED=--require-verified",
        "Environment=SLINGWARD_SCORES_DB=/var/lib/slingward/scores.sqlite "
        "SLINGWARD_SCORES_OPTIONS=",
        "WantedBy=multi-user.target"}) {
    EXPECT_TRUE(Contains(unit, line)) << line;
  }
  // The settings file is a conffile, and names every variable the unit reads, commented out
  // (the unit's own defaults apply until an administrator sets one), PostgreSQL included.
  EXPECT_EQ(Trimmed(ReadFile(kOut / "control" / kScores / "conffiles")),
            "/etc/default/slingward-scores");
  const std::vector<std::string> settings = Lines(ReadFile(kRoot / "etc/default/slingward-scores"));
  for (const char* line : {"#SLINGWARD_SCORES_BIND=127.0.0.1", "#SLINGWARD_SCORES_PORT=8522",
                           "#SLINGWARD_SCORES_DB=/var/lib/slingward/scores.sqlite",
                           "#SLINGWARD_SCORES_DB=postgresql:///slingward?host=/run/postgresql",
                           "#SLINGWARD_SCORES_VERIFIED=--require-verified"}) {
    EXPECT_TRUE(Contains(settings, line)) << line;
  }
  for (const std::string& line : settings) {
    EXPECT_TRUE(line.empty() || line[0] == '#') << "set by default: " << line;
  }

  // systemd's own judgement: exposure at most 2.0 ("OK"), and a unit it accepts.
  REQUIRE_TOOL("/usr/bin/systemd-analyze", "systemd");
  const ProcessResult security = RunProcess(
      {"/usr/bin/systemd-analyze", "security", "--offline=true", "--no-pager", unit_path}, "", 60);
  EXPECT_EQ(security.status, 0) << security.err;
  std::smatch level;
  const std::string text = security.out + security.err;
  ASSERT_TRUE(std::regex_search(text, level, std::regex(R"(exposure level for \S+: ([0-9.]+))")))
      << text;
  EXPECT_LE(std::atof(level[1].str().c_str()), 2.0) << text;

  // verify also wants the program where ExecStart names it: a copy of the unit names the one
  // in the scratch root.
  ScratchFolder folder;
  std::string copy = ReadFile(unit_path);
  const std::string program = "/usr/bin/slingward-scores";
  copy.replace(copy.find(program), program.size(), (kRoot / "usr/bin/slingward-scores").string());
  WriteFile(folder.path() / "slingward-scores.service", copy);
  const ProcessResult verify = RunProcess({"/usr/bin/systemd-analyze", "verify", "--man=no",
                                           folder.path() / "slingward-scores.service"},
                                          "", 60);
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
  EXPECT_EQ(verify.out + verify.err, "");
}

TEST(Debian, AppStreamMetainfoValidatesAndLaunchesTheDesktopEntry) {
  const fs::path metainfo = kRoot / "usr/share/metainfo/invalid.slingward.Slingward.metainfo.xml";
  const std::string xml = ReadFile(metainfo);
  for (const char* part :
       {"<id>invalid.slingward.Slingward</id>",
        "<launchable type=\"desktop-id\">slingward.desktop</launchable>",
        "<content_rating type=\"oars-1.1\">", "/docs/screenshots/menu.png</image>",
        "<release version=\"" KX_PACKAGE_VERSION "\""}) {
    EXPECT_NE(xml.find(part), std::string::npos) << part;
  }
  EXPECT_TRUE(fs::is_regular_file(kRoot / "usr/share/applications/slingward.desktop"));
  REQUIRE_TOOL("/usr/bin/appstreamcli", "appstream");
  const ProcessResult check =
      RunProcess({"/usr/bin/appstreamcli", "validate", "--no-net", "--no-color", metainfo}, "", 60);
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("Validation was successful"), std::string::npos) << check.out;
}

}  // namespace
