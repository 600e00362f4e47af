#!/usr/bin/env bash
# Installs what is needed, builds, and runs the game (it needs a desktop session or another
# X display in DISPLAY).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec build/slingward "$@"
