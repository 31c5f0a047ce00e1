#!/usr/bin/env bash
# setup-wine.sh DIR: makes a Wine that runs 32- and 64-bit console programs
# in DIR, unattended and without touching the system's apt sources, and
# writes DIR/env.sh to source before running it.
#
# The route is the WoW64 mode of Debian's own wine64: libwine:i386 at exactly
# the installed libwine version, fetched with apt-get download through a
# private apt configuration (its own lists and status under DIR, the system's
# Debian suites and archive keyring) and unpacked with dpkg-deb -x; Wine
# finds its 32-bit DLLs through WINEDLLPATH. Nothing is installed. The prefix
# (about 1.3 GB) is made here, before any test, so that its set-up messages
# never reach a test's standard error.
#
# If the 32-bit DLLs cannot be had, the 64-bit side still works; the probe in
# tests/windows/run.sh tells which widths really run.
set -euo pipefail
dir=$(realpath "$1")
mkdir -p "$dir"
loader=$(dpkg -L wine64 | grep -E '/wine64$' | head -n 1)
version=$(dpkg-query -W -f='${Version}' libwine)

apt="$dir/apt"
bash "$(dirname "$0")/../../scripts/private-apt.sh" "$apt" 'APT::Architectures { "i386"; };'
dlls=""
# With BMP2SCREEN_CACHE set (as CI sets it), the package is kept there by
# its version and fetched only once.
cache=${BMP2SCREEN_CACHE:-}
cached="$cache/libwine_${version//:/%3a}_i386.deb"
if [ -n "$cache" ] && [ -f "$cached" ] && dpkg-deb -f "$cached" Version | grep -qxF "$version"; then
    cp "$cached" "$dir/"
    echo "setup-wine: libwine:i386 $version from $cache"
fi
if ls "$dir"/libwine_*_i386.deb >/dev/null 2>&1 ||
    (cd "$dir" && APT_CONFIG="$apt/apt.conf" apt-get -qq update &&
     APT_CONFIG="$apt/apt.conf" apt-get -qq download "libwine:i386=$version") >"$dir/apt.log" 2>&1; then
    if [ -n "$cache" ] && [ ! -f "$cached" ]; then
        mkdir -p "$cache"
        cp "$dir"/libwine_*_i386.deb "$cached.new" && mv "$cached.new" "$cached"
    fi
    dpkg-deb -x "$dir"/libwine_*_i386.deb "$dir/libwine-i386"
    rm -f "$dir"/libwine_*_i386.deb
    dlls="$dir/libwine-i386/usr/lib/i386-linux-gnu/wine"
else
    echo "setup-wine: could not fetch libwine:i386 $version (see $dir/apt.log): no 32-bit DLLs" >&2
fi

{
    printf 'export WINE_LOADER=%q\n' "$loader"
    printf 'export WINESERVER=%q\n' "$(dirname "$loader")/wineserver"
    printf 'export WINEPREFIX=%q\n' "$dir/prefix"
    printf 'export WINEDLLPATH=%q\n' "$dlls"
    echo 'export WINEDEBUG=-all'
    echo 'export LC_ALL=C.UTF-8'
} >"$dir/env.sh"
# shellcheck source=/dev/null
. "$dir/env.sh"
"$loader" wineboot -i >"$dir/wineboot.log" 2>&1
"$WINESERVER" -w
echo "setup-wine: Wine $version in $dir (32-bit DLLs: ${dlls:-none})"
