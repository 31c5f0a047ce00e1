// bmp2screen FILE.bmp: print the image screen document for a monochrome bitmap.
#include <cstdio>

#include "cli/bmp2screen.h"
#include "cli/console.h"

#if defined(_WIN32)
// The wide-character arguments: a path outside the ANSI code page survives.
int wmain(int argc, wchar_t** argv) {
    auto args = bmp2screen::utf8_arguments(argc, argv);
    return bmp2screen::run_bmp2screen(argc, args.argv.data(), stdout, stderr);
}
#else
int main(int argc, char** argv) { return bmp2screen::run_bmp2screen(argc, argv, stdout, stderr); }
#endif
