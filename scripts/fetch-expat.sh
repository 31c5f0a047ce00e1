#!/usr/bin/env bash
# fetch-expat.sh DIR: unpacks the sources of Debian's expat package, with
# Debian's patches applied (dpkg-source -x), into DIR/expat, for the builds
# that Debian has no expat library for (MinGW, WebAssembly).
#
# apt-get source runs through a private apt configuration: its own lists,
# and a source list made from the system's own Debian entries with
# "Types: deb-src", so the system's apt setup is untouched. apt checks the
# files against the signed Release of those suites. Nothing is installed.
# The versions on offer are tried newest first, as a mirror may list a
# version whose files it does not (yet) serve.
#
# With BMP2SCREEN_CACHE set (CI sets it, outside the clone), the unpacked
# sources are kept there as expat-VERSION and taken from there when the
# version is the installed libexpat1's, with no network at all.
set -euo pipefail
dir=$(realpath -m "$1")
if [ -f "$dir/expat/lib/xmlparse.c" ]; then
    exit 0
fi
mkdir -p "$dir"
cache=${BMP2SCREEN_CACHE:-}
installed=$(dpkg-query -W -f='${Version}' libexpat1 2>/dev/null || true)
if [ -n "$cache" ] && [ -n "$installed" ] && [ -f "$cache/expat-$installed/lib/xmlparse.c" ]; then
    rm -rf "$dir/expat"
    cp -a "$cache/expat-$installed" "$dir/expat"
    echo "fetch-expat: expat $installed in $dir/expat, from $cache"
    exit 0
fi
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
[ -s "$sources" ] || [ -s "$lists" ] || { echo "fetch-expat: no Debian entries in the system's apt sources" >&2; exit 1; }

bash "$(dirname "$0")/private-apt.sh" "$apt" "Dir::Etc::SourceList \"/dev/null\";" \
    "Dir::Etc::SourceParts \"$apt/sources.list.d\";"
export APT_CONFIG="$apt/apt.conf"
if ! apt-get -qq update >"$dir/apt.log" 2>&1; then
    cat "$dir/apt.log" >&2
    echo "fetch-expat: apt-get update failed" >&2
    exit 1
fi
mapfile -t versions < <(apt-cache showsrc expat | sed -n 's/^Version: //p' | sort -u |
    while read -r v; do printf '%s\n' "$v"; done | sort -r -V)
[ ${#versions[@]} -gt 0 ] || { echo "fetch-expat: apt knows no source package expat" >&2; exit 1; }
work="$dir/download"
for version in "${versions[@]}"; do
    rm -rf "$work"
    mkdir -p "$work"
    if (cd "$work" && apt-get -qq source --download-only "expat=$version") >>"$dir/apt.log" 2>&1; then
        rm -rf "$dir/expat.new"
        dsc=$(ls "$work"/expat_*.dsc)
        dpkg-source --no-check -x "$dsc" "$dir/expat.new" >>"$dir/apt.log" 2>&1 ||
            { cat "$dir/apt.log" >&2; echo "fetch-expat: dpkg-source -x $dsc failed" >&2; exit 1; }
        [ -f "$dir/expat.new/expat/lib/xmlparse.c" ] ||
            { echo "fetch-expat: no expat/lib/xmlparse.c in $dsc" >&2; exit 1; }
        rm -rf "$dir/expat"
        mv "$dir/expat.new/expat" "$dir/expat"
        mv "$dir/expat.new/debian/copyright" "$dir/expat/debian-copyright"
        echo "$version" >"$dir/expat/debian-version"
        rm -rf "$dir/expat.new" "$work"
        if [ -n "$cache" ]; then
            mkdir -p "$cache"
            rm -rf "$cache/expat-$version.new"
            cp -a "$dir/expat" "$cache/expat-$version.new"
            rm -rf "$cache/expat-$version"
            mv "$cache/expat-$version.new" "$cache/expat-$version"
        fi
        echo "fetch-expat: expat $version in $dir/expat"
        exit 0
    fi
    echo "fetch-expat: expat $version did not fetch whole; trying an older one" >&2
done
cat "$dir/apt.log" >&2
echo "fetch-expat: apt-get source expat failed for every version (${versions[*]})" >&2
exit 1
