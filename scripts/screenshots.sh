#!/usr/bin/env bash
# Makes the README's pictures with slingward-sim and the real renderer:
#   docs/screenshots/menu.png  the main menu of a player with a name and a few finished games,
#                              its local board and the score service's board filled
#   docs/screenshots/play.png  a game of Normal under way: shells in the air, creatures on the
#                              rim, a kill's debris
# and, with --shapes, every screen at five window shapes, from tall to very wide (640x1280,
# 640x480, 1280x720, 1680x720, 1600x400), into build/shapes/ (one folder per size): the loading
# screen, the menu's entry page, the name entry, the options, the credits, the difficulty list
# with both boards, play, the pause screen with its toy, the options over the pause and the
# end banner.
# Every run is on the sim's virtual clock with a fixed date, so the pictures are the same each
# time. A score service of the build runs on 127.0.0.1 with a database in a temporary folder,
# and an Xvfb server of its own gives the renderer its display.
#   bash scripts/screenshots.sh [--shapes] [build folder]      (default: build)
set -euo pipefail
# shellcheck source=scripts/own_display.sh
. "$(dirname "$0")/own_display.sh"
# shellcheck source=scripts/scores_service.sh
. "$(dirname "$0")/scores_service.sh"
cd "$(dirname "$0")/.."
shapes=false
if [ "${1:-}" = --shapes ]; then
  shapes=true
  shift
fi
build=$(realpath "${1:-build}")
out=docs/screenshots
mkdir -p "$out"
work=$(mktemp -d)
service="" xvfb=""
cleanup() {
  local pid
  for pid in $service $xvfb; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# [SECTION] Script lines (key codes as the program numbers them)
enter=13 escape=27 space=32 left=37 up=38 right=39 down=40
u=0
tap() {  # tap KEY...: each key pressed at update u and released two later; u moves 6 on
  local key
  for key in "$@"; do
    echo "$u key down $key"
    echo "$((u + 2)) key up $key"
    u=$((u + 6))
  done
}
press() {  # press KEY: pressed at update u and released two later; u stays
  echo "$u key down $1"
  echo "$((u + 2)) key up $1"
}
type_name() {  # type_name TEXT: each character typed as the window reports it; u moves 4 on
  local i c code key
  for ((i = 0; i < ${#1}; i++)); do
    c=${1:i:1}
    code=$(printf '%d' "'$c")
    key=$code
    [[ $c == [a-z] ]] && key=$((code - 32))
    echo "$u key down $key"
    echo "$u char $code"
    echo "$((u + 2)) key up $key"
    u=$((u + 4))
  done
}
name_entry() {  # name_entry NAME: from the menu, the name entry opened, NAME typed, finished
  tap $down
  type_name " "  # the space bar opens the entry and is not typed
  u=$((u + 10))
  type_name "$1"
  tap $enter
}
game() {  # game DIFFICULTY EVERY SWING: a game from the menu, quit from the pause screen
  # Fire every EVERY updates while the barrel swings left and back every SWING updates, for
  # 900 updates (a game that lasts: the last creature reaches the cannon later than that).
  local level=$1 every=$2 swing=$3 start t
  tap $up $up $up $up $enter  # Start Game (the list does not wrap)
  case $level in
    easy) tap $up $enter ;;
    hard) tap $down $enter ;;
    *) tap $enter ;;
  esac
  start=$u
  {
    echo "$((start + 24)) key down $right"
    echo "$((start + 64)) key up $right"
    for ((t = start + 54; t < start + 900; t += swing)); do
      echo "$t key down $left"
      echo "$((t + 20)) key up $left"
      echo "$((t + swing / 2)) key down $right"
      echo "$((t + swing / 2 + 20)) key up $right"
    done
    for ((u = start + 54; u < start + 900; u += every)); do press $space; done
  } | sort -n -s -k1,1
  u=$((start + 900))
  tap $escape $up $enter
  u=$((u + 150))
}

sim() {  # sim FOLDER SCRIPT UPDATES [options...]: the game run in FOLDER
  local folder=$1 script=$2 updates=$3
  shift 3
  mkdir -p "$folder"
  (cd "$folder" && SLINGWARD_SCORE_HOST="127.0.0.1:$port" "$build/slingward-sim" \
    --updates "$updates" --script "$script" "$@" >/dev/null)
}

# [SECTION] The score service and the display
start_scores_service "$build" "$work/scores.sqlite" "$work/scores.log"
service=$SCORES_PID
port=$SCORES_PORT
start_own_display "$work/display"
xvfb=$OWN_DISPLAY_PID

# [SECTION] Other players on the service's boards
players=("Ada:normal:8:120" "Kit 9:normal:10:200" "Mo:normal:6:120" "Zed:hard:8:300")
for entry in "${players[@]}"; do
  IFS=: read -r name level every swing <<<"$entry"
  u=70
  { name_entry "$name"; game "$level" "$every" "$swing"; } >"$work/player.script"
  sim "$work/$name" "$work/player.script" "$u" --date "2026-03-0${#name} 18:30:00"
done

# [SECTION] The menu: a player with a name and a few games behind them
u=70
{
  name_entry "Robin"
  game normal 8 300
  game easy 10 200
  game normal 6 80
  game normal 10 300
  game hard 8 120
} >"$work/robin.script"
sim "$work/robin" "$work/robin.script" "$u" --date "2026-03-07 20:15:00"
# A later start, paced in real time so that the service's answer to the start-up send is
# back; "Start Game" opens the difficulty list, and the boards slide in beside it.
u=200
tap $enter >"$work/boards.script"
sim "$work/robin" "$work/boards.script" 301 --real-time --render gl --size 800x600 \
  --date "2026-03-08 09:00:00" --screenshot "300:$work/menu.png"

# [SECTION] Every screen at every shape (--shapes)
# One run per window size from a copy of the player's folder, paced in real time (the
# service's boards arrive as in the game), through every screen by the keyboard alone, so the
# same script fits every size. shot NAME: the picture after update u - 1.
if $shapes; then
  shot() { shots+=(--screenshot "$((u - 1)):$out/$size/$1.png"); }
  out=$build/shapes
  for size in 640x1280 640x480 1280x720 1680x720 1600x400; do
    mkdir -p "$out/$size"
    rm -rf "$work/tour" && cp -r "$work/robin" "$work/tour"
    shots=()
    u=41 && shot 01-loading
    u=200 && shot 02-menu
    {
      tap $down $enter && u=$((u + 30)) && shot 03-name-entry
      tap $escape && u=$((u + 20))
      tap $down $enter && u=$((u + 70)) && shot 04-options
      tap $escape && u=$((u + 20))
      tap $down $enter && u=$((u + 100)) && shot 05-credits
      tap $enter && u=$((u + 20))
      tap $up $up $up $enter && u=$((u + 60)) && shot 06-difficulty
      tap $enter
      start=$u
      {
        echo "$((start + 24)) key down $right"
        echo "$((start + 44)) key up $right"
        for ((u = start + 40; u < start + 400; u += 8)); do press $space; done
      } | sort -n -s -k1,1
      u=$((start + 400)) && shot 07-play
      tap $escape && u=$((u + 60)) && shot 08-pause
      tap $down $enter && u=$((u + 70)) && shot 09-pause-options
      tap $escape && u=$((u + 10))
      tap $up $up $enter && u=$((u + 44)) && shot 10-end-banner
    } >"$work/tour.script"
    sim "$work/tour" "$work/tour.script" "$u" --real-time --render gl --size "$size" \
      --date "2026-03-08 09:00:00" "${shots[@]}"
    echo "wrote $out/$size/"
  done
  exit 0
fi

# [SECTION] Play: a game of Normal, fire every 8 updates, the barrel swung left and right
u=70
{
  tap $enter $enter
  echo "100 key down $right"
  echo "140 key up $right"
  for ((t = 130; t < 1020; t += 300)); do
    echo "$t key down $left"
    echo "$((t + 20)) key up $left"
    echo "$((t + 150)) key down $right"
    echo "$((t + 170)) key up $right"
  done
  for ((u = 130; u < 1020; u += 8)); do press $space; done
} | sort -n -s -k1,1 >"$work/play.script"
# Update 1018: twelve kills in, six creatures on the rim, a shell in the air and the debris
# of the last kill.
sim "$work/play" "$work/play.script" 1019 --render gl --size 800x600 \
  --screenshot "1018:$work/play.png"

for shot in menu play; do
  # Fewer colours keep the files small; the pictures use few of them anyway.
  if command -v pngquant >/dev/null; then
    pngquant --force --quality 80-100 --output "$out/$shot.png" "$work/$shot.png"
  else
    cp "$work/$shot.png" "$out/$shot.png"
  fi
done
echo "wrote $out/menu.png and $out/play.png"
