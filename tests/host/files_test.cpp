// Program paths, whole-file loading, the state file (its encoding and its all-or-nothing
// replacement), the local date, and handing URLs to the desktop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "host/game.h"
#include "host/platform.h"
#include "tests/support/string_print.h"

namespace fs = std::filesystem;

namespace {

// [SECTION] Path mapping

TEST(HostPaths, MapFilePath) {
  const String app("/opt/slingward");
  const struct {
    const char* path;
    const char* file;
  } cases[] = {
      {"tandem://data/sfx/01.wav", "/opt/slingward/data/sfx/01.wav"},
      {"tandem://data/", "/opt/slingward/data/"},
      {"tandem://internal/save.txt", "/opt/slingward/internal/save.txt"},
      {"tandem://external/x/y", "/opt/slingward/external/x/y"},
      {"tandem://other/x", ""},
      {"tandem:data/x", ""},
      {"tandem://DATA/x", ""},  // roots are case-sensitive
      {"./x.txt", "./x.txt"},
      {"x.txt", "x.txt"},
      {"/abs/x.txt", "/abs/x.txt"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KXMapFilePath(String(c.path), app), String(c.file)) << c.path;
  }
}

TEST(HostPaths, FileNamesKeepTheirBytesThroughStrings) {
  const struct {
    const char* name;
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {"plain", "/opt/slingward", u"/opt/slingward"},
      {"UTF-8", "/home/Ren\xC3\xA9", u"/home/Ren\u00e9"},
      {"four-byte UTF-8 as a pair", "/g/\xF0\x9F\x8E\xAE", u"/g/\U0001F3AE"},
      {"Latin-1", "/caf\xE9/x", u"/caf\xDCE9/x"},
      {"overlong", "\xC0\xAF", u"\xDCC0\xDCAF"},
      {"an encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
      {"cut short at the end", "a\xE2\x82", u"a\xDCE2\xDC82"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
      {"0xFF", "\xFF", u"\xDCFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const String name = KXFileNameString(c.bytes);
    EXPECT_EQ(name, String(c.units.data(), static_cast<int>(c.units.size())));
    EXPECT_EQ(KXFileNameBytes(name), c.bytes);
  }
}

TEST(HostPaths, FixDataPath) {
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"font.png", "tandem://data/font.png"},
      {"tandem://data/a.png", "tandem://data/a.png"},
      {"C:/a.png", "C:/a.png"},
      {"/a.png", "/a.png"},
      {"./a.png", "./a.png"},
      {"a/b:/c.png", "tandem://data/a/b:/c.png"},  // a '/' before the ":/"
      {"a:b.png", "tandem://data/a:b.png"},
      {"../a.png", "tandem://data/../a.png"},
      {"", "tandem://data/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kx_data_FixDataPath(String(c.name)), String(c.path)) << c.name;
  }
}

// [SECTION] Files in a temporary working directory

// Runs each test in a fresh temporary directory that is also the working directory, where
// the state file lives.
class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kx_files_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir_ = pattern;
    old_cwd_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }

  static void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs `body` in a child process (for limits and identities that must not touch the test
  // process) and returns its exit status.
  template <class Body>
  static int InChild(Body body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  KXGame host;
  fs::path dir_, old_cwd_;
};

TEST_F(HostFilesTest, StateRoundTripsAsUtf8OneUnitAtATime) {
  const struct {
    const char* name;
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {"e acute", u"\u00e9", "\xC3\xA9"},
      {"empty", u"", ""},
      {"record", u"KOVA_v2.0|Ren\u00e9|\u20ac5",
       "KOVA_v2.0|Ren\xC3\xA9|\xE2\x82\xAC"
       "5"},
      {"lone surrogate", u"a\xD800z", "a\xED\xA0\x80z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const String state(c.text.data(), static_cast<int>(c.text.size()));
    EXPECT_EQ(host.SaveState(state), 0);
    EXPECT_EQ(ReadBytes(".tandemstate"), c.bytes);
    EXPECT_EQ(host.LoadState(), state);
  }
  // Nothing but the state file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(HostFilesTest, StateFilesOfOtherEncodingsAreRead) {
  const struct {
    const char* name;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"UTF-16 LE",
       std::string("\xFF\xFE"
                   "A\0\xE9\0",
                   6),
       u"A\u00e9"},
      {"UTF-16 BE", std::string("\xFE\xFF\0A\0\xE9", 6), u"A\u00e9"},
      {"UTF-8 with mark", "\xEF\xBB\xBFh\xC3\xA9", u"h\u00e9"},
      {"single bytes", "caf\xE9", u"caf\u00e9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(".tandemstate", c.bytes);
    EXPECT_EQ(host.LoadState(), String(c.text.data(), static_cast<int>(c.text.size())));
  }
}

TEST_F(HostFilesTest, MissingStateIsEmptyAndSaysNothing) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(host.LoadState(), String());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(HostFilesTest, AStateThatIsNoRegularFileIsNotReadAndIsReplacedOnSave) {
  const struct {
    const char* name;
    void (*make)();
    const char* problem;
  } cases[] = {
      {"FIFO", [] { ASSERT_EQ(mkfifo(".tandemstate", 0600), 0); }, "not a regular file"},
      {"link to /dev/zero", [] { ASSERT_EQ(symlink("/dev/zero", ".tandemstate"), 0); },
       "not a regular file"},
      {"folder", [] { ASSERT_TRUE(fs::create_directory(".tandemstate")); }, "a folder, not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(".tandemstate");
    c.make();
    testing::internal::CaptureStderr();
    EXPECT_EQ(host.LoadState(), String());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind(std::string("slingward: ./.tandemstate: ") + c.problem, 0), 0u) << err;
    EXPECT_NE(err.find("; starting without the saved state\n"), std::string::npos) << err;
    // Saving puts a regular file in its place (a folder stays, and the save fails).
    const bool folder = fs::is_directory(".tandemstate");
    EXPECT_EQ(host.SaveState(String("KOVA_v2.0|new")), folder ? -1 : 0);
    if (!folder) {
      EXPECT_EQ(host.LoadState(), String("KOVA_v2.0|new"));
    }
  }
}

TEST_F(HostFilesTest, AStateFileOverSixteenMebibytesIsReadUpToThemAndSaidSo) {
  // A whole record followed by more than the limit allows: what lies within the limit is the
  // state, and a save puts the record back on its own.
  const std::string record = "KOVA_v2.0|7|7|Name|";
  constexpr int64_t kLimit = int64_t{16} << 20, kSize = int64_t{17} << 20;
  const struct {
    const char* name;
    char padding;
  } cases[] = {{"zero bytes", '\0'}, {"spaces", ' '}, {"separators", '|'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(".tandemstate", record + std::string(size_t(kSize) - record.size(), c.padding));
    testing::internal::CaptureStderr();
    const String state = host.LoadState();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "slingward: ./.tandemstate: larger than 16 MiB (17825792 bytes); only its first "
              "16 MiB are read\n");
    ASSERT_EQ(state.Length(), kLimit);
    EXPECT_EQ(state.Slice(0, int(record.size())), String(record.c_str()));
    EXPECT_EQ(state[int(kLimit) - 1], c.padding);
    EXPECT_EQ(host.SaveState(String(record.c_str())), 0);
    EXPECT_EQ(ReadBytes(".tandemstate"), record);
  }
}

TEST_F(HostFilesTest, OnlyRegularFilesAreOpenedAndWholeFilesAreReadUpToTheLimit) {
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", "zero"), 0);
  WriteBytes("small.txt", "caf\xC3\xA9");
  WriteBytes("huge.bin", "");
  ASSERT_EQ(truncate("huge.bin", (int64_t{64} << 20) + 1), 0);
  // Neither a FIFO without a writer nor a device is opened, for reading or for writing, so
  // nothing waits and nothing reads without end.
  for (const char* name : {"fifo", "zero"}) {
    SCOPED_TRACE(name);
    for (const char* mode : {"rb", "wb", "ab", "r+b"}) {
      EXPECT_EQ(host.OpenFile(String(name), String(mode)), nullptr) << mode;
    }
    int length = -1;
    EXPECT_EQ(host.LoadData(String(name), &length), nullptr);
    EXPECT_EQ(host.LoadString(String(name)), String());
  }
  EXPECT_EQ(host.LoadString(String("small.txt")), String(u"caf\u00e9", 4));
  // A file over 64 MiB opens, but is not read whole.
  FILE* huge = host.OpenFile(String("huge.bin"), String("rb"));
  ASSERT_NE(huge, nullptr);
  std::fclose(huge);
  int length = -1;
  EXPECT_EQ(host.LoadData(String("huge.bin"), &length), nullptr);
  EXPECT_EQ(host.LoadString(String("huge.bin")), String());
  // Writing modes create, truncate, append and update as the C library's do.
  EXPECT_EQ(host.OpenFile(String("made.txt"), String("r+b")), nullptr);  // not made
  for (const auto& [mode, text, after] : {std::tuple{"wb", "new", "new"},
                                          {"ab", "+more", "new+more"},
                                          {"r+b", "N", "New+more"},
                                          {"wb", "x", "x"}}) {
    SCOPED_TRACE(mode);
    FILE* file = host.OpenFile(String("made.txt"), String(mode));
    ASSERT_NE(file, nullptr);
    std::fputs(text, file);
    std::fclose(file);
    EXPECT_EQ(ReadBytes("made.txt"), after);
  }
}

TEST_F(HostFilesTest, SaveIntoReadOnlyDirectoryFailsAndKeepsTheOldFile) {
  const std::string old_state = "KOVA_v2.0|old record";
  WriteBytes(".tandemstate", old_state);
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  const int result = InChild([&] {
    // The superuser writes anywhere; save as an ordinary user.
    if (geteuid() == 0 && setuid(65534) != 0) return 100;
    return -host.SaveState(String("new record"));
  });
  EXPECT_EQ(result, 1) << "SaveState should return -1";
  EXPECT_EQ(ReadBytes(".tandemstate"), old_state);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(HostFilesTest, AWritableStateFileInAFolderThatRefusesNewFilesIsRewrittenInPlace) {
  const std::string longer = "KOVA_v2.0|an old record, longer than the new one";
  const struct {
    const char* name;
    std::string old_state, new_state;
    int result;
    std::string after;
  } cases[] = {
      {"a shorter record", longer, "KOVA_v2.0|new", 0, "KOVA_v2.0|new"},
      {"a longer record", "KOVA_v2.0|old", longer, 0, longer},
      {"the same length", "KOVA_v2.0|abc", "KOVA_v2.0|xyz", 0, "KOVA_v2.0|xyz"},
      {"an empty state", "KOVA_v2.0|old", "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::permissions(dir_, fs::perms::all);
    WriteBytes(".tandemstate", c.old_state);
    ASSERT_EQ(link(".tandemstate", "second-name"), 0);  // a hard link sees the same file
    // The player owns the file and may write it, but not the folder (root's, 0555).
    ASSERT_EQ(chown(".tandemstate", 65534, 65534), 0);
    ASSERT_EQ(chmod(".tandemstate", 0640), 0);
    struct stat before;
    ASSERT_EQ(stat(".tandemstate", &before), 0);
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
    const int result = InChild([&] {
      if (setgid(65534) != 0 || setuid(65534) != 0) return 100;
      return -host.SaveState(String(c.new_state.c_str()));
    });
    EXPECT_EQ(result, -c.result);
    EXPECT_EQ(ReadBytes(".tandemstate"), c.after);
    EXPECT_EQ(ReadBytes("second-name"), c.after);
    struct stat after;
    ASSERT_EQ(stat(".tandemstate", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    // Nothing else was made beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
    fs::permissions(dir_, fs::perms::all);
    fs::remove("second-name");
  }
}

TEST_F(HostFilesTest, ARewriteInPlaceThatTheDiskCutsShortPutsTheOldRecordBack) {
  const std::string old_state = "KOVA_v2.0|the old record, forty bytes long";
  WriteBytes(".tandemstate", old_state);
  ASSERT_EQ(chown(".tandemstate", 65534, 65534), 0);
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  const int result = InChild([&] {
    // The disk takes a file of at most 48 bytes: the longer new record stops there.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{48, 48};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
    if (setgid(65534) != 0 || setuid(65534) != 0) return 101;
    return -host.SaveState(String("KOVA_v2.0|a new record that does not fit in 48 bytes"));
  });
  EXPECT_EQ(result, 2) << "SaveState should return -2";
  EXPECT_EQ(ReadBytes(".tandemstate"), old_state);
}

TEST_F(HostFilesTest, AFailedSaveIsSaidOnceUntilItsReasonChangesOrASaveSucceeds) {
  // The player owns the folder and changes what it allows between saves; each failure's line
  // goes to a file that stands for standard error.
  ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
  const std::string err_path = dir_.string() + ".err";
  const int result = InChild([&] {
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0 || dup2(err, 2) < 0) return 100;
    if (setgid(65534) != 0 || setuid(65534) != 0) return 101;
    const char* folder = ".";
    const struct {
      mode_t folder, file;  // 0: the file is left as it is
      int result;
    } steps[] = {
        {0555, 0, -1},     // no file, and none can be made: said
        {0555, 0, -1},     // the same again: not said
        {0755, 0, 0},      // saved
        {0555, 0, 0},      // saved in place
        {0555, 0444, -1},  // the file may not be written: said
        {0755, 0444, -1},  // the same reason: not said
        {0755, 0644, 0},   // saved
        {0755, 0444, -1},  // after a success: said again
    };
    for (const auto& step : steps) {
      if (chmod(folder, step.folder) != 0) return 102;
      if (step.file != 0 && chmod(".tandemstate", step.file) != 0) return 103;
      if (host.SaveState(String("KOVA_v2.0|record")) != step.result) return 104;
    }
    return 0;
  });
  EXPECT_EQ(result, 0);
  const std::string refused = "slingward: ./.tandemstate: not saved: the folder " + dir_.string() +
                              " refuses new files (Permission denied), and there is no file to "
                              "write in place\n";
  const std::string unwritable =
      "slingward: ./.tandemstate: not saved: cannot be written: Permission denied\n";
  EXPECT_EQ(ReadBytes(err_path), refused + unwritable + unwritable);
  fs::remove(err_path);
}

TEST_F(HostFilesTest, AStateFileThatIsALinkIsSavedThroughToItsTarget) {
  fs::create_directory("saves");
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it points to
    const char* target;                                      // the file that gets the record
    bool existed;
  } cases[] = {
      {"relative link", {{".tandemstate", "saves/slot.state"}}, "saves/slot.state", true},
      {"absolute link", {{".tandemstate", "ABS/saves/slot.state"}}, "saves/slot.state", true},
      {"chain, relative to each link's folder",
       {{".tandemstate", "saves/hop"}, {"saves/hop", "slot.state"}},
       "saves/slot.state",
       true},
      {"link to a file not made yet",
       {{".tandemstate", "saves/new.state"}},
       "saves/new.state",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(c.target);
    if (c.existed) WriteBytes(c.target, "KOVA_v2.0|old");
    for (const auto& [link, to] : c.links) {
      fs::remove(link);
      const std::string dest = to.rfind("ABS/", 0) == 0 ? (dir_ / to.substr(4)).string() : to;
      ASSERT_EQ(symlink(dest.c_str(), link.c_str()), 0);
    }
    EXPECT_EQ(host.SaveState(String("KOVA_v2.0|new")), 0);
    EXPECT_EQ(ReadBytes(c.target), "KOVA_v2.0|new");
    for (const auto& [link, to] : c.links) EXPECT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_EQ(host.LoadState(), String("KOVA_v2.0|new"));
    // No temporary file is left beside the target.
    for (const auto& entry : fs::directory_iterator("saves")) {
      EXPECT_EQ(entry.path().filename().string().find(".state."), std::string::npos)
          << entry.path();
    }
    for (const auto& [link, to] : c.links) fs::remove(link);
  }
}

TEST_F(HostFilesTest, AStateFileThatCannotBeWrittenIsLeftAloneAndItsModeIsKept) {
  const std::string old_state = "KOVA_v2.0|old record";
  WriteBytes(".tandemstate", old_state);
  ASSERT_EQ(chmod(".tandemstate", 0444), 0);
  const bool superuser = geteuid() == 0;
  if (superuser) {
    // Saved below as an ordinary user, who owns the file and may write in the folder.
    ASSERT_EQ(chown(".tandemstate", 65534, 65534), 0);
    fs::permissions(dir_, fs::perms::all);
  }
  const int result = InChild([&] {
    if (superuser && setuid(65534) != 0) return 100;
    return -host.SaveState(String("KOVA_v2.0|new record"));
  });
  EXPECT_EQ(result, 1) << "SaveState should return -1, as a plain write would";
  EXPECT_EQ(ReadBytes(".tandemstate"), old_state);
  EXPECT_EQ(fs::status(".tandemstate").permissions(),
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  // A writable file is replaced with its permissions as they were, not as new files get them.
  ASSERT_EQ(chmod(".tandemstate", 0600), 0);
  EXPECT_EQ(host.SaveState(String("KOVA_v2.0|new record")), 0);
  EXPECT_EQ(ReadBytes(".tandemstate"), "KOVA_v2.0|new record");
  EXPECT_EQ(fs::status(".tandemstate").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(HostFilesTest, ShortWriteReturnsMinusTwoAndKeepsTheOldFile) {
  const std::string old_state = "KOVA_v2.0|old record that is the one to keep";
  WriteBytes(".tandemstate", old_state);
  const int result = InChild([&] {
    // A file size limit makes the disk take only the first few bytes of the new record.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{8, 8};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
    return -host.SaveState(String("KOVA_v2.0|a new record longer than eight bytes"));
  });
  EXPECT_EQ(result, 2) << "SaveState should return -2";
  EXPECT_EQ(ReadBytes(".tandemstate"), old_state);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(HostFilesTest, ASaveRemovesOnlyTheMarkedFilesKilledWritersLeft) {
  // The process id of a child that has ended, and so runs no more.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const std::string mine = std::to_string(getpid()), dead = std::to_string(gone);
  const std::string marked = ".tandemstate.~unfinished-save~";
  const struct {
    std::string name;
    bool stays;
  } files[] = {
      {marked + dead + ".a1B2c3", false},
      {marked + mine + ".zzzzzz", true},  // a writer that still runs
      {marked + "1.abcdef", true},        // init never ends
      {marked + dead + ".abc", true},     // not a temporary file's tail
      {marked + dead + ".ab-cd!", true},
      {marked + "x" + dead + ".abcdef", true},
      // Files of the player's own, whatever their names look like.
      {".tandemstate.20250101.backup", true},
      {".tandemstate." + dead + ".a1B2c3", true},
      {".other.~unfinished-save~" + dead + ".abcdef", true},
      {"tandemstate.~unfinished-save~" + dead + ".abcdef", true},
  };
  for (const auto& f : files) WriteBytes(f.name, "left");
  fs::create_directory(marked + dead + ".folder");
  EXPECT_EQ(InChild([&] { return host.SaveState(String("KOVA_v2.0|saved")); }), 0);
  EXPECT_EQ(ReadBytes(".tandemstate"), "KOVA_v2.0|saved");
  for (const auto& f : files) EXPECT_EQ(fs::exists(f.name), f.stays) << f.name;
  EXPECT_TRUE(fs::is_directory(marked + dead + ".folder"));
}

TEST_F(HostFilesTest, LoadDataReadsWholeFilesAndCountsTheirBytes) {
  std::string bytes;
  for (int i = 0; i < 10000; ++i) bytes += static_cast<char>(i * 7);  // several 4096 pieces
  WriteBytes("blob.bin", bytes);
  const int64_t before = gc_ext_new_bytes.load();
  int length = -1;
  unsigned char* data = host.LoadData(String("blob.bin"), &length);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(length, 10000);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), bytes);
  EXPECT_EQ(gc_ext_new_bytes.load() - before, 10000);
  std::free(data);

  WriteBytes("empty.bin", "");
  data = host.LoadData(String("empty.bin"), &length);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(length, 0);
  std::free(data);

  EXPECT_EQ(host.LoadData(String("missing.bin"), &length), nullptr);
  fs::create_directory("folder");
  EXPECT_EQ(host.LoadData(String("folder"), &length), nullptr);
  EXPECT_EQ(host.OpenFile(String("tandem://nowhere/x"), String("rb")), nullptr);
}

TEST_F(HostFilesTest, LoadStringDecodesAndMissingFilesAreEmpty) {
  WriteBytes("t.txt", "line\xC3\xA9");
  EXPECT_EQ(host.LoadString(String("t.txt")), String(u"line\u00e9", 5));
  EXPECT_EQ(host.LoadString(String("none.txt")), String());
}

TEST_F(HostFilesTest, ReadIntIsLittleEndianAndMinusOneWhenShort) {
  WriteBytes("ints.bin", std::string("\x01\x02\x03\x04\xFF\xFF\xFF\x7F\xAA\xBB", 10));
  FILE* f = std::fopen("ints.bin", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(readInt(f), 0x04030201);
  EXPECT_EQ(readInt(f), 0x7FFFFFFF);
  EXPECT_EQ(readInt(f), -1);  // two bytes left
  std::fclose(f);
}

// [SECTION] Date

TEST(HostDate, FillsOnlyTheArraysLength) {
  KXGame host;
  const time_t now = std::time(nullptr);
  tm local;
  localtime_r(&now, &local);

  Array<int> three(3);
  host.GetDate(three);
  EXPECT_EQ(three[0], local.tm_year + 1900);
  EXPECT_EQ(three[1], local.tm_mon + 1);
  EXPECT_EQ(three[2], local.tm_mday);

  Array<int> ten(10);
  for (int i = 0; i < 10; ++i) ten[i] = -5;
  host.GetDate(ten);
  EXPECT_GE(ten[0], 2000);
  EXPECT_TRUE(ten[1] >= 1 && ten[1] <= 12);
  EXPECT_TRUE(ten[3] >= 0 && ten[3] <= 23);
  EXPECT_TRUE(ten[5] >= 0 && ten[5] <= 60);
  EXPECT_EQ(ten[6], 0);
  for (int i = 7; i < 10; ++i) EXPECT_EQ(ten[i], -5) << i;

  host.GetDate(Array<int>());  // nothing to fill, nothing happens
}

// [SECTION] Opening URLs

TEST_F(HostFilesTest, UrlGoesToTheDesktopHandlerAsOneArgumentWithoutAShell) {
  // A stand-in handler that records its arguments, found first on PATH.
  WriteBytes("xdg-open",
             "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.tmp\n"
             "mv args.tmp args.txt\n");
  fs::permissions("xdg-open", fs::perms::owner_all);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir_.string() + ":" + old_path).c_str(), 1);
  const std::string url = "http://127.0.0.1/Scores.php?Game=1&Score=2;touch pwned $(id) 'q'";
  KXOpenUrlWithSystem(url);
  setenv("PATH", old_path.c_str(), 1);

  for (int i = 0; i < 500 && !fs::exists("args.txt"); ++i) usleep(10000);
  EXPECT_EQ(ReadBytes("args.txt"), url + "\n");
  EXPECT_FALSE(fs::exists("pwned"));
}

}  // namespace
