// Sending the best replays to the score service: a game that beats its board's best (with a
// name set) posts its replay to POST /replays on the score service's host, once, best effort,
// without ever holding play up. Until the service has taken a replay (202) it stays marked
// unsent (replays/best-N.unsent), and the next start of the game sends it again.
// Depends on the framework and the network layer.
#pragma once

#include <cstdint>
#include <vector>

// A new best of `board` (1..3) was kept as replays/best-N.replay with these bytes: marks it
// unsent and sends it when a name is set.
void GameUploadBest(int board, const std::vector<uint8_t>& bytes);
// At start-up: sends the kept best replays still marked unsent. A marked file that is damaged,
// not a replay, or another player's is said once on standard error and no longer sent.
void GameUploadResume();
