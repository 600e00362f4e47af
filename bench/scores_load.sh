#!/usr/bin/env bash
# The score service under load, 50 connections on 127.0.0.1, one connection per request, on
# SQLite and on PostgreSQL, with board 1 pre-filled to 1,000 and to 1,000,000 players: a
# read-only stream (requests for the tables) and a half-writes stream (every other request a
# new player's first score, so the board grows and its count changes every time). When nginx
# is installed, the same streams go to nginx serving a 1 KB static file for /Scores.php in the
# same run: the ceiling, beside which each figure is given as a ratio.
#   bench/scores_load.sh [build folder] [seconds per run (10)] [players (1000 1000000)]
#                        [stores (SQLite PostgreSQL)]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/scores_service.sh
. scripts/scores_service.sh
build=${1:-build}
seconds=${2:-10}
sizes=${3:-"1000 1000000"}
stores=${4:-"SQLite PostgreSQL"}
cmake --build "$build" --target slingward-scores scores_load >/dev/null
ulimit -n "$(ulimit -Hn)"
load=$build/bench/scores_load
work=$(mktemp -d)
service=""
nginx_pid=""
cleanup() {
  kill "$service" 2>/dev/null || true
  [ -z "$nginx_pid" ] || kill "$nginx_pid" 2>/dev/null || true
  tests/support/postgres.sh stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

declare -A rate
# run <label> <port> <mode> <first player>: one timed run; its requests/s in rate[label]
run() {
  local out
  out=$("$load" --port "$2" --mode "$3" --connections 50 --seconds "$seconds" \
    --players-from "$4") || true  # failures are printed
  echo "$out" | sed "s/^/  $1: /"
  rate[$1]=$(echo "$out" | sed -n 's/^RESULT requests\/s \([0-9]*\).*/\1/p')
}

echo "== the ceiling: nginx serving a 1 KB file"
if command -v nginx >/dev/null; then
  mkdir -p "$work/nginx"
  chmod 755 "$work" "$work/nginx"  # nginx's workers run as an unprivileged user
  head -c 1024 /dev/zero | tr '\0' 'x' >"$work/nginx/static.txt"
  port=$((20000 + RANDOM % 20000))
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
    listen 127.0.0.1:$port;
    root $work/nginx;
    location = /Scores.php { default_type text/plain; try_files /static.txt =404; }
  }
}
CONF
  nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' &
  nginx_pid=$!
  sleep 0.5
  run "nginx read" "$port" read 0
  run "nginx half-writes" "$port" mixed 0
else
  echo "  nginx is not installed (apt-get install nginx-light): no ceiling"
fi

case $stores in *PostgreSQL*) tests/support/postgres.sh start "$work/pg" >/dev/null ;; esac
for store in $stores; do
  for players in $sizes; do
    if [ "$store" = SQLite ]; then
      db=$work/scores-$players.sqlite
    else
      db=$(sed "s|/[^/]*$|/scores_$players|" "$work/pg/url")
      psql -q "$(cat "$work/pg/url")" -c "CREATE DATABASE scores_$players" >/dev/null
    fi
    echo "== $store, board 1 with $players players"
    "$load" --fill "$players" --db "$db" | sed 's/^/  /'
    start_scores_service "$build" "$db" "$work/log"
    service=$SCORES_PID
    run "$store $players read" "$SCORES_PORT" read 0
    # New players after the filled ones, so that every write is a new player's first score.
    run "$store $players half-writes" "$SCORES_PORT" mixed $((players + 1))
    kill -TERM "$service"
    wait "$service" || true
    service=""
  done
done

echo "== ratios"
for key in "${!rate[@]}"; do
  case $key in nginx*) continue ;; esac
  mode=${key##* }
  line="$key: ${rate[$key]} requests/s"
  if [ -n "${rate[nginx $mode]:-}" ]; then
    line="$line, $(awk -v a="${rate[$key]}" -v b="${rate[nginx $mode]}" 'BEGIN { printf "%.2f", a / b }') of nginx"
  fi
  echo "  $line"
done | sort
for store in $stores; do
  for mode in read half-writes; do
    set -- $sizes
    small=${rate[$store $1 $mode]:-}
    large=${rate[$store ${!#} $mode]:-}
    [ -n "$small" ] && [ -n "$large" ] && [ "$1" != "${!#}" ] &&
      echo "  $store $mode: ${!#} players at $(awk -v a="$large" -v b="$small" 'BEGIN { printf "%.2f", a / b }') of $1"
  done
done
