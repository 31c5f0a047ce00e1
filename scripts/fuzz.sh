#!/usr/bin/env bash
# Bounded fuzz run: builds the libFuzzer target with ASan and UBSan (clang),
# searches for FUZZ_SECONDS (default 120) from the committed corpus and the
# test fixtures, then replays everything it kept. A crash leaves its input in
# fuzz/crashes/ and fails the run; add it to fuzz/corpus/ once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-120}
build=${FUZZ_BUILD:-build-fuzz}

CXX=clang++ cmake -S . -B "$build" -DBMP2SCREEN_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j --target bmp2screen_fuzz bmp2screen_fuzz_replay

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p fuzz/crashes
ASAN_OPTIONS=allocator_may_return_null=1 "$build/fuzz/bmp2screen_fuzz" \
    -max_total_time="$seconds" -max_len=4096 -dict=fuzz/bmp.dict -print_final_stats=1 \
    -artifact_prefix=fuzz/crashes/ "$work" fuzz/corpus tests/fixtures examples 2>&1 |
    grep -E '^(#[0-9]+ +(INITED|DONE)|Done|stat::|==[0-9]+==|SUMMARY)' || true
[ -z "$(ls -A fuzz/crashes)" ] || { echo "fuzzing found crashes: fuzz/crashes/" >&2; exit 1; }
rmdir fuzz/crashes
"$build/fuzz/bmp2screen_fuzz_replay" "$work" fuzz/corpus tests/fixtures examples
