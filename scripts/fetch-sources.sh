#!/usr/bin/env bash
# fetch-sources.sh DIR SOURCE... : unpacks Debian's source packages (expat,
# zlib, libpng1.6, libjpeg-turbo, giflib, libwebp), with Debian's patches
# applied (dpkg-source -x), each into DIR/SOURCE, for the builds that Debian
# has no library for (MinGW, WebAssembly). Each tree keeps Debian's
# debian/copyright and gets a file debian-version naming what was unpacked.
#
# apt-get source runs through a private apt configuration: its own lists,
# and a source list made from the system's own Debian entries with
# "Types: deb-src", so the system's apt setup is untouched. apt checks the
# files against the signed Release of those suites. Nothing is installed.
# The versions on offer are tried newest first, as a mirror may list a
# version whose files it does not (yet) serve.
#
# With BMP2SCREEN_CACHE set (CI sets it, outside the clone), the unpacked
# trees are kept there as SOURCE-VERSION and taken from there, with no
# network at all: the installed binary package's version when it is kept
# (the version the native build links), or else the one fetched last.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: fetch-sources.sh DIR SOURCE..." >&2; exit 2; }
dir=$(realpath -m "$1")
shift
mkdir -p "$dir"
cache=${BMP2SCREEN_CACHE:-}

# The binary package whose installed version names the source's version.
binary_of() {
    case "$1" in
        expat) echo libexpat1 ;;
        zlib) echo zlib1g ;;
        libpng1.6) echo libpng16-16 ;;
        libjpeg-turbo) echo libjpeg62-turbo ;;
        giflib) echo libgif7 ;;
        libwebp) echo libwebp7 ;;
        *) echo "fetch-sources: no source package $1 is known here" >&2; return 1 ;;
    esac
}

# A tree kept by this script (an older script kept expat's library folder alone).
kept_tree() {
    [ -f "$1/debian-version" ] && [ -f "$1/debian/copyright" ]
}

wanted=()
for source in "$@"; do
    binary=$(binary_of "$source")
    if [ -f "$dir/$source/debian-version" ]; then
        continue
    fi
    installed=$(dpkg-query -W -f='${Version}' "$binary" 2>/dev/null || true)
    if [ -n "$cache" ]; then
        kept=$installed
        if [ -z "$kept" ] || ! kept_tree "$cache/$source-$kept"; then
            kept=$(cat "$cache/$source.last" 2>/dev/null || true)
        fi
        if [ -n "$kept" ] && kept_tree "$cache/$source-$kept"; then
            rm -rf "$dir/$source"
            cp -a "$cache/$source-$kept" "$dir/$source"
            echo "fetch-sources: $source $kept in $dir/$source, from $cache"
            continue
        fi
    fi
    wanted+=("$source")
done
[ ${#wanted[@]} -gt 0 ] || exit 0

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
[ -s "$sources" ] || [ -s "$lists" ] || { echo "fetch-sources: no Debian entries in the system's apt sources" >&2; exit 1; }

bash "$(dirname "$0")/private-apt.sh" "$apt" "Dir::Etc::SourceList \"/dev/null\";" \
    "Dir::Etc::SourceParts \"$apt/sources.list.d\";"
export APT_CONFIG="$apt/apt.conf"
log="$dir/apt.log"
if ! apt-get -qq update >"$log" 2>&1; then
    cat "$log" >&2
    echo "fetch-sources: apt-get update failed" >&2
    exit 1
fi

fetch_one() {
    local source=$1 version work dsc
    mapfile -t versions < <(apt-cache showsrc "$source" | sed -n 's/^Version: //p' | sort -u | sort -r -V)
    [ ${#versions[@]} -gt 0 ] || { echo "fetch-sources: apt knows no source package $source" >&2; return 1; }
    work="$dir/download-$source"
    for version in "${versions[@]}"; do
        rm -rf "$work"
        mkdir -p "$work"
        if (cd "$work" && apt-get -qq source --download-only "$source=$version") >>"$log" 2>&1; then
            rm -rf "$dir/$source.new"
            dsc=$(ls "$work"/*.dsc)
            dpkg-source --no-check -x "$dsc" "$dir/$source.new" >>"$log" 2>&1 ||
                { cat "$log" >&2; echo "fetch-sources: dpkg-source -x $dsc failed" >&2; return 1; }
            [ -f "$dir/$source.new/debian/copyright" ] ||
                { echo "fetch-sources: no debian/copyright in $dsc" >&2; return 1; }
            echo "$version" >"$dir/$source.new/debian-version"
            rm -rf "$dir/$source"
            mv "$dir/$source.new" "$dir/$source"
            # dpkg-source leaves the tarballs beside the tree it unpacks.
            rm -rf "$work" "$dir/${source}_"*
            if [ -n "$cache" ]; then
                mkdir -p "$cache"
                rm -rf "$cache/$source-$version.new"
                cp -a "$dir/$source" "$cache/$source-$version.new"
                rm -rf "$cache/$source-$version"
                mv "$cache/$source-$version.new" "$cache/$source-$version"
                echo "$version" >"$cache/$source.last"
            fi
            echo "fetch-sources: $source $version in $dir/$source"
            return 0
        fi
        echo "fetch-sources: $source $version did not fetch whole; trying an older one" >&2
    done
    cat "$log" >&2
    echo "fetch-sources: apt-get source $source failed for every version (${versions[*]})" >&2
    return 1
}

for source in "${wanted[@]}"; do
    fetch_one "$source"
done
