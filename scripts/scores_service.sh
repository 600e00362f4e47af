# shellcheck shell=bash disable=SC2034
# Sourced by the scripts that run a score service of their own (the screenshots, the load
# benchmark).
#   start_scores_service BUILD DB LOG [OPTION...]
#                                       starts BUILD/slingward-scores on a free port of
#                                       127.0.0.1 with the database DB and its output in LOG,
#                                       waits until it listens, and sets SCORES_PID and
#                                       SCORES_PORT. Fails, saying why, when it has not started
#                                       within 10 s.
# The caller stops it: kill "$SCORES_PID".
#   wait_for_web_ranks PORT             waits until the service on 127.0.0.1:PORT has read its
#                                       boards for the web pages (/api/boards answers 200; a
#                                       board of a million takes seconds), at most 120 s.
start_scores_service() {
  local build=$1 db=$2 log=$3 _
  # Port 0: the service takes a free port and names it in its first line.
  "$build/slingward-scores" --port 0 --db "$db" "${@:4}" 2>"$log" &
  SCORES_PID=$!
  for _ in $(seq 500); do
    SCORES_PORT=$(sed -n 's/^slingward-scores: listening on [0-9.]*:\([0-9]*\),.*/\1/p' "$log")
    [ -n "$SCORES_PORT" ] && return 0
    kill -0 "$SCORES_PID" 2>/dev/null || break
    sleep 0.02
  done
  echo "$(basename "$0"): slingward-scores did not start:" >&2
  cat "$log" >&2
  return 1
}

wait_for_web_ranks() {
  local port=$1 status _
  for _ in $(seq 1200); do
    status=$( (exec 3<>"/dev/tcp/127.0.0.1/$port" &&
      printf 'GET /api/boards HTTP/1.0\r\n\r\n' >&3 && head -c 12 <&3) 2>/dev/null || true)
    [ "${status#HTTP/1.0 }" = 200 ] && return 0
    sleep 0.1
  done
  echo "$(basename "$0"): the service's web boards were not ready within 120 s" >&2
  return 1
}
