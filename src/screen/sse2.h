// SSE2 where the target has it (x86-64, and WebAssembly SIMD through
// Emscripten's mapping); BMP2SCREEN_PORTABLE forces the plain paths.
#pragma once

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(BMP2SCREEN_PORTABLE)
#include <emmintrin.h>
#define BMP2SCREEN_SSE2 1
#else
#define BMP2SCREEN_SSE2 0
#endif
