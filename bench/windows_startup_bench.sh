#!/usr/bin/env bash
# How long kiosdeck.exe from the Windows archive takes under Wine from its start until it answers
# the profiles API, against the 1 s target. Wine's server is kept running (as it is on a desktop
# where Windows is already up), so the figure is the program's own start. Five runs; prints each,
# the median and its ratio to the target.
#   bash bench/windows_startup_bench.sh [dist/KiosDeck-windows-x64.zip]
set -euo pipefail
cd "$(dirname "$0")/.."
zip=${1:-dist/KiosDeck-windows-x64.zip}
export WINEPREFIX=${KIOSDECK_WINE_PREFIX:-${KIOSDECK_WINDOWS_CACHE:-$HOME/.cache/kiosdeck-windows}/wine}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=d"
[ -f "$WINEPREFIX/system.reg" ] || wineboot --init >/dev/null 2>&1
wineserver --persistent=60
work=$(mktemp -d)
program=
cleanup() {
  [ -n "$program" ] && kill -KILL "$program" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
unzip -q "$zip" -d "$work"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
echo "{\"port\": $port}" >"$work/KiosDeck/config.json"
# One run to warm Wine's own DLLs into the page cache, as a second start on Windows would be.
times=()
for run in 0 1 2 3 4 5; do
  started=$(date +%s%N)
  (cd "$work/KiosDeck" && exec wine kiosdeck.exe silent >/dev/null 2>&1) &
  program=$!
  until curl -sf "http://127.0.0.1:$port/api/profiles" >/dev/null; do
    if [ $(( ($(date +%s%N) - started) / 1000000 )) -gt 30000 ]; then
      echo "no answer within 30 s" >&2
      exit 1
    fi
    sleep 0.02
  done
  elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
  kill -INT "$program"
  wait "$program" || true
  program=
  [ "$run" = 0 ] && continue
  times+=("$elapsed")
  echo "run $run: ${elapsed} ms to the first answer"
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)
echo "median ${median} ms; ratio to the 1000 ms target: $(awk -v m="$median" 'BEGIN { printf "%.2f", m / 1000 }')"
