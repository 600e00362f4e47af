#!/bin/bash
# Replay sizes and the verifier's CPU time: a short game and a ten-minute game played by
# slingward-sim (Normal, the barrel swung and shells fired; the long one spends most of its ten
# minutes on the pause screen's toy, as no scripted player keeps the creatures off that long),
# each verified by slingward-verify (best of five runs, user + system CPU of the verifier and
# its child). Replay files given as arguments (recorded by the game in its window, say) are
# measured and verified too.
#   bash bench/replay_figures.sh [build folder] [FILE.replay...]
set -euo pipefail
build=$(realpath "${1:-build}")
shift || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The script of one game from the menu: play for $1 s, then the pause toy for $2 s, then play
# until the creatures end it. Bash's generator seeded the same way: the same script every time.
tap() { echo "$1 key down $2"; echo "$(($1 + 2)) key up $2"; }
play() {  # play <seconds>: random steering and shots from update $u on, which it moves past
  local end=$((u + $1 * 60)) r key held
  while ((u < end)); do
    r=$((RANDOM % 10))
    if ((r < 4)); then
      key=$((RANDOM % 2 ? 37 : 39)) held=$((2 + RANDOM % 39))
      echo "$u key down $key"
      echo "$((u + held)) key up $key"
      u=$((u + held + 1 + RANDOM % 10))
    elif ((r < 8)); then
      tap $u 32
      u=$((u + 3 + RANDOM % 18))
    else
      u=$((u + 1 + RANDOM % 15))
    fi
  done
}
script() {
  RANDOM=5
  local end key held
  u=70
  tap $u 13; u=$((u + 6)); tap $u 13; u=$((u + 6))
  play "$1"
  if (($2 > 0)); then
    tap $u 27; u=$((u + 10))
    end=$((u + $2 * 60))
    while ((u < end)); do
      key=$((RANDOM % 2 ? 37 : 39)) held=$((5 + RANDOM % 56))
      echo "$u key down $key"
      echo "$((u + held)) key up $key"
      u=$((u + held + 1 + RANDOM % 30))
    done
    u=$((u + 60)); tap $u 27; u=$((u + 10))
  fi
  play 120
}

# Records one game into $work/$1.replay: the game ends by itself, then the run stops.
record() {
  local name=$1 dir="$work/$1"
  mkdir -p "$dir"
  script "$2" "$3" >"$dir/script"
  (cd "$dir" && "$build/slingward-sim" --updates 40000 --script script --dump dump.jsonl >/dev/null)
  # The first game filed is the one measured: the script's later keys may start another.
  local filed
  filed=$(grep -m1 -n '"plays":1' "$dir/dump.jsonl" | cut -d: -f1)
  (cd "$dir" && rm -rf replays .tandemstate &&
    "$build/slingward-sim" --updates "$filed" --script script >/dev/null)
  cp "$dir/replays/last.replay" "$work/$name.replay"
}

# Best user + system CPU seconds of five verifications of a file.
verify_cpu() {
  local best="" t
  for _ in 1 2 3 4 5; do
    t=$({ /usr/bin/time -f "%U %S" "$build/slingward-verify" "$1" >/dev/null; } 2>&1 |
      awk '{printf "%.2f", $1 + $2}')
    if [ -z "$best" ] || awk "BEGIN {exit !($t < $best)}"; then best=$t; fi
  done
  echo "$best"
}

updates_of() { "$build/slingward-verify" "$1" | sed 's/.*"updates":\([0-9]*\).*/\1/'; }

report() {
  local file=$1 label=$2 updates bytes cpu
  updates=$(updates_of "$file")
  bytes=$(stat -c %s "$file")
  cpu=$(verify_cpu "$file")
  "$build/slingward-verify" "$file" | grep -q '"ok":true' || echo "$label: DOES NOT VERIFY"
  awk -v l="$label" -v u="$updates" -v b="$bytes" -v c="$cpu" 'BEGIN {
    printf "%s: %d updates (%.1f min), %d bytes (%.2f bytes an update), verified in %.2f s CPU\n",
           l, u, u / 3600, b, b / u, c }'
}

record short 20 0
record ten 3 588
report "$work/short.replay" "short game"
report "$work/ten.replay" "ten-minute game"
for file in "$@"; do report "$file" "$(basename "$file")"; done
