// Memory bounds of the built programs: a header's claims never buy pixel
// memory the file does not back (the document still has the size the header
// gives), and a document beyond what the process may have fails cleanly;
// screen2bmp holds the picture and a fixed amount, never the document, and
// writes a preview line of any width in pieces. BMP2SCREEN_EXE and
// SCREEN2BMP_EXE name the programs (native builds).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "child_process.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// A child's peak counts the test's own memory at the fork, so the test's
// large blocks go back to the system when freed: a fixed mmap threshold,
// where glibc would raise it and keep them on its heap.
const bool small_at_fork = mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;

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

namespace {

// Writes `head`, then `zeros` zero bytes, into the FIFO at `path` from a
// child of its own, which stops when the reader goes away.
pid_t feed_fifo(const std::string& path, const std::vector<std::uint8_t>& head, std::uint64_t zeros) {
    const pid_t writer = fork();
    if (writer != 0) return writer;
    signal(SIGPIPE, SIG_IGN);
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0 || write(fd, head.data(), head.size()) != static_cast<ssize_t>(head.size())) _exit(1);
    static const std::vector<std::uint8_t> block(1 << 16, 0);
    for (std::uint64_t sent = 0; sent < zeros; sent += block.size())
        if (write(fd, block.data(), block.size()) < 0) _exit(0);
    _exit(0);
}

}  // namespace

TEST(Resources, APipeIsReadUpToThePixelDataOnly) {
    if (!program) GTEST_SKIP() << "BMP2SCREEN_EXE is not set";
    // A full screen followed by 300 MB of zeros, down a pipe: the program
    // takes the picture's bytes and stops, within 16 MiB of address space.
    const Picture picture = draw(144, 40, [](int x, int y) { return (x + 2 * y) % 7 == 0; });
    const std::vector<std::uint8_t> bitmap = picture_bmp(picture);
    const std::string fifo = ::testing::TempDir() + "resources-" + std::to_string(getpid()) + ".fifo";
    ChildOptions limited;
    limited.address_space = 16ull << 20;
    ChildOptions from_fifo = limited;
    from_fifo.input_file = fifo;
    const struct {
        const char* what;
        std::vector<std::string> args;
        const ChildOptions& options;
    } ways[] = {
        {"named", {program, fifo}, limited},
        {"standard input", {program, "-"}, from_fifo},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        unlink(fifo.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const pid_t writer = feed_fifo(fifo, bitmap, 300ull << 20);
        const auto started = std::chrono::steady_clock::now();
        const Outcome r = run_child(program, way.args, way.options);
        const auto took = std::chrono::steady_clock::now() - started;
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, document(40, 144, picture_hex(picture)));
        EXPECT_LT(r.peak_rss_kib, 8 * 1024) << "peak memory in KiB";
        EXPECT_LT(took, std::chrono::seconds(2)) << "the zeros were read";
    }
    unlink(fifo.c_str());

    // A device without end: its first bytes are no bitmap, said at once.
    ChildOptions from_zero = limited;
    from_zero.input_file = "/dev/zero";
    const struct {
        std::vector<std::string> args;
        const ChildOptions& options;
        std::string err;
    } devices[] = {
        {{program, "/dev/zero"}, limited, "/dev/zero is not a valid bitmap file\n"},
        {{program, "-"}, from_zero, "standard input is not a valid bitmap file\n"},
    };
    for (const auto& d : devices) {
        const Outcome r = run_child(program, d.args, d.options);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, d.err);
    }
}

// screen2bmp holds the picture and a fixed amount besides, at most 4 MiB,
// whatever the document's shape: it is never held whole.
constexpr long fixed_kib = 4 * 1024;
// What the program takes before it reads anything (its code, the C library).
constexpr long start_kib = 2 * 1024;

TEST(Resources, ScreenDocumentsTakeThePictureAndAFixedAmount) {
    if (!screen2bmp) GTEST_SKIP() << "SCREEN2BMP_EXE is not set";
    ASSERT_TRUE(small_at_fork);
    const std::string stem = ::testing::TempDir() + "resources-" + std::to_string(getpid());
    const auto limited = [](std::uint64_t mib) {
        ChildOptions options;
        options.address_space = mib << 20;
        return options;
    };
    const auto image = [](std::int64_t height, std::int64_t width, const std::string& text) {
        return "<KivrelIPPhoneImageScreen><Image height=\"" + std::to_string(height) + "\" width=\"" +
               std::to_string(width) + "\">" + text + "</Image></KivrelIPPhoneImageScreen>\n";
    };
    // 1 x 16777216: 4 MiB of hex, a 64 MiB bitmap at four bytes a row, a
    // 16 MiB PBM at one. The process may have 48 MiB.
    constexpr std::int64_t height = std::int64_t{1} << 24;
    const std::string tall = write_temp_file(stem + "-tall.xml", [&] {
        const std::string doc = document(height, 1, std::string(height / 4, '0'));
        return std::vector<std::uint8_t>(doc.begin(), doc.end());
    }());
    Outcome pbm = run_child(screen2bmp, {screen2bmp, "--pbm", tall}, limited(48));
    EXPECT_EQ(pbm.status, 0) << pbm.err;
    EXPECT_EQ(pbm.out.size(), ("P4\n1 " + std::to_string(height) + "\n").size() + static_cast<std::size_t>(height));
    EXPECT_LT(pbm.peak_rss_kib, height / 1024 + fixed_kib + start_kib) << "peak memory in KiB";
    std::string().swap(pbm.out);
    const Outcome bmp = run_child(screen2bmp, {screen2bmp, tall}, limited(48));
    EXPECT_EQ(bmp.status, 1);
    EXPECT_EQ(bmp.out, "");
    EXPECT_EQ(bmp.err, "screen2bmp: " + tall + ": not enough memory for the picture\n");
    std::filesystem::remove(tall);

    // 2 million small nodes among the digits (12 MB) of a 1000000 x 8
    // picture (1 MB), from a file and from a pipe.
    const std::string many = write_temp_file(stem + "-nodes.xml", [&] {
        std::string nodes;
        for (int i = 0; i < 2000000; ++i) nodes += "0<?a?>";
        const std::string doc = image(8, 1000000, nodes);
        return std::vector<std::uint8_t>(doc.begin(), doc.end());
    }());
    ChildOptions piped = limited(32);
    piped.input_file = many;
    for (const auto& [args, options] : {std::pair{std::vector<std::string>{screen2bmp, "--pbm", many}, limited(32)},
                                        std::pair{std::vector<std::string>{screen2bmp, "--pbm"}, piped}}) {
        Outcome r = run_child(screen2bmp, args, options);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.size(), std::string("P4\n1000000 8\n").size() + 1000000u);
        EXPECT_LT(r.peak_rss_kib, 1000000 / 1024 + fixed_kib + start_kib) << "peak memory in KiB";
        std::string().swap(r.out);
    }
    std::filesystem::remove(many);

    // Elements nested a million deep inside the Image: refused at the first.
    const std::string nested = write_temp_file(stem + "-deep.xml", [&] {
        std::string deep;
        for (int i = 0; i < 1000000; ++i) deep += "<a>";
        const std::string doc = image(8, 1, "\n00" + deep);
        return std::vector<std::uint8_t>(doc.begin(), doc.end());
    }());
    const Outcome d = run_child(screen2bmp, {screen2bmp, "--pbm", nested}, limited(32));
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(d.err, "screen2bmp: " + nested + ":2: unexpected element <a> in <Image>\n");
    EXPECT_LT(d.peak_rss_kib, fixed_kib + start_kib) << "peak memory in KiB";
    std::filesystem::remove(nested);

    // A comment longer than the fixed memory allows: a shortage, said so.
    const std::string long_comment = write_temp_file(stem + "-comment.xml", [&] {
        const std::string doc = "<!--" + std::string(8 << 20, 'c') + "-->" + image(8, 1, "00");
        return std::vector<std::uint8_t>(doc.begin(), doc.end());
    }());
    const Outcome c = run_child(screen2bmp, {screen2bmp, "--pbm", long_comment}, limited(32));
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.err, "screen2bmp: " + long_comment + ": not enough memory for the document\n");
    EXPECT_LT(c.peak_rss_kib, fixed_kib + start_kib) << "peak memory in KiB";
    std::filesystem::remove(long_comment);
}

TEST(Resources, PicturesBeyondAFileOrTheMemoryAreRefusedAtOnce) {
    if (!screen2bmp) GTEST_SKIP() << "SCREEN2BMP_EXE is not set";
    const std::string stem = ::testing::TempDir() + "resources-" + std::to_string(getpid());
    ChildOptions limited;
    limited.address_space = 256ull << 20;
    const auto doc_file = [&](const std::string& name, std::int64_t height, std::int64_t width,
                              std::size_t digits = 2) {
        const std::string text = "<KivrelIPPhoneImageScreen><Image height=\"" + std::to_string(height) + "\" width=\"" +
                                 std::to_string(width) + "\">" + std::string(digits, '0') +
                                 "</Image></KivrelIPPhoneImageScreen>\n";
        return write_temp_file(stem + name, std::vector<std::uint8_t>(text.begin(), text.end()));
    };
    // 1 x (2^30 + 8): a 4.5 GB bitmap file, more than its header can give;
    // refused from the size, with nothing allocated.
    const std::string too_large = doc_file("-too-large.xml", (std::int64_t{1} << 30) + 8, 1);
    const auto started = std::chrono::steady_clock::now();
    const Outcome r = run_child(screen2bmp, {screen2bmp, too_large}, limited);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "screen2bmp: the picture is too large for a Windows bitmap file; --pbm can write it\n");
    EXPECT_LT(r.peak_rss_kib, fixed_kib + start_kib) << "peak memory in KiB";
    std::filesystem::remove(too_large);

    // 100000 x 100000 at the least stride: 1.25 GB, beyond the limit, had
    // once the text fills its first stage of columns.
    const std::string beyond = doc_file("-beyond.xml", 100000, 100000, std::size_t{4} << 20);
    for (const char* option : {"--pbm", "--preview"}) {
        const Outcome b = run_child(screen2bmp, {screen2bmp, option, beyond}, limited);
        EXPECT_EQ(b.status, 1) << option;
        EXPECT_EQ(b.out, "") << option;
        EXPECT_EQ(b.err, "screen2bmp: " + beyond + ": not enough memory for the picture\n") << option;
    }
    // A short document that claims it buys none.
    const std::string claims = doc_file("-claims.xml", 100000, 100000);
    const Outcome c = run_child(screen2bmp, {screen2bmp, "--pbm", claims}, limited);
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.err, "screen2bmp: " + claims +
                         ":1: the <Image> text has 2 hex digits, but a 100000 x 100000 picture needs 2500000000\n");
    EXPECT_LT(c.peak_rss_kib, fixed_kib + start_kib) << "peak memory in KiB";
    std::filesystem::remove(claims);
    std::filesystem::remove(beyond);
}

TEST(Resources, APreviewOfAVeryWidePictureIsWrittenInPieces) {
    if (!screen2bmp) GTEST_SKIP() << "SCREEN2BMP_EXE is not set";
    // 100000000 x 1, ink and paper in turn: a 200 MB document, a picture
    // of 12.5 MB, and a preview line of 200 MB that must never be held
    // whole. The process may have 48 MiB: room for the picture, the reader's
    // fixed amount and the preview's pieces, none for the line.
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
    limited.address_space = 48ull << 20;
    limited.output_file = preview;
    const Outcome r = run_child(screen2bmp, {screen2bmp, "--preview", path}, limited);
    // As a PBM too: its rows, 12.5 MB each here, go out in pieces as well,
    // within the picture and the fixed amount.
    const std::string pbm = stem + "-wide.pbm";
    ChildOptions to_pbm;
    to_pbm.address_space = 32ull << 20;
    to_pbm.output_file = pbm;
    const Outcome p = run_child(screen2bmp, {screen2bmp, "--pbm", path}, to_pbm);
    std::filesystem::remove(path);
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(std::filesystem::file_size(pbm), std::string("P4\n100000000 1\n").size() + width / 8);
    EXPECT_LT(p.peak_rss_kib, width / 8 / 1024 + fixed_kib + start_kib) << "peak memory in KiB";
    std::filesystem::remove(pbm);
    const std::string caption = "100000000 x 1, too wide for a K series screen (144 x 40)\n";
    {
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
