#!/usr/bin/env bash
# Installs every build, run and test dependency from Debian's packages. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libboost-dev libcurl4-openssl-dev libssl-dev libsqlite3-dev sqlite3
  nlohmann-json3-dev libre2-dev libzip-dev libpugixml-dev libxlsxwriter-dev libfmt-dev
  libgtest-dev libgmock-dev
  chromium chromium-driver xdg-utils ca-certificates openssl
  libjs-chart.js
  clang-14 libclang-rt-14-dev
  nodejs npm
)
if [ "${KIOSDECK_TEST_DEPS:-0}" = 1 ]; then
  # Only the tests and benchmarks need these.
  packages+=(libreoffice-calc-nogui nginx-light wrk unzip tinyproxy microsocks)
fi
if [ "${KIOSDECK_WINDOWS_DEPS:-0}" = 1 ]; then
  # Only the Windows build (scripts/build-windows.sh) and its tests under Wine need these: the
  # cross compiler, apt-get source's unpacker, tclsh and unicode-data for the generated sources of
  # SQLite and RE2, zip, Wine.
  packages+=(g++-mingw-w64-x86-64-posix dpkg-dev tcl unicode-data zip unzip googletest wine wine64 ccache)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js and npm may come from elsewhere than Debian; take them as they are when present.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [ "$p" = nodejs ] || [ "$p" = npm ] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
