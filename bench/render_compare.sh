#!/usr/bin/env bash
# The renderer beside the plain-OpenGL floor, drawing the recorded frame of play, at 80 x 60
# (the calls' own cost: the driver has little to fill) and at 800 x 600, on an Xvfb server of
# its own with Mesa's llvmpipe rasterising on the calling thread:
#  - instructions per frame: callgrind over 50 and over 250 timed frames (after the same
#    warm-up), the difference divided by 200, so start-up and loading cancel out;
#  - CPU ms per frame: the median of RUNS runs of FRAMES frames (the RESULT line's cpu_s).
#   bash bench/render_compare.sh [build folder] [scene folder] [runs] [frames]
#   (defaults: build, ../shared/bench/scene beside the repository, 5, 500)
set -euo pipefail
# shellcheck source=scripts/own_display.sh
. "$(dirname "$0")/../scripts/own_display.sh"
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
scene=$(realpath "${2:-../shared/bench/scene}")
runs=${3:-5}
frames=${4:-500}
work=$(mktemp -d)
xvfb=""
cleanup() {
  if [[ -n $xvfb ]]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

start_own_display "$work/display"
xvfb=$OWN_DISPLAY_PID
export LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true

instructions() {  # instructions PROGRAM W H: per frame
  local n
  for n in 50 250; do
    valgrind --tool=callgrind --callgrind-out-file="$work/cg.$n" \
      "$build/bench/$1" "$n" "$2" "$3" "$scene" >/dev/null 2>&1
  done
  local a b
  a=$(callgrind_annotate "$work/cg.50" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  b=$(callgrind_annotate "$work/cg.250" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  echo $(((b - a) / 200))
}

cpu_ms() {  # cpu_ms PROGRAM W H: the median over the runs, ms per frame
  local i
  for ((i = 0; i < runs; i++)); do
    "$build/bench/$1" "$frames" "$2" "$3" "$scene" 2>/dev/null |
      awk -v f="$frames" '/^RESULT/ { for (i = 1; i <= NF; i++) if ($i ~ /^cpu_s=/) {
        sub("cpu_s=", "", $i); printf "%.4f\n", 1000 * $i / f } }'
  done | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

printf "%-12s %-9s %16s %14s\n" program size "instr/frame" "CPU ms/frame"
for size in "80 60" "800 600"; do
  read -r w h <<<"$size"
  for program in render_floor render_scene; do
    printf "%-12s %-9s %16s %14s\n" "$program" "${w}x${h}" "$(instructions "$program" "$w" "$h")" \
      "$(cpu_ms "$program" "$w" "$h")"
  done
done
