#!/usr/bin/env bash
# Bounded fuzz runs: builds the libFuzzer targets with ASan and UBSan (clang,
# the sanitize preset), searches each for FUZZ_SECONDS (default 120) from its
# committed corpus (the bitmap reader also from the test fixtures), then
# replays everything it kept. A crash leaves its input in fuzz/crashes/ and fails the run; add it
# to the target's corpus once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-120}
# The sanitize preset's build, which has the libFuzzer targets.
build=build-sanitize

cmake --preset sanitize >/dev/null
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target bmp2screen_fuzz bmp2screen_fuzz_replay screen2bmp_fuzz screen2bmp_fuzz_replay
# img2screen's decoders, one target each, when the build has them.
decoders=()
for format in png jpeg gif webp bmp; do
    cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "decode_${format}_fuzz" "decode_${format}_fuzz_replay" >/dev/null 2>&1 &&
        decoders+=("decode_${format}_fuzz")
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# fuzz TARGET DICTIONARY MAX_LEN CORPUS...
fuzz() {
    local target=$1 dict=$2 max_len=$3
    shift 3
    mkdir -p fuzz/crashes "$work/$target"
    echo "fuzzing $target for $seconds s"
    ASAN_OPTIONS=allocator_may_return_null=1 "$build/fuzz/$target" \
        -max_total_time="$seconds" -max_len="$max_len" -dict="$dict" -print_final_stats=1 \
        -artifact_prefix=fuzz/crashes/ "$work/$target" "$@" 2>&1 |
        grep -E '^(#[0-9]+ +(INITED|DONE)|Done|stat::|==[0-9]+==|SUMMARY)' || true
    [ -z "$(ls -A fuzz/crashes)" ] || { echo "fuzzing $target found crashes: fuzz/crashes/" >&2; exit 1; }
    rmdir fuzz/crashes
    "$build/fuzz/${target}_replay" "$work/$target" "$@"
}

fuzz bmp2screen_fuzz fuzz/bmp.dict 4096 fuzz/corpus tests/fixtures examples
# Up to 80 KB: a 520 x 520 picture, past a 512 x 512 tile of the unpacking both ways.
fuzz screen2bmp_fuzz fuzz/screen.dict 81920 fuzz/screen-corpus
# Each decoder for a third of the time, from the picture fixtures and the cut copies of them.
seconds=$((seconds / 3 > 10 ? seconds / 3 : 10))
for target in "${decoders[@]}"; do
    fuzz "$target" fuzz/decode.dict 20000 fuzz/decode-corpus tests/fixtures/pictures
done
