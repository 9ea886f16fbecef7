#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: unit and integration tests
# (CTest) and the web interface tests in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
KIOSDECK_TEST_DEPS=1 bash scripts/install-deps.sh
bash scripts/build.sh
status=0
(cd build && ctest --output-on-failure -j 2 --timeout 900) || status=$?
if [ -f tests/e2e/package.json ]; then
  (cd tests/e2e && npm install --no-audit --no-fund --loglevel=error && KIOSDECK_BINARY="$PWD/../../build/kiosdeck" npm test) || status=$?
fi
exit $status
