#!/usr/bin/env bash
# Fuzzes the code that reads server input with libFuzzer: builds the harnesses
# in tests/fuzz with clang into build/fuzz (separate from the ci build) and
# runs each target for the given number of seconds, one after another on one
# core. Inputs that crash are kept in build/fuzz/crashes/<target>/; add each
# to the unit tests as a regression case.
# Usage: tools/fuzz.sh [seconds per target, default 600] [targets...]
# Targets: answers dates numbers receipts (all when none is given).
# Needs clang and libFuzzer (Debian: clang, libclang-rt-dev).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(answers dates numbers receipts)

build=build/fuzz
CC=clang CXX=clang++ cmake -S tests/fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 1 --target "${targets[@]/#/fuzz_}"

for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    crashes="$build/crashes/$target"
    mkdir -p "$corpus" "$crashes"
    cp -n tests/fuzz/seeds/"$target"/* "$corpus"/
    options=(-max_total_time="$seconds" -max_len=8192 -artifact_prefix="$crashes/" -print_final_stats=1)
    [ -f "tests/fuzz/$target.dict" ] && options+=(-dict="tests/fuzz/$target.dict")
    echo "== fuzz_$target for $seconds s"
    status=0
    "$build/fuzz_$target" "${options[@]}" "$corpus" >"$build/$target.log" 2>&1 || status=$?
    grep -E '^Done [0-9]+ runs|stat::number_of_executed_units' "$build/$target.log" || true
    if [ "$status" -ne 0 ]; then
        echo "fuzz_$target found a crash (exit $status); see $build/$target.log and $crashes/"
        tail -n 40 "$build/$target.log"
        exit 1
    fi
done
