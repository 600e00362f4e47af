// The runtime error report, the debugger stop and the printing helpers.
#include "runtime/error.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/gc.h"
#include "runtime/gc_internal.h"

namespace {

// Units up to (not including) the first zero unit: printed text ends there, as a C string
// would.
int PrintableLength(const String& text) {
  const String::Char* units = text.Data();
  int n = 0;
  while (n < text.Length() && units[n] != 0) ++n;
  return n;
}

// The report and the debugger stop write straight to the file descriptors, through small
// buffers on the stack: they also run inside the fatal-signal handler, where the C heap or a
// stream's buffer may be in the middle of a change.
void WriteFd(int fd, const char* bytes, size_t n) {
  while (n > 0) {
    const ssize_t done = write(fd, bytes, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    bytes += done;
    n -= static_cast<size_t>(done);
  }
}

// Writes each unit cut to 8 bits (or, with `utf8`, each byte of a C string as the Latin-1
// character it stands for, in UTF-8), with an optional line end.
template <class Unit>
void WriteUnits(int fd, const Unit* units, size_t n, bool utf8, bool line_end) {
  char chunk[256];
  size_t used = 0;
  for (size_t i = 0; i <= n; ++i) {
    if (used + 2 > sizeof chunk || i == n) {
      WriteFd(fd, chunk, used);
      used = 0;
    }
    if (i == n) break;
    const unsigned c = static_cast<unsigned>(units[i]) & 0xFF;
    if (utf8 && c >= 0x80) {
      chunk[used++] = static_cast<char>(0xC0 | c >> 6);
      chunk[used++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      chunk[used++] = static_cast<char>(c);
    }
  }
  if (line_end) WriteFd(fd, "\n", 1);
}

void WriteBytes(FILE* stream, const String& text, bool line_end) {
  std::fflush(stream);  // keep the order with anything written through the stream before
  WriteUnits(fileno(stream), text.Data(), static_cast<size_t>(PrintableLength(text)), false,
             line_end);
}

// Reads one command line from standard input, a byte at a time (no stream buffer is made).
// Returns its length including the line end, 0 at the end of input, or `size` when the line
// does not fit; what does not fit is left unread.
size_t ReadCommand(char* line, size_t size) {
  size_t n = 0;
  while (n + 1 < size) {
    char c;
    const ssize_t got = read(0, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    line[n++] = c;
    if (c == '\n') break;
  }
  line[n] = 0;
  return n;
}

// The '@' command: shows the debug() text of the object at a hexadecimal address. Only live
// collected objects are shown; anything else (null, a stale or made-up address) shows an
// empty line rather than being read.
void InspectObject(const char* address_text) {
  const uintptr_t address = std::strtoull(address_text, nullptr, 16);
  Object* object = address ? dynamic_cast<Object*>(gc_find_object(address)) : nullptr;
  WriteBytes(stderr, object ? object->debug() : String("\n"), false);
}

}  // namespace

void kxError(const String& message) {
  if (message.Length() == 0) std::exit(0);
  dbg_error(message.ToCString().c_str());
}

void kxFail(kxMessage id) { dbg_error(kxMessageText(id)); }

void kxPrint(const String& text) {
  static std::string buffer;
  buffer.clear();
  String::AppendUtf8(buffer, text.Data(), PrintableLength(text));
  buffer += '\n';
  std::fwrite(buffer.data(), 1, buffer.size(), stdout);
  std::fflush(stdout);
}

void kxDebugLog(const String& text) { kxPrint(text); }

void dbg_print(const String& text) { WriteBytes(stderr, text, true); }

String dbg_stacktrace() { return String(); }

void dbg_error(const char* text) {
  const char* head = kxMessageText(kxMessage::ReportHead);
  for (;;) {
    std::fflush(stdout);
    WriteUnits(1, head, std::strlen(head), true, false);
    WriteUnits(1, text, std::strlen(text), true, true);
    const std::string trace = dbg_stacktrace().ToCString();  // empty: no heap block is made
    WriteUnits(1, trace.c_str(), std::strlen(trace.c_str()), false, true);
    dbg_stop();
  }
}

volatile std::sig_atomic_t dbg_in_signal_handler = 0;

// Ends the stop. Inside a fatal-signal handler the exit handlers are skipped: they may need a
// lock that the interrupted code holds. Nothing is lost, as the stop writes unbuffered.
[[noreturn]] static void EndStop(int status) {
  if (dbg_in_signal_handler) _exit(status & 0xFF);
  std::exit(status);
}

void dbg_stop() {
  // No source position is ever recorded; the marker shows the C library's text for none.
  static const char kMarker[] = "{{~~(null)~~}}\n";
  WriteFd(2, kMarker, sizeof kMarker - 1);
  dbg_print(String());

  char line[256];  // commands of at most 255 characters
  for (;;) {
    const size_t n = ReadCommand(line, sizeof line);
    if (n == 0 || line[n - 1] != '\n') EndStop(-1);
    switch (line[0]) {
      case '?':
        break;
      case '@':
        InspectObject(line + 1);
        break;
      case 'e':
      case 'l':
      case 'r':
      case 's':
        return;
      case 'q':
        EndStop(0);
      default:
        static const char kOpen[] = "????? ", kClose[] = " ?????\n";
        std::fflush(stdout);
        WriteFd(1, kOpen, sizeof kOpen - 1);
        WriteFd(1, line, n - 1);
        WriteFd(1, kClose, sizeof kClose - 1);
        EndStop(-1);
    }
  }
}
