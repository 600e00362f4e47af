#!/usr/bin/env bash
# Installs what is needed, builds, and runs what exists of the program. Until the game's
# window exists this is the runtime core, so it runs the runtime's benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec build/bench/runtime_bench "$@"
