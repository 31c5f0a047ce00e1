/*
 * Turns expat's error codes into plain reasons for messages, and finds the line of one attribute
 * in a start tag by scanning the tag's raw bytes from expat's input context, since expat reports
 * only the line the tag begins on.
 */
#include "screen/expat_messages.h"

#include <cstddef>

#include "base/screen_format.h"

namespace bmp2screen {

std::string expat_reason(XML_Error code) {
    switch (code) {
        case XML_ERROR_SYNTAX:
            return "markup or text where XML allows none";
        case XML_ERROR_NO_ELEMENTS:
            return "the document ends before its root element does";
        case XML_ERROR_INVALID_TOKEN:
            return "a character or markup that XML does not allow here";
        case XML_ERROR_UNCLOSED_TOKEN:
            return "the document ends inside markup";
        case XML_ERROR_PARTIAL_CHAR:
            return "the document ends inside a character";
        case XML_ERROR_TAG_MISMATCH:
            return "an end tag that does not match the element it closes";
        case XML_ERROR_DUPLICATE_ATTRIBUTE:
            return "an attribute given twice";
        case XML_ERROR_JUNK_AFTER_DOC_ELEMENT:
            return "text or markup after the root element";
        case XML_ERROR_UNDEFINED_ENTITY:
            return "a reference to an entity that is not defined";
        case XML_ERROR_BAD_CHAR_REF:
            return "a character reference to a character XML does not allow";
        case XML_ERROR_MISPLACED_XML_PI:
            return "an XML declaration may stand only at the very start of the document";
        case XML_ERROR_XML_DECL:
            return "the XML declaration must give version=\"1.x\", then, if at all, encoding and standalone";
        case XML_ERROR_INCORRECT_ENCODING:
            return "the encoding that the XML declaration gives is not the one the document is in";
        case XML_ERROR_UNCLOSED_CDATA_SECTION:
            return "the document ends inside a CDATA section";
        case XML_ERROR_INVALID_ARGUMENT:
            return "an XML declaration that XML does not allow";
        default:
            break;
    }
    // A code without a plain reason of its own takes expat's text, or a fixed phrase when expat
    // gives none.
    const XML_LChar* text = XML_ErrorString(code);
    return text ? text : "an error expat does not name";
}

XML_Size attribute_line(XML_Parser parser, int index) {
    const XML_Size line = XML_GetCurrentLineNumber(parser);
    int offset = 0, size = 0;
    const char* context = XML_GetInputContext(parser, &offset, &size);
    const int count = XML_GetCurrentByteCount(parser);
    // Without the raw tag in view, or with a byte count that falls outside the context, the tag's
    // own line is the answer.
    if (!context || count < 2 || offset < 0 || offset > size || count > size - offset) return line;
    const auto* tag = reinterpret_cast<const unsigned char*>(context + offset);
    // '<' gives the width and order of the code units.
    const std::size_t unit = tag[0] == 0 || tag[1] == 0 ? 2 : 1;
    // In UTF-16, '<' is 00 3C big-endian and 3C 00 little-endian, so a zero first byte means
    // big-endian.
    const bool big_endian = unit == 2 && tag[0] == 0;
    const std::size_t units = static_cast<std::size_t>(count) / unit;
    const auto at = [&](std::size_t i) -> unsigned {
        if (unit == 1) return tag[i];
        return big_endian ? unsigned{tag[2 * i]} << 8 | tag[2 * i + 1] : unsigned{tag[2 * i + 1]} << 8 | tag[2 * i];
    };
    XML_Size lines = 0;
    std::size_t i = 1;
    const auto step = [&] {
        // A CR counts only when no LF follows it, so CR LF ends one line.
        if (at(i) == '\n' || (at(i) == '\r' && !(i + 1 < units && at(i + 1) == '\n'))) ++lines;
        ++i;
    };
    while (i < units && !is_xml_space(at(i)) && at(i) != '/' && at(i) != '>') ++i;  // the element's name
    // Each pass skips white space, counting its line ends, then either stops at the wanted
    // attribute or steps over its name, equals sign and quoted value. For index 1 in <Image, a
    // line end, height="40", a line end, width=..., two line ends are passed before width, giving
    // the tag's line plus 2.
    for (int attribute = 0; i < units; ++attribute) {
        while (i < units && is_xml_space(at(i))) step();
        if (i >= units || at(i) == '/' || at(i) == '>') break;
        if (attribute == index) return line + lines;
        while (i < units && at(i) != '=') step();
        while (i < units && at(i) != '"' && at(i) != '\'') step();
        if (i >= units) break;
        const unsigned quote = at(i);
        // The opening quote is no line end, so it is passed without step.
        ++i;
        while (i < units && at(i) != quote) step();
        ++i;
    }
    // An index beyond the tag's attributes falls back to the tag's line.
    return line;
}

}  // namespace bmp2screen
