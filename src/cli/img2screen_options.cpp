/*
 * Builds img2screen's help and usage text and turns its command line into an Img2screenCommand.
 * The help is the fixed head, then one wrapped entry per fitting setting, and per text setting
 * when text is built in, then the fixed tail. Parsing walks argv once from left to right and
 * returns a Failure carrying a usage message at the first bad argument; --help and --version end
 * the walk at once. Values for the fitting and text settings are checked by set_fit_setting and
 * set_text_setting, and the result is one of their two tables. Options given across several words
 * move the index past the words they take.
 */
#include "cli/img2screen_options.h"

#include <algorithm>
#include <optional>

#include "base/max_pixels.h"
#include "base/setting_values.h"
#include "base/shown_text.h"
#include "fitter/fit_settings.h"
#if defined(BMP2SCREEN_TEXT)
#include "text/text.h"
#endif

namespace bmp2screen {
namespace {

// The cap that --max-pixels accepts can reach no further than a square picture of the largest side
// the fitter takes.
static_assert(most_max_pixels == std::uint64_t{largest_side} * largest_side,
              "--max-pixels goes up to the largest picture the fitter takes");

// Its first line, up to the first line feed, is what img2screen_usage returns, so it must stay the
// usage line.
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

// A setting's line of the help: the option, and what it takes from column
// 24 on (or a space after a longer option), wrapped at 79 columns, the rest
// under column 24.
constexpr std::size_t description_column = 24, last_column = 79;

// Counts code points rather than bytes, each as one column: "é" is two bytes and one column.
std::size_t columns(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xc0) != 0x80;  // a UTF-8 continuation byte adds none
    }));
}

std::string help_entry(std::string option, std::string_view description) {
    // The option is padded to column 24, or followed by a single space when it is 24 or more
    // characters long: an option of 13 characters gets 11 spaces, one of 30 gets one.
    option.resize(std::max<std::size_t>(option.size() + 1, description_column), ' ');
    std::string text = option;
    std::size_t width = columns(option);
    bool line_start = true;
    while (!description.empty()) {
        // When there is no space, find gives npos, and min turns it into the rest of the
        // description, taken as the last word.
        const std::size_t space = std::min(description.find(' '), description.size());
        const std::string_view word = description.substr(0, space);
        description.remove_prefix(std::min(space + 1, description.size()));
        // A word wraps only when it is not first on its line, so a word wider than the space left
        // still goes on a line of its own. With width 75 and a word of 4 columns, 75 + 1 + 4 is
        // 80, which passes 79, so the word starts a new line under column 24.
        if (!line_start && width + 1 + columns(word) > last_column) {
            text += "\n" + std::string(description_column, ' ');
            width = description_column;
            line_start = true;
        }
        if (!line_start) {
            text += ' ';
            ++width;
        }
        text += word;
        width += columns(word);
        line_start = false;
    }
    return text + "\n";
}

std::string without_line_feed(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Indexed by the numeric value of an Img2screenFormat, so these entries follow that enum's order.
// The first is empty because it is never named in a message.
constexpr std::string_view format_options[] = {"", "--bmp", "--pbm", "--preview"};

Failure usage(const std::string& message) { return Failure{message}; }

}  // namespace

std::string img2screen_help() {
    std::string text(help_head);
    for (const FitSetting& s : fit_settings_table()) {
        std::string option = "  --" + std::string(s.name);
        // A boolean may be given with no value, and its entry says that alone it means true.
        option += s.kind == SettingKind::boolean ? "[=VALUE]" : "=VALUE";
        text += help_entry(option, fit_setting_takes(s) + (s.kind == SettingKind::boolean ? " (alone: true)" : "") +
                                       "; default " + fit_setting_text(s, fit_setting_default(s)));
    }
#if defined(BMP2SCREEN_TEXT)
    text += "\n"
            "Text, set on the screen once it is one bit (with no FILE, the screen is\n"
            "the text alone; - reads the picture from standard input). --text may be\n"
            "given again for more lines; a setting holds for the --text lines after\n"
            "it, and one after the last --text for that one:\n";
    for (const TextSetting& s : text_settings()) {
        std::string option = "  --" + std::string(s.name) + (s.kind == TextSettingKind::text ? "=LINE" : "=VALUE");
        text += help_entry(option, s.kind == TextSettingKind::text
                                       ? std::string(s.summary)
                                       : text_setting_takes(s) + "; default " + std::string(s.default_value));
    }
#endif
    return text.append(help_tail);
}

// The first line of the help together with its line feed.
std::string_view img2screen_usage() { return help_head.substr(0, help_head.find('\n') + 1); }

Result<Img2screenCommand> parse_img2screen_arguments(int argc, char** argv) {
    using Format = Img2screenFormat;
    Img2screenCommand command;
    Img2screenOptions& options = command.options;
    // Holds the most recent text-style option given before any --text line. A --text clears it,
    // and it is refused at the end if still set.
    std::string text_style_given;  // a text setting's option, while no --text is given
    bool only_files = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Any word after "--", a lone "-" (standard input), and every word that does not start
        // with a dash are all taken as the file. Only one file is allowed.
        if (only_files || arg == "-" || !arg.starts_with("-")) {
            if (options.file_given) return usage("more than one file given");
            options.file = arg;
            options.file_given = true;
        } else if (arg == "--") {
            only_files = true;
        } else if (arg == "--help" || arg == "--version") {
            command.request = arg == "--help" ? Img2screenRequest::help : Img2screenRequest::version;
            // Returns at once, so later arguments go unchecked; a bad argument before this one has
            // already been refused.
            return command;
        } else if (arg == "--bmp" || arg == "--pbm" || arg == "--preview" || arg.starts_with("--preview=")) {
            const Format format = arg == "--bmp" ? Format::bmp : arg == "--pbm" ? Format::pbm : Format::preview;
            // Repeating the same format is accepted. Two different formats are refused, and min
            // and max name them in a fixed order, so --pbm --bmp and --bmp --pbm both give "--bmp
            // and --pbm cannot be given together".
            if (options.format_given && options.format != format)
                return usage(std::string(format_options[static_cast<int>(std::min(options.format, format))]) + " and " +
                             std::string(format_options[static_cast<int>(std::max(options.format, format))]) +
                             " cannot be given together");
            options.format = format;
            options.format_given = true;
            if (format == Format::preview)
                if (auto refused = take_preview_form_at(argc, argv, i, options.preview)) return usage(*refused);
        } else if (arg == "--color" || arg.starts_with("--color=")) {
            if (auto refused = take_colouring_at(argc, argv, i, options.preview)) return usage(*refused);
        } else if (arg == "-o" || arg == "--output") {
            // An empty next word is refused just as a missing one is.
            if (i + 1 == argc || !*argv[i + 1]) return usage(std::string(arg) + " needs a file name");
            options.output_file = argv[++i];
        } else if (arg.starts_with("--output=")) {
            // "--output=" is nine characters long, so a size of 9 means the value is empty.
            if (arg.size() == 9) return usage("--output needs a file name");
            options.output_file = arg.substr(9);
        } else if (arg.starts_with("-o")) {
            // The attached form -oFILE; "-o" alone never reaches here, because the branch above
            // takes it.
            options.output_file = arg.substr(2);
        } else if (arg == "--max-pixels" || arg.starts_with("--max-pixels=")) {
            if (arg == "--max-pixels" && i + 1 == argc) return usage("--max-pixels needs a value");
            // Thirteen is the length of "--max-pixels=". In the spaced form the next word is taken
            // whatever it looks like.
            const std::string_view value = arg == "--max-pixels" ? std::string_view(argv[++i]) : arg.substr(13);
            if (auto refused = set_max_pixels(options.max_pixels, "max-pixels", value))
                return usage(without_line_feed(refused->message));
        } else if (arg.starts_with("--")) {
            // A fitting setting by its name: --NAME=VALUE, --NAME VALUE, or a
            // boolean's --NAME alone, which is --NAME=true.
            const std::size_t equals = arg.find('=');
            // The name lies between "--" and "=", or runs to the end: for "--abc=1", equals is 5
            // and the name is "abc".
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
                    return usage("--" + std::string(name) + " needs a value: " + text_setting_takes(*text));
                }
                if (auto refusal = set_text_setting(options.settings.text, name, value))
                    return usage(without_line_feed(refusal->message));
                // Once a text line exists, a later style option applies to that line, so only a
                // style given before any --text is still pending.
                if (text->kind == TextSettingKind::text) {
                    text_style_given.clear();
                } else if (options.settings.text.lines.empty()) {
                    text_style_given = "--" + std::string(name);
                }
                continue;
            }
#endif
            if (!setting) return usage("unknown option " + shown_text(arg));
            std::string_view value;
            if (equals != std::string_view::npos) {
                value = arg.substr(equals + 1);
            } else if (setting->kind == SettingKind::boolean) {
                // Its value when the next word is one; else the word is the file.
                value = i + 1 < argc && setting_boolean(argv[i + 1]) ? std::string_view(argv[++i]) : "true";
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                return usage("--" + std::string(name) + " needs a value: " + fit_setting_takes(*setting));
            }
            if (auto refusal = set_fit_setting(options.settings.fit, name, value)) {
                return usage(without_line_feed(refusal->message));
            }
            // Marks that some fitting setting was given, which stops a one-bit bitmap from being
            // converted as it stands.
            options.fitting_asked = true;
        } else {
            return usage("unknown option " + shown_text(arg));
        }
    }
    // A text setting given with no --text line at all is refused here, after the whole command
    // line has been read.
    if (!text_style_given.empty()) return usage(text_style_given + " is for text, and no --text is given");
    return command;
}

}  // namespace bmp2screen
