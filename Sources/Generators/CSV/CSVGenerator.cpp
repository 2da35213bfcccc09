/*
 * Turns a session's telemetry records into a comma-separated table, and proposes a set of columns
 * when a session has no summary of its own. Two lookups on the same folded sensor and field names
 * drive it: fieldReader finds the state member to read, columnQuantity finds what it measures, and
 * so its unit and conversion. exportSession first settles the time range and counts the rows in
 * it. It then writes the title line and, as the state provider replays the session, one line per
 * state in range. Titles and cells come from separate walks over the summary's columns, so both
 * must keep the same order.
 */
#include "Generators/CSV/CSVGenerator.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <span>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Core/Payloads/RawReadings.hpp"
#include "Core/Configuration/SessionControl.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/Format.hpp"
#include "Core/Support/LetterCase.hpp"
#include "Generators/Common/SessionStateProvider.hpp"

namespace fs = std::filesystem;

namespace veltrana {
namespace {

// Compares exactly, letter case included, so callers fold the text first and list the names in
// folded form.
bool isOneOf(std::string_view text, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        if (text == name) return true;
    }
    return false;
}

// Brings integer and floating-point fields to one type, so that a single reader signature serves
// them all. An absent value stays absent rather than becoming 0, which lets the table tell "no
// reading" from a reading of zero.
template <class T>
std::optional<double> asDouble(const std::optional<T>& value) {
    if (!value) return std::nullopt;
    return static_cast<double>(*value);
}

template <class T>
std::string debugValue(const std::optional<T>& value) {
    if (!value) return "nil";
    // Chosen at compile time from the field's type: std::to_string would give a floating-point
    // value six decimals, 3.7 as "3.700000".
    if constexpr (std::is_floating_point_v<T>) {
        return shortestDoubleText(*value);
    } else {
        return std::to_string(*value);
    }
}

// One state field as a column value (FieldReader).
template <auto Member>
std::optional<double> stateField(const TelemetryState& s) {
    // The member is a template argument, so each field gets a plain function of its own with
    // nothing captured. That is what lets its address be used as a FieldReader.
    return asDouble(s.*Member);
}

std::string seconds(double value) { return shortestDoubleText(value) + "s"; }

// What a column measures, which decides its unit and, for the three the
// pilot's units change, its value.
enum class Quantity { none, length, speed, temperature, volts, amps, degrees, percent, dBm };

// Names the quantity of a column, from the same spellings fieldReader accepts. A pair not listed
// here gives Quantity::none: its title gets no unit and its value is written as the state holds
// it. A new spelling in fieldReader for a field with a unit therefore has to be added here too, or
// the two spellings of one field would be written differently.
Quantity columnQuantity(std::string_view sensorName, std::string_view fieldName) {
    const std::string sensor = foldCase(sensorName);
    const std::string field = foldCase(fieldName);
    // The sensor is matched before the field because field names repeat between sensors: "voltage"
    // exists for the ESC, the receiver and the flight pack, and "altitude" for GPS and the
    // altimeter.
    if (isOneOf(sensor, {"gps_loc", "gpslocation"})) {
        if (isOneOf(field, {"altitude", "altitudelow"})) return Quantity::length;
        if (field == "course") return Quantity::degrees;
    } else if (isOneOf(sensor, {"gps_status", "gpsstatus"})) {
        if (field == "speed") return Quantity::speed;
    } else if (isOneOf(sensor, {"vario_altimeter", "varioaltimeter"})) {
        if (field == "altitude") return Quantity::length;
    } else if (sensor == "esc") {
        if (field == "throttle") return Quantity::percent;
        if (isOneOf(field, {"voltage", "volts_in"})) return Quantity::volts;
        if (isOneOf(field, {"current", "amps_in", "currentbec", "amps_bec"})) return Quantity::amps;
        if (isOneOf(field, {"tempfet", "temp_fet", "tempbec", "temp_bec"})) return Quantity::temperature;
    } else if (isOneOf(sensor, {"rx", "receiver"})) {
        if (field == "voltage") return Quantity::volts;
        if (field == "signala") return Quantity::dBm;
    } else if (isOneOf(sensor, {"flight_pack", "flightpack"})) {
        if (field == "voltage") return Quantity::volts;
        if (isOneOf(field, {"temperature", "temp"})) return Quantity::temperature;
    }
    return Quantity::none;
}

// The unit text for titles. Just length, speed and temperature depend on the unit system; an empty
// text means the title gets no parentheses.
std::string quantityUnit(Quantity quantity, CSVGenerator::Units units) {
    const bool metric = units == CSVGenerator::Units::metric;
    switch (quantity) {
    case Quantity::length: return metric ? "m" : "ft";
    case Quantity::speed: return metric ? "km/h" : "mph";
    case Quantity::temperature: return metric ? "°C" : "°F";
    case Quantity::volts: return "V";
    case Quantity::amps: return "A";
    case Quantity::degrees: return "°";
    case Quantity::percent: return "%";
    case Quantity::dBm: return "dBm";
    case Quantity::none: break;
    }
    return {};
}

// A state's value (metres, metres per second, °C) in the table's units, the
// grid's factors.
double valueInUnits(Quantity quantity, CSVGenerator::Units units, double value) {
    // Must agree with quantityUnit: the title's unit and the cell's value are worked out apart
    // from the same Quantity, so a factor changed here alone would put numbers under the wrong
    // unit.
    const bool metric = units == CSVGenerator::Units::metric;
    switch (quantity) {
    case Quantity::length: return metric ? value : value * kFeetPerMetre;
    // 10 m/s becomes 36 in a km/h column and 22.3694 in an mph column.
    case Quantity::speed: return value * (metric ? 3.6 : 2.23694);
    // 20 °C becomes 20 * 9 / 5 + 32 = 68 °F. The offset makes this right for temperatures, but not
    // for differences between two temperatures.
    case Quantity::temperature: return metric ? value : value * 9.0 / 5.0 + 32.0;
    default: return value;
    }
}

// The default columns: (sensor as the configuration names it, the sensor
// bytes whose records feed it, field, column title).
struct DefaultColumn {
    const char* sensor;
    // One of these kinds in the session is enough to offer the column; the receiver's fields list
    // two.
    std::initializer_list<SensorType> kinds;
    const char* field;
    const char* title;
};

// The order here is the order of the columns in the table. Entries of one sensor must stay next to
// each other, since defaultSummary opens a new group whenever the sensor differs from the one
// before.
const std::initializer_list<DefaultColumn>& defaultColumns() {
    static const std::initializer_list<DefaultColumn> columns{
        {"GPS_LOC", {SensorType::gpsLocation}, "latitude", "Latitude"},
        {"GPS_LOC", {SensorType::gpsLocation}, "longitude", "Longitude"},
        {"GPS_LOC", {SensorType::gpsLocation}, "altitude", "GPS Altitude"},
        {"GPS_LOC", {SensorType::gpsLocation}, "course", "Course"},
        {"GPS_STATUS", {SensorType::gpsStatus}, "speed", "GPS Speed"},
        {"GPS_STATUS", {SensorType::gpsStatus}, "numSats", "Satellites"},
        {"VARIO_ALTIMETER", {SensorType::variometer}, "altitude", "Baro Altitude"},
        {"ESC", {SensorType::esc}, "RPM", "ESC RPM"},
        {"ESC", {SensorType::esc}, "voltage", "ESC Voltage"},
        {"ESC", {SensorType::esc}, "current", "ESC Current"},
        {"ESC", {SensorType::esc}, "tempFET", "ESC Temp FET"},
        {"ESC", {SensorType::esc}, "throttle", "ESC Throttle"},
        {"RX", {SensorType::rxTelemetry, SensorType::rxTelemetryAlt}, "voltage", "RX Voltage"},
        {"RX", {SensorType::rxTelemetry, SensorType::rxTelemetryAlt}, "fades", "Fades"},
        {"RX", {SensorType::rxTelemetry, SensorType::rxTelemetryAlt}, "holds", "Holds"},
    };
    return columns;
}

}  // namespace

// Works in two passes: the first marks which sensor kinds occur among the session's records, the
// second keeps the default columns fed by a marked kind. A session without records gives a summary
// with no columns, not an error.
UnifiedConfig::CSVSummary CSVGenerator::defaultSummary(const TelemetryParserProtocol& parser, int sessionNumber) {
    // One flag per sensor kind, indexed by its raw value, which must therefore stay below 256.
    std::array<bool, 256> held{};
    const SessionRecords records = parser.getSessionRecords(sessionNumber);
    std::array<SensorType, 4096> kinds{};
    // Reads the kinds in blocks through a fixed buffer, so memory use does not grow with the
    // session. The last block may be short: 10000 records are read as 4096, 4096 and 1808.
    for (std::size_t from = 0; from < records.size(); from += kinds.size()) {
        const std::size_t count = std::min(kinds.size(), records.size() - from);
        records.sensorTypes(from, std::span<SensorType>(kinds.data(), count));
        for (std::size_t i = 0; i < count; ++i) held[rawValue(kinds[i])] = true;
    }

    UnifiedConfig::CSVSummary summary;
    summary.timeBucketSeconds = 1.0;
    std::map<std::string, std::string> titles;
    for (const DefaultColumn& column : defaultColumns()) {
        const bool present = std::any_of(column.kinds.begin(), column.kinds.end(),
                                         [&](SensorType kind) { return held[rawValue(kind)]; });
        if (!present) continue;
        // The emptiness test must come first, as back() on an empty list is undefined. Fields of
        // the same sensor then join the group already open.
        if (summary.columns.empty() || summary.columns.back().sensor != column.sensor) {
            summary.columns.emplace_back();
            summary.columns.back().sensor = column.sensor;
        }
        summary.columns.back().fieldOrder.emplace_back(column.field);
        // The key, such as "ESC.voltage", has to be built just as appendTitleLine builds it, or
        // the title would not be found and the key itself would be shown.
        titles[std::string(column.sensor) + "." + column.field] = column.title;
    }
    summary.columnNames = std::move(titles);
    return summary;
}

// Quoting applies to the cell as a whole: the text a "b" becomes "a ""b""", and a text with a
// comma is wrapped with nothing else changed. Empty text stays empty, without quotes.
std::string CSVGenerator::csvCell(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string CSVGenerator::timeCell(double t) {
    // Cut from one count of hundredths: rounding the seconds on their own
    // would write 59.999 as "0:60.00".
    if (const std::optional<std::uint32_t> hundredths = config::sessionHundredths(t)) {
        return config::sessionTimeString(*hundredths);
    }
    // Taken when sessionHundredths has no count for the time: plain seconds with two decimals,
    // without minutes.
    return cformat("%.2f", t);
}

// Fixed notation first, then the trailing zeros go: 12.5 is formatted as "12.500000" and cut to
// "12.5", while 100 goes through "100." to "100". Digits past the sixth decimal are rounded away,
// so 0.0000001 is written as "0".
std::string CSVGenerator::valueCell(double value) {
    std::string text = cformat("%.6f", value);
    // Zeros are cut just behind a decimal point. The point stops the cutting, so the zeros of a
    // whole number such as 100 survive; a text without a point, such as "inf", is left as it is.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    return text;
}

// Resolves names to a function once, so that rows can be read without comparing text again.
// Several spellings may lead to one field: "volts_in" and "voltage" of the ESC both read
// escVoltage. Once a sensor has matched, the other branches are skipped, so a field unknown to
// that sensor ends at the null return. The result points to a function and stays valid for the
// whole run.
CSVGenerator::FieldReader CSVGenerator::fieldReader(std::string_view sensorName, std::string_view fieldName) {
    const std::string sensor = foldCase(sensorName);
    const std::string field = foldCase(fieldName);

    if (isOneOf(sensor, {"gps_loc", "gpslocation"})) {
        if (field == "latitude") return &stateField<&TelemetryState::latitude>;
        if (field == "longitude") return &stateField<&TelemetryState::longitude>;
        if (isOneOf(field, {"altitude", "altitudelow"})) return &stateField<&TelemetryState::altitude>;
        if (field == "course") return &stateField<&TelemetryState::course>;
        if (field == "hdop") return &stateField<&TelemetryState::hdop>;
    } else if (isOneOf(sensor, {"gps_status", "gpsstatus"})) {
        if (field == "speed") return &stateField<&TelemetryState::groundSpeed>;
        if (isOneOf(field, {"numsats", "satellites"})) return &stateField<&TelemetryState::gpsNumSatellites>;
    } else if (isOneOf(sensor, {"vario_altimeter", "varioaltimeter"})) {
        // The altimeter's "altitude" is the barometric one; under the GPS sensor the same field
        // name reads TelemetryState::altitude.
        if (field == "altitude") return &stateField<&TelemetryState::altitudeBarometric>;
        if (field == "delta_0250ms") return &stateField<&TelemetryState::vario_0250ms>;
        if (field == "delta_0500ms") return &stateField<&TelemetryState::vario_0500ms>;
        if (field == "delta_1000ms") return &stateField<&TelemetryState::vario_1000ms>;
        if (field == "delta_1500ms") return &stateField<&TelemetryState::vario_1500ms>;
        if (field == "delta_2000ms") return &stateField<&TelemetryState::vario_2000ms>;
        if (field == "delta_3000ms") return &stateField<&TelemetryState::vario_3000ms>;
    } else if (sensor == "esc") {
        if (field == "rpm") return &stateField<&TelemetryState::escRPM>;
        if (field == "throttle") return &stateField<&TelemetryState::escThrottle>;
        if (isOneOf(field, {"voltage", "volts_in"})) return &stateField<&TelemetryState::escVoltage>;
        if (isOneOf(field, {"current", "amps_in"})) return &stateField<&TelemetryState::escCurrent>;
        if (isOneOf(field, {"power", "powerout"})) return &stateField<&TelemetryState::escPowerOut>;
        if (isOneOf(field, {"tempfet", "temp_fet"})) return &stateField<&TelemetryState::escTempFET>;
        if (isOneOf(field, {"tempbec", "temp_bec"})) return &stateField<&TelemetryState::escTempBEC>;
        if (isOneOf(field, {"currentbec", "amps_bec"})) return &stateField<&TelemetryState::escCurrentBEC>;
    } else if (isOneOf(sensor, {"rx", "receiver"})) {
        if (field == "voltage") return &stateField<&TelemetryState::rxVoltage>;
        if (field == "qualitya") return &stateField<&TelemetryState::rxQualityA>;
        if (field == "qualityb") return &stateField<&TelemetryState::rxQualityB>;
        if (field == "qualityl") return &stateField<&TelemetryState::rxQualityL>;
        if (field == "qualityr") return &stateField<&TelemetryState::rxQualityR>;
        if (field == "fades") return &stateField<&TelemetryState::rxFades>;
        if (field == "holds") return &stateField<&TelemetryState::rxHolds>;
        if (field == "rssi") return &stateField<&TelemetryState::rxRSSI>;
        if (field == "signala") return &stateField<&TelemetryState::rxSignalA>;
    } else if (isOneOf(sensor, {"flight_pack", "flightpack"})) {
        if (field == "voltage") return &stateField<&TelemetryState::flightPackVoltage>;
        if (isOneOf(field, {"temperature", "temp"})) return &stateField<&TelemetryState::flightPackTemp>;
    }
    // Callers must test for this before calling the reader. In an export such a column keeps its
    // title and gets empty cells.
    return nullptr;
}

std::string CSVGenerator::columnUnit(std::string_view sensor, std::string_view field, Units units) {
    return quantityUnit(columnQuantity(sensor, field), units);
}

// Resolves both names again at each call, which suits a single lookup; a loop over rows should
// hold on to the reader, as exportSession does.
std::optional<double> CSVGenerator::getFieldValue(const TelemetryState& s, std::string_view sensorName,
                                                  std::string_view fieldName) {
    const FieldReader read = fieldReader(sensorName, fieldName);
    return read ? read(s) : std::nullopt;
}

namespace {

// The seconds of the session a CSV covers: its records' span, narrowed by
// the time range the per-log configuration gives the session.
std::pair<double, double> exportedTimeRange(const SessionRecords& records, int number,
                                            const ConfigurationManager* configManager, double bucketSize) {
    // Record timestamps count hundredths of a second, so 12345 is 123.45 s. Reading front() and
    // back() needs at least one record, which exportSession checks beforehand.
    double start = records.front()->timestamp() / 100.0;
    // The session's own end is the row where its last reading stands: a row
    // holds what stood at its time, so the row at the last record's second
    // would leave out what came after it (all of a session shorter than a
    // row).
    double end = records.back()->timestamp() / 100.0;
    // With a bucket size the provider cannot use, the end stays at the last record's own time.
    if (SessionStateProvider::isUsableBucketSize(bucketSize)) {
        end = SessionStateProvider::sampleTime(records.back()->timestamp(), bucketSize);
    }
    // The two bounds are replaced independently: a missing bound, or one whose text does not
    // parse, keeps the value taken from the records. Nothing here keeps the start before the end;
    // the caller checks that.
    if (configManager) {
        if (auto range = configManager->getSessionTimeRange(number)) {
            if (range->start) {
                if (auto parsed = ConfigurationManager::parseTimeString(*range->start)) start = *parsed;
            }
            if (range->end) {
                if (auto parsed = ConfigurationManager::parseTimeString(*range->end)) end = *parsed;
            }
        }
    }
    return {start, end};
}

// Titles: the loaded configuration's column names (top level, else its CSV
// summary's), then the names handed in, else the key itself.
void appendTitleLine(std::string& text, const UnifiedConfig::CSVSummary& config,
                     const std::optional<std::map<std::string, std::string>>& managerNames, CSVGenerator::Units units) {
    // Walks the columns and their fields in the same nested order as columnReaders, which is what
    // puts each title above its own values.
    text += "Time";
    for (const auto& item : config.columns) {
        for (const std::string& field : item.fieldOrder) {
            // Sensor and field are joined as the configuration spells them, without folding, so a
            // name in the maps is found just for the same spelling.
            const std::string key = item.sensor + "." + field;
            std::optional<std::string> title;
            if (managerNames) {
                if (auto it = managerNames->find(key); it != managerNames->end()) title = it->second;
            }
            if (!title && config.columnNames) {
                if (auto it = config.columnNames->find(key); it != config.columnNames->end()) title = it->second;
            }
            // Every title says its unit, so a column reads the same in
            // metric and imperial tables (a user's title that already
            // says it keeps its own words).
            std::string shown = title ? *title : key;
            const std::string unit = CSVGenerator::columnUnit(item.sensor, field, units);
            const std::string suffix = " (" + unit + ")";
            // In a metric table "ESC Voltage" becomes "ESC Voltage (V)", while a title already
            // ending in " (V)" is kept. Without a unit the suffix would be an empty pair of
            // parentheses, hence the first test.
            if (!unit.empty() && !(shown.size() >= suffix.size() && shown.ends_with(suffix))) shown += suffix;
            text += ',';
            // Quoted after the unit is added, so that the suffix falls inside the quotes.
            text += CSVGenerator::csvCell(shown);
        }
    }
    text += '\n';
}

// What a row needs to fill one column: how to read the value and how to convert it. A null reader
// stands for a column that stays empty.
struct ColumnReader {
    CSVGenerator::FieldReader read = nullptr;
    Quantity quantity = Quantity::none;
};

// Unknown pairs get an entry too, with a null reader. Leaving them out would shift the later cells
// against their titles.
std::vector<ColumnReader> columnReaders(const UnifiedConfig::CSVSummary& config) {
    std::vector<ColumnReader> readers;
    for (const auto& item : config.columns) {
        for (const std::string& field : item.fieldOrder)
            readers.push_back({CSVGenerator::fieldReader(item.sensor, field), columnQuantity(item.sensor, field)});
    }
    return readers;
}

// A few of the first rows' values, for a debug run.
void logQuery(OutputLogger& output, double t, const TelemetryState& state) {
    // Values appear as the state holds them, before conversion to the table's units, so they can
    // differ from the cells of the same row.
    output.log("[CSV DEBUG] Query " + seconds(t) + ": lat=" + debugValue(state.latitude) +
                   ", alt=" + debugValue(state.altitude) + ", escRPM=" + debugValue(state.escRPM) +
                   ", escVoltage=" + debugValue(state.escVoltage) + ", escCurrent=" + debugValue(state.escCurrent) +
                   ", altBaro=" + debugValue(state.altitudeBarometric),
               LogCategory::debug);
}

}  // namespace

// Kept whole: one straight sequence from the session's range to the file
// written, its rows made inside the writer's callback.
bool CSVGenerator::exportSession(const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session,
                                 const UnifiedConfig::CSVSummary& config, const ConfigurationManager* configManager,
                                 const std::string& destination, OutputLogger& output, Units units) {
    const int number = session.sessionNumber();
    const std::string numberText = std::to_string(number);
    output.log("Generating CSV file for session " + numberText + "...", LogCategory::info);

    const SessionRecords records = parser.getSessionRecords(number);
    // Must come before exportedTimeRange, which reads the first and the last record.
    if (records.empty()) {
        output.log("Warning: No records found in session " + numberText, LogCategory::warning);
        return false;
    }

    // Plain names, not a structured binding: the row callbacks below capture
    // them, which clang before 16 refuses for a binding.
    const std::pair<double, double> range = exportedTimeRange(records, number, configManager, config.timeBucketSeconds);
    const double start = range.first;
    const double end = range.second;
    // Equal bounds pass: a range of a single instant can still hold one row.
    if (start > end) {
        output.log("Error: Start time (" + seconds(start) + ") must be before end time (" + seconds(end) + ")",
                   LogCategory::error);
        return false;
    }

    output.log("[CSV DEBUG] Creating StateProvider with timeBucket=" + seconds(config.timeBucketSeconds),
               LogCategory::debug);
    // Only the bucket times are kept; the states are formed again as the
    // rows are written, so no copy of a state per bucket is ever held. The
    // provider ends with this call: it borrows the reader, owning nothing.
    const std::shared_ptr<const TelemetryParserProtocol> borrowed(std::shared_ptr<void>(), &parser);
    const SessionStateProvider provider(borrowed, number, config.timeBucketSeconds, std::nullopt,
                                        SessionStateProvider::Keep::timestamps);
    output.log("[CSV DEBUG] StateProvider created", LogCategory::debug);

    const std::vector<double>& timestamps = provider.bucketTimes();
    output.log("StateProvider returned " + std::to_string(timestamps.size()) + " timestamps", LogCategory::info);
    if (!timestamps.empty()) {
        output.log("  First timestamp: " + seconds(timestamps.front()) + ", Last: " + seconds(timestamps.back()),
                   LogCategory::info);
    }

    // Counted before the file is opened, so a range without rows returns with an existing file at
    // the destination untouched. Both ends are included: with rows at whole seconds, a range of 10
    // to 12 keeps three. The row callback repeats this same test, and the count in the log holds
    // only while the two agree.
    const auto kept = static_cast<std::size_t>(
        std::count_if(timestamps.begin(), timestamps.end(), [&](double t) { return start <= t && t <= end; }));
    const std::string rangeText = "[" + seconds(start) + " - " + seconds(end) + "]";
    output.log("Filtered to " + std::to_string(kept) + " timestamps in range " + rangeText, LogCategory::info);
    if (kept == 0) {
        output.log("Warning: No data points in specified time range " + rangeText, LogCategory::warning);
        return false;
    }

    // Without a configuration manager the titles come from the summary's own names or the keys.
    const std::optional<std::map<std::string, std::string>> managerNames =
        configManager ? configManager->getColumnNames() : std::nullopt;
    std::size_t emptyRows = 0;
    const std::string keptText = std::to_string(kept);
    // The rows go to the file in blocks as they are made; the titles and
    // readers are worked out once, before the first row.
    AtomicFileWriter::write(destination, [&](TextBlocks& blocks) {
        // This reference is used across the calls to spill() below, so the string it names must
        // remain the one the writer collects from.
        std::string& text = blocks.text();
        appendTitleLine(text, config, managerNames, units);
        // Each column's field is resolved once, not per row.
        const std::vector<ColumnReader> readers = columnReaders(config);

        // Counts rows written, not states visited, because states outside the range return before
        // it is raised.
        std::size_t i = 0;
        provider.forEachState([&](double t, const TelemetryState& state) {
            if (!(start <= t && t <= end)) return;
            if (i > 0 && i % 1000 == 0) {
                output.log("  Processing row " + std::to_string(i) + "/" + keptText + "...", LogCategory::info);
            }
            // Covers the first three rows written. Asking for the category first avoids building
            // the text when debug lines are not wanted.
            if (i <= 2 && output.wants(LogCategory::debug)) logQuery(output, t, state);
            ++i;
            text += timeCell(t);
            bool anyValue = false;
            for (const ColumnReader& column : readers) {
                text += ',';
                // The comma is already out at this point, so a column with a null reader or an
                // absent value leaves an empty cell and the later columns keep their places.
                if (std::optional<double> value = column.read ? column.read(state) : std::nullopt) {
                    text += valueCell(valueInUnits(column.quantity, units, *value));
                    anyValue = true;
                }
            }
            text += '\n';
            // A row without values is still written, with its time and its commas; it is just
            // counted for the warning.
            if (!anyValue) ++emptyRows;
            // Called after the line is complete, once per row, so rows can leave the buffer while
            // the session is still being read.
            blocks.spill();
        });
        if (emptyRows > 0) {
            output.log("Warning: " + std::to_string(emptyRows) + " of " + keptText + " rows have no data values",
                       LogCategory::warning);
        }
    });
    // Asked after the writer has returned, when the table is in place. If this throws, the table
    // stays written although the caller gets no true.
    const std::uintmax_t size = fs::file_size(destination);
    output.log("✓ CSV file created: " + fs::path(destination).filename().string() + " (" +
                   cformat("%.1f", static_cast<double>(size) / 1024.0) + " KB, " + keptText + " rows)",
               LogCategory::info);
    return true;
}

}  // namespace veltrana
