#!/usr/bin/env bash
# Installs the browser tests' packages from the npm registry into DIR, a folder of the build
# (never the checkout): puppeteer-core, which drives Debian's chromium and downloads no browser
# of its own, and axe-core, the accessibility checks run inside the page. Kept between runs.
#   tests/server/web_browser_deps.sh DIR
set -euo pipefail
dir=$1
if [ -f "$dir/node_modules/puppeteer-core/package.json" ] &&
  [ -f "$dir/node_modules/axe-core/axe.min.js" ]; then
  exit 0
fi
mkdir -p "$dir"
npm install --prefix "$dir" --cache "$dir/cache" --no-audit --no-fund --no-save \
  --loglevel=error puppeteer-core@24 axe-core@4
