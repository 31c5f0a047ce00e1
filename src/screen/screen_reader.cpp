#include "screen/screen_reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <pugixml.hpp>
#include <vector>

#include "bitmap/byte_source.h"
#include "screen/column_packing.h"

namespace bmp2screen {
namespace {

constexpr std::string_view root_name = "KivrelIPPhoneImageScreen";
constexpr std::string_view image_name = "Image";

// Fragment mode keeps text outside the root element, which the plain mode
// drops unseen; the document type declaration is kept only to be refused.
// Comments and processing instructions are skipped. Nothing is ever fetched
// or expanded from a DTD, and references are not expanded at all: no hex
// digit needs one, and text left as it was keeps its place in the buffer,
// so that line numbers count true.
constexpr unsigned parse_options = pugi::parse_cdata | pugi::parse_doctype | pugi::parse_fragment;

// Messages point into the document as "name:line: ".
struct Where {
    const char* start;
    std::string_view name;

    std::string at(std::ptrdiff_t offset) const {
        const auto line = 1 + std::count(start, start + offset, '\n');
        return std::string(name) + ":" + std::to_string(line) + ": ";
    }
    std::string at(const pugi::xml_node& node) const { return at(node.offset_debug()); }
};

Failure out_of_memory(std::string_view name) {
    return Failure{FailureKind::memory, std::string(name) + ": not enough memory for the picture\n"};
}
Failure not_image_screen(std::string text) { return make_failure(FailureKind::not_image_screen, text + "\n"); }
Failure bad_picture(std::string text) { return make_failure(FailureKind::bad_picture, text + "\n"); }

std::string element(std::string_view name) {
    std::string text = "<";
    text.append(name).push_back('>');
    return text;
}

bool is_blank(const char* text) {
    for (; *text; ++text)
        if (!std::strchr(" \t\r\n", *text)) return false;
    return true;
}

// One or more ASCII digits, at most 2147483647 and not 0.
bool parse_dimension(const char* text, std::int32_t& out) {
    std::uint64_t value = 0;
    if (!*text) return false;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(*text - '0');
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
    }
    out = static_cast<std::int32_t>(value);
    return value != 0;
}

// How a character the hex text may not hold is shown: itself when it is
// printable ASCII, else its byte value.
std::string shown_character(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x21 && u < 0x7F) return std::string("'") + c + "'";
    static constexpr char digits[] = "0123456789ABCDEF";
    return std::string("byte 0x") + digits[u >> 4] + digits[u & 15];
}

struct Dimensions {
    std::int32_t height = 0, width = 0;
};

Result<Dimensions> read_dimensions(const pugi::xml_node& image, const Where& where) {
    Dimensions size;
    bool seen[2] = {false, false};
    for (const pugi::xml_attribute& a : image.attributes()) {
        const std::string_view name = a.name();
        const int which = name == "height" ? 0 : name == "width" ? 1 : -1;
        if (which < 0)
            return not_image_screen(where.at(image) + "unexpected attribute " + std::string(name) + " on <Image>");
        if (seen[which])
            return not_image_screen(where.at(image) + "<Image> has more than one " + std::string(name) + " attribute");
        seen[which] = true;
        if (!parse_dimension(a.value(), which == 0 ? size.height : size.width))
            return bad_picture(where.at(image) + std::string(name) + " \"" + a.value() +
                               "\" is not a whole number from 1 to 2147483647");
    }
    for (const int which : {0, 1})
        if (!seen[which])
            return not_image_screen(where.at(image) + "<Image> has no " + (which == 0 ? "height" : "width") +
                                    " attribute");
    return size;
}

// The single Image element under the root, every other node refused.
Result<pugi::xml_node> find_image(const pugi::xml_document& doc, const Where& where) {
    pugi::xml_node root;
    for (const pugi::xml_node& n : doc.children()) {
        if (n.type() == pugi::node_doctype)
            return not_image_screen(where.at(n) + "a document type declaration is not accepted");
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
            if (n.type() == pugi::node_cdata || !is_blank(n.value()))
                return make_failure(FailureKind::not_xml, where.at(n) + "text outside the root element\n");
            continue;
        }
        if (n.type() != pugi::node_element) continue;
        if (root) return make_failure(FailureKind::not_xml, where.at(n) + "more than one root element\n");
        root = n;
    }
    if (!root) return make_failure(FailureKind::not_xml, where.at(0) + "no root element\n");
    if (root.name() != root_name)
        return not_image_screen(where.at(root) + "the root element is " + element(root.name()) + ", not " +
                                element(root_name));
    if (const pugi::xml_attribute a = root.first_attribute())
        return not_image_screen(where.at(root) + "unexpected attribute " + a.name() + " on " + element(root_name));

    pugi::xml_node image;
    for (const pugi::xml_node& n : root.children()) {
        if (n.type() == pugi::node_element) {
            if (n.name() != image_name)
                return not_image_screen(where.at(n) + "unexpected element " + element(n.name()) + " in " +
                                        element(root_name));
            if (image) return not_image_screen(where.at(n) + "more than one <Image> element");
            image = n;
        } else if (n.type() == pugi::node_cdata || (n.type() == pugi::node_pcdata && !is_blank(n.value()))) {
            return not_image_screen(where.at(n) + "unexpected text in " + element(root_name));
        }
    }
    if (!image) return not_image_screen(where.at(root) + "no <Image> element");
    for (const pugi::xml_node& n : image.children())
        if (n.type() == pugi::node_element)
            return not_image_screen(where.at(n) + "unexpected element " + element(n.name()) + " in <Image>");
    return image;
}

}  // namespace

Result<MonoBitmap> read_image_screen_in_place(std::span<char> buffer, std::string_view name, const WarningSink& warn) {
    if (buffer.empty()) return make_failure(FailureKind::not_xml, std::string(name) + ":1: no root element\n");
    const std::size_t size = buffer.size() - 1;
    char* const start = buffer.data();
    start[size] = '\0';
    const Where where{start, name};
    // The parser would take a NUL for the end of the text it is in.
    if (const void* nul = std::memchr(start, '\0', size))
        return make_failure(FailureKind::not_xml,
                            where.at(static_cast<const char*>(nul) - start) + "a NUL byte is not XML\n");

    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer_inplace(start, size + 1, parse_options, pugi::encoding_utf8);
    if (!parsed) {
        std::string what = parsed.description();
        if (!what.empty()) what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
        return make_failure(FailureKind::not_xml, where.at(parsed.offset) + "not well-formed XML: " + what + "\n");
    }
    auto found = find_image(doc, where);
    if (!found.ok()) return found.failure();
    const pugi::xml_node image = found.value();
    const auto dims = read_dimensions(image, where);
    if (!dims.ok()) return dims.failure();
    const auto [height, width] = dims.value();

    // The text's runs lie in the buffer in document order, each ended by a
    // NUL (the only NULs, as checked above). The bytes decode over the
    // buffer from the first run on, always behind what is still to be read,
    // so that the document's own memory holds the packed columns.
    std::vector<char*> runs;
    for (pugi::xml_node n = image.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) runs.push_back(const_cast<char*>(n.value()));
    char* const first = runs.empty() ? start : runs[0];
    auto* const packed = reinterpret_cast<std::uint8_t*>(first);
    HexDecoder hex{packed};
    // Line feeds before each run are counted while that part is still intact.
    auto line = static_cast<std::uint64_t>(1 + std::count(start, first, '\n'));
    const char* read_to = first;
    for (char* text : runs) {
        line += static_cast<std::uint64_t>(std::count(read_to, static_cast<const char*>(text), '\n'));
        // Each run ends in the NUL the parser wrote after it.
        const std::size_t stop = decode_hex(text, static_cast<std::size_t>(start + size + 1 - text), hex);
        if (text[stop] != '\0')
            return bad_picture(std::string(name) + ":" + std::to_string(line + hex.newlines) + ": " +
                               shown_character(text[stop]) + " in the <Image> text is not a hex digit");
        read_to = text + stop;
    }

    const std::uint64_t bands = column_bytes(height);
    const std::uint64_t expected = 2 * bands * static_cast<std::uint64_t>(width);
    if (hex.digits % 2 != 0)
        return bad_picture(where.at(image) + "the <Image> text has an odd number of hex digits (" +
                           std::to_string(hex.digits) + ")");
    if (hex.digits != expected)
        return bad_picture(where.at(image) + "the <Image> text has " + std::to_string(hex.digits) +
                           " hex digits, but a " + std::to_string(width) + " x " + std::to_string(height) +
                           " picture needs " + std::to_string(expected));

    // Bits below the picture in each column's last byte are not part of it.
    const auto pad_mask = static_cast<std::uint8_t>((1u << (8 * bands - static_cast<std::uint64_t>(height))) - 1);
    if (pad_mask != 0) {
        for (std::uint64_t x = 0; x < static_cast<std::uint64_t>(width); ++x) {
            if (packed[x * bands + bands - 1] & pad_mask) {
                warn(std::string(name) + ": bits set below the picture, in the last byte of a column, are left out\n");
                break;
            }
        }
    }

    MonoBitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.row_stride = static_cast<std::uint32_t>((static_cast<std::uint64_t>(width) + 31) / 32 * 4);
    if (!allocate_buffer(bitmap.pixels, std::uint64_t{bitmap.row_stride} * static_cast<std::uint64_t>(height)))
        return out_of_memory(name);
    unpack_columns(packed, bitmap);
    return bitmap;
}

Result<MonoBitmap> read_image_screen(std::span<const char> document, std::string_view name, const WarningSink& warn) {
    Buffer<char> copy;
    if (!allocate_buffer(copy, std::uint64_t{document.size()} + 1)) return out_of_memory(name);
    std::copy(document.begin(), document.end(), copy.data.get());
    return read_image_screen_in_place({copy.data.get(), copy.size}, name, warn);
}

Result<MonoBitmap> read_image_screen(const std::string& path, const WarningSink& warn) {
    Buffer<std::uint8_t> contents;
    switch (load_file(path.c_str(), contents, 1)) {
        case OpenResult::ok:
            return read_image_screen_in_place({reinterpret_cast<char*>(contents.data.get()), contents.size}, path,
                                              warn);
        case OpenResult::out_of_memory:
            return out_of_memory(path);
        case OpenResult::cannot_open:
            break;
    }
    return Failure{FailureKind::open_file, path + ": cannot open the file\n"};
}

}  // namespace bmp2screen
