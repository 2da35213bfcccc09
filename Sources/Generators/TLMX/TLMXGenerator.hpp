#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/Instant.hpp"
#include "Core/Support/WallClock.hpp"

namespace veltrana {

// One line of a TLMX file's sessions index.
struct TLMXSessionMeta {
    int sessionNumber = 0;
    std::string model;
    std::string modelType;
    std::size_t records = 0;
    std::string source;
    std::optional<Instant> sourceDate;

    TLMXSessionMeta(int sessionNumber, std::string model, std::string modelType, std::size_t records,
                    std::string source, std::optional<Instant> sourceDate)
        : sessionNumber(sessionNumber), model(std::move(model)), modelType(std::move(modelType)), records(records),
          source(std::move(source)), sourceDate(sourceDate) {}
};

// Writes the sessions of any log as TLMX, the system's own XML telemetry
// format: every record of every selected session, GPS, variometer and ESC
// records with their values as attributes, the others with their one-line
// description and either their log's bytes or every field as attributes,
// records that do not decode as "unknown".
class TLMXGenerator {
public:
    TLMXGenerator() = delete;

    static constexpr const char* kNamespace = "urn:veltrana:telemetry:tlmx:1.0";
    static constexpr const char* kGenerator = "Veltrana 1.0";

    // All sessions without a list; with one, the parser's sessions whose
    // number it holds, in the parser's order. Writes the document in blocks
    // into the atomic writer, replacing the destination; throws
    // FileWriteError when it cannot be written (no partial file is left).
    // `sourceWritten`, when known, is when the source was last written: the
    // root's "sourceWritten" attribute, which a reader takes as the log's
    // date, so that a track made from the file is dated as the source's.
    static void generateTLMX(const TelemetryParserProtocol& parser, const std::string& sourceFile,
                             const std::optional<Instant>& sourceDate,
                             const std::optional<std::vector<int>>& sessionNumbers, const std::string& path,
                             const WallClock& clock = systemTimeNow,
                             const std::optional<Instant>& sourceWritten = std::nullopt);

    // The document itself, `created` being the time of writing.
    static std::string buildXML(const TelemetryParserProtocol& parser, const std::string& sourceFile,
                                const std::optional<Instant>& sourceDate,
                                const std::optional<std::vector<int>>& sessionNumbers, Instant created,
                                const std::optional<Instant>& sourceWritten = std::nullopt);
    // The same document, handed on in blocks as it is written.
    static void writeXML(TextBlocks& out, const TelemetryParserProtocol& parser, const std::string& sourceFile,
                         const std::optional<Instant>& sourceDate,
                         const std::optional<std::vector<int>>& sessionNumbers, Instant created,
                         const std::optional<Instant>& sourceWritten = std::nullopt);

    // The root attribute that holds when the source was last written.
    static constexpr const char* kSourceWrittenAttribute = "sourceWritten";

private:
    static void renderSession(TextBlocks& out, const TelemetryParserProtocol& parser,
                              const TelemetrySessionProtocol& session,
                              const SessionRecords& records);
    static void renderRecord(std::string& out, const TelemetryParserProtocol& parser,
                             RecordView record);
    static void renderUnknownSensor(std::string& out, RecordView record);
};

}  // namespace veltrana
