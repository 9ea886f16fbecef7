#!/usr/bin/env bash
# Configures and builds into build/ (the program at build/kiosdeck, its html/ beside it).
# KIOSDECK_BUILD_TARGETS names the targets to build (default: all, with tests and benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
launcher=()
# Rebuilds after a clean checkout reuse earlier compiles when ccache is there.
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
targets=()
for target in ${KIOSDECK_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build build -j "$jobs" "${targets[@]}"
