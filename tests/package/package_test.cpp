// The Debian packages from outside: what each one holds and with which modes (Debian's games
// layout), their control fields, the desktop entry and icons, and both programs started from
// the scratch root the packages were extracted into (tests/package/make_packages.sh), the
// game through its launcher.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/package/package_support.h"
#include "tests/server/scores_client.h"
#include "tests/support/display.h"
#include "tests/support/x11_window.h"

namespace {

std::vector<int> IconSizes() {
  std::vector<int> sizes;
  std::istringstream in(KX_ICON_SIZES);
  for (int size; in >> size;) sizes.push_back(size);
  return sizes;
}

TEST(Packages, EachHoldsItsOwnFilesWithTheirModes) {
  ASSERT_FALSE(Deb(kGame).empty()) << "no slingward package in " << kOut;
  ASSERT_FALSE(Deb(kScores).empty()) << "no slingward-scores package in " << kOut;
  std::map<std::string, std::map<std::string, Entry>> contents = {{kGame, Contents(kGame)},
                                                                  {kScores, Contents(kScores)}};

  // Every regular file and link, with its mode and (for a link) its target.
  const struct {
    std::string package, path, mode, target;
  } expected[] = {
      {kGame, "usr/games/slingward", "-rwxr-xr-x", ""},
      {kGame, "usr/lib/games/slingward/slingward", "-rwxr-xr-x", ""},
      {kGame, "usr/lib/games/slingward/slingward-verify", "-rwxr-xr-x", ""},
      {kGame, "usr/lib/games/slingward/data", "lrwxrwxrwx", "../../../share/games/slingward"},
      {kGame, "usr/share/applications/slingward.desktop", "-rw-r--r--", ""},
      {kGame, "usr/share/metainfo/invalid.slingward.Slingward.metainfo.xml", "-rw-r--r--", ""},
      {kGame, "usr/share/man/man6/slingward.6.gz", "-rw-r--r--", ""},
      {kGame, "usr/share/doc/slingward/copyright", "-rw-r--r--", ""},
      {kGame, "usr/share/doc/slingward/changelog.gz", "-rw-r--r--", ""},
      {kScores, "usr/bin/slingward-scores", "-rwxr-xr-x", ""},
      {kScores, "lib/systemd/system/slingward-scores.service", "-rw-r--r--", ""},
      {kScores, "etc/default/slingward-scores", "-rw-r--r--", ""},
      {kScores, "usr/share/man/man8/slingward-scores.8.gz", "-rw-r--r--", ""},
      {kScores, "usr/share/doc/slingward-scores/copyright", "-rw-r--r--", ""},
      {kScores, "usr/share/doc/slingward-scores/changelog.gz", "-rw-r--r--", ""},
  };
  std::map<std::string, std::set<std::string>> wanted;
  for (const auto& e : expected) {
    SCOPED_TRACE(e.package + ": " + e.path);
    wanted[e.package].insert(e.path);
    const auto found = contents[e.package].find(e.path);
    ASSERT_NE(found, contents[e.package].end());
    EXPECT_EQ(found->second.mode, e.mode);
    EXPECT_EQ(found->second.target, e.target);
  }
  // The whole data folder the build made, file for file (the font's licence among them), and
  // the icon at every size.
  size_t data_files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(KX_DATA_DIR)) {
    if (!entry.is_regular_file()) continue;
    ++data_files;
    wanted[kGame].insert("usr/share/games/slingward/" +
                         fs::relative(entry.path(), KX_DATA_DIR).string());
  }
  EXPECT_GT(data_files, 20u);
  EXPECT_TRUE(wanted[kGame].count("usr/share/games/slingward/FONT-LICENSE"));
  for (int size : IconSizes()) {
    const std::string side = std::to_string(size);
    wanted[kGame].insert("usr/share/icons/hicolor/" + side + "x" + side + "/apps/slingward.png");
  }

  // Nothing else: no file of one package in the other, no stray build output.
  for (auto& [package, entries] : contents) {
    std::set<std::string> files;
    for (const auto& [path, e] : entries) {
      EXPECT_EQ(e.owner, "root/root") << package << ": " << path;
      if (e.mode[0] != 'd') files.insert(path);
      if (e.mode[0] == '-' && path.rfind("usr/share/", 0) == 0) {
        EXPECT_EQ(e.mode, "-rw-r--r--") << package << ": " << path;
      }
    }
    EXPECT_EQ(files, wanted[package]) << package;
  }

  // The programs are stripped: no symbol table and no debugging sections.
  for (const char* program :
       {"usr/lib/games/slingward/slingward", "usr/lib/games/slingward/slingward-verify",
        "usr/bin/slingward-scores"}) {
    const std::string sections = Output({"/usr/bin/readelf", "-S", kRoot / program});
    EXPECT_NE(sections.find(".text"), std::string::npos) << program;
    EXPECT_EQ(sections.find(".symtab"), std::string::npos) << program;
    EXPECT_EQ(sections.find(".debug_"), std::string::npos) << program;
  }
}

TEST(Packages, ControlFieldsDescribeEachPackage) {
  const std::string arch = Trimmed(Output({"/usr/bin/dpkg", "--print-architecture"}));
  // The library packages are named when the build found dpkg-shlibdeps to name them.
  const bool shlibdeps =
      ReadFile(KX_CPACK_CONFIG).find("set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS \"ON\")") !=
      std::string::npos;
  const struct {
    std::string package, section, summary;
    std::vector<std::string> depends;  // named by dpkg-shlibdeps, and by the packaging itself
  } cases[] = {
      {kGame, "games", "2D arcade game", {"libc6", "libglfw3", "libopenal1", "libpng16-16"}},
      {kScores,
       "net",
       "online score service",
       {"libc6", "libsqlite3-0", "libpq5", "adduser", "slingward (= " KX_PACKAGE_VERSION ")"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package);
    ASSERT_FALSE(Deb(c.package).empty());
    EXPECT_EQ(Deb(c.package).filename(),
              c.package + "_" + KX_PACKAGE_VERSION + "_" + arch + ".deb");
    EXPECT_EQ(Field(c.package, "Package"), c.package);
    EXPECT_EQ(Field(c.package, "Version"), KX_PACKAGE_VERSION);
    EXPECT_EQ(Field(c.package, "Architecture"), arch);
    EXPECT_EQ(Field(c.package, "Section"), c.section);
    const std::string maintainer = Field(c.package, "Maintainer");
    EXPECT_LT(maintainer.find(" <"), maintainer.find('@')) << maintainer;
    EXPECT_EQ(maintainer.back(), '>') << maintainer;
    // A summary line, then a long description of several lines.
    const std::vector<std::string> description = Lines(Field(c.package, "Description"));
    ASSERT_GE(description.size(), 4u);
    EXPECT_NE(description[0].find(c.summary), std::string::npos) << description[0];
    const std::string depends = Field(c.package, "Depends");
    for (const std::string& d : c.depends) {
      if (d.rfind("lib", 0) == 0 && !shlibdeps) continue;
      EXPECT_NE(depends.find(d), std::string::npos) << d << " not in: " << depends;
    }
  }
}

TEST(Packages, DesktopEntryAndIconsAtEverySize) {
  const fs::path desktop = kRoot / "usr/share/applications/slingward.desktop";
  const std::vector<std::string> lines = Lines(ReadFile(desktop));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "[Desktop Entry]");
  for (const char* line : {"Type=Application", "Name=Slingward", "Exec=/usr/games/slingward",
                           "Icon=slingward", "Categories=Game;ArcadeGame;"}) {
    EXPECT_TRUE(Contains(lines, line)) << line;
  }
  // The desktop's own checker, where the machine has it (desktop-file-utils).
  if (fs::exists("/usr/bin/desktop-file-validate")) {
    const ProcessResult check = RunProcess({"/usr/bin/desktop-file-validate", desktop}, "", 20);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(check.out + check.err, "");
  }
  // Each icon is an RGBA PNG as large as its folder says.
  for (int size : IconSizes()) {
    const std::string side = std::to_string(size);
    SCOPED_TRACE(side);
    const std::string png =
        ReadFile(kRoot / ("usr/share/icons/hicolor/" + side + "x" + side + "/apps/slingward.png"));
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    auto be32 = [&](size_t at) {
      return (static_cast<unsigned char>(png[at]) << 24) |
             (static_cast<unsigned char>(png[at + 1]) << 16) |
             (static_cast<unsigned char>(png[at + 2]) << 8) |
             static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(be32(16), size);
    EXPECT_EQ(be32(20), size);
    EXPECT_EQ(png[24], 8);  // bits per channel
    EXPECT_EQ(png[25], 6);  // RGBA
  }
}

// The program's state stays running (not a zombie) as long as /proc says so.
bool Running(int pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST(InstalledGame, TheLauncherStartsItInThePlayersFolderWhereItFindsItsDataAndF4EndsIt) {
  ASSERT_TRUE(UseTestDisplay()) << "no test display";
  // Started through the launcher for a player whose home is a scratch folder: the program
  // runs in the player's state folder, finds its data through the link beside it, and shows
  // the window icon from there.
  ScratchFolder home;
  ASSERT_FALSE(home.path().empty());
  ChildProcess game({kRoot / "usr/games/slingward"},
                    {"ALSOFT_DRIVERS=null", "HOME=" + home.path().string(),
                     "XDG_STATE_HOME=", "SLINGWARD_SCORE_HOST=127.0.0.1:1"});
  ASSERT_TRUE(game.started());

  const X11WindowInfo window = WaitForWindow("Slingward", 30);
  ASSERT_NE(window.id, 0u) << "no window: " << game.Wait(1).err;
  const fs::path state = home.path() / ".local/state/slingward";
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(game.pid()) + "/cwd"), state);
  EXPECT_GT(WindowCardinals(window.id, "_NET_WM_ICON").size(), 32u * 32u);

  // It stays up through its loading screen, when every data file is read.
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(Running(game.pid())) << game.Wait(1).err;
    usleep(100 * 1000);
  }
  const ProcessResult key =
      RunProcess({"/usr/bin/xdotool", "key", "--window", std::to_string(window.id), "F4"}, "", 20);
  ASSERT_EQ(key.status, 0) << key.err;
  const ProcessResult result = game.Wait(20);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 0);
  // A data file it could not read would be named with its reason, "missing" for one not there.
  EXPECT_EQ(result.err.find("missing"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("slingward: data/"), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
}

TEST(InstalledScores, AnswersTheGameOnItsPortAndStopsOnSigterm) {
  ScratchFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const fs::path db = folder.path() / "scores.sqlite", log = folder.path() / "service.log";
  // Its standard error goes to a file read while it runs: the port it picked is named there.
  ChildProcess service(
      {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$SERVICE_LOG\"", kRoot / "usr/bin/slingward-scores",
       "--bind", "127.0.0.1", "--port", "0", "--db", db},
      {"SERVICE_LOG=" + log.string()});
  ASSERT_TRUE(service.started());
  const std::string listening = "listening on 127.0.0.1:";
  int port = 0;
  for (int i = 0; i < 200 && port == 0; ++i) {
    const std::string text = ReadFile(log);
    const size_t at = text.find(listening);
    if (at != std::string::npos && text.find(',', at) != std::string::npos) {
      port = std::atoi(text.c_str() + at + listening.size());
    } else {
      usleep(50 * 1000);
    }
  }
  ASSERT_GT(port, 0) << ReadFile(log);

  const HttpAnswer submitted = Get(port, SubmissionTarget(OneScore(7, "Packaged", 2, 1230, 20)));
  EXPECT_EQ(submitted.status, 200) << submitted.head << submitted.body;
  EXPECT_NE(submitted.body.find("Packaged"), std::string::npos) << submitted.body;
  const HttpAnswer boards = Get(port, "/Scores.php?Game=0522");
  EXPECT_EQ(boards.status, 200);
  EXPECT_NE(boards.body.find("Packaged"), std::string::npos) << boards.body;

  service.Signal(SIGTERM);
  const ProcessResult result = service.Wait(20);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(ReadFile(log).find("slingward-scores: stopped"), std::string::npos) << ReadFile(log);
  EXPECT_TRUE(fs::is_regular_file(db));
}

}  // namespace
