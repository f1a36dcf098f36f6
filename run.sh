#!/usr/bin/env bash
# Set-up, build and start. Until the field application exists this starts the
# command-line tool; arguments are passed through to it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup
source scripts/build-env
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMO_TESTS=OFF -DVELMO_BENCH=OFF >/dev/null
cmake --build build/release --target velmo
if [ $# -gt 0 ]; then
  exec build/release/tools/velmo/velmo "$@"
fi
build/release/tools/velmo/velmo --version
build/release/tools/velmo/velmo --help
