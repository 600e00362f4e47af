#!/usr/bin/env bash
# The boards on the web at size, on SQLite and on PostgreSQL (the tests' own server in a
# temporary folder): board 1 filled with 1,000,000 players by scores_fill, then scores_web_bench reads
# it, times rank and page lookups (in memory, as whole answers, over HTTP) and the following
# of 1,000 new scores. About 2 minutes.
#   bench/scores_web.sh [--build DIR] [--players P] [--lookups N]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build players=1000000 lookups=20000
while [ $# -gt 0 ]; do
  case $1 in
  --build) build=$2 ;;
  --players) players=$2 ;;
  --lookups) lookups=$2 ;;
  *)
    echo "usage: bench/scores_web.sh [--build DIR] [--players P] [--lookups N]" >&2
    exit 2
    ;;
  esac
  shift 2
done
cmake --build "$build" --target scores_fill scores_web_bench >/dev/null
work=$(mktemp -d)
trap 'tests/support/postgres.sh stop "$work/pg" || true; rm -rf "$work"' EXIT
tests/support/postgres.sh start "$work/pg"
server=$(cat "$work/pg/url")
psql -q "$server" -c "CREATE DATABASE web_bench" >/dev/null
for db in "$work/web.sqlite" "${server%/*}/web_bench"; do
  "$build/bench/scores_fill" --db "$db" --players "$players"
  "$build/bench/scores_web_bench" --db "$db" --lookups "$lookups"
done
