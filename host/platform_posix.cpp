// POSIX implementations of the host's operating-system seams.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "host/platform.h"

extern char** environ;

std::string KXExecutablePath() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);  // the link may have been cut short
  }
}

void KXSleepMillis(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

std::string KXErrorText(int error) {
  char buffer[128];
  return strerror_r(error, buffer, sizeof buffer);  // glibc's form: the text, in `buffer` or not
}

void KXOpenUrlWithSystem(const std::string& url) {
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return;
  // The handler may run for a long time (a browser it starts may stay); reap it off the main
  // thread so that it never lingers as a zombie.
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

namespace {

// The permission bits a file newly made by fopen would get.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The folder part of a path, with its trailing '/'; "" for a bare name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where writing to `path` really goes: the file at the end of its chain of symbolic links,
// when that is a regular file or nothing yet. A link to anything else (a device, a folder, a
// loop) is `path` itself, so that it is replaced rather than written through.
std::string WriteTarget(const std::string& path) {
  constexpr int kMaxLinks = 40;  // the kernel's own limit on a chain of links
  std::string at = path;
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat info;
    if (lstat(at.c_str(), &info) != 0) return hops ? at : path;  // a link to a new file
    if (!S_ISLNK(info.st_mode)) return S_ISREG(info.st_mode) ? at : path;
    char target[PATH_MAX];
    const ssize_t n = readlink(at.c_str(), target, sizeof target);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) return path;
    at = target[0] == '/' ? std::string(target, static_cast<size_t>(n))
                          : FolderOf(at) + std::string(target, static_cast<size_t>(n));
  }
  return path;
}

// The temporary files of replacements: beside the file, its name, a marker no person would
// put in a file name, the writer's process id and a unique tail, so that one a killed writer
// left behind can be told from one a running writer still owns, and from any file of the
// player's own (".tandemstate.20250101.backup" is not one).
constexpr char kTempMarker[] = ".~unfinished-save~";
constexpr size_t kTempTail = 6;  // mkstemp's unique part: letters and digits

std::string TempPattern(const std::string& path) {
  return path + kTempMarker + std::to_string(getpid()) + ".XXXXXX";
}

// Whether `rest` (what follows the marker) is "<process id>.<tail>", and the process id.
bool ParseTempRest(const std::string& rest, pid_t* pid) {
  constexpr size_t kMaxPidDigits = 10;
  if (rest.size() < kTempTail + 2) return false;
  const size_t dot = rest.size() - kTempTail - 1;
  if (rest[dot] != '.' || dot > kMaxPidDigits || rest.find_first_not_of("0123456789") != dot) {
    return false;
  }
  for (size_t i = dot + 1; i < rest.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(rest[i]))) return false;
  }
  *pid = static_cast<pid_t>(std::stoll(rest.substr(0, dot)));
  return true;
}

// Removes what writers that have died left of their replacements of `path`: regular files
// named by TempPattern whose process is no longer running. A writer that still runs (this one
// too) keeps its file, and nothing without the marker is touched.
void RemoveLeftoverTemps(const std::string& path) {
  const std::string folder = FolderOf(path);
  const std::string prefix = path.substr(folder.size()) + kTempMarker;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    pid_t pid = 0;
    if (!ParseTempRest(name.substr(prefix.size()), &pid)) continue;
    if (pid <= 0 || pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
    const std::string leftover = folder + name;
    struct stat info;
    if (lstat(leftover.c_str(), &info) == 0 && S_ISREG(info.st_mode)) unlink(leftover.c_str());
  }
  closedir(dir);
}

// The folder a path lies in, absolute where the system can say, for messages.
std::string ShownFolder(const std::string& path) {
  const std::string folder = FolderOf(path);
  char real[PATH_MAX];
  if (realpath(folder.empty() ? "." : folder.c_str(), real)) return real;
  return folder.empty() ? "." : folder;
}

// Writes all of `bytes` to `fd` from its start; false on any short or failed write.
bool WriteAllAt(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The whole of an open regular file of `size` bytes; false when it cannot be read.
bool ReadAllAt(int fd, off_t size, std::string* bytes) {
  bytes->resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t n = pread(fd, bytes->data() + done, bytes->size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Rewrites the existing file at `path` in place, for a folder that refuses the new file an
// atomic replacement needs. The new bytes go over the old from the start, the file is then
// cut to their length and flushed to the disk; it keeps its inode, owner, mode and links.
// Until the flush a crash can leave the new bytes' start followed by the rest of the old
// ones, but never an empty or shortened file; a write that fails puts the old bytes back.
// `refused` is the error the folder gave.
int RewriteInPlace(const std::string& path, const std::string& bytes, int refused,
                   std::string* problem) {
  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    *problem = error == ENOENT
                   ? "the folder " + ShownFolder(path) + " refuses new files (" +
                         KXErrorText(refused) + "), and there is no file to write in place"
                   : "cannot be written: " + KXErrorText(error);
    return -1;
  }
  struct stat info;
  std::string old;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !ReadAllAt(fd, info.st_size, &old)) {
    *problem = "cannot be read back before it is rewritten in place";
    close(fd);
    return -1;
  }
  const off_t size = static_cast<off_t>(bytes.size());
  if (!WriteAllAt(fd, bytes) || (size < info.st_size && ftruncate(fd, size) != 0) ||
      fsync(fd) != 0) {
    const int error = errno;
    // What the old file had is put back as far as the disk allows.
    if (WriteAllAt(fd, old)) {
      if (ftruncate(fd, info.st_size) == 0) fsync(fd);
    }
    close(fd);
    *problem = "not every byte reached the disk: " + KXErrorText(error);
    return -2;
  }
  if (close(fd) != 0) {
    *problem = "not every byte reached the disk: " + KXErrorText(errno);
    return -2;
  }
  return 0;
}

// KXReplaceFile, with the reason for a failure in `why`.
int Replace(const std::string& link_path, const std::string& bytes, std::string* why) {
  // A state file that is a link keeps being one: the link's target is what gets replaced.
  const std::string path = WriteTarget(link_path);
  // A file that could not be written in place is not replaced behind its owner's back either;
  // the new file takes over the old one's permissions.
  mode_t mode = NewFileMode();
  struct stat old_file;
  if (stat(path.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode)) {
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
      *why = "cannot be written: " + KXErrorText(errno);
      return -1;
    }
    mode = old_file.st_mode & 0777;
  }
  // Once per run and file: a writer killed between creating its new file and the rename left
  // that file behind.
  static std::string swept_for;
  if (swept_for != path) {
    swept_for = path;
    RemoveLeftoverTemps(path);
  }
  std::string temp = TempPattern(path);  // beside the file, so the rename stays on one disk
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    const int error = errno;
    // A folder the player may not write in, holding a file they may write: the file is
    // rewritten in place, as a plain write would.
    if (error == EACCES || error == EPERM) return RewriteInPlace(path, bytes, error, why);
    *why = "no new file can be made beside it: " + KXErrorText(error);
    return -1;
  }
  fchmod(fd, mode);
  const bool written = WriteAllAt(fd, bytes) && fsync(fd) == 0;
  const int write_error = errno;
  const bool closed = close(fd) == 0;
  if (!written || !closed) {
    *why = "not every byte reached the disk: " + KXErrorText(written ? errno : write_error);
    unlink(temp.c_str());
    return -2;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    if (error == EACCES || error == EPERM) return RewriteInPlace(path, bytes, error, why);
    *why = "the new file cannot be put in its place: " + KXErrorText(error);
    return -1;
  }
  // Make the rename itself durable: flush the directory entry.
  const std::string folder = FolderOf(path);
  const std::string dir = folder.empty() ? "." : folder;
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
  return 0;
}

}  // namespace

int KXReplaceFile(const std::string& path, const std::string& bytes, std::string* problem) {
  std::string why;
  const int result = Replace(path, bytes, &why);
  if (problem) *problem = why;
  return result;
}
