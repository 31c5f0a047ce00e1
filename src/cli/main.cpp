// bmp2screen FILE.bmp: print the image screen document for a monochrome bitmap.
#include <cstdio>

#include "cli/converter.h"

int main(int argc, char** argv) { return bmp2screen::run_converter(argc, argv, stdout, stderr); }
