#!/usr/bin/env bash
# Builds the 32- and 64-bit Windows programs and runs the process-level tests
# against the 64-bit one under Wine (this kernel cannot run 32-bit code).
# Needs the native test build in build/ (the README's test command).
set -euo pipefail
cd "$(dirname "$0")/.."

for arch in i686 x86_64; do
    cmake -S . -B "build-windows-$arch" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/mingw-w64-$arch.cmake" \
        -DCMAKE_BUILD_TYPE=Release
    cmake --build "build-windows-$arch" -j
done

# Debian installs the 64-bit loader off the PATH.
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=$(dpkg -L wine64 | grep -E '/wine64$' | head -n 1)
WINEPREFIX=$(mktemp -d)
export WINEPREFIX WINEDEBUG=-all
trap 'rm -rf "$WINEPREFIX"' EXIT
"$wine" wineboot --init >/dev/null 2>&1  # keep the prefix's set-up out of the tests

exe="$PWD/build-windows-x86_64/bmp2screen.exe"
BMP2SCREEN_EXE="$exe" BMP2SCREEN_RUNNER="$wine" BMP2SCREEN_CRLF=1 \
    BMP2SCREEN_SHOWN_NAME="Z:${exe//\//\\}" \
    ./build/tests/bmp2screen_process_tests
"$(dirname "$wine")/wineserver" -k 2>/dev/null || true
