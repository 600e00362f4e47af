# shellcheck shell=bash disable=SC2034
# Sourced by the scripts that need an X server of their own (the soak run, the screenshots,
# the benchmarks of the renderer and of idle CPU).
#   start_own_display FILE   starts Xvfb (1280 x 1024) on a free display, waits until it is
#                            ready, exports DISPLAY and sets OWN_DISPLAY_PID; the server's
#                            output goes to FILE.log. Fails, saying why, when it does not start.
# The caller stops it in its exit trap: kill "$OWN_DISPLAY_PID".
start_own_display() {
  local file=$1
  # -displayfd picks a free display and writes its number once the server is ready.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$file" </dev/null >"$file.log" 2>&1 &
  OWN_DISPLAY_PID=$!
  local _
  for _ in $(seq 100); do
    [ -s "$file" ] && break
    sleep 0.1
  done
  if [ ! -s "$file" ]; then
    echo "$(basename "$0"): Xvfb did not start:" >&2
    cat "$file.log" >&2
    return 1
  fi
  DISPLAY=:$(cat "$file")
  export DISPLAY
}
