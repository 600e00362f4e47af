#!/bin/bash
# A long game in the real window, for the size of a replay recorded with the real clock: the
# game on an Xvfb display of its own (no sound device, a score service where nothing listens),
# Normal started and paused at once, the pause toy's paddle steered left and right by xdotool
# for the given minutes, then resumed and left to the creatures; F4 ends the program. The
# replay is left in OUT/replays/last.replay.
#   bash bench/replay_window_game.sh [minutes (10)] [OUT (build/replay-window)]   (needs xdotool)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-10}
out=${2:-$repo/build/replay-window}
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/replays" "$out/.tandemstate"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out/display" 2>/dev/null &
xvfb=$!
game=
trap 'kill $game $xvfb 2>/dev/null || true' EXIT
while [ ! -s "$out/display" ]; do sleep 0.1; done
export DISPLAY=:$(cat "$out/display")
(cd "$out" && ALSOFT_DRIVERS=null SLINGWARD_SCORE_HOST=127.0.0.1:9 "$repo/build/slingward" \
  >game.out 2>game.err) &
game=$!
sleep 4
xdotool key Return
sleep 0.3
xdotool key Return
sleep 1.5
xdotool key Escape
end=$((SECONDS + 60 * minutes))
while [ $SECONDS -lt $end ]; do
  key=$([ $((RANDOM % 2)) = 0 ] && echo Left || echo Right)
  xdotool keydown $key
  sleep 0.$((RANDOM % 9 + 1))
  xdotool keyup $key
  sleep 0.$((RANDOM % 9 + 1))
done
xdotool key Escape
sleep 45
xdotool key F4
wait $game || true
ls -l "$out/replays"
