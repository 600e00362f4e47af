#!/usr/bin/env bash
# Plays the real game by itself for a while on a display of its own and reports how its loop
# held up: frame times, updates run and dropped, and the resident memory over time.
#   scripts/soak.sh [--minutes N] [--out DIR]     (10 minutes into build/soak by default)
# The game runs from build/slingward (built first when missing) with its frame-time log on
# (SLINGWARD_FRAME_LOG), no sound device, and a score service address where nothing listens.
# It enters a name on the first start, then starts Normal games one after another, fires about
# four shots a second with the barrel swung now and then and a rest now and then, and lets
# each game end and file its score.
# In DIR: frames.log (one line per loop pass), rss.txt (VmRSS every 30 s), game.out and
# game.err (the game's output), state/ (its working folder) and summary.txt, which also gives
# the peak resident memory of the whole run (VmHWM, read just before the game is closed).
set -euo pipefail
# shellcheck source=scripts/own_display.sh
. "$(dirname "$0")/own_display.sh"

repo=$(cd "$(dirname "$0")/.." && pwd)
minutes=10
out=$repo/build/soak
while (($#)); do
  case $1 in
    --minutes)
      minutes=$2
      shift 2
      ;;
    --out)
      out=$2
      shift 2
      ;;
    -h | --help)
      sed -n '2,11s/^# \{0,1\}//p' "$0"
      exit 0
      ;;
    *)
      echo "soak.sh: unknown argument: $1" >&2
      exit 2
      ;;
  esac
done
if ! [[ $minutes =~ ^[0-9]+$ ]] || ((minutes < 1)); then
  echo "soak.sh: --minutes takes a whole number of at least 1" >&2
  exit 2
fi
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "soak.sh: $tool is missing (bash scripts/deps.sh installs it)" >&2
    exit 1
  fi
done

game=$repo/build/slingward
if [ ! -x "$game" ]; then
  bash "$repo/scripts/build.sh" "$repo/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi

mkdir -p "$out"
out=$(cd "$out" && pwd)
run=$out/state  # the game's working folder: it keeps .tandemstate there
rm -rf "$run"
mkdir -p "$run"
frames=$out/frames.log
rss=$out/rss.txt
rm -f "$frames" "$rss" "$out/summary.txt"

xvfb_pid=""
game_pid=""
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then kill "$game_pid" || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -f "$out/display"
}
trap cleanup EXIT

# [SECTION] The display and the game

start_own_display "$out/display"
xvfb_pid=$OWN_DISPLAY_PID

# A port on this machine where nothing listens, so that the game's score exchanges fail at
# once and never leave the machine.
closed_port=1
while (exec 3<>"/dev/tcp/127.0.0.1/$closed_port") 2>/dev/null; do
  closed_port=$((closed_port + 1))
done

(
  cd "$run"
  exec env SLINGWARD_FRAME_LOG="$frames" ALSOFT_DRIVERS=null \
    SLINGWARD_SCORE_HOST="127.0.0.1:$closed_port" "$game"
) >"$out/game.out" 2>"$out/game.err" &
game_pid=$!
started=$(date +%s)

window=$(timeout 60 xdotool search --sync --name '^Slingward$' | head -n 1 || true)
if [ -z "$window" ]; then
  echo "soak.sh: the game's window did not appear; its output:" >&2
  cat "$out/game.out" "$out/game.err" >&2
  exit 1
fi
xdotool windowsize "$window" 800 600
timeout 10 xdotool windowfocus --sync "$window" || echo "soak.sh: the window took no focus" >&2
xdotool mousemove --window "$window" 400 300

# [SECTION] Playing

end=$((started + minutes * 60))
next_rss=$started
now() { date +%s; }
# Whether there is still a game to play: the time is not up and the program runs.
playing() { (($(now) < end)) && kill -0 "$game_pid" 2>/dev/null; }

# Writes "seconds-since-start VmRSS-kB" every 30 s, on the dot or as soon after as it can.
sample_rss() {
  local t kb
  t=$(now)
  while ((t >= next_rss)); do
    kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$game_pid/status" 2>/dev/null) || return 0
    echo "$((next_rss - started)) $kb" >>"$rss"
    next_rss=$((next_rss + 30))
  done
}

# Waits the given seconds in short steps, keeping the memory samples on time.
rest() {
  local until_ms=$(($(date +%s%3N) + $1 * 1000))
  while (($(date +%s%3N) < until_ms)) && kill -0 "$game_pid" 2>/dev/null; do
    sample_rss
    sleep 0.2
  done
  sample_rss
}

# Presses a key and holds it long enough for at least one update to see it down.
tap() { xdotool keydown "$1" sleep 0.08 keyup "$1"; }

# The state file's checksum: it changes when a finished game is filed.
state_sum() { cksum <"$run/.tandemstate" 2>/dev/null || echo none; }

# Games of the state file's games-played option (the 6th option, after the head).
games_played() { awk -F'|' '{ print $7 + 0 }' "$run/.tandemstate" 2>/dev/null || echo 0; }

# The Normal board of the state file: its five best scores and its last five. The score slots
# follow the 222 pieces of head, options, name and identity, with a check after every 32 slots;
# Normal's board is slots 40..59.
normal_board() {
  awk -F'|' '{ for (m = 40; m < 50; ++m) printf "%s%s", $(224 + m), (m == 44 ? "; last five " : " ")
              print "" }' "$run/.tandemstate" 2>/dev/null || echo "none"
}

sides=(Left Right)
starts=0
ends=0
quits=0
rest 6  # the loading screen gives way to the menu
if [ ! -e "$run/.tandemstate" ]; then
  # No name yet: the menu's second entry opens the name entry, Enter finishes it.
  tap Down
  tap space
  rest 1
  xdotool type --delay 150 "Soak"
  tap Return
  rest 2
fi

while playing; do
  # From either menu page: Escape backs out of the difficulty list, Up goes to Start, Enter
  # opens the list, and Enter again takes its cursor, left on Normal.
  tap Escape
  for _ in 1 2 3 4; do tap Up; done
  tap Return
  rest 1
  tap Return
  starts=$((starts + 1))
  game_start=$(now)
  before=$(state_sum)
  shots=0
  while playing; do
    tap space
    shots=$((shots + 1))
    sleep 0.17
    sample_rss
    if [ "$(state_sum)" != "$before" ]; then
      ends=$((ends + 1))
      break
    fi
    # The barrel swings left or right now and then, so that shots reach along the rim.
    if ((shots % 6 == 0)); then
      side=${sides[RANDOM % 2]}
      xdotool keydown "$side" sleep "0.$((1 + RANDOM % 5))" keyup "$side"
    fi
    # Now and then the player stops shooting for a few seconds.
    if ((shots % 50 == 0)); then rest $((2 + RANDOM % 4)); fi
    if (($(now) - game_start > 240)); then
      # A game that will not end is left through the pause screen's quit.
      tap Escape
      tap Up
      tap Return
      quits=$((quits + 1))
      break
    fi
  done
  # The end banner hands over to the menu; sometimes the player lingers there.
  rest $((5 + (RANDOM % 3 == 0 ? 5 : 0)))
done

# [SECTION] Closing and the summary

# The highest the resident memory went, start-up included, between the 30 s samples too.
peak_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$game_pid/status" 2>/dev/null || true)
if kill -0 "$game_pid" 2>/dev/null; then
  tap F4
else
  echo "soak.sh: the game ended before its time" >&2
fi
status=0
for _ in $(seq 200); do
  kill -0 "$game_pid" 2>/dev/null || break
  sleep 0.1
done
wait "$game_pid" || status=$?
game_pid=""
wall=$(($(now) - started))

{
  echo "soak: $minutes min requested, $wall s run, exit status $status"
  echo "games: $starts started, $ends ended and filed, $quits quit from the pause;" \
    "games played in the state file: $(games_played)"
  echo "Normal board in the state file: best $(normal_board)"
  if [ -s "$out/game.err" ]; then
    echo "standard error of the game ($(wc -l <"$out/game.err") lines), first lines:"
    head -n 5 "$out/game.err"
  fi
  bash "$repo/scripts/soak_summary.sh" "$frames" "$rss"
  if [ -n "$peak_kb" ]; then
    awk -v kb="$peak_kb" 'BEGIN { printf "peak resident memory of the run (VmHWM): %.1f MiB\n", kb / 1024 }'
  fi
} | tee "$out/summary.txt"
exit "$status"
