#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Leaving out, before the XML parser sees them, the bytes of a tag far past
// what the reader keeps of it. The parser holds a start tag whole until its
// end comes and then copies each value once more: a value of megabytes (a
// crafted or damaged file) would take twice its size. What is left out
// changes nothing read: the value keeps many times the bytes kept of it, so
// it is cut, and counted, as before; and only bytes the parser would take
// without complaint are left out, so a document that is refused is still
// refused (its error is then told from a read without this filter: the bytes
// left out move the error's line and column). The same holds for a name of
// megabytes, which the parser would copy whole (kept to its first kKeptName
// bytes, which the reader cuts further; an element whose end tag names it
// otherwise past them is refused, see refused()), and for the attributes of
// a start tag past its first kMostAttributesRead, which the parser would
// gather all before handing any on (left out whole, their names not compared
// with those kept: a name repeated among them is not refused). The filter
// sleeps, and costs nothing, until it is woken inside a long tag; it sleeps
// again once that tag ends. Only UTF-8 documents without a document type
// (whose declarations could change what a value holds, or add attributes)
// may wake it.
namespace veltrana::tlmx {

class ValueFilter {
public:
    // Bytes of a value always kept, counted as the least they decode to:
    // sixteen times the longest text kept, and more than any value the
    // writer makes.
    static constexpr std::size_t kKept = 16 * 1024;
    // Bytes of a name always kept: more than the parser holds of a tag when
    // the filter is woken, so that a long name is cut at the same byte in
    // its start and end tags.
    static constexpr std::size_t kKeptName = std::size_t{1} << 20;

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
    // The attributes left out whole so far.
    std::uint64_t attributesLeftOut() const { return attributesLeftOut_; }
    // Whether an end tag's name, cut, differs past the bytes kept from the
    // start tag's it closes (or closes none cut): the parser, given both
    // cut, would take them as matching, so the document is to be refused.
    bool refused() const { return refused_; }

private:
    enum class State : std::uint8_t {
        sleeping, text, tagOpen, bang, comment, cdata, instruction,
        endTag, endTagRest,  // an end tag's name, then what follows it
        tagName, startTag, attributeName, beforeValue, value,
        leftOut,  // the attributes past the first kMostAttributesRead
    };
    enum class Mode : std::uint8_t { keep, drop, pass };
    // Where an attribute left out is.
    enum class Part : std::uint8_t { between, name, afterName, beforeQuote, value };

    // Moves past the bytes of the markup at `at`; the next byte to look at.
    std::size_t skipMarkup(const char* data, std::size_t at, std::size_t size);
    std::size_t skipStartTag(const char* data, std::size_t at, std::size_t size);
    std::size_t skipName(const char* data, std::size_t at, std::size_t size);
    std::size_t skipBeforeValue(const char* data, std::size_t at, std::size_t size);
    void nameEnded();
    bool dropping() const;
    // Moves past bytes the filter leaves out; `held` set when a character
    // or reference is cut by the end of the data.
    std::size_t skipDropped(const char* data, std::size_t at, std::size_t size, bool ends, bool& held);
    std::size_t skipDroppedName(const char* data, std::size_t at, std::size_t size);
    std::size_t skipLeftOut(const char* data, std::size_t at, std::size_t size, bool ends, bool& held);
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
    // The tag at hand: whether the filter is following a token the parser
    // holds already (nothing can be left out then), its attributes so far,
    // and the name at hand: its bytes, whether it is being cut (with a
    // digest of the bytes left out) or was given whole.
    bool resuming_ = false;
    std::size_t attributes_ = 0;
    std::size_t nameLength_ = 0;
    bool nameCut_ = false;
    bool nameWhole_ = false;
    std::uint64_t nameDigest_ = 0;
    std::optional<std::uint64_t> tagCut_;  // the start tag's name, when cut
    bool slash_ = false;                   // the start tag ends "/>" unless more follows
    // The cut names of the elements open, innermost last.
    std::vector<std::uint64_t> cutElements_;
    Part part_ = Part::between;
    bool spaced_ = true;  // white space since the last value left out
    std::uint64_t attributesLeftOut_ = 0;
    bool refused_ = false;
};

}  // namespace veltrana::tlmx
