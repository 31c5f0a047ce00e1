// The whole run of img2screen, on the streams it is given.
#pragma once

#include <cstdio>

namespace bmp2screen {

// Reads the picture named by the arguments (standard input `in` when there
// is none, or it is "-"), fits it to the screen, writes the document or the
// chosen picture on `out` or the -o file and every message on `err`;
// returns the process exit status, 0 or 1.
int run_img2screen(int argc, char** argv, std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace bmp2screen
