#!/usr/bin/env bash
# repeat.sh BUILD N: the Wine part of run.sh for the 64-bit build in BUILD,
# N times in a row, each on a fresh Wine: setup-wine.sh, the server started
# and kept as run.sh does, the process tests of both programs (the native
# build's, NATIVE_BUILD or build/) and their unit tests, then the server
# ended and waited for. Stops at the first failure; each run's line says
# how many runs Wine's own failures made wine-run retry. For a flake hunt,
# e.g. taskset -c 0,1 bash tests/windows/repeat.sh build-windows-x86_64 20;
# not a suite of its own.
set -uo pipefail
. "$(dirname "$0")/../front-end.sh"
[ $# -eq 2 ] || { echo "usage: repeat.sh BUILD N" >&2; exit 2; }
build=$(realpath "$1")
tests="$build/unit-tests/tests"
runner="$root/tests/windows/wine-run"
exe="$build/bmp2screen.exe"
for i in $(seq "$2"); do
    start=$SECONDS
    w=$(mktemp -d)
    bash tests/windows/setup-wine.sh "$w" >/dev/null 2>"$w/setup.err" || { echo "run $i: setup-wine failed"; cat "$w/setup.err"; exit 1; }
    # shellcheck source=/dev/null
    . "$w/env.sh"
    export WINE_RETRY_LOG="$w/retries.log"
    : >"$WINE_RETRY_LOG"
    "$WINESERVER" -p
    ok=1
    BMP2SCREEN_EXE="$exe" BMP2SCREEN_RUNNER="$runner" BMP2SCREEN_CRLF=1 BMP2SCREEN_SHOWN_NAME="Z:${exe//\//\\}" \
        BMP2SCREEN_WINDOWS_BITS=64 "$native/tests/bmp2screen_process_tests" >"$w/1.log" 2>&1 || ok=0
    "$runner" "$tests/bmp2screen_tests.exe" >"$w/2.log" 2>&1 || ok=0
    SCREEN2BMP_EXE="$build/screen2bmp.exe" SCREEN2BMP_RUNNER="$runner" SCREEN2BMP_CRLF=1 \
        "$native/tests/screen2bmp_process_tests" >"$w/3.log" 2>&1 || ok=0
    "$runner" "$tests/screen2bmp_tests.exe" >"$w/4.log" 2>&1 || ok=0
    "$WINESERVER" -k
    "$WINESERVER" -w
    echo "run $i: $([ $ok = 1 ] && echo passed || echo FAILED), $(grep -c '^wine-run:' "$WINE_RETRY_LOG") retries, $((SECONDS - start)) s"
    if [ $ok = 0 ]; then
        grep -h -B2 -A8 'FAILED\|wine client error' "$w"/[1-4].log | head -n 60
        rm -rf "$w"
        exit 1
    fi
    rm -rf "$w"
done
echo "repeat: $2 runs in a row passed"
