#!/usr/bin/env bash
# Installs the Debian packages a purpose needs: scripts/deps.sh [GROUP...]
#   play    building and playing the game (scripts/play.sh)
#   test    everything the whole build, the tests and the package checks need, play's included
#           (scripts/test.sh, CI); the default
#   bench   what the score service's load benchmark adds (nginx-light, wrk)
# apt runs only when a package is missing, so a machine that has them all needs no network.
set -euo pipefail

play=(
  g++ cmake ninja-build pkg-config   # toolchain
  libglfw3-dev libgl-dev             # the window, OpenGL context and input; OpenGL 1.x
  libopenal-dev                      # the mixer (OpenAL Soft)
  libpng-dev libvorbis-dev           # the decoders of the game's images and music
  libstb-dev fonts-dejavu-core       # content generator (images, font)
  zlib1g-dev                         # replay files (deflated)
)
test=(
  "${play[@]}"
  libgtest-dev libbenchmark-dev      # tests and benchmarks
  xvfb libx11-dev xdotool            # a display and input for the window tests
  libspng-dev                        # the PNG decoder benchmark (bench/png_bench)
  libboost-dev                       # the score service's HTTP (Boost.Beast on Asio)
  libsqlite3-dev libpq-dev           # its embedded and its shared store
  postgresql                         # the PostgreSQL server its tests start
  chromium nodejs npm                # its pages in a real browser (puppeteer-core, axe-core)
  dpkg-dev desktop-file-utils        # the Debian packages: library dependencies, desktop entry
  lintian devscripts appstream       # package checks: lintian, hardening-check, metainfo
  systemd                            # systemd-analyze: the unit's checks (nothing is started)
)
bench=(
  nginx-light wrk                    # the ceiling and the load client of bench/scores_load.sh
)

groups=("$@")
((${#groups[@]})) || groups=(test)
packages=()
for group in "${groups[@]}"; do
  case $group in
    play) packages+=("${play[@]}") ;;
    test) packages+=("${test[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    *)
      echo "usage: scripts/deps.sh [play|test|bench]..." >&2
      exit 2
      ;;
  esac
done

# A node that brings its own npm (builds of nodejs from outside Debian do, and conflict with
# Debian's npm) serves the browser tests as it is.
if command -v node >/dev/null && command -v npm >/dev/null; then
  kept=()
  for p in "${packages[@]}"; do
    [[ $p == nodejs || $p == npm ]] || kept+=("$p")
  done
  packages=("${kept[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
