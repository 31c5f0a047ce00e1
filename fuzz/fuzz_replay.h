// Replays files and directories of inputs through a fuzz target, for the
// builds without libFuzzer: every input the corpus holds runs as a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fuzz_replay {

using Target = int (*)(const std::uint8_t*, std::size_t);

inline bool replay(const std::filesystem::path& file, Target target) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    target(bytes.data(), bytes.size());
    return true;
}

inline int replay_main(int argc, char** argv, Target target) {
    std::size_t runs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path = argv[i];
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec))
                if (entry.is_regular_file() && replay(entry.path(), target)) ++runs;
        } else if (replay(path, target)) {
            ++runs;
        } else {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
    }
    std::printf("replayed %zu inputs\n", runs);
    return runs > 0 ? 0 : 2;
}

}  // namespace fuzz_replay
