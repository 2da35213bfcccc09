/*
 * Renders each session of a TLM parser into a single string, which is complete before the atomic
 * writer gets it. Sessions are written in the parser's order, with their records fetched one
 * session at a time and passed to the line writer shared with TLMXGenerator. Unlike that
 * generator, it writes no session index.
 */
#include "Generators/XML/XMLRenderer.hpp"

#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/DecimalText.hpp"
#include "Core/Support/XMLText.hpp"
#include "Generators/TLMX/TLMXGenerator.hpp"
#include "Generators/TLMX/TLMXRecordWriter.hpp"

namespace veltrana {
namespace {

// Seconds with two decimals ("%.2f" of ticks / 100).
std::string secondsText(const TLMRecord& record) { return fixedDecimal(record.timestamp() / 100.0, 2); }

}  // namespace

void XMLRenderer::renderUnknownSensor(std::string& out, const TLMRecord& record) {
    // The temporary time text lives until the call ends, which is long enough for the view taken
    // of it. 1234 ticks appear as 12.34.
    TLMXRecordWriter::appendUnknownLine(out, secondsText(record), record.sensorID(),
                                        std::span<const std::uint8_t>(record.sensorData()));
}

void XMLRenderer::renderRecord(std::string& out, const TLMParser& parser, const TLMRecord& record) {
    const std::optional<SensorPayload> payload = parser.parseSensorData(record);
    if (!payload) {
        renderUnknownSensor(out, record);
        return;
    }
    // No bytes are passed, so kinds written as a description get their fields as attributes
    // instead of rawData.
    TLMXRecordWriter::appendRecordLine(out, *payload, secondsText(record));
}

void XMLRenderer::renderSession(std::string& out, const TLMParser& parser, const Session& session, int sessionIndex) {
    // Fetched before the opening tag is written, because that tag carries the count.
    const TLMRecords records = parser.getRecords(session.sessionNumber());
    out += "  <session id=\"session_";
    // The id follows the position and the number follows the log: a first session numbered 4
    // becomes session_1 with number 4.
    appendInteger(out, sessionIndex);
    out += "\" number=\"";
    appendInteger(out, session.sessionNumber());
    out += "\">\n    <metadata>\n      <model>";
    appendXMLEscaped(out, session.mainHeader().modelName);
    out += "</model>\n      <modelType>";
    appendXMLEscaped(out, modelTypeText(session.mainHeader().modelType));
    out += "</modelType>\n      <bindInfo>";
    appendXMLEscaped(out, bindInfoText(session.mainHeader().bindInfo));
    out += "</bindInfo>\n    </metadata>\n    <records count=\"";
    appendUnsigned(out, records.size());
    out += "\">\n";
    for (const TLMRecord& record : records) renderRecord(out, parser, record);
    out += "    </records>\n  </session>\n\n";
}

std::string XMLRenderer::buildXML(const TLMParser& parser, const std::string& sourceFile, Instant created) {
    std::string out;
    // A size guess that only saves reallocations: 1000 records reserve 112048 bytes, and a longer
    // document still grows as needed.
    out.reserve(2048 + parser.totalRecordCount() * 110);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<telemetry xmlns=\"";
    out += TLMXGenerator::kNamespace;
    out += "\" version=\"1.0\" generator=\"";
    out += kGenerator;
    out += "\" created=\"";
    appendISO8601(out, created, false);
    out += "\">\n  <metadata>\n    <source>";
    appendXMLEscaped(out, sourceFile);
    out += "</source>\n    <notes>Converted from Spektrum telemetry file</notes>\n  </metadata>\n";
    int index = 0;
    // Incremented before use, so the ids start at 1.
    for (const Session& session : parser.sessions()) renderSession(out, parser, session, ++index);
    out += "</telemetry>\n";
    return out;
}

void XMLRenderer::generateTLMX(const TLMParser& parser, const std::string& sourceFile, const std::string& path,
                               const WallClock& clock) {
    // The document is built before write() is entered, so a failure while rendering leaves the
    // destination untouched.
    AtomicFileWriter::write(path, buildXML(parser, sourceFile, clock()));
}

}  // namespace veltrana
