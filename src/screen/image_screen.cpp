/*
 * Builds an image screen document in one buffer sized ahead (head markup, then the column-packed
 * hex, then the tail) and writes it out either as it stands or with each line feed turned into CR
 * LF.
 */
#include "screen/image_screen.h"

#include <algorithm>
#include <string>

#include "base/screen_format.h"

namespace bmp2screen {

Result<ImageScreen> encode_image_screen(const MonoBitmap& bitmap) {
    // <root>\n<Image height="H" width="W">hex</Image>\n</root>\n
    const auto text = [](std::string_view s) { return std::string(s); };
    const std::string head = "<" + text(root_element) + ">\n<" + text(image_element) + " " + text(height_attribute) +
                             "=\"" + std::to_string(bitmap.height) + "\" " + text(width_attribute) + "=\"" +
                             std::to_string(bitmap.width) + "\">";
    const std::string tail = "</" + text(image_element) + ">\n</" + text(root_element) + ">\n";
    const std::uint64_t hex_size = hex_text_size(bitmap.width, bitmap.height);
    const std::uint64_t total = head.size() + hex_size + tail.size();

    ImageScreen screen;
    Buffer<std::uint8_t> scratch;
    if (!allocate_buffer(screen.text, total) || !allocate_buffer(scratch, packing_scratch_size(bitmap)))
        return failure_of(image_memory_message);
    // The hex goes straight after the head and the tail hex_size characters on, the room the total
    // left for it.
    char* at = std::copy(head.begin(), head.end(), screen.text.data.get());
    pack_columns(bitmap, scratch.data.get(), at);
    std::copy(tail.begin(), tail.end(), at + hex_size);
    return screen;
}

bool write_image_screen(std::FILE* out, const ImageScreen& screen) {
    const std::string_view text = screen.view();
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // fflush runs even after a short write, and ferror reports a failure from any earlier write.
    return std::fflush(out) == 0 && written && !std::ferror(out);
}

bool write_image_screen_crlf(std::FILE* out, const ImageScreen& screen) {
    std::string_view text = screen.view();
    bool written = true;
    while (written && !text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        written = std::fwrite(line.data(), 1, line.size(), out) == line.size();
        // A last piece with no line feed gets no CR LF: "a", LF, "b" becomes "a", CR LF, "b".
        if (end == std::string_view::npos) break;
        written = written && std::fwrite("\r\n", 1, 2, out) == 2;
        text.remove_prefix(end + 1);
    }
    return std::fflush(out) == 0 && written && !std::ferror(out);
}

}  // namespace bmp2screen
