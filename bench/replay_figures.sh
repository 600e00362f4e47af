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
# until the creatures end it. A fixed seed: the same script every time.
script() {
  python3 - "$1" "$2" <<'EOF'
import random, sys
random.seed(5)
lines = []
def tap(u, k):
    lines.append(f"{u} key down {k}")
    lines.append(f"{u + 2} key up {k}")
def play(u, seconds):
    end = u + int(seconds * 60)
    while u < end:
        r = random.random()
        if r < 0.4:
            k, held = random.choice([37, 39]), random.randint(2, 40)
            lines.append(f"{u} key down {k}")
            lines.append(f"{u + held} key up {k}")
            u += held + random.randint(1, 10)
        elif r < 0.8:
            tap(u, 32)
            u += random.randint(3, 20)
        else:
            u += random.randint(1, 15)
    return u
u = 70
tap(u, 13); u += 6; tap(u, 13); u += 6
u = play(u, float(sys.argv[1]))
toy = float(sys.argv[2])
if toy > 0:
    tap(u, 27); u += 10
    end = u + int(toy * 60)
    while u < end:
        k, held = random.choice([37, 39]), random.randint(5, 60)
        lines.append(f"{u} key down {k}")
        lines.append(f"{u + held} key up {k}")
        u += held + random.randint(1, 30)
    u += 60
    tap(u, 27); u += 10
play(u, 120)
print("\n".join(lines))
EOF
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
record ten 3 590
report "$work/short.replay" "short game"
report "$work/ten.replay" "ten-minute game"
for file in "$@"; do report "$file" "$(basename "$file")"; done
