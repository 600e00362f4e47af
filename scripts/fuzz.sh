#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs one for a while:
#   scripts/fuzz.sh <target> <seconds> [libFuzzer options...]
# The corpus grows in build-fuzz/corpus/<target>/, seeded from fuzz/seeds/<target>/; a crash
# leaves its input in build-fuzz/ as crash-<hash>. Not part of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh <target> <seconds> [libFuzzer options...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKX_FUZZ=ON -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "$target"

corpus=build-fuzz/corpus/$target
mkdir -p "$corpus"
seeds=()
[ -d "fuzz/seeds/$target" ] && seeds=("fuzz/seeds/$target")
cd build-fuzz
exec "fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 "$@" \
  "corpus/$target" "${seeds[@]/#/../}"
