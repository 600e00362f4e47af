// The game's launcher, /usr/games/slingward, for players whose home is a scratch folder: the
// state folder it makes and starts the program in, and the state file of an earlier version
// it moves there once. A stand-in beside the packaged launcher takes the program's place and
// reports where it was started and with what.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/package/package_support.h"

namespace {

class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    // The packaged launcher in a tree of the packages' shape, with the stand-in program.
    launcher_ = folder_.path() / "usr/games/slingward";
    fs::create_directories(launcher_.parent_path());
    fs::copy_file(kRoot / "usr/games/slingward", launcher_);
    WriteFile(folder_.path() / "usr/lib/games/slingward/slingward",
              "#!/bin/sh\necho \"started in $(pwd) with $#: $*\"\n", fs::perms(0755));
    home_ = folder_.path() / "home";
    fs::create_directories(home_);
  }

  ProcessResult Start(const std::string& xdg_state_home) {
    return RunProcess({"/usr/bin/env", "HOME=" + home_.string(), "XDG_STATE_HOME=" + xdg_state_home,
                       launcher_, "--one", "two words"},
                      "", 20);
  }

  ScratchFolder folder_;
  fs::path launcher_, home_;
};

TEST_F(Launcher, StartsTheGameInThePlayersPrivateStateFolder) {
  const struct {
    std::string xdg_state_home;  // as set for the launcher
    std::string folder;          // where the game must run, under the scratch folder
  } cases[] = {
      {"", "home/.local/state/slingward"},
      {"relative/state", "home/.local/state/slingward"},  // not absolute: ignored
      {"@/xdg", "xdg/slingward"},                         // @ is the scratch folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("XDG_STATE_HOME=" + c.xdg_state_home);
    std::string xdg = c.xdg_state_home;
    if (!xdg.empty() && xdg[0] == '@') xdg = folder_.path().string() + xdg.substr(1);
    const fs::path state = folder_.path() / c.folder;
    for (int start = 0; start < 2; ++start) {  // the second start finds the folder made
      const ProcessResult result = Start(xdg);
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.err, "");
      // The program itself, with the arguments as they were given.
      EXPECT_EQ(result.out, "started in " + state.string() + " with 2: --one two words\n");
      struct stat info = {};
      ASSERT_EQ(stat(state.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0700u);
    }
    // Nothing was written into the home folder itself.
    for (const auto& entry : fs::directory_iterator(home_)) {
      EXPECT_EQ(entry.path().filename(), ".local") << entry.path();
    }
  }
}

TEST_F(Launcher, AnEarlierVersionsStateFileIsMovedOnceAndNeverOverAnother) {
  const fs::path old = home_ / ".tandemstate";
  const fs::path state = home_ / ".local/state/slingward/.tandemstate";
  // The first start moves it, with its contents.
  WriteFile(old, "KOVA_v2.0|earlier|", fs::perms(0600));
  EXPECT_EQ(Start("").status, 0);
  EXPECT_FALSE(fs::exists(old));
  EXPECT_EQ(ReadFile(state), "KOVA_v2.0|earlier|");
  // One that appears later (an older version started again) is left where it is: the state
  // folder's own file is the player's.
  WriteFile(old, "KOVA_v2.0|later|", fs::perms(0600));
  EXPECT_EQ(Start("").status, 0);
  EXPECT_EQ(ReadFile(old), "KOVA_v2.0|later|");
  EXPECT_EQ(ReadFile(state), "KOVA_v2.0|earlier|");
  // A link named like it is not followed out of the home folder.
  fs::remove(old);
  fs::remove(state);
  WriteFile(folder_.path() / "elsewhere", "KOVA_v2.0|linked|");
  fs::create_symlink(folder_.path() / "elsewhere", old);
  EXPECT_EQ(Start("").status, 0);
  EXPECT_FALSE(fs::exists(state));
  EXPECT_TRUE(fs::is_symlink(old));
}

TEST_F(Launcher, WithoutAHomeItSaysSoAndStartsNothing) {
  const ProcessResult result =
      RunProcess({"/usr/bin/env", "-u", "HOME", "-u", "XDG_STATE_HOME", launcher_}, "", 20);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "slingward: HOME is not set, so there is no folder to keep the scores in\n");
}

}  // namespace
