// The least any converter can do: read the file in one read, turn every byte
// into two hex digits through a table, write the result in one write. The
// converter is timed against this.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int fd = open(argv[1], O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) return 2;
    const auto size = static_cast<std::size_t>(st.st_size);
    std::unique_ptr<unsigned char[]> in(new unsigned char[size]);
    if (read(fd, in.get(), size) != static_cast<ssize_t>(size)) return 2;

    static constexpr char digits[] = "0123456789abcdef";
    std::array<std::array<char, 2>, 256> table{};
    for (int b = 0; b < 256; ++b) table[b] = {digits[b >> 4], digits[b & 15]};
    std::unique_ptr<char[]> out(new char[2 * size]);
    for (std::size_t i = 0; i < size; ++i) std::memcpy(out.get() + 2 * i, table[in[i]].data(), 2);
    return write(1, out.get(), 2 * size) == static_cast<ssize_t>(2 * size) ? 0 : 2;
}
