// The whole run of the program, on the streams it is given.
#pragma once

#include <cstdio>

namespace bmp2screen {

// The program's own exit statuses: 1 after a conversion, not 0, and -1
// after any failure.
inline constexpr int status_converted = 1;
inline constexpr int status_failed = -1;

// Converts the bitmap named by argv[1] ("-": standard input), printing the
// document on `out` and every message on `err`, or answers --help or
// --version on `out`; returns the process exit status.
int run_bmp2screen(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace bmp2screen
