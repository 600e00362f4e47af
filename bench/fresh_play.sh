#!/usr/bin/env bash
# How long `bash scripts/play.sh` takes on a fresh Debian 12 machine to put the game's window on
# screen: a minimal Debian 12 root made by debootstrap (kept in build-root/ and reused, never
# touched by a run), copied afresh for each run, the checkout's HEAD cloned into it, and
# play.sh run there as root with an Xvfb display of the host's bind-mounted in. The time runs
# from the start of play.sh to the window, read from the X server; the menu follows about a
# second later (the start-up figure in docs/PERFORMANCE.md). Needs root and debootstrap.
#   bench/fresh_play.sh [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-1}
base=$root/build-root/bookworm
if [ ! -x "$base/bin/bash" ]; then
  mkdir -p "$root/build-root"
  debootstrap --variant=minbase bookworm "$base" http://deb.debian.org/debian >/dev/null
fi

work=$(mktemp -d /tmp/fresh-play-XXXXXX)
display_file=$work/display
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb=$!
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  kill "$xvfb" 2>/dev/null || true
  # Never into a folder still mounted from the host.
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
display=:$(cat "$display_file")

for run in $(seq "$runs"); do
  fresh=$work/root
  rm -rf --one-file-system "$fresh"
  cp -a "$base" "$fresh"
  cp /etc/resolv.conf "$fresh/etc/resolv.conf"
  git clone -q "$root" "$fresh/root/slingward"
  for dir in proc sys dev dev/pts tmp/.X11-unix; do
    mkdir -p "$fresh/$dir"
    mount --bind "/$dir" "$fresh/$dir"
    mounted+=("$fresh/$dir")
  done

  start=$(date +%s.%N)
  chroot "$fresh" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    DISPLAY="$display" ALSOFT_DRIVERS=null LANG=C.UTF-8 \
    bash /root/slingward/scripts/play.sh >"$work/play.log" 2>&1 &
  play=$!
  window=""
  while kill -0 "$play" 2>/dev/null; do
    window=$(DISPLAY=$display xdotool search --name '^Slingward$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.2
  done
  end=$(date +%s.%N)
  if [ -z "$window" ]; then
    echo "run $run: play.sh ended without a window:" >&2
    tail -20 "$work/play.log" >&2
    exit 1
  fi
  sleep 3
  if [ -n "${FRESH_PLAY_SHOT:-}" ] && command -v import >/dev/null; then
    DISPLAY=$display import -window "$window" "$FRESH_PLAY_SHOT"
  fi
  DISPLAY=$display xdotool key --window "$window" F4
  wait "$play" || true
  awk -v run="$run" -v s="$start" -v e="$end" \
    'BEGIN { printf "run %d: play.sh to the window: %.1f s\n", run, e - s }' </dev/null
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}"; done
  mounted=()
done
