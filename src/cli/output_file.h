// A file named by -o, written so that a failure leaves nothing: a regular
// file (or a name not yet taken) gets a new file beside it, under a short
// name of its own, renamed over it once complete; anything else (a device, a
// FIFO, a descriptor the process holds, as /dev/stdout names one) is written
// to as `>` would, once the whole output is in memory. A symbolic link is
// followed, unless another user made it in a sticky world-writable folder,
// which the kernel's fs.protected_symlinks would not follow either.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace bmp2screen {

struct OutputFile {
    std::FILE* stream = nullptr;  // where the output is written until the close
    std::string path;             // the name as given, for messages
    std::string target;           // the file replaced: `path` with its links followed
    std::string staging;          // the new file beside `target`
    bool direct = false;          // not replaced but written to: `stream` is memory
    int descriptor = -1;          // when direct, the process's own descriptor of it, if any
    char* memory = nullptr;
    std::size_t memory_size = 0;
};

// Opens `path` for the output; the message (without its line feed) when it
// cannot be, which is also when `>` would refuse it (a file the caller may
// not write) or when the file replaced could not keep its owner.
std::optional<std::string> open_output_file(OutputFile& file, const std::string& path);

// Finishes the output: renames the new file to its name, or writes the
// output to the file named, when `written` (every byte went to `stream`);
// otherwise, and on any failure, leaves what was there as it was and nothing
// besides. The message when the output did not all arrive.
std::optional<std::string> close_output_file(OutputFile& file, bool written);

// Where a program's output goes: standard output (no name, or "-"), or the
// file -o names.
struct Destination {
    std::FILE* stream = nullptr;
    bool named = false;
    OutputFile file;
};

std::optional<std::string> open_destination(Destination& destination, const std::string& path, std::FILE* out);

// Finishes the output; the message when any byte did not go: the file's, or
// `stdout_failure` for standard output.
std::optional<std::string> close_destination(Destination& destination, bool written, std::string_view stdout_failure);

}  // namespace bmp2screen
