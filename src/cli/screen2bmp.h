// The whole run of screen2bmp, on the streams it is given.
#pragma once

#include <cstdio>

namespace bmp2screen {

// Reads the document named by the arguments (standard input `in` when there
// is none, or it is "-"), writes the picture on `out` and every message on
// `err`; returns the process exit status, 0 or 1.
int run_screen2bmp(int argc, char** argv, std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace bmp2screen
