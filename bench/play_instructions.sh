#!/bin/bash
# Instructions and time per update of play, measured on slingward-sim (the real game, the
# recording renderer): a game of Normal started from the menu with keys, fire pressed every
# 16 updates. Two runs of different length are compared, so start-up and loading cancel out.
#   bash bench/play_instructions.sh [build folder]     (needs valgrind)
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  echo "70 key down 13"; echo "72 key up 13"    # Start Game
  echo "80 key down 13"; echo "82 key up 13"    # Normal
  for ((u = 120; u < 13000; u += 16)); do echo "$u key down 32"; echo "$((u + 4)) key up 32"; done
} > "$work/play.script"
run() {  # run <updates> [tool...]: the game in a fresh folder of its own
  local n=$1 dir="$work/run$1"; shift; mkdir -p "$dir"
  (cd "$dir" && "$@" "$build/slingward-sim" --updates "$n" --script "$work/play.script")
}
short=400 long=1000
for n in $short $long; do
  run $n valgrind --tool=callgrind --toggle-collect='KXHeadlessGame::Step()' \
    --callgrind-out-file="$work/cg.$n" >/dev/null 2>&1
done
total() { callgrind_annotate "$1" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}'; }
echo "instructions per update of play (update and render): $((($(total "$work/cg.$long") - $(total "$work/cg.$short")) / (long - short)))"
short=600 long=12600
fastest() {  # fastest <updates>: the least wall time of five runs, in ns; other work only adds
  local best=0 t0 t
  for attempt in 1 2 3 4 5; do
    rm -rf "$work"/run*
    t0=$(date +%s%N); run "$1"; t=$(($(date +%s%N) - t0))
    if ((best == 0 || t < best)); then best=$t; fi
  done
  echo $best
}
ns=$((($(fastest $long) - $(fastest $short)) / (long - short)))
echo "updates per second of play: $((1000000000 / ns)) (${ns} ns per update, wall clock)"
