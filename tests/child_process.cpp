/*
 * Runs a program as a forked child with its standard streams redirected as ChildOptions asks, then
 * reads its output and error until both close and reaps it for its status and peak memory. Pipes
 * and pseudo-terminals are made in the parent before fork, so both processes hold them. The child
 * moves the chosen ends onto descriptors 0, 1 and 2, closes the rest, changes its environment and
 * limits, then runs execv. The parent closes its copies of the write ends before reading, so end
 * of input means the child side is gone.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

Outcome run_child(const std::string& file, std::vector<std::string> words, const ChildOptions& options) {
    // `words` is taken by value so that data() gives the writable char* that execv's argv wants;
    // the array must end with a null pointer.
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    // Any failure here returns a default Outcome with status -1, and no child is started.
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
    // A terminal for standard output: the child writes to its far side.
    // The far side is opened here, before the child starts, so that the
    // terminal never looks hung up to the reader before the child has it.
    int terminal = -1, far_side = -1;
    if (options.out == Out::terminal) {
        terminal = posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return {};
        far_side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
        if (far_side < 0) return {};
        if (options.terminal_columns != 0) {
            // winsize lists rows, then columns, then pixel sizes: columns 80 gives {24, 80, 0, 0}.
            const winsize size{24, options.terminal_columns, 0, 0};
            ioctl(far_side, TIOCSWINSZ, &size);
        }
    }
    int input_terminal = -1, input_far_side = -1;
    if (options.input_terminal) {
        input_terminal = posix_openpt(O_RDWR | O_NOCTTY);
        if (input_terminal < 0 || grantpt(input_terminal) != 0 || unlockpt(input_terminal) != 0) return {};
        input_far_side = open(ptsname(input_terminal), O_RDWR | O_NOCTTY);
        if (input_far_side < 0) return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (options.out == Out::pipe) dup2(out_pipe[1], 1);
        // /dev/full refuses every write with ENOSPC, so the child sees its output fail.
        if (options.out == Out::dev_full) dup2(open("/dev/full", O_WRONLY), 1);
        if (options.out == Out::closed) close(1);
        if (options.out == Out::terminal) dup2(far_side, 1);
        // Duplicated onto 1 after `out` was applied, so an output file replaces whatever `out`
        // chose.
        if (!options.output_file.empty())
            dup2(open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        if (!options.input_file.empty()) dup2(open(options.input_file.c_str(), O_RDONLY), 0);
        if (options.input_terminal) dup2(input_far_side, 0);
        dup2(err_pipe[1], 2);
        // After dup2 the original numbers are still open; closing them leaves the program only 0,
        // 1 and 2 of these.
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], terminal, far_side, input_terminal,
                       input_far_side})
            if (fd >= 0) close(fd);
        for (const std::string& variable : options.environment) {
            const auto equals = variable.find('=');
            if (equals == std::string::npos)
                unsetenv(variable.c_str());
            else
                setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
        if (options.address_space != 0) {
            const rlimit limit{options.address_space, options.address_space};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (options.time_limit != 0) alarm(options.time_limit);  // kept across execv
        execv(file.c_str(), argv.data());
        // Reached only when execv fails; 127 is the shell's status for a command that could not be
        // run.
        _exit(127);
    }
    // Without closing the parent's write ends, read would never return 0 and the loop would never
    // end.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (far_side >= 0) close(far_side);
    if (input_far_side >= 0) close(input_far_side);

    Outcome r;
    // The terminal's near side reads as hung up (EIO) once the child is gone.
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {terminal, POLLIN, 0}};
    std::string* sinks[3] = {&r.out, &r.err, &r.out};
    // poll skips an entry whose fd is -1, so with no terminal only two streams are counted.
    int open_fds = terminal >= 0 ? 3 : 2;
    char buf[65536];
    while (open_fds > 0 && poll(fds, 3, -1) > 0) {
        for (int i = 0; i < 3; ++i) {
            // A hang-up with nothing left makes read return 0 or fail (EIO on the terminal);
            // either way the stream is closed and stops being counted.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    int status = 0;
    rusage usage{};
    // Reaped only after every stream closed; ru_maxrss is in kilobytes on Linux.
    wait4(pid, &status, 0, &usage);
    if (input_terminal >= 0) close(input_terminal);  // held open, so that reading it waits as a user's would
    // exit(2) gives 2; a child ended by SIGALRM (14) gives 1014.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    r.peak_rss_kib = usage.ru_maxrss;
    return r;
}

}  // namespace testing_support
