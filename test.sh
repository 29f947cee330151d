#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Release build,
# the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, the
# platform's and network's tests and the race on several threads under
# ThreadSanitizer, and the fuzz targets for 30 seconds each when clang is
# present. Every stage runs even when an earlier one failed (a stage whose
# build failed skips its tests); the failures are listed at the end and the
# exit status is then 1.
#   ./test.sh           everything
#   ./test.sh --quick   the Release build only
set -uo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh || exit 1

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy MESA_SHADER_CACHE_DISABLE=true LP_NUM_THREADS=1
jobs=$(nproc)

failures=()
# stage <name> <command...>: runs the command, notes the stage when it fails.
stage() {
  local name=$1
  shift
  echo "== $name"
  if ! "$@"; then
    echo "== $name FAILED"
    failures+=("$name")
    return 1
  fi
}

quiet() { "$@" >/dev/null; }

finish() {
  if [ ${#failures[@]} -ne 0 ]; then
    echo "failed stages:"
    printf '  %s\n' "${failures[@]}"
    exit 1
  fi
  echo "all tests passed"
  exit 0
}

if stage "release build" quiet cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release &&
  stage "release build" cmake --build build -j "$jobs"; then
  stage "release tests" ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300
fi

[ "${1:-}" = "--quick" ] && finish

if stage "sanitizer build" quiet cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVTL_SANITIZE=ON \
  -DVTL_BENCH=OFF && stage "sanitizer build" cmake --build build-asan -j "$jobs"; then
  # A test that fails runs once more: LeakSanitizer's own tracer now and then
  # crashes while it stops a process's threads at exit ("Tracer caught signal
  # 11"), which says nothing of the test; a fault of the test fails twice.
  stage "sanitizer tests" env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 600 --repeat until-pass:2
fi

# The sockets, the connect workers, the transport and the worker pool under
# ThreadSanitizer (the tests of several copies run their peers built the same
# way), and the race whose cars move on one, two and all threads.
if stage "thread sanitizer build" quiet cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVTL_TSAN=ON \
  -DVTL_BENCH=OFF && stage "thread sanitizer build" cmake --build build-tsan -j "$jobs" --target test_platform test_net test_race; then
  tsan="halt_on_error=1:suppressions=$PWD/tools/tsan.supp"
  stage "thread sanitizer test_platform" env TSAN_OPTIONS="$tsan" build-tsan/tests/test_platform --gtest_brief=1
  stage "thread sanitizer test_net" env TSAN_OPTIONS="$tsan" build-tsan/tests/test_net --gtest_brief=1
  stage "thread sanitizer race threads" env TSAN_OPTIONS="$tsan" build-tsan/tests/test_race --gtest_brief=1 \
    --gtest_filter='RaceThreads.*'
fi

# Each fuzz target for 30 s from a seed corpus (the sample data folder's
# files and the fixtures made by fuzz/seed_corpus.sh), with a limit per
# input; undefined behaviour, a leak or a slow input ends the target and
# leaves the input in build-fuzz/crashes/<target>/.
fuzz_targets() {
  local fuzzdir="$PWD/build-fuzz"  # absolute: a target may work in a scratch folder of its own
  rm -rf "$fuzzdir/corpus" "$fuzzdir/crashes"
  fuzz/seed_corpus.sh "$fuzzdir/fuzz/vtl_fuzzseeds" "$fuzzdir/corpus" || return 1
  local pids=() f name failed=0 p
  for f in "$fuzzdir"/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    mkdir -p "$fuzzdir/corpus/$name" "$fuzzdir/crashes/$name"
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$f" -max_total_time=30 -timeout=20 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
      -artifact_prefix="$fuzzdir/crashes/$name/" "$fuzzdir/corpus/$name" >"$fuzzdir/$name.log" 2>&1 &
    pids+=("$!:$name")
  done
  for p in "${pids[@]}"; do
    if ! wait "${p%%:*}"; then
      echo "fuzz target ${p#*:} failed:"
      tail -40 "$fuzzdir/${p#*:}.log"
      failed=1
    fi
  done
  return "$failed"
}

if command -v clang++ >/dev/null; then
  if stage "fuzz build" quiet env CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVTL_FUZZ=ON -DVTL_TESTS=OFF -DVTL_BENCH=OFF && stage "fuzz build" cmake --build build-fuzz -j "$jobs"; then
    stage "fuzz targets" fuzz_targets
  fi
else
  echo "== fuzz targets skipped: clang++ is missing"
fi
finish
