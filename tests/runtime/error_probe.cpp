// A small program the error tests run as a child process: it raises runtime errors and prints
// through the runtime, so that its exit status and its exact output can be checked.
//   error_probe error <text>        kxError with the text (bytes as Latin-1 units)
//   error_probe error-units <hex>.. kxError with the given code units
//   error_probe print <hex>..       kxPrint of the given code units, then exit 0
//   error_probe inspect             a runtime error whose stop is given '@' commands
//   error_probe huge-array          an array whose size does not fit
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/gc.h"

static String UnitsFromArgs(int argc, char** argv) {
  std::vector<String::Char> units;
  for (int i = 2; i < argc; ++i)
    units.push_back(static_cast<String::Char>(std::strtoul(argv[i], nullptr, 16)));
  return String(units.data(), static_cast<int>(units.size()));
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (mode == "error") kxError(String(argc > 2 ? argv[2] : ""));
  if (mode == "error-units") kxError(UnitsFromArgs(argc, argv));
  if (mode == "print") {
    kxPrint(UnitsFromArgs(argc, argv));
    return 0;
  }
  if (mode == "inspect") {
    // The stop reads its commands from standard input; give it the address of a live object,
    // null and an address that is no object, then quit.
    Object* object = gc_new<Object>();
    char commands[128];
    std::snprintf(commands, sizeof commands, "@%p\n@0\n@12345678\nq\n", static_cast<void*>(object));
    int fds[2];
    if (pipe(fds) != 0) return 3;
    if (write(fds[1], commands, std::strlen(commands)) < 0) return 3;
    close(fds[1]);
    dup2(fds[0], 0);
    kxError(String("inspect"));
  }
  if (mode == "huge-array") {
    Array<double> huge(INT_MAX);
    return huge.Length() == 0 ? 4 : 5;
  }
  return 2;
}
