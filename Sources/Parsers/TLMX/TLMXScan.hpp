#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reading the sensor elements of a TLMX document without the XML parser,
// where they have the shape the writer gives them: self-closing, on a line
// of their own, ASCII attributes in double quotes with no entity but the
// five predefined ones and character references. Those make up nearly all
// of a long document, and reading them directly takes a fraction of what a
// general parser spends on them. Anything of another shape is left to the
// parser, so that what is read stays what the parser alone would read.
namespace veltrana::tlmx {

// Whether a document starting with `head` (its first bytes, up to four)
// writes ASCII characters as single bytes, as UTF-8 does: not when it starts
// with a UTF-16 byte order mark or has a zero byte among its first four.
bool asciiCompatibleStart(std::string_view head);

// Whether XML allows the character `c` in a document.
bool isXMLChar(std::uint32_t c);

// Whether `reference`, the text between a reference's "&" and ";", stands for
// a character without a document type: one of the five predefined entities,
// or a character reference ("#65", "#x41") to a character XML allows.
bool isPlainReference(std::string_view reference);

using ScannedAttributes = std::vector<std::pair<std::string_view, std::string_view>>;

enum class ElementShape {
    plain,       // read whole
    incomplete,  // plain so far, cut by the end of the text
    doubtful,    // of another shape (or not well-formed): for the XML parser
};

// Reads the element at the start of `text`, "<sensor" and its attributes
// up to "/>", as the XML parser would report it: `length` its bytes, and
// `attributes` its names and values in order (values with references point
// into `decoded`).
ElementShape scanPlainSensor(std::string_view text, std::size_t& length, ScannedAttributes& attributes,
                             std::string& decoded);

// The plain sensor elements from `at` on, each followed by a line break and
// separated by white space only, handed to `element` in order until one
// returns false.
struct PlainRun {
    std::size_t end = 0;         // past the last element handed over (`at` when none)
    std::size_t lineBreaks = 0;  // between `at` and `end`
    bool needMore = false;       // an element was cut by the end of `data`
};
PlainRun scanPlainRun(std::string_view data, std::size_t at, bool dataEnds, ScannedAttributes& attributes,
                      std::string& decoded,
                      const std::function<bool(std::span<const std::pair<std::string_view, std::string_view>>)>& element);

}  // namespace veltrana::tlmx
