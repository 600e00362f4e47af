#!/usr/bin/env bash
# Installs what the build, the tests and the package checks need, builds, and runs every test:
# once in an optimised build (with Debian's hardening flags) and once more with
# AddressSanitizer and UndefinedBehaviorSanitizer, then the networking tests under
# ThreadSanitizer (skip both sanitizer runs with --no-sanitize).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

jobs=$(nproc)
run_suite() {
  local dir=$1
  shift
  scripts/build.sh "$dir" -DKX_WERROR=ON "$@"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

# The whole build, also where scripts/play.sh configured build/ for the game alone.
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_BUILD_SERVER=ON -DKX_BUILD_TESTS=ON \
  -DKX_BUILD_BENCH=ON
if [ "${1:-}" != "--no-sanitize" ]; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
  run_suite build-san -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON -DKX_BUILD_BENCH=OFF
  # Replays recorded by either build verify in the other: build-san's suite checked that against
  # build/'s programs; build/'s own check ran before build-san was up to date, so again now.
  (cd build && ctest --output-on-failure -R 'ReplaysVerifyAcrossBuilds')

  # ThreadSanitizer over the tests of the code that runs threads (the networking layer, the
  # data files' decode-ahead worker and the score service): only those targets are built, and
  # only the tests labelled "net" or "threads" run.
  export TSAN_OPTIONS=halt_on_error=1
  cmake -S . -B build-tsan -G Ninja -DKX_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DKX_TSAN=ON \
    -DKX_BUILD_BENCH=OFF >/dev/null
  cmake --build build-tsan --target net_tests net_probe data_files_tests scores_tests \
    scores_verify_tests fake_verifier \
    slingward-scores
  (cd build-tsan && ctest --output-on-failure -j "$jobs" -L 'net|threads')
fi
echo "All tests passed."
