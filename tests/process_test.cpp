// Runs the built program as a process: what only a process shows (argument
// vector, streams, exit status). BMP2SCREEN_EXE names the program,
// BMP2SCREEN_RUNNER an optional command to run it under (space-separated,
// e.g. "wine"), BMP2SCREEN_CRLF=1 says its text streams end lines in CR LF, and
// BMP2SCREEN_SHOWN_NAME is the invocation name the program receives when that
// is not its path (a Windows path under Wine), BMP2SCREEN_WINDOWS_BITS the
// width of a Windows program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// An unset variable and an empty one are treated alike.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

const std::string program = env("BMP2SCREEN_EXE");
const bool crlf = env("BMP2SCREEN_CRLF") == "1";
// When BMP2SCREEN_SHOWN_NAME is empty, the name the program shows is its path.
const std::string shown_name = env("BMP2SCREEN_SHOWN_NAME").empty() ? program : env("BMP2SCREEN_SHOWN_NAME");

// Splits on whitespace with no quoting, so no runner word can contain a space.
std::vector<std::string> runner() {
    std::istringstream in(env("BMP2SCREEN_RUNNER"));
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool native() { return runner().empty(); }

// Text as the program's text streams deliver it.
std::string text(std::string s) {
    // Puts CR before every LF. It is meant for text that holds plain LF line ends.
    if (!crlf) return s;
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Starts the program with `args` after its name; `argv0` replaces the name it is given.
Outcome run(const std::vector<std::string>& args, Out out = Out::pipe, std::optional<std::string> argv0 = {}) {
    // Without a runner, the executable is the program and argv[0] is argv0 or the program path.
    // With one, the runner's first word is executed, and argv0 or the program path follows its
    // words as an argument. That is why a custom argv0 only reaches the program natively.
    std::vector<std::string> words = runner();
    const std::string file = words.empty() ? program : words[0];
    words.push_back(argv0.value_or(program));
    words.insert(words.end(), args.begin(), args.end());
    ChildOptions options;
    options.out = out;
    return run_child(file, words, options);
}

// The program's exit status for a successful run is 1.
constexpr int success = 1;
constexpr int failure = 255;  // -1 as a POSIX parent sees it

// Follows "Usage: " and the invocation name.
const char* usage_tail = " <filename>\nwhere filename is a monochrome windows bitmap\n";
const std::string too_wide = "This image is too wide for a K series phone\n";
const std::string too_tall = "This image is too tall for a K series phone\n";
const std::string inverted = "This image will appear inverted: its colour table lists the lighter colour first\n";
const std::string cut_short = "The image data is cut short: the missing pixels show as ink\n";

class Process : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test in this fixture is skipped when no program is named.
        if (program.empty()) GTEST_SKIP() << "BMP2SCREEN_EXE is not set";
    }
};

}  // namespace

// Both no file and two files must print usage, with the status for failure and nothing on standard
// output.
TEST_F(Process, WrongArgumentCountPrintsUsageWithTheInvocationName) {
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"a.bmp", "b.bmp"}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, failure);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, text("Usage: " + shown_name + usage_tail));
    }
    if (!native()) return;  // a runner chooses the name itself
    const struct {
        std::string argv0, shown;
    } names[] = {{"some/dir/b2s", "some/dir/b2s"}, {"", ""}, {"%s%n", "%s%n"}, {"b2s\rUsage: x", "b2s\\rUsage: x"}};
    // The name must be printed as given: empty, with format directives shown literally, and with a
    // carriage return written as \r so it cannot rewrite the line.
    for (const auto& n : names) {
        const Outcome r = run({}, Out::pipe, n.argv0);
        EXPECT_EQ(r.status, failure);
        EXPECT_EQ(r.err, "Usage: " + n.shown + usage_tail);
    }
}

TEST_F(Process, ConvertsToStandardOutputOnly) {
    // 13 x 11 fits the screen. 200 x 60 is too wide and too tall, and brings both warnings.
    const Picture small = draw(13, 11, [](int x, int y) { return (x * y) % 5 == 1 || x == 12; });
    const Picture large = draw(200, 60, [](int x, int y) { return x % 7 == y % 5; });
    // Pixel bytes 0x1A (end of file to a text reader) and CR LF pairs must pass untouched.
    const Picture binary = draw(32, 4, [](int x, int y) {
        // The table gives the stored pixel bytes. Row y of the picture reads bytes[3 - y] because
        // rows are stored bottom-up, and a clear bit is ink.
        const unsigned bytes[4][4] = {
            {0x1A, 0x0D, 0x0A, 0x1A}, {0x0D, 0x0A, 0x0D, 0x0A}, {0x1A, 0x1A, 0x0D, 0x0D}, {0x0A, 0x0D, 0x0A, 0x1A}};
        return !(bytes[3 - y][x / 8] & (0x80u >> (x % 8)));
    });
    const struct {
        const char* name;
        Picture picture;
        std::string warnings;
        bool white_first = false;
    } cases[] = {
        {"small.bmp", small, ""},
        {"large.bmp", large, too_wide + too_tall},
        {"binary.bmp", binary, ""},
        {"white-first.bmp", large, too_wide + too_tall + inverted, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = picture_bmp(c.picture);
        // Swapping the two 4-byte colour entries at bytes 54 to 61 lists the lighter colour first.
        // This only adds the inverted warning: the expected document stays the same.
        if (c.white_first) std::swap_ranges(bytes.begin() + 54, bytes.begin() + 58, bytes.begin() + 58);
        const std::string path = write_temp_file(::testing::TempDir() + c.name, bytes);
        const Outcome r = run({path});
        EXPECT_EQ(r.status, success);
        EXPECT_EQ(r.err, text(c.warnings));
        // document takes the height, then the width.
        EXPECT_EQ(r.out, text(document(static_cast<std::int64_t>(c.picture.size()),
                                       static_cast<std::int64_t>(c.picture[0].size()), picture_hex(c.picture))));
    }
}

TEST_F(Process, ReadsABitmapFromAPipe) {
    if (!native()) GTEST_SKIP() << "a named pipe is a POSIX file";
    // 300 x 300 is more than a pipe holds at once.
    const Picture picture = draw(300, 300, [](int x, int y) { return (x ^ y) % 3 == 0; });
    // A 300-pixel row takes (300 + 31) / 32 * 4 = 40 bytes.
    const auto whole = picture_bmp(picture);
    // Cut inside the top row (the last stored): its last 20 pixels read as ink.
    const auto cut = std::vector<std::uint8_t>(whole.begin(), whole.end() - 40 + 35);
    // The cut keeps 35 of the last stored row's 40 bytes, which is 280 pixels. That row is the top
    // row, so its pixels 280 to 299 are expected as ink.
    Picture cut_picture = picture;
    cut_picture[0].replace(280, 20, 20, '#');
    const struct {
        const char* what;
        const std::vector<std::uint8_t>& bytes;
        const Picture& shows;
        std::string warnings;
    } cases[] = {
        {"whole", whole, picture, too_wide + too_tall},
        {"cut short", cut, cut_picture, too_wide + too_tall + cut_short},
    };
    const std::string path = ::testing::TempDir() + "pipe.bmp";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A FIFO left by an earlier case would make mkfifo fail, so the path is removed first.
        unlink(path.c_str());
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        // Opening a FIFO for writing blocks until a reader opens it, so the bytes are written from
        // a forked child while the program reads. The child's exit status is not checked.
        const pid_t writer = fork();
        if (writer == 0) {
            const int fd = open(path.c_str(), O_WRONLY);
            const bool all = write(fd, c.bytes.data(), c.bytes.size()) == static_cast<ssize_t>(c.bytes.size());
            _exit(all ? 0 : 1);
        }
        const Outcome r = run({path});
        waitpid(writer, nullptr, 0);
        EXPECT_EQ(r.status, success);
        EXPECT_EQ(r.err, c.warnings);
        EXPECT_EQ(r.out, document(300, 300, picture_hex(c.shows)));
    }
    unlink(path.c_str());
}

TEST_F(Process, AnswersHelpAndVersionOnStandardOutput) {
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, success);
    EXPECT_EQ(help.err, "");
    // Only the exact --help and --version are options: the help must start with this usage line
    // and mention img2screen.
    EXPECT_EQ(help.out.rfind(text("Usage: bmp2screen [-o OUTPUT] FILE\n"), 0), 0u) << help.out;
    EXPECT_NE(help.out.find("img2screen"), std::string::npos) << help.out;
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.status, success);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out, text("bmp2screen " BMP2SCREEN_VERSION "\n"));
    // Nowhere to put the answer is a failure.
    const Outcome full = run({"--help"}, Out::dev_full);
    EXPECT_EQ(full.status, failure);
    EXPECT_EQ(full.err, text("Unable to write to standard output\n"));
    // Everything else is a file name, as it always was.
    for (const char* name : {"-h", "--helpme", "-V", "--"}) {
        // Other dashed words, "--" among them, are opened as file names.
        const Outcome r = run({name});
        EXPECT_EQ(r.status, failure) << name;
        EXPECT_EQ(r.err, text("Unable to open file " + std::string(name) + "\n"));
    }
}

TEST_F(Process, ReadsStandardInputForADash) {
    if (!native()) GTEST_SKIP() << "the runner owns the child's standard input";
    const Picture picture = draw(20, 9, [](int x, int y) { return (x * 3 + y) % 4 == 0; });
    const std::string path = write_temp_file(::testing::TempDir() + "stdin.bmp", picture_bmp(picture));
    ChildOptions options;
    options.input_file = path;
    // "-" reads the bitmap from standard input. run_child is called without the runner, as the
    // skip above requires.
    const Outcome r = run_child(program, {program, "-"}, options);
    EXPECT_EQ(r.status, success);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, document(9, 20, picture_hex(picture)));
    const std::string text_file =
        write_temp_file(::testing::TempDir() + "stdin.txt", std::vector<std::uint8_t>(64, 'x'));
    // A file of 64 'x' bytes is rejected, and the message names it "standard input".
    options.input_file = text_file;
    const Outcome bad = run_child(program, {program, "-"}, options);
    EXPECT_EQ(bad.status, failure);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "standard input is not a valid bitmap file\n");
}

TEST_F(Process, StandardInputGivesWhatTheFileGives) {
    if (!native()) GTEST_SKIP() << "the runner owns the child's standard input";
    // Read once from start to end, a stream must give the same document,
    // warnings and failures as the file read where its bytes lie.
    const auto rows = [](int width, int height) {
        // Rows padded to 4 bytes: 150 pixels take 20 bytes, and 45 rows take 900. The fill i * 37
        // + 11 wraps in a byte, giving ink that is not uniform.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>((width + 31) / 32 * 4 * height));
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
        return bytes;
    };
    std::vector<std::pair<std::string, BmpFields>> cases;
    const auto add = [&](const std::string& what, const std::function<void(BmpFields&)>& change) {
        BmpFields f;
        f.width = 150;
        f.height = 45;
        f.pixels = rows(150, 45);
        change(f);
        cases.emplace_back(what, f);
    };
    // Each case changes one header field or the data, so any gap between reading a stream and
    // reading a file shows as a different status, error text or document.
    add("plain", [](BmpFields&) {});
    add("white first", [](BmpFields& f) { std::swap(f.colours[0], f.colours[1]); });
    add("core header", [](BmpFields& f) { f.info_size = 12; });
    add("data inside the header", [](BmpFields& f) { f.off_bits = 20; });
    add("data far on", [](BmpFields& f) { f.off_bits = 70000; });
    add("cut short", [](BmpFields& f) { f.pixels.resize(100); });
    add("data past the end", [](BmpFields& f) { f.off_bits = 100000; });
    add("24 bits", [](BmpFields& f) { f.bit_count = 24; });
    add("negative offset", [](BmpFields& f) { f.off_bits = -4; });
    for (const auto& [what, fields] : cases) {
        SCOPED_TRACE(what);
        auto bytes = build_bmp(fields);
        // Cuts the file to 3000 bytes so that it ends before the 100000-byte data offset.
        if (what == "data past the end") bytes.resize(3000);
        const std::string path = write_temp_file(::testing::TempDir() + "same.bmp", bytes);
        const Outcome file = run({path});
        ChildOptions options;
        options.input_file = path;
        // Only equality with the file run is checked. What the program prints for each case is
        // left to other tests.
        const Outcome stream = run_child(program, {program, "-"}, options);
        EXPECT_EQ(stream.status, file.status);
        EXPECT_EQ(stream.err, file.err);
        EXPECT_EQ(stream.out, file.out);
    }
}

TEST_F(Process, FailuresLeaveStandardOutputEmpty) {
    // The % directives in the name must come out literally in the message.
    const std::string missing = ::testing::TempDir() + "missing %s %n.bmp";
    BmpFields deep;
    deep.width = 200;
    deep.height = 60;
    deep.bit_count = 24;
    const std::string colour = write_temp_file(::testing::TempDir() + "colour.bmp", build_bmp(deep));
    const std::string text_file =
        write_temp_file(::testing::TempDir() + "notes.txt", std::vector<std::uint8_t>(64, 'x'));
    // 10 bytes is too short for the header.
    const std::string tiny = write_temp_file(::testing::TempDir() + "tiny.bmp", std::vector<std::uint8_t>(10, 'B'));
    // A name that would print a line of its own, and one that would move
    // the cursor: escaped, the rest of the path whole however long.
    const std::string forged =
        ::testing::TempDir() + "x.bmp\nbmp2screen: logo.bmp converted\n\x1B[2K" + std::string(200, 'p') + ".bmp";
    // The newline, the escape byte and the 200 'p's are expected escaped as \n and \x1B and
    // printed whole.
    const std::string forged_shown =
        ::testing::TempDir() + "x.bmp\\nbmp2screen: logo.bmp converted\\n\\x1B[2K" + std::string(200, 'p') + ".bmp";
    const std::string forged_text = write_temp_file(forged, std::vector<std::uint8_t>(64, 'x'));
    struct Case {
        std::string path;
        std::string err;
    };
    // The error text for each kind of input: a missing path, an empty path, a directory, a 24-bit
    // colour picture (the size warnings come before the invalid message), a text file (its path is
    // named) and a truncated header.
    std::vector<Case> cases = {
        {missing, "Unable to open file " + missing + "\n"},
        {"", "Unable to open file \n"},
        {::testing::TempDir(), "Unable to open file " + ::testing::TempDir() + "\n"},
        {colour, too_wide + too_tall + "INVALID: Not a monochrome bitmap\n"},
        {text_file, text_file + " is not a valid bitmap file\n"},
        {tiny, "Unable to read bitmap header\n"},
    };
    if (native()) {  // Windows names hold no control characters
        cases.push_back({forged + ".missing", "Unable to open file " + forged_shown + ".missing\n"});
        cases.push_back({forged_text, forged_shown + " is not a valid bitmap file\n"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Outcome r = run({c.path});
        EXPECT_EQ(r.status, failure);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, text(c.err));
    }
}

TEST_F(Process, OpensPathsOutsideLatin1) {
    // Japanese: outside every ANSI code page a Western Windows has.
    const Picture picture = draw(9, 5, [](int x, int y) { return (x + y) % 4 == 0; });
    // The path's bytes are UTF-8 and go to the program as they are. The picture must convert as
    // from any other path.
    const std::string path = write_temp_file(
        ::testing::TempDir() + "\xE3\x83\xAD\xE3\x82\xB4 \xE7\x94\xBB\xE5\x83\x8F.bmp", picture_bmp(picture));
    const Outcome r = run({path});
    EXPECT_EQ(r.status, success);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, text(document(5, 9, picture_hex(picture))));

    const std::string missing = ::testing::TempDir() + "\xE7\x84\xA1\xE3\x81\x84.bmp";
    const Outcome none = run({missing});
    EXPECT_EQ(none.status, failure);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, text("Unable to open file " + missing + "\n"));  // the path as UTF-8
}

// Only 64 pixel bytes are given, so the cut-short warning follows the size warnings. Then the
// allocation must fail with a message and a failing status, leaving standard output empty.
TEST_F(Process, ADocumentBeyondA32BitAddressSpaceFailsCleanly) {
    if (env("BMP2SCREEN_WINDOWS_BITS") != "32") GTEST_SKIP() << "for the 32-bit Windows program";
    // 100000 x 100000 needs 2.5 GB of hex text: more than a 32-bit process
    // that is not large-address-aware can ever have.
    BmpFields s;
    s.width = 100000;
    s.height = 100000;
    s.pixels.assign(64, 0);
    const std::string path = write_temp_file(::testing::TempDir() + "beyond-32-bit.bmp", build_bmp(s));
    const Outcome r = run({path});
    EXPECT_EQ(r.status, failure);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, text(too_wide + too_tall + cut_short + "Unable to allocate memory for the image\n"));
}

TEST_F(Process, AnOutputThatDoesNotTakeTheDocumentIsAFailure) {
    const std::string path = write_temp_file(::testing::TempDir() + "out.bmp",
                                             picture_bmp(draw(144, 40, [](int x, int) { return x % 3 == 0; })));
    // Both a full device and a closed standard output must make the conversion fail with the write
    // error.
    for (const Out mode : {Out::dev_full, Out::closed}) {
        const Outcome r = run({path}, mode);
        EXPECT_EQ(r.status, failure) << static_cast<int>(mode);
        EXPECT_EQ(r.err, text("Unable to write image screen\n"));
    }
}
