#!/usr/bin/env bash
# The package tests' fixture: makes both Debian packages of a build folder and lays them out
# for the tests, or removes that folder again.
#   make_packages.sh make BUILD_DIR OUT   OUT/debs/*.deb      the packages (cpack -G DEB)
#                                         OUT/root/           both extracted (dpkg -x)
#                                         OUT/control/NAME/   each one's control files
#   make_packages.sh clean OUT
set -euo pipefail
case $1 in
  make)
    build=$2
    out=$3
    rm -rf "$out"
    mkdir -p "$out/debs" "$out/root" "$out/control"
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out/debs" >"$out/cpack.log" 2>&1 || {
      cat "$out/cpack.log" >&2
      exit 1
    }
    found=0
    for deb in "$out"/debs/*.deb; do
      [ -e "$deb" ] || continue
      found=$((found + 1))
      name=$(dpkg-deb --field "$deb" Package)
      dpkg -x "$deb" "$out/root"
      dpkg-deb -e "$deb" "$out/control/$name"
      echo "$deb"
    done
    if [ "$found" -ne 2 ]; then
      echo "expected 2 packages, cpack made $found:" >&2
      cat "$out/cpack.log" >&2
      exit 1
    fi
    ;;
  clean)
    rm -rf "$2"
    ;;
esac
