// screen2bmp [--pbm | --preview[=FORM]] [--color[=WHEN]] [FILE]: the picture an image screen document shows.
#include <cstdio>

#include "cli/console.h"
#include "cli/screen2bmp.h"

#if defined(_WIN32)
// The wide-character arguments: a path outside the ANSI code page survives.
int wmain(int argc, wchar_t** argv) {
    auto args = bmp2screen::utf8_arguments(argc, argv);
    return bmp2screen::run_screen2bmp(argc, args.argv.data(), stdin, stdout, stderr);
}
#else
int main(int argc, char** argv) { return bmp2screen::run_screen2bmp(argc, argv, stdin, stdout, stderr); }
#endif
