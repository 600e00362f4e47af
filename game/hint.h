// The first game's hint of the controls: while the player has no finished game, the start of a
// game shows at the bottom of the screen which keys (or buttons, or pointer moves) turn the
// barrel and fire, for the kind of device last used, and fades it out after a few seconds or
// at the first shot. It only draws: play is the same with it or without it.
#pragma once

// Called as a game starts: the hint shows in this game when no game has been finished yet.
void GameHintStart();
// One update of the hint, after a frame of play has been queued: it counts down, fades out
// early once a shell is in flight or the game is ending, and queues its band and two lines
// unless screenshot mode is on. Allocates nothing.
void GameHintUpdate();
// Updates the hint has left in this game; 0 once it is gone, or when it was never shown.
int GameHintLeft();
