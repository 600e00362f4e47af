// The few operating-system services the host needs beyond the C library and GLFW, each a
// small seam with one POSIX implementation (host/platform_posix.cpp).
#pragma once

#include <string>

// The system's words for an error number (strerror_r: safe on any thread).
std::string KXErrorText(int error);

// The running executable's full path (UTF-8 bytes as the file system holds them); empty when
// the system does not say.
std::string KXExecutablePath();

// Blocks the calling thread for the given whole number of milliseconds (none when <= 0),
// running the full time even when a signal interrupts the wait.
void KXSleepMillis(int milliseconds);

// Hands a URL to the desktop's handler (xdg-open), as one argument and without a shell.
// Returns at once; whether the handler succeeds is not reported.
void KXOpenUrlWithSystem(const std::string& url);

// Replaces the file at `path` with `bytes` so that the file is always either the old one or
// the whole new one: the bytes go to a new file beside it (named "<file>.~unfinished-save~
// <process id>.<6 letters or digits>"), are flushed to the disk, and the new file is renamed
// over the old. A symbolic link to a regular file (or to none yet) is written through: its
// target is replaced and the link stays. The new file keeps the old one's permissions. When
// the folder refuses the new file (or the rename) but the file itself may be written, the file
// is rewritten in place instead, as a plain write would be: the new bytes over the old, the
// file cut to their length and flushed; a crash in the middle of that can leave the start of
// the new bytes followed by the rest of the old ones. Returns 0 on success, -1 when the old
// file may not be written (as a plain write would be refused) or the new file cannot be
// created or put in place, and -2 when not every byte reached the disk; on failure the old
// file is left as it was, and `problem` (may be null) says why in a few words. The first
// replacement of a run removes the new files that writers killed mid-replacement left beside
// it, and nothing else.
int KXReplaceFile(const std::string& path, const std::string& bytes,
                  std::string* problem = nullptr);
