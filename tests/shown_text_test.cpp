// How a message shows text that came from the input.
#include "base/shown_text.h"

#include <gtest/gtest.h>

#include <string>

using bmp2screen::shown_text;
using bmp2screen::whole;

TEST(ShownText, EscapesWhatCouldForgeALineAndCutsLongValues) {
    const struct {
        std::string text;
        std::size_t most;
        std::string shown;
    } cases[] = {
        {"logo.bmp", 40, "logo.bmp"},
        {"", 40, ""},
        {"\nscreen2bmp: logo.xml: converted\n", 40, "\\nscreen2bmp: logo.xml: converted\\n"},
        {"a\rb\tc\x1B[2K\x7F", 40, "a\\rb\\tc\\x1B[2K\\x7F"},
        {"caf\xC3\xA9 \xE2\x96\x80 \xF0\x9F\x98\x80", 40,
         "caf\xC3\xA9 \xE2\x96\x80 \xF0\x9F\x98\x80"},  // printable UTF-8
        {"\xC2\x85|\xE2\x80\xA8|\xE2\x80\xAE|\xE2\x81\xA6", 40, "\\u0085|\\u2028|\\u202E|\\u2066"},
        // Characters that show nothing, which could hide a part of a name.
        {"a\xC2\xAD|\xE2\x80\x8B|\xE2\x81\xA0|\xEF\xBB\xBF|\xE1\xA0\x8E|\xF3\xA0\x80\x81|\xF3\xA0\x81\xBF", 40,
         "a\\u00AD|\\u200B|\\u2060|\\uFEFF|\\u180E|\\U000E0001|\\U000E007F"},
        {"\xFF\xC3|\xC0\x80|\xED\xA0\x80", 40, "\\xFF\\xC3|\\xC0\\x80|\\xED\\xA0\\x80"},  // not UTF-8
        {std::string(41, '7'), 40, std::string(40, '7') + "\xE2\x80\xA6"},
        {std::string(40, '7'), 40, std::string(40, '7')},
        {std::string(400000, '7'), 40, std::string(40, '7') + "\xE2\x80\xA6"},
        // Characters are counted, not bytes, and never cut in two.
        {std::string(3, 'x') + "\xC3\xA9\xC3\xA9", 4, "xxx\xC3\xA9\xE2\x80\xA6"},
        {std::string(5, '\n'), 3, "\\n\\n\\n\xE2\x80\xA6"},
        {std::string(300, 'p') + "\n", whole, std::string(300, 'p') + "\\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        EXPECT_EQ(shown_text(c.text, c.most), c.shown);
    }
    EXPECT_EQ(shown_text(std::string(100, 'z')), std::string(bmp2screen::shown_characters, 'z') + "\xE2\x80\xA6");
}
