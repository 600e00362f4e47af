// The score service's maintainer scripts run for real, against stand-ins on PATH that record
// every command they are given: deb-systemd-helper (which keeps the enabled state in a scratch
// folder, as the real one keeps its state file and links), deb-systemd-invoke, systemctl, and
// the commands that would change this machine (users, folders, file removal). The scripts ask
// whether systemd runs by looking for /run/systemd/system: the copies run here look in a
// scratch folder instead, which has it or not as the case wants, whatever this machine runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/package/package_support.h"

namespace {

const fs::path kControl = kOut / "control" / kScores;

// A recorder: appends its name and arguments to $FAKE_LOG, then does `then`.
std::string Recorder(const std::string& name, const std::string& then = "exit 0") {
  return "#!/bin/sh\necho \"" + name + " $*\" >>\"$FAKE_LOG\"\n" + then + "\n";
}

class MaintainerScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    bin_ = folder_.path() / "bin";
    state_ = folder_.path() / "state";
    log_ = folder_.path() / "log";
    fs::create_directories(state_);
    const fs::perms exec = fs::perms(0755);
    // The enabled state: "state" once the package has handled the unit, "enabled" while its
    // link exists. was-enabled holds for a unit never handled, or one still enabled.
    WriteFile(bin_ / "deb-systemd-helper",
              Recorder("deb-systemd-helper",
                       "[ \"$1\" = --quiet ] && shift\n"
                       "case $1 in\n"
                       "  was-enabled) [ ! -e \"$FAKE_STATE/state\" ] || "
                       "[ -e \"$FAKE_STATE/enabled\" ] ;;\n"
                       "  enable) : >\"$FAKE_STATE/state\"; : >\"$FAKE_STATE/enabled\" ;;\n"
                       "  update-state) : >\"$FAKE_STATE/state\" ;;\n"
                       "  purge) /bin/rm -f \"$FAKE_STATE/state\" \"$FAKE_STATE/enabled\" ;;\n"
                       "esac"),
              exec);
    // getent finds no user or group, so the scripts create them.
    WriteFile(bin_ / "getent", Recorder("getent", "exit 2"), exec);
    for (const char* name : {"deb-systemd-invoke", "systemctl", "adduser", "addgroup", "useradd",
                             "groupadd", "mkdir", "chown", "chmod", "rm", "rmdir"}) {
      WriteFile(bin_ / name, Recorder(name), exec);
    }
    // The scripts as packaged, but for where they look for a running systemd.
    for (const char* script : {"postinst", "prerm", "postrm"}) {
      std::string text = ReadFile(kControl / script);
      const std::string run = "/run/systemd/system";
      const std::string staged = (folder_.path() / "run/systemd/system").string();
      size_t uses = 0;
      for (size_t at = text.find(run); at != std::string::npos; at = text.find(run, at)) {
        text.replace(at, run.size(), staged);
        at += staged.size();
        ++uses;
      }
      // Each of them asks: prerm and postrm before acting, postinst before starting.
      EXPECT_GE(uses, 1u) << script;
      WriteFile(folder_.path() / "scripts" / script, text, fs::perms(0755));
    }
  }

  // Runs a maintainer script with the stand-ins first on PATH and gives the commands it ran,
  // one a line; `systemd` says whether systemd runs.
  std::vector<std::string> Run(const std::string& script, const std::vector<std::string>& args,
                               bool systemd) {
    fs::remove(log_);
    fs::remove_all(folder_.path() / "run");
    if (systemd) fs::create_directories(folder_.path() / "run/systemd/system");
    std::vector<std::string> argv = {"/usr/bin/env",
                                     "-u",
                                     "DPKG_ROOT",
                                     "PATH=" + bin_.string() + ":/usr/sbin:/usr/bin:/sbin:/bin",
                                     "FAKE_LOG=" + log_.string(),
                                     "FAKE_STATE=" + state_.string()};
    argv.push_back("/bin/sh");
    argv.push_back((folder_.path() / "scripts" / script).string());
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult result = RunProcess(argv, "", 30);
    EXPECT_EQ(result.status, 0) << script << ": " << result.out << result.err;
    return Lines(ReadFile(log_));
  }

  // The commands of `log` that start with `prefix`.
  static std::vector<std::string> Calls(const std::vector<std::string>& log,
                                        const std::string& prefix) {
    std::vector<std::string> calls;
    for (const std::string& line : log) {
      if (line.rfind(prefix, 0) == 0) calls.push_back(line);
    }
    return calls;
  }

  ScratchFolder folder_;
  fs::path bin_, state_, log_;
};

const std::string kUnit = "slingward-scores.service";

TEST_F(MaintainerScripts, AreShellAndOnlyTheServiceHasThem) {
  for (const char* script : {"postinst", "prerm", "postrm"}) {
    SCOPED_TRACE(script);
    EXPECT_FALSE(fs::exists(kOut / "control" / kGame / script));
    const fs::path path = kControl / script;
    ASSERT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(Lines(ReadFile(path)).at(0), "#!/bin/sh");
    const ProcessResult syntax = RunProcess({"/bin/sh", "-n", path}, "", 20);
    EXPECT_EQ(syntax.status, 0) << syntax.err;
  }
}

TEST_F(MaintainerScripts, TheServiceIsEnabledOnFirstInstallAndAnAdministratorsDisableIsKept) {
  const struct {
    const char* what;
    bool systemd;
    std::vector<std::string> args;
    bool disable_before;              // the administrator removed the unit's link
    std::vector<std::string> helper;  // deb-systemd-helper calls, in order
    std::vector<std::string> invoke;  // deb-systemd-invoke calls
  } cases[] = {
      {"first install in an image build (no systemd running)",
       false,
       {"configure"},
       false,
       {"unmask " + kUnit, "--quiet was-enabled " + kUnit, "enable " + kUnit},
       {}},
      {"upgrade in an image build",
       false,
       {"configure", "0.9.0"},
       false,
       {"unmask " + kUnit, "--quiet was-enabled " + kUnit, "enable " + kUnit},
       {}},
      {"upgrade after the administrator disabled it",
       false,
       {"configure", "0.9.0"},
       true,
       {"unmask " + kUnit, "--quiet was-enabled " + kUnit, "update-state " + kUnit},
       {}},
      {"first install on a running system",
       true,
       {"configure"},
       false,
       {"unmask " + kUnit, "--quiet was-enabled " + kUnit, "enable " + kUnit},
       {"start " + kUnit}},
      {"upgrade on a running system",
       true,
       {"configure", "0.9.0"},
       false,
       {"unmask " + kUnit, "--quiet was-enabled " + kUnit, "enable " + kUnit},
       {"restart " + kUnit}},
      {"upgrade on a running system after the administrator disabled it",
       true,
       {"configure", "0.9.0"},
       true,
       {"unmask " + kUnit, "--quiet was-enabled " + kUnit, "update-state " + kUnit},
       {"restart " + kUnit}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The state the case starts from: a first install has none; an upgrade follows an
    // install that enabled the unit, then perhaps `systemctl disable`.
    fs::remove_all(state_);
    fs::create_directories(state_);
    if (c.args.size() > 1) {
      WriteFile(state_ / "state", "");
      if (!c.disable_before) WriteFile(state_ / "enabled", "");
    }
    const std::vector<std::string> log = Run("postinst", c.args, c.systemd);

    std::vector<std::string> helper;
    for (const std::string& call : Calls(log, "deb-systemd-helper ")) {
      helper.push_back(call.substr(std::string("deb-systemd-helper ").size()));
    }
    EXPECT_EQ(helper, c.helper);
    std::vector<std::string> invoke;
    for (const std::string& call : Calls(log, "deb-systemd-invoke ")) {
      invoke.push_back(call.substr(std::string("deb-systemd-invoke ").size()));
    }
    EXPECT_EQ(invoke, c.invoke);
    // systemctl only ever reloads systemd's view of the unit files, and only where it runs.
    EXPECT_EQ(Calls(log, "systemctl"),
              c.systemd ? std::vector<std::string>{"systemctl --system daemon-reload"}
                        : std::vector<std::string>{});
    // The state the next upgrade will see: disabled stays disabled.
    EXPECT_EQ(fs::exists(state_ / "enabled"), !c.disable_before);
    // The system user and its folder, private to it.
    EXPECT_EQ(Calls(log, "addgroup"),
              std::vector<std::string>{"addgroup --system --quiet slingward"});
    ASSERT_EQ(Calls(log, "adduser").size(), 1u);
    EXPECT_NE(Calls(log, "adduser")[0].find("--system"), std::string::npos);
    EXPECT_EQ(Calls(log, "chown"),
              std::vector<std::string>{"chown slingward:slingward /var/lib/slingward"});
    EXPECT_EQ(Calls(log, "chmod"), std::vector<std::string>{"chmod 0750 /var/lib/slingward"});
  }
}

TEST_F(MaintainerScripts, RemovalStopsTheServiceAndPurgeForgetsItAndDeletesTheDatabase) {
  const struct {
    const char* script;
    std::vector<std::string> args;
    bool systemd;
    std::vector<std::string> expected;  // every command run, in order
  } cases[] = {
      {"prerm", {"remove"}, true, {"deb-systemd-invoke stop " + kUnit}},
      {"prerm", {"remove"}, false, {}},
      // An upgrade leaves the service running until the new postinst restarts it.
      {"prerm", {"upgrade", "1.0.0"}, true, {}},
      {"postrm", {"remove"}, true, {"systemctl --system daemon-reload"}},
      {"postrm", {"remove"}, false, {}},
      {"postrm",
       {"purge"},
       false,
       {"deb-systemd-helper purge " + kUnit,
        "rm -f /var/lib/slingward/scores.sqlite /var/lib/slingward/scores.sqlite-wal "
        "/var/lib/slingward/scores.sqlite-shm /var/lib/slingward/scores.sqlite-journal",
        "rmdir /var/lib/slingward"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.script) + " " + c.args[0] + (c.systemd ? " (systemd)" : ""));
    std::vector<std::string> expected = c.expected;
    // The purge forgets the unit only through the helper installed where it is expected.
    if (!fs::exists("/usr/bin/deb-systemd-helper") && !expected.empty() &&
        expected[0].rfind("deb-systemd-helper", 0) == 0) {
      expected.erase(expected.begin());
    }
    EXPECT_EQ(Run(c.script, c.args, c.systemd), expected);
  }
}

}  // namespace
