/*
 * Turns a parser's sessions into one XML document. The text is appended to the string of a block
 * buffer, which is handed on between record lines. Both entry points run the same writing routine:
 * one inside the atomic file writer, the other over a buffer of its own whose text it returns.
 * That routine goes over the sessions twice, first to choose them and count their records for the
 * index, then to write each session's records. The parser must therefore stay alive and unchanged
 * throughout. The record lines themselves come from TLMXRecordWriter.
 */
#include "Generators/TLMX/TLMXGenerator.hpp"

#include <algorithm>
#include <charconv>

#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/DecimalText.hpp"
#include "Core/Support/XMLText.hpp"
#include "Generators/TLMX/TLMXRecordWriter.hpp"
#include "Parsers/TLM/TLMParser.hpp"

namespace veltrana {
namespace {

constexpr auto kAttr = XMLTextContext::attribute;

// The record time: the tick count as a whole number.
std::string_view tickText(char (&buffer)[16], std::uint32_t ticks) {
    // The largest 32-bit value, 4294967295, has ten digits, so 16 characters suffice and the error
    // code needs no check. No terminator is written, and the returned view points into the
    // caller's buffer, which must outlive it.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, ticks);
    return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
}

void appendIndexLine(std::string& out, const TLMXSessionMeta& meta) {
    out += "      <session number=\"";
    appendInteger(out, meta.sessionNumber);
    out += "\" model=\"";
    appendXMLEscaped(out, meta.model, kAttr);
    out += '"';
    // An empty model type leaves the attribute out here, while the session's own metadata block
    // still writes an empty modelType element.
    if (!meta.modelType.empty()) {
        out += " modelType=\"";
        appendXMLEscaped(out, meta.modelType, kAttr);
        out += '"';
    }
    out += " records=\"";
    appendUnsigned(out, meta.records);
    out += "\" source=\"";
    appendXMLEscaped(out, meta.source, kAttr);
    out += '"';
    if (meta.sourceDate) {
        out += " sourceDate=\"";
        appendISO8601(out, *meta.sourceDate, false);
        out += '"';
    }
    out += "/>\n";
}

}  // namespace

// Passes no raw data, so the line carries just the time and the sensor ID; the bytes of an
// undecodable record do not reach the file.
void TLMXGenerator::renderUnknownSensor(std::string& out, RecordView record) {
    char buffer[16];
    TLMXRecordWriter::appendUnknownLine(out, tickText(buffer, record.timestamp()), record.sensorID());
}

void TLMXGenerator::renderRecord(std::string& out, const TelemetryParserProtocol& parser,
                                 RecordView record) {
    const std::optional<SensorPayload> payload = parser.parseSensorData(record);
    if (!payload) {
        renderUnknownSensor(out, record);
        return;
    }
    // Declared at this level because the view made by tickText must stay valid until the record
    // line is written.
    char buffer[16];
    // A log's own record keeps its bytes in the file, so that every kind
    // reads back as it was. The record is read from the log here and lends
    // its bytes to the line, so it lives until the line is written.
    const std::optional<TLMRecord> tlm = tlmRecordOf(record);
    // Stays empty when neither source below has bytes; the record writer then writes each field as
    // an attribute for the kinds it describes in text.
    std::optional<TLMXRecordWriter::RecordBytes> bytes;
    if (tlm) {
        bytes = TLMXRecordWriter::RecordBytes{tlm->sensorID(), tlm->recordNumber(), tlm->sensorData()};
    } else if (const std::span<const std::uint8_t> kept = parser.recordBytes(record); kept.size() == 16) {
        // A TLMX log's record written with its log's bytes keeps them.
        bytes = TLMXRecordWriter::RecordBytes{kept[0], kept[1], kept.subspan(2)};
    }
    // GPS, variometer and ESC lines ignore the bytes, as their values are written as named
    // attributes.
    TLMXRecordWriter::appendRecordLine(out, *payload, tickText(buffer, record.timestamp()), bytes);
}

void TLMXGenerator::renderSession(TextBlocks& blocks, const TelemetryParserProtocol& parser,
                                  const TelemetrySessionProtocol& session,
                                  const SessionRecords& records) {
    // This reference is kept across the spills below, so spilling must leave the string object
    // itself in place.
    std::string& out = blocks.text();
    const int number = session.sessionNumber();
    out += "  <session id=\"session_";
    appendInteger(out, number);
    out += "\" number=\"";
    appendInteger(out, number);
    out += "\">\n    <metadata>\n      <model>";
    appendXMLEscaped(out, session.modelName());
    out += "</model>\n      <modelType>";
    appendXMLEscaped(out, session.modelType());
    out += "</modelType>\n      <bindInfo>";
    appendXMLEscaped(out, session.bindInfo());
    out += "</bindInfo>\n    </metadata>\n    <records>\n";
    for (RecordView record : records) {
        renderRecord(out, parser, *record);
        // Called after a complete line, so a long session can be handed on piece by piece instead
        // of piling up in memory.
        blocks.spill();
    }
    out += "    </records>\n  </session>\n\n";
}

std::string TLMXGenerator::buildXML(const TelemetryParserProtocol& parser, const std::string& sourceFile,
                                    const std::optional<Instant>& sourceDate,
                                    const std::optional<std::vector<int>>& sessionNumbers, Instant created,
                                    const std::optional<Instant>& sourceWritten) {
    TextBlocks blocks;
    writeXML(blocks, parser, sourceFile, sourceDate, sessionNumbers, created, sourceWritten);
    // text() gives a reference, so without the move the whole document would be copied into the
    // result.
    return std::move(blocks.text());
}

void TLMXGenerator::writeXML(TextBlocks& blocks, const TelemetryParserProtocol& parser, const std::string& sourceFile,
                             const std::optional<Instant>& sourceDate,
                             const std::optional<std::vector<int>>& sessionNumbers, Instant created,
                             const std::optional<Instant>& sourceWritten) {
    // Only the counts are kept for the index; each session's records are
    // asked for again when it is written, so one session's list at a time
    // is held.
    struct Selected {
        // Points at the parser's own session; the list that sessions() returns is gone after the
        // loop, but the pointers are used until the last session is written.
        const TelemetrySessionProtocol* session;
        std::size_t records;
    };
    std::vector<Selected> selected;
    for (const TelemetrySessionProtocol* session : parser.sessions()) {
        const int number = session->sessionNumber();
        // No list selects every session, while an empty list selects none and gives count="0". As
        // the loop runs over the parser's sessions, order and repeats in the list have no effect
        // and unknown numbers are passed over: {3, 1, 3, 9} on sessions 1, 2, 3 writes 1, then 3.
        if (sessionNumbers &&
            std::find(sessionNumbers->begin(), sessionNumbers->end(), number) == sessionNumbers->end()) {
            continue;
        }
        selected.push_back({session, parser.getSessionRecords(number).size()});
    }

    std::string& out = blocks.text();
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<telemetry xmlns=\"";
    out += kNamespace;
    out += "\" version=\"1.0\" generator=\"";
    out += kGenerator;
    out += "\" created=\"";
    appendISO8601(out, created, false);
    out += '"';
    if (sourceWritten) {
        // To the millisecond: a track without a clock of its own ends at
        // this moment, and its times are written to the millisecond.
        out += ' ';
        out += kSourceWrittenAttribute;
        out += "=\"";
        appendISO8601(out, *sourceWritten, true);
        out += '"';
    }
    out += ">\n  <metadata>\n    <source>";
    appendXMLEscaped(out, sourceFile);
    out += "</source>\n";
    if (sourceDate) {
        out += "    <sourceDate>";
        appendISO8601(out, *sourceDate, false);
        out += "</sourceDate>\n";
    }
    // Counts the selected sessions, not all that the parser holds.
    out += "    <sessions count=\"";
    appendUnsigned(out, selected.size());
    out += "\">\n";
    for (const Selected& s : selected) {
        appendIndexLine(out, TLMXSessionMeta(s.session->sessionNumber(), s.session->modelName(),
                                             s.session->modelType(), s.records, sourceFile, sourceDate));
    }
    out += "    </sessions>\n";
    out += "    <notes>Converted from telemetry file via universal protocol</notes>\n";
    out += "  </metadata>\n";
    // Second pass, in the same order as the index. The records attribute written there matches
    // only if the parser gives the same records again.
    for (const Selected& s : selected) {
        renderSession(blocks, parser, *s.session, parser.getSessionRecords(s.session->sessionNumber()));
    }
    out += "</telemetry>\n";
}

void TLMXGenerator::generateTLMX(const TelemetryParserProtocol& parser, const std::string& sourceFile,
                                 const std::optional<Instant>& sourceDate,
                                 const std::optional<std::vector<int>>& sessionNumbers, const std::string& path,
                                 const WallClock& clock, const std::optional<Instant>& sourceWritten) {
    // Read once before writing starts, so the document carries a single creation time.
    const Instant created = clock();
    // The lambda borrows the arguments and the time by reference, so it has to run before write()
    // returns.
    AtomicFileWriter::write(path, [&](TextBlocks& blocks) {
        writeXML(blocks, parser, sourceFile, sourceDate, sessionNumbers, created, sourceWritten);
    });
}

}  // namespace veltrana
