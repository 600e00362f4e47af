#!/usr/bin/env bash
# Replay uploads with their verification, on SQLite and on PostgreSQL (fsync on): a number of
# replays of about 8 KiB, each a new player's, posted over 4 connections (as many as one
# address may upload at once) to a service verifying with K verifier runs at once (1 and 2),
# and the time until every one is verified. Prints the uploads accepted per second and the
# verifications per second, first upload to last verification.
#
# Without replay files, the verifier is the tests' fake verifier, which trusts its files, on
# replays made by scores_upload: what is measured is the service's part (the upload, the
# queue, the sandboxed child process, the stored proof), not the game's re-run. With replay
# files (genuine games) and the build's slingward-verify, the real verifier re-runs each:
# the files themselves once, and as many copies as the replays asked for spread over them,
# each relabelled with another identity (stolen: re-run, and failed).
#   bench/scores_verify.sh [build folder] [replays (400)] [stores (SQLite PostgreSQL)]
#                          [replay files...]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/scores_service.sh
. scripts/scores_service.sh
build=${1:-build}
replays=${2:-400}
stores=${3:-"SQLite PostgreSQL"}
shift $(($# < 3 ? $# : 3))
files=("$@")
export POSTGRES_FSYNC=${POSTGRES_FSYNC:-on}
cmake --build "$build" --target slingward-scores scores_upload >/dev/null
work=$(mktemp -d)
cleanup() {
  [ -z "${SCORES_PID:-}" ] || kill "$SCORES_PID" 2>/dev/null || true
  tests/support/postgres.sh stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ ${#files[@]} -gt 0 ]; then
  cmake --build "$build" --target slingward-verify >/dev/null
  verifier=$(realpath "$build/slingward-verify")
  copies=$(((replays + ${#files[@]} - 1) / ${#files[@]}))
  echo "verifier: $verifier, on ${#files[@]} genuine replays and $copies relabelled copies of each"
else
  cmake --build "$build" --target fake_verifier >/dev/null
  ln -s "$(realpath "$build/tests/server/fake_verifier")" "$work/fake-verify-trusting"
  verifier=$work/fake-verify-trusting
  files=()
  echo "verifier: the tests' fake verifier (trusts its files), on $replays made replays"
fi
echo "load average at the start: $(cut -d ' ' -f 1-3 /proc/loadavg)"

pg=""
for store in $stores; do
  for k in 1 2; do
    case $store in
      SQLite)
        rm -f "$work"/run.sqlite*
        db=$work/run.sqlite
        ;;
      PostgreSQL)
        if [ -z "$pg" ]; then
          tests/support/postgres.sh start "$work/pg" >/dev/null
          pg=$(cat "$work/pg/url")
        fi
        PGOPTIONS=--client-min-messages=warning psql -q "$pg" -c "DROP DATABASE IF EXISTS run" \
          -c "CREATE DATABASE run" >/dev/null
        db=${pg%/*}/run
        ;;
    esac
    start_scores_service "$build" "$db" "$work/service.log" --verifier "$verifier" \
      --verifiers "$k" --replay-queue 100000 --replays-per-address 100000
    if [ ${#files[@]} -gt 0 ]; then
      out=$("$build/bench/scores_upload" --port "$SCORES_PORT" --from "${files[@]}") || true
      echo "$out" | sed -n "s/^RESULT /  $store, $k verifier runs at once, genuine: /p"
      out=$("$build/bench/scores_upload" --port "$SCORES_PORT" --from "${files[@]}" \
        --relabel "$copies") || true
    else
      out=$("$build/bench/scores_upload" --port "$SCORES_PORT" --replays "$replays") || true
    fi
    kill "$SCORES_PID"
    wait "$SCORES_PID" 2>/dev/null || true
    SCORES_PID=""
    echo "$out" | sed -n "s/^RESULT /  $store, $k verifier runs at once: /p; s/^replays /  ($store, K=$k) replays /p; s/^refused /  ($store, K=$k) REFUSED /p"
    verified=$(grep -c ': verified$' "$work/service.log" || true)
    failed=$(grep -c 'failed (' "$work/service.log" || true)
    echo "  ($store, K=$k) $verified verified, $failed failed;" \
      "the first failure: $(grep -m1 -o 'failed (.*' "$work/service.log" || echo none)"
  done
done
echo "load average at the end: $(cut -d ' ' -f 1-3 /proc/loadavg)"
