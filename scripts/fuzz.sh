#!/usr/bin/env bash
# Builds the libFuzzer targets (clang) and runs each for FUZZ_SECONDS (20 by default), starting
# from its seeds in fuzz/corpus/<target>. A crash or a broken property fails the run; the input
# that caused it is left in build/fuzz/artifacts, the whole log beside it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-20}"
cmake --preset fuzz
cmake --build --preset fuzz

out=build/fuzz
mkdir -p "$out/artifacts"
failed=0
for seeds in fuzz/corpus/*/; do
    target=$(basename "$seeds")
    corpus="$out/corpus/$target"   # what the run finds grows here, not in the tree
    log="$out/artifacts/$target.log"
    mkdir -p "$corpus"
    options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
             -artifact_prefix="$out/artifacts/$target-")
    [ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")
    if "$out/fuzz/$target" "${options[@]}" "$corpus" "$seeds" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzz $target: ${runs:-?} inputs in ${seconds} s, no failure"
    else
        echo "fuzz $target: FAILED, see $log"
        tail -n 40 "$log"
        failed=1
    fi
done
exit "$failed"
