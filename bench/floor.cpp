// The least any converter can do: read the file in one read, turn every byte
// into two hex digits through a table, write the result in one write. The
// converter is timed against this. With --huge its two buffers come from the
// converter's own allocator (huge pages where Linux gives them), so that the
// comparison can also be made on equal terms.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/buffer.h"

int main(int argc, char** argv) {
    const bool huge = argc == 3 && std::string_view(argv[1]) == "--huge";
    if (argc != 2 && !huge) return 2;
    const int fd = open(argv[argc - 1], O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) return 2;
    const auto size = static_cast<std::size_t>(st.st_size);
    auto take = [huge](std::size_t n) { return huge ? bmp2screen::allocate_block(n) : std::malloc(n); };
    auto* in = static_cast<unsigned char*>(take(size));
    auto* out = static_cast<char*>(take(2 * size));
    if (!in || !out || read(fd, in, size) != static_cast<ssize_t>(size)) return 2;

    static constexpr char digits[] = "0123456789abcdef";
    std::array<std::array<char, 2>, 256> table{};
    for (int b = 0; b < 256; ++b) table[b] = {digits[b >> 4], digits[b & 15]};
    for (std::size_t i = 0; i < size; ++i) std::memcpy(out + 2 * i, table[in[i]].data(), 2);
    const bool written = write(1, out, 2 * size) == static_cast<ssize_t>(2 * size);
    std::free(in);
    std::free(out);
    return written ? 0 : 2;
}
