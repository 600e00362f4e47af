// The runtime error report, the debugger stop and the printing helpers.
#include "runtime/error.h"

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

// Writes each unit cut to 8 bits; the same buffer serves the whole run.
void WriteBytes(FILE* stream, const String& text, bool line_end) {
  static std::string buffer;
  buffer.clear();
  const int n = PrintableLength(text);
  buffer.reserve(n + 100);
  for (int i = 0; i < n; ++i) buffer += static_cast<char>(text.Data()[i]);
  if (line_end) buffer += '\n';
  std::fwrite(buffer.data(), 1, buffer.size(), stream);
  std::fflush(stream);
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
  const String report = String(kxMessageText(kxMessage::ReportHead)) + String(text);
  for (;;) {
    kxPrint(report);
    kxPrint(dbg_stacktrace());
    dbg_stop();
  }
}

void dbg_stop() {
  // No source position is ever recorded; the marker shows the C library's text for none.
  std::fputs("{{~~(null)~~}}\n", stderr);
  dbg_print(String());

  char line[256];  // commands of at most 255 characters
  for (;;) {
    if (!std::fgets(line, sizeof line, stdin)) std::exit(-1);
    const size_t n = std::strlen(line);
    if (n == 0 || line[n - 1] != '\n') std::exit(-1);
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
        std::exit(0);
      default:
        line[n - 1] = 0;
        std::printf("????? %s ?????\n", line);
        std::fflush(stdout);
        std::exit(-1);
    }
  }
}
