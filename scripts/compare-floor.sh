#!/usr/bin/env bash
# Times the whole program against the floor (read the file in one read,
# hex-encode every byte through a table, write in one write) on a 16384 x
# 16384 bitmap and a full 144 x 40 screen, output to /dev/null, and prints
# the ratios of mean wall time (hyperfine) and of peak memory (GNU time).
# "floor" allocates with plain malloc; "floor+huge" takes its buffers from
# the converter's allocator, huge pages included, for a like-for-like ratio.
# Then times screen2bmp reading the 16384 x 16384 document back against
# bmp2screen writing it, both whole processes with output to /dev/null.
# Needs hyperfine and GNU time (Debian packages hyperfine, time).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-release}
runs=${RUNS:-30}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j --target bmp2screen bmp2screen_floor screen2bmp >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/make_bitmap.py 16384 16384 "$work/large.bmp"
python3 bench/make_bitmap.py 144 40 "$work/screen.bmp"

converter="$PWD/$build/bmp2screen"
floor="$PWD/$build/bench/bmp2screen_floor"

mean_ms() {  # hyperfine's mean in ms for a command, its failing exit status ignored
    hyperfine -N -i -w 3 -r "$runs" --output=null --export-json "$work/t.json" "$1" >/dev/null 2>&1
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"] * 1000)' "$work/t.json"
}

peak_kib() {  # highest of five peak resident sizes
    local best=0 kib
    for _ in 1 2 3 4 5; do
        kib=$(/usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1)
        [ "$kib" -gt "$best" ] && best=$kib
    done
    echo "$best"
}

printf '%-18s %10s %10s %7s %10s %10s %7s\n' run "floor ms" "ours ms" ratio "floor KiB" "ours KiB" ratio
for pic in large screen; do
    c=$(mean_ms "$converter $work/$pic.bmp")
    cm=$(peak_kib "$converter" "$work/$pic.bmp")
    for variant in floor floor+huge; do
        flag=""
        [ "$variant" = floor+huge ] && flag="--huge"
        f=$(mean_ms "$floor $flag $work/$pic.bmp")
        fm=$(peak_kib "$floor" $flag "$work/$pic.bmp")
        python3 -c 'import sys; f,c,fm,cm=map(float,sys.argv[2:]); print("%-18s %10.2f %10.2f %7.3f %10d %10d %7.3f" % (sys.argv[1], f, c, c/f, fm, cm, cm/fm))' \
            "$pic vs $variant" "$f" "$c" "$fm" "$cm"
    done
done

"$converter" "$work/large.bmp" >"$work/large.xml" 2>/dev/null || true
reader="$PWD/$build/screen2bmp"
w=$(mean_ms "$converter $work/large.bmp")
r=$(mean_ms "$reader $work/large.xml")
wm=$(peak_kib "$converter" "$work/large.bmp")
rm_=$(peak_kib "$reader" "$work/large.xml")
printf '\n%-18s %10s %10s %7s %10s %10s %7s\n' run "write ms" "read ms" ratio "write KiB" "read KiB" ratio
python3 -c 'import sys; w,r,wm,rm=map(float,sys.argv[1:]); print("%-18s %10.2f %10.2f %7.3f %10d %10d %7.3f" % ("large, read/write", w, r, r/w, wm, rm, rm/wm))' \
    "$w" "$r" "$wm" "$rm_"
