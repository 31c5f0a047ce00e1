#include "screen/screen_reader.h"

#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "base/screen_format.h"
#include "bitmap/byte_source.h"
#include "screen/expat_memory.h"
#include "screen/expat_messages.h"

namespace bmp2screen {
namespace {

// Expat is fed a block of input at a time.
constexpr std::size_t block_size = std::size_t{64} << 10;

// --- Messages ---------------------------------------------------------------

// Names and values from the document show escaped and cut short, the
// document's own name whole: none can forge a line of a message.
std::string element(std::string_view name) {
    std::string text = "<";
    text += shown_text(name);
    text += '>';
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

// The reader's failures, whatever is wrong: the XML, the structure of an
// image screen document, or the picture it gives. Each text starts with the
// name (and the line, where there is one); the line feed is added here.
Failure refusal(std::string text) { return {std::move(text) + "\n"}; }
Failure cannot_open(std::string_view name) { return refusal(shown_text(name, whole) + ": cannot open the file"); }

// An encoding that expat does not read, by its name.
std::string encoding_not_read(std::string_view encoding) {
    return "the encoding " + shown_text(encoding) +
           " is not read here: a document may be UTF-8, UTF-16, ISO-8859-1 or US-ASCII";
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

}  // namespace

// --- The reading ------------------------------------------------------------

struct ScreenReading {
    std::string_view name;
    const WarningSink* warn = nullptr;
    RowStride rows = RowStride::padded;
    ExpatMemory memory;
    XML_Parser parser = nullptr;
    std::optional<Failure> failure;  // the first refusal; the parse stops at it
    // A fault in text waits for the next markup: expat hands a run of text
    // over in pieces where the input's blocks end, and a character XML does
    // not allow further on in the run must be refused as it is when the
    // run comes whole.
    std::optional<Failure> text_fault;

    unsigned char start[4] = {};  // the document's first bytes
    std::size_t start_size = 0;

    int depth = 0;  // elements open
    bool image_seen = false;
    XML_Size root_line = 0, image_line = 0;
    // Where the last markup or white space before the root ended: a document
    // type declaration starts there, which expat reports only further on.
    XML_Size prolog_end_line = 1;

    PictureLimit limit;
    PictureBuilding picture;
};

void ScreenReadingDeleter::operator()(ScreenReading* reading) const {
    if (!reading) return;
    if (reading->parser) {
        const CountedCall call(reading->memory);
        XML_ParserFree(reading->parser);
    }
    delete reading;
}

namespace {

std::string at_line(const ScreenReading& r, XML_Size line) {
    return shown_text(r.name, whole) + ":" + std::to_string(line) + ": ";
}

std::string here(const ScreenReading& r) { return at_line(r, XML_GetCurrentLineNumber(r.parser)); }

void refuse(ScreenReading& r, Failure failure) {
    if (r.failure) return;
    r.failure = std::move(failure);
    XML_StopParser(r.parser, XML_FALSE);
}

// The Image element's attributes: the picture's size, then its memory.
void start_image(ScreenReading& r, const XML_Char** attributes) {
    std::int32_t size[2] = {0, 0};  // height, width
    bool seen[2] = {false, false};
    for (int i = 0; attributes[i]; i += 2) {
        const std::string_view name = attributes[i];
        const int which = name == height_attribute ? 0 : name == width_attribute ? 1 : -1;
        if (which < 0)
            return refuse(r, refusal(at_line(r, attribute_line(r.parser, i / 2)) + "unexpected attribute " +
                                              shown_text(name) + " on " + element(image_element)));
        seen[which] = true;
        if (!parse_dimension(attributes[i + 1], size[which]))
            return refuse(r, failure_of(at_line(r, attribute_line(r.parser, i / 2)) + std::string(name) + " \"" +
                                        shown_text(attributes[i + 1]) + "\"" + std::string(dimension_range)));
    }
    for (const int which : {0, 1})
        if (!seen[which])
            return refuse(
                r, refusal(here(r) + element(image_element) + " has no " +
                                    std::string(which == 0 ? height_attribute : width_attribute) + " attribute"));
    if (auto failure = start_picture(r.picture, r.name, size[0], size[1], r.rows, r.limit))
        refuse(r, *std::move(failure));
}

void image_text(ScreenReading& r, const char* text, std::size_t size) {
    const Result<std::size_t> taken = take_picture_text(r.picture, text, size);
    if (!taken.ok()) return refuse(r, taken.failure());
    if (taken.value() < size)
        r.text_fault = refusal(here(r) + shown_character(text[taken.value()]) + " in the " + element(image_element) +
                               " text is not a hex digit");
}

void end_image(ScreenReading& r) {
    const MonoBitmap& b = r.picture.bitmap;
    const HexDecoder& hex = r.picture.hex;
    const std::uint64_t expected = hex_text_size(b.width, b.height);
    const std::string where = at_line(r, r.image_line);
    if (hex.digits % 2 != 0)
        return refuse(r, refusal(where + "the " + element(image_element) +
                                     " text has an odd number of hex digits (" + std::to_string(hex.digits) + ")"));
    if (hex.digits != expected)
        return refuse(r, refusal(where + "the " + element(image_element) + " text has " +
                                     std::to_string(hex.digits) + " hex digits, but a " + std::to_string(b.width) +
                                     " x " + std::to_string(b.height) + " picture needs " + std::to_string(expected)));
    if (auto failure = finish_picture(r.picture)) refuse(r, *std::move(failure));
}

// --- expat's handlers ---------------------------------------------------------

ScreenReading& reading_of(void* data) { return *static_cast<ScreenReading*>(data); }

// Markup: a fault in the text before it stands.
bool text_fault_stands(ScreenReading& r) {
    if (r.text_fault && !r.failure) refuse(r, *std::move(r.text_fault));
    return r.failure.has_value();
}

void XMLCALL on_start(void* data, const XML_Char* name_text, const XML_Char** attributes) {
    ScreenReading& r = reading_of(data);
    if (text_fault_stands(r)) return;
    const std::string_view name = name_text;
    ++r.depth;
    if (r.depth == 1) {
        r.root_line = XML_GetCurrentLineNumber(r.parser);
        if (name != root_element)
            return refuse(r, refusal(here(r) + "the root element is " + element(name) + ", not " +
                                              element(root_element)));
        if (attributes[0])
            return refuse(r, refusal(at_line(r, attribute_line(r.parser, 0)) + "unexpected attribute " +
                                              shown_text(attributes[0]) + " on " + element(root_element)));
    } else if (r.depth == 2) {
        if (name != image_element)
            return refuse(
                r, refusal(here(r) + "unexpected element " + element(name) + " in " + element(root_element)));
        if (r.image_seen)
            return refuse(r, refusal(here(r) + "more than one " + element(image_element) + " element"));
        r.image_seen = true;
        r.image_line = XML_GetCurrentLineNumber(r.parser);
        start_image(r, attributes);
    } else {
        refuse(r, refusal(here(r) + "unexpected element " + element(name) + " in " + element(image_element)));
    }
}

void XMLCALL on_end(void* data, const XML_Char*) {
    ScreenReading& r = reading_of(data);
    if (text_fault_stands(r)) return;
    if (r.depth == 2) end_image(r);
    if (r.depth == 1 && !r.image_seen)
        refuse(r, refusal(at_line(r, r.root_line) + "no " + element(image_element) + " element"));
    --r.depth;
}

void XMLCALL on_text(void* data, const XML_Char* text, int size) {
    ScreenReading& r = reading_of(data);
    if (r.failure || r.text_fault || size <= 0) return;
    if (r.depth == 2) return image_text(r, text, static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        if (!is_xml_space(static_cast<unsigned char>(text[i])))
            return void(r.text_fault = refusal(here(r) + "unexpected text in " + element(root_element)));
}

void XMLCALL on_cdata(void* data) {
    ScreenReading& r = reading_of(data);
    if (!text_fault_stands(r) && r.depth == 1)
        refuse(r, refusal(here(r) + "unexpected text in " + element(root_element)));
}

// Lines that `text` ends, as XML counts them: LF, CR LF and a lone CR.
XML_Size line_ends(std::string_view text) {
    XML_Size n = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++n;
    return n;
}

// Where a run that starts on the current line ends.
void ends_at(ScreenReading& r, std::string_view text) {
    r.prolog_end_line = XML_GetCurrentLineNumber(r.parser) + line_ends(text);
}

void XMLCALL on_markup(void* data) { text_fault_stands(reading_of(data)); }
void XMLCALL on_comment(void* data, const XML_Char* text) {
    ends_at(reading_of(data), text);
    on_markup(data);
}
void XMLCALL on_instruction(void* data, const XML_Char* target, const XML_Char* text) {
    static_cast<void>(target);  // a name: no line ends in it
    ends_at(reading_of(data), text);
    on_markup(data);
}

// What no other handler takes: white space between the prolog's markup.
void XMLCALL on_other(void* data, const XML_Char* text, int size) {
    ends_at(reading_of(data), {text, static_cast<std::size_t>(size > 0 ? size : 0)});
}

void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    ScreenReading& r = reading_of(data);
    refuse(r, refusal(at_line(r, r.prolog_end_line) + "a document type declaration is not accepted"));
}

// XML 1.0 gives the version as "1." and digits; expat takes any.
void XMLCALL on_declaration(void* data, const XML_Char* version, const XML_Char*, int) {
    ScreenReading& r = reading_of(data);
    const std::string_view v = version ? version : "";
    if (v.size() > 2 && v.substr(0, 2) == "1." &&
        std::all_of(v.begin() + 2, v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return;
    refuse(r, refusal(here(r) + "not well-formed XML: " + expat_reason(XML_ERROR_XML_DECL)));
}

// Expat reads UTF-8, UTF-16, ISO-8859-1 and US-ASCII; any other encoding a
// declaration names is refused by name.
int XMLCALL on_unknown_encoding(void* data, const XML_Char* encoding, XML_Encoding*) {
    ScreenReading& r = reading_of(data);
    if (!r.failure) r.failure = refusal(here(r) + encoding_not_read(encoding));
    return XML_STATUS_ERROR;
}

// Expat's verdict once it has stopped, as our failure.
Failure expat_failure(const ScreenReading& r) {
    if (r.failure) return *r.failure;
    const XML_Error code = XML_GetErrorCode(r.parser);
    if (code == XML_ERROR_NO_MEMORY) return document_memory_failure(r.name);
    return refusal(here(r) + "not well-formed XML: " + expat_reason(code));
}

bool parse(ScreenReading& r, const char* bytes, std::size_t size, bool last) {
    const CountedCall call(r.memory);
    do {
        const std::size_t n = std::min<std::size_t>(size, block_size);
        if (XML_Parse(r.parser, bytes, static_cast<int>(n), last && n == size) != XML_STATUS_OK) {
            if (!r.failure) r.failure = expat_failure(r);
            return false;
        }
        bytes += n;
        size -= n;
    } while (size > 0);
    return true;
}

}  // namespace

Result<ScreenReader> start_screen_reading(std::string_view name, const WarningSink& warn, RowStride rows,
                                          PictureLimit limit) {
    ScreenReader reading(new (std::nothrow) ScreenReading);
    if (!reading) return document_memory_failure(name);
    ScreenReading& r = *reading;
    r.name = name;
    r.warn = &warn;
    r.rows = rows;
    r.limit = limit;
    {
        const CountedCall call(r.memory);
        r.parser = XML_ParserCreate_MM(nullptr, &expat_memory, nullptr);
    }
    if (!r.parser) return document_memory_failure(name);
    XML_SetUserData(r.parser, &r);
    XML_SetElementHandler(r.parser, on_start, on_end);
    XML_SetCharacterDataHandler(r.parser, on_text);
    XML_SetCdataSectionHandler(r.parser, on_cdata, on_markup);
    XML_SetCommentHandler(r.parser, on_comment);
    XML_SetProcessingInstructionHandler(r.parser, on_instruction);
    XML_SetStartDoctypeDeclHandler(r.parser, on_doctype);
    XML_SetDefaultHandlerExpand(r.parser, on_other);
    XML_SetXmlDeclHandler(r.parser, on_declaration);
    XML_SetUnknownEncodingHandler(r.parser, on_unknown_encoding, &r);
    return reading;
}

namespace {

// What the first bytes say before expat sees any (it gets none of them
// before four are known, or the end, as what it makes of a document's start
// must not depend on how the first block is cut). Expat reads UTF-8, UTF-16
// with a byte order mark, ISO-8859-1 and US-ASCII; the encodings XML's
// autodetection finds besides are named. XML requires a mark of UTF-16, where
// expat takes any character beside a zero byte for UTF-16 without one.
std::optional<Failure> start_refused(const ScreenReading& r) {
    const unsigned char* s = r.start;
    const std::size_t n = r.start_size;
    const auto first = [&](std::string_view bytes) {
        return n >= bytes.size() && std::memcmp(s, bytes.data(), bytes.size()) == 0;
    };
    const std::string line_1 = std::string(shown_text(r.name, whole)) + ":1: ";
    if (n == 4) {
        // UCS-4 in any of its four byte orders: "<" among three zero bytes,
        // or its byte order mark.
        const auto zeros = std::count(s, s + 4, 0);
        if (zeros == 3 || first({"\0\0\xFE\xFF", 4}) || first({"\xFF\xFE\0\0", 4}) || first({"\0\0\xFF\xFE", 4}) ||
            first({"\xFE\xFF\0\0", 4}))
            return refusal(line_1 + encoding_not_read("UCS-4"));
        if (first("\x4C\x6F\xA7\x94")) return refusal(line_1 + encoding_not_read("EBCDIC"));  // "<?xm"
    }
    if (n >= 2 && (s[0] == 0) != (s[1] == 0))
        return refusal(line_1 +
                       "UTF-16 without a byte order mark, which XML requires of it: save the document as UTF-8, "
                       "or as UTF-16 with a byte order mark (Notepad's \"Unicode\")");
    if (n >= 2 && s[0] == 0 && s[1] == 0)
        return refusal(line_1 + "not well-formed XML: " + expat_reason(XML_ERROR_INVALID_TOKEN));
    return std::nullopt;
}

}  // namespace

bool feed_screen_reading(ScreenReading& reading, std::span<const char> block) {
    if (reading.failure) return false;
    if (reading.start_size < 4) {
        const std::size_t n = std::min(block.size(), 4 - reading.start_size);
        std::memcpy(reading.start + reading.start_size, block.data(), n);
        reading.start_size += n;
        block = block.subspan(n);
        if (reading.start_size < 4) return true;
        if ((reading.failure = start_refused(reading))) return false;
        if (!parse(reading, reinterpret_cast<const char*>(reading.start), 4, false)) return false;
    }
    return block.empty() || parse(reading, block.data(), block.size(), false);
}

Result<MonoBitmap> finish_screen_reading(ScreenReading& reading) {
    if (!reading.failure && reading.start_size < 4) {
        if (!(reading.failure = start_refused(reading)))
            parse(reading, reinterpret_cast<const char*>(reading.start), reading.start_size, false);
    }
    if (!reading.failure) parse(reading, "", 0, true);
    if (!reading.failure && reading.text_fault) reading.failure = std::move(reading.text_fault);
    if (reading.failure) return *reading.failure;
    if (reading.picture.pad_bits_set)
        (*reading.warn)(shown_text(reading.name, whole) +
                        ": bits set below the picture, in the last byte of a column, are left out\n");
    return std::move(reading.picture.bitmap);
}

Result<MonoBitmap> read_image_screen(std::span<const char> document, std::string_view name, const WarningSink& warn,
                                     RowStride rows, PictureLimit limit) {
    const Result<ScreenReader> started = start_screen_reading(name, warn, rows, limit);
    if (!started.ok()) return started.failure();
    ScreenReading& reading = *started.value();
    // In the blocks a file is read in: expat's reason for a refusal may
    // depend on where they end, and a document gets the same message from
    // memory as from a file or a pipe.
    for (std::size_t at = 0; at < document.size(); at += block_size)
        if (!feed_screen_reading(reading, document.subspan(at, std::min(block_size, document.size() - at)))) break;
    return finish_screen_reading(reading);
}

Result<MonoBitmap> read_image_screen(std::FILE* stream, std::string_view name, const WarningSink& warn, RowStride rows,
                                     PictureLimit limit) {
    const Result<ScreenReader> started = start_screen_reading(name, warn, rows, limit);
    if (!started.ok()) return started.failure();
    ScreenReading& reading = *started.value();
    Buffer<char> block;
    if (!allocate_buffer(block, block_size)) return document_memory_failure(name);
    const auto fed = [&](std::span<const char> bytes) { return feed_screen_reading(reading, bytes); };
    // A folder opens on some systems, to fail at its first read.
    if (read_in_blocks(stream, {block.data.get(), block.size}, fed) == BlocksRead::failed) return cannot_open(name);
    return finish_screen_reading(reading);
}

Failure document_memory_failure(std::string_view name) {
    return refusal(shown_text(name, whole) + ": not enough memory for the document");
}

Result<MonoBitmap> read_image_screen(const std::string& path, const WarningSink& warn, RowStride rows,
                                     PictureLimit limit) {
    std::FILE* file = open_for_reading(path.c_str());
    if (!file) return cannot_open(path);
    auto picture = read_image_screen(file, path, warn, rows, limit);
    std::fclose(file);
    return picture;
}

}  // namespace bmp2screen
