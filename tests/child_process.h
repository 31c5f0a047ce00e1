// Starting a program as a child process and collecting what it did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

enum class Out { pipe, dev_full, closed, terminal };

struct ChildOptions {
    Out out = Out::pipe;
    std::uint64_t address_space = 0;  // bytes of virtual memory allowed; 0 is no limit
    std::string input_file;           // standard input; empty: the parent's
    bool input_terminal = false;      // standard input a terminal that nobody types on
    unsigned time_limit = 0;          // seconds before the child is ended by SIGALRM; 0 is none
    std::string output_file;          // standard output to this file, made afresh, instead of `out`
    // Out::terminal: its width in columns (0 leaves it unset). What the
    // child writes there is collected as its output, line ends as the
    // terminal makes them (CR LF).
    unsigned short terminal_columns = 0;
    // "NAME=value" sets a variable for the child, "NAME" removes it.
    std::vector<std::string> environment;
};

struct Outcome {
    int status = -1;  // exit status as a POSIX parent sees it; 1000 + signal when killed
    std::string out;
    std::string err;
    long peak_rss_kib = 0;
};

// Runs `file` with the argument vector `argv` (its name included).
Outcome run_child(const std::string& file, std::vector<std::string> argv, const ChildOptions& options = {});

}  // namespace testing_support
