#!/bin/sh
# Builds the fuzz targets with clang into build-fuzz/ (a tree of its own, so
# the normal build stays as it is) and runs each for the given seconds on its
# corpus in fuzz/corpus/. New inputs go to build-fuzz/fuzz/found/<target>/,
# never into the repository; a crash, hang, leak or sanitizer report leaves
# its input there and fails the script.
# Usage: scripts/fuzz.sh [seconds per target, default 30] [target...]
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-30}"
[ $# -gt 0 ] && shift
root="$(pwd)"

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
    -DBRISAVOZ_TESTS=OFF -DBRISAVOZ_FUZZ=ON >/dev/null
cmake --build build-fuzz --target fuzzers

targets="$*"
[ -n "$targets" ] || targets="$(ls fuzz/corpus)"
failed=""
for target in $targets; do
    found="$root/build-fuzz/fuzz/found/$target"
    mkdir -p "$found"
    if "$root/build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$found/" "$found" "$root/fuzz/corpus/$target" \
        >"$found.log" 2>&1; then
        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$found.log")"
        echo "$target: ${runs:-?} inputs in ${seconds} s, nothing found"
    else
        echo "$target: FAILED, see $found.log"
        tail -40 "$found.log"
        failed="$failed $target"
    fi
done
[ -z "$failed" ] || { echo "fuzzing found something in:$failed"; exit 1; }
