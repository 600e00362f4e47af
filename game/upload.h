// Sending the best replays to the score service: a game that beats its board's best (with a
// name set) posts its replay to POST /replays on the score service's host, once, best effort,
// without ever holding play up. Until the service has taken a replay (202) it stays marked
// unsent (replays/best-N.unsent), and the next start of the game sends it again.
// Depends on the framework and the network layer.
#pragma once

// A new best of `board` (1..3) was kept as replays/best-N.replay: when a name is set, marks it
// unsent and sends it (after the upload in flight, if any).
void GameUploadBest(int board);
// At start-up: sends the kept best replays still marked unsent. A marked file that is damaged,
// not a replay, or another player's is said once on standard error and no longer sent.
void GameUploadResume();
// Every update: gives up an upload unanswered for the score exchange's timeout (15 s).
void GameUploadWatch();
