// A bare expat parse of a file, read in the blocks screen2bmp reads it in:
// what the reader's time is measured against (bench/bench_screen2bmp.py).
// With --text, the text is handed to a handler that does nothing with it, as
// expat skips text that no handler takes. Exits 0 when the document is
// well-formed.
#include <expat.h>

#include <cstdio>
#include <string_view>

namespace {
void XMLCALL take_text(void*, const XML_Char*, int) {}
}  // namespace

int main(int argc, char** argv) {
    const bool text = argc == 3 && std::string_view(argv[1]) == "--text";
    if (argc != 2 && !text) return 2;
    std::FILE* in = std::fopen(argv[argc - 1], "rb");
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!in || !parser) return 2;
    if (text) XML_SetCharacterDataHandler(parser, take_text);
    static char block[64 << 10];
    bool ok = true;
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, in);
        const bool last = got < sizeof block;
        if (XML_Parse(parser, block, static_cast<int>(got), last) != XML_STATUS_OK) ok = false;
        if (!ok || last) break;
    }
    XML_ParserFree(parser);
    std::fclose(in);
    return ok ? 0 : 1;
}
