// screen2bmp against a second, independent XML parser, libxml2's xmllint:
// valid documents mutated from a fixed seed (comments, instructions,
// declarations, byte order marks, references, CDATA, document types,
// encodings, bad bytes). Whatever libxml2 finds not well-formed, screen2bmp
// refuses; whatever it refuses that libxml2 accepts, it refuses by one of its
// own rules of structure, hex text or size. SCREEN2BMP_EXE and XMLLINT name
// the programs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_support.h"

using namespace testing_support;

namespace {

const char* screen2bmp = std::getenv("SCREEN2BMP_EXE");
const char* xmllint = std::getenv("XMLLINT");

// Pieces that a mutation puts somewhere in a document.
const std::vector<std::string> pieces = {
    "<!-- c -->",
    "<!-- a -- b -->",
    "<!--->",
    "<!-- \xff -->",
    "<!-- \xef\xbf\xbe -->",
    "<!-- \xed\xa0\x80 -->",
    "<!-- \xf4\x90\x80\x80 -->",
    "<!-- \x01 -->",
    "<?pi x?>",
    "<?p\xc2\x85i x?>",
    "<?xml version='1.0'?>",
    "<?XmL x?>",
    "<?xml-stylesheet href='a'?>",
    "<?a:b x?>",
    // Targets whose names only XML 1.0's fifth edition allows: U+2C00,
    // U+10000, U+F900, U+2070.
    "<?\xe2\xb0\x80?>",
    "<?\xf0\x90\x80\x80 x?>",
    "<?a\xef\xa4\x80?>",
    "<?\xe2\x81\xb0?>",
    "\xef\xbb\xbf",
    "&#x66;",
    "&#57;",
    "&#48;",
    "&#x0;",
    "&#xD800;",
    "&#xFFFE;",
    "&amp;",
    "&lt;",
    "&foo;",
    "&#x110000;",
    "<![CDATA[00]]>",
    "<![CDATA[",
    "]]>",
    "<!DOCTYPE a>",
    "<!DOCTYPE KivrelIPPhoneImageScreen [<!ENTITY z \"0\">]>",
    "\xff",
    "\xc0\x80",
    "\xc3\xa9",
    "\x00",
    "\x01",
    "\x7f",
    "<",
    ">",
    "&",
    "'",
    "\"",
    "=",
    "--",
    "\r",
    "\r\n",
    "\n",
    " ",
    "\t",
    "<b/>",
    "</Image>",
    "<Image height='9' width='3'>",
    "00",
    "0",
    "g",
    "<a:b/>",
    "x='1'",
    "\xe2\x80\xa8",
    "\xc2\x85",
};

const std::vector<std::string> declarations = {
    "",
    "<?xml version=\"1.0\"?>",
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    "<?xml version='1.0' encoding='utf-16'?>",
    "<?xml version='1.0' encoding='ISO-8859-1'?>",
    "<?xml version='1.0' encoding='US-ASCII'?>",
    "<?xml version='1.1'?>",
    "<?xml version='2.0'?>",
    "<?xml version='1.0' standalone='yes'?>",
    "<?xml version='1.0' standalone='maybe'?>",
    "<?xml encoding='UTF-8'?>",
    "<?xml version='1.0' encoding='EBCDIC-US'?>",
    "<?xml  version = \"1.0\" ?>",
    "\xef\xbb\xbf<?xml version='1.0'?>",
    "\n<?xml version='1.0'?>",
};

// The diagonal 3 x 9 picture, its text broken up by the position's choice.
std::string valid_document(std::mt19937& rng) {
    const char* const bodies[] = {"920049002480", "9200\n4900\n2480", "92<!-- x -->0049<?p?>002480",
                                  "92<![CDATA[0049]]>002480", "&#57;20049002480"};
    const char* const spaces[] = {"", "\n", "\r\n", "  "};
    const std::string sp = spaces[rng() % 4];
    const std::string body = bodies[rng() % 5];
    return "<KivrelIPPhoneImageScreen>" + sp + "<Image height=\"9\" width=\"3\">" + body + "</Image>" + sp +
           "</KivrelIPPhoneImageScreen>" + sp;
}

// Characters that only the fifth edition's names allow, as the pieces give them.
const std::vector<std::string> fifth_edition = {"\xe2\xb0\x80", "\xf0\x90\x80\x80", "\xef\xa4\x80", "\xe2\x81\xb0"};

// UCS-4 of ASCII text, either way round, with its mark or not.
std::string ucs4(const std::string& ascii, bool big_endian, bool mark) {
    std::string out;
    const auto put = [&](std::uint32_t c) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>(c >> (8 * (big_endian ? 3 - i : i)) & 0xFF);
    };
    if (mark) put(0xFEFF);
    for (const char c : ascii) put(static_cast<unsigned char>(c));
    return out;
}

// UTF-16 of ASCII text, either way round, with or without its mark.
std::string utf16(const std::string& ascii, bool big_endian, bool mark) {
    std::string out = mark ? (big_endian ? std::string("\xfe\xff") : std::string("\xff\xfe")) : std::string();
    for (const char c : ascii) {
        out += big_endian ? '\0' : c;
        out += big_endian ? c : '\0';
    }
    return out;
}

std::string mutated(std::mt19937& rng) {
    std::string doc = declarations[rng() % declarations.size()] + valid_document(rng);
    const int mutations = static_cast<int>(rng() % 3);
    for (int m = 0; m < mutations; ++m) {
        const std::size_t at = rng() % (doc.size() + 1);
        const auto kind = rng() % 8;
        switch (kind) {
            case 0:
                if (!doc.empty()) doc.erase(at == doc.size() ? at - 1 : at, 1);
                break;
            case 1:
                if (at < doc.size()) doc[at] = static_cast<char>(rng() % 256);
                break;
            default:
                doc.insert(at, pieces[rng() % pieces.size()]);
                break;
        }
    }
    const bool ascii = std::all_of(doc.begin(), doc.end(), [](char c) { return c > 0 && c < 0x7f; });
    if (ascii && rng() % 6 == 0) {
        const bool big_endian = rng() % 2 == 0;
        const bool mark = rng() % 3 != 0;
        doc = rng() % 4 == 0 ? ucs4(doc, big_endian, mark) : utf16(doc, big_endian, mark);
    }
    return doc;
}

}  // namespace

TEST(XmlDifferential, RefusesWhatLibxml2RefusesAndOnlyByItsOwnRulesBesides) {
    if (!screen2bmp) GTEST_SKIP() << "SCREEN2BMP_EXE is not set";
    // CTest shows a skip as NOT RUN.
    if (!xmllint || !*xmllint || !std::filesystem::exists(xmllint))
        GTEST_SKIP() << "NOT RUN: xmllint (Debian package libxml2-utils) is not there";
    const std::string dir = ::testing::TempDir() + "differential-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir);
    std::mt19937 rng(20);
    // DIFFERENTIAL_DOCUMENTS: how many (800 unless given; fewer where each
    // run of the program is slow, as under the sanitizers).
    const char* wanted = std::getenv("DIFFERENTIAL_DOCUMENTS");
    const int count = wanted ? std::atoi(wanted) : 800;
    ASSERT_GE(count, 100);
    std::vector<std::string> docs, paths;
    // Every class that the two parsers judge differently, whatever the
    // mutations reach: each fifth-edition name, UCS-4 and UTF-16 without
    // its mark.
    const std::string plain =
        "<KivrelIPPhoneImageScreen><Image height=\"9\" width=\"3\">920049002480</Image>"
        "</KivrelIPPhoneImageScreen>";
    for (const std::string& c : fifth_edition) docs.push_back("<?" + c + " x?>" + plain);
    for (const bool big_endian : {false, true}) {
        docs.push_back(ucs4("<?xml version='1.0'?>" + plain, big_endian, false));
        docs.push_back(ucs4(plain, big_endian, true));
        docs.push_back(utf16("<?xml version='1.0'?>" + plain, big_endian, false));
    }
    const int fixed = static_cast<int>(docs.size());
    for (int i = 0; i < count; ++i) {
        if (i < fixed) {
            paths.push_back(dir + std::to_string(i) + ".xml");
            write_temp_file(paths.back(), std::vector<std::uint8_t>(docs[i].begin(), docs[i].end()));
            continue;
        }
        docs.push_back(mutated(rng));
        paths.push_back(dir + std::to_string(i) + ".xml");
        write_temp_file(paths.back(), std::vector<std::uint8_t>(docs.back().begin(), docs.back().end()));
    }
    // One xmllint over them all; its errors name the file. Namespace errors
    // are no fault of XML 1.0 itself and are set aside.
    std::vector<std::string> args = {xmllint, "--noout", "--nonet"};
    args.insert(args.end(), paths.begin(), paths.end());
    const Outcome lint = run_child(xmllint, args);
    std::map<std::string, std::string> refused;  // path: libxml2's first error
    std::set<std::string> namespace_faults;
    const std::regex error_line(R"(^(.*\.xml):[0-9]+: (parser|namespace) error : (.*)$)");
    std::istringstream lines(lint.err);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, error_line)) continue;
        if (m[2] == "namespace")
            namespace_faults.insert(m[1]);
        else
            refused.emplace(m[1], m[3]);
    }
    int refused_alike = 0, accepted_alike = 0, own_rules = 0, encodings = 0, fifth_names = 0, set_aside = 0;
    for (int i = 0; i < count; ++i) {
        const std::string& path = paths[i];
        if (namespace_faults.count(path) && !refused.count(path)) {
            ++set_aside;
            continue;
        }
        const Outcome r = run_child(screen2bmp, {screen2bmp, "--pbm", path});
        SCOPED_TRACE(::testing::PrintToString(docs[i]));
        if (refused.count(path)) {
            EXPECT_EQ(r.status, 1) << "libxml2 refuses it: " << refused[path];
            ++refused_alike;
        } else if (r.status == 0) {
            ++accepted_alike;
        } else {
            // Well-formed to libxml2: refused only by a rule of structure,
            // hex text or size; or for an encoding: one that this program
            // does not read (UCS-4), UTF-16 without the mark XML requires of
            // it, or a declared one that the bytes contradict, which libxml2
            // lets pass (a UTF-16 document that declares UTF-8).
            const bool encoding = r.err.find("is not read here") != std::string::npos ||
                                  r.err.find("UTF-16 without a byte order mark") != std::string::npos ||
                                  r.err.find("the encoding that the XML declaration gives") != std::string::npos;
            // A name with a character that XML 1.0's fifth edition allows and
            // its fourth did not (U+FEFF past the start among them): libxml2
            // reads names as the fifth, expat as the fourth, which the manual
            // page states. Refused as not well-formed, as no other rule says.
            const bool fifth = docs[i].find("\xEF\xBB\xBF", 1) != std::string::npos ||
                               std::any_of(fifth_edition.begin(), fifth_edition.end(),
                                           [&](const std::string& c) { return docs[i].find(c) != std::string::npos; });
            EXPECT_EQ(r.err.find("memory"), std::string::npos) << r.err;
            if (encoding) {
                ++encodings;
                continue;
            }
            if (fifth && r.err.find(": not well-formed XML: ") != std::string::npos) {
                ++fifth_names;
                continue;
            }
            EXPECT_EQ(r.err.find(": not well-formed XML: "), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("memory"), std::string::npos) << r.err;
            ++own_rules;
        }
    }
    std::filesystem::remove_all(dir);
    // The mutations reach every verdict.
    EXPECT_GT(refused_alike, count / 10);
    EXPECT_GT(accepted_alike, count / 20);
    EXPECT_GT(own_rules, count / 100);
    EXPECT_GE(encodings, 6 * count / 800);  // 6 of the usual 800, fewer of the sanitizers' 200
    EXPECT_GE(fifth_names, static_cast<int>(fifth_edition.size()));
    std::printf(
        "%d refused by both, %d accepted by both, %d refused by screen2bmp's own rules, %d for their "
        "encoding, %d for a fifth-edition name, %d set aside\n",
        refused_alike, accepted_alike, own_rules, encodings, fifth_names, set_aside);
}
