#!/usr/bin/env bash
# The page, in Debian's headless Chromium (package chromium), driven by
# playwright-core from npm (tests/web, its version locked), opened from the
# file system: node --test tests/web against the native programs. Then the
# page's ZIP and its size. SCREENSHOT=FILE keeps a screenshot of the page.
# Needs the page in build-wasm/web (tests/npm/run.sh builds it) and the
# native build (NATIVE_BUILD, else build/).
set -euo pipefail
. "$(dirname "$0")/../front-end.sh"
page=build-wasm/web/index.html
[ -f "$page" ] || { echo "no $page: build the WebAssembly first (tests/npm/run.sh)" >&2; exit 1; }

(cd tests/web && npm ci --no-audit --no-fund --silent)
shot=${SCREENSHOT:-$(mktemp --suffix=.png)}
SCREENSHOT="$shot" node --test tests/web/
[ -s "$shot" ] || { echo "the page test made no screenshot" >&2; exit 1; }

zip="build-wasm/bmp2screen-$version-web.zip"
listing=$(unzip -Z1 "$zip" | grep -v '/$' | sort | tr '\n' ' ')
top="bmp2screen-$version-web"
[ "$listing" = "$top/LICENSE-expat.txt $top/LICENSE.txt $top/index.html " ] || { echo "$zip holds: $listing" >&2; exit 1; }
unzip -p "$zip" "$top/index.html" | cmp -s - "$page" || { echo "$zip holds another page" >&2; exit 1; }
echo "page: $page is $(stat -c %s "$page") bytes ($(gzip -9c "$page" | wc -c) gzipped), and $zip holds it with the licence"
