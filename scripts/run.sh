#!/usr/bin/env bash
# Installs what is needed, builds and starts KiosDeck with this folder as its working folder.
# Extra words (dbglog, silent) are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The program and the web interface it serves alone; the tests and benchmarks build under
# scripts/test.sh.
KIOSDECK_BUILD_TARGETS=kiosdeck bash scripts/build.sh
# The program looks for the browser driver in driver/ of its working folder.
if [ ! -e driver/chromedriver ] && command -v chromedriver >/dev/null; then
  mkdir -p driver
  ln -s "$(command -v chromedriver)" driver/chromedriver
fi
exec build/kiosdeck "$@"
