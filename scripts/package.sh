#!/usr/bin/env bash
# Builds the Debian packages slingward and slingward-scores: scripts/package.sh [BUILD_DIR]
# (default build/). Configures and builds the folder when needed (optimised, no sanitizers),
# runs cpack in it and prints the path of each .deb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
elif grep -q '^KX_BUILD_SERVER:BOOL=OFF' "$dir/CMakeCache.txt"; then
  # A folder scripts/play.sh made for the game alone: the service's package needs it built.
  cmake -S "$root" -B "$dir" -DKX_BUILD_SERVER=ON >/dev/null
fi
for option in KX_SANITIZE KX_TSAN KX_FUZZ; do
  if grep -q "^$option:BOOL=ON" "$dir/CMakeCache.txt"; then
    echo "package.sh: $dir is an instrumented build ($option); use an optimised one" >&2
    exit 1
  fi
done
cmake --build "$dir" --target slingward slingward-scores game_data package_files
cd "$dir"
log=$(cpack -G DEB)
printf '%s\n' "$log" | sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p'
