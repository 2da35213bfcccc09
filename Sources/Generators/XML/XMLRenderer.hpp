#pragma once

#include <string>

#include "Core/Support/Instant.hpp"
#include "Core/Support/WallClock.hpp"
#include "Parsers/TLM/TLMParser.hpp"

namespace veltrana {

// The older writer of the TLMX layout, working on the TLM reader itself:
// always every session, record times in seconds with two decimals, and the
// raw payload bytes of records that do not decode.
class XMLRenderer {
public:
    XMLRenderer() = delete;

    static constexpr const char* kGenerator = "KorvessaRC 1.0";

    // Builds the document and writes it atomically, replacing the
    // destination; throws FileWriteError when it cannot be written.
    static void generateTLMX(const TLMParser& parser, const std::string& sourceFile, const std::string& path,
                             const WallClock& clock = systemTimeNow);

    static std::string buildXML(const TLMParser& parser, const std::string& sourceFile, Instant created);

private:
    static void renderSession(std::string& out, const TLMParser& parser, const Session& session, int sessionIndex);
    static void renderRecord(std::string& out, const TLMParser& parser, const TLMRecord& record);
    static void renderUnknownSensor(std::string& out, const TLMRecord& record);
};

}  // namespace veltrana
