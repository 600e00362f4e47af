#!/usr/bin/env bash
# The stores alone, without HTTP, on SQLite and on PostgreSQL (the tests' own server in a
# temporary folder): a board filled with 1,000 and then 1,000,000 players and the time of one
# Tables() at each size, then Submit from 8, 32 and 64 threads with and without group commit,
# each on a new database, and once without the trigger that keeps the counts; and the time to
# migrate the 1,000,000 players' database from version 1. About 3 minutes with the default 3 s
# per Submit run.
#   bench/scores_store.sh [--build DIR] [--seconds S] [--pg-fsync on|off]
# PostgreSQL runs with fsync on unless told otherwise (the tests' server has it off).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build seconds=3 fsync=on
while [ $# -gt 0 ]; do
  case $1 in
  --build) build=$2 ;;
  --seconds) seconds=$2 ;;
  --pg-fsync) fsync=$2 ;;
  *)
    echo "usage: bench/scores_store.sh [--build DIR] [--seconds S] [--pg-fsync on|off]" >&2
    exit 2
    ;;
  esac
  shift 2
done
cmake --build "$build" --target scores_fill scores_store >/dev/null
work=$(mktemp -d)
trap 'tests/support/postgres.sh stop "$work/pg" || true; rm -rf "$work"' EXIT
POSTGRES_FSYNC=$fsync tests/support/postgres.sh start "$work/pg"
server=$(cat "$work/pg/url")
# The server's main process: its connection processes' CPU time is counted there once they end.
postmaster=$(head -n 1 "$(cat "$work/pg/dir")/data/postmaster.pid")

made=0
new_database() {  # new_database sqlite|postgres: sets db to a new, empty database's --db
  made=$((made + 1))
  if [ "$1" = sqlite ]; then
    db=$work/bench$made.sqlite
  else
    psql -q "$server" -c "CREATE DATABASE bench$made" >/dev/null
    db=${server%/*}/bench$made
  fi
}

for backend in sqlite postgres; do
  echo "== $backend (PostgreSQL fsync $fsync)"
  new_database $backend
  "$build/bench/scores_fill" --db "$db" --players 1000
  "$build/bench/scores_store" --db "$db" tables
  "$build/bench/scores_fill" --db "$db" --players 999000 --first 1001
  "$build/bench/scores_store" --db "$db" tables
  echo "-- the same database as version 1, migrated at the opening:"
  "$build/bench/scores_store" --db "$db" version1
  "$build/bench/scores_store" --db "$db" tables --calls 1
  pid=0
  [ $backend = sqlite ] || pid=$postmaster
  for threads in 8 32 64; do
    for grouping in "" --no-grouping; do
      new_database $backend
      "$build/bench/scores_store" --db "$db" submit --threads "$threads" \
        --seconds "$seconds" --server-pid "$pid" $grouping
    done
  done
  echo "-- what keeping the counts costs: the same without the trigger that counts inserts"
  new_database $backend
  "$build/bench/scores_store" --db "$db" submit --threads 64 \
    --seconds "$seconds" --server-pid "$pid" --no-count-trigger
done
