// A file named by -o, written so that a failure leaves nothing: a regular
// file (or a name not yet taken) gets a new file beside it, renamed over it
// once complete; anything else (a device, a FIFO) is written to as `>` would,
// once the whole output is in memory. A symbolic link is written through.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace bmp2screen {

struct OutputFile {
    std::FILE* stream = nullptr;  // where the output is written until the close
    std::string path;             // the name as given, for messages
    std::string target;           // the file replaced: `path` with its links followed
    std::string staging;          // the new file beside `target`
    bool direct = false;          // not a regular file: `stream` is memory
    char* memory = nullptr;
    std::size_t memory_size = 0;
};

// Opens `path` for the output; the message (without its line feed) when it
// cannot be.
std::optional<std::string> open_output_file(OutputFile& file, const std::string& path);

// Finishes the output: renames the new file to its name, or writes the
// output to the file named, when `written` (every byte went to `stream`);
// otherwise, and on any failure, leaves what was there as it was and nothing
// besides. The message when the output did not all arrive.
std::optional<std::string> close_output_file(OutputFile& file, bool written);

}  // namespace bmp2screen
