#!/usr/bin/env bash
# How soon two services on one PostgreSQL database (the tests' own server, in a temporary
# folder) show a score written straight into the database by someone else: ROUNDS rows (6 by
# default) inserted with psql, each polled for on both services' /api/boards/1 every 10 ms.
#   bench/scores_web_lag.sh [--build DIR] [--rounds N]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build rounds=6
while [ $# -gt 0 ]; do
  case $1 in
  --build) build=$2 ;;
  --rounds) rounds=$2 ;;
  *)
    echo "usage: bench/scores_web_lag.sh [--build DIR] [--rounds N]" >&2
    exit 2
    ;;
  esac
  shift 2
done
cmake --build "$build" --target slingward-scores >/dev/null
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; tests/support/postgres.sh stop "$work/pg" || true; rm -rf "$work"' EXIT
tests/support/postgres.sh start "$work/pg" >/dev/null
url=$(cat "$work/pg/url")
psql -q "$url" -c "CREATE DATABASE web_lag"
db=${url%/*}/web_lag
ports=()
for n in 1 2; do
  "$build/slingward-scores" --port 0 --db "$db" 2>"$work/service$n.log" &
  pids+=($!)
done
for n in 1 2; do
  for _ in $(seq 1 500); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/service$n.log")
    [ -n "$port" ] && curl -sf "http://127.0.0.1:$port/api/boards" >/dev/null && break
    sleep 0.02
  done
  ports+=("$port")
done
for i in $(seq 1 "$rounds"); do
  psql -q "$db" -c "INSERT INTO best VALUES ('20260101120000$(printf %03d "$i")', 1, 'Lag$i', $((1000000 + i)), 1, 1)"
  start=$(date +%s%N)
  for port in "${ports[@]}"; do
    for _ in $(seq 1 500); do
      curl -s "http://127.0.0.1:$port/api/boards/1?limit=1" | grep -q "\"Lag$i\"" && break
      sleep 0.01
    done
    echo "row $i shown by the service on :$port after $((($(date +%s%N) - start) / 1000000)) ms"
  done
  sleep "0.$((RANDOM % 5))"
done
