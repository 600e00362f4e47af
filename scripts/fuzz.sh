#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs one for a while:
#   scripts/fuzz.sh <target> <seconds> [libFuzzer options...]
# The corpus grows in build-fuzz/corpus/<target>/, seeded from fuzz/seeds/<target>/ and, for
# the image and music decoders, from the game's own generated files and the hostile fixtures;
# a crash leaves its input in build-fuzz/ as crash-<hash>. Not part of the test command.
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
# The game's own files: the smaller sheets (the large ones only slow each run down) and the
# start of the tune (its headers and first pages), beside the files that broke older decoders.
game_seeds=build-fuzz/game-seeds/$target
case $target in
  image_fuzz | music_fuzz)
    cmake --build build-fuzz --target game_data
    rm -rf "$game_seeds"
    mkdir -p "$game_seeds"
    seeds+=("$game_seeds")
    ;;
esac
case $target in
  image_fuzz)
    find build-fuzz/data -name '*.png' -size -64k -exec cp {} "$game_seeds" \;
    cp tests/fixtures/hostile/*.png "$game_seeds"
    ;;
  music_fuzz)
    tune=build-fuzz/data/522/sfx/Retaliation.ogg
    for bytes in 8192 16384 32768; do head -c $bytes "$tune" >"$game_seeds/tune-$bytes.ogg"; done
    cp tests/fixtures/hostile/*.ogg "$game_seeds"
    ;;
esac
cd build-fuzz
exec "fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 "$@" \
  "corpus/$target" "${seeds[@]/#/../}"
