#pragma once

#include <string>
#include <string_view>

namespace veltrana {

// Text placed into the XML documents we write. Names and descriptions come
// from log headers and other programs' files, so besides the five markup
// characters they may hold bytes XML 1.0 cannot carry at all: control bytes
// (a TLM header's model name can hold "\x04"), which no reader accepts even
// as a character reference, and bytes that are not UTF-8.
//
// - "&", "<", ">", the double quote and the apostrophe become "&amp;",
//   "&lt;", "&gt;", "&quot;" and "&apos;";
// - a carriage return becomes "&#13;" (readers would turn it into a line
//   feed); in an attribute also the tab and the line feed become "&#9;" and
//   "&#10;" (readers would turn them into spaces);
// - other control characters (below U+0020) and the non-characters U+FFFE
//   and U+FFFF are left out: XML 1.0 has no way to write them;
// - every byte that is not part of a well-formed UTF-8 sequence becomes
//   U+FFFD, the replacement character.
// Ordinary text passes unchanged.
enum class XMLTextContext { element, attribute };

void appendXMLEscaped(std::string& out, std::string_view text, XMLTextContext context = XMLTextContext::element);
std::string xmlEscaped(std::string_view text, XMLTextContext context = XMLTextContext::element);

}  // namespace veltrana
