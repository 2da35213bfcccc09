/*
 * Finds where a long document can be cut in two, by two independent searches that share no state.
 * One runs expat over the document's start, keeping a stack of open element names until a sensor
 * begins, and returns a copy of that stack. The other parses nothing: it searches one window of
 * raw bytes for a sensor tag that begins a line. Either gives nothing when its search fails.
 */
#include "Parsers/TLMX/TLMXSplit.hpp"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "Core/Support/FileReading.hpp"
#include "Core/Support/LetterCase.hpp"
#include "Parsers/TLMX/TLMXScan.hpp"
#include "Parsers/TLMX/TLMXText.hpp"

namespace veltrana::tlmx {

namespace {

// How much of the start of a document is read for the elements around its
// first sensor, and how far past the split a record's start is looked for.
constexpr std::uint64_t kHeadLimit = std::uint64_t{1} << 20;
constexpr std::size_t kSplitSearch = 256 * 1024;
constexpr std::size_t kHeadChunk = 64 * 1024;

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// The start of a document up to its first sensor element.
struct HeadScan {
    XML_Parser parser = nullptr;
    std::vector<std::string> open;
    std::optional<std::vector<std::string>> enclosing;  // `open` at the first sensor
    bool unusual = false;

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char**) {
        auto& scan = *static_cast<HeadScan*>(data);
        if (std::strcmp(name, "sensor") == 0) {
            // A copy, because expat may still report the end of an empty sensor element after the
            // stop, and onEnd would then pop its parent. A sensor as root gives an empty list, not
            // nullopt.
            scan.enclosing = scan.open;
            XML_StopParser(scan.parser, XML_FALSE);
            return;
        }
        // Too deep a document is refused by the whole read: no split is sought.
        if (scan.open.size() == static_cast<std::size_t>(kDeepestNesting)) return scan.refuse();
        scan.open.emplace_back(name);
    }
    static void XMLCALL onEnd(void* data, const XML_Char*) {
        auto& scan = *static_cast<HeadScan*>(data);
        if (!scan.open.empty()) scan.open.pop_back();
    }
    // A half read on its own is taken as UTF-8 and knows no declarations.
    static void XMLCALL onDeclaration(void* data, const XML_Char*, const XML_Char* encoding, int) {
        if (!encoding || equalsIgnoringCase(encoding, "UTF-8")) return;
        static_cast<HeadScan*>(data)->refuse();
    }
    static void XMLCALL onDocumentType(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        static_cast<HeadScan*>(data)->refuse();
    }
    void refuse() {
        unusual = true;
        XML_StopParser(parser, XML_FALSE);
    }
};

}  // namespace

std::optional<std::vector<std::string>> enclosingFirstSensor(int fd, std::uint64_t toRead) {
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
    if (!parser) return std::nullopt;
    HeadScan scan;
    scan.parser = parser.get();
    XML_SetUserData(parser.get(), &scan);
    XML_SetElementHandler(parser.get(), &HeadScan::onStart, &HeadScan::onEnd);
    XML_SetXmlDeclHandler(parser.get(), &HeadScan::onDeclaration);
    XML_SetStartDoctypeDeclHandler(parser.get(), &HeadScan::onDocumentType);
    std::string chunk(kHeadChunk, '\0');
    const std::uint64_t limit = std::min(toRead, kHeadLimit);
    for (std::uint64_t at = 0; at < limit && !scan.enclosing && !scan.unusual;) {
        const std::size_t count =
            readAt(fd, chunk.data(), static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), limit - at)), at);
        if (count == 0) return std::nullopt;
        if (at == 0 && !asciiCompatibleStart(std::string_view(chunk.data(), count))) return std::nullopt;
        at += count;
        // Stopping from a handler also makes XML_Parse report an error, so finding the sensor,
        // refusing and malformed input all leave here; the fields of scan tell them apart.
        if (XML_Parse(parser.get(), chunk.data(), static_cast<int>(count), XML_FALSE) != XML_STATUS_OK) break;
    }
    if (scan.unusual) return std::nullopt;
    return scan.enclosing;
}

std::optional<std::uint64_t> recordStartPast(int fd, std::uint64_t toRead, double share) {
    // With toRead 1000000 and share 0.5, the window is the 262144 bytes from 500000. The share
    // must lie within 0 and 1, or toRead - middle wraps around.
    const auto middle = static_cast<std::uint64_t>(static_cast<double>(toRead) * share);
    std::string window(static_cast<std::size_t>(std::min<std::uint64_t>(kSplitSearch, toRead - middle)), '\0');
    window.resize(readAt(fd, window.data(), window.size(), middle));
    constexpr std::string_view kTag = "<sensor";
    for (std::size_t at = window.find(kTag); at != std::string::npos; at = window.find(kTag, at + 1)) {
        const std::size_t after = at + kTag.size();
        // The byte after the tag rules out longer names such as "<sensors". The zero byte needs
        // its own test because strchr also matches the terminator of its list.
        if (after >= window.size() || !std::strchr(" \t\r\n", window[after]) || window[after] == '\0') continue;
        std::size_t line = at;
        while (line > 0 && (window[line - 1] == ' ' || window[line - 1] == '\t')) --line;
        // A tag whose line start lies before the window is passed over, as its line break cannot
        // be seen. The result points at "<", past any indentation: "x\n  <sensor " read from 500
        // gives 504.
        if (line > 0 && window[line - 1] == '\n') return middle + at;
    }
    return std::nullopt;
}

}  // namespace veltrana::tlmx
