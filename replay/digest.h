// The data digest a replay carries: one hash over the names and contents of every file in the
// game's data folder, so that a replay recorded with other data files is told apart before it
// is run. Not a safeguard against forgery (anyone can compute it), only a match of versions.
// Depends on the standard library only.
#pragma once

#include <string>

namespace replay {

// 16 lowercase hex digits over every regular file below `folder` (taken in order of their
// paths relative to it: path, length, bytes); empty when the folder cannot be read.
std::string DataDigest(const std::string& folder);

}  // namespace replay
