// Replays of the game's own games: each game is recorded from the update that starts it to the
// update that files it (the inputs through the app layer's tape, app/tape.h, and here the state
// it started from and the result it was filed with), kept as replays/last.replay and
// replays/best-N.replay beside the state file, and sent to the score service when it beats its
// board's best. A replay file is also played back: in the window (slingward --replay FILE), in
// the sim, and by the verifier, which checks that the re-run reaches the recorded result.
// Depends on the framework and the replay library.
#pragma once

#include <cstdint>
#include <string>

#include "replay/replay.h"

// [SECTION] Called by the game object
// At the end of every update (the last thing p_OnUpdate does): starts recording when a game is
// about to start; ends the recording and keeps it when the game was filed in this update; while
// a replay is to be played, starts it once loading is over, and ends it after its last update.
void GameReplayAfterUpdate();
// The game has just been filed into board `board` with this score and kills; `best` when it
// beat the board's best (its first place).
void GameReplayFiled(int board, int64_t score, int64_t kills, bool best);
// At the program's start, before the game object is made: "--replay FILE" on the command line
// loads the file to be played once the game has loaded (a file that cannot be played is said on
// standard error and the program exits with status 1).
void GameReplayFromArguments(int count, const char* const* args);
// In p_OnCreate: while a replay from the command line is to be played, the host's events reach
// only Escape and the window's close button, which end the program, and nothing is sent;
// otherwise sends the best replays an earlier run left unsent.
void GameReplayOnCreate();
// No score exchange while a replay is played or waits to be.
bool GameReplayWatching();

// [SECTION] Playback
// Reads a replay file to be played once the game has loaded. False with a one-line reason when
// it cannot be: not a replay, or one recorded by another version of the game or with other
// data files.
bool GameReplayLoad(const std::string& path, std::string* reason);
// Whether the program ends when the replay has played out (the window's way: status 0 when it
// reached its recorded result, else 1 with the reason on standard error). The sim and the
// verifier turn it off and read the outcome themselves.
void GameReplayEndProgram(bool end);

struct GameReplayOutcome {
  bool finished = false;  // the playback has ended (played out, or stopped where it diverged)
  bool ok = false;        // it reached the recorded result exactly
  std::string reason;     // why not, when not ok
  bool filed = false;     // the re-run filed a game: board, score, kills, updates are its own
  int board = 0;
  int64_t score = 0, kills = 0, updates = 0;
};
const GameReplayOutcome& GameReplayResult();
// The replay loaded to be played, or null.
const replay::Replay* GameReplayPlayed();

// [SECTION] The files
// The folder the replays are kept in ("replays" beside the state file), as a file path.
std::string GameReplayFolder();
// The game's version and its data folder's digest, as a replay records them.
const std::string& GameVersion();
const std::string& GameDataDigest();
