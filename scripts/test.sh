#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: once in an optimised build and once
# more with AddressSanitizer and UndefinedBehaviorSanitizer (skip that with --no-sanitize).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

jobs=$(nproc)
run_suite() {
  local dir=$1
  shift
  scripts/build.sh "$dir" -DKX_WERROR=ON "$@"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "${1:-}" != "--no-sanitize" ]; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
  run_suite build-san -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON -DKX_BUILD_BENCH=OFF
fi
echo "All tests passed."
