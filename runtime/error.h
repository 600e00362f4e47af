// The one way game-side code fails: a runtime error report on standard output followed by the
// debugger stop, which reads commands from standard input and ends the process. Also the
// printing helpers the report uses. Depends on the String type and the collector (for the
// stop's object inspection).
#pragma once

#include <csignal>

#include "runtime/kxstring.h"
#include "runtime/messages.h"

// Ends the program: an empty message exits with status 0 (the normal way out); any other
// message is reported through dbg_error and never returns.
[[noreturn]] void kxError(const String& message);
// Reports one of the fixed runtime errors of the message list.
[[noreturn]] void kxFail(kxMessage id);

// Prints the text as UTF-8 with a line end on standard output and flushes it. A zero unit
// ends the text.
void kxPrint(const String& text);
void kxDebugLog(const String& text);

// Prints "Tandem Runtime Error : <text>" and the (empty) stack trace, then stops in the
// debugger; a runtime error is never resumed, so this repeats until the stop exits.
[[noreturn]] void dbg_error(const char* text);
// The debugger stop: prints the source-position marker to standard error, then reads
// commands from standard input. Returns only for the commands 'e', 'l', 'r' and 's'.
void dbg_stop();
// Set by a fatal-signal handler before it reports through dbg_error: the stop then ends the
// process with _exit, skipping exit handlers that might wait on a lock the fault interrupted.
extern volatile std::sig_atomic_t dbg_in_signal_handler;
// Writes the text, each unit cut to 8 bits, with a line end to standard error and flushes it.
void dbg_print(const String& text);
// The stack trace text of a report. This program records none.
String dbg_stacktrace();
