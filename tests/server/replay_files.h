// Replay files for the service's tests, made with the replay library: well-formed, claiming
// whatever result a test gives, with nothing the game could play in them (only a verifier that
// trusts its files verifies them).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "replay/replay.h"

// `variant` makes another file with the same claims.
inline std::vector<uint8_t> ReplayClaiming(const std::string& identity, int board, int64_t score,
                                           int64_t kills, const std::string& name, int variant = 0,
                                           bool deflate = false) {
  replay::Replay r;
  r.head.game_version = "test";
  r.head.data_digest = "00";
  r.head.identity = identity;
  r.head.name = name;
  r.head.board = board;
  r.head.score = score;
  r.head.kills = kills;
  r.head.updates = 600;
  const int32_t renders = 1, clock = 1000 + variant;
  replay::AppendRead(r.streams[replay::kStreamRenders], 1, &renders, 600);
  replay::AppendRead(r.streams[replay::kStreamClock], 1, &clock, 600);
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!replay::Encode(r, deflate, &bytes, &reason)) throw std::runtime_error(reason);
  return bytes;
}
