// Memory bounds of the built programs: a header's claims never buy pixel
// memory the file does not back (the document still has the size the header
// gives), and a document beyond what the process may have fails cleanly;
// screen2bmp holds no more than its document, its line index and a picture
// of at most about four times the document, and writes a preview line of
// any width in pieces. BMP2SCREEN_EXE and SCREEN2BMP_EXE name the programs
// (native builds).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "child_process.h"
#include "test_support.h"

using namespace testing_support;

namespace {

const char* program = std::getenv("BMP2SCREEN_EXE");
const char* screen2bmp = std::getenv("SCREEN2BMP_EXE");

}  // namespace

TEST(Resources, ClaimedPixelDataIsNotAllocated) {
    if (!program) GTEST_SKIP() << "BMP2SCREEN_EXE is not set";
    // 100 bytes whose header claims 4 GiB of pixel data for a full screen.
    BmpFields s;
    s.width = 144;
    s.height = 40;
    s.size_image = 0xFFFFFFFF;
    s.pixels.assign(38, 0xFF);
    const auto bytes = build_bmp(s);
    ASSERT_EQ(bytes.size(), 100u);
    const Outcome r = run_child(program, {program, write_temp_file(::testing::TempDir() + "claims-4g.bmp", bytes)});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "The image data is cut short: the missing pixels show as ink\n");
    EXPECT_EQ(r.out.size(), document(40, 144, std::string(1440, '0')).size());
    EXPECT_LT(r.peak_rss_kib, 8 * 1024) << "peak memory in KiB";
}

TEST(Resources, DocumentBeyondTheAddressSpaceFailsCleanly) {
    if (!program) GTEST_SKIP() << "BMP2SCREEN_EXE is not set";
    // 100000 x 100000 needs a 2.5 GB document; allow the process 256 MiB.
    const struct {
        std::int32_t width, height;
    } cases[] = {{100000, 100000}, {2147483647, 2147483647}, {2147483647, 1}};
    for (const auto& c : cases) {
        BmpFields s;
        s.width = c.width;
        s.height = c.height;
        s.pixels.assign(16, 0);
        const std::string path = write_temp_file(::testing::TempDir() + "huge.bmp", build_bmp(s));
        ChildOptions limited;
        limited.address_space = 256ull << 20;
        const Outcome r = run_child(program, {program, path}, limited);
        EXPECT_EQ(r.status, 255) << c.width << " x " << c.height;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "This image is too wide for a K series phone\n" +
                             std::string(c.height > 40 ? "This image is too tall for a K series phone\n" : "") +
                             "The image data is cut short: the missing pixels show as ink\n"
                             "Unable to allocate memory for the image\n");
    }
}

TEST(Resources, ScreenDocumentsBuyNoMoreMemoryThanTheyBack) {
    if (!screen2bmp) GTEST_SKIP() << "SCREEN2BMP_EXE is not set";
    // 1 x 16777216: 4 MiB of hex, a 64 MiB bitmap at four bytes a row, a
    // 16 MiB PBM at one. The process may have 48 MiB.
    constexpr std::int64_t height = std::int64_t{1} << 24;
    const std::string doc = document(height, 1, std::string(height / 4, '0'));
    const std::string stem = ::testing::TempDir() + "resources-" + std::to_string(getpid());
    const std::string path = write_temp_file(stem + "-tall.xml", {doc.begin(), doc.end()});
    ChildOptions limited;
    limited.address_space = 48ull << 20;
    const std::string pbm_head = "P4\n1 " + std::to_string(height) + "\n";
    const Outcome pbm = run_child(screen2bmp, {screen2bmp, "--pbm", path}, limited);
    EXPECT_EQ(pbm.status, 0) << pbm.err;
    EXPECT_EQ(pbm.err, "");
    EXPECT_EQ(pbm.out.size(), pbm_head.size() + static_cast<std::size_t>(height));
    EXPECT_LT(pbm.peak_rss_kib, static_cast<long>((doc.size() + doc.size() / 8 + 4 * doc.size()) / 1024 + 8 * 1024))
        << "peak memory in KiB";

    const Outcome bmp = run_child(screen2bmp, {screen2bmp, path}, limited);
    EXPECT_EQ(bmp.status, 1);
    EXPECT_EQ(bmp.out, "");
    EXPECT_EQ(bmp.err, "screen2bmp: " + path + ": not enough memory for the picture\n");

    // A document that cannot itself be held says so.
    const std::string big = stem + "-big.xml";
    write_temp_file(big, {});
    std::filesystem::resize_file(big, 200ull << 20);
    const Outcome held = run_child(screen2bmp, {screen2bmp, "--pbm", big}, limited);
    EXPECT_EQ(held.status, 1);
    EXPECT_EQ(held.err, "screen2bmp: " + big + ": not enough memory for the document\n");
    std::filesystem::remove(big);
    std::filesystem::remove(path);
}

TEST(Resources, APreviewOfAVeryWidePictureIsWrittenInPieces) {
    if (!screen2bmp) GTEST_SKIP() << "SCREEN2BMP_EXE is not set";
    // 100000000 x 1, ink and paper in turn: a 200 MB document, a picture
    // of 12.5 MB, and a preview line of 200 MB that must never be held
    // whole. The process may have 320 MiB: room for a reader that holds the
    // whole document and the picture (about 230 MiB at its peak), none for
    // the line besides.
    constexpr std::int64_t width = 100000000;
    const std::string stem = ::testing::TempDir() + "resources-" + std::to_string(getpid());
    const std::string path = stem + "-wide.xml", preview = stem + "-wide.txt";
    {
        std::ofstream out(path, std::ios::binary);
        out << "<KivrelIPPhoneImageScreen>\n<Image height=\"1\" width=\"" << width << "\">";
        std::string columns;
        for (int i = 0; i < 100000; ++i) columns += "8000";  // 200000 columns
        for (std::int64_t done = 0; done < width; done += 200000) out << columns;
        out << "</Image>\n</KivrelIPPhoneImageScreen>\n";
        ASSERT_TRUE(out.good());
    }
    ChildOptions limited;
    limited.address_space = 320ull << 20;
    limited.output_file = preview;
    const Outcome r = run_child(screen2bmp, {screen2bmp, "--preview", path}, limited);
    std::filesystem::remove(path);
    const std::string caption = "100000000 x 1, too wide for a K series screen (144 x 40)\n";
    if (r.status == 1) {
        // A reader that cannot have the memory may say so; nothing else may fail.
        EXPECT_EQ(r.err, "screen2bmp: " + path + ": not enough memory for the document\n");
    } else {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // "▀ " for each pair of columns.
        EXPECT_EQ(std::filesystem::file_size(preview), caption.size() + width / 2 * 4 + 1);
        std::ifstream in(preview, std::ios::binary);
        std::string head(caption.size() + 8, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        EXPECT_EQ(head, caption + "▀ ▀ ");
        in.seekg(-5, std::ios::end);
        std::string tail(5, '\0');
        in.read(tail.data(), 5);
        EXPECT_EQ(tail, "▀ \n");
    }
    std::filesystem::remove(preview);
}
