#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Configuration/FrSkyMappingConfig.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Parsers/FrSky/FrSkyDamagedText.hpp"
#include "Parsers/FrSky/FrSkyRecord.hpp"
#include "Parsers/FrSky/FrSkyRowDecoder.hpp"
#include "Parsers/FrSky/FrSkyRows.hpp"
#include "Parsers/FrSky/FrSkySession.hpp"

namespace veltrana {

// Reads the CSV telemetry log a FrSky transmitter exports: finds its columns
// through the mapping file, decodes every data line, drops lines whose time
// runs backwards, cuts sessions at pauses of `sessionGapThreshold` or more and
// keeps the sessions that pass the minimum size. Failures are FrSkyError, or
// FileSystemError when the file cannot be read. Bytes that are not UTF-8
// cost at most the row they stand on (see FrSkyDamagedText.hpp).
class FrSkyParser {
public:
    FrSkyParser(std::shared_ptr<OutputLogger> output, FrSkyMappingConfig mappingConfig);
    // One mapping shared by many readers (a fuzz run's millions of inputs,
    // a benchmark's repetitions): no copy of its tables per reader.
    FrSkyParser(std::shared_ptr<OutputLogger> output, std::shared_ptr<const FrSkyMappingConfig> mappingConfig);
    virtual ~FrSkyParser() = default;

    virtual double sessionGapThreshold() const { return sessionGapThreshold_; }
    virtual void setSessionGapThreshold(double seconds) { sessionGapThreshold_ = seconds; }
    virtual double minimumSessionDuration() const { return minimumSessionDuration_; }
    virtual void setMinimumSessionDuration(double seconds) { minimumSessionDuration_ = seconds; }
    virtual int minimumSessionRecords() const { return minimumSessionRecords_; }
    virtual void setMinimumSessionRecords(int records) { minimumSessionRecords_ = records; }
    virtual const std::vector<FrSkySession>& sessions() const { return sessions_; }
    // Threads reading and decoding a log whose lines all read cleanly; 0
    // (the default): one per processor the program may use, for logs of a
    // few megabytes or more, else one. Any other number is used whatever
    // the log's size.
    void setDecodeWorkers(unsigned workers) { decodeWorkers_ = workers; }

    // Reads the file and replaces `sessions()` with its sessions; on failure
    // the previous sessions stay.
    virtual const std::vector<FrSkySession>& parse(const std::string& path);
    // Hands the sessions read over to the caller; `sessions()` is empty after.
    std::vector<FrSkySession> takeSessions() { return std::exchange(sessions_, {}); }
    // The data rows the last parse left out: lines that gave no row (bytes
    // that are not UTF-8, a wrong cell count, a time or position that does
    // not read) and rows whose time ran backwards.
    std::size_t rowsLeftOut() const { return rowsLeftOut_; }

    // A header line's column names as this reader reads them: cut at every
    // comma, each trimmed of white space; a header with bytes that are not
    // UTF-8 first read against the mapping's names (repairedHeaderLine).
    // The one reading of a header, for whoever lists a log's columns.
    static frsky::RepairedHeader readHeader(std::string_view headerLine, const FrSkyMappingConfig& mapping);
    static std::vector<std::string> headerColumns(std::string_view headerLine, const FrSkyMappingConfig& mapping) {
        return parseCSVLine(readHeader(headerLine, mapping).line, true);
    }

    // The model a log belongs to, from its file name: the name without its
    // extension and without a trailing date-time stamp, dashes as spaces.
    static std::string extractModelName(const std::string& path);

private:
    struct FirstReading;
    struct RowErrors;
    // The steps of parse, in order. A log whose every line reads cleanly is
    // read once (readOnce); any other is read twice, first to check the
    // text and count its lines, then to decode its rows one line after
    // another with their warnings.
    // `linkScales`: those the header tells.
    bool readOnce(const std::string& path, FrSkyRows& records, std::size_t& dataLineCount,
                  frsky::LinkScales& linkScales) const;
    FirstReading readFirst(const std::string& path) const;
    // Logs the header's columns and how they map; returns the cell count.
    std::size_t mapHeader(const std::vector<std::string>& headers, ColumnIndices& indices) const;
    // Lines with bytes that are not UTF-8 go to `damaged`, with what they cost.
    FrSkyRows decodeInOrder(FirstReading& reading, std::size_t cellCount, const ColumnIndices& indices,
                            RowErrors& errors, frsky::DamagedLines& damaged) const;
    void logDecodedRows(const FrSkyRows& records) const;
    void dropOutOfSequence(FrSkyRows& records) const;
    // The [first, last) rows of each session that passes the minimum size.
    std::vector<std::pair<std::size_t, std::size_t>> sessionRanges(const FrSkyRows& records) const;
    std::vector<FrSkySession> makeSessions(FrSkyRows records, const std::string& modelName,
                                           const frsky::LinkScales& linkScales) const;

    static std::vector<std::string> parseCSVLine(std::string_view line, bool trimFields);
    ColumnIndices findColumnIndices(const std::vector<std::string>& headers) const;
    // Every optional column the mapping names, into `indices`.
    void resolveSensorColumns(const std::vector<std::string>& headers, ColumnIndices& indices) const;
    void logUnmappedColumns(const std::vector<std::string>& headers, const ColumnIndices& indices) const;
    void log(const std::string& message, LogCategory category) const {
        if (held_) {
            held_->emplace_back(message, category);
        } else {
            output_->log(message, category);
        }
    }

    std::shared_ptr<OutputLogger> output_;
    std::shared_ptr<const FrSkyMappingConfig> sharedMapping_;
    const FrSkyMappingConfig& mappingConfig_;
    double sessionGapThreshold_ = 300.0;
    double minimumSessionDuration_ = 10.0;
    int minimumSessionRecords_ = 10;
    unsigned decodeWorkers_ = 0;
    // While set, log() holds the lines here instead: the header's lines of
    // a reading that may yet give way to the reading one line after another.
    mutable std::vector<std::pair<std::string, LogCategory>>* held_ = nullptr;
    std::vector<FrSkySession> sessions_;
    std::size_t rowsLeftOut_ = 0;
};

// The shortest decimal text that reads back as the same number, with ".0"
// on whole numbers ("10.0", "9.5", "1e+16").
std::string shortestDecimalText(double value);
void appendShortestDecimalText(std::string& out, double value);
// The same text written at `out`, which has room for kShortestDecimalRoom
// characters; returns its end.
inline constexpr std::size_t kShortestDecimalRoom = 32;
char* writeShortestDecimalText(char* out, double value);

}  // namespace veltrana
