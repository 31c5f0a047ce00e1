// Fuzz target over the text settings and the setting of text: the input is
// NAME=VALUE settings, one to a line, each given as the command line would
// (a value may hold any bytes but a line feed). Built with -fsanitize=fuzzer
// it is a libFuzzer target; built without, its main() replays the corpus.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/screen_format.h"
#include "fuzz_replay.h"
#include "text/text.h"

namespace {

// A message is one line, ending in its line feed.
void check_message(const std::string& message) {
    if (message.empty() || message.back() != '\n' || message.find('\n') != message.size() - 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    bmp2screen::TextSettings settings;
    while (!input.empty()) {
        std::size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        if (auto failure = bmp2screen::set_text_setting(settings, line.substr(0, equals), line.substr(equals + 1)))
            check_message(failure->message);
    }
    const std::size_t lines = settings.lines.size();
    std::size_t warnings = 0;
    std::vector<std::uint8_t> ink(static_cast<std::size_t>(bmp2screen::screen_width) * bmp2screen::screen_height, 1);
    auto failure = bmp2screen::draw_text(ink, settings, [&](std::string_view warning) {
        check_message(std::string(warning));
        ++warnings;
    });
    // At most three warnings a line (too wide, above, below); a failure draws nothing.
    if (warnings > 3 * lines) std::abort();
    for (std::uint8_t pixel : ink)
        if (pixel > 1 || (failure && pixel != 1)) std::abort();
    if (failure) check_message(failure->message);
    return 0;
}

#if !defined(BMP2SCREEN_LIBFUZZER)
int main(int argc, char** argv) { return fuzz_replay::replay_main(argc, argv, LLVMFuzzerTestOneInput); }
#endif
