#!/usr/bin/env bash
# Installs what building and playing need, builds the game and runs it (it needs a desktop
# session or another X display in DISPLAY). A new build/ holds the game alone (no score
# service, tests or benchmarks) optimised without debugging information, which a quarter of
# the compile would go to; one configured before keeps its options. The game keeps its state
# file in the folder it is started in: here, the checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh play
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
    -DKX_BUILD_SERVER=OFF -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=OFF >/dev/null
fi
cmake --build build --target slingward
exec build/slingward "$@"
