#!/usr/bin/env bash
# Starts or stops the one X server that the window tests of a test run share:
#   xvfb.sh start DIR   starts Xvfb on a free display and writes its number to DIR/display
#   xvfb.sh stop DIR    stops it
set -euo pipefail
dir=$2
mkdir -p "$dir"
case $1 in
  start)
    if [ -f "$dir/pid" ] && kill -0 "$(cat "$dir/pid")" 2>/dev/null; then
      kill "$(cat "$dir/pid")" || true
    fi
    rm -f "$dir/display" "$dir/pid"
    # -displayfd picks a free display and writes its number once the server is ready;
    # -noreset keeps it from resetting (and refusing connections) whenever a test disconnects.
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
      3>"$dir/display.tmp" </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/pid"
    for _ in $(seq 100); do
      if [ -s "$dir/display.tmp" ]; then
        mv "$dir/display.tmp" "$dir/display"
        exit 0
      fi
      sleep 0.1
    done
    echo "Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
    ;;
  stop)
    if [ -f "$dir/pid" ]; then
      kill "$(cat "$dir/pid")" 2>/dev/null || true
      rm -f "$dir/pid" "$dir/display"
    fi
    ;;
esac
