// Reading documents back: what is accepted, what is refused and why, and the
// round trip with the converter.
#include "screen/screen_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "bitmap/bitmap_writer.h"
#include "bitmap/mono_bitmap.h"
#include "screen/image_screen.h"
#include "test_support.h"

using namespace bmp2screen;
using namespace testing_support;

namespace {

// Pairs the outcome of one read with every warning the reader gave during it, so a case can check
// both together.
struct Read {
    Result<MonoBitmap> result;
    // Every warning the sink received, joined in the order it came, with no separator added; an
    // empty string means the read gave no warning.
    std::string warnings;
};

// Reads `text` as a whole document named "doc.xml", so each message starts "doc.xml:" and its
// line. It asks for padded rows and the bitmap-file limit, so results match what the converter
// back to bitmap gets.
Read read_document(std::string_view text) {
    std::string warnings;
    // Rows for a bitmap file, within its limit, as screen2bmp reads them for one.
    auto result =
        read_image_screen(std::span(text.data(), text.size()), "doc.xml", [&](std::string_view w) { warnings += w; },
                          RowStride::padded, {bmp_pixel_bytes_most, too_large_for_bmp});
    // The warnings string is returned by value, so the lambda that captured it by reference is
    // gone before anyone reads it.
    return {std::move(result), warnings};
}

// The picture a bitmap holds, ink as '#', from the stored bits alone.
Picture picture_of(const MonoBitmap& b) {
    // Draws row r from the top of the picture. A bottom-up bitmap keeps its top row last, so for a
    // 9-row bottom-up bitmap r = 0 reads stored row 8.
    return draw(b.width, b.height, [&](int x, int r) {
        const auto y = static_cast<std::size_t>(b.top_down ? r : b.height - 1 - r);
        // Bits run most significant first, so x = 9 reads byte 1 at shift 6. A clear bit is ink,
        // the opposite of the screen text, where the diagonal's 0x92 sets rows 0, 3 and 6 of
        // column 0.
        return (b.pixels.data[y * b.row_stride + static_cast<std::size_t>(x) / 8] >> (7 - x % 8) & 1) == 0;
    });
}

// Encodes a bitmap back to screen text, so a read can be checked against the exact document that
// produced it.
std::string encode(const MonoBitmap& b) {
    const auto screen = encode_image_screen(b);
    EXPECT_TRUE(screen.ok());
    return std::string(screen.value().view());
}

// 3 x 9, ink where the column is the row mod 3: "920049002480".
const Picture diagonal = draw(3, 9, [](int x, int y) { return x == y % 3; });

}  // namespace

// Every spelling in the table is the 3 x 9 diagonal written another way. Each must read with no
// warning and give the same picture.
TEST(ScreenReader, AcceptsWhatAPersonOrAnotherToolMayWrite) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"as the converter writes it", document(9, 3, "920049002480")},
        {"XML declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + document(9, 3, "920049002480")},
        {"byte order mark", "\xEF\xBB\xBF" + document(9, 3, "920049002480")},
        {"comments everywhere",
         "<!-- a -->\n<KivrelIPPhoneImageScreen><!-- b --><Image height=\"9\" width=\"3\">9200<!-- c -->49002480"
         "</Image><!-- d --></KivrelIPPhoneImageScreen>\n<!-- e -->"},
        {"indented, hex over lines, CR LF",
         "<KivrelIPPhoneImageScreen>\r\n  <Image height=\"9\" width=\"3\">\r\n    9200\r\n    4900\r\n\t2480\r\n  "
         "</Image>\r\n</KivrelIPPhoneImageScreen>\r\n"},
        {"attributes in the other order, single quotes",
         "<KivrelIPPhoneImageScreen><Image width='3' height='9'>920049002480</Image></KivrelIPPhoneImageScreen>"},
        {"CDATA text",
         "<KivrelIPPhoneImageScreen><Image height=\"9\" width=\"3\">92<![CDATA[0049]]>002480</Image>"
         "</KivrelIPPhoneImageScreen>"},
        {"leading zeros",
         "<KivrelIPPhoneImageScreen><Image height=\"009\" width=\"03\">920049002480</Image>"
         "</KivrelIPPhoneImageScreen>"},
        {"character references, decimal and hex",
         "<KivrelIPPhoneImageScreen><Image height=\"9\" width=\"3\">&#57;2&#x30;&#48;49002480</Image>"
         "</KivrelIPPhoneImageScreen>"},
        {"a declaration of another version 1", "<?xml version='1.1'?>" + document(9, 3, "920049002480")},
        {"UTF-8 declared in lower case", "<?xml version='1.0' encoding='utf-8'?>" + document(9, 3, "920049002480")},
        {"ISO-8859-1, a byte above 127 in a comment",
         "<?xml version='1.0' encoding='ISO-8859-1'?><!-- \xE9 -->" + document(9, 3, "920049002480")},
        {"a digit pair split by a comment",
         "<KivrelIPPhoneImageScreen><Image height=\"9\" width=\"3\">92004<!-- x -->9002480</Image>"
         "</KivrelIPPhoneImageScreen>"},
    };
    // ASSERT ends the whole test at the first case that is refused, and SCOPED_TRACE names that
    // case in the report.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = read_document(c.text);
        ASSERT_TRUE(r.result.ok()) << r.result.failure().message;
        EXPECT_EQ(r.warnings, "");
        EXPECT_EQ(picture_of(r.result.value()), diagonal);
    }
    // Upper case decodes like lower case.
    const Read upper = read_document(document(8, 4, "FFAB0c3D"));
    ASSERT_TRUE(upper.result.ok()) << upper.result.failure().message;
    // Eight rows make one byte per column, so "FFAB0c3D" is four columns. The encoder writes lower
    // case, so equal output shows the mixed-case digits gave the same bits.
    EXPECT_EQ(encode(upper.result.value()), document(8, 4, "ffab0c3d"));
}

// Each malformed document must be refused with exactly the message given: the name, the line the
// fault is on, and its cause.
TEST(ScreenReader, RefusesWhatIsNotAnImageScreenSayingWhereAndWhy) {
    const auto image = [](std::string attributes, std::string text) {
        return "<KivrelIPPhoneImageScreen>\n<Image " + attributes + ">" + text +
               "</Image>\n</KivrelIPPhoneImageScreen>\n";
    };
    // Height 9 and width 3: three columns of two bytes each, so the text needs 12 hex digits.
    const std::string size = "height=\"9\" width=\"3\"";
    const struct {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"empty", "", "doc.xml:1: not well-formed XML: the document ends before its root element does\n"},
        {"not XML at all", "hello", "doc.xml:1: not well-formed XML: markup or text where XML allows none\n"},
        {"unclosed root", "<KivrelIPPhoneImageScreen>\n<Image height=\"9\" width=\"3\">920049002480</Image>\n",
         "doc.xml:3: not well-formed XML: the document ends before its root element does\n"},
        {"mismatched tags",
         "<KivrelIPPhoneImageScreen>\n<Image height=\"9\" width=\"3\">920049002480</Imag>\n"
         "</KivrelIPPhoneImageScreen>\n",
         "doc.xml:2: not well-formed XML: an end tag that does not match the element it closes\n"},
        {"NUL byte", image(size, "9200\n49" + std::string(1, '\0') + "002480"),
         "doc.xml:3: not well-formed XML: a character or markup that XML does not allow here\n"},
        {"two roots", document(9, 3, "920049002480") + "<KivrelIPPhoneImageScreen/>\n",
         "doc.xml:4: not well-formed XML: text or markup after the root element\n"},
        {"text after the root", document(9, 3, "920049002480") + "trailing",
         "doc.xml:4: not well-formed XML: text or markup after the root element\n"},
        {"other root", "<ImageScreen>\n<Image height=\"9\" width=\"3\">920049002480</Image>\n</ImageScreen>\n",
         "doc.xml:1: the root element is <ImageScreen>, not <KivrelIPPhoneImageScreen>\n"},
        {"attribute on the root", "<KivrelIPPhoneImageScreen Beep=\"yes\"/>",
         "doc.xml:1: unexpected attribute Beep on <KivrelIPPhoneImageScreen>\n"},
        {"no Image", "<KivrelIPPhoneImageScreen>\n</KivrelIPPhoneImageScreen>\n", "doc.xml:1: no <Image> element\n"},
        {"two Images",
         "<KivrelIPPhoneImageScreen>\n<Image height=\"9\" width=\"3\">920049002480</Image>\n"
         "<Image height=\"9\" width=\"3\">920049002480</Image>\n</KivrelIPPhoneImageScreen>\n",
         "doc.xml:3: more than one <Image> element\n"},
        {"other element", "<KivrelIPPhoneImageScreen>\n<Title>Hi</Title>\n</KivrelIPPhoneImageScreen>\n",
         "doc.xml:2: unexpected element <Title> in <KivrelIPPhoneImageScreen>\n"},
        {"text beside Image",
         "<KivrelIPPhoneImageScreen>\nhi<Image height=\"9\" width=\"3\">920049002480</Image>\n"
         "</KivrelIPPhoneImageScreen>\n",
         "doc.xml:2: unexpected text in <KivrelIPPhoneImageScreen>\n"},
        {"element in Image", image(size, "9200<b/>49002480"), "doc.xml:2: unexpected element <b> in <Image>\n"},
        {"other attribute", image(size + " x=\"0\"", "920049002480"), "doc.xml:2: unexpected attribute x on <Image>\n"},
        {"repeated attribute", image(size + " width=\"3\"", "920049002480"),
         "doc.xml:2: not well-formed XML: an attribute given twice\n"},
        {"no height", image("width=\"3\"", "920049002480"), "doc.xml:2: <Image> has no height attribute\n"},
        {"no width", image("height=\"9\"", "920049002480"), "doc.xml:2: <Image> has no width attribute\n"},
        {"height 0", image("height=\"0\" width=\"3\"", ""),
         "doc.xml:2: height \"0\" is not a whole number from 1 to 2147483647\n"},
        {"width too large", image("height=\"9\" width=\"2147483648\"", ""),
         "doc.xml:2: width \"2147483648\" is not a whole number from 1 to 2147483647\n"},
        {"signed", image("height=\"+9\" width=\"3\"", ""),
         "doc.xml:2: height \"+9\" is not a whole number from 1 to 2147483647\n"},
        {"spaces", image("height=\" 9\" width=\"3\"", ""),
         "doc.xml:2: height \" 9\" is not a whole number from 1 to 2147483647\n"},
        {"empty", image("height=\"9\" width=\"\"", ""),
         "doc.xml:2: width \"\" is not a whole number from 1 to 2147483647\n"},
        {"not a digit", image(size, "9200\n4900\n248g"), "doc.xml:4: 'g' in the <Image> text is not a hex digit\n"},
        {"not a digit after a comment over lines", image(size, "9200<!-- a\nb -->\n49<![CDATA[\n00]]>\n248g"),
         "doc.xml:6: 'g' in the <Image> text is not a hex digit\n"},
        {"a byte outside ASCII", image(size, "9200\xC3\xA9"),
         "doc.xml:2: byte 0xC3 in the <Image> text is not a hex digit\n"},
        {"a lone ampersand", image(size, "92&0049002480"),
         "doc.xml:2: not well-formed XML: a character or markup that XML does not allow here\n"},
        {"a reference to an undefined entity", image(size, "92&zero;049002480"),
         "doc.xml:2: not well-formed XML: a reference to an entity that is not defined\n"},
        {"a character reference to a character that is no digit", image(size, "\n&#x67;20049002480"),
         "doc.xml:3: 'g' in the <Image> text is not a hex digit\n"},
        {"an escaped ampersand", image(size, "92&amp;0049002480"),
         "doc.xml:2: '&' in the <Image> text is not a hex digit\n"},
        {"odd digit count", image(size, "92004900248"),
         "doc.xml:2: the <Image> text has an odd number of hex digits (11)\n"},
        {"too few digits", image(size, "9200490024"),
         "doc.xml:2: the <Image> text has 10 hex digits, but a 3 x 9 picture needs 12\n"},
        {"too many digits", image(size, "92004900248000"),
         "doc.xml:2: the <Image> text has 14 hex digits, but a 3 x 9 picture needs 12\n"},
        {"no text", image(size, ""), "doc.xml:2: the <Image> text has 0 hex digits, but a 3 x 9 picture needs 12\n"},
    };
    // Unlike the accepting table, each case here only needs to be refused with its own message. It
    // does not matter which step of the reader refuses it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = read_document(c.text);
        ASSERT_FALSE(r.result.ok());
        // The whole message is compared, newline included, so any change to wording, name or line
        // shows up.
        EXPECT_EQ(r.result.failure().message, c.message);
    }
}

TEST(ScreenReader, RefusesADocumentTypeAtTheLineItStartsOn) {
    // expat reports a declaration only where its name or its subset ends.
    const struct {
        std::string text;
        int line;
    } cases[] = {
        {"\n<!DOCTYPE KivrelIPPhoneImageScreen\n\n[\n<!ENTITY a \"b\">\n]><KivrelIPPhoneImageScreen/>", 2},
        {"\n<!DOCTYPE\n\nKivrelIPPhoneImageScreen\nSYSTEM\n\n\"x\"><KivrelIPPhoneImageScreen/>", 2},
        {"<!-- a\n -->\r\n<!DOCTYPE x\n><x/>", 3},
        {"<?xml version=\"1.0\"?>\r\r<?pi a\nb?>\n\n<!DOCTYPE x\n[]><x/>", 6},
        {"<!DOCTYPE x\n\n><x/>", 1},
    };
    for (const auto& c : cases) {
        const Read r = read_document(c.text);
        ASSERT_FALSE(r.result.ok()) << c.text;
        const std::string& message = r.result.failure().message;
        // Drops the name and first colon, so the comparison starts at the line number.
        EXPECT_EQ(message.substr(message.find(':') + 1),
                  std::to_string(c.line) + ": a document type declaration is not accepted\n")
            << c.text;
    }
}

// Both documents carry a DOCTYPE whose entities would be costly or external to resolve. Each must
// be refused at the declaration within 100 ms, so nothing in the subset may be expanded or loaded.
TEST(ScreenReader, RefusesDocumentTypesQuicklyWithoutExpandingOrFetching) {
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    // Entity lolN refers to lol(N-1) ten times, and lol1 refers to lol ten times. So &lol9; would
    // stand for 10^9 copies of "lol" if it were expanded.
    for (int i = 1; i < 10; ++i) {
        // Appended piece by piece: GCC 12 for i686 warns falsely (-Wrestrict) on "..." + std::string.
        laughs.append("<!ENTITY lol").append(std::to_string(i)).append(" \"");
        // For i = 1 the suffix is empty, so lol1 refers to the base entity lol.
        const std::string inner = i == 1 ? std::string() : std::to_string(i - 1);
        for (int j = 0; j < 10; ++j) laughs.append("&lol").append(inner).append(";");
        laughs += "\">\n";
    }
    laughs +=
        "]>\n<KivrelIPPhoneImageScreen><Image height=\"9\" width=\"3\">&lol9;</Image></KivrelIPPhoneImageScreen>\n";
    // The entity names a SYSTEM file. A read that resolved it would have to open that file, so the
    // refusal must come first.
    const std::string external =
        "<!DOCTYPE KivrelIPPhoneImageScreen [<!ENTITY hex SYSTEM \"file:///etc/passwd\">]>\n"
        "<KivrelIPPhoneImageScreen><Image height=\"9\" width=\"3\">&hex;</Image></KivrelIPPhoneImageScreen>\n";
    for (const std::string& text : {laughs, external}) {
        const auto started = std::chrono::steady_clock::now();
        const Read r = read_document(text);
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(r.result.ok());
        // Line numbers differ between the two documents, so only the text after the first ": " is
        // compared.
        EXPECT_EQ(r.result.failure().message.substr(r.result.failure().message.find(": ") + 2),
                  "a document type declaration is not accepted\n");
        // Expanding lol9 even partly would go far past this bound, so the time limit stands for
        // "nothing expanded".
        EXPECT_LT(took, std::chrono::milliseconds(100));
    }
}

// Only the last byte of each column holds bits below the picture, and it holds seven of them. Col
// 0's second byte 0x7f sets all seven and col 1's 0x01 sets one. Their top bits, row 8, are still
// clear, so the picture is unchanged.
TEST(ScreenReader, SetPadBitsDecodeAsNothingWithAWarning) {
    // 3 x 9: the second byte of each column has seven pad bits.
    const Read r = read_document(document(9, 3, "927f49012480"));
    ASSERT_TRUE(r.result.ok());
    // Two columns carry set pad bits, yet the expected warnings hold a single line, so the reader
    // warns once per document, not once per column.
    EXPECT_EQ(r.warnings, "doc.xml: bits set below the picture, in the last byte of a column, are left out\n");
    EXPECT_EQ(picture_of(r.result.value()), diagonal);
    EXPECT_EQ(read_document(document(9, 3, "920049002480")).warnings, "");
    // Eight rows fill the byte exactly, so even all ink (0xff) has no pad bits and gives no
    // warning.
    EXPECT_EQ(read_document(document(8, 3, "ffffff")).warnings, "");  // no pad bits at all
}

// Round trip: random pictures go through a BMP file and the bitmap reader, then are encoded, read
// back and encoded again. Both pictures and both documents must match.
TEST(ScreenReader, GivesBackTheBitmapTheConverterRead) {
    // Every size from 1 x 1 to 40 x 40, then wide and tall ones, each with
    // random ink, through bitmaps of both row orders and odd strides.
    std::mt19937 rng(7);
    std::vector<std::pair<int, int>> sizes;
    // Heights step by (w % 3) + 1: every height for w = 3, every second for w = 1 and every third
    // for w = 2. That keeps the 1..40 range covered with fewer cases.
    for (int w = 1; w <= 40; ++w)
        for (int h = 1; h <= 40; h += (w % 3) + 1) sizes.emplace_back(w, h);
    // Past a tile of 512 columns by 512 rows, and partial ones, for the wide paths.
    sizes.insert(sizes.end(), {{1000, 3}, {3, 1000}, {257, 129}, {144, 40}, {600, 300}, {1030, 136}, {512, 1040}});
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const Picture picture = draw(w, h, [&](int, int) { return rng() % 3 == 0; });
        const bool top_down = rng() % 2 == 0;
        BmpFields fields;
        fields.width = w;
        // A negative BMP height marks rows stored top row first.
        fields.height = top_down ? -h : h;
        // `least` is the bytes a row needs and `padded` rounds that up to 4 bytes. For w = 9,
        // least is 2, padded is 4, and the stride drawn is 2, 3 or 4.
        const std::size_t least = (static_cast<std::size_t>(w) + 7) / 8,
                          padded = (static_cast<std::size_t>(w) + 31) / 32 * 4;
        const std::size_t stride = least + rng() % (padded - least + 1);
        fields.pixels = store_rows(picture, top_down, stride, 0x5A);
        // The image size is set to the exact byte count of the stored rows.
        fields.size_image = static_cast<std::uint32_t>(fields.pixels.size());
        // The bitmap reader's warnings are dropped here; only the read's success is checked.
        const auto bitmap = read_mono_bitmap(build_bmp(fields), "in.bmp", [](std::string_view) {});
        ASSERT_TRUE(bitmap.ok());
        const std::string doc = encode(bitmap.value());

        const Read back = read_document(doc);
        ASSERT_TRUE(back.result.ok()) << back.result.failure().message;
        EXPECT_EQ(back.warnings, "");
        EXPECT_EQ(picture_of(back.result.value()), picture);
        // Whatever the source bitmap's order, the screen reader gives rows bottom-up at the 4-byte
        // stride, e.g. 4 bytes for w = 9.
        EXPECT_FALSE(back.result.value().top_down);
        EXPECT_EQ(back.result.value().row_stride, (static_cast<std::uint32_t>(w) + 31) / 32 * 4);
        // Encoding the read-back bitmap must give the same text, byte for byte, as the document it
        // came from.
        EXPECT_EQ(encode(back.result.value()), doc);
    }
}

// The overloads that take a path use that path as the name in messages, both for a refused
// document and for a file that cannot be opened.
TEST(ScreenReader, FileAndStandardNamesInMessages) {
    const std::string path =
        write_temp_file(::testing::TempDir() + "screen.xml", std::vector<std::uint8_t>{'<', 'a', '/', '>'});
    auto r = read_image_screen(path, [](std::string_view) {});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.failure().message, path + ":1: the root element is <a>, not <KivrelIPPhoneImageScreen>\n");
    // The file is removed only after the checks above; if an ASSERT fails first, it stays in the
    // temp directory.
    std::remove(path.c_str());

    // The name includes a space and must appear unchanged in the message.
    const std::string missing = ::testing::TempDir() + "no such.xml";
    auto none = read_image_screen(missing, [](std::string_view) {});
    ASSERT_FALSE(none.ok());
    // A file that cannot be opened gives no line number, only the name and the cause.
    EXPECT_EQ(none.failure().message, missing + ": cannot open the file\n");
}

namespace {

// The diagonal's document with `before` ahead of the root, `inside` just
// inside it and `between` splitting its hex text.
std::string diagonal_with(const std::string& before, const std::string& inside, const std::string& between) {
    // Whatever the three pieces hold, the rest is the 3 x 9 diagonal on one line. An accepted case
    // therefore reads back as `diagonal`, and a fault in any piece lands on the line its newlines
    // give.
    return before + "<KivrelIPPhoneImageScreen>" + inside + "<Image height=\"9\" width=\"3\">920049" + between +
           "002480</Image></KivrelIPPhoneImageScreen>\n";
}

}  // namespace

// Comments, processing instructions, the XML declaration and the byte order mark must follow XML's
// rules. Where they break them, the reader reports the line and cause.
TEST(ScreenReader, ChecksCommentsAndProcessingInstructionsAsXmlDoes) {
    const struct {
        const char* what;
        std::string text;
        const char* message;  // null: accepted
    } cases[] = {
        {"comments and instructions wherever they may stand",
         diagonal_with("<?xml version=\"1.0\"?>\n<!-- a - b -->\n<?xml-stylesheet href=\"a.css\"?>\n",
                       "<!----><?app data with ? and > in it?>", "<?app?><!-- ->- -->"),
         nullptr},
        {"a full declaration", diagonal_with("<?xml version='1.1' encoding=\"UTF-8\" standalone='no' ?>", "", ""),
         nullptr},
        {"a declaration after a byte order mark", diagonal_with("\xEF\xBB\xBF<?xml version=\"1.0\"?>", "", ""),
         nullptr},
        {"tab, line feed and carriage return in a comment", diagonal_with("<!--\t\n\r-->", "", ""), nullptr},
        {"-- inside a comment", diagonal_with("<!-- a -- b -->", "", ""),
         "doc.xml:1: not well-formed XML: a character or markup that XML does not allow here\n"},
        {"a comment ending in --->", diagonal_with("\n<!-- a --->", "", ""),
         "doc.xml:2: not well-formed XML: a character or markup that XML does not allow here\n"},
        {"a control character in a comment", diagonal_with("", "<!-- a \x01 -->", ""),
         "doc.xml:1: not well-formed XML: a character or markup that XML does not allow here\n"},
        {"a control character in an instruction", diagonal_with("", "", "<?app \x1f?>"),
         "doc.xml:1: not well-formed XML: a character or markup that XML does not allow here\n"},
        {"a declaration after a line feed", diagonal_with("\n<?xml version=\"1.0\"?>", "", ""),
         "doc.xml:2: not well-formed XML: an XML declaration may stand only at the very start of the document\n"},
        {"a declaration after a comment", diagonal_with("<!-- a --><?xml version=\"1.0\"?>", "", ""),
         "doc.xml:1: not well-formed XML: an XML declaration may stand only at the very start of the document\n"},
        {"a declaration inside the root", diagonal_with("", "\n<?xml version=\"1.0\"?>", ""),
         "doc.xml:2: not well-formed XML: an XML declaration may stand only at the very start of the document\n"},
        {"a declaration between hex digits", diagonal_with("", "", "\n\n<?xml version=\"1.0\"?>"),
         "doc.xml:3: not well-formed XML: an XML declaration may stand only at the very start of the document\n"},
        {"a declaration of garbage", diagonal_with("<?xml garbage?>", "", ""),
         "doc.xml:1: not well-formed XML: the XML declaration must give version=\"1.x\", then, if at all, encoding "
         "and standalone\n"},
        {"a declaration without version", diagonal_with("<?xml encoding=\"UTF-8\"?>", "", ""),
         "doc.xml:1: not well-formed XML: the XML declaration must give version=\"1.x\", then, if at all, encoding "
         "and standalone\n"},
        {"a declaration out of order",
         diagonal_with("<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?>", "", ""),
         "doc.xml:1: not well-formed XML: the XML declaration must give version=\"1.x\", then, if at all, encoding "
         "and standalone\n"},
        {"a declaration of version 2", diagonal_with("\n<!-- a -->", "", "").insert(0, "<?xml\nversion=\"2.0\"?>"),
         "doc.xml:1: not well-formed XML: the XML declaration must give version=\"1.x\", then, if at all, encoding "
         "and standalone\n"},
        {"a declaration of version 10", diagonal_with("<?xml version='10'?>", "", ""),
         "doc.xml:1: not well-formed XML: the XML declaration must give version=\"1.x\", then, if at all, encoding "
         "and standalone\n"},
        {"a declaration of an encoding nothing here reads",
         diagonal_with("<?xml version='1.0' encoding='EBCDIC-US'?>", "", ""),
         "doc.xml:1: the encoding EBCDIC-US is not read here: a document may be UTF-8, UTF-16, ISO-8859-1 or "
         "US-ASCII\n"},
        {"UTF-8 declaring UTF-16", diagonal_with("<?xml version='1.0' encoding='UTF-16'?>", "", ""),
         "doc.xml:1: not well-formed XML: the encoding that the XML declaration gives is not the one the document is "
         "in\n"},
        {"two byte order marks", diagonal_with("\xEF\xBB\xBF\xEF\xBB\xBF", "", ""),
         "doc.xml:1: not well-formed XML: a character or markup that XML does not allow here\n"},
        {"a byte order mark after the declaration", diagonal_with("<?xml version='1.0'?>\xEF\xBB\xBF", "", ""),
         "doc.xml:1: not well-formed XML: a character or markup that XML does not allow here\n"},
        {"invalid UTF-8 in a comment", diagonal_with("<!-- \xFF -->", "", ""),
         "doc.xml:1: not well-formed XML: a character or markup that XML does not allow here\n"},
        {"U+FFFE in a comment", diagonal_with("<!-- \xEF\xBF\xBE -->", "", ""),
         "doc.xml:1: not well-formed XML: a character or markup that XML does not allow here\n"},
        {"a surrogate in a comment", diagonal_with("\n<!-- \xED\xA0\x80 -->", "", ""),
         "doc.xml:2: not well-formed XML: a character or markup that XML does not allow here\n"},
        {"no name character in an instruction's target", diagonal_with("<?p\xC2\x85i x?>", "", ""),
         "doc.xml:1: not well-formed XML: a character or markup that XML does not allow here\n"},
        {"a declaration without ?>", "<?xml version=\"1.0\"",
         "doc.xml:1: not well-formed XML: the document ends inside markup\n"},
        {"a declaration in mixed case", diagonal_with("<?XmL version=\"1.0\"?>", "", ""),
         "doc.xml:1: not well-formed XML: a character or markup that XML does not allow here\n"},
        {"a mixed-case declaration inside the root", diagonal_with("", "<?XML version=\"1.0\"?>", ""),
         "doc.xml:1: not well-formed XML: a character or markup that XML does not allow here\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = read_document(c.text);
        // A null message marks a case that must be accepted and read as the diagonal.
        if (!c.message) {
            ASSERT_TRUE(r.result.ok()) << r.result.failure().message;
            EXPECT_EQ(picture_of(r.result.value()), diagonal);
        } else {
            ASSERT_FALSE(r.result.ok());
            EXPECT_EQ(r.result.failure().message, c.message);
        }
    }
}

// Each fault is tried with LF, CR LF and lone CR line ends, placed at every spot in the markup
// where a line break may stand. The reported line must always be that of the character '@' marks.
TEST(ScreenReader, LinesCountTheCharacterBlamedWhateverEndsANameOrALine) {
    // '~' stands wherever a line may end inside the markup, '@' just before
    // the character that the message blames.
    const struct {
        const char* what;
        std::string text;
        const char* message;
    } faults[] = {
        {"a digit that is not hex",
         "<KivrelIPPhoneImageScreen~>~<Image~height~=~\"9\"~width~=~\"3\"~>9200~4900~248@z</Image~>~"
         "</KivrelIPPhoneImageScreen~>~",
         "'z' in the <Image> text is not a hex digit"},
        {"a height that is no number",
         "<KivrelIPPhoneImageScreen~>~<Image~width~=~\"3\"~@height~=~\"x\"~>920049002480</Image~>~"
         "</KivrelIPPhoneImageScreen~>",
         "height \"x\" is not a whole number from 1 to 2147483647"},
        {"an unexpected attribute",
         "<KivrelIPPhoneImageScreen~>~<Image~height~=~\"9\"~width~=~\"3\"~@x~=~\"0\"~>920049002480</Image~>~"
         "</KivrelIPPhoneImageScreen~>",
         "unexpected attribute x on <Image>"},
        {"text beside the Image",
         "<KivrelIPPhoneImageScreen~>~~@hi~<Image~height~=~\"9\"~width~=~\"3\"~>920049002480</Image~>~"
         "</KivrelIPPhoneImageScreen~>",
         "unexpected text in <KivrelIPPhoneImageScreen>"},
        {"text after the root",
         "<KivrelIPPhoneImageScreen~>~<Image~height~=~\"9\"~width~=~\"3\"~>920049002480</Image~>~"
         "</KivrelIPPhoneImageScreen~>~~@trailing~",
         "not well-formed XML: text or markup after the root element"},
        {"an element inside Image",
         "<KivrelIPPhoneImageScreen~>~<Image~height~=~\"9\"~width~=~\"3\"~>9200~<@b~/>~49002480</Image~>~"
         "</KivrelIPPhoneImageScreen~>",
         "unexpected element <b> in <Image>"},
        {"a second Image",
         "<KivrelIPPhoneImageScreen~>~<Image~height~=~\"9\"~width~=~\"3\"~>920049002480</Image~>~<@Image~/>~"
         "</KivrelIPPhoneImageScreen~>",
         "more than one <Image> element"},
        {"a comment with --",
         "<KivrelIPPhoneImageScreen~>~<Image~height~=~\"9\"~width~=~\"3\"~>9200~<!--~a~@--~b~-->~49002480"
         "</Image~>~</KivrelIPPhoneImageScreen~>",
         "not well-formed XML: a character or markup that XML does not allow here"},
        {"a declaration inside the root",
         "<KivrelIPPhoneImageScreen~>~<?@xml version=\"1.0\"?><Image~height~=~\"9\"~width~=~\"3\"~>920049002480"
         "</Image~>~</KivrelIPPhoneImageScreen~>",
         "not well-formed XML: an XML declaration may stand only at the very start of the document"},
    };
    // Runs every fault once for each of the three line-end styles.
    for (const std::string line_end : {"\n", "\r\n", "\r"}) {
        for (const auto& f : faults) {
            SCOPED_TRACE(std::string(f.what) + (line_end == "\n" ? ", LF" : line_end == "\r" ? ", CR" : ", CR LF"));
            std::string text;
            // Each '~' becomes the current line end, so one template gives all three spellings of
            // the same document.
            for (const char c : std::string(f.text)) text += c == '~' ? line_end : std::string(1, c);
            // Removing the '@' leaves `blamed` as the index of the character the message must
            // blame.
            const std::size_t blamed = text.find('@');
            ASSERT_NE(blamed, std::string::npos);
            text.erase(blamed, 1);
            std::size_t line = 1;
            for (std::size_t i = 0; i < blamed; ++i)
                line += text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n');
            const Read r = read_document(text);
            ASSERT_FALSE(r.result.ok());
            // The expected message is built from the counted line, so it follows whichever
            // line-end style is in use.
            EXPECT_EQ(r.result.failure().message, "doc.xml:" + std::to_string(line) + ": " + f.message + "\n");
        }
    }
}

namespace {

// UTF-16 of a UTF-8 text, with its byte order mark.
std::string utf16(std::string_view utf8, bool big_endian) {
    // Encodes the text as UTF-16 with a byte order mark first, in the byte order chosen. The input
    // must be valid UTF-8; lead bytes alone decide each sequence's length.
    std::string out;
    // Writes one 16-bit unit, high byte first for big-endian and low byte first otherwise.
    const auto unit = [&](std::uint32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
    };
    unit(0xFEFF);
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // Length from the lead byte: below 0x80 one byte, below 0xE0 two, below 0xF0 three, else
        // four.
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // 0x7F >> n keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        std::uint32_t c = n == 1 ? b : b & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        // Code points above U+FFFF become a surrogate pair. U+1F600 leaves 0xF600 after
        // subtracting 0x10000, giving 0xD83D then 0xDE00.
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

}  // namespace

// UTF-16 in either byte order must be read like UTF-8. The comment holds two-byte, three-byte and
// astral characters to exercise surrogates and non-ASCII decoding.
TEST(ScreenReader, ReadsUtf16AsXmlDoes) {
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<!-- Größe: \u20AC \U0001F600 -->\r\n" +
                             document(9, 3, "920049002480");
    for (const bool big_endian : {false, true}) {
        SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
        const Read r = read_document(utf16(text, big_endian));
        ASSERT_TRUE(r.result.ok()) << r.result.failure().message;
        EXPECT_EQ(r.warnings, "");
        EXPECT_EQ(picture_of(r.result.value()), diagonal);

        // Faults keep their lines, and the UTF-16 itself must be sound.
        const Read bad_digit = read_document(utf16("\r\n\r\n" + document(9, 3, "92004900248g"), big_endian));
        ASSERT_FALSE(bad_digit.result.ok());
        EXPECT_EQ(bad_digit.result.failure().message, "doc.xml:4: 'g' in the <Image> text is not a hex digit\n");
        // One extra byte leaves half a UTF-16 unit at the end, which must be refused rather than
        // dropped.
        const Read odd = read_document(utf16(document(9, 3, "920049002480"), big_endian) + "x");
        ASSERT_FALSE(odd.result.ok());
        EXPECT_EQ(odd.result.failure().message, "doc.xml:4: not well-formed XML: the document ends inside markup\n");
        // U+FEFF after the mark, and a declaration of UTF-8.
        const Read second_mark = read_document(utf16("\uFEFF" + document(9, 3, "920049002480"), big_endian));
        ASSERT_FALSE(second_mark.result.ok());
        EXPECT_EQ(second_mark.result.failure().message,
                  "doc.xml:1: not well-formed XML: a character or markup that XML does not allow here\n");
        // The bytes are UTF-16 but the declaration names UTF-8; the mismatch must be refused.
        const Read declared = read_document(
            utf16("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + document(9, 3, "920049002480"), big_endian));
        ASSERT_FALSE(declared.result.ok());
        EXPECT_EQ(declared.result.failure().message,
                  "doc.xml:1: not well-formed XML: the encoding that the XML declaration gives is not the one the "
                  "document is in\n");
    }
}

// Documents in encodings the reader does not handle must be refused by name. The same message must
// come whether the bytes arrive whole or one at a time.
TEST(ScreenReader, NamesTheEncodingsItDoesNotRead) {
    const std::string doc = document(9, 3, "920049002480");
    const std::string declared = "<?xml version=\"1.0\"?>" + doc;
    const std::string not_read = " is not read here: a document may be UTF-8, UTF-16, ISO-8859-1 or US-ASCII\n";
    const std::string no_mark =
        "doc.xml:1: UTF-16 without a byte order mark, which XML requires of it: save the document as UTF-8, or as "
        "UTF-16 with a byte order mark (Notepad's \"Unicode\")\n";
    // UCS-4 of ASCII text, in byte order `order` (the bytes of 0x000000XX
    // as 1234 numbers them), with or without its mark.
    const auto ucs4 = [](const std::string& ascii, const char* order, bool mark) {
        std::string out;
        const auto put = [&](std::uint32_t c) {
            // Digit k of `order` says byte k of the big-endian value goes at position i. For '<'
            // (0x3C) in "4321", position 0 takes shift 0, so 0x3C comes first, little-endian.
            for (int i = 0; i < 4; ++i) out += static_cast<char>(c >> (8 * (4 - (order[i] - '0'))) & 0xFF);
        };
        if (mark) put(0xFEFF);
        for (const char ch : ascii) put(static_cast<unsigned char>(ch));
        return out;
    };
    // EBCDIC (code page 037) of the declaration's first letters, as xmllint
    // would find it.
    const std::string ebcdic = std::string("\x4C\x6F\xA7\x94\x93\x40", 6) + "rest";
    const struct {
        std::string what, bytes, message;
    } cases[] = {
        {"UCS-4 1234", ucs4(declared, "1234", false), "doc.xml:1: the encoding UCS-4" + not_read},
        {"UCS-4 4321", ucs4(declared, "4321", false), "doc.xml:1: the encoding UCS-4" + not_read},
        {"UCS-4 2143", ucs4(declared, "2143", false), "doc.xml:1: the encoding UCS-4" + not_read},
        {"UCS-4 3412", ucs4(declared, "3412", false), "doc.xml:1: the encoding UCS-4" + not_read},
        {"UCS-4 1234 marked", ucs4(doc, "1234", true), "doc.xml:1: the encoding UCS-4" + not_read},
        {"UCS-4 4321 marked", ucs4(doc, "4321", true), "doc.xml:1: the encoding UCS-4" + not_read},
        {"UCS-4 2143 marked", ucs4(doc, "2143", true), "doc.xml:1: the encoding UCS-4" + not_read},
        {"UCS-4 3412 marked", ucs4(doc, "3412", true), "doc.xml:1: the encoding UCS-4" + not_read},
        {"EBCDIC", ebcdic, "doc.xml:1: the encoding EBCDIC" + not_read},
        // UTF-16 without its mark, declared or not, either way round.
        {"UTF-16LE declared", utf16(declared, false).substr(2), no_mark},
        {"UTF-16BE declared", utf16(declared, true).substr(2), no_mark},
        {"UTF-16LE bare", utf16(doc, false).substr(2), no_mark},
        {"UTF-16BE bare", utf16(" \n" + doc, true).substr(2), no_mark},
        {"UTF-16LE, two bytes", std::string("<\0", 2), no_mark},
        // Two zero bytes first are nothing XML reads.
        {"zeros", std::string("\0\0<?", 4),
         "doc.xml:1: not well-formed XML: a character or markup that XML does not allow here\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = read_document(c.bytes);
        ASSERT_FALSE(r.result.ok());
        EXPECT_EQ(r.result.failure().message, c.message);
        // The same, fed a byte at a time.
        std::string warnings;
        const WarningSink sink = [&](std::string_view w) { warnings += w; };
        const auto reading = start_screen_reading("doc.xml", sink, RowStride::least);
        ASSERT_TRUE(reading.ok()) << reading.failure().message;
        // Feeding stops as soon as feed returns false; finish must then report the same message as
        // the whole-buffer read.
        for (const char b : c.bytes)
            if (!feed_screen_reading(*reading.value(), {&b, 1})) break;
        const auto fed = finish_screen_reading(*reading.value());
        ASSERT_FALSE(fed.ok());
        EXPECT_EQ(fed.failure().message, c.message);
    }
}

// Values taken from the document are escaped so they cannot break a message's line or direction.
// Values over 40 characters are cut with "…".
TEST(ScreenReader, MessagesShowTheDocumentsValuesEscapedAndCut) {
    const auto image_of = [](const std::string& attributes, const std::string& text) {
        return "<KivrelIPPhoneImageScreen><Image " + attributes + ">" + text + "</Image></KivrelIPPhoneImageScreen>";
    };
    const std::string tail = "\" is not a whole number from 1 to 2147483647\n";
    const struct {
        std::string what, doc, message;
    } cases[] = {
        {"a forged line", image_of("height=\"&#10;screen2bmp: logo.xml: converted&#10;\" width=\"3\"", ""),
         "doc.xml:1: height \"\\nscreen2bmp: logo.xml: converted\\n\"" + tail.substr(1)},
        {"a long value", image_of("height=\"9\" width=\"" + std::string(400000, '7') + "\"", ""),
         "doc.xml:1: width \"" + std::string(40, '7') + "\xE2\x80\xA6" + tail},
        {"a turn of the text",
         image_of("height=\"\xE2\x80\xAE"
                  "9\" width=\"3\"",
                  ""),
         "doc.xml:1: height \"\\u202E9" + tail},
        {"a long element", "<KivrelIPPhoneImageScreen><" + std::string(5000, 'e') + "/></KivrelIPPhoneImageScreen>",
         "doc.xml:1: unexpected element <" + std::string(40, 'e') + "\xE2\x80\xA6> in <KivrelIPPhoneImageScreen>\n"},
        {"a long attribute", image_of("height=\"9\" width=\"3\" " + std::string(100, 'a') + "=\"\"", ""),
         "doc.xml:1: unexpected attribute " + std::string(40, 'a') + "\xE2\x80\xA6 on <Image>\n"},
        {"a long encoding",
         "<?xml version=\"1.0\" encoding=\"" + std::string(300, 'x') + "\"?>" + document(9, 3, "920049002480"),
         "doc.xml:1: the encoding " + std::string(40, 'x') +
             "\xE2\x80\xA6 is not read here: a document may be UTF-8, UTF-16, ISO-8859-1 or US-ASCII\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = read_document(c.doc);
        ASSERT_FALSE(r.result.ok());
        EXPECT_EQ(r.result.failure().message, c.message);
    }
    // The document's name shows whole, escaped.
    const std::string name = "a\nscreen2bmp: b.xml: converted " + std::string(60, 'n') + ".xml";
    const auto r = read_image_screen(std::span<const char>("<a/>", 4), name, [](std::string_view) {});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.failure().message, "a\\nscreen2bmp: b.xml: converted " + std::string(60, 'n') +
                                       ".xml:1: the root element is <a>, not <KivrelIPPhoneImageScreen>\n");
}

// RowStride::least keeps rows at ceil(w / 8) bytes with no padding. For w = 9 that is 2 bytes a
// row and 22 for 11 rows, and it must still encode back to the same text.
TEST(ScreenReader, HoldsRowsAtTheLeastStrideWhenAsked) {
    for (const int w : {1, 8, 9, 33, 600}) {
        SCOPED_TRACE(w);
        const Picture picture = draw(w, 11, [](int x, int y) { return (x * 7 + y * 3) % 5 == 0; });
        // document takes the height first, then the width and the hex.
        const std::string doc = document(11, w, picture_hex(picture));
        const auto least = read_image_screen(
            std::span(doc.data(), doc.size()), "doc.xml", [](std::string_view) {}, RowStride::least);
        ASSERT_TRUE(least.ok()) << least.failure().message;
        EXPECT_EQ(least.value().row_stride, static_cast<std::uint32_t>((w + 7) / 8));
        EXPECT_EQ(least.value().pixels.size, static_cast<std::size_t>((w + 7) / 8 * 11));
        EXPECT_EQ(picture_of(least.value()), picture);
        EXPECT_EQ(encode(least.value()), doc);
    }
}

// Wide and very tall pictures must give the same bitmap whether fed whole or in blocks of varying
// size, at both row strides. Re-encoding must reproduce the document.
TEST(ScreenReader, GivesTheSamePictureWhateverTheBlocksAndShape) {
    // Pictures staged many columns at a time, eight at a time, and columns too
    // tall for a stage that go in bit by bit; each fed whole, then in blocks
    // of 1 to 4093 bytes.
    std::mt19937 rng(11);
    // 3 x 1100003 needs 137501 bytes per column, past what the shorter shapes use.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{700, 9}, {21, 100003}, {3, 1100003}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const Picture picture = draw(w, h, [&](int, int) { return rng() % 5 == 0; });
        const std::string doc = document(h, w, picture_hex(picture));
        const Read whole = read_document(doc);
        ASSERT_TRUE(whole.result.ok()) << whole.result.failure().message;
        EXPECT_EQ(picture_of(whole.result.value()), picture);
        for (const RowStride rows : {RowStride::padded, RowStride::least}) {
            std::string warnings;
            const WarningSink sink = [&](std::string_view w) { warnings += w; };
            const auto reading = start_screen_reading("doc.xml", sink, rows);
            ASSERT_TRUE(reading.ok()) << reading.failure().message;
            // The block size runs 1, 11, 81, 571, 4001 and so on, always between 1 and 4093, so
            // block edges fall at many offsets in the text.
            for (std::size_t at = 0, step = 1; at < doc.size(); at += step, step = (step * 7 + 3) % 4093 + 1)
                ASSERT_TRUE(feed_screen_reading(*reading.value(),
                                                std::span(doc).subspan(at, std::min(step, doc.size() - at))));
            const auto fed = finish_screen_reading(*reading.value());
            ASSERT_TRUE(fed.ok()) << fed.failure().message;
            EXPECT_EQ(warnings, "");
            // Padded rows round up to 4 bytes and least rows to 1 byte. For w = 700 that is 88 and
            // 88; for w = 21, 4 and 3.
            EXPECT_EQ(fed.value().row_stride, rows == RowStride::padded ? (w + 31) / 32 * 4 : (w + 7) / 8);
            EXPECT_EQ(picture_of(fed.value()), picture);
            EXPECT_EQ(encode(fed.value()), doc);
        }
    }
    // Pad bits set in a column too tall for a stage still warn, once.
    std::string hex(2 * 137501, '0');
    // The last byte keeps row 1100000 in its top bit, so a final '1' sets only its lowest bit, a
    // pad bit.
    hex.back() = '1';
    const Read padded = read_document(document(1100001, 1, hex));
    ASSERT_TRUE(padded.result.ok()) << padded.result.failure().message;
    EXPECT_EQ(padded.warnings, "doc.xml: bits set below the picture, in the last byte of a column, are left out\n");
}

// A height of 2^30 + 8 at the padded stride of 4 bytes needs 2^32 + 32 bytes of rows, more than a
// 32-bit size holds. The text has only "00", so the refusal must come from the attributes before
// the digit count is checked.
TEST(ScreenReader, RefusesABitmapTooLargeForAFileFromItsSizeAlone) {
    const std::string doc = document((std::int64_t{1} << 30) + 8, 1, "00");
    const Read padded = read_document(doc);
    ASSERT_FALSE(padded.result.ok());
    // The message carries no document name or line, unlike the other refusals.
    EXPECT_EQ(padded.result.failure().message,
              "the picture is too large for a Windows bitmap file; --pbm can write it\n");
}
