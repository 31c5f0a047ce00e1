// The driver in-process, for what a process cannot be made to show: a start
// with no argument vector at all (Linux itself supplies an empty name).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/bmp2screen.h"

namespace {

std::string contents(std::FILE* f) {
    std::string s(static_cast<std::size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    s.resize(std::fread(s.data(), 1, s.size(), f));
    return s;
}

}  // namespace

TEST(Driver, UsageNamesTheProgramWhenItHasNoArgumentVector) {
    char* no_args[] = {nullptr};
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    EXPECT_EQ(bmp2screen::run_bmp2screen(0, no_args, out, err), -1);
    EXPECT_EQ(contents(out), "");
    EXPECT_EQ(contents(err), "Usage: bmp2screen <filename>\nwhere filename is a monochrome windows bitmap\n");
    std::fclose(out);
    std::fclose(err);
}
