#!/usr/bin/env bash
# Set-up, build and start. Until the field application exists this starts the
# command-line tool; arguments are passed through to it. Build output goes
# to stderr, so stdout carries only what the program prints.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup
source scripts/build-env
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMO_TESTS=OFF -DVELMO_BENCH=OFF >&2
cmake --build build/run --target velmo >&2
if [ $# -gt 0 ]; then
  exec build/run/tools/velmo/velmo "$@"
fi
build/run/tools/velmo/velmo --version
build/run/tools/velmo/velmo --help
