#!/usr/bin/env bash
# The score service under load, 50 connections on 127.0.0.1, one connection per request, on
# SQLite and on PostgreSQL (fsync on, as a real server runs), with board 1 pre-filled by
# scores_fill to 1,000 and to 1,000,000 players: a read-only stream (requests for the tables)
# and a half-writes stream (every other request a new player's first score, so the board grows
# and its count changes every time). When nginx is installed, the same streams go to nginx
# serving a 1 KB static file for /Scores.php in the same run: the ceiling, beside which each
# figure is given as a ratio.
#
# The runs go in rounds (3 by default), each round every stream once, each service run on a
# fresh copy of its filled database (so a board of 1,000 stays near 1,000); a figure is the
# median of its rounds, which keeps a burst of other work on the machine from deciding it.
# Ends with the goals, each with its figure and whether it was met (the exit status is 1 when
# one was not). About 4 minutes with the defaults.
#   bench/scores_load.sh [build folder] [seconds per run (5)] [players (1000 1000000)]
#                        [stores (SQLite PostgreSQL)] [rounds (3)]
# POSTGRES_FSYNC=off runs PostgreSQL without fsync.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/scores_service.sh
. scripts/scores_service.sh
build=${1:-build}
seconds=${2:-5}
sizes=${3:-"1000 1000000"}
stores=${4:-"SQLite PostgreSQL"}
rounds=${5:-3}
export POSTGRES_FSYNC=${POSTGRES_FSYNC:-on}
cmake --build "$build" --target slingward-scores scores_load scores_fill >/dev/null
ulimit -n "$(ulimit -Hn)"
load=$build/bench/scores_load
work=$(mktemp -d)
service=""
nginx_pid=""
cleanup() {
  [ -z "$service" ] || kill "$service" 2>/dev/null || true
  [ -z "$nginx_pid" ] || kill "$nginx_pid" 2>/dev/null || true
  tests/support/postgres.sh stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
echo "load average at the start: $(cut -d ' ' -f 1-3 /proc/loadavg)"

declare -A rates # label -> the requests/s of its rounds, space-separated
# run <label> <port> <mode>: one timed run, its requests/s added to rates[label]
run() {
  local out
  out=$("$load" --port "$2" --mode "$3" --connections 50 --seconds "$seconds") ||
    true # failures are printed
  echo "$out" | sed -n "s/^RESULT /  $1: /p; s/^requests .*failed \([1-9][0-9]*\).*/  $1: \1 FAILED/p"
  rates[$1]="${rates[$1]:-} $(echo "$out" | sed -n 's/^RESULT requests\/s \([0-9]*\).*/\1/p')"
}
median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : 0 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

nginx_port=""
if command -v nginx >/dev/null; then
  mkdir -p "$work/nginx"
  chmod 755 "$work" "$work/nginx" # nginx's workers run as an unprivileged user
  head -c 1024 /dev/zero | tr '\0' 'x' >"$work/nginx/static.txt"
  nginx_port=$((20000 + RANDOM % 20000))
  cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 2;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body; proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi; uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/nginx;
    location = /Scores.php { default_type text/plain; try_files /static.txt =404; }
  }
}
CONF
  nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' &
  nginx_pid=$!
  sleep 0.5
else
  echo "nginx is not installed (apt-get install nginx-light): no ceiling"
fi

# The filled databases, copied for every run.
pg=""
case $stores in *PostgreSQL*)
  tests/support/postgres.sh start "$work/pg" >/dev/null
  pg=$(cat "$work/pg/url")
  ;;
esac
for store in $stores; do
  for players in $sizes; do
    if [ "$store" = SQLite ]; then
      db=$work/filled-$players.sqlite
    else
      psql -q "$pg" -c "CREATE DATABASE filled_$players" >/dev/null
      db=${pg%/*}/filled_$players
    fi
    echo "== $store: board 1 filled with $players players"
    "$build/bench/scores_fill" --db "$db" --board 1 --players "$players" | sed 's/^/  /'
  done
done

for round in $(seq "$rounds"); do
  echo "== round $round of $rounds (load average $(cut -d ' ' -f 1 /proc/loadavg))"
  if [ -n "$nginx_port" ]; then
    run "nginx read" "$nginx_port" read
    run "nginx half-writes" "$nginx_port" mixed
  fi
  for store in $stores; do
    for players in $sizes; do
      if [ "$store" = SQLite ]; then
        db=$work/run.sqlite
        rm -f "$db" "$db-wal" "$db-shm"
        cp "$work/filled-$players.sqlite" "$db"
      else
        psql -q "$pg" -c "DROP DATABASE IF EXISTS run" \
          -c "CREATE DATABASE run TEMPLATE filled_$players" >/dev/null
        db=${pg%/*}/run
      fi
      start_scores_service "$build" "$db" "$work/log"
      service=$SCORES_PID
      # A service runs for days: it is measured once it has read its boards for the web,
      # which it does once, at its start.
      wait_for_web_ranks "$SCORES_PORT"
      run "$store $players read" "$SCORES_PORT" read
      run "$store $players half-writes" "$SCORES_PORT" mixed
      kill -TERM "$service"
      wait "$service" || true
      service=""
    done
  done
done
echo "load average at the end: $(cut -d ' ' -f 1-3 /proc/loadavg)"

declare -A rate # label -> the median of its rounds
for key in "${!rates[@]}"; do rate[$key]=$(echo "${rates[$key]}" | median); done

# goal <figure's name> <value> <at least> [at most]: one line of the summary
met_all=yes
goal() {
  local verdict=met want=">= $3" high=${4:-}
  [ -z "$high" ] || want="$3 to $high"
  if ! awk -v v="$2" -v lo="$3" -v hi="${high:-1e99}" 'BEGIN { exit !(v >= lo && v <= hi) }'; then
    verdict="NOT MET"
    met_all=no
  fi
  printf '  %-58s %5s  goal %-12s %s\n' "$1" "$2" "$want" "$verdict"
}
echo "== requests/s of each round, and their median"
for key in "${!rates[@]}"; do echo "  $key:${rates[$key]} -> ${rate[$key]}"; done | sort
echo "== goals (the median of each figure's rounds)"
for store in $stores; do
  for players in $sizes; do
    for mode in read half-writes; do
      value=${rate[$store $players $mode]:-0}
      case $mode/$store in
      read/*) want=0.8 ;;
      half-writes/SQLite) want=0.5 ;;
      *) want=0.25 ;;
      esac
      if [ -n "${rate[nginx $mode]:-}" ]; then
        goal "$store $players $mode: $value of nginx's ${rate[nginx $mode]}" \
          "$(ratio "$value" "${rate[nginx $mode]}")" $want
      else
        echo "  $store $players $mode: $value (no ceiling: NOT MEASURED)"
        met_all=no
      fi
    done
  done
  set -- $sizes
  if [ $# -gt 1 ]; then
    small=$1 large=${!#}
    for mode in read half-writes; do
      goal "$store $mode: $large players over $small" \
        "$(ratio "${rate[$store $large $mode]:-0}" "${rate[$store $small $mode]:-0}")" 0.90 1.10
    done
  fi
done
echo "all goals met: $met_all"
[ $met_all = yes ]
