#!/usr/bin/env bash
# Set-up, build and run every test. Exits non-zero on any failure.
#   0. Formatting: every C++ file of the repository as clang-format leaves it.
#   1. Release build: every test suite, every library header compiled alone,
#      and a benchmark smoke run.
#   2. One clang build with AddressSanitizer + UndefinedBehaviorSanitizer: the
#      unit suites and the libFuzzer targets.
#   3. ThreadSanitizer build: the tests that start threads.
#   4. clang-tidy over src/ and tools/ (no findings allowed), beside the
#      libFuzzer targets: VELMO_FUZZ_TOTAL_SECONDS (240) split over them, or
#      VELMO_FUZZ_SECONDS each.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup
source scripts/build-env
jobs=$(nproc)
# Each stage's heading says when it began, so a slow stage shows in the log.
stage() { echo "== $* (at ${SECONDS} s)"; }

stage "formatting (clang-format)"
if git rev-parse --git-dir >/dev/null 2>&1; then
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
else
  echo "not a git checkout: formatting not checked"
fi

stage "release build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMO_TESTS=ON -DVELMO_BENCH=ON \
  -DVELMO_SANITIZE=OFF -DVELMO_FUZZ=OFF >/dev/null
cmake --build build/release -j "$jobs"
stage "every library header compiles alone"
cmake --build build/release -j "$jobs" --target header_check
stage "release tests"
ctest --test-dir build/release --output-on-failure --no-tests=error -j "$jobs"
stage "benchmark smoke run (figures are not checked here)"
# One benchmark a core at a time; xargs fails when any of them fails.
find build/release/bench -maxdepth 1 -name 'bench_*' -type f -perm -u+x -print0 | sort -z \
  | xargs -0 -r -n 1 -P "$jobs" sh -c '"$0" --benchmark_min_time=0.01 >/dev/null || { echo "$0 failed" >&2; exit 1; }'

# The test executables behind the ctest entries of a label (an entry named
# <layer> or <layer>_threads runs <layer>_tests), so the sanitizer builds
# compile only what they run.
targets_of_label() {
  ctest --test-dir build/release -N -L "$1" | sed -n 's/^ *Test *#[0-9]*: \([a-z0-9_]*\)$/\1/p' \
    | sed 's/_threads$//; s/$/_tests/' | sort -u
}

# The sanitizer builds optimise lightly and keep only line tables: reports
# still name file and line, and these builds compile in half the time of
# -O2 -g, which is most of a cold run.
sanitizer_opt="-O1 -g1 -DNDEBUG"

# One clang build serves the unit suites under ASan+UBSan and the libFuzzer
# targets: the libraries carry the fuzzer's coverage hooks too (the sanitizer
# runtime answers them when no fuzzer is linked), so they compile once.
stage "sanitizer build (clang, ASan+UBSan): unit suites and fuzz targets"
CC=clang CXX=clang++ cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$sanitizer_opt" -DVELMO_SANITIZE=ON -DVELMO_FUZZ=ON \
  -DVELMO_TESTS=ON -DVELMO_BENCH=OFF >/dev/null
mapfile -t unit_targets < <(targets_of_label unit)
mapfile -t fuzz_targets < <(sed -n 's/^velmo_fuzz_target(\([a-z0-9_]*\).*/fuzz_\1/p' tests/fuzz/CMakeLists.txt)
cmake --build build/asan -j "$jobs" --target "${unit_targets[@]}" "${fuzz_targets[@]}"
stage "sanitizer tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure --no-tests=error -L unit -j "$jobs"

stage "thread sanitizer: the tests that start threads"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$sanitizer_opt" \
  -DVELMO_TSAN=ON -DVELMO_TESTS=ON -DVELMO_BENCH=OFF >/dev/null
mapfile -t thread_targets < <(targets_of_label threads)
cmake --build build/tsan -j "$jobs" --target "${thread_targets[@]}"
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" ctest --test-dir build/tsan --output-on-failure --no-tests=error -L threads

# clang-tidy reads the clang build's compile commands and precompiled
# headers. A fuzzer keeps one core busy, so the check shares the machine with
# them rather than waiting for its own turn; its findings print once the
# fuzzers are done.
stage "clang-tidy (src/ and tools/, beside the fuzzers) and fuzzing"
python3 scripts/tidy.py build/asan "$jobs" >build/asan/tidy.log 2>&1 &
tidy_pid=$!
trap 'kill "$tidy_pid" 2>/dev/null || true' EXIT
# Four minutes of fuzzing in all, split over the targets, unless a time per
# target is given.
fuzzers=("${fuzz_targets[@]/#/build/asan/tests/fuzz/}")
seconds="${VELMO_FUZZ_SECONDS:-$(( ${VELMO_FUZZ_TOTAL_SECONDS:-240} / ${#fuzzers[@]} ))}"
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer")
  corpus="build/asan/corpus/$name"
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
stage "clang-tidy findings"
tidy_status=0
wait "$tidy_pid" || tidy_status=$?
trap - EXIT
cat build/asan/tidy.log
test "$tidy_status" -eq 0
stage "all tests passed"
