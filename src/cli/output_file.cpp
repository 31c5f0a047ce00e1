#include "cli/output_file.h"

#if defined(_WIN32)
#include <windows.h>
#include <process.h>

#include "base/wide_text.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
// EM_ASM names its arguments $0, $1.
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"
#endif

#include <climits>
#include <cstdlib>
#endif

#include <cerrno>
#include <cstring>

#include "base/shown_text.h"

namespace bmp2screen {
namespace {

std::string cannot(const std::string& path, std::string_view what, int error) {
    return shown_text(path, whole) + ": " + std::string(what) + ": " + std::strerror(error ? error : EIO);
}

#if defined(_WIN32)
// A UTF-8 path as Windows' wide-character API takes it; empty when it is not UTF-8.
std::wstring wide_path(const std::string& path) {
    const std::string_view name(path.c_str(), path.size() + 1);  // its NUL too
    std::wstring wide(name.size(), L'\0');
    if (utf8_to_wide(name, wide.data(), static_cast<int>(wide.size()), true) <= 0) return {};
    return wide;
}
#else
// The folder part of `path` with its slash; empty for a name in the current folder.
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where a chain of symbolic links ends, followed as the kernel follows them
// (relative ones from their own folder), so that the file at the end, not
// the link, is replaced; or why it is not followed.
struct LinkEnd {
    std::string path;
    int error = 0;
    bool refused = false;  // a link that fs.protected_symlinks would not follow
};

LinkEnd end_of_links(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {path};
        // A link in a sticky world-writable folder (as /tmp) that neither the
        // folder's owner nor the caller made could be anyone's trap: the
        // kernel refuses to follow it, and so does this.
        const std::string folder = folder_of(path);
        struct stat dir {};
        if (stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) return {path, errno};
        if ((dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH) && st.st_uid != dir.st_uid && st.st_uid != geteuid())
            return {path, EACCES, true};
        std::string link(PATH_MAX, '\0');
        const ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return {path, errno};
        if (static_cast<std::size_t>(n) >= link.size()) return {path, ENAMETOOLONG};
        link.resize(static_cast<std::size_t>(n));
        path = link.starts_with("/") ? link : folder + link;
    }
    return {path, ELOOP};
}

// Whether a descriptor of this process is open on the file `st` describes
// (as /dev/stdout, /dev/fd/N or /proc/self/fd/N name one), and the first of
// them open for writing, -1 when none is.
struct Descriptor {
    bool open = false;
    int writable = -1;
};

void match_descriptor(int fd, const struct stat& st, Descriptor& found) {
    struct stat its {};
    if (fstat(fd, &its) != 0 || its.st_dev != st.st_dev || its.st_ino != st.st_ino) return;
    found.open = true;
    const int flags = fcntl(fd, F_GETFL);
    if (found.writable < 0 && flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) found.writable = fd;
}

Descriptor descriptor_of([[maybe_unused]] const std::string& path, const struct stat& st) {
    Descriptor found;
#if defined(__EMSCRIPTEN__)
    // Emscripten's fstat stats a stream's name again: Node's own descriptors
    // are the process's standard streams.
    // clang-format off
    const int fd = EM_ASM_INT(
        {
            try {
                var fs = require("fs");
                var st = fs.statSync(UTF8ToString($0), {bigint : true});
                for (var fd = 0; fd < 3; ++fd) {
                    try {
                        var its = fs.fstatSync(fd, {bigint : true});
                        if (its.dev === st.dev && its.ino === st.ino) return fd;
                    } catch (e) {
                    }
                }
            } catch (e) {
            }
            return -1;
        },
        path.c_str());
    // clang-format on
    found.open = fd >= 0;
    if (fd > 0) found.writable = fd;
    static_cast<void>(st);
    return found;
#endif
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(fds)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (*entry->d_name && !*end && fd >= 0 && fd <= INT_MAX && fd != dirfd(fds))
                match_descriptor(static_cast<int>(fd), st, found);
        }
        closedir(fds);
        return found;
    }
    const long most = sysconf(_SC_OPEN_MAX);
    for (int fd = 0; fd < (most > 0 && most < 1024 ? most : 1024); ++fd) match_descriptor(fd, st, found);
    return found;
}

// Whether the caller may write the file, as open would judge it (errno says
// why not).
bool may_write(const std::string& path) {
#if defined(__EMSCRIPTEN__)
    // Emscripten judges by the mode bits alone, for root too: Node asks the system.
    // clang-format off
    const int refused = EM_ASM_INT(
        {
            try {
                var fs = require("fs");
                fs.accessSync(UTF8ToString($0), fs.constants.W_OK);
                return 0;
            } catch (e) {
                return e.code === "EROFS" ? 1 : 2;
            }
        },
        path.c_str());
    // clang-format on
    errno = refused == 1 ? EROFS : EACCES;
    return refused == 0;
#else
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
#endif
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Written to, not replaced: the output is gathered in memory, so that a
// failure sends nothing.
std::optional<std::string> open_direct(OutputFile& f, int descriptor) {
    f.direct = true;
    f.descriptor = descriptor;
    f.target = f.path;
    f.stream = open_memstream(&f.memory, &f.memory_size);
    if (!f.stream) return cannot(f.path, "cannot be made", errno);
    return std::nullopt;
}
#endif

}  // namespace

std::optional<std::string> open_output_file(OutputFile& f, const std::string& path) {
    f.path = path;
#if defined(_WIN32)
    f.target = path;
    const std::wstring target = wide_path(path);
    if (target.empty()) return cannot(path, "cannot be made", EINVAL);
    // What `>` would refuse, this refuses: a read-only file.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return cannot(path, "cannot be made", EISDIR);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return cannot(path, "cannot be written", EACCES);
    // A short name beside it, so that any name the folder takes has its new file.
    const std::size_t cut = path.find_last_of("\\/:");
    const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    errno = 0;
    for (int attempt = 0; attempt < 100 && !f.stream; ++attempt) {
        f.staging = folder + ".bmp2screen-" + std::to_string(_getpid()) + "-" + std::to_string(attempt);
        f.stream = _wfopen(wide_path(f.staging).c_str(), L"wbx");
        if (!f.stream && errno != EEXIST) break;
    }
    if (!f.stream) return cannot(path, "cannot be made", errno);
    return std::nullopt;
#else
    struct stat st {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return cannot(path, "cannot be made", errno);
    if (exists && S_ISDIR(st.st_mode)) return cannot(path, "cannot be made", EISDIR);
    if (exists) {
        // A file this process holds open is written through its descriptor
        // (which keeps an append mode: `-o /dev/stdout >> log` appends), or
        // through its name as `>` would: replacing it would cut the
        // descriptor off from its name. So is a device, a FIFO, a socket.
        const Descriptor held = descriptor_of(path, st);
        if (held.writable >= 0 || held.open || !S_ISREG(st.st_mode)) return open_direct(f, held.writable);
    }
    const LinkEnd end = end_of_links(path);
    if (end.refused)
        return shown_text(path, whole) + ": cannot be made: it is a link another user made in a shared folder";
    if (end.error) return cannot(path, "cannot be made", end.error);
    f.target = end.path;
    if (exists) {
        // Where the links followed by hand do not lead to the file the
        // kernel opens (a link of /proc to a file since removed), the name
        // is written through instead.
        struct stat at_end {};
        if (stat(f.target.c_str(), &at_end) != 0 || at_end.st_dev != st.st_dev || at_end.st_ino != st.st_ino)
            return open_direct(f, -1);
        // What `>` would refuse, this refuses: a file the caller may not write.
        if (!may_write(f.target)) return cannot(path, "cannot be written", errno);
    }
    // A short name, so that any name the folder takes has its new file beside it.
    std::string name = folder_of(f.target) + ".bmp2screen-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) return cannot(path, "cannot be made", errno);
    f.staging = name;
    const auto give_up = [&](const std::string& message) {
        close(fd);
        unlink(f.staging.c_str());
        f.staging.clear();
        return message;
    };
    mode_t mode = 0;
    if (exists) {
        // As it was: its mode, and its owner and group, or not at all.
        struct stat made {};
        if (fstat(fd, &made) != 0) return give_up(cannot(path, "cannot be made", errno));
        if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) && fchown(fd, st.st_uid, st.st_gid) != 0)
            return give_up(cannot(path, "cannot be replaced keeping its owner and group", errno));
        mode = st.st_mode & 07777;
    } else {
        // As the file would be made afresh: what the umask allows.
#if defined(__EMSCRIPTEN__)
        // Emscripten's umask is its own, 0777 from the start; Node's is the process's.
        const mode_t mask = static_cast<mode_t>(EM_ASM_INT({ return process.umask(); }));
#else
        const mode_t mask = umask(0);
        umask(mask);
#endif
        mode = 0666 & ~mask;
    }
    if (fchmod(fd, mode) != 0) return give_up(cannot(path, "cannot be made", errno));
    if (!(f.stream = fdopen(fd, "wb"))) return give_up(cannot(path, "cannot be made", errno));
    return std::nullopt;
#endif
}

std::optional<std::string> close_output_file(OutputFile& f, bool written) {
    bool good = std::fflush(f.stream) == 0 && written && !std::ferror(f.stream);
    int error = errno;
#if !defined(_WIN32)
    if (good && !f.direct && fsync(fileno(f.stream)) != 0) {
        good = false;
        error = errno;
    }
#endif
    if (std::fclose(f.stream) != 0 && good) {
        good = false;
        error = errno;
    }
    f.stream = nullptr;
#if !defined(_WIN32)
    if (f.direct) {
        if (good && f.descriptor >= 0) {
            good = write_all(f.descriptor, f.memory, f.memory_size);
            error = errno;
        } else if (good) {
            const int fd = open(f.target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
            good = fd >= 0 && write_all(fd, f.memory, f.memory_size);
            error = errno;
            if (fd >= 0 && close(fd) != 0 && good) {
                good = false;
                error = errno;
            }
        }
        std::free(f.memory);
        f.memory = nullptr;
        if (good) return std::nullopt;
        return cannot(f.path, "cannot be written", error);
    }
#endif
#if defined(_WIN32)
    // Over a file already there, as rename does on Unix.
    const std::wstring from = wide_path(f.staging), to = wide_path(f.target);
    if (good && MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return std::nullopt;
    if (good) error = EACCES;
    _wremove(from.c_str());
#else
    if (good && std::rename(f.staging.c_str(), f.target.c_str()) == 0) return std::nullopt;
    if (good) error = errno;
    std::remove(f.staging.c_str());
#endif
    return cannot(f.path, "cannot be written", error);
}

std::optional<std::string> open_destination(Destination& d, const std::string& path, std::FILE* out) {
    if (path.empty() || path == "-") {
        d.stream = out;
        return std::nullopt;
    }
    d.named = true;
    if (auto refused = open_output_file(d.file, path)) return refused;
    d.stream = d.file.stream;
    return std::nullopt;
}

std::optional<std::string> close_destination(Destination& d, bool written, std::string_view stdout_failure) {
    if (d.named) return close_output_file(d.file, written);
    if (std::fflush(d.stream) != 0 || !written || std::ferror(d.stream)) return std::string(stdout_failure);
    return std::nullopt;
}

}  // namespace bmp2screen
