#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the game need. apt runs only when a
# package is missing, so a machine that has them all needs no network.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config   # toolchain
  libgtest-dev libbenchmark-dev      # tests and benchmarks
  libglfw3-dev libgl-dev             # the window, OpenGL context and input; OpenGL 1.x
  libopenal-dev                      # the mixer (OpenAL Soft)
  xvfb libx11-dev xdotool            # a display and input for the window tests
  libpng-dev libvorbis-dev           # the decoders of the game's images and music
  libstb-dev fonts-dejavu-core       # content generator (images, font); tests write PNGs
  libspng-dev                        # the PNG decoder benchmark (bench/png_bench)
  libcpp-httplib-dev libsqlite3-dev  # the score service: HTTP and its embedded store
  libpq-dev postgresql               # its shared store, and the server its tests start
  dpkg-dev desktop-file-utils        # the Debian packages: library dependencies, desktop entry
)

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
