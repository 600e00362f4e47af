#!/bin/bash
# The slowest updates of the loading screen and of the first start of a game, on slingward-sim
# (the real game, the recording renderer, the real decoders and mixer): the game is started
# from the menu with keys (Normal), and each run is a fresh process in a fresh folder, so the
# first game's start is measured every time. Prints, for each of five runs, the slowest update
# of the loading screen (updates 0..61), of the menu and the start of play (62..100), and of
# the start itself (the update that begins play).
#   bash bench/transition_times.sh [build folder]
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  echo "70 key down 13"; echo "72 key up 13"    # Start Game
  echo "80 key down 13"; echo "82 key up 13"    # Normal
} > "$work/start.script"
slowest() {  # slowest <times file> <first> <last>: "U MS" of the slowest update in the range
  awk -v a="$2" -v b="$3" '$1 != "slowest" && $1 >= a && $1 <= b && $2 > m { m = $2; u = $1 }
                           END { printf "%d %.1f", u, m }' "$1"
}
printf "%-4s %-22s %-22s %s\n" run "loading: update ms" "menu+start: update ms" "start: update ms"
for run in 1 2 3 4 5; do
  dir="$work/run$run"; mkdir -p "$dir"
  (cd "$dir" && "$build/slingward-sim" --real-time --updates 101 --script "$work/start.script" \
     --dump dump.jsonl --times times.txt >/dev/null 2>&1)
  # The update that starts play (the game is set up and its tune begins) is the first in mode 10.
  start=$(grep -m 1 -n '"mode":10' "$dir/dump.jsonl" | cut -d: -f1)
  start=$((start - 1))
  printf "%-4s %-22s %-22s %s\n" "$run" "$(slowest "$dir/times.txt" 0 61)" \
    "$(slowest "$dir/times.txt" 62 100)" "$(slowest "$dir/times.txt" "$start" "$start")"
done
