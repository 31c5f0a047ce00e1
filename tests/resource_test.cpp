// Memory bounds of the built program: a header's claims never buy memory the
// file does not back, and a document beyond what the process may have fails
// cleanly. BMP2SCREEN_EXE names the program (a native build).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "child_process.h"
#include "test_support.h"

using namespace testing_support;

namespace {

const char* program = std::getenv("BMP2SCREEN_EXE");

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
