#!/usr/bin/env bash
# build-decoders.sh SOURCES TOOLCHAIN PREFIX: builds zlib, libpng, libjpeg-turbo,
# giflib and libwebp's decoder as static libraries from the Debian source trees
# in SOURCES (scripts/fetch-sources.sh), with the CMake toolchain file
# TOOLCHAIN (MinGW-w64 or Emscripten), into PREFIX: lib/, include/,
# copyright/SOURCE (each tree's debian/copyright) and versions. PREFIX
# appears whole or not at all: it is made beside it and moved into place last.
#
# Each library is compiled from its own list of sources (libjpeg-turbo's
# CMakeLists.txt, libwebp's makefile.unix) with the configuration its own
# build writes for these targets, by one small CMake project: the libraries'
# own CMake builds probe the compiler some hundred times, which costs more
# than compiling them (minutes with Emscripten). Configured as Debian builds
# them, less what a static decoder does not need: libjpeg-turbo 8-bit, the
# libjpeg 6b interface, with arithmetic coding and without its SIMD (built
# with nasm; its C code gives the same pixels), libwebp's decoding library
# alone and one thread, libpng's default options (pnglibconf.h.prebuilt is
# what its build writes by default) and its C filters; none of the tools.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: build-decoders.sh SOURCES TOOLCHAIN PREFIX" >&2; exit 2; }
sources=$(realpath "$1")
toolchain=$(realpath "$2")
prefix=$(realpath -m "$3")
jobs=${BMP2SCREEN_DECODER_JOBS:-4}
for source in zlib libpng1.6 libjpeg-turbo giflib libwebp; do
    [ -f "$sources/$source/debian/copyright" ] ||
        { echo "build-decoders: no Debian source tree $sources/$source" >&2; exit 1; }
done

# Emscripten's optimizer needs acorn, which Debian's node-acorn puts where
# Node does not look by itself.
if [ -d /usr/share/nodejs/acorn ]; then
    export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
fi

work="$prefix.build"
out="$prefix.new"
rm -rf "$work" "$out"
mkdir -p "$work/project" "$out/lib" "$out/include/webp" "$out/copyright"
log="$work/build.log"
fail() {
    echo "build-decoders: $1; the log is $log" >&2
    tail -n 40 "$log" >&2
    exit 1
}

# The files a makefile.unix variable lists, as .c paths.
makefile_list() {
    awk -v name="$2" '$1 == name && $2 == "=" { on = 1; next }
        on { for (i = 1; i <= NF; i++) if ($i != "\\") { sub(/\.o$/, ".c", $i); print $i }
             if ($NF != "\\") exit }' "$1"
}
webp_files=$(for list in DEC_OBJS DSP_DEC_OBJS UTILS_DEC_OBJS; do makefile_list "$sources/libwebp/makefile.unix" $list; done)
[ -n "$webp_files" ] || fail "no decoder sources in libwebp's makefile.unix"
jpeg_files=$(awk '/^set\(JPEG_SOURCES jcapimin/ { on = 1; sub(/^set\(JPEG_SOURCES/, "") }
    on { line = $0; done = sub(/\).*/, "", line); print line; if (done) exit }' "$sources/libjpeg-turbo/CMakeLists.txt")
[ -n "$jpeg_files" ] || fail "no JPEG_SOURCES in libjpeg-turbo's CMakeLists.txt"
jpeg_version=$(sed -n 's/^set(VERSION \([0-9.]*\))$/\1/p' "$sources/libjpeg-turbo/CMakeLists.txt")
jpeg_years=$(sed -n 's/^set(COPYRIGHT_YEAR "\([0-9-]*\)")$/\1/p' "$sources/libjpeg-turbo/CMakeLists.txt")
[ -n "$jpeg_version" ] && [ -n "$jpeg_years" ] || fail "no VERSION or COPYRIGHT_YEAR in libjpeg-turbo's CMakeLists.txt"

cat >"$work/project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(decoders C)

set(zlib "$sources/zlib")
add_library(z STATIC \${zlib}/adler32.c \${zlib}/compress.c \${zlib}/crc32.c \${zlib}/deflate.c
            \${zlib}/gzclose.c \${zlib}/gzlib.c \${zlib}/gzread.c \${zlib}/gzwrite.c \${zlib}/infback.c
            \${zlib}/inffast.c \${zlib}/inflate.c \${zlib}/inftrees.c \${zlib}/trees.c \${zlib}/uncompr.c
            \${zlib}/zutil.c)
if(NOT WIN32)
  target_compile_definitions(z PRIVATE HAVE_UNISTD_H HAVE_STDARG_H)
endif()

set(gif "$sources/giflib")
add_library(gif STATIC \${gif}/dgif_lib.c \${gif}/egif_lib.c \${gif}/gifalloc.c \${gif}/gif_err.c
            \${gif}/gif_font.c \${gif}/gif_hash.c \${gif}/openbsd-reallocarray.c)

set(png "$sources/libpng1.6")
configure_file(\${png}/scripts/pnglibconf.h.prebuilt \${CMAKE_BINARY_DIR}/png/pnglibconf.h COPYONLY)
add_library(png16 STATIC \${png}/png.c \${png}/pngerror.c \${png}/pngget.c \${png}/pngmem.c
            \${png}/pngpread.c \${png}/pngread.c \${png}/pngrio.c \${png}/pngrtran.c \${png}/pngrutil.c
            \${png}/pngset.c \${png}/pngtrans.c \${png}/pngwio.c \${png}/pngwrite.c \${png}/pngwtran.c
            \${png}/pngwutil.c)
target_include_directories(png16 PRIVATE \${CMAKE_BINARY_DIR}/png \${zlib})
target_compile_definitions(png16 PRIVATE PNG_ARM_NEON_OPT=0 PNG_INTEL_SSE_OPT=0 PNG_MIPS_MSA_OPT=0
                           PNG_POWERPC_VSX_OPT=0)

# libjpeg-turbo's jconfig.h, jconfigint.h and jversion.h as its CMake writes them here.
set(jpeg "$sources/libjpeg-turbo")
set(JPEG_LIB_VERSION 62)
set(VERSION $jpeg_version)
string(REPLACE "." ";" parts \${VERSION})
list(GET parts 0 major)
list(GET parts 1 minor)
list(GET parts 2 revision)
math(EXPR LIBJPEG_TURBO_VERSION_NUMBER "\${major} * 1000000 + \${minor} * 1000 + \${revision}")
set(C_ARITH_CODING_SUPPORTED 1)
set(D_ARITH_CODING_SUPPORTED 1)
set(MEM_SRCDST_SUPPORTED 1)
set(BITS_IN_JSAMPLE 8)
set(BUILD "Debian $(cat "$sources/libjpeg-turbo/debian-version")")
set(INLINE "__inline__ __attribute__((always_inline))")
set(THREAD_LOCAL "__thread")
set(CMAKE_PROJECT_NAME libjpeg-turbo)
set(SIZE_T \${CMAKE_SIZEOF_VOID_P})
if(NOT (WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8))  # unsigned long is size_t's size but on 64-bit Windows
  set(HAVE_BUILTIN_CTZL 1)
endif()
set(COPYRIGHT_YEAR "$jpeg_years")
configure_file(\${jpeg}/jconfig.h.in \${CMAKE_BINARY_DIR}/jpeg/jconfig.h)
configure_file(\${jpeg}/jconfigint.h.in \${CMAKE_BINARY_DIR}/jpeg/jconfigint.h)
configure_file(\${jpeg}/jversion.h.in \${CMAKE_BINARY_DIR}/jpeg/jversion.h)
set(jpeg_files $(echo $jpeg_files) jaricom.c jcarith.c jdarith.c jsimd_none.c)
list(TRANSFORM jpeg_files PREPEND \${jpeg}/)
add_library(jpeg STATIC \${jpeg_files})
target_include_directories(jpeg PRIVATE \${CMAKE_BINARY_DIR}/jpeg \${jpeg})

set(webp "$sources/libwebp")
set(webp_files $(echo $webp_files))
list(TRANSFORM webp_files PREPEND \${webp}/)
add_library(webpdecoder STATIC \${webp_files})
target_include_directories(webpdecoder PRIVATE \${webp})
EOF

echo "build-decoders: building in $work" >&2
# For WebAssembly, which the page carries inside itself, the smallest code.
build_type=Release
case "$(basename "$toolchain")" in Emscripten.cmake) build_type=MinSizeRel ;; esac
cmake -S "$work/project" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=$build_type >>"$log" 2>&1 || fail "configuring failed"
cmake --build "$work/build" -j "$jobs" >>"$log" 2>&1 || fail "building failed"

for library in z gif png16 jpeg webpdecoder; do
    cp "$work/build/lib$library.a" "$out/lib/"
done
cp "$sources/zlib/zlib.h" "$sources/zlib/zconf.h" "$sources/giflib/gif_lib.h" \
    "$sources/libpng1.6/png.h" "$sources/libpng1.6/pngconf.h" "$work/build/png/pnglibconf.h" \
    "$sources/libjpeg-turbo/jpeglib.h" "$sources/libjpeg-turbo/jerror.h" "$sources/libjpeg-turbo/jmorecfg.h" \
    "$work/build/jpeg/jconfig.h" "$out/include/"
cp "$sources/libwebp/src/webp/decode.h" "$sources/libwebp/src/webp/types.h" "$out/include/webp/"
for source in zlib libpng1.6 libjpeg-turbo giflib libwebp; do
    cp "$sources/$source/debian/copyright" "$out/copyright/$source"
    echo "$source $(cat "$sources/$source/debian-version")" >>"$out/versions"
done
rm -rf "$prefix" "$work"
mv "$out" "$prefix"
echo "build-decoders: $(tr '\n' ' ' <"$prefix/versions")in $prefix" >&2
