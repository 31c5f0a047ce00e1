#!/usr/bin/env bash
# fetch-pugixml.sh DIR: unpacks the sources of Debian's pugixml package into
# DIR/pugixml (DIR/pugixml/src/pugixml.cpp and its headers), for the builds
# that Debian has no pugixml library for (MinGW, WebAssembly).
#
# apt-get source runs through a private apt configuration: its own lists,
# and a source list made from the system's own Debian entries with
# "Types: deb-src", so the system's apt setup is untouched. apt checks the
# files against the signed Release of those suites. Nothing is installed.
set -euo pipefail
dir=$(realpath -m "$1")
if [ -f "$dir/pugixml/src/pugixml.cpp" ]; then
    exit 0
fi
mkdir -p "$dir"
apt="$dir/apt"
mkdir -p "$apt/sources.list.d"

# The system's Debian entries, as deb822 or one-line lists, turned into source entries.
sources="$apt/sources.list.d/debian.sources"
: >"$sources"
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -q 'debian' "$f" || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$f" >>"$sources"
    echo >>"$sources"
done
lists="$apt/sources.list.d/debian.list"
: >"$lists"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    grep -E '^deb [^#]*debian' "$f" | sed -E 's/^deb /deb-src /' >>"$lists" || true
done
[ -s "$sources" ] || [ -s "$lists" ] || { echo "fetch-pugixml: no Debian entries in the system's apt sources" >&2; exit 1; }

bash "$(dirname "$0")/private-apt.sh" "$apt" "Dir::Etc::SourceList \"/dev/null\";" \
    "Dir::Etc::SourceParts \"$apt/sources.list.d\";"
work="$dir/download"
rm -rf "$work"
mkdir -p "$work"
if ! (cd "$work" && APT_CONFIG="$apt/apt.conf" apt-get -qq update &&
    APT_CONFIG="$apt/apt.conf" apt-get -qq source --download-only pugixml) >"$dir/apt.log" 2>&1; then
    cat "$dir/apt.log" >&2
    echo "fetch-pugixml: apt-get source pugixml failed" >&2
    exit 1
fi
orig=$(ls "$work"/pugixml_*.orig.tar.* | head -n 1)
rm -rf "$dir/pugixml.new"
mkdir "$dir/pugixml.new"
tar -xf "$orig" -C "$dir/pugixml.new" --strip-components=1
[ -f "$dir/pugixml.new/src/pugixml.cpp" ] || { echo "fetch-pugixml: no src/pugixml.cpp in $orig" >&2; exit 1; }
rm -rf "$dir/pugixml"
mv "$dir/pugixml.new" "$dir/pugixml"
echo "fetch-pugixml: $(basename "$orig") in $dir/pugixml"
