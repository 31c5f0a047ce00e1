// Runs the built screen2bmp as a process: options, standard input, the three
// outputs, messages and exit status. SCREEN2BMP_EXE names the program.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Reads an environment variable, turning an unset one into an empty string so callers can test it
// with == or empty() alike.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Read once, during static initialisation; when it is empty the fixture's SetUp skips every test
// in the suite.
const std::string program = env("SCREEN2BMP_EXE");
// SCREEN2BMP_RUNNER: a command to run a foreign build under (space-separated,
// e.g. Wine); SCREEN2BMP_CRLF=1: its text streams end lines in CR LF.
const bool crlf = env("SCREEN2BMP_CRLF") == "1";

// Splits SCREEN2BMP_RUNNER on whitespace, so "a b" gives {"a", "b"}. An unset or blank variable
// gives no words, and the program is then run directly.
std::vector<std::string> runner() {
    std::istringstream in(env("SCREEN2BMP_RUNNER"));
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Text as the program's text streams deliver it.
std::string delivered(const std::string& s) {
    // Without CR LF streams the text is expected exactly as written. Otherwise each '\n' gains a
    // '\r' before it, so "a\nb\n" becomes "a\r\nb\r\n". A '\r' already in the text is kept as it
    // is.
    if (!crlf) return s;
    std::string out;
    for (const char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// With no runner, the program itself is the file executed and the word list is {program, args...}.
// With runner words "w x" and args {"--pbm"}, the file is "w" and the words are {"w", "x",
// program, "--pbm"}. In both cases the first word is the file.
Outcome run(std::vector<std::string> args, const ChildOptions& options = {}) {
    std::vector<std::string> words = runner();
    const std::string file = words.empty() ? program : words[0];
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    return run_child(file, words, options);
}

std::string temp(const std::string& name, const std::string& text) {
    // The name is appended directly to TempDir(), which in gtest ends in a separator. The text's
    // bytes are written unchanged, so tests can build files in any encoding.
    return write_temp_file(::testing::TempDir() + name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// 10 x 5, ink drawn with '#'.
const Picture glyph = {"#....#####", "##.......#", "#.#......#", "#########.", "...#......"};

// Each test is skipped, not failed, when SCREEN2BMP_EXE is unset, so the suite can be built and
// run without the program.
class Screen2bmp : public ::testing::Test {
protected:
    void SetUp() override {
        if (program.empty()) GTEST_SKIP() << "SCREEN2BMP_EXE is not set";
    }
};

}  // namespace

TEST_F(Screen2bmp, HelpAndVersionGoToStandardOutput) {
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with start 0 only looks at position 0, so it returns 0 exactly when the help begins
    // with the usage line. The rest of the help text is left free.
    EXPECT_EQ(help.out.rfind(
                  delivered("Usage: screen2bmp [--pbm | --preview[=FORM]] [--color[=WHEN]] [-o OUTPUT] [FILE]\n"), 0),
              0u)
        << help.out;
    EXPECT_EQ(help.err, "");
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, delivered("screen2bmp (bmp2screen) " BMP2SCREEN_VERSION "\n"));
}

// Every usage error must exit with status 1, leave standard output empty, and write a message
// naming the fault, followed by the pointer to --help.
TEST_F(Screen2bmp, UsageErrorsSayWhatIsWrong) {
    const std::string doc = temp("usage.xml", document(5, 10, picture_hex(glyph)));
    const std::string try_help = "Try 'screen2bmp --help' for more information.\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--pdf", doc}, "screen2bmp: unknown option --pdf\n" + try_help},
        {{"-x"}, "screen2bmp: unknown option -x\n" + try_help},
        {{doc, doc}, "screen2bmp: more than one file given\n" + try_help},
        {{"--pbm", "--preview", doc}, "screen2bmp: --pbm and --preview cannot be given together\n" + try_help},
        {{"--preview=braille", "--pbm", doc}, "screen2bmp: --pbm and --preview cannot be given together\n" + try_help},
        {{"--preview=dots", doc}, "screen2bmp: --preview takes blocks or braille, not 'dots'\n" + try_help},
        {{"--preview=", doc}, "screen2bmp: --preview takes blocks or braille, not ''\n" + try_help},
        {{"--color=yes", "--preview", doc}, "screen2bmp: --color takes auto, always or never, not 'yes'\n" + try_help},
        {{"--colour", doc}, "screen2bmp: unknown option --colour\n" + try_help},
    };
    for (const auto& c : cases) {
        // Traces by the first argument only. Two cases start with the same document path, so their
        // messages are what tell them apart.
        SCOPED_TRACE(c.args[0]);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, delivered(c.err));
    }
    // A picture file is not for a terminal; the preview is. (A terminal
    // given to Wine is no Windows console.)
    if (!runner().empty()) return;
    // Only reached when there is no runner. A real terminal as standard output checks that a bare
    // run refuses to write the bitmap there, while --preview on the same terminal succeeds.
    ChildOptions terminal;
    terminal.out = Out::terminal;
    const Outcome tty = run({doc}, terminal);
    EXPECT_EQ(tty.status, 1);
    EXPECT_EQ(tty.err,
              "screen2bmp: standard output is a terminal: redirect it to a file, or use --preview\n" + try_help);
    EXPECT_EQ(run({"--preview", doc}, terminal).status, 0);
}

TEST_F(Screen2bmp, NoFileAndATerminalForInputIsTheUsageNotAWait) {
    // As img2screen: there is nothing to read but what a user would type.
    // "-" reads the terminal all the same (and waits, here until ended).
    if (!runner().empty()) return;  // a terminal given to Wine is no Windows console
    // With no file named and a terminal as standard input, each option mix must give the two-line
    // usage and status 1 instead of waiting. The time limit keeps a program that wrongly waits
    // from hanging the test.
    ChildOptions typed;
    typed.input_terminal = true;
    typed.time_limit = 10;
    const std::string usage =
        "Usage: screen2bmp [--pbm | --preview[=FORM]] [--color[=WHEN]] [-o OUTPUT] [FILE]\n"
        "Try 'screen2bmp --help' for more information.\n";
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"--pbm"}, {"--preview", "--color=never"}, {"-o", ::testing::TempDir() + "never.bmp"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const Outcome r = run(args, typed);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, usage);
    }
    // With "-" the program does read the terminal, so nothing ends the run but the shorter limit.
    // The expected status of 1000 plus SIGALRM marks a run that was ended that way rather than one
    // that exited.
    typed.time_limit = 1;
    EXPECT_EQ(run({"--preview", "-"}, typed).status, 1000 + SIGALRM);
}

TEST_F(Screen2bmp, WritesTheDrawnPictureFromAFileOrStandardInput) {
    const std::string text = document(5, 10, picture_hex(glyph));
    const std::string doc = temp("glyph.xml", text);
    // The bitmap: headers, black then white, then the drawing's rows bottom-up, 4 bytes each.
    const auto rows = store_rows(glyph, false, 4);
    const std::string bmp_rows(rows.begin(), rows.end());
    // "P4\n10 5\n" is followed by 5 rows of 2 bytes each, 10 bytes in all. The std::string with
    // length 2 keeps the final zero byte, which a C string literal would drop.
    const std::string pbm = std::string("P4\n10 5\n") + "\x87\xC0\xC0\x40\xA0\x40\xFF\x80" + std::string("\x10\x00", 2);
    // Each character covers two pixel rows: ▀ marks the upper row, ▄ the lower, █ both. So 5 rows
    // give 3 lines, and the last line holds only row 5.
    const std::string preview =
        "10 x 5, fits a K series screen (144 x 40)\n"
        "█▄   ▀▀▀▀█\n"
        "█▄█▄▄▄▄▄▄▀\n"
        "   ▀      \n";
    ChildOptions from_stdin;
    from_stdin.input_file = doc;
    // Four ways of giving one document: a path, standard input fed from the file, "-" with that
    // input, and a path after "--". Each must produce identical output.
    const std::pair<std::vector<std::string>, ChildOptions> inputs[] = {
        {{doc}, {}}, {{}, from_stdin}, {{"-"}, from_stdin}, {{"--", doc}, {}}};
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.first.empty() ? "no file" : input.first.back());
        // Puts the option first, so in the last case "--pbm" comes before "--". An empty option
        // adds nothing, which gives the default bitmap.
        auto with = [&](std::string option) {
            std::vector<std::string> a = input.first;
            if (!option.empty()) a.insert(a.begin(), option);
            return run(a, input.second);
        };
        const Outcome b = with("");
        EXPECT_EQ(b.status, 0);
        EXPECT_EQ(b.err, "");
        // The 62 bytes are a 14-byte file header, a 40-byte info header and two 4-byte colours.
        // The 20 bytes after them are the 5 padded rows.
        ASSERT_EQ(b.out.size(), 62u + 20);
        EXPECT_EQ(b.out.substr(0, 2), "BM");
        // The palette starts at byte 54: black (0,0,0,0) first, then white (FF,FF,FF,0), in BMP's
        // blue, green, red, reserved order.
        EXPECT_EQ(b.out.substr(54, 8), std::string("\0\0\0\0\xFF\xFF\xFF\0", 8));
        EXPECT_EQ(b.out.substr(62), bmp_rows);
        EXPECT_EQ(with("--pbm").out, pbm);
        EXPECT_EQ(with("--preview").out, delivered(preview));
    }
    // --preview and --color take the next word when it is one of their
    // names, as a yes-or-no setting does; any other word is the file.
    const auto braille = run({"--preview=braille", doc}).out;
    EXPECT_NE(braille, run({"--preview", doc}).out);
    const Outcome spaced = run({"--preview", "braille", "--color", "never", doc});
    EXPECT_EQ(spaced.status, 0);
    EXPECT_EQ(spaced.err, "");
    EXPECT_EQ(spaced.out, braille);
    EXPECT_EQ(run({"--color", "always", "--preview", "blocks", doc}).out, run({"--color=always", "--preview=blocks", doc}).out);
    // The word after a bare --color here is not one of its names, so it is not taken as its value.
    // The bare --color must then act as --color=always.
    EXPECT_EQ(run({"--color", "--preview", doc}).out, run({"--color=always", "--preview", doc}).out);
}

// Each broken input must fail the same way under --pbm and --preview: status 1, nothing on
// standard output, and a message with the path. When the fault lies in the document, the line
// number follows the path.
TEST_F(Screen2bmp, FailuresLeaveStandardOutputEmpty) {
    const std::string no_width = temp(
        "no-width.xml", "<KivrelIPPhoneImageScreen>\n<Image height=\"5\">ff</Image>\n</KivrelIPPhoneImageScreen>\n");
    const std::string not_xml =
        temp("bad.xml", "<KivrelIPPhoneImageScreen>\n<Image height=\"5\" width=\"1\"></KivrelIPPhoneImageScreen>");
    // The counts fit one byte for each 8 rows of a column: 10 columns × 1 byte × 2 digits = 20 hex
    // digits, of which only 2 are given.
    const std::string short_text = temp("short.xml", document(5, 10, "ff"));
    const std::string missing = ::testing::TempDir() + "missing.xml";
    const struct {
        std::string path;
        std::string err;
    } cases[] = {
        {no_width, "screen2bmp: " + no_width + ":2: <Image> has no width attribute\n"},
        {not_xml,
         "screen2bmp: " + not_xml + ":2: not well-formed XML: an end tag that does not match the element it closes\n"},
        {short_text,
         "screen2bmp: " + short_text + ":2: the <Image> text has 2 hex digits, but a 10 x 5 picture needs 20\n"},
        {missing, "screen2bmp: " + missing + ": cannot open the file\n"},
        {::testing::TempDir(), "screen2bmp: " + ::testing::TempDir() + ": cannot open the file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        for (const char* option : {"--pbm", "--preview"}) {
            const Outcome r = run({option, c.path});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, delivered(c.err));
        }
    }
    ChildOptions from_stdin;
    from_stdin.input_file = no_width;
    const Outcome r = run({}, from_stdin);
    EXPECT_EQ(r.status, 1);
    // Read from standard input, the message names "standard input" in place of a path but keeps
    // the line number.
    EXPECT_EQ(r.err, delivered("screen2bmp: standard input:2: <Image> has no width attribute\n"));
}

// Values quoted in messages have control characters escaped and long values cut short. A document
// therefore cannot make an error read like another line of output, such as a report of success.
TEST_F(Screen2bmp, RefusesWithMessagesThatNoDocumentCanForge) {
    const std::string image = "<KivrelIPPhoneImageScreen>\n<Image height=\"5\" width=\"10\">" + picture_hex(glyph) +
                              "</Image>\n</KivrelIPPhoneImageScreen>\n";
    const auto with = [&](const std::string& attributes) {
        std::string doc = image;
        const std::string size = "height=\"5\" width=\"10\"";
        // Replaces the first height-and-width attribute text in the image with the given
        // attributes, leaving the rest of the document unchanged.
        doc.replace(doc.find(size), size.size(), attributes);
        return doc;
    };
    // Each ASCII byte is followed by a zero byte, with no byte order mark. This is the form the
    // program must refuse, asking for a mark or UTF-8 instead.
    const auto utf16_le = [](const std::string& ascii) {
        std::string out;
        for (const char c : ascii) out += std::string{c, '\0'};
        return out;
    };
    // Three zero bytes come before each ASCII byte. The program must name this encoding and refuse
    // it rather than read it.
    const auto ucs4_be = [](const std::string& ascii) {
        std::string out;
        for (const char c : ascii) out += std::string{'\0', '\0', '\0', c};
        return out;
    };
    const std::string declared = "<?xml version=\"1.0\"?>\n" + image;
    const std::string not_read = " is not read here: a document may be UTF-8, UTF-16, ISO-8859-1 or US-ASCII\n";
    const struct {
        std::string name, text, err;  // err after "screen2bmp: PATH"
    } cases[] = {
        {"forged.xml", with("height=\"&#10;screen2bmp: logo.xml: converted&#10;\" width=\"10\""),
         ":2: height \"\\nscreen2bmp: logo.xml: converted\\n\" is not a whole number from 1 to 2147483647\n"},
        {"long.xml", with("height=\"5\" width=\"" + std::string(400000, '9') + "\""),
         ":2: width \"" + std::string(40, '9') + "\xE2\x80\xA6\" is not a whole number from 1 to 2147483647\n"},
        {"ucs4.xml", ucs4_be(declared), ":1: the encoding UCS-4" + not_read},
        {"ebcdic.xml", std::string("\x4C\x6F\xA7\x94\x93\x40\xA5\x85\x99\xA2\x89\x96\x95", 13),
         ":1: the encoding EBCDIC" + not_read},
        {"utf16.xml", utf16_le(declared),
         ":1: UTF-16 without a byte order mark, which XML requires of it: save the document as UTF-8, or as UTF-16 "
         "with a byte order mark (Notepad's \"Unicode\")\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = temp(c.name, c.text);
        const Outcome r = run({"--pbm", path});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, delivered("screen2bmp: " + path + c.err));
        // The cap of 300 bytes checks that no case, the 400000-digit width above all, is echoed at
        // full length.
        EXPECT_LT(r.err.size(), 300u);
    }
    // What the command line gives back is escaped too.
    const Outcome option = run({"--preview=\nscreen2bmp: done"});
    EXPECT_EQ(option.err, delivered("screen2bmp: --preview takes blocks or braille, not '\\nscreen2bmp: done'\n"
                                    "Try 'screen2bmp --help' for more information.\n"));
}

TEST_F(Screen2bmp, WarnsOfPadBitsAndStillSucceeds) {
    // A height of 9 needs 2 bytes per column, and 3 columns × 2 bytes × 2 digits = 12 hex digits.
    // That leaves 7 unused bits in each column's last byte, and the warning says some of them are
    // set.
    const std::string doc = temp("pad.xml", document(9, 3, "927f49012480"));
    const Outcome r = run({"--pbm", doc});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, delivered("screen2bmp: " + doc +
                               ": bits set below the picture, in the last byte of a column, are left out\n"));
    // The warning goes to standard error while the PBM is still written and the exit status stays
    // 0. The header must give width 3 and height 9.
    EXPECT_EQ(r.out.substr(0, 7), "P4\n3 9\n");
}

TEST_F(Screen2bmp, AnOutputThatDoesNotTakeThePictureIsAFailure) {
    const std::string doc = temp("full.xml", document(5, 10, picture_hex(glyph)));
    for (const char* option : {"--pbm", "--preview", "--help"}) {
        ChildOptions full;
        // Standard output is a device that refuses writes. For each option, including --help, the
        // failed write must turn into status 1 and a message; the bare bitmap run checks the
        // status only.
        full.out = Out::dev_full;
        const Outcome r = run({option, doc}, full);
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.err, delivered("screen2bmp: cannot write to standard output\n")) << option;
    }
    ChildOptions full;
    full.out = Out::dev_full;
    EXPECT_EQ(run({doc}, full).status, 1);
}

namespace {

// The terminal's line ends as the program wrote them.
std::string without_returns(std::string s) {
    // Removes every '\r', so terminal output, whose line ends may carry an added return, compares
    // with text as the program wrote it.
    std::erase(s, '\r');
    return s;
}

// Each line after the caption painted dark on light.
std::string painted(const std::string& preview) {
    // Keeps the caption line as it is, then wraps each later line in the colour sequence and a
    // reset. So "c\nab\n" becomes "c\n", then ESC sequence, "ab", reset and '\n'. Text after the
    // last newline is dropped; every preview here ends in one.
    std::string out = preview.substr(0, preview.find('\n') + 1);
    for (std::size_t at = out.size(), end; (end = preview.find('\n', at)) != std::string::npos; at = end + 1)
        out += "\x1b[38;5;16;48;5;231m" + preview.substr(at, end - at) + "\x1b[0m\n";
    return out;
}

}  // namespace

// On a terminal, colour is on unless --color=never is given, NO_COLOR is set to a non-empty value,
// or TERM is dumb. An empty NO_COLOR does not count. An explicit --color or --color=always
// overrides NO_COLOR and TERM, and the last --color given wins. On a pipe, only always colours.
TEST_F(Screen2bmp, ColoursOnlyOnATerminalOrWhenAskedFor) {
    const std::string doc = temp("colours.xml", document(5, 10, picture_hex(glyph)));
    const std::string plain =
        "10 x 5, fits a K series screen (144 x 40)\n"
        "█▄   ▀▀▀▀█\n"
        "█▄█▄▄▄▄▄▄▀\n"
        "   ▀      \n";
    const std::string coloured = painted(plain);
    const struct {
        bool terminal;
        std::vector<std::string> options;
        const char* no_color;  // null: not set
        bool colour;
        // A default member initialiser, so only the dumb-terminal cases need to name a TERM.
        const char* term = "xterm-256color";
    } cases[] = {
        {true, {}, nullptr, true},
        {true, {"--color=auto"}, nullptr, true},
        {true, {"--color=never"}, nullptr, false},
        {true, {}, "1", false},
        {true, {}, "", true},
        {true, {"--color=always"}, "1", true},
        {true, {"--color"}, "1", true},
        {true, {"--color=never", "--color=auto"}, nullptr, true},
        {true, {}, nullptr, false, "dumb"},
        {true, {"--color=always"}, nullptr, true, "dumb"},
        {false, {}, nullptr, false},
        {false, {"--color=auto"}, nullptr, false},
        {false, {"--color=always"}, nullptr, true},
        {false, {"--color"}, "1", true},
        {false, {"--color=always", "--color=never"}, nullptr, false},
    };
    for (const auto& c : cases) {
        // A terminal given to Wine is no Windows console: those run in tmux.
        if (c.terminal && !runner().empty()) continue;
        std::vector<std::string> args = {"--preview"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(doc);
        ChildOptions options;
        options.out = c.terminal ? Out::terminal : Out::pipe;
        // A null no_color is passed as the bare name "NO_COLOR", which by the cases' rule means
        // not set. A non-null value is passed as NAME=value, even when it is empty.
        options.environment = {c.no_color ? std::string("NO_COLOR=") + c.no_color : "NO_COLOR",
                               std::string("TERM=") + c.term};
        SCOPED_TRACE((c.terminal ? "terminal " : "pipe ") + ::testing::PrintToString(c.options) +
                     (c.no_color ? std::string(" NO_COLOR=") + c.no_color : "") + " TERM=" + c.term);
        const Outcome r = run(args, options);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // Terminal output is compared after its returns are stripped; pipe output is compared byte
        // for byte.
        EXPECT_EQ(c.terminal ? without_returns(r.out) : r.out, delivered(c.colour ? coloured : plain));
    }
}

TEST_F(Screen2bmp, PlainPreviewTakesTheFormThatFitsTheTerminal) {
    // 200 x 8, all ink: 200 columns of blocks, 100 of braille.
    const Picture ink = draw(200, 8, [](int, int) { return true; });
    const std::string doc = temp("wide.xml", document(8, 200, picture_hex(ink)));
    std::string blocks, braille;
    for (int i = 0; i < 200; ++i) blocks += "█";
    for (int i = 0; i < 100; ++i) braille += "⣿";
    const std::string caption = "200 x 8, too wide for a K series screen (144 x 40)";
    const std::string blocks_lines = blocks + "\n" + blocks + "\n" + blocks + "\n" + blocks + "\n";
    const std::string braille_lines = braille + "\n" + braille + "\n";
    // Not on a terminal the form is as asked, blocks unless braille.
    EXPECT_EQ(run({"--preview", doc}).out, delivered(caption + "\n" + blocks_lines));
    EXPECT_EQ(run({"--preview=blocks", doc}).out, delivered(caption + "\n" + blocks_lines));
    EXPECT_EQ(run({"--preview=braille", doc}).out, delivered(caption + "\n" + braille_lines));
    // A bare --preview after --preview=braille keeps braille, so a bare --preview does not reset
    // the form to blocks.
    EXPECT_EQ(run({"--preview=braille", "--preview", doc}).out, delivered(caption + "\n" + braille_lines));
    if (!runner().empty()) return;
    const struct {
        unsigned short columns;
        std::string form;
        std::string out;
    } cases[] = {
        {0, "--preview", caption + "\n" + blocks_lines},  // a terminal that does not say its width
        {200, "--preview", caption + "\n" + blocks_lines},
        {199, "--preview", caption + "\n" + braille_lines},
        {100, "--preview", caption + "\n" + braille_lines},
        {99, "--preview", caption + "; drawn in 100 columns, the terminal has 99\n" + braille_lines},
        {80, "--preview=blocks", caption + "; drawn in 200 columns, the terminal has 80\n" + blocks_lines},
        {150, "--preview=blocks", caption + "\n" + blocks_lines},
        {250, "--preview=braille", caption + "\n" + braille_lines},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form + " in " + std::to_string(c.columns) + " columns");
        ChildOptions terminal;
        terminal.out = Out::terminal;
        terminal.terminal_columns = c.columns;
        // --color=never keeps escape sequences out, so the output can be compared with the plain
        // expected lines.
        const Outcome r = run({c.form, "--color=never", doc}, terminal);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(without_returns(r.out), c.out);
    }
}
