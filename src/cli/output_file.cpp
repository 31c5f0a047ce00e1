#include "cli/output_file.h"

#if defined(_WIN32)
#include <windows.h>
#include <process.h>

#include "base/wide_text.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
// The name a chain of symbolic links ends at, when it ends at no file (a
// link to a file not yet made), as `>` would make it. Relative links are
// taken from their own folder.
std::optional<std::string> end_of_links(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size()) return std::nullopt;
        link.resize(static_cast<std::size_t>(n));
        const std::size_t slash = path.rfind('/');
        path = link.starts_with("/") || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    }
    errno = ELOOP;
    return std::nullopt;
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
#endif

}  // namespace

std::optional<std::string> open_output_file(OutputFile& f, const std::string& path) {
    f.path = path;
#if defined(_WIN32)
    f.target = path;
    f.staging = path + ".img2screen-" + std::to_string(_getpid());
    const std::wstring wide = wide_path(f.staging);
    f.stream = wide.empty() ? nullptr : _wfopen(wide.c_str(), L"wbx");
    if (!f.stream) return cannot(path, "cannot be made", errno);
    return std::nullopt;
#else
    struct stat st {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return cannot(path, "cannot be made", errno);
    if (exists && S_ISDIR(st.st_mode)) return cannot(path, "cannot be made", EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a FIFO is not replaced but written to, once the
        // output is whole (it is small), so that a failure sends nothing.
        f.direct = true;
        f.target = path;
        f.stream = open_memstream(&f.memory, &f.memory_size);
        if (!f.stream) return cannot(path, "cannot be made", errno);
        return std::nullopt;
    }
    if (exists) {
        // The file the links lead to is the one replaced, in its own folder.
        char* real = realpath(path.c_str(), nullptr);
        if (!real) return cannot(path, "cannot be made", errno);
        f.target = real;
        std::free(real);
    } else {
        auto end = end_of_links(path);
        if (!end) return cannot(path, "cannot be made", errno);
        f.target = *end;
    }
    std::string name = f.target + ".XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) return cannot(path, "cannot be made", errno);
    f.staging = name;
    mode_t mode = 0;
    if (exists) {
        // As it was: its mode, and its owner where that may be given; a
        // set-user or set-group bit only with its owner.
        mode = st.st_mode & 07777;
        if (fchown(fd, st.st_uid, st.st_gid) != 0) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    } else {
        // As the file would be made afresh: what the umask allows.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd, mode) != 0 || !(f.stream = fdopen(fd, "wb"))) {
        const int error = errno;
        close(fd);
        unlink(f.staging.c_str());
        return cannot(path, "cannot be made", error);
    }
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
        if (good) {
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

}  // namespace bmp2screen
