#!/usr/bin/env bash
# The score service under load, on SQLite and on PostgreSQL: 50 clients x 200 requests on
# 127.0.0.1, half of them submissions. Each store starts empty in a temporary folder.
#   bench/scores_load.sh [build folder]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/scores_service.sh
. scripts/scores_service.sh
build=${1:-build}
cmake --build "$build" --target slingward-scores scores_load >/dev/null
work=$(mktemp -d)
service=""
trap 'kill "$service" 2>/dev/null || true; tests/support/postgres.sh stop "$work/pg"; rm -rf "$work"' EXIT

run() {  # run <label> <db>
  start_scores_service "$build" "$2" "$work/log"
  service=$SCORES_PID
  echo "== $1"
  "$build/bench/scores_load" --port "$SCORES_PORT" --clients 50 --requests 200
  kill -TERM "$service"
  wait "$service"
}

run SQLite "$work/scores.sqlite"
tests/support/postgres.sh start "$work/pg"
run PostgreSQL "$(cat "$work/pg/url")"
