#!/usr/bin/env bash
# Builds the Debian package from build/ (the README's test build), checks what
# it holds, installs it on this machine and converts the example with the
# installed program. Run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/bmp2screen_*.deb | head -n 1)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/bmp2screen ./usr/share/man/man1/bmp2screen.1; do
    grep -q " $f\$" <<<"$contents" || { echo "$deb lacks $f" >&2; exit 1; }
done

dpkg -i "$deb" >/dev/null
warnings=$(man --warnings -l /usr/share/man/man1/bmp2screen.1 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "manual page warnings: $warnings" >&2; exit 1; }

status=0
/usr/bin/bmp2screen examples/screen.bmp >"$build/example.xml" || status=$?
[ "$status" -eq 1 ] || { echo "installed bmp2screen exited with $status" >&2; exit 1; }
head -n 1 "$build/example.xml" | grep -qx '<KivrelIPPhoneImageScreen>'
grep -q '^<Image height="40" width="144">[0-9a-f]\{1440\}</Image>$' "$build/example.xml"
echo "package $(basename "$deb"): installed and converted the example"
