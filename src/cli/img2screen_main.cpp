// img2screen [OPTIONS] [FILE]: the image screen document of any picture, fitted to the screen.
#include <cstdio>

#include "cli/console.h"
#include "cli/img2screen.h"

#if defined(_WIN32)
// The wide-character arguments: a path outside the ANSI code page survives.
int wmain(int argc, wchar_t** argv) {
    auto args = bmp2screen::utf8_arguments(argc, argv);
    return bmp2screen::run_img2screen(argc, args.argv.data(), stdin, stdout, stderr);
}
#else
int main(int argc, char** argv) { return bmp2screen::run_img2screen(argc, argv, stdin, stdout, stderr); }
#endif
