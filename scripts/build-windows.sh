#!/usr/bin/env bash
# Builds KiosDeck for 64-bit Windows on Debian with MinGW-w64 and packs dist/KiosDeck-windows-x64.zip:
# kiosdeck.exe (static: no DLL beyond Windows' own), html/, data/notification.wav, an empty driver/
# and BACA-SAYA.txt. The libraries come from Debian's source packages (scripts/windows-libraries.sh,
# cached outside the tree). KIOSDECK_WINDOWS_TESTS=1 also builds the test programs for Wine;
# KIOSDECK_WINDOWS_JOBS (default 2) and KIOSDECK_WINDOWS_NICE (default 19) set the parallel jobs and
# the niceness of every build step.
set -euo pipefail
cd "$(dirname "$0")/.."
KIOSDECK_WINDOWS_DEPS=1 bash scripts/install-deps.sh
prefix=$(bash scripts/windows-libraries.sh | tail -n 1)
jobs=${KIOSDECK_WINDOWS_JOBS:-2}
nice_run=(nice -n "${KIOSDECK_WINDOWS_NICE:-19}")
tests=${KIOSDECK_WINDOWS_TESTS:-0}
build=build-windows

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
tests_option=OFF
[ "$tests" = 1 ] && tests_option=ON
"${nice_run[@]}" cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DKIOSDECK_WINDOWS_PREFIX="$prefix" \
  -DKIOSDECK_TESTS="$tests_option" -DKIOSDECK_BENCH=OFF "${launcher[@]}" >/dev/null
"${nice_run[@]}" cmake --build "$build" -j "$jobs"

# The package: what a seller unzips and runs.
stage=$build/package/KiosDeck
rm -rf "$build/package" && mkdir -p "$stage/driver" "$stage/data"
x86_64-w64-mingw32-strip -o "$stage/kiosdeck.exe" "$build/kiosdeck.exe"
cp -r "$build/html" "$stage/html"
cp data/notification.wav "$stage/data/"
cp scripts/windows/BACA-SAYA.txt "$stage/"
# Text files for Windows' own editors.
sed -i 's/$/\r/' "$stage/BACA-SAYA.txt"

# Only Windows' own DLLs may be imported.
allowed='^(kernel32|user32|advapi32|shell32|ole32|ws2_32|mswsock|crypt32|bcrypt|winmm|msvcrt|ntdll|shlwapi|gdi32|rpcrt4|secur32|iphlpapi|api-ms-win-.*)\.dll$'
imports=$(x86_64-w64-mingw32-objdump -p "$stage/kiosdeck.exe" | awk '/DLL Name:/ {print tolower($3)}')
for dll in $imports; do
  if ! [[ $dll =~ $allowed ]]; then
    echo "kiosdeck.exe imports $dll, which Windows does not ship" >&2
    exit 1
  fi
done

mkdir -p dist
rm -f dist/KiosDeck-windows-x64.zip
# Fixed times and order, so the same sources give the same archive.
find "$stage" -exec touch -h -d "@${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}" {} +
(cd "$build/package" && find KiosDeck -print | LC_ALL=C sort | zip -q -X -9 -@ "$OLDPWD/dist/KiosDeck-windows-x64.zip")
size=$(stat -c %s dist/KiosDeck-windows-x64.zip)
echo "dist/KiosDeck-windows-x64.zip: $((size / 1024)) KiB"
if [ "$size" -ge $((30 * 1024 * 1024)) ]; then
  echo "the archive is larger than 30 MB" >&2
  exit 1
fi
