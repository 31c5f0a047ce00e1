#include "screen/screen_reader.h"

#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "base/buffer.h"
#include "base/screen_format.h"
#include "bitmap/bitmap_writer.h"
#include "bitmap/byte_source.h"
#include "screen/column_packing.h"

namespace bmp2screen {
namespace {

// Fixed memory, whatever the document's shape: expat's own (its buffer,
// which holds the longest token whole, and its tag stack), the packed columns
// staged on their way into the picture, and a block of input.
constexpr std::size_t expat_memory_cap = std::size_t{2} << 20;
constexpr std::uint64_t stage_cap = std::uint64_t{1} << 20;
constexpr std::size_t block_size = std::size_t{64} << 10;
constexpr std::size_t scratch_size = 4096;

// --- expat's memory, counted ------------------------------------------------

// Expat's allocation functions take no context, so the count in force is the
// one of the reading whose call into expat is under way, set for the length
// of that call alone.
struct ExpatMemory {
    std::size_t used = 0;
};
thread_local ExpatMemory* counted = nullptr;

struct CountedCall {
    explicit CountedCall(ExpatMemory& memory) : before(counted) { counted = &memory; }
    ~CountedCall() { counted = before; }
    CountedCall(const CountedCall&) = delete;
    CountedCall& operator=(const CountedCall&) = delete;
    ExpatMemory* before;
};

// Each block starts with its size, one alignment unit before what expat gets.
constexpr std::size_t block_head = alignof(std::max_align_t);

void* expat_malloc(std::size_t size) {
    if (!counted || size > expat_memory_cap - counted->used) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(block_head + size));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    counted->used += size;
    return block + block_head;
}

void expat_free(void* p) {
    if (!p) return;
    auto* block = static_cast<unsigned char*>(p) - block_head;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    if (counted) counted->used -= size;
    std::free(block);
}

void* expat_realloc(void* p, std::size_t size) {
    if (!p) return expat_malloc(size);
    auto* block = static_cast<unsigned char*>(p) - block_head;
    std::size_t old;
    std::memcpy(&old, block, sizeof old);
    if (!counted || (size > old && size - old > expat_memory_cap - counted->used)) return nullptr;
    auto* moved = static_cast<unsigned char*>(std::realloc(block, block_head + size));
    if (!moved) return nullptr;
    std::memcpy(moved, &size, sizeof size);
    counted->used = counted->used - old + size;
    return moved + block_head;
}

const XML_Memory_Handling_Suite expat_memory = {expat_malloc, expat_realloc, expat_free};

// --- Messages ---------------------------------------------------------------

std::string element(std::string_view name) {
    std::string text = "<";
    text.append(name).push_back('>');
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

// Expat's reason for refusing a document, in plain words.
std::string expat_reason(XML_Error code) {
    switch (code) {
        case XML_ERROR_SYNTAX:
            return "markup or text where XML allows none";
        case XML_ERROR_NO_ELEMENTS:
            return "the document ends before its root element does";
        case XML_ERROR_INVALID_TOKEN:
            return "a character or markup that XML does not allow here";
        case XML_ERROR_UNCLOSED_TOKEN:
            return "the document ends inside markup";
        case XML_ERROR_PARTIAL_CHAR:
            return "the document ends inside a character";
        case XML_ERROR_TAG_MISMATCH:
            return "an end tag that does not match the element it closes";
        case XML_ERROR_DUPLICATE_ATTRIBUTE:
            return "an attribute given twice";
        case XML_ERROR_JUNK_AFTER_DOC_ELEMENT:
            return "text or markup after the root element";
        case XML_ERROR_UNDEFINED_ENTITY:
            return "a reference to an entity that is not defined";
        case XML_ERROR_BAD_CHAR_REF:
            return "a character reference to a character XML does not allow";
        case XML_ERROR_MISPLACED_XML_PI:
            return "an XML declaration may stand only at the very start of the document";
        case XML_ERROR_XML_DECL:
            return "the XML declaration must give version=\"1.x\", then, if at all, encoding and standalone";
        case XML_ERROR_INCORRECT_ENCODING:
            return "the encoding that the XML declaration gives is not the one the document is in";
        case XML_ERROR_UNCLOSED_CDATA_SECTION:
            return "the document ends inside a CDATA section";
        case XML_ERROR_INVALID_ARGUMENT:
            return "an XML declaration that XML does not allow";
        default:
            break;
    }
    const XML_LChar* text = XML_ErrorString(code);
    return text ? text : "an error expat does not name";
}

// The reader's failures by what is wrong: the XML, the structure of an image
// screen document, or the picture it gives. Each text starts with the name
// and line, and the line feed is added here.
Failure not_xml(std::string text) { return {text + "\n"}; }
Failure not_image_screen(std::string text) { return {text + "\n"}; }
Failure bad_picture(std::string text) { return {text + "\n"}; }
Failure cannot_open(std::string_view name) { return {std::string(name) + ": cannot open the file\n"}; }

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

    // The picture, filled as the hex text arrives: packed bytes are decoded
    // into the stage, then go into the bitmap's rows a stage at a time. A
    // column too tall for eight of them in the stage goes in bit by bit.
    // Digits past the picture are decoded into the scratch, only counted.
    MonoBitmap bitmap;
    std::uint64_t bands = 0;         // bytes per packed column
    std::uint64_t total = 0;         // packed bytes of the whole picture
    std::uint64_t flushed = 0;       // packed bytes in the bitmap
    std::uint64_t stage_groups = 0;  // groups of eight columns a stage holds; 0: bit by bit
    Buffer<std::uint8_t> stage;
    std::uint8_t* span_start = nullptr;  // the span being filled
    std::uint8_t* span_end = nullptr;
    HexDecoder hex{nullptr};
    bool pad_bits_set = false;
    std::uint8_t scratch[scratch_size];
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
    return std::string(r.name) + ":" + std::to_string(line) + ": ";
}

std::string here(const ScreenReading& r) { return at_line(r, XML_GetCurrentLineNumber(r.parser)); }

void refuse(ScreenReading& r, Failure failure) {
    if (r.failure) return;
    r.failure = std::move(failure);
    XML_StopParser(r.parser, XML_FALSE);
}

// The line of attribute `index` of the start tag being reported, counted
// through the tag as it stands in the input, in whatever encoding.
XML_Size attribute_line(const ScreenReading& r, int index) {
    const XML_Size line = XML_GetCurrentLineNumber(r.parser);
    int offset = 0, size = 0;
    const char* context = XML_GetInputContext(r.parser, &offset, &size);
    const int count = XML_GetCurrentByteCount(r.parser);
    if (!context || count < 2 || offset < 0 || offset > size || count > size - offset) return line;
    const auto* tag = reinterpret_cast<const unsigned char*>(context + offset);
    // '<' gives the width and order of the code units.
    const std::size_t unit = tag[0] == 0 || tag[1] == 0 ? 2 : 1;
    const bool big_endian = unit == 2 && tag[0] == 0;
    const std::size_t units = static_cast<std::size_t>(count) / unit;
    const auto at = [&](std::size_t i) -> unsigned {
        if (unit == 1) return tag[i];
        return big_endian ? unsigned{tag[2 * i]} << 8 | tag[2 * i + 1] : unsigned{tag[2 * i + 1]} << 8 | tag[2 * i];
    };
    const auto space = [](unsigned c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    XML_Size lines = 0;
    std::size_t i = 1;
    const auto step = [&] {
        if (at(i) == '\n' || (at(i) == '\r' && !(i + 1 < units && at(i + 1) == '\n'))) ++lines;
        ++i;
    };
    while (i < units && !space(at(i)) && at(i) != '/' && at(i) != '>') ++i;  // the element's name
    for (int attribute = 0; i < units; ++attribute) {
        while (i < units && space(at(i))) step();
        if (i >= units || at(i) == '/' || at(i) == '>') break;
        if (attribute == index) return line + lines;
        while (i < units && at(i) != '=') step();
        while (i < units && at(i) != '"' && at(i) != '\'') step();
        if (i >= units) break;
        const unsigned quote = at(i);
        ++i;
        while (i < units && at(i) != quote) step();
        ++i;
    }
    return line;
}

// The Image element's attributes: the picture's size, then its memory.
void start_image(ScreenReading& r, const XML_Char** attributes) {
    std::int32_t size[2] = {0, 0};  // height, width
    bool seen[2] = {false, false};
    for (int i = 0; attributes[i]; i += 2) {
        const std::string_view name = attributes[i];
        const int which = name == height_attribute ? 0 : name == width_attribute ? 1 : -1;
        if (which < 0)
            return refuse(r, not_image_screen(at_line(r, attribute_line(r, i / 2)) + "unexpected attribute " +
                                              std::string(name) + " on " + element(image_element)));
        seen[which] = true;
        if (!parse_dimension(attributes[i + 1], size[which]))
            return refuse(r, Failure{at_line(r, attribute_line(r, i / 2)) + std::string(name) + " \"" +
                                     attributes[i + 1] + "\"" + std::string(dimension_range)});
    }
    for (const int which : {0, 1})
        if (!seen[which])
            return refuse(
                r, not_image_screen(here(r) + element(image_element) + " has no " +
                                    std::string(which == 0 ? height_attribute : width_attribute) + " attribute"));
    MonoBitmap& b = r.bitmap;
    b.height = size[0];
    b.width = size[1];
    b.row_stride =
        static_cast<std::uint32_t>(r.rows == RowStride::padded ? padded_stride(b.width) : row_bytes(b.width));
    if (r.rows == RowStride::padded && !fits_bmp_file(b)) return refuse(r, failure_of(too_large_for_bmp));
    r.bands = column_bytes(b.height);
    r.total = r.bands * static_cast<std::uint64_t>(b.width);
    r.stage_groups = std::min(row_bytes(b.width), stage_cap / (8 * r.bands));
    const std::uint64_t stage = r.stage_groups > 0 ? 8 * r.stage_groups * r.bands : stage_cap;
    if (!allocate_buffer(r.stage, std::min(r.total, stage))) return refuse(r, picture_memory_failure(r.name));
}

// The picture's memory, had when the first stage is full or the text is
// complete: a short document that claims a large picture buys none.
bool allocate_picture(ScreenReading& r) {
    MonoBitmap& b = r.bitmap;
    const auto height = static_cast<std::uint64_t>(b.height);
    if (!allocate_buffer(b.pixels, std::uint64_t{b.row_stride} * height)) {
        refuse(r, picture_memory_failure(r.name));
        return false;
    }
    const std::uint64_t used = row_bytes(b.width);
    std::uint8_t* const pixels = b.pixels.data.get();
    if (r.stage_groups > 0) {
        for (std::uint64_t y = 0; y < height; ++y)
            std::memset(pixels + y * b.row_stride + used, 0, b.row_stride - used);
    } else {
        // Bit by bit: every pixel starts as no ink, the bits after the last
        // column and the bytes after the row's last as 0.
        const auto keep = static_cast<std::uint8_t>(0xFF00u >> ((static_cast<std::uint64_t>(b.width) - 1) % 8 + 1));
        for (std::uint64_t y = 0; y < height; ++y) {
            std::uint8_t* row = pixels + y * b.row_stride;
            std::memset(row, 0xFF, used);
            row[used - 1] = keep;
            std::memset(row + used, 0, b.row_stride - used);
        }
    }
    return true;
}

// The staged bytes into the bitmap, and the next span of the stage to fill.
void flush(ScreenReading& r) {
    const std::uint8_t* const start = r.span_start;
    const auto filled = static_cast<std::uint64_t>(r.hex.out - start);
    if (r.flushed < r.total && filled > 0) {
        if (!r.bitmap.pixels.data && !allocate_picture(r)) return;
        const std::uint64_t height = static_cast<std::uint64_t>(r.bitmap.height);
        const auto pad_mask = static_cast<std::uint8_t>((1u << (8 * r.bands - height)) - 1);
        if (r.stage_groups > 0) {
            const std::uint64_t first_column = r.flushed / r.bands, columns = filled / r.bands;
            for (std::uint64_t c = 0; c < columns; ++c)
                r.pad_bits_set |= (start[(c + 1) * r.bands - 1] & pad_mask) != 0;
            unpack_column_groups(start, r.bitmap, first_column / 8, (columns + 7) / 8);
        } else {
            std::uint8_t* const pixels = r.bitmap.pixels.data.get();
            std::uint64_t x = r.flushed / r.bands, k = r.flushed % r.bands;
            for (std::uint64_t i = 0; i < filled; ++i) {
                const std::uint8_t v = start[i];
                if (k == r.bands - 1) r.pad_bits_set |= (v & pad_mask) != 0;
                const auto bit = static_cast<std::uint8_t>(~(0x80u >> (x % 8)));
                for (unsigned j = 0; j < 8; ++j) {
                    const std::uint64_t y = 8 * k + j;
                    if ((v >> (7 - j) & 1) && y < height) pixels[(height - 1 - y) * r.bitmap.row_stride + x / 8] &= bit;
                }
                if (++k == r.bands) k = 0, ++x;
            }
        }
        r.flushed += filled;
    }
    // What comes next: the stage, or past the picture the scratch.
    std::uint8_t* const next = r.flushed < r.total ? r.stage.data.get() : r.scratch;
    const std::uint64_t room =
        r.flushed < r.total ? std::min<std::uint64_t>(r.total - r.flushed, r.stage.size) : scratch_size;
    r.hex.out = r.span_start = next;
    r.span_end = next + room;
}

void image_text(ScreenReading& r, const char* text, std::size_t size) {
    while (size > 0) {
        if (r.hex.out == r.span_end) {
            flush(r);
            if (r.failure) return;
        }
        // Characters that give at most as many bytes as the span has room for.
        const auto room = static_cast<std::uint64_t>(r.span_end - r.hex.out);
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, 2 * room - (r.hex.high >= 0)));
        const std::size_t stop = decode_hex(text, n, r.hex);
        if (stop < n) {
            r.text_fault = bad_picture(here(r) + shown_character(text[stop]) + " in the " + element(image_element) +
                                       " text is not a hex digit");
            return;
        }
        text += n;
        size -= n;
    }
}

void end_image(ScreenReading& r) {
    const std::uint64_t expected = hex_text_size(r.bitmap.width, r.bitmap.height);
    const std::string where = at_line(r, r.image_line);
    if (r.hex.digits % 2 != 0)
        return refuse(r, bad_picture(where + "the " + element(image_element) +
                                     " text has an odd number of hex digits (" + std::to_string(r.hex.digits) + ")"));
    if (r.hex.digits != expected)
        return refuse(
            r, bad_picture(where + "the " + element(image_element) + " text has " + std::to_string(r.hex.digits) +
                           " hex digits, but a " + std::to_string(r.bitmap.width) + " x " +
                           std::to_string(r.bitmap.height) + " picture needs " + std::to_string(expected)));
    flush(r);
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
            return refuse(r, not_image_screen(here(r) + "the root element is " + element(name) + ", not " +
                                              element(root_element)));
        if (attributes[0])
            return refuse(r, not_image_screen(at_line(r, attribute_line(r, 0)) + "unexpected attribute " +
                                              attributes[0] + " on " + element(root_element)));
    } else if (r.depth == 2) {
        if (name != image_element)
            return refuse(
                r, not_image_screen(here(r) + "unexpected element " + element(name) + " in " + element(root_element)));
        if (r.image_seen)
            return refuse(r, not_image_screen(here(r) + "more than one " + element(image_element) + " element"));
        r.image_seen = true;
        r.image_line = XML_GetCurrentLineNumber(r.parser);
        start_image(r, attributes);
        if (!r.failure) flush(r);
    } else {
        refuse(r, not_image_screen(here(r) + "unexpected element " + element(name) + " in " + element(image_element)));
    }
}

void XMLCALL on_end(void* data, const XML_Char*) {
    ScreenReading& r = reading_of(data);
    if (text_fault_stands(r)) return;
    if (r.depth == 2) end_image(r);
    if (r.depth == 1 && !r.image_seen)
        refuse(r, not_image_screen(at_line(r, r.root_line) + "no " + element(image_element) + " element"));
    --r.depth;
}

void XMLCALL on_text(void* data, const XML_Char* text, int size) {
    ScreenReading& r = reading_of(data);
    if (r.failure || r.text_fault || size <= 0) return;
    if (r.depth == 2) return image_text(r, text, static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        if (!(text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
            return void(r.text_fault = not_image_screen(here(r) + "unexpected text in " + element(root_element)));
}

void XMLCALL on_cdata(void* data) {
    ScreenReading& r = reading_of(data);
    if (!text_fault_stands(r) && r.depth == 1)
        refuse(r, not_image_screen(here(r) + "unexpected text in " + element(root_element)));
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
    refuse(r, not_image_screen(at_line(r, r.prolog_end_line) + "a document type declaration is not accepted"));
}

// XML 1.0 gives the version as "1." and digits; expat takes any.
void XMLCALL on_declaration(void* data, const XML_Char* version, const XML_Char*, int) {
    ScreenReading& r = reading_of(data);
    const std::string_view v = version ? version : "";
    if (v.size() > 2 && v.substr(0, 2) == "1." &&
        std::all_of(v.begin() + 2, v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return;
    refuse(r, not_xml(here(r) + "not well-formed XML: " + expat_reason(XML_ERROR_XML_DECL)));
}

// Expat reads UTF-8, UTF-16, ISO-8859-1 and US-ASCII; any other encoding a
// declaration names is refused by name.
int XMLCALL on_unknown_encoding(void* data, const XML_Char* encoding, XML_Encoding*) {
    ScreenReading& r = reading_of(data);
    if (!r.failure)
        r.failure = not_xml(here(r) + "the encoding " + encoding +
                            " is not read here: a document may be UTF-8, UTF-16, ISO-8859-1 or US-ASCII");
    return XML_STATUS_ERROR;
}

// Expat's verdict once it has stopped, as our failure.
Failure expat_failure(const ScreenReading& r) {
    if (r.failure) return *r.failure;
    const XML_Error code = XML_GetErrorCode(r.parser);
    if (code == XML_ERROR_NO_MEMORY) return document_memory_failure(r.name);
    return not_xml(here(r) + "not well-formed XML: " + expat_reason(code));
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

ScreenReader start_screen_reading(std::string_view name, const WarningSink& warn, RowStride rows) {
    ScreenReader reading(new (std::nothrow) ScreenReading);
    if (!reading) return reading;
    ScreenReading& r = *reading;
    r.name = name;
    r.warn = &warn;
    r.rows = rows;
    {
        const CountedCall call(r.memory);
        r.parser = XML_ParserCreate_MM(nullptr, &expat_memory, nullptr);
    }
    if (!r.parser) return nullptr;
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

// Without a byte order mark, XML finds UTF-16 only from the "<?" of its
// declaration; expat takes any character beside a zero byte for UTF-16,
// where XML reads UTF-8 and a NUL. Judged once four bytes are known, or at
// the end; expat gets none of them before then, as what it makes of a
// document's start must not depend on how the first block is cut.
bool start_is_sound(const ScreenReading& r) {
    const unsigned char* s = r.start;
    if (r.start_size < 2 || (s[0] != 0 && s[1] != 0)) return true;
    return r.start_size == 4 && ((s[0] == '<' && s[1] == 0 && s[2] == '?' && s[3] == 0) ||
                                 (s[0] == 0 && s[1] == '<' && s[2] == 0 && s[3] == '?'));
}

Failure unsound_start(const ScreenReading& r) {
    return not_xml(std::string(r.name) + ":1: not well-formed XML: " + expat_reason(XML_ERROR_INVALID_TOKEN));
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
        if (!start_is_sound(reading)) {
            reading.failure = unsound_start(reading);
            return false;
        }
        if (!parse(reading, reinterpret_cast<const char*>(reading.start), 4, false)) return false;
    }
    return block.empty() || parse(reading, block.data(), block.size(), false);
}

Result<MonoBitmap> finish_screen_reading(ScreenReading& reading) {
    if (!reading.failure && reading.start_size < 4) {
        if (!start_is_sound(reading))
            reading.failure = unsound_start(reading);
        else
            parse(reading, reinterpret_cast<const char*>(reading.start), reading.start_size, false);
    }
    if (!reading.failure) parse(reading, "", 0, true);
    if (!reading.failure && reading.text_fault) reading.failure = std::move(reading.text_fault);
    if (reading.failure) return *reading.failure;
    if (reading.pad_bits_set)
        (*reading.warn)(std::string(reading.name) +
                        ": bits set below the picture, in the last byte of a column, are left out\n");
    return std::move(reading.bitmap);
}

Result<MonoBitmap> read_image_screen(std::span<const char> document, std::string_view name, const WarningSink& warn,
                                     RowStride rows) {
    const ScreenReader reading = start_screen_reading(name, warn, rows);
    if (!reading) return document_memory_failure(name);
    // In the blocks a file is read in: expat's reason for a refusal may
    // depend on where they end, and a document gets the same message from
    // memory as from a file or a pipe.
    for (std::size_t at = 0; at < document.size(); at += block_size)
        if (!feed_screen_reading(*reading, document.subspan(at, std::min(block_size, document.size() - at)))) break;
    return finish_screen_reading(*reading);
}

Result<MonoBitmap> read_image_screen(std::FILE* stream, std::string_view name, const WarningSink& warn,
                                     RowStride rows) {
    const ScreenReader reading = start_screen_reading(name, warn, rows);
    Buffer<char> block;
    if (!reading || !allocate_buffer(block, block_size)) return document_memory_failure(name);
    for (;;) {
        const std::size_t got = std::fread(block.data.get(), 1, block.size, stream);
        if (got > 0 && !feed_screen_reading(*reading, {block.data.get(), got})) break;
        if (got < block.size) {
            // A folder opens on some systems, to fail at its first read.
            if (std::ferror(stream)) return cannot_open(name);
            break;
        }
    }
    return finish_screen_reading(*reading);
}

Failure document_memory_failure(std::string_view name) {
    return {std::string(name) + ": not enough memory for the document\n"};
}

Failure picture_memory_failure(std::string_view name) {
    return {std::string(name) + ": not enough memory for the picture\n"};
}

Result<MonoBitmap> read_image_screen(const std::string& path, const WarningSink& warn, RowStride rows) {
    std::FILE* file = open_for_reading(path.c_str());
    if (!file) return cannot_open(path);
    auto picture = read_image_screen(file, path, warn, rows);
    std::fclose(file);
    return picture;
}

}  // namespace bmp2screen
