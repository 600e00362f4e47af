// slingward-sim's input scripts: one event a line, "U what ...", U being the update before
// which the event is delivered. Blank lines and everything from '#' on are ignored. The
// events become the headless host's script events; --help documents the line forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/headless_game.h"

struct SimScriptEvent {
  int64_t update = 0;  // delivered before this update (0-based)
  KXScriptEvent event{kScriptClose};
};

// Reads a whole script. False at the first line that is not an event, with `error` saying
// "line N: " and what is wrong; `out` then holds the events of the lines before it.
bool ParseSimScript(const std::string& text, std::vector<SimScriptEvent>* out, std::string* error);
