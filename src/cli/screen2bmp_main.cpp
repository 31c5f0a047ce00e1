// screen2bmp [--pbm | --preview] [FILE]: the picture an image screen document shows.
#include <cstdio>

#include "cli/screen2bmp.h"

int main(int argc, char** argv) { return bmp2screen::run_screen2bmp(argc, argv, stdin, stdout, stderr); }
