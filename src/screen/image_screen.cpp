#include "screen/image_screen.h"

#include <algorithm>
#include <string>

namespace bmp2screen {
namespace {

constexpr std::string_view document_head = "<KivrelIPPhoneImageScreen>\n<Image height=\"";
constexpr std::string_view document_tail = "</Image>\n</KivrelIPPhoneImageScreen>\n";

}  // namespace

Result<ImageScreen> encode_image_screen(const MonoBitmap& bitmap) {
    const std::string attributes = std::to_string(bitmap.height) + "\" width=\"" + std::to_string(bitmap.width) + "\">";
    const std::uint64_t hex_size = hex_text_size(bitmap.width, bitmap.height);
    const std::uint64_t total = document_head.size() + attributes.size() + hex_size + document_tail.size();

    ImageScreen screen;
    if (!allocate_buffer(screen.text, total)) return make_failure(FailureKind::memory);
    char* at = screen.text.data.get();
    at = std::copy(document_head.begin(), document_head.end(), at);
    at = std::copy(attributes.begin(), attributes.end(), at);
    if (!pack_columns(bitmap, at)) return make_failure(FailureKind::memory);
    at += hex_size;
    std::copy(document_tail.begin(), document_tail.end(), at);
    return screen;
}

bool write_image_screen(std::FILE* out, const ImageScreen& screen) {
    const std::string_view text = screen.view();
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fflush(out) == 0 && written && !std::ferror(out);
}

}  // namespace bmp2screen
