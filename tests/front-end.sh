# Sourced by the front ends' tests (npm/, web/, windows/): from the top of
# the source tree, the native build to compare with (the one CTest runs
# them from, else build/) and the project's version.
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD
native=$(realpath "${NATIVE_BUILD:-build}")
export BMP2SCREEN_EXE="$native/bmp2screen" SCREEN2BMP_EXE="$native/screen2bmp" IMG2SCREEN_EXE="$native/img2screen"
version=$(sed -n 's/^project(bmp2screen VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
