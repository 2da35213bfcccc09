#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Parsers/TLMX/TLMXParser.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TestSupport.hpp"

namespace veltrana::test {

// One read of a document through a scratch file, the reader set up by
// `configure` (texts kept): what two roads through the reader are compared
// on. The log leaves out the line naming the scratch file, which differs
// from read to read.
struct TLMXDocumentRead {
    std::string error;
    std::vector<std::string> log;
    std::vector<TLMXSession> sessions;
    std::size_t scanned = 0;
    bool inHalves = false;
};

inline TLMXDocumentRead readTLMXDocument(const std::string& text, const std::function<void(TLMXParser&)>& configure) {
    TempDir dir;
    const std::string path = dir.file("log.tlmx");
    writeText(path, text);
    auto logger = std::make_shared<RecordingLogger>();
    TLMXParser parser(logger, nullptr);
    parser.keepElementTexts(true);
    configure(parser);
    TLMXDocumentRead read;
    try {
        parser.parse(path);
    } catch (const TLMXError& e) {
        read.error = e.what();
    }
    read.scanned = parser.lastScannedElements();
    read.inHalves = parser.lastReadInHalves();
    read.sessions = parser.takeSessions();
    for (const std::string& line : logger->lines) {
        if (line.find("Opening TLMX file") == std::string::npos) read.log.push_back(line);
    }
    return read;
}

}  // namespace veltrana::test
