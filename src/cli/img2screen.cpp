#include "cli/img2screen.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/setting_values.h"
#include "base/shown_text.h"
#include "bitmap/bitmap_writer.h"
#include "bitmap/bmp_headers.h"
#include "bitmap/byte_source.h"
#include "bitmap/ink.h"
#include "cli/console.h"
#include "cli/output_file.h"
#include "cli/picture_output.h"
#include "decode/decode_failure.h"
#include "decode/decode_picture.h"
#include "compose/compose.h"
#include "picture/fit_settings.h"
#include "screen/image_screen.h"
#if defined(BMP2SCREEN_TEXT)
#include "text/text.h"
#endif

namespace bmp2screen {
namespace {

constexpr int ok = 0, failed = 1;
constexpr std::string_view program = "img2screen";
constexpr std::string_view memory_line = "img2screen: Unable to allocate memory for the image\n";

constexpr std::string_view help_head =
    "Usage: img2screen [OPTIONS] [FILE]\n"
    "Read a picture (PNG, JPEG, GIF, WebP or BMP) from FILE, or from standard\n"
    "input when FILE is absent or -, fit it to the 144 x 40 screen of a Kivrel\n"
    "K series phone and write its image screen document on standard output.\n"
    "A one-bit BMP that fits the screen is converted as it stands unless a\n"
    "setting is given; a larger one is fitted as any picture is.\n"
    "\n"
    "Output:\n"
    "  -o, --output=FILE  write to FILE, made only once the picture is good\n"
    "  --bmp              write the one-bit Windows bitmap instead\n"
    "  --pbm              write a raw PBM (P4) instead\n"
    "  --preview[=FORM]   draw the screen as text: FORM is blocks or braille\n"
    "                     (on a terminal, blocks when they fit, else braille)\n"
    "  --color[=WHEN]     paint the preview dark on light: auto (on a terminal\n"
    "                     unless NO_COLOR is set), always or never\n"
    "\n"
    "Input:\n"
    "  --max-pixels=N     refuse a picture of more than N pixels (width times\n"
    "                     height, as its header says); default 268435456\n"
    "\n"
    "Fitting (--NAME=VALUE or --NAME VALUE):\n";
constexpr std::string_view help_tail =
    "\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 on any failure.\n";

std::string without_line_feed(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string help_text() {
    std::string text(help_head);
    for (const FitSetting& s : fit_settings_table()) {
        std::string option = "  --" + std::string(s.name);
        option += s.kind == SettingKind::boolean ? "[=VALUE]" : "=VALUE";
        option.resize(std::max<std::size_t>(option.size() + 1, 24), ' ');
        text += option + fit_setting_takes(s) + (s.kind == SettingKind::boolean ? " (alone: true)" : "") + "; default " +
                fit_setting_text(s, fit_setting_default(s)) + "\n";
    }
#if defined(BMP2SCREEN_TEXT)
    text += "\n"
            "Text, set on the screen once it is one bit (with no FILE, the screen is\n"
            "the text alone; - reads the picture from standard input). --text may be\n"
            "given again for more lines; a setting holds for the --text lines after\n"
            "it, and one after the last --text for that one:\n";
    for (const TextSetting& s : text_settings()) {
        std::string option = "  --" + std::string(s.name) + (s.kind == TextSettingKind::text ? "=LINE" : "=VALUE");
        option.resize(std::max<std::size_t>(option.size() + 1, 24), ' ');
        text += option + (s.kind == TextSettingKind::text ? std::string(s.summary) : text_setting_takes(s) + "; default " +
                                                                                       std::string(s.default_value)) +
                "\n";
    }
#endif
    return text.append(help_tail);
}

// In the order a message names two that cannot be given together.
enum class Format { document, bmp, pbm, preview };
constexpr std::string_view format_options[] = {"", "--bmp", "--pbm", "--preview"};

struct Options {
    Format format = Format::document;
    bool format_given = false;
    PreviewChoice preview;
    ComposeSettings settings;  // the fitter's and the text's
    bool fitting_asked = false;  // a setting was given
    std::string file = "-";
    bool file_given = false;
    std::string output_file;  // empty: standard output
    std::uint64_t max_pixels = default_most_pixels;
    std::string text_style_given;  // a text setting's option, while no --text is given
};

// What a run makes: the screen as a one-bit bitmap, or why not.
Result<MonoBitmap> fitted_picture(ByteInput& in, std::string_view name, const Options& options,
                                  const DecodeWarnings& warn, std::string& one_bit) {
    Composer composer;
    PictureSink sink;
    sink.start = [&](std::uint32_t width, std::uint32_t height) -> std::optional<Failure> {
        auto started = start_composer(width, height);
        if (!started.ok()) return decode_failure(name, started.failure().message);
        composer = std::move(started.value());
        return keep_window(composer, options.settings.fit);
    };
    sink.rows = [&](std::uint32_t top, std::uint32_t count, std::span<const std::uint8_t> rgba) {
        compose_rows(composer, top, count, rgba);
    };
    // Transparent rows add nothing to the reduction; the window is kept clear.
    sink.blank = [&](std::uint32_t top, std::uint32_t count) { compose_blank(composer, top, count); };
    const PictureTarget least = picture_target(options.settings.fit);
    DecodeTarget target;
    target.most_pixels = options.max_pixels;
    target.least_width = least.least_width;
    target.least_height = least.least_height;
    if (auto failure = decode_picture(in, name, target, sink, warn)) return *failure;
    auto screen = render_screen(composer, options.settings, {}, warn, false);
    if (!screen.ok()) return screen.failure();
    one_bit = screen.value().one_bit;
    return std::move(screen.value().bitmap);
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

// The largest --max-pixels: the fitter's largest picture.
constexpr std::uint64_t most_max_pixels = std::uint64_t{largest_side} * largest_side;

// --max-pixels's value: a whole number from 1 on, in decimal digits.
std::optional<std::string> take_max_pixels(std::string_view value, std::uint64_t& into) {
    const std::string refused = "--max-pixels takes a whole number from 1 to " + std::to_string(most_max_pixels) +
                                ", not '" + shown_text(value, 40) + "'";
    if (value.empty() || value.size() > 13) return refused;
    std::uint64_t n = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return refused;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (n < 1 || n > most_max_pixels) return refused;
    into = n;
    return std::nullopt;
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

    Options options;
    bool only_files = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (only_files || arg == "-" || !arg.starts_with("-")) {
            if (options.file_given) return usage_error("more than one file given");
            options.file = arg;
            options.file_given = true;
        } else if (arg == "--") {
            only_files = true;
        } else if (arg == "--help") {
            return answer(help_text());
        } else if (arg == "--version") {
            return answer("img2screen (bmp2screen) " BMP2SCREEN_VERSION "\n");
        } else if (arg == "--bmp" || arg == "--pbm" || arg == "--preview" || arg.starts_with("--preview=")) {
            const Format format = arg == "--bmp" ? Format::bmp : arg == "--pbm" ? Format::pbm : Format::preview;
            if (options.format_given && options.format != format)
                return usage_error(std::string(format_options[static_cast<int>(std::min(options.format, format))]) +
                                   " and " + std::string(format_options[static_cast<int>(std::max(options.format, format))]) +
                                   " cannot be given together");
            options.format = format;
            options.format_given = true;
            if (arg.starts_with("--preview="))
                if (auto refused = take_preview_form(arg.substr(10), options.preview)) return usage_error(*refused);
        } else if (arg == "--color" || arg.starts_with("--color=")) {
            if (auto refused = take_colouring(arg == "--color" ? "always" : arg.substr(8), options.preview))
                return usage_error(*refused);
        } else if (arg == "-o" || arg == "--output") {
            if (i + 1 == argc || !*argv[i + 1]) return usage_error(std::string(arg) + " needs a file name");
            options.output_file = argv[++i];
        } else if (arg.starts_with("--output=")) {
            if (arg.size() == 9) return usage_error("--output needs a file name");
            options.output_file = arg.substr(9);
        } else if (arg.starts_with("-o")) {
            options.output_file = arg.substr(2);
        } else if (arg == "--max-pixels" || arg.starts_with("--max-pixels=")) {
            if (arg == "--max-pixels" && i + 1 == argc) return usage_error("--max-pixels needs a value");
            const std::string_view value = arg == "--max-pixels" ? std::string_view(argv[++i]) : arg.substr(13);
            if (auto refused = take_max_pixels(value, options.max_pixels)) return usage_error(*refused);
        } else if (arg.starts_with("--")) {
            // A fitting setting by its name: --NAME=VALUE, --NAME VALUE, or a
            // boolean's --NAME alone, which is --NAME=true.
            const std::size_t equals = arg.find('=');
            const std::string_view name = arg.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
            const FitSetting* setting = find_fit_setting(name);
#if defined(BMP2SCREEN_TEXT)
            // Or a text setting, which always takes a value.
            if (const TextSetting* text = setting ? nullptr : find_text_setting(name)) {
                std::string_view value;
                if (equals != std::string_view::npos) {
                    value = arg.substr(equals + 1);
                } else if (i + 1 < argc) {
                    value = argv[++i];
                } else {
                    return usage_error("--" + std::string(name) + " needs a value: " + text_setting_takes(*text));
                }
                if (auto refusal = set_text_setting(options.settings.text, name, value))
                    return usage_error(without_line_feed(refusal->message));
                if (text->kind == TextSettingKind::text) {
                    options.text_style_given.clear();
                } else if (options.settings.text.lines.empty()) {
                    options.text_style_given = "--" + std::string(name);
                }
                continue;
            }
#endif
            if (!setting) return usage_error("unknown option " + shown_text(arg));
            std::string_view value;
            if (equals != std::string_view::npos) {
                value = arg.substr(equals + 1);
            } else if (setting->kind == SettingKind::boolean) {
                // Its value when the next word is one; else the word is the file.
                value = i + 1 < argc && setting_boolean(argv[i + 1]) ? std::string_view(argv[++i]) : "true";
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                return usage_error("--" + std::string(name) + " needs a value: " + fit_setting_takes(*setting));
            }
            if (auto refusal = set_fit_setting(options.settings.fit, name, value)) {
                return usage_error(without_line_feed(refusal->message));
            }
            options.fitting_asked = true;
        } else {
            return usage_error("unknown option " + shown_text(arg));
        }
    }
    if (!options.text_style_given.empty())
        return usage_error(options.text_style_given + " is for text, and no --text is given");
    bool text_given = false;
#if defined(BMP2SCREEN_TEXT)
    text_given = !options.settings.text.lines.empty();
    if (text_given) {
        // A character the font lacks is refused before any picture is read.
        auto checked = text_screen(options.settings.text, [](std::string_view) {});
        if (!checked.ok()) return fail(without_line_feed(checked.failure().message));
    }
#endif
    // Nothing to read but what a user would type (a double-click on Windows
    // starts it so): the usage, as bmp2screen gives it, rather than a wait.
    if (!options.file_given && !text_given && is_terminal(in)) {
        put_text(err, std::string(help_head.substr(0, help_head.find('\n') + 1)) +
                          "Try 'img2screen --help' for more information.\n");
        return failed;
    }
#if defined(_WIN32)
    // A picture is read as bytes, and a document, bitmap or PBM leaves as bytes; only the preview is text.
    _setmode(_fileno(in), _O_BINARY);
    _setmode(_fileno(out), options.format == Format::preview ? _O_TEXT : _O_BINARY);
#endif
    const bool to_stdout = options.output_file.empty() || options.output_file == "-";
    const bool binary = options.format == Format::bmp || options.format == Format::pbm;
    if (binary && to_stdout && is_terminal(out))
        return usage_error("standard output is a terminal: redirect it to a file, or use -o or --preview");

    // The screen as a document, a bitmap or a PBM, where it is to go.
    // The preview's first line ends, as the page's caption does, with how a
    // fitted picture was made one bit.
    const auto write_output = [&](const MonoBitmap& bitmap, const std::string& prefix, const std::string& one_bit = {}) {
        Result<ImageScreen> document = Failure{};
        if (options.format == Format::document) {
            document = encode_image_screen(bitmap);
            if (!document.ok()) return fail(prefix + without_line_feed(document.failure().message));
        }
        Destination destination;
        if (auto refused = open_destination(destination, options.output_file, out)) return fail(*refused);
        bool written = false;
        try {
            switch (options.format) {
                case Format::document:
#if defined(_WIN32)
                    // Lines end in CR LF on Windows, as bmp2screen.exe writes them.
                    written = write_image_screen_crlf(destination.stream, document.value());
#else
                    written = write_image_screen(destination.stream, document.value());
#endif
                    break;
                case Format::bmp: written = write_bmp(destination.stream, bitmap); break;
                case Format::pbm: written = write_pbm(destination.stream, bitmap); break;
                case Format::preview:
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
