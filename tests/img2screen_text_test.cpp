// img2screen --text as a process: the same screen as the text library sets
// for the same settings, alone or over a picture, and its refusals and
// warnings on standard error with nothing on standard output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/screen_format.h"
#include "child_process.h"
#include "fitter/fit.h"
#include "text/text.h"

using namespace bmp2screen;
using testing_support::Outcome;
using testing_support::run_child;

namespace {

// The PBM reader below checks a size of 144 x 40, which assumes these are the screen's dimensions.
constexpr int W = screen_width, H = screen_height;
using Screen = std::vector<std::uint8_t>;

// When IMG2SCREEN_EXE is not set, the path is empty and every run is left to run_child with that
// path.
const std::string program = std::getenv("IMG2SCREEN_EXE") ? std::getenv("IMG2SCREEN_EXE") : "";
const std::string logo = std::string(BMP2SCREEN_FIXTURES) + "/logo.png";

Outcome img2screen(std::vector<std::string> args) {
    args.insert(args.begin(), "img2screen");
    return run_child(program, args);
}

// The screen of a P4 PBM of 144 x 40, 1 for ink (black).
Screen pbm_screen(const std::string& pbm) {
    // The P4 header, followed by 18 bytes a row (144 / 8) for 40 rows: 9 + 720 bytes.
    const std::string head = "P4\n144 40\n";
    EXPECT_EQ(pbm.substr(0, head.size()), head);
    EXPECT_EQ(pbm.size(), head.size() + 18 * 40);
    Screen screen(static_cast<std::size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Rows are packed with the leftmost pixel in the high bit. For example, x = 10 is in
            // byte 1 of the row at bit 7 - 2 = 5. The bounds check leaves pixels of a short output
            // at 0 instead of reading past the end.
            std::size_t at = head.size() + static_cast<std::size_t>(y) * 18 + static_cast<std::size_t>(x) / 8;
            if (at < pbm.size()) screen[static_cast<std::size_t>(y) * W + x] = pbm[at] >> (7 - x % 8) & 1;
        }
    return screen;
}

// The settings as the library takes them, from the options' names and values.
Screen library_screen(const std::vector<std::pair<std::string, std::string>>& pairs, Screen screen) {
    // The pairs are applied in their order, so a setting given between two texts applies from that
    // point on, as on the command line. A false result from `set_text_setting` means the value was
    // accepted. Warnings are discarded, and the text is drawn on this copy of the screen.
    TextSettings settings;
    for (const auto& [name, value] : pairs) EXPECT_FALSE(set_text_setting(settings, name, value)) << name;
    EXPECT_FALSE(draw_text(screen, settings, [](std::string_view) {}));
    return screen;
}

// Each pair becomes two words, "--name" and then the value, in the same order as for the library.
std::vector<std::string> options_of(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<std::string> args;
    for (const auto& [name, value] : pairs) args.insert(args.end(), {"--" + name, value});
    return args;
}

TEST(Img2screenText, TextAloneIsTheLibrarysScreen) {
    // The second case changes font, alignment, place and mode between its two lines, so the order
    // of options matters for the result.
    std::vector<std::pair<std::string, std::string>> cases[] = {
        {{"text", "Help desk"}, {"text", "4410"}, {"font", "spleen-8x16"}},
        {{"font", "fixed-4x6"}, {"text-align", "left"}, {"text-place", "top"}, {"text", "Zoë\nÅsa"},
         {"text-mode", "light-on-dark"}, {"font", "fixed-6x13"}, {"text-align", "right"}, {"text-place", "bottom"},
         {"text", "€ 12,50"}, {"text-mode", "band"}},
        {{"text-place", "20"}, {"text", "row twenty"}},
    };
    for (const auto& pairs : cases) {
        std::vector<std::string> args = options_of(pairs);
        args.push_back("--pbm");
        Outcome outcome = img2screen(args);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        Screen screen = pbm_screen(outcome.out);
        // The program's screen must equal the library's screen drawn on a blank one. The next
        // check rules out both being blank.
        EXPECT_EQ(screen, library_screen(pairs, Screen(static_cast<std::size_t>(W) * H, 0)));
        EXPECT_NE(screen, Screen(static_cast<std::size_t>(W) * H, 0));
    }
    // The document of the same screen.
    Outcome document = img2screen({"--text", "Hi"});
    ASSERT_EQ(document.status, 0) << document.err;
    EXPECT_NE(document.out.find("<KivrelIPPhoneImageScreen>"), std::string::npos);
}

TEST(Img2screenText, TextOverAPictureIsSetOnTheFittedScreen) {
    // The picture fitted and dithered without text, then with a band of text:
    // the same but for the band, which holds the text as the library sets it.
    Outcome plain = img2screen({"--dither", "floyd-steinberg", "--pbm", logo});
    ASSERT_EQ(plain.status, 0) << plain.err;
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"text", "Welcome"}, {"font", "spleen-8x16"}, {"text-place", "bottom"}, {"text-mode", "band"}};
    std::vector<std::string> args = options_of(pairs);
    args.insert(args.end(), {"--dither", "floyd-steinberg", "--pbm", logo});
    Outcome texted = img2screen(args);
    ASSERT_EQ(texted.status, 0) << texted.err;
    // The library draws on the program's own screen without text, so any difference outside the
    // band also fails.
    EXPECT_EQ(pbm_screen(texted.out), library_screen(pairs, pbm_screen(plain.out)));
    EXPECT_NE(texted.out, plain.out);
}

TEST(Img2screenText, RefusalsAndWarningsGoToStandardError) {
    // For each case: the exit status, the exact standard error, and whether anything appears on
    // standard output. Refusals exit 1 and write nothing on standard output. Warnings exit 0, and
    // the screen is still written.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
        bool output;
    } cases[] = {
        {{"--font", "spleen-5x8", "--text", "Жар", logo}, 1,
         "img2screen: text line 1: the font spleen-5x8 has no character U+0416\n", false},
        // A combining mark and the soft hyphen, which the fonts' files hold.
        {{"--font", "fixed-6x13", "--text", "\u0410\u0483"}, 1,
         "img2screen: text line 1: the font fixed-6x13 has no character U+0483\n", false},
        {{"--font", "spleen-5x8", "--text", "soft\u00adhyphen"}, 1,
         "img2screen: text line 1: the font spleen-5x8 has no character U+00AD\n", false},
        // The row takes a sign as every whole number does, and only one.
        {{"--text", "x", "--text-place", "+-5"}, 1,
         "img2screen: text-place \"+-5\" is not one of top, middle, bottom, or a row: a whole number from 0 to 39\n"
         "Try 'img2screen --help' for more information.\n",
         false},
        {{"--text", "x", "--text-place", "+5"}, 0, "", true},
        {{"--text", "a\xff"}, 1,
         "img2screen: the text is not UTF-8: byte 2 is not part of a character\n"
         "Try 'img2screen --help' for more information.\n",
         false},
        {{"--font", "spleen-8x16"}, 1,
         "img2screen: --font is for text, and no --text is given\nTry 'img2screen --help' for more information.\n",
         false},
        {{"--text-align", "middle", "--text", "x"}, 1,
         "img2screen: text-align \"middle\" is not one of left, center, right\n"
         "Try 'img2screen --help' for more information.\n",
         false},
        {{"--text"}, 1,
         "img2screen: --text needs a value: text in UTF-8\nTry 'img2screen --help' for more information.\n", false},
        {{"--text", std::string(25, 'W')}, 0, "img2screen: warning: text line 1 is 6 pixels wider than the screen, and is cut\n",
         true},
        {{"--text", "low", "--text-place", "35", logo}, 0,
         "img2screen: " + logo + ": warning: text line 1 is 5 pixels below the bottom of the screen, and is cut\n", true},
    };
    // The first argument is printed with the status and output checks to tell the cases apart.
    for (const auto& c : cases) {
        Outcome outcome = img2screen(c.args);
        EXPECT_EQ(outcome.status, c.status) << c.args[0];
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.out.empty(), !c.output) << c.args[0];
    }
}

// The text settings are looked for in the help that the process prints, with the font name as an
// example of what --font takes.
TEST(Img2screenText, HelpListsTheTextSettings) {
    Outcome help = img2screen({"--help"});
    ASSERT_EQ(help.status, 0);
    for (const TextSetting& setting : text_settings())
        EXPECT_NE(help.out.find("  --" + std::string(setting.name) + "="), std::string::npos) << setting.name;
    EXPECT_NE(help.out.find("spleen-8x16"), std::string::npos);
}

}  // namespace
