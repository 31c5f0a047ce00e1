#!/usr/bin/env bash
# Installs the Debian packages that the build and every test need, the one
# list of them: only what is missing, through apt-get (as root, or with sudo).
set -euo pipefail
packages=(
    cmake g++ clang libclang-rt-14-dev libgtest-dev libbenchmark-dev  # build, sanitizers, fuzzing
    libexpat1-dev libxml2-utils                                        # screen2bmp, its test against libxml2
    libpng-dev libjpeg62-turbo-dev libgif-dev libwebp-dev              # img2screen's decoders
    libjpeg-turbo-progs webp libvips-tools                             # its fixtures and references, its benchmark
    man-db dpkg-dev lintian time                                       # manual pages, the Debian package, peak memory
    imagemagick netpbm file python3-pil make                           # fixtures, recipes (anytopnm needs file), round trips
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 unzip tmux     # the Windows programs (tmux: a real console)
    fonts-dejavu-core                                                  # the preview screenshots (scripts/preview-screenshots.py)
    fonts-spleen xfonts-base zlib1g-dev pcf2bdf                        # text on the screen, its fonts' second reader
    emscripten node-acorn                                              # the npm package
    chromium                                                           # the page's browser tests
    python3-skimage libxslt1-dev tk8.6 adwaita-icon-theme              # real pictures for auto's choices (cmake-data comes with cmake)
)
need=()
for pkg in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || need+=("$pkg")
done
[ ${#need[@]} -eq 0 ] && exit 0
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "install-deps: installing ${need[*]}"
"${sudo[@]}" apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${need[@]}"
