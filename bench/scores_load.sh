#!/usr/bin/env bash
# The score service under load, on SQLite and on PostgreSQL: 50 clients x 200 requests on
# 127.0.0.1, half of them submissions. Each store starts empty in a temporary folder.
#   bench/scores_load.sh [build folder]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target slingward-scores scores_load >/dev/null
work=$(mktemp -d)
trap 'kill "$service" 2>/dev/null || true; tests/support/postgres.sh stop "$work/pg"; rm -rf "$work"' EXIT

run() {  # run <label> <db>
  local port=$((30000 + RANDOM % 20000))
  "$build/slingward-scores" --port "$port" --db "$2" 2>"$work/log" &
  service=$!
  for _ in $(seq 1 250); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.02
  done
  echo "== $1"
  "$build/bench/scores_load" --port "$port" --clients 50 --requests 200
  kill -TERM "$service"
  wait "$service"
}

run SQLite "$work/scores.sqlite"
tests/support/postgres.sh start "$work/pg"
run PostgreSQL "$(cat "$work/pg/url")"
