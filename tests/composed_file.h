// A fixture file taken as img2screen takes it, for the tests that render a
// real picture under several settings.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "bitmap/byte_source.h"
#include "compose/compose_file.h"
#include "decode/picture_sink.h"

namespace bmp2screen {

// The file composed for `settings` (its window kept when they need one);
// an empty composer, the test failed, when it cannot be read.
inline Composer composed_file(const std::string& path, const ComposeSettings& settings = {}) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << path;
    if (!file) return Composer{};
    ByteInput in = file_input(file);
    auto composed = compose_file(in, path, settings, default_most_pixels, [](std::string_view) {});
    std::fclose(file);
    EXPECT_TRUE(composed.ok()) << (composed.ok() ? "" : composed.failure().message);
    return composed.ok() ? std::move(composed.value()) : Composer{};
}

}  // namespace bmp2screen
