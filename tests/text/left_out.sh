#!/usr/bin/env bash
# Without Debian's fonts, configuring leaves text out with a notice, and the
# README's Run command still builds and converts. A fresh build folder, the
# fonts looked for where there are none.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
log=$(cmake -S . -B "$build" -DBMP2SCREEN_FONT_DIR="$build/no-fonts" -DBMP2SCREEN_TESTS=OFF 2>&1) ||
    { echo "$log" >&2; echo "configuring without the fonts failed" >&2; exit 1; }
notice="text on the screen is left out: the font $build/no-fonts/4x6.pcf.gz was not found (Debian package xfonts-base)."
grep -qxF "$notice" <<<"$log" || { echo "$log" >&2; echo "no notice: $notice" >&2; exit 1; }
grep -q 'bmp2screen_text' "$build/Makefile" && { echo "the text library is still built" >&2; exit 1; }
cmake --build "$build" -j2 --target bmp2screen >/dev/null
status=0
out=$("$build/bmp2screen" examples/screen.bmp) || status=$?
[ "$status" -eq 1 ] || { echo "bmp2screen ended with $status, not its success, 1" >&2; exit 1; }
grep -q '^<KivrelIPPhoneImageScreen>' <<<"$out" || { echo "the Run command printed no document" >&2; exit 1; }
echo "text left out with its notice; bmp2screen built and converted the example"
