#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Release build,
# the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, the
# platform's and network's tests and the race on several threads under
# ThreadSanitizer, and the fuzz targets for 30 seconds each when clang is
# present.
#   ./test.sh           everything
#   ./test.sh --quick   the Release build only
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy MESA_SHADER_CACHE_DISABLE=true LP_NUM_THREADS=1
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300

[ "${1:-}" = "--quick" ] && exit 0

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVTL_SANITIZE=ON -DVTL_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 600

# The sockets, the connect workers, the transport and the worker pool under
# ThreadSanitizer (the tests of several copies run their peers built the same
# way), and the race whose cars move on one, two and all threads.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVTL_TSAN=ON -DVTL_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target test_platform test_net test_race
tsan="halt_on_error=1:suppressions=$PWD/tools/tsan.supp"
TSAN_OPTIONS="$tsan" build-tsan/tests/test_platform --gtest_brief=1
TSAN_OPTIONS="$tsan" build-tsan/tests/test_net --gtest_brief=1
TSAN_OPTIONS="$tsan" build-tsan/tests/test_race --gtest_brief=1 --gtest_filter='RaceThreads.*'

if command -v clang++ >/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVTL_FUZZ=ON -DVTL_TESTS=OFF -DVTL_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j "$jobs"
  pids=()
  # Absolute paths: a target may work in a scratch folder of its own.
  fuzzdir="$PWD/build-fuzz"
  for f in "$fuzzdir"/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    mkdir -p "$fuzzdir/corpus/$name" "$fuzzdir/crashes/$name"
    "$f" -max_total_time=30 -rss_limit_mb=2048 -artifact_prefix="$fuzzdir/crashes/$name/" \
      "$fuzzdir/corpus/$name" >"$fuzzdir/$name.log" 2>&1 &
    pids+=("$!:$name")
  done
  failed=0
  for p in "${pids[@]}"; do
    if ! wait "${p%%:*}"; then
      echo "fuzz target ${p#*:} failed:"; tail -40 "$fuzzdir/${p#*:}.log"; failed=1
    fi
  done
  [ "$failed" = 0 ] || exit 1
fi
echo "all tests passed"
