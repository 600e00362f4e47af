#!/usr/bin/env bash
# The CPU the real game spends sitting on its main menu: build/slingward on an Xvfb server of
# its own (Mesa's software renderer), in a fresh working folder, with OpenAL Soft's null
# backend (a mixer running as it would on a sound card) and a score service address that
# refuses at once. Once the menu is up it reads the process's user and system CPU time from
# /proc/PID/stat, waits, and reads them again; then its resident memory from /proc/PID/status.
#   bash bench/idle_cpu.sh [build folder] [seconds]      (defaults: build, 30)
set -euo pipefail
# shellcheck source=scripts/own_display.sh
. "$(dirname "$0")/../scripts/own_display.sh"
build=$(realpath "${1:-build}")
seconds=${2:-30}
work=$(mktemp -d)
xvfb_pid="" game_pid=""
cleanup() {
  local pid
  for pid in $game_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

start_own_display "$work/display"
xvfb_pid=$OWN_DISPLAY_PID

(cd "$work" && ALSOFT_DRIVERS=null SLINGWARD_SCORE_HOST=127.0.0.1:1 exec "$build/slingward") \
  >"$work/out" 2>&1 &
game_pid=$!
# The window, then the loading screen (about a second) and the menu's slide-in.
xdotool search --sync --name '^Slingward$' >/dev/null
sleep 5

cpu_ticks() {  # utime + stime of the game, in clock ticks (fields 14 and 15 of stat)
  sed 's/^.*) //' "/proc/$game_pid/stat" | awk '{ print $12 + $13 }'
}
hz=$(getconf CLK_TCK)
t0=$(date +%s%N)
c0=$(cpu_ticks)
sleep "$seconds"
c1=$(cpu_ticks)
t1=$(date +%s%N)
awk -v c="$((c1 - c0))" -v hz="$hz" -v ns="$((t1 - t0))" 'BEGIN {
  wall = ns / 1e9; cpu = c / hz
  printf "idle on the menu: %.2f CPU seconds in %.1f s (%.1f %% of one core)\n", cpu, wall, 100 * cpu / wall
}'
awk '/^VmRSS|^RssAnon|^RssFile|^VmHWM/ { printf "%s %.1f MiB  ", $1, $2 / 1024 } END { print "" }' \
  "/proc/$game_pid/status"
