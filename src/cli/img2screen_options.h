// img2screen's command line: its arguments read into one record of what the
// run is to do, and its help text, built from the settings' tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "cli/preview_output.h"
#include "compose/compose.h"
#include "decode/picture_sink.h"

namespace bmp2screen {

// In the order a message names two that cannot be given together.
enum class Img2screenFormat { document, bmp, pbm, preview };

struct Img2screenOptions {
    Img2screenFormat format = Img2screenFormat::document;
    bool format_given = false;
    PreviewChoice preview;
    ComposeSettings settings;    // the fitter's and the text's
    bool fitting_asked = false;  // a setting was given
    std::string file = "-";
    bool file_given = false;
    std::string output_file;  // empty: standard output
    std::uint64_t max_pixels = default_most_pixels;
};

// What the arguments ask for: a run, or the help or the version alone.
enum class Img2screenRequest { convert, help, version };
struct Img2screenCommand {
    Img2screenRequest request = Img2screenRequest::convert;
    Img2screenOptions options;
};

// The arguments, read up to the first that decides the run: --help,
// --version or a mistake. A mistake's message has no line feed; the driver
// follows it with the pointer to --help.
Result<Img2screenCommand> parse_img2screen_arguments(int argc, char** argv);

// What --help prints, every line at most 79 columns.
std::string img2screen_help();

// Its first line, the usage, line feed included.
std::string_view img2screen_usage();

}  // namespace bmp2screen
