// What expat reports, as a message says it: its reasons in plain words, and
// the line an attribute stands on.
#pragma once

#include <expat.h>

#include <string>

namespace bmp2screen {

// Expat's reason for refusing a document, in plain words.
std::string expat_reason(XML_Error code);

// The line of attribute `index` of the start tag that `parser` is reporting,
// counted through the tag as it stands in the input, in whatever encoding:
// expat gives only the line the tag starts on.
XML_Size attribute_line(XML_Parser parser, int index);

}  // namespace bmp2screen
