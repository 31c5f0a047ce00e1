#include "cli/img2screen.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <sys/stat.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/shown_text.h"
#include "bitmap/bitmap_writer.h"
#include "bitmap/bmp_headers.h"
#include "bitmap/byte_source.h"
#include "bitmap/ink.h"
#include "cli/console.h"
#include "cli/img2screen_options.h"
#include "cli/output_file.h"
#include "cli/preview_output.h"
#include "decode/decode_failure.h"
#include "compose/compose_file.h"
#include "fitter/fit_settings.h"
#include "screen/image_screen.h"
#if defined(BMP2SCREEN_TEXT)
#include "text/text.h"
#endif

namespace bmp2screen {
namespace {

constexpr int ok = 0, failed = 1;
constexpr std::string_view program = "img2screen";
constexpr std::string_view memory_line = "img2screen: Unable to allocate memory for the image\n";

std::string without_line_feed(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// What a run makes: the screen as a one-bit bitmap, or why not.
Result<MonoBitmap> fitted_picture(ByteInput& in, std::string_view name, const Img2screenOptions& options,
                                  const WarningSink& warn, std::string& one_bit) {
    auto fitted = screen_from_file(in, name, options.settings, options.max_pixels, warn, false);
    if (!fitted.ok()) return fitted.failure();
    one_bit = fitted.value().screen.one_bit;
    return std::move(fitted.value().screen.bitmap);
}

// A one-bit bitmap that fits the screen is converted as it stands, as
// bmp2screen converts it, within the pixel cap, and uncompressed: a
// compressed one (OS/2's Huffman) is the decoder's to refuse, in its own
// words. A larger one is fitted as any picture is.
bool taken_as_it_stands(std::span<const std::uint8_t> head, std::uint64_t max_pixels) {
    const auto info = parse_info_header(head.subspan(file_header_size));
    if (!info) return true;
    if (info->biCompression != 0) return false;
    const std::int64_t width = info->biWidth, height = info->biHeight < 0 ? -std::int64_t{info->biHeight} : info->biHeight;
    if (width < 1 || height < 1) return true;  // the bitmap reader's to refuse, as bmp2screen does
    if (too_wide_for_screen(width) || too_tall_for_screen(height)) return false;
    return static_cast<std::uint64_t>(width * height) <= max_pixels;
}

// A one-bit bitmap as it stands, as bmp2screen reads it: from the input
// already open (a pipe's path, opened again, would give nothing or wait),
// and no further than its headers say its pixels end.
Result<MonoBitmap> bitmap_as_it_stands(ByteInput& in, std::string_view name, const WarningSink& warn) {
    auto bitmap = read_mono_bitmap_from(in.source, name, warn);
    if (in.failed || (in.stream.file && std::ferror(in.stream.file))) return decode_failure(name, "cannot be read");
    return bitmap;
}

int run(int argc, char** argv, std::FILE* in, std::FILE* out, std::FILE* err) {
    const auto fail = [err](std::string_view message) {
        put_text(err, std::string(program) + ": " + std::string(message) + "\n");
        return failed;
    };
    const auto usage_error = [&](const std::string& message) {
        fail(message);
        put_text(err, "Try 'img2screen --help' for more information.\n");
        return failed;
    };
    const auto answer = [&](const std::string& text) {
        put_text(out, text);
        return std::fflush(out) == 0 && !std::ferror(out) ? ok : fail("cannot write to standard output");
    };

    const Result<Img2screenCommand> command = parse_img2screen_arguments(argc, argv);
    if (!command.ok()) return usage_error(command.failure().message);
    if (command.value().request == Img2screenRequest::help) return answer(img2screen_help());
    if (command.value().request == Img2screenRequest::version)
        return answer("img2screen (bmp2screen) " BMP2SCREEN_VERSION "\n");
    const Img2screenOptions& options = command.value().options;
    bool text_given = false;
#if defined(BMP2SCREEN_TEXT)
    text_given = !options.settings.text.lines.empty();
    if (text_given) {
        // A character the font lacks is refused before any picture is read.
        auto checked = text_ink(options.settings.text, [](std::string_view) {});
        if (!checked.ok()) return fail(without_line_feed(checked.failure().message));
    }
#endif
    // Nothing to read but what a user would type (a double-click on Windows
    // starts it so): the usage, as bmp2screen gives it, rather than a wait.
    if (!options.file_given && !text_given && is_terminal(in)) {
        put_text(err, std::string(img2screen_usage()) + "Try 'img2screen --help' for more information.\n");
        return failed;
    }
#if defined(_WIN32)
    // A picture is read as bytes, and a document, bitmap or PBM leaves as bytes; only the preview is text.
    _setmode(_fileno(in), _O_BINARY);
    _setmode(_fileno(out), options.format == Img2screenFormat::preview ? _O_TEXT : _O_BINARY);
#endif
    const bool to_stdout = options.output_file.empty() || options.output_file == "-";
    const bool binary = options.format == Img2screenFormat::bmp || options.format == Img2screenFormat::pbm;
    if (binary && to_stdout && is_terminal(out))
        return usage_error("standard output is a terminal: redirect it to a file, or use -o or --preview");

    // The screen as a document, a bitmap or a PBM, where it is to go.
    // The preview's first line ends, as the page's caption does, with how a
    // fitted picture was made one bit.
    const auto write_output = [&](const MonoBitmap& bitmap, const std::string& prefix, const std::string& one_bit = {}) {
        Result<ImageScreen> document = Failure{};
        if (options.format == Img2screenFormat::document) {
            document = encode_image_screen(bitmap);
            if (!document.ok()) return fail(prefix + without_line_feed(document.failure().message));
        }
        Destination destination;
        if (auto refused = open_destination(destination, options.output_file, out)) return fail(*refused);
        bool written = false;
        try {
            switch (options.format) {
                case Img2screenFormat::document:
#if defined(_WIN32)
                    // Lines end in CR LF on Windows, as bmp2screen.exe writes them.
                    written = write_image_screen_crlf(destination.stream, document.value());
#else
                    written = write_image_screen(destination.stream, document.value());
#endif
                    break;
                case Img2screenFormat::bmp: written = write_bmp(destination.stream, bitmap); break;
                case Img2screenFormat::pbm: written = write_pbm(destination.stream, bitmap); break;
                case Img2screenFormat::preview:
                    written = write_preview_to(destination.stream, bitmap, options.preview,
                                               one_bit.empty() ? one_bit : "; one bit: " + one_bit);
                    break;
            }
        } catch (const std::bad_alloc&) {
            close_destination(destination, false, "");  // no -o file is left half made
            throw;
        }
        if (auto refused = close_destination(destination, written, "cannot write to standard output")) return fail(*refused);
        return ok;
    };

    // The screen of text alone.
    if (text_given && !options.file_given) {
#if defined(BMP2SCREEN_TEXT)
        auto screen = screen_from_ink({}, options.settings, [&](std::string_view warning) {
            put_text(err, std::string(program) + ": warning: " + without_line_feed(std::string(warning)) + "\n");
        }, false);
        if (!screen.ok()) return fail(without_line_feed(screen.failure().message));
        return write_output(screen.value().bitmap, "");
#endif
    }

    // The input, from a file or a pipe alike.
    const bool from_stdin = options.file == standard_input_path;
    const std::string name = from_stdin ? std::string(standard_input_name) : options.file;
    std::FILE* file = from_stdin ? in : open_for_reading(options.file.c_str());
    if (!file) return fail(shown_text(name, whole) + ": cannot be opened: " + std::strerror(errno));
    struct Closer {
        std::FILE* f;
        bool own;
        ~Closer() {
            if (own) std::fclose(f);
        }
    } closer{file, !from_stdin};
#if !defined(_WIN32)
    struct stat st {};
    if (fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) return fail(shown_text(name, whole) + ": is a folder");
#endif
    ByteInput input = file_input(file);
    const auto warn = [&](std::string_view warning) {
        put_text(err, std::string(program) + ": " + shown_text(name, whole) + ": warning: " +
                          shown_text(without_line_feed(std::string(warning)), 200) + "\n");
    };
    const auto head = peek_head(input);
    const bool as_it_stands = !options.fitting_asked && !text_given && is_mono_bitmap(head) &&
                              taken_as_it_stands(head, options.max_pixels);
    std::string one_bit;
    Result<MonoBitmap> picture = as_it_stands ? bitmap_as_it_stands(input, name, warn)
                                              : fitted_picture(input, name, options, warn, one_bit);
    if (!picture.ok()) {
        std::string message = without_line_feed(picture.failure().message);
        // The bitmap reader's messages do not all name the file.
        if (as_it_stands && !message.starts_with(shown_text(name, whole))) message = shown_text(name, whole) + ": " + message;
        return fail(message);
    }
    return write_output(picture.value(), shown_text(name, whole) + ": ", one_bit);
}

// Memory kept back for the one exception that reports running out: the C++
// runtime's own reserve for exceptions is taken at start-up, and under a
// tight limit may be missing, when throwing would end the program.
void* exception_reserve = nullptr;

void out_of_memory() {
    std::free(exception_reserve);
    exception_reserve = nullptr;
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

}  // namespace

int run_img2screen(int argc, char** argv, std::FILE* in, std::FILE* out, std::FILE* err) {
    // What the fitter, the text or a message could not allocate ends here,
    // as every other shortage does: the memory message and status 1. The
    // line is a constant, so that telling it allocates nothing.
    exception_reserve = std::malloc(64 * 1024);
    if (!exception_reserve) {
        put_text(err, memory_line);
        return failed;
    }
    const std::new_handler previous = std::set_new_handler(out_of_memory);
    int status = failed;
    try {
        status = run(argc, argv, in, out, err);
    } catch (const std::bad_alloc&) {
        put_text(err, memory_line);
    } catch (const std::length_error&) {
        put_text(err, memory_line);
    }
    std::set_new_handler(previous);
    std::free(exception_reserve);
    exception_reserve = nullptr;
    return status;
}

}  // namespace bmp2screen
