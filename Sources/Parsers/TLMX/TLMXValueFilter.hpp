#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Leaving out, before the XML parser sees them, the bytes of an attribute
// value far past what the reader keeps of it. The parser holds a start tag
// whole until its end comes and then copies each value once more: a value of
// megabytes (a crafted or damaged file) would take twice its size. What is
// left out changes nothing read: the value keeps many times the bytes kept of
// it, so it is cut, and counted, as before; and only bytes the parser would
// take without complaint are left out, so a document that is refused is
// still refused (its error is then told from a read without this filter: the
// bytes left out move the error's line and column). The filter sleeps, and
// costs nothing, until it is woken inside a long value; it sleeps again once
// that value's tag ends. Only UTF-8 documents without a document type (whose
// declarations could change what a value holds) may wake it.
namespace veltrana::tlmx {

class ValueFilter {
public:
    // Bytes of a value always kept, counted as the least they decode to:
    // sixteen times the longest text kept, and more than any value the
    // writer makes.
    static constexpr std::size_t kKept = 16 * 1024;

    // Takes the document up from the end of `token`, the bytes the parser
    // holds unfinished, from the "<" that opens them: when they end inside an
    // attribute value, that value's bytes past its first kKept are left out;
    // else the filter sleeps on.
    void resume(std::string_view token);
    bool sleeping() const { return state_ == State::sleeping; }

    struct Filtered {
        std::size_t kept;  // the bytes for the parser, moved to the start of the data
        std::size_t used;  // the bytes looked at: those past them are to be given again, before the next
    };
    // Filters the document's next `size` bytes at `data` in place; `ends`
    // when no more will come (then every byte is used).
    Filtered filter(char* data, std::size_t size, bool ends);

    // The bytes left out so far.
    std::uint64_t dropped() const { return dropped_; }

private:
    enum class State : std::uint8_t { sleeping, text, tagOpen, bang, comment, cdata, instruction, endTag, startTag, value };
    enum class Mode : std::uint8_t { keep, drop, pass };

    // Moves past the bytes of the markup at `at`; the next byte to look at.
    std::size_t skipMarkup(const char* data, std::size_t at, std::size_t size);
    std::size_t skipStartTag(const char* data, std::size_t at, std::size_t size);
    std::size_t skipKeptValue(const char* data, std::size_t at, std::size_t size);
    // Moves past the bytes of a value that may be left out; `held` set when
    // a character or reference is cut by the end of the data.
    std::size_t skipDroppedValue(const char* data, std::size_t at, std::size_t size, bool ends, bool& held);

    State state_ = State::sleeping;
    Mode mode_ = Mode::keep;
    char quote_ = '"';
    bool inReference_ = false;
    std::size_t least_ = 0;  // the fewest bytes the value's bytes so far decode to
    std::size_t matched_ = 0;  // of "<!--" or "<![CDATA[", or the run of "-", "]" or "?" ending one
    bool cdata_ = false;
    std::uint64_t dropped_ = 0;
};

}  // namespace veltrana::tlmx
