// Sending the best replays to the score service.
#include "game/upload.h"

void GameUploadBest(int /*board*/, const std::vector<uint8_t>& /*bytes*/) {}

void GameUploadResume() {}
