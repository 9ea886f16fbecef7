#!/usr/bin/env bash
# Builds the Windows archive with its test programs (scripts/build-windows.sh) and runs them under
# Wine: the Windows test programs through CTest (Wine is the build's emulator), then the program
# from the archive end to end (tests/windows/program_under_wine.test.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
KIOSDECK_WINDOWS_TESTS=1 bash scripts/build-windows.sh

# A Wine folder of the tests' own, made once and reused; the programs' data in it starts over in
# each test that needs that.
export WINEPREFIX=${KIOSDECK_WINE_PREFIX:-${KIOSDECK_WINDOWS_CACHE:-$HOME/.cache/kiosdeck-windows}/wine}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=d"  # no .NET or Gecko installer prompts
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1
fi
wineserver --persistent=60 || true  # one server for all the runs below
# The Wine session (its services) started once, before test programs start side by side: several
# first programs of a session at once wait on each other for over a minute.
wineboot >/dev/null 2>&1 || true
status=0

# Left to the Linux side: the LibreOffice round trips (no LibreOffice under Wine), the Linux folder
# and driver names, and writers racing readers that never let go of the file (Wine refuses a
# rename over a file any reader holds open, where Windows 10 1809 and later renames with POSIX
# semantics).
filter='-*LibreOffice*:Constants.FoldersAndOriginsFollowTheEnvironment:SessionFileTest.ConcurrentWritersNeverProduceADamagedFile'
(cd build-windows && GTEST_FILTER=$filter ctest --output-on-failure -j "${KIOSDECK_WINDOWS_JOBS:-2}" --timeout 300) || status=$?

KIOSDECK_WINDOWS_ZIP=$PWD/dist/KiosDeck-windows-x64.zip \
  KIOSDECK_WINDOWS_FIXTURE=$PWD/build-windows/tests/windows_program_fixture.exe \
  KIOSDECK_WINDOWS_CONSOLE_CLOSE=$PWD/build-windows/tests/windows_console_close.exe \
  node --test tests/windows/ || status=$?
wineserver -k || true
exit $status
