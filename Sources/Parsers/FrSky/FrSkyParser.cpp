#include "Parsers/FrSky/FrSkyParser.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "Core/Configuration/FrSkyError.hpp"
#include "Core/Support/DomainError.hpp"
#include "Core/Support/FileReading.hpp"
#include "Core/Support/Format.hpp"
#include "Parsers/FrSky/FrSkyDamagedText.hpp"
#include "Parsers/FrSky/FrSkyLineReading.hpp"
#include "Parsers/FrSky/FrSkyParallelDecoding.hpp"
#include "Parsers/FrSky/FrSkyRowScanner.hpp"

namespace fs = std::filesystem;

namespace veltrana {
namespace {

std::string indexText(const std::optional<std::size_t>& index) {
    return index ? std::to_string(*index) : std::string("-1");
}

bool endsWithDigitStamp(std::string_view name, std::string_view shape) {
    // `shape` uses 'D' for a decimal digit and '-' for itself.
    if (name.size() < shape.size()) return false;
    std::string_view tail = name.substr(name.size() - shape.size());
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 'D' ? !(tail[i] >= '0' && tail[i] <= '9') : tail[i] != shape[i]) return false;
    }
    return true;
}

// Where the header named `header` stands among the headers.
std::optional<std::size_t> columnPosition(const std::vector<std::string>& headers,
                                          const std::optional<std::string>& header) {
    if (!header) return std::nullopt;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (headers[i] == *header) return i;
    }
    return std::nullopt;
}

// Every column name the mapping knows, for naming a damaged header cell.
std::vector<std::string> allCandidates(const FrSkyMappingConfig& mapping) {
    std::vector<std::string> names = mapping.mappings.timestamp.date;
    names.insert(names.end(), mapping.mappings.timestamp.time.begin(), mapping.mappings.timestamp.time.end());
    for (FrSkyMappingKey key : allFrSkyMappingKeys()) {
        if (const std::vector<std::string>* candidates = mapping.candidates(key)) {
            names.insert(names.end(), candidates->begin(), candidates->end());
        }
    }
    return names;
}

char* putText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

}  // namespace

char* writeShortestDecimalText(char* out, double value) {
    if (std::isnan(value)) return putText(out, "nan");
    if (std::isinf(value)) return putText(out, value > 0 ? "inf" : "-inf");
    double magnitude = std::fabs(value);
    char* const room = out + kShortestDecimalRoom;
    // A whole number (most readings a radio logs: 91 %, -42 dB) is its
    // digits and ".0"; the shortest-text search costs several times more.
    if (magnitude >= 1.0 && magnitude < 1e15 && std::trunc(value) == value) {
        return putText(std::to_chars(out, room, static_cast<long long>(value)).ptr, ".0");
    }
    // At most 17 digits, a sign, a point and four zeros after it, or an
    // exponent of three digits: the room always holds it.
    bool fixed = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
    char* end = std::to_chars(out, room, value, fixed ? std::chars_format::fixed : std::chars_format::scientific).ptr;
    if (fixed && std::find(out, end, '.') == end) end = putText(end, ".0");
    return end;
}

void appendShortestDecimalText(std::string& out, double value) {
    // Appended at once, by length: an append of a pair of pointers or of
    // several pieces costs as much again.
    char text[kShortestDecimalRoom];
    out.append(text, static_cast<std::size_t>(writeShortestDecimalText(text, value) - text));
}

std::string shortestDecimalText(double value) {
    std::string text;
    appendShortestDecimalText(text, value);
    return text;
}

FrSkyParser::FrSkyParser(std::shared_ptr<OutputLogger> output, FrSkyMappingConfig mappingConfig)
    : FrSkyParser(std::move(output), std::make_shared<const FrSkyMappingConfig>(std::move(mappingConfig))) {}

FrSkyParser::FrSkyParser(std::shared_ptr<OutputLogger> output,
                         std::shared_ptr<const FrSkyMappingConfig> mappingConfig)
    : output_(std::move(output)), sharedMapping_(std::move(mappingConfig)), mappingConfig_(*sharedMapping_) {}

std::vector<std::string> FrSkyParser::parseCSVLine(std::string_view line, bool trimFields) {
    std::vector<std::string_view> cells;
    frsky::splitCells(line, cells);
    std::vector<std::string> out;
    out.reserve(cells.size());
    for (std::string_view cell : cells) out.emplace_back(trimFields ? FrSkyRowDecoder::trimWhitespace(cell) : cell);
    return out;
}

ColumnIndices FrSkyParser::findColumnIndices(const std::vector<std::string>& headers) const {
    log("Mapping CSV columns to telemetry sensors...", LogCategory::info);

    auto position = [&](const std::optional<std::string>& header) { return columnPosition(headers, header); };
    auto joinedHeaders = [&] {
        std::string joined;
        for (std::size_t i = 0; i < headers.size(); ++i) {
            if (i) joined += ", ";
            joined += headers[i];
        }
        return joined;
    };

    // "'Date' and 'Time'"; a quantity with several accepted names lists them with "or".
    auto expectedColumns = [&] {
        auto names = [](const std::vector<std::string>& candidates) {
            std::string text;
            for (std::size_t i = 0; i < candidates.size(); ++i) {
                if (i) text += " or ";
                text += "'" + candidates[i] + "'";
            }
            return text;
        };
        const FrSkyMappingConfig::TimestampMapping& timestamp = mappingConfig_.mappings.timestamp;
        return names(timestamp.date) + " and " + names(timestamp.time);
    };

    std::optional<std::string> dateHeader = mappingConfig_.findDateColumn(headers);
    std::optional<std::size_t> dateIndex = position(dateHeader);
    if (!dateIndex) {
        log("ERROR: Could not find Date column in CSV headers", LogCategory::error);
        log("Available headers: " + joinedHeaders(), LogCategory::error);
        throw FrSkyError::missingRequiredColumn("Date", expectedColumns());
    }
    std::optional<std::string> timeHeader = mappingConfig_.findTimeColumn(headers);
    std::optional<std::size_t> timeIndex = position(timeHeader);
    if (!timeIndex) {
        log("ERROR: Could not find Time column in CSV headers", LogCategory::error);
        log("Available headers: " + joinedHeaders(), LogCategory::error);
        throw FrSkyError::missingRequiredColumn("Time", expectedColumns());
    }
    log("  \u2713 Date: '" + *dateHeader + "' (index " + std::to_string(*dateIndex) + ")", LogCategory::info);
    log("  \u2713 Time: '" + *timeHeader + "' (index " + std::to_string(*timeIndex) + ")", LogCategory::info);

    ColumnIndices indices;
    indices.dateIndex = *dateIndex;
    indices.timeIndex = *timeIndex;

    resolveSensorColumns(headers, indices);

    // Long-range links report their GPS sensor's altitude under the plain
    // altitude name, which is the vario's on other links; a log with a
    // position but no GPS altitude column of its own has it there, so that
    // column feeds the GPS altitude alone: one column is one reading, and a
    // barometric altitude that is the GPS altitude again would be invented.
    const bool hasPosition = indices.gpsCombinedLatLonIndex || indices.gpsCombinedLonLatIndex ||
                             (indices.latitudeIndex && indices.longitudeIndex);
    if (!indices.gpsAltitudeIndex && hasPosition && indices.barometerAltitudeIndex) {
        indices.gpsAltitudeIndex = indices.barometerAltitudeIndex;
        indices.barometerAltitudeIndex.reset();
        log("  \u2713 GPS Altitude: '" + headers[*indices.gpsAltitudeIndex] + "' (index " +
                std::to_string(*indices.gpsAltitudeIndex) + ", the log has no GPS altitude column)",
            LogCategory::info);
    }

    logUnmappedColumns(headers, indices);
    return indices;
}

void FrSkyParser::resolveSensorColumns(const std::vector<std::string>& headers, ColumnIndices& indices) const {
    auto resolve = [&](FrSkyMappingKey key, const std::string& label,
                       frsky::LinkScale* scale = nullptr) -> std::optional<std::size_t> {
        std::optional<std::string> header = mappingConfig_.findColumn(headers, key);
        std::optional<std::size_t> index = columnPosition(headers, header);
        if (index && scale) *scale = frsky::linkScaleOfTitle(*header);
        if (index) {
            log("  \u2713 " + label + ": '" + *header + "' (index " + std::to_string(*index) + ")", LogCategory::info);
        } else {
            log("  - " + label + ": not found (optional)", LogCategory::debug);
        }
        return index;
    };

    indices.gpsAltitudeIndex = resolve(FrSkyMappingKey::gpsAltitude, "GPS Altitude");
    indices.gpsCombinedLatLonIndex = resolve(FrSkyMappingKey::gpsCombinedLatLon, "GPS (lat,lon)");
    indices.gpsCombinedLonLatIndex = resolve(FrSkyMappingKey::gpsCombinedLonLat, "GPS (lon,lat)");
    indices.latitudeIndex = resolve(FrSkyMappingKey::gpsLatitude, "GPS Latitude");
    indices.longitudeIndex = resolve(FrSkyMappingKey::gpsLongitude, "GPS Longitude");
    indices.gpsCourseIndex = resolve(FrSkyMappingKey::gpsCourse, "GPS Course");
    indices.gpsSpeedIndex = resolve(FrSkyMappingKey::gpsSpeed, "GPS Speed");
    indices.barometerAltitudeIndex = resolve(FrSkyMappingKey::barometerAltitude, "Baro Altitude");
    indices.verticalSpeedIndex = resolve(FrSkyMappingKey::verticalSpeed, "Vertical Speed");
    frsky::LinkScales& scales = indices.linkScales;
    indices.rssiPrimaryIndex = resolve(FrSkyMappingKey::rssiPrimary, "RSSI Primary", &scales.primary);
    indices.rssiSecondaryIndex = resolve(FrSkyMappingKey::rssiSecondary, "RSSI Secondary", &scales.secondary);
    indices.vfrPrimaryIndex = resolve(FrSkyMappingKey::vfrPrimary, "VFR Primary");
    indices.vfrSecondaryIndex = resolve(FrSkyMappingKey::vfrSecondary, "VFR Secondary");
    indices.rxVoltageIndex = resolve(FrSkyMappingKey::rxVoltage, "RX Voltage");
    indices.txVoltageIndex = resolve(FrSkyMappingKey::txVoltage, "TX Voltage");
    indices.currentIndex = resolve(FrSkyMappingKey::current, "Current");
    indices.batteryVoltageIndex = resolve(FrSkyMappingKey::batteryVoltage, "Battery Voltage");
    indices.fuelPercentIndex = resolve(FrSkyMappingKey::fuelPercent, "Fuel %");
    indices.rfPowerIndex = resolve(FrSkyMappingKey::rfPower, "RF Power");
    indices.accelXIndex = resolve(FrSkyMappingKey::accelX, "Accel X");
    indices.accelYIndex = resolve(FrSkyMappingKey::accelY, "Accel Y");
    indices.accelZIndex = resolve(FrSkyMappingKey::accelZ, "Accel Z");
    indices.temp1Index = resolve(FrSkyMappingKey::temp1, "Temp 1");
    indices.temp2Index = resolve(FrSkyMappingKey::temp2, "Temp 2");
    for (int cell = 1; cell <= 8; ++cell) {
        indices.lipoCellIndex[static_cast<std::size_t>(cell - 1)] =
            resolve(frSkyLipoCellKey(cell), "LiPo Cell " + std::to_string(cell));
    }
    indices.distanceIndex = resolve(FrSkyMappingKey::distance, "Distance");
    indices.satellitesIndex = resolve(FrSkyMappingKey::gpsSatellites, "GPS Satellites");
    indices.linkSNRIndex = resolve(FrSkyMappingKey::linkSNR, "Link SNR");
    indices.rfModeIndex = resolve(FrSkyMappingKey::rfMode, "RF Mode");
    indices.downlinkRSSIIndex = resolve(FrSkyMappingKey::downlinkRSSI, "Telemetry RSSI", &scales.downlink);
    indices.downlinkSNRIndex = resolve(FrSkyMappingKey::downlinkSNR, "Telemetry SNR");
    indices.antennaIndex = resolve(FrSkyMappingKey::antenna, "Antenna");
}

void FrSkyParser::logUnmappedColumns(const std::vector<std::string>& headers, const ColumnIndices& indices) const {
    const std::vector<bool> used = frsky::mappedCells(headers.size(), indices);

    std::string names;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (used[i] || headers[i].empty()) continue;
        if (!names.empty()) names += ", ";
        names += headers[i];
    }
    // One line, so that a user sees at a glance what the log holds and the
    // mapping leaves out (and can add it to a FrSkyMapping.json of their own).
    if (!names.empty()) log("Columns not mapped: " + names, LogCategory::info);
}

// A log's first reading: the file held open for the second, what tells it
// rewritten in place, its text's blocks of whole lines, its line count and
// header (which the messages give before any row), and the bytes still
// held when the whole log was one block.
struct FrSkyParser::FirstReading {
    ReadFileHandle file{nullptr, &std::fclose};
    std::optional<frsky::FileStamp> stampBefore;
    std::uint64_t toRead = UINT64_MAX;  // where reading stops: before the filler tail, if any
    // Filler inside the log, stepped over unread by both readings.
    std::vector<FillerRun> fillerRuns;
    std::vector<char> buffer;
    std::vector<frsky::LineBlock> blocks;
    std::size_t lineCount = 0;
    std::string headerLine;
    std::uint64_t bytesRead = 0;
    // Some block holds bytes that are not UTF-8: its lines are looked at
    // one by one, and only then (an undamaged log pays nothing for it).
    bool damaged = false;
};

// Lines that gave no row: how many, and the first one's error.
struct FrSkyParser::RowErrors {
    long long count = 0;
    std::optional<std::string> first;
};

const std::vector<FrSkySession>& FrSkyParser::parse(const std::string& path) {
    log("Opening FrSky CSV file: " + path, LogCategory::info);

    FrSkyRows records;
    std::size_t dataLineCount = 0;
    RowErrors errors;
    frsky::LinkScales linkScales;
    if (!readOnce(path, records, dataLineCount, linkScales)) {
        // A block at a time both times, so that the file is never held whole.
        FirstReading reading = readFirst(path);
        frsky::DamagedLines damaged;
        const frsky::RepairedHeader header = readHeader(reading.headerLine, mappingConfig_);
        if (!header.damagedColumns.empty()) {
            damaged.add(1, false);
            for (const auto& [column, name] : header.damagedColumns) {
                log("Column " + std::to_string(column + 1) +
                        " of the header has bytes that are not UTF-8 text: read as '" + name + "'",
                    LogCategory::info);
            }
        }
        ColumnIndices indices;
        const std::size_t cellCount = mapHeader(parseCSVLine(header.line, true), indices);
        linkScales = indices.linkScales;
        dataLineCount = reading.lineCount - 1;
        log("Parsing " + std::to_string(dataLineCount) + " data rows...", LogCategory::debug);
        records = decodeInOrder(reading, cellCount, indices, errors, damaged);
        if (!damaged.empty()) log(damaged.warning(), LogCategory::warning);
    }
    if (errors.count >= 1) {
        log("Total parse errors: " + std::to_string(errors.count) + " out of " + std::to_string(dataLineCount) +
                " rows",
            LogCategory::warning);
    }
    log("Parsed " + std::to_string(records.size()) + " records from CSV", LogCategory::info);

    const std::size_t decodedRows = records.size();
    dropOutOfSequence(records);
    const std::size_t rowsLeftOut = static_cast<std::size_t>(errors.count) + (decodedRows - records.size());
    if (records.empty()) {
        log("Error: No valid records found in CSV file", LogCategory::error);
        std::optional<std::string> detail;
        if (errors.count > 0) {
            detail = std::to_string(errors.count) + " of " + std::to_string(dataLineCount) +
                     " rows failed to parse.\nFirst error: " + errors.first.value_or("");
        }
        throw FrSkyError::noValidRecords(detail);
    }

    sessions_ = makeSessions(std::move(records), extractModelName(path), linkScales);
    rowsLeftOut_ = rowsLeftOut;
    for (const FrSkySession& session : sessions_) {
        log("  Session " + std::to_string(session.sessionNumber) + ": " + std::to_string(session.records.size()) +
                " records, starts at " + session.baseTimestamp.description(),
            LogCategory::info);
    }
    return sessions_;
}

FrSkyParser::FirstReading FrSkyParser::readFirst(const std::string& path) const {
    FirstReading reading;
    const std::uint64_t maxBytes = logFileSizeLimit();
    std::uint64_t size = 0;
    reading.file = openRegularFile(path, UINT64_MAX, &size);
    reading.stampBefore = frsky::fileStamp(reading.file.get());
    LogExtent extent = measureLog(
        ::fileno(reading.file.get()), size, [&](const std::string& warning) { log(warning, LogCategory::warning); },
        0, FillerSearch::anywhere);
    reading.toRead = extent.stopAt;
    reading.fillerRuns = std::move(extent.runs);
    // One byte more than the file holds, so that its end shows in one read.
    reading.buffer.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(frsky::kLineBlockBytes, std::min(size, reading.toRead) + 1)));
    std::size_t& lineCount = reading.lineCount;
    reading.bytesRead = frsky::readLineBlocks(
        reading.file.get(), maxBytes, reading.buffer,
        [&](std::string_view block, std::uint64_t offset) {
            if (!reading.damaged && !frsky::isValidUTF8(block)) reading.damaged = true;
            const std::size_t before = lineCount;
            frsky::forEachLine(block, [&](std::string_view line) {
                if (lineCount++ == 0) reading.headerLine.assign(line);
            });
            reading.blocks.push_back({offset, block.size(), before, lineCount - before});
        },
        reading.toRead, reading.fillerRuns);
    if (lineCount < 2) throw FrSkyError::invalidCSVFormat();
    return reading;
}

frsky::RepairedHeader FrSkyParser::readHeader(std::string_view headerLine, const FrSkyMappingConfig& mapping) {
    // Bytes that are not UTF-8 are looked for only in a header that has some.
    if (frsky::isValidUTF8(headerLine)) return {std::string(headerLine), {}};
    return frsky::repairedHeaderLine(headerLine, allCandidates(mapping));
}

std::size_t FrSkyParser::mapHeader(const std::vector<std::string>& headers, ColumnIndices& indices) const {
    log("Found " + std::to_string(headers.size()) + " columns in CSV", LogCategory::info);
    indices = findColumnIndices(headers);
    log("Mapped columns: Date=" + std::to_string(indices.dateIndex) + ", Time=" + std::to_string(indices.timeIndex) +
            ", GPS_Alt=" + indexText(indices.gpsAltitudeIndex) +
            ", Baro_Alt=" + indexText(indices.barometerAltitudeIndex) +
            ", VSpeed=" + indexText(indices.verticalSpeedIndex),
        LogCategory::debug);
    return headers.size();
}

bool FrSkyParser::readOnce(const std::string& path, FrSkyRows& records, std::size_t& dataLineCount,
                           frsky::LinkScales& linkScales) const {
    std::uint64_t size = 0;
    ReadFileHandle file = openRegularFile(path, UINT64_MAX, &size);
    // A log over the limit is refused by the other reading, after its
    // search for filler it would leave unread.
    if (size > logFileSizeLimit()) return false;
    const std::optional<frsky::FileStamp> stampBefore = frsky::fileStamp(file.get());

    // The header's lines wait until the log has read cleanly: the other
    // reading logs them after its own first pass.
    std::vector<std::pair<std::string, LogCategory>> held;
    held_ = &held;
    auto layoutOf = [&](std::string_view header) -> std::optional<frsky::RowScanner> {
        try {
            ColumnIndices indices;
            const std::size_t cellCount = mapHeader(headerColumns(header, mappingConfig_), indices);
            linkScales = indices.linkScales;
            return frsky::RowScanner(cellCount, FrSkyRowDecoder::Plan(indices));
        } catch (const FrSkyError&) {
            return std::nullopt;  // said again after the whole file was read
        }
    };
    const unsigned workers = decodeWorkers_ > 0                       ? decodeWorkers_
                             : size >= frsky::kParallelDecodeBytes ? frsky::defaultDecodeWorkers()
                                                                     : 1;
    std::size_t lineCount = 0;
    bool decoded = false;
    try {
        decoded = frsky::readOnce(::fileno(file.get()), size, logFileSizeLimit(), workers, layoutOf, lineCount, records);
    } catch (...) {
        held_ = nullptr;
        throw;
    }
    held_ = nullptr;
    const auto changed = [&] { return frsky::fileStamp(file.get()) != stampBefore; };
    if (!decoded) {
        // Read again, a file rewritten meanwhile would be another log.
        if (changed()) throw FileSystemError("The file changed while it was being read");
        records = FrSkyRows();
        return false;
    }
    for (const auto& [message, category] : held) log(message, category);
    dataLineCount = lineCount - 1;
    log("Parsing " + std::to_string(dataLineCount) + " data rows...", LogCategory::debug);
    logDecodedRows(records);
    // Rows of a file rewritten in place while it was read might mix two
    // logs; a replaced one was read whole from the file opened.
    if (changed()) throw FileSystemError("The file changed while it was being read");
    return true;
}

void FrSkyParser::logDecodedRows(const FrSkyRows& records) const {
    log("Base timestamp set from first record: " + records.instant(0).description(), LogCategory::debug);
    // One line per row: on a long log this is the reader's costliest
    // output, so it is not even built when nobody would see it.
    if (!output_->wants(LogCategory::data)) return;
    for (std::size_t i = 0; i < records.size(); ++i) {
        log(FrSkyRowDecoder::formatRecordData(records.row(i), static_cast<int>(i + 2)), LogCategory::data);
    }
}

FrSkyRows FrSkyParser::decodeInOrder(FirstReading& reading, std::size_t cellCount, const ColumnIndices& indices,
                                     RowErrors& errors, frsky::DamagedLines& damaged) const {
    const frsky::RowScanner scanner(cellCount, FrSkyRowDecoder::Plan(indices));
    const bool dataLines = output_->wants(LogCategory::data);
    FrSkyRows records;
    records.reserve(reading.lineCount - 1);
    Instant instant;
    std::uint64_t present = 0;
    FrSkyRowDecoder::Values values;
    std::vector<std::string_view> cells(cellCount);
    FrSkyRowDecoder::LocalClock clock;
    const std::vector<bool> readCells = reading.damaged ? frsky::mappedCells(cellCount, indices) : std::vector<bool>();

    std::size_t lineIndex = 0;
    auto decodeLine = [&](std::string_view line) {
        const std::size_t i = lineIndex++;
        if (i == 0) return;  // the header
        const int lineNum = static_cast<int>(i + 1);
        if (reading.damaged && !frsky::isValidUTF8(line)) {
            const bool spared = frsky::damageSparesRow(line, cellCount, readCells);
            damaged.add(static_cast<std::size_t>(lineNum), !spared);
            if (!spared) {
                // Told once for all such lines, after the reading.
                if (!errors.first) {
                    errors.first = "Line " + std::to_string(lineNum) + " holds bytes that are not UTF-8 text";
                }
                ++errors.count;
                return;
            }
        }
        std::size_t lineCells = 0;
        try {
            lineCells = scanner.decode(line, &clock, instant, present, values, cells);
        } catch (const FrSkyError& e) {
            if (errors.count <= 9) {
                log("Warning: Failed to parse line " + std::to_string(lineNum) + ": " + e.what(),
                    LogCategory::warning);
            }
            if (!errors.first) errors.first = "Line " + std::to_string(lineNum) + ": " + e.what();
            ++errors.count;
            return;
        }
        if (lineCells != cellCount) {
            std::string message = "Line " + std::to_string(lineNum) + " has " + std::to_string(lineCells) +
                                  " values, expected " + std::to_string(cellCount);
            log("Warning: " + message, LogCategory::warning);
            if (!errors.first) errors.first = message;
            ++errors.count;
            return;
        }
        records.appendRow(instant, present, values);
        if (records.size() == 1) {
            log("Base timestamp set from first record: " + instant.description(), LogCategory::debug);
        }
        if (dataLines) log(FrSkyRowDecoder::formatRecordData(records.back(), lineNum), LogCategory::data);
    };
    // A log of one block (up to half a megabyte) is still held from the
    // first reading: decoded from there, not read again.
    std::uint64_t bytesDecoded = reading.bytesRead;
    if (reading.blocks.size() == 1) {
        frsky::forEachLine(std::string_view(reading.buffer.data(), reading.blocks.front().size), decodeLine);
    } else {
        bytesDecoded = frsky::readLineBlocks(
            reading.file.get(), logFileSizeLimit(), reading.buffer,
            [&](std::string_view block, std::uint64_t) { frsky::forEachLine(block, decodeLine); }, reading.toRead,
            reading.fillerRuns);
    }
    // A file rewritten in place between the two readings would mix two
    // logs; a replaced one is still read whole from the file opened.
    if (bytesDecoded != reading.bytesRead || lineIndex != reading.lineCount ||
        frsky::fileStamp(reading.file.get()) != reading.stampBefore) {
        throw FileSystemError("The file changed while it was being read");
    }
    reading.file.reset();
    std::vector<char>().swap(reading.buffer);
    return records;
}

void FrSkyParser::dropOutOfSequence(FrSkyRows& records) const {
    // Time order: a record earlier than the last one kept is dropped; a few
    // are tolerated (clock hiccups), many mean the file was reordered.
    const std::size_t decodedCount = records.size();
    std::size_t kept = 0;
    long long dropped = 0;
    for (std::size_t i = 0; i < decodedCount; ++i) {
        if (kept > 0 && records.instant(i) < records.instant(kept - 1)) {
            ++dropped;
            if (dropped <= 3) {
                log("Warning: Out-of-sequence timestamp at row " + records.instant(i).description() +
                        " (after " + records.instant(kept - 1).description() + ") \u2014 dropping record",
                    LogCategory::warning);
            }
            if (dropped == 11) {
                log("Error: Too many out-of-sequence timestamps (" + std::to_string(dropped) + " of " +
                        std::to_string(decodedCount) + ") \u2014 file appears to be sorted or corrupted",
                    LogCategory::error);
                throw FrSkyError::timestampsOutOfOrder(dropped, static_cast<long long>(decodedCount));
            }
            continue;
        }
        if (kept != i) records.moveRow(i, kept);
        ++kept;
    }
    records.resize(kept);
    if (dropped >= 1) {
        log("Dropped " + std::to_string(dropped) + " out-of-sequence records (" + std::to_string(kept) +
                " remaining)",
            LogCategory::warning);
    }
}

std::vector<std::pair<std::size_t, std::size_t>> FrSkyParser::sessionRanges(const FrSkyRows& records) const {
    // Session split at pauses of the gap threshold or more: [first, last)
    // ranges of the kept records, so that each record is moved only once,
    // into its session.
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    std::size_t groupStart = 0;
    for (std::size_t i = 1; i < records.size(); ++i) {
        double gap = records.instant(i) - records.instant(i - 1);
        if (gap >= sessionGapThreshold_) {
            log("Session boundary detected: " + cformat("%.0f", gap) + "s gap at " +
                    records.instant(i).description(),
                LogCategory::info);
            groups.emplace_back(groupStart, i);
            groupStart = i;
        }
    }
    groups.emplace_back(groupStart, records.size());

    std::vector<std::pair<std::size_t, std::size_t>> passing;
    std::size_t droppedGroups = 0;
    for (const auto& [first, last] : groups) {
        const std::size_t count = last - first;
        if (static_cast<long long>(count) < minimumSessionRecords_) {
            log("Discarding group with " + std::to_string(count) + " records (minimum: " +
                    std::to_string(minimumSessionRecords_) + ")",
                LogCategory::info);
            ++droppedGroups;
            continue;
        }
        if (count == 0) continue;
        double duration = records.instant(last - 1) - records.instant(first);
        if (duration >= minimumSessionDuration_) {
            passing.emplace_back(first, last);
            continue;
        }
        log("Discarding group with " + cformat("%.1f", duration) + "s duration (minimum: " +
                shortestDecimalText(minimumSessionDuration_) + "s)",
            LogCategory::info);
        ++droppedGroups;
    }
    if (droppedGroups > 0) {
        log("Filtered " + std::to_string(droppedGroups) + " group(s) below minimum thresholds (" +
                std::to_string(minimumSessionRecords_) + " records, " + shortestDecimalText(minimumSessionDuration_) +
                "s duration)",
            LogCategory::info);
    }
    return passing;
}

std::vector<FrSkySession> FrSkyParser::makeSessions(FrSkyRows records, const std::string& modelName,
                                                    const frsky::LinkScales& linkScales) const {
    const std::size_t keptCount = records.size();
    const std::vector<std::pair<std::size_t, std::size_t>> passing = sessionRanges(records);
    if (passing.empty()) {
        log("Error: No sessions met minimum thresholds", LogCategory::error);
        throw FrSkyError::tooShortForASession(keptCount, minimumSessionRecords_, minimumSessionDuration_);
    }

    std::vector<FrSkySession> sessions;
    sessions.reserve(passing.size());
    for (std::size_t k = 0; k < passing.size(); ++k) {
        FrSkySession session;
        session.sessionNumber = static_cast<int>(k + 1);
        session.modelName = modelName;
        session.linkScales = linkScales;
        auto [first, last] = passing[k];
        session.baseTimestamp = records.instant(first);
        if (passing.size() == 1 && first == 0 && last == records.size()) {
            session.records = std::move(records);
        } else {
            session.records = records.slice(first, last);
        }
        session.records.shrinkToFit();
        sessions.push_back(std::move(session));
    }
    log("Created " + std::to_string(sessions.size()) + " session(s) from " + std::to_string(keptCount) + " records",
        LogCategory::info);
    return sessions;
}

std::string FrSkyParser::extractModelName(const std::string& path) {
    std::string name = fs::path(path).stem().string();
    // The radios name a log "<model>-<yyyy>-<MM>-<dd>-<HHmmss>"; the same stamp
    // with dashes between hours, minutes and seconds is recognised too.
    for (std::string_view shape : {std::string_view("-DDDD-DD-DD-DD-DD-DD"), std::string_view("-DDDD-DD-DD-DDDDDD")}) {
        if (endsWithDigitStamp(name, shape)) {
            name.resize(name.size() - shape.size());
            break;
        }
    }
    for (char& c : name) {
        if (c == '-') c = ' ';
    }
    std::string trimmed(FrSkyRowDecoder::trimWhitespace(name));
    return trimmed.empty() ? "Unknown Model" : trimmed;
}

}  // namespace veltrana
