#!/usr/bin/env bash
# The score service under a hostile mix on loopback (bench/scores_hostile.cpp): 1,000 clients
# dripping a byte every 2 s, 5,000 silent connections and 4 clients streaming header lines
# without end, from 127.0.0.2-127.0.0.9, for 20 s, while a normal client on 127.0.0.1 sends
# the game's requests; 3 s quiet before and 5 s after. The service runs with its defaults on
# an SQLite database in a temporary folder. Prints the normal client's p99 and failures in
# each phase, the service's largest resident memory and the time it took to be back at full
# speed after the attack, then each goal with its figure and whether it was met (the exit status
# is 1 when one was not). Any further options go to scores_hostile.
#   bench/scores_hostile.sh [build folder] [scores_hostile options...]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/scores_service.sh
. scripts/scores_service.sh
build=${1:-build}
shift || true
cmake --build "$build" --target slingward-scores scores_hostile >/dev/null
# Both sides hold thousands of connections.
ulimit -n "$(ulimit -Hn)"
work=$(mktemp -d)
service=""
trap 'kill "$service" 2>/dev/null || true; rm -rf "$work"' EXIT

start_scores_service "$build" "$work/scores.sqlite" "$work/log"
service=$SCORES_PID
echo "load average at the start: $(cut -d ' ' -f 1-3 /proc/loadavg)"
status=0
"$build/bench/scores_hostile" --port "$SCORES_PORT" --pid "$service" "$@" || status=$?
echo "load average at the end: $(cut -d ' ' -f 1-3 /proc/loadavg)"
kill -TERM "$service"
wait "$service" || true
echo "service log: $(grep -c ' refused ' "$work/log") lines of refused connections, $(grep -c ' 408 ' "$work/log") of heads out of time, $(grep -c ' 431 ' "$work/log") of heads too large"
exit $status
