#include "screen/screen_reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <pugixml.hpp>
#include <vector>

#include "bitmap/byte_source.h"
#include "screen/column_packing.h"
#include "screen/text_lines.h"
#include "screen/utf16.h"

namespace bmp2screen {
namespace {

constexpr std::string_view root_name = "KivrelIPPhoneImageScreen";
constexpr std::string_view image_name = "Image";

// Fragment mode keeps text outside the root element, which the plain mode
// drops unseen; the document type declaration is kept only to be refused.
// Comments and processing instructions are kept to be checked, as pugixml
// skips them unchecked otherwise; the XML declaration at the start is read
// before parsing, so that any other one becomes a node to refuse. Nothing is
// ever fetched or expanded from a DTD, and references are not expanded at
// all: no hex digit needs one, and text left as it was keeps its place in
// the buffer.
constexpr unsigned parse_options = pugi::parse_cdata | pugi::parse_doctype | pugi::parse_fragment |
                                   pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration;

// Messages point into the document as "name:line: ", the line counted over
// the text as it was before the parse wrote into it.
struct Where {
    std::string_view name;
    const char* start;
    const TextLines& lines;

    std::string at(const char* p) const {
        return std::string(name) + ":" + std::to_string(lines.line_of(static_cast<std::uint64_t>(p - start))) + ": ";
    }
};

Failure not_xml(std::string text) { return make_failure(FailureKind::not_xml, text + "\n"); }
Failure not_image_screen(std::string text) { return make_failure(FailureKind::not_image_screen, text + "\n"); }
Failure bad_picture(std::string text) { return make_failure(FailureKind::bad_picture, text + "\n"); }

std::string element(std::string_view name) {
    std::string text = "<";
    text.append(name).push_back('>');
    return text;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* skip_space(const char* text) {
    while (is_space(*text)) ++text;
    return text;
}

// How a character the text may not hold is shown: itself when it is
// printable ASCII, else its byte value.
std::string shown_character(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x21 && u < 0x7F) return std::string("'") + c + "'";
    static constexpr char digits[] = "0123456789ABCDEF";
    return std::string("byte 0x") + digits[u >> 4] + digits[u & 15];
}

// --- The text before the parse ---------------------------------------------

// The XML declaration that opens the document, if any: "<?xml", then
// version, encoding and standalone in that order, the first required.
// Gives where the parse starts, past the declaration.
Result<const char*> read_declaration(const char* p, const Where& where) {
    if (std::strncmp(p, "<?xml", 5) != 0 || !(is_space(p[5]) || p[5] == '?')) return p;
    const auto bad = [&](const char* at) {
        return not_xml(where.at(at) +
                       "not well-formed XML: the XML declaration must give version=\"1.x\", then, if at all, "
                       "encoding and standalone");
    };
    static constexpr std::string_view names[] = {"version", "encoding", "standalone"};
    const auto valid = [](std::size_t which, std::string_view v) {
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
        switch (which) {
            case 0:
                return v.size() > 2 && v.substr(0, 2) == "1." && std::all_of(v.begin() + 2, v.end(), digit);
            case 1:
                return !v.empty() && letter(v[0]) && std::all_of(v.begin(), v.end(), [&](char c) {
                    return letter(c) || digit(c) || c == '.' || c == '_' || c == '-';
                });
            default:
                return v == "yes" || v == "no";
        }
    };
    p += 5;
    std::size_t next = 0;  // the first of the names still allowed
    for (;;) {
        const char* const before = p;
        p = skip_space(p);
        if (p[0] == '?' && p[1] == '>') {
            if (next == 0) return bad(p);
            return p + 2;
        }
        if (p == before) return bad(p);
        std::size_t which = next;
        while (which < 3 && !(std::strncmp(p, names[which].data(), names[which].size()) == 0 &&
                              (is_space(p[names[which].size()]) || p[names[which].size()] == '=')))
            ++which;
        if (which == 3 || (next == 0 && which != 0)) return bad(p);
        p = skip_space(p + names[which].size());
        if (*p != '=') return bad(p);
        p = skip_space(p + 1);
        const char quote = *p;
        if (quote != '"' && quote != '\'') return bad(p);
        const char* const value = ++p;
        while (*p && *p != quote) ++p;
        if (!*p) return bad(p);
        if (!valid(which, {value, static_cast<std::size_t>(p - value)})) return bad(value);
        ++p;
        next = which + 1;
    }
}

// Where pugixml starts: past a UTF-8 byte order mark and the declaration.
Result<const char*> parse_start(const char* start, const Where& where) {
    const char* p = start;
    if (std::strncmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    return read_declaration(p, where);
}

// --- Well-formedness that pugixml leaves to its user ------------------------

bool reserved_target(const char* target) {
    return (target[0] | ' ') == 'x' && (target[1] | ' ') == 'm' && (target[2] | ' ') == 'l' && target[3] == '\0';
}

Failure misplaced_declaration(const char* target, const Where& where) {
    if (std::strncmp(target, "xml", 3) == 0)
        return not_xml(where.at(target) +
                       "not well-formed XML: an XML declaration may stand only at the very start of the document");
    return not_xml(where.at(target) + "not well-formed XML: the processing instruction name " + std::string(target, 3) +
                   " is reserved");
}

Result<bool> parse(pugi::xml_document& doc, char* from, char* end, const Where& where) {
    const pugi::xml_parse_result parsed =
        doc.load_buffer_inplace(from, static_cast<std::size_t>(end - from), parse_options, pugi::encoding_utf8);
    if (parsed) return true;
    const char* at = from + parsed.offset;
    // A declaration inside an element is refused by pugixml right after its
    // name; its '<' is a NUL when text came before it.
    if (parsed.status == pugi::status_bad_pi && at - from >= 5 && (at[-5] == '<' || at[-5] == '\0') && at[-4] == '?') {
        char target[4] = {at[-3], at[-2], at[-1], '\0'};
        if (reserved_target(target)) return misplaced_declaration(at - 3, where);
    }
    std::string what = parsed.description();
    if (!what.empty()) what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
    return not_xml(where.at(at) + "not well-formed XML: " + what);
}

// The first byte that is a control character XML does not allow, or null.
const char* control_character(const char* text) {
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) < 0x20 && !is_space(*text)) return text;
    return nullptr;
}

Result<bool> check_comment(const char* text, const Where& where) {
    if (const char* dashes = std::strstr(text, "--"))
        return not_xml(where.at(dashes) + "not well-formed XML: \"--\" inside a comment");
    const std::size_t size = std::strlen(text);
    if (size > 0 && text[size - 1] == '-')
        return not_xml(where.at(text + size - 1) + "not well-formed XML: a comment ends in \"--->\"");
    if (const char* c = control_character(text))
        return not_xml(where.at(c) + "not well-formed XML: " + shown_character(*c) + " in a comment");
    return true;
}

// Every comment and processing instruction, in document order, without
// recursion however deep the elements nest.
Result<bool> check_markup(const pugi::xml_document& doc, const Where& where) {
    pugi::xml_node n = doc.first_child();
    while (n) {
        switch (n.type()) {
            case pugi::node_comment: {
                auto checked = check_comment(n.value(), where);
                if (!checked.ok()) return checked;
                break;
            }
            case pugi::node_declaration:
                return misplaced_declaration(n.name(), where);
            case pugi::node_pi:
                if (const char* c = control_character(n.value()))
                    return not_xml(where.at(c) + "not well-formed XML: " + shown_character(*c) +
                                   " in a processing instruction");
                break;
            default:
                break;
        }
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && !n.next_sibling()) {
            n = n.parent();
            if (n == doc) return true;
        }
        if (n) n = n.next_sibling();
    }
    return true;
}

// --- The image screen's structure -------------------------------------------

// The first character of a text node that is not white space, or null.
const char* first_visible(const pugi::xml_node& text) {
    const char* p = skip_space(text.value());
    return *p ? p : nullptr;
}

// Where a doctype starts: its value begins after "<!DOCTYPE" and white space,
// all still as written.
const char* doctype_start(const pugi::xml_node& doctype, const char* start) {
    const char* p = doctype.value();
    while (p > start && *p != '<') --p;
    return p;
}

// The single Image element under the root, every other node refused.
Result<pugi::xml_node> find_image(const pugi::xml_document& doc, const Where& where) {
    pugi::xml_node root;
    for (const pugi::xml_node& n : doc.children()) {
        if (n.type() == pugi::node_doctype)
            return not_image_screen(where.at(doctype_start(n, where.start)) +
                                    "a document type declaration is not accepted");
        if (n.type() == pugi::node_cdata) return not_xml(where.at(n.value()) + "text outside the root element");
        if (n.type() == pugi::node_pcdata) {
            if (const char* text = first_visible(n)) return not_xml(where.at(text) + "text outside the root element");
            continue;
        }
        if (n.type() != pugi::node_element) continue;
        if (root) return not_xml(where.at(n.name()) + "more than one root element");
        root = n;
    }
    if (!root) return not_xml(where.at(where.start) + "no root element");
    if (root.name() != root_name)
        return not_image_screen(where.at(root.name()) + "the root element is " + element(root.name()) + ", not " +
                                element(root_name));
    if (const pugi::xml_attribute a = root.first_attribute())
        return not_image_screen(where.at(a.name()) + "unexpected attribute " + a.name() + " on " + element(root_name));

    pugi::xml_node image;
    for (const pugi::xml_node& n : root.children()) {
        if (n.type() == pugi::node_element) {
            if (n.name() != image_name)
                return not_image_screen(where.at(n.name()) + "unexpected element " + element(n.name()) + " in " +
                                        element(root_name));
            if (image) return not_image_screen(where.at(n.name()) + "more than one <Image> element");
            image = n;
        } else if (n.type() == pugi::node_cdata) {
            return not_image_screen(where.at(n.value()) + "unexpected text in " + element(root_name));
        } else if (n.type() == pugi::node_pcdata) {
            if (const char* text = first_visible(n))
                return not_image_screen(where.at(text) + "unexpected text in " + element(root_name));
        }
    }
    if (!image) return not_image_screen(where.at(root.name()) + "no <Image> element");
    for (const pugi::xml_node& n : image.children())
        if (n.type() == pugi::node_element)
            return not_image_screen(where.at(n.name()) + "unexpected element " + element(n.name()) + " in <Image>");
    return image;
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
            return not_image_screen(where.at(a.name()) + "unexpected attribute " + std::string(name) + " on <Image>");
        if (seen[which])
            return not_image_screen(where.at(a.name()) + "<Image> has more than one " + std::string(name) +
                                    " attribute");
        seen[which] = true;
        if (!parse_dimension(a.value(), which == 0 ? size.height : size.width))
            return bad_picture(where.at(a.name()) + std::string(name) + " \"" + a.value() +
                               "\" is not a whole number from 1 to 2147483647");
    }
    for (const int which : {0, 1})
        if (!seen[which])
            return not_image_screen(where.at(image.name()) + "<Image> has no " + (which == 0 ? "height" : "width") +
                                    " attribute");
    return size;
}

// --- The picture -------------------------------------------------------------

struct Packed {
    std::uint8_t* bytes;  // the columns, decoded over the document's memory
    std::uint64_t digits;
};

// The text's runs lie in the buffer in document order, each ended by a NUL
// (the only NULs, as checked first). The bytes decode over the buffer from
// the first run on, always behind what is still to be read, so that the
// document's own memory holds the packed columns.
Result<Packed> decode_text(const pugi::xml_node& image, char* end, const Where& where) {
    std::vector<char*> runs;
    for (pugi::xml_node n = image.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) runs.push_back(const_cast<char*>(n.value()));
    auto* const packed = reinterpret_cast<std::uint8_t*>(runs.empty() ? end : runs[0]);
    HexDecoder hex{packed};
    for (char* text : runs) {
        const std::size_t stop = decode_hex(text, static_cast<std::size_t>(end - text), hex);
        if (text[stop] != '\0')
            return bad_picture(where.at(text + stop) + shown_character(text[stop]) +
                               " in the <Image> text is not a hex digit");
    }
    return Packed{packed, hex.digits};
}

Result<bool> check_digit_count(std::uint64_t digits, Dimensions size, const pugi::xml_node& image, const Where& where) {
    const std::uint64_t expected = hex_text_size(size.width, size.height);
    if (digits % 2 != 0)
        return bad_picture(where.at(image.name()) + "the <Image> text has an odd number of hex digits (" +
                           std::to_string(digits) + ")");
    if (digits != expected)
        return bad_picture(where.at(image.name()) + "the <Image> text has " + std::to_string(digits) +
                           " hex digits, but a " + std::to_string(size.width) + " x " + std::to_string(size.height) +
                           " picture needs " + std::to_string(expected));
    return true;
}

// Bits below the picture in each column's last byte are not part of it.
void warn_about_pad_bits(const std::uint8_t* packed, Dimensions size, std::string_view name, const WarningSink& warn) {
    const std::uint64_t bands = column_bytes(size.height);
    const auto pad_mask = static_cast<std::uint8_t>((1u << (8 * bands - static_cast<std::uint64_t>(size.height))) - 1);
    if (pad_mask == 0) return;
    for (std::uint64_t x = 0; x < static_cast<std::uint64_t>(size.width); ++x) {
        if (packed[x * bands + bands - 1] & pad_mask) {
            warn(std::string(name) + ": bits set below the picture, in the last byte of a column, are left out\n");
            return;
        }
    }
}

Result<MonoBitmap> unpack(const std::uint8_t* packed, Dimensions size, RowStride rows, std::string_view name) {
    MonoBitmap bitmap;
    bitmap.width = size.width;
    bitmap.height = size.height;
    bitmap.row_stride =
        static_cast<std::uint32_t>(rows == RowStride::padded ? padded_stride(size.width) : row_bytes(size.width));
    if (!allocate_buffer(bitmap.pixels, std::uint64_t{bitmap.row_stride} * static_cast<std::uint64_t>(size.height)))
        return picture_memory_failure(name);
    unpack_columns(packed, bitmap);
    return bitmap;
}

// The document as UTF-8, the buffer's last byte spare.
Result<MonoBitmap> read_utf8(std::span<char> buffer, std::string_view name, const WarningSink& warn, RowStride rows) {
    if (buffer.empty()) return not_xml(std::string(name) + ":1: no root element");
    const std::size_t size = buffer.size() - 1;
    char* const start = buffer.data();
    char* const end = start + size;
    *end = '\0';
    TextLines lines;
    std::size_t nul = 0;
    if (!index_lines(start, size, lines, nul)) return document_memory_failure(name);
    const Where where{name, start, lines};
    // The parser would take a NUL for the end of the text it is in.
    if (nul != size)
        return not_xml(where.at(start + nul) +
                       "a NUL byte is not XML: the document may be UTF-16 without a byte order mark, or binary");

    const auto from = parse_start(start, where);
    if (!from.ok()) return from.failure();
    pugi::xml_document doc;
    if (auto parsed = parse(doc, const_cast<char*>(from.value()), end + 1, where); !parsed.ok())
        return parsed.failure();
    if (auto markup = check_markup(doc, where); !markup.ok()) return markup.failure();
    const auto image = find_image(doc, where);
    if (!image.ok()) return image.failure();
    const auto size_of = read_dimensions(image.value(), where);
    if (!size_of.ok()) return size_of.failure();
    const auto packed = decode_text(image.value(), end, where);
    if (!packed.ok()) return packed.failure();
    if (auto count = check_digit_count(packed.value().digits, size_of.value(), image.value(), where); !count.ok())
        return count.failure();
    warn_about_pad_bits(packed.value().bytes, size_of.value(), name, warn);
    return unpack(packed.value().bytes, size_of.value(), rows, name);
}

}  // namespace

Result<MonoBitmap> read_image_screen_in_place(std::span<char> buffer, std::string_view name, const WarningSink& warn,
                                              RowStride rows) {
    if (buffer.size() > 1 && starts_utf16(buffer.first(buffer.size() - 1))) {
        auto text = utf16_to_utf8(buffer.first(buffer.size() - 1), name);
        if (!text.ok()) return text.failure();
        Buffer<char>& utf8 = text.value();
        return read_utf8({utf8.data.get(), utf8.size}, name, warn, rows);
    }
    return read_utf8(buffer, name, warn, rows);
}

Result<MonoBitmap> read_image_screen(std::span<const char> document, std::string_view name, const WarningSink& warn,
                                     RowStride rows) {
    Buffer<char> copy;
    if (!allocate_buffer(copy, std::uint64_t{document.size()} + 1)) return document_memory_failure(name);
    std::copy(document.begin(), document.end(), copy.data.get());
    return read_image_screen_in_place({copy.data.get(), copy.size}, name, warn, rows);
}

Result<MonoBitmap> read_image_screen(const std::string& path, const WarningSink& warn, RowStride rows) {
    Buffer<std::uint8_t> contents;
    switch (load_file(path.c_str(), contents, 1)) {
        case OpenResult::ok:
            return read_image_screen_in_place({reinterpret_cast<char*>(contents.data.get()), contents.size}, path, warn,
                                              rows);
        case OpenResult::out_of_memory:
            return document_memory_failure(path);
        case OpenResult::cannot_open:
            break;
    }
    return Failure{FailureKind::open_file, path + ": cannot open the file\n"};
}

}  // namespace bmp2screen
