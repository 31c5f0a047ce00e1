#!/usr/bin/env bash
# The page, in Debian's headless Chromium (package chromium), driven by
# playwright-core from npm (tests/web, its version locked), opened from the
# file system: node --test tests/web against the native programs (the page
# at large in page.test.mjs; on a phone, by finger, at every width, and
# axe-core's report in phone.test.mjs). Then the
# page's ZIP and its size. SCREENSHOT=FILE keeps a screenshot of the page.
# run.sh BUILD: the page preset's test (cmake --workflow --preset page), on
# the page that the wasm preset built in BUILD/web, after the default
# preset's build (NATIVE_BUILD, else build/).
set -euo pipefail
. "$(dirname "$0")/../front-end.sh"
build=$(realpath "${1:-build-wasm}")
page="$build/web/index.html"
export PAGE="$page"
[ -f "$page" ] || { echo "no $page: cmake --workflow --preset page builds it" >&2; exit 1; }
[ -x "$BMP2SCREEN_EXE" ] || { echo "no $BMP2SCREEN_EXE to compare with: cmake --workflow --preset default builds it" >&2; exit 1; }

(cd tests/web && npm ci --no-audit --no-fund --silent)
shot=${SCREENSHOT:-$(mktemp --suffix=.png)}
# One browser at a time: the suites time the page, and share the machine.
SCREENSHOT="$shot" node --test --test-concurrency=1 tests/web/
[ -s "$shot" ] || { echo "the page test made no screenshot" >&2; exit 1; }

zip="$build/bmp2screen-$version-web.zip"
listing=$(unzip -Z1 "$zip" | grep -v '/$' | sort | tr '\n' ' ')
top="bmp2screen-$version-web"
want=(LICENSE-expat.txt LICENSE.txt index.html)
# The decoders' Debian copyright files, and with text on the screen the fonts' licences.
for source in zlib libpng1.6 libjpeg-turbo giflib libwebp; do want+=("LICENSE-$source.txt"); done
[ -f "$(dirname "$zip")/npm/LICENSE-fonts-spleen" ] && want+=(LICENSE-fonts-spleen.txt LICENSE-xfonts-base.txt)
want=$(printf "$top/%s\n" "${want[@]}" | sort | tr '\n' ' ')
[ "$listing" = "$want" ] || { echo "$zip holds: $listing" >&2; exit 1; }
unzip -p "$zip" "$top/index.html" | cmp -s - "$page" || { echo "$zip holds another page" >&2; exit 1; }
unzipped=$(mktemp -d)
unzip -q "$zip" -d "$unzipped"
python3 tests/support/licences.py "$unzipped/$top" || { rm -rf "$unzipped"; exit 1; }
rm -rf "$unzipped"
size=$(stat -c %s "$page") gzipped=$(gzip -9c "$page" | wc -c)
# What a phone on a slow line fetches once: at most 1.3 MB, 500 KB gzipped.
[ "$size" -le 1300000 ] && [ "$gzipped" -le 500000 ] ||
    { echo "page: $page is $size bytes ($gzipped gzipped), more than 1300000 (500000)" >&2; exit 1; }
echo "page: $page is $size bytes ($gzipped gzipped), and $zip holds it with the licence"
