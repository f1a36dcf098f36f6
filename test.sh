#!/usr/bin/env bash
# Set-up, build and run every test. Exits non-zero on any failure.
#   1. Release build: every test suite and a benchmark smoke run.
#   2. AddressSanitizer + UndefinedBehaviorSanitizer build: the unit suites.
#   3. ThreadSanitizer build: the tests that start threads.
#   4. libFuzzer targets, each for a bounded time (VELMO_FUZZ_SECONDS, default 60).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup
source scripts/build-env
jobs=$(nproc)

echo "== release build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMO_TESTS=ON -DVELMO_BENCH=ON \
  -DVELMO_SANITIZE=OFF -DVELMO_FUZZ=OFF >/dev/null
cmake --build build/release -j "$jobs"
echo "== release tests"
ctest --test-dir build/release --output-on-failure --no-tests=error -j "$jobs"
echo "== benchmark smoke run (figures are not checked here)"
for bench in build/release/bench/bench_*; do
  [ -x "$bench" ] || continue
  "$bench" --benchmark_min_time=0.01 >/dev/null
done

echo "== sanitizer build (ASan+UBSan)"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMO_SANITIZE=ON -DVELMO_TESTS=ON \
  -DVELMO_BENCH=OFF >/dev/null
cmake --build build/asan -j "$jobs"
echo "== sanitizer tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure --no-tests=error -L unit -j "$jobs"

echo "== thread sanitizer: the tests that start threads"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMO_TSAN=ON -DVELMO_TESTS=ON \
  -DVELMO_BENCH=OFF >/dev/null
cmake --build build/tsan --target framework_tests -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/framework_tests --gtest_filter='QtBus.*' --gtest_brief=1

if ls tests/fuzz/*.cpp >/dev/null 2>&1; then
  echo "== fuzz build (clang, libFuzzer)"
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMO_FUZZ=ON -DVELMO_TESTS=OFF -DVELMO_BENCH=OFF >/dev/null
  cmake --build build/fuzz -j "$jobs"
  seconds="${VELMO_FUZZ_SECONDS:-60}"
  for fuzzer in build/fuzz/tests/fuzz/fuzz_*; do
    [ -x "$fuzzer" ] || continue
    name=$(basename "$fuzzer")
    corpus="build/fuzz/corpus/$name"
    mkdir -p "$corpus"
    seeds="tests/fuzz/seeds/${name#fuzz_}"
    echo "== $name for ${seconds}s"
    if [ -d "$seeds" ]; then
      "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" "$seeds" 2>&1 | tail -n 12
    else
      "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
    fi
    test "${PIPESTATUS[0]}" -eq 0
  done
fi
echo "== all tests passed"
