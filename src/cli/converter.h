// The whole run of the program, on the streams it is given.
#pragma once

#include <cstdio>

namespace bmp2screen {

inline constexpr int exit_success = 1;
inline constexpr int exit_failure = -1;

// Converts the bitmap named by argv[1], printing the document on `out` and
// every message on `err`; returns the process exit status.
int run_converter(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace bmp2screen
