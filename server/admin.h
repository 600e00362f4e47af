// The operator's commands of slingward-scores, run on the same program as the service:
// remove an entry, ban an identity, list a board, back up an SQLite store while it serves.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace scores {

// The commands' lines of the program's --help.
extern const char* const kAdminUsage;

bool IsAdminCommand(std::string_view word);

// Runs `args` (the command word first, then its options); returns the exit status: 0 done,
// 1 the store failed or refused, 2 bad usage. Results go to `out`, errors to `err`.
int RunAdmin(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace scores
