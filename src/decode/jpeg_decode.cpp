// JPEG through libjpeg-turbo, a few rows at a time, at the smallest scale
// the caller allows, turned upright as its EXIF orientation says.
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jerror.h>
#include <jpeglib.h>
#if __has_include(<jpegint.h>)
#include <jpegint.h>
#else
// The entropy decoder's interface, as libjpeg-turbo's jpegint.h declares it
// (not installed by every build of the library).
struct jpeg_entropy_decoder {
    void (*start_pass)(j_decompress_ptr cinfo);
    boolean (*decode_mcu)(j_decompress_ptr cinfo, JBLOCKROW* MCU_data);
    boolean insufficient_data;
};
#endif

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>

#include "base/buffer.h"
#include "decode/decode_failure.h"
#include "decode/decode_picture.h"
#include "decode/orientation.h"

namespace bmp2screen {
namespace {

// libjpeg's own memory for a progressive or multi-scan picture (its
// coefficients), and a turned picture held whole, are kept within these.
constexpr long jpeg_memory_budget = 256l << 20;
constexpr std::uint64_t turned_budget = 256ull << 20;
// A progressive JPEG of thousands of scans takes ages for nothing.
constexpr int most_scans = 1000;
// Every scan passes over all the blocks of its components, data or none: the
// blocks of all scans together may be so many passes over the picture's own
// blocks, or this many, whichever is more. A progressive photograph takes
// about 5 passes; the bound is a few seconds of arithmetic decoding.
constexpr std::uint64_t most_passes = 16;
constexpr std::uint64_t most_scanned_blocks = 16ull << 20;

// Arithmetic-coded data may end before its scan does (or its restart
// interval): the decoder takes zero bits for the rest, and an encoder
// leaves trailing zeros out where they code a flat end, every block the
// colour of the one before. When the decoder meets the marker that ends the
// data, it still holds up to 24 bits of it: as many MCUs as those bits code
// at the rate of the MCUs before may be anything, the rest must be flat.
constexpr std::uint64_t bits_held = 32;  // 24, and a margin
constexpr int rate_mcus = 8;             // the MCUs whose data gives the rate

// What the arithmetic-coded scan being decoded has delivered, MCU by MCU.
struct ArithmeticWatch {
    boolean (*decode)(j_decompress_ptr, JBLOCKROW*);  // the library's own
    std::uint64_t mcus;                                // decoded in this scan
    std::uint64_t at[rate_mcus];                       // bytes read before each of the last MCUs
    bool past_marker;                                  // the data of the scan or interval has ended
    std::uint64_t since_marker, free_mcus;             // MCUs decoded since; of those, how many may be anything
    int last_dc[MAX_COMPS_IN_SCAN];                    // each component's last DC, as delivered
};

struct JpegContext {
    jpeg_error_mgr errors;  // first, so that the library's pointer is the context's
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    ByteInput* in;
    const DecodeWarnings* warn;
    bool warned[256];  // by message code: each kind of warning is passed on once
    std::uint8_t buffer[64 * 1024];
    char error[JMSG_LENGTH_MAX + 64];
    int last_scan;                // the scan whose blocks are counted
    unsigned scanned;             // by component index: those that a scan held
    std::uint64_t scanned_blocks;  // over all the scans begun
    std::uint64_t fetched;         // bytes given to the library
    ArithmeticWatch arithmetic;
};

JpegContext& context_of(j_common_ptr cinfo) { return *reinterpret_cast<JpegContext*>(cinfo->err); }

// The library's words for its current message, without the "Warning: "
// some begin with: a failure is not worded as a warning.
void message_words(j_common_ptr cinfo, char* into) {
    (*cinfo->err->format_message)(cinfo, into);
    constexpr char prefix[] = "Warning: ";
    if (std::strncmp(into, prefix, sizeof prefix - 1) == 0)
        std::memmove(into, into + sizeof prefix - 1, std::strlen(into) - (sizeof prefix - 1) + 1);
}

[[noreturn]] void on_error(j_common_ptr cinfo) {
    JpegContext& c = context_of(cinfo);
    if (cinfo->err->msg_code == JERR_NO_BACKING_STORE || cinfo->err->msg_code == JERR_OUT_OF_MEMORY)
        std::snprintf(c.error, sizeof c.error, "needs more memory to decode than it may have");
    else
        message_words(cinfo, c.error);
    std::longjmp(c.jump, 1);
}

// The most bytes before the end marker taken as an encoder's padding.
constexpr int most_padding_before_end = 16;

// Whether a warning leaves every pixel as the file holds it: oddities of
// the headers (an unknown JFIF revision or Adobe transform, a bad ICC
// marker, bytes before a marker outside the entropy-coded data) do, and
// Pillow, djpeg and browsers show such a picture in full.
bool harmless(const jpeg_error_mgr& e) {
    switch (e.msg_code) {
        case JWRN_JFIF_MAJOR:
        case JWRN_ADOBE_XFORM:
        case JWRN_BOGUS_ICC: return true;
        case JWRN_EXTRANEOUS_DATA: {
            // A restart marker is inside the entropy-coded data. Before the
            // end marker, a few bytes are an encoder's padding; more are data
            // the decoder lost its place in, its pixels made up.
            const int marker = e.msg_parm.i[1];
            if (marker == JPEG_EOI) return e.msg_parm.i[0] <= most_padding_before_end;
            return marker < JPEG_RST0 || marker > JPEG_RST0 + 7;
        }
        default: return false;
    }
}

// Any other warning means pixels made up where the file holds none (a file
// cut short, corrupt entropy-coded data, a resynchronisation): no result,
// but a failure. Trace messages are dropped.
void on_message(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    if (!harmless(*cinfo->err)) on_error(cinfo);
    JpegContext& c = context_of(cinfo);
    const int code = cinfo->err->msg_code;
    if (code >= 0 && code < static_cast<int>(sizeof c.warned) && c.warned[code]) return;
    if (code >= 0 && code < static_cast<int>(sizeof c.warned)) c.warned[code] = true;
    char words[JMSG_LENGTH_MAX];
    message_words(cinfo, words);
    if (*c.warn) (*c.warn)(std::string("JPEG: ") + words + "\n");
}

void init_source(j_decompress_ptr) {}

boolean fill_input(j_decompress_ptr cinfo) {
    JpegContext& c = context_of(reinterpret_cast<j_common_ptr>(cinfo));
    const std::size_t n = read_bytes(*c.in, c.buffer, sizeof c.buffer);
    if (n == 0) {
        if (c.in->failed) ERREXIT(cinfo, JERR_FILE_READ);
        WARNMS(cinfo, JWRN_JPEG_EOF);  // a failure, by on_message
    }
    c.source.next_input_byte = c.buffer;
    c.source.bytes_in_buffer = n;
    c.fetched += n;
    return TRUE;
}

void skip_input(j_decompress_ptr cinfo, long count) {
    JpegContext& c = context_of(reinterpret_cast<j_common_ptr>(cinfo));
    if (count <= 0) return;
    auto n = static_cast<std::size_t>(count);
    while (n > c.source.bytes_in_buffer) {
        n -= c.source.bytes_in_buffer;
        c.source.bytes_in_buffer = 0;
        fill_input(cinfo);
    }
    c.source.next_input_byte += n;
    c.source.bytes_in_buffer -= n;
}

void term_source(j_decompress_ptr) {}

[[noreturn]] void refuse(JpegContext& c, const char* words) {
    std::snprintf(c.error, sizeof c.error, "%s", words);
    std::longjmp(c.jump, 1);
}

// Decodes an MCU of a sequential scan by the library, and once the data has
// ended checks that what the zeros gave is a flat end: no coefficient but
// DC, and DC as in the block before. A picture cut short is not flat past
// the cut.
boolean watch_mcu(j_decompress_ptr cinfo, JBLOCKROW* blocks) {
    JpegContext& c = context_of(reinterpret_cast<j_common_ptr>(cinfo));
    ArithmeticWatch& w = c.arithmetic;
    if (cinfo->restart_interval != 0 && w.mcus != 0 && w.mcus % cinfo->restart_interval == 0) {
        // A new restart interval, its data of its own, its DC from zero.
        w.past_marker = false;
        std::memset(w.last_dc, 0, sizeof w.last_dc);
    }
    w.at[w.mcus % rate_mcus] = c.fetched - cinfo->src->bytes_in_buffer;
    ++w.mcus;
    const boolean done = w.decode(cinfo, blocks);
    bool flat = true;
    for (int b = 0; b < std::min(cinfo->blocks_in_MCU, D_MAX_BLOCKS_IN_MCU); ++b) {
        const JCOEF* const got = blocks[b][0];
        const int ci = std::clamp(cinfo->MCU_membership[b], 0, MAX_COMPS_IN_SCAN - 1);
        if (w.past_marker && (got[0] != w.last_dc[ci] || std::any_of(got + 1, got + DCTSIZE2, [](JCOEF v) { return v != 0; })))
            flat = false;
        w.last_dc[ci] = got[0];
    }
    if (w.past_marker && ++w.since_marker > w.free_mcus && !flat)
        refuse(c, "the arithmetic-coded data ends before the picture does");
    if (!w.past_marker && cinfo->unread_marker != 0) {
        // The bits per MCU of the last MCUs read: how far the bits held reach.
        const std::uint64_t counted = std::min<std::uint64_t>(w.mcus, rate_mcus);
        const std::uint64_t bits = 8 * (c.fetched - cinfo->src->bytes_in_buffer - w.at[(w.mcus - counted) % rate_mcus]);
        w.past_marker = true;
        w.since_marker = 0;
        // At most a row of MCUs (or 3), so that made-up pixels stay within one.
        const std::uint64_t reach = bits == 0 ? UINT64_MAX : 1 + (bits_held * counted + bits - 1) / bits;
        w.free_mcus = std::min<std::uint64_t>(reach, std::max<std::uint64_t>(3, cinfo->MCUs_per_row));
    }
    return done;
}

// Puts watch_mcu in front of the library's decoder of an arithmetic-coded
// sequential scan (it sets its own at the start of each scan). A
// progressive scan's zeros code whatever its contexts make likeliest, not
// a flat end, and cannot be judged so.
void watch_arithmetic(j_decompress_ptr cinfo, JpegContext& c) {
    if (!cinfo->arith_code || cinfo->progressive_mode || !cinfo->entropy || cinfo->entropy->decode_mcu == watch_mcu)
        return;
    ArithmeticWatch& w = c.arithmetic;
    w.decode = cinfo->entropy->decode_mcu;
    w.mcus = 0;
    w.past_marker = false;
    w.since_marker = 0;
    std::memset(w.last_dc, 0, sizeof w.last_dc);
    cinfo->entropy->decode_mcu = watch_mcu;
}

std::uint64_t blocks_of(const jpeg_component_info& comp) {
    return std::uint64_t{comp.width_in_blocks} * comp.height_in_blocks;
}

// Called before each row of blocks is read, so at least once in each scan:
// each scan's blocks are counted against the budget before it is decoded,
// and its components noted.
void on_progress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    JpegContext& c = context_of(cinfo);
    watch_arithmetic(d, c);
    if (d->input_scan_number > most_scans) {
        std::snprintf(c.error, sizeof c.error, "more than %d scans", most_scans);
        std::longjmp(c.jump, 1);
    }
    if (d->input_scan_number == c.last_scan || d->comps_in_scan <= 0) return;
    c.last_scan = d->input_scan_number;
    std::uint64_t picture = 0;
    for (int i = 0; i < d->num_components; ++i) picture += blocks_of(d->comp_info[i]);
    for (int i = 0; i < d->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        c.scanned_blocks += blocks_of(*d->cur_comp_info[i]);
        c.scanned |= 1u << d->cur_comp_info[i]->component_index;
    }
    if (c.scanned_blocks > std::max(most_scanned_blocks, most_passes * picture)) {
        std::snprintf(c.error, sizeof c.error, "%d scans of a %u x %u picture are more work than it may take",
                      d->input_scan_number, d->image_width, d->image_height);
        std::longjmp(c.jump, 1);
    }
}

// After the data of a picture of several scans is read: whether each
// component's coefficients came, every one to its last bit when progressive.
// libjpeg takes what never came as zero, without a warning.
void check_coverage(j_decompress_ptr cinfo, JpegContext& c) {
    if (!jpeg_has_multiple_scans(cinfo)) return;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        bool whole = (c.scanned >> ci & 1u) != 0;
        if (cinfo->progressive_mode && cinfo->coef_bits)
            for (int k = 0; k < DCTSIZE2; ++k) whole = whole && cinfo->coef_bits[ci][k] == 0;
        if (!whole) {
            std::snprintf(c.error, sizeof c.error, "the scans leave out %s of component %d",
                          cinfo->progressive_mode ? "coefficients" : "the data", cinfo->comp_info[ci].component_id);
            std::longjmp(c.jump, 1);
        }
    }
}

// Output rows for each row of MCUs.
std::uint32_t rows_per_mcu_row(j_decompress_ptr cinfo) {
#if JPEG_LIB_VERSION >= 70
    return static_cast<std::uint32_t>(cinfo->max_v_samp_factor * cinfo->min_DCT_v_scaled_size);
#else
    return static_cast<std::uint32_t>(cinfo->max_v_samp_factor * cinfo->min_DCT_scaled_size);
#endif
}

// Everything that lives across the longjmp, outside the frame that sets it.
struct JpegState {
    jpeg_decompress_struct cinfo{};
    bool created = false;
    Buffer<std::uint8_t> row;     // one output row as the library gives it
    Buffer<std::uint8_t> strip;   // one row as RGBA
    Buffer<std::uint8_t> stored;  // the whole picture, when it must be turned
    std::optional<Failure> refused;
    ~JpegState() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

// CMYK as Adobe stores it (inverted) and as Pillow shows it.
void cmyk_to_rgba(const std::uint8_t* p, std::uint8_t* o, std::uint32_t width, bool inverted) {
    for (std::uint32_t x = 0; x < width; ++x, p += 4, o += 4) {
        const unsigned k = inverted ? p[3] : 255u - p[3];
        for (int i = 0; i < 3; ++i) {
            const unsigned c = inverted ? p[i] : 255u - p[i];
            o[i] = static_cast<std::uint8_t>((c * k + 127) / 255);
        }
        o[3] = 255;
    }
}

bool read_jpeg(JpegState& s, JpegContext& c, const DecodeTarget& target, const PictureSink& sink,
               std::string_view name) {
    j_decompress_ptr cinfo = &s.cinfo;
    if (setjmp(c.jump)) return false;
    jpeg_create_decompress(cinfo);
    s.created = true;
    cinfo->mem->max_memory_to_use = jpeg_memory_budget;
    cinfo->src = &c.source;
    cinfo->progress = &c.progress;
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(cinfo, TRUE);
    if (auto refused = too_many_pixels(name, cinfo->image_width, cinfo->image_height, target.most_pixels)) {
        s.refused = std::move(refused);
        return true;
    }

    int orientation = 1;
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1) {
            orientation = exif_orientation({m->data, m->data_length});
            if (orientation != 1) break;
        }
    const bool swapped = swaps_sides(orientation);

    DecodeTarget stored_target = target;
    if (swapped) std::swap(stored_target.least_width, stored_target.least_height);
    cinfo->scale_num = 1;
    cinfo->scale_denom = shrink_factor(cinfo->image_width, cinfo->image_height, stored_target);
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_calc_output_dimensions(cinfo);
    const std::uint32_t w = cinfo->output_width, h = cinfo->output_height;
    const std::uint32_t out_w = swapped ? h : w, out_h = swapped ? w : h;

    if (auto refused = sink.start(out_w, out_h)) {
        s.refused = std::move(refused);
        return true;
    }
    const std::uint64_t row = std::uint64_t{w} * 4;
    if (orientation != 1 && orientation != 2 && orientation != 4 && orientation != 3) {
        if (row * h > turned_budget) {
            s.refused = too_large(name, out_w, out_h, "too many to turn as its EXIF orientation says");
            return true;
        }
    }
    jpeg_start_decompress(cinfo);  // reads all the data of a picture of several scans
    check_coverage(cinfo, c);
    if (!allocate_buffer(s.row, row) || !allocate_buffer(s.strip, std::uint64_t{out_w} * 4) ||
        (swapped && !allocate_buffer(s.stored, row * h)))
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    const bool inverted = cinfo->saw_Adobe_marker;
    // Arithmetic-coded data may end early by right: the decoder takes zeros
    // for the rest, which an encoder leaves out only for a flat end. Past the
    // row of MCUs where the data ran out (the decoder may be a row ahead of
    // the output) and the first row of the next, which the upsampling blends
    // with it, a picture cut short is not flat.
    const bool arithmetic_scan = cinfo->arith_code && !jpeg_has_multiple_scans(cinfo);
    std::uint64_t flat_from = std::uint64_t{h};
    std::uint8_t flat[4] = {};
    while (cinfo->output_scanline < h) {
        const std::uint32_t y = cinfo->output_scanline;
        std::uint8_t* const into = swapped ? s.stored.data.get() + y * row : s.row.data.get();
        JSAMPROW rows[1] = {into};
        if (jpeg_read_scanlines(cinfo, rows, 1) != 1) ERREXIT(cinfo, JERR_INPUT_EOF);
        if (cmyk) cmyk_to_rgba(into, into, w, inverted);  // in place: each pixel is read before it is written
        if (arithmetic_scan) {
            const int m = cinfo->unread_marker;
            if (flat_from == h && m != 0 && (m < JPEG_RST0 || m > JPEG_RST0 + 7)) {
                const std::uint64_t band = rows_per_mcu_row(cinfo);
                flat_from = std::min<std::uint64_t>(h, (y / band + 2) * band + 1);
            }
            if (y == flat_from) std::memcpy(flat, into, 4);
            if (y >= flat_from)
                for (std::uint32_t x = 0; x < w; ++x)
                    if (std::memcmp(into + 4 * std::uint64_t{x}, flat, 4) != 0)
                        refuse(c, "the arithmetic-coded data ends before the picture does");
        }
        if (swapped) continue;
        // Orientations 1 to 4 turn each row on its own.
        const bool mirrored = orientation == 2 || orientation == 3;
        const std::uint32_t top = orientation == 3 || orientation == 4 ? h - 1 - y : y;
        if (mirrored) {
            std::uint8_t* const o = s.strip.data.get();
            for (std::uint32_t x = 0; x < w; ++x) std::memcpy(o + 4 * x, into + 4 * std::uint64_t{w - 1 - x}, 4);
            sink.rows(top, 1, {o, s.strip.size});
        } else {
            sink.rows(top, 1, {into, s.row.size});
        }
    }
    if (swapped) {
        std::uint8_t* const o = s.strip.data.get();
        for (std::uint32_t y = 0; y < out_h; ++y) {
            for (std::uint32_t x = 0; x < out_w; ++x) {
                std::uint32_t sx = 0, sy = 0;
                stored_position(orientation, w, h, x, y, sx, sy);
                std::memcpy(o + 4 * std::uint64_t{x}, s.stored.data.get() + sy * row + 4 * std::uint64_t{sx}, 4);
            }
            sink.rows(y, 1, {o, s.strip.size});
        }
    }
    // Read on to the end marker, so that data the decoder did not take (it
    // lost its place in the entropy-coded data) is seen.
    jpeg_finish_decompress(cinfo);
    return true;
}

}  // namespace

std::optional<Failure> decode_jpeg(ByteInput& in, std::string_view name, const DecodeTarget& target,
                                   const PictureSink& sink, const DecodeWarnings& warn) {
    Buffer<JpegContext> block;  // 64 KiB: not on the stack
    if (!allocate_buffer(block, 1)) return failure_of(image_memory_message);
    JpegContext& c = *block.data.get();
    std::memset(&c, 0, sizeof c);
    c.in = &in;
    c.warn = &warn;
    JpegState s;
    s.cinfo.err = jpeg_std_error(&c.errors);
    c.errors.error_exit = on_error;
    c.errors.emit_message = on_message;
    c.source.init_source = init_source;
    c.source.fill_input_buffer = fill_input;
    c.source.skip_input_data = skip_input;
    c.source.resync_to_restart = jpeg_resync_to_restart;
    c.source.term_source = term_source;
    c.progress.progress_monitor = on_progress;
    if (!read_jpeg(s, c, target, sink, name)) return decode_failure(name, std::string("JPEG: ") + c.error);
    return std::move(s.refused);
}

}  // namespace bmp2screen
