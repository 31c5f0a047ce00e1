#!/usr/bin/env bash
# test_package.sh BUILD: makes the Debian package from the build folder BUILD,
# checks what it holds (dpkg-deb), that lintian finds no error or warning in
# it and that it carries the terms of what is compiled in, unpacks it into a
# folder of its own (dpkg-deb -x) and converts the example both ways with the
# programs as the package lays them out. Nothing is installed on the machine
# and no root is needed. Needs lintian and man-db.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
command -v lintian >/dev/null || { echo "the package test needs lintian (scripts/install-deps.sh)" >&2; exit 1; }
unpacked=$(mktemp -d)
installed=$(mktemp -d)
trap 'rm -rf "$unpacked" "$installed"' EXIT

rm -f "$build"/bmp2screen_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/bmp2screen_*.deb)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/bmp2screen ./usr/bin/screen2bmp ./usr/share/man/man1/bmp2screen.1.gz \
         ./usr/share/man/man1/screen2bmp.1.gz ./usr/share/doc/bmp2screen/copyright ./usr/share/doc/bmp2screen/changelog.gz; do
    grep -q " $f\$" <<<"$contents" || { echo "$deb lacks $f" >&2; exit 1; }
done
if [ -x "$build/img2screen" ]; then
    # img2screen and its page, and the decoders' libraries among the dependencies.
    for f in ./usr/bin/img2screen ./usr/share/man/man1/img2screen.1.gz; do
        grep -q " $f\$" <<<"$contents" || { echo "$deb lacks $f" >&2; exit 1; }
    done
    depends=$(dpkg-deb -f "$deb" Depends)
    for lib in libpng16-16 libjpeg62-turbo libgif7 libwebp7; do
        grep -q "$lib" <<<"$depends" || { echo "$deb does not depend on $lib: $depends" >&2; exit 1; }
    done
fi
lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2> >(grep -v 'running with root privileges' >&2)

dpkg-deb -x "$deb" "$unpacked"
usr="$unpacked/usr"
for page in bmp2screen screen2bmp $([ -x "$build/img2screen" ] && echo img2screen); do
    warnings=$(man --warnings -l "$usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "manual page $page warnings: $warnings" >&2; exit 1; }
done
python3 tests/support/licences.py "$unpacked"

# The pages name the copyright file where it is installed: /usr's in the
# package, the prefix's in an install into another.
cmake --install "$build" --prefix "$installed/opt" >/dev/null
for page in bmp2screen screen2bmp $([ -x "$build/img2screen" ] && echo img2screen); do
    for root in "$unpacked/usr" "$installed/opt"; do
        [ -f "$root/share/doc/bmp2screen/copyright" ] || { echo "no copyright file under $root" >&2; exit 1; }
        text=$(zcat "$root/share/man/man1/$page.1.gz")
        [ "$root" = "$unpacked/usr" ] && want=/usr || want="$installed/opt"
        grep -qF "$want/share/doc/bmp2screen/copyright" <<<"$text" && ! grep -v -F "$want/share/doc" <<<"$text" | grep -q /share/doc/ ||
            { echo "$root/share/man/man1/$page.1.gz does not name $want/share/doc/bmp2screen/copyright alone" >&2; exit 1; }
    done
done

status=0
"$usr"/bin/bmp2screen examples/screen.bmp >"$build/example.xml" || status=$?
[ "$status" -eq 1 ] || { echo "the package's bmp2screen exited with $status" >&2; exit 1; }
[ "$(head -n 1 "$build/example.xml")" = '<KivrelIPPhoneImageScreen>' ] || { echo "the package's bmp2screen wrote no document" >&2; exit 1; }
grep -q '^<Image height="40" width="144">[0-9a-f]\{1440\}</Image>$' "$build/example.xml"
"$usr"/bin/screen2bmp "$build/example.xml" | cmp -s - <("$usr"/bin/screen2bmp <"$build/example.xml") ||
    { echo "the package's screen2bmp gives different pictures from a file and from standard input" >&2; exit 1; }
# Read whole before looking at its first line: a pipe closed early would
# end the program with SIGPIPE, which pipefail takes for a failure.
preview=$("$usr"/bin/screen2bmp --preview "$build/example.xml")
[ "${preview%%$'\n'*}" = '144 x 40, fits a K series screen (144 x 40)' ] ||
    { echo "the package's screen2bmp --preview drew: ${preview%%$'\n'*}" >&2; exit 1; }
if [ -x "$build/img2screen" ]; then
    "$usr"/bin/img2screen tests/fixtures/logo.png | cmp -s - <("$usr"/bin/img2screen <tests/fixtures/logo.png) &&
        grep -q '^<Image height="40" width="144">[0-9a-f]\{1440\}</Image>$' <("$usr"/bin/img2screen tests/fixtures/logo.png) ||
        { echo "the package's img2screen does not fit the logo alike from a file and from standard input" >&2; exit 1; }
fi

echo "package $(basename "$deb"): lintian-clean, its terms complete, unpacked, converted the example"
