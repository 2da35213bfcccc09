#include "telemetry/GridCSVWriter.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <variant>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Metadata/ParameterMetadata.hpp"
#include "Core/Payloads/PayloadFields.hpp"
#include "Core/Protocols/SensorType.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/Format.hpp"
#include "Generators/CSV/CSVGenerator.hpp"
#include "Generators/Common/GPSComputations.hpp"
#include "Generators/Common/GPSFixReading.hpp"
#include "grid/GridCellValues.hpp"

namespace veltrana::app {
namespace {

using RecordList = std::vector<RecordView>;

constexpr std::uint8_t kGPSLocationID = 0x16;
constexpr std::uint8_t kGPSStatusID = 0x17;

struct GridSensorName {
    const char* name;
    std::uint8_t id;
};

// The names a grid column's sensor goes by, upper-cased.
constexpr GridSensorName kGridSensorNames[] = {
    {"ACCELEROMETER", 0x14},     {"GPS_LOC", 0x16},         {"GPSLOCATION", 0x16},      {"GPS LOCATION", 0x16},
    {"GPS_STATS", 0x17},         {"GPSSTATS", 0x17},        {"GPS STATUS", 0x17},       {"GYRO", 0x1A},
    {"ESC", 0x20},               {"SMART_BATTERY", 0x42},   {"SMARTBATTERY", 0x42},     {"BATTERY", 0x42},
    {"RADIO_INPUT", 0x7A},       {"RADIOINPUT", 0x7A},      {"VARIO_ALTIMETER", 0x40},  {"VARIOALTIMETER", 0x40},
    {"VARIOMETER", 0x40},        {"STANDARD_TELEM", 0x7E},  {"STANDARDTELEM", 0x7E},    {"STANDARD", 0x7E},
    {"RX_TELEM", 0xFF},          {"RXTELEM", 0xFF},         {"RX", 0xFF},               {"TEXT_GEN", 0x0C},
    {"TEXTGEN", 0x0C},           {"FLIGHT_CTRL_STATUS", 0x05}, {"FLIGHTCTRLSTATUS", 0x05},
};

std::string integerCell(std::int64_t value) { return std::to_string(value); }

// A payload member by its name (letter case ignored), in the way the grid
// shows it; an absent value or a kind, list or marker moves on to the next
// member of that name.
std::optional<std::string> namedFieldCell(const SensorPayload& payload, const std::string& field)
{
    std::optional<std::string> cell;
    forEachField(payload, [&](const PayloadField& described, const FieldValue& value) {
        if (cell) return;
        if (QString::fromUtf8(described.name.data(), static_cast<qsizetype>(described.name.size()))
                .compare(QString::fromStdString(field), Qt::CaseInsensitive) != 0) {
            return;
        }
        if (const auto* number = std::get_if<double>(&value)) {
            cell = CSVGenerator::valueCell(*number);
        } else if (const auto* byte = std::get_if<std::uint8_t>(&value)) {
            if (*byte != 0xFF) cell = integerCell(*byte);
        } else if (const auto* word = std::get_if<std::uint16_t>(&value)) {
            if (*word != 0xFFFF) cell = integerCell(*word);
        } else if (const auto* wide = std::get_if<std::uint32_t>(&value)) {
            cell = integerCell(*wide);
        } else if (const auto* signedWord = std::get_if<std::int16_t>(&value)) {
            cell = integerCell(*signedWord);
        } else if (const auto* signedByte = std::get_if<std::int8_t>(&value)) {
            cell = integerCell(*signedByte);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            cell = *text;
        }
    });
    return cell;
}

std::string lowerCased(const QString& text) { return text.toLower().toStdString(); }

bool inTimeOrder(const RecordList& records)
{
    return std::is_sorted(records.begin(), records.end(), [](RecordView a, RecordView b) {
        return a->timestamp() < b->timestamp();
    });
}

// The first record of `records` at or after `timestamp`; the lists are in
// file order, which is time order in every log seen, so the search is a
// binary one when the list allows it.
RecordView firstAtOrAfter(const RecordList& records, bool sorted, std::uint32_t timestamp)
{
    if (sorted) {
        auto found = std::lower_bound(records.begin(), records.end(), timestamp,
                                      [](RecordView r, std::uint32_t t) { return r->timestamp() < t; });
        return found == records.end() ? nullptr : *found;
    }
    for (RecordView record : records) {
        if (record->timestamp() >= timestamp) return record;
    }
    return nullptr;
}

// What a cell may need beyond its own record.
struct CSVCellContext {
    const TelemetryParserProtocol& parser;
    const SessionGPSFixes& fixes;
    std::optional<HomePosition> home;
    const RecordList* locations = nullptr;  // the session's GPS locations
    bool locationsSorted = false;
};

// Metres from home to the first fix at or after the status record, as the
// grid shows it for receivers that send no distance of their own.
std::optional<std::string> distanceFromHomeCell(const CSVCellContext& context, RecordView status)
{
    if (!context.home || !context.locations) return std::nullopt;
    RecordView fix = firstAtOrAfter(*context.locations, context.locationsSorted, status.timestamp());
    if (!fix) return std::nullopt;
    const std::optional<SensorPayload> payload = context.parser.parseSensorData(*fix);
    const auto* location = payload ? std::get_if<GPSLocationData>(&*payload) : nullptr;
    if (!location || location->latitude == 0.0 || location->longitude == 0.0) return std::nullopt;
    return CSVGenerator::valueCell(GPSComputations::haversineDistance(context.home->lat, context.home->lon,
                                                                      location->latitude, location->longitude));
}

// One record's cell for a field. GPS altitudes come from the session's fix
// readings, which pair each location with its status's thousands.
std::optional<std::string> extractCSVFieldValue(RecordView record, const std::string& field,
                                                const CSVCellContext& context)
{
    const TelemetryParserProtocol& parser = context.parser;
    const SessionGPSFixes& fixes = context.fixes;
    const std::optional<SensorPayload> payload = parser.parseSensorData(record);
    if (!payload) return std::nullopt;
    if (const auto* location = std::get_if<GPSLocationData>(&*payload)) {
        if (field == "latitude") return cformat("%.6f", location->latitude);
        if (field == "longitude") return cformat("%.6f", location->longitude);
        if (field == "altitude") {
            const GPSFixReading* reading = fixes.readingOf(record);
            if (reading && reading->altitude) return CSVGenerator::valueCell(*reading->altitude);
            return CSVGenerator::valueCell(location->altitude());
        }
        if (field == "course") return CSVGenerator::valueCell(location->course);
        return std::nullopt;
    }
    if (const auto* esc = std::get_if<ESCData>(&*payload)) {
        if (field == "voltage") {
            if (esc->voltage == 0xFFFF) return std::nullopt;
            return CSVGenerator::valueCell(esc->voltage / 100.0);
        }
        if (field == "current") {
            if (esc->current == 0xFFFF) return std::nullopt;
            return CSVGenerator::valueCell(esc->current / 100.0);
        }
    }
    if (const auto* battery = std::get_if<SmartBatteryData>(&*payload);
        battery && field == "current" && battery->current == SmartBatteryData::kNoCurrent) {
        return std::nullopt;  // a cell sensor measures no current
    }
    if (const auto* vario = std::get_if<VariometerData>(&*payload); vario && field == "altitude") {
        return CSVGenerator::valueCell(vario->altitude / 10.0);
    }
    if (const auto* status = std::get_if<GPSStatusData>(&*payload); status && field == "distance") {
        if (status->distance) return CSVGenerator::valueCell(*status->distance);
        return distanceFromHomeCell(context, record);
    }
    return namedFieldCell(*payload, field);
}

struct GridColumnSource {
    std::string field;             // lower-cased
    const RecordList* records = nullptr;
    bool sorted = false;
};

}  // namespace

std::vector<std::uint8_t> gridSensorIDs(const QString& sensorName)
{
    const std::string upper = sensorName.toUpper().toStdString();
    for (const GridSensorName& entry : kGridSensorNames) {
        if (upper != entry.name) continue;
        return gridRecordSensorIDs(entry.id);
    }
    return {};
}

std::string gridTimeCell(std::uint32_t timestamp)
{
    const double seconds = timestamp / 100.0;
    const auto minutes = static_cast<long long>(seconds / 60.0);
    return cformat("%lld:%06.3f", minutes, std::fmod(seconds, 60.0));
}

QString gridCSVColumnUnit(const GridColumnSpec& column, std::uint8_t sensorID, const SensorPayload* sample,
                          const ParameterRegistryManager* registry)
{
    // The fields the writer converts itself.
    const QString field = column.fieldName.toLower();
    if (sensorID == kGPSLocationID) {
        if (field == "latitude" || field == "longitude" || field == "course") return QStringLiteral("\u00B0");
        if (field == "altitude") return QStringLiteral("m");
    }
    if (sensorID == 0x20 && field == "voltage") return QStringLiteral("V");
    if (sensorID == 0x20 && field == "current") return QStringLiteral("A");
    if (sensorID == 0x40 && field == "altitude") return QStringLiteral("m");

    // Otherwise the record's own field is written: a decoded number is in the
    // registry's unit, an integer is the stored count of its scale.
    const ParameterMetadata* metadata =
        (registry && registry->isLoaded())
            ? registry->getMetadata(sensorTypeConfigName(recordSensorType(sensorID)), column.fieldName.toStdString())
            : nullptr;
    if (!metadata) return QStringLiteral("raw");
    const QString unit = QString::fromUtf8(physicalUnitSymbol(metadata->displayUnit).data(),
                                           static_cast<qsizetype>(physicalUnitSymbol(metadata->displayUnit).size()));
    bool decoded = false;
    if (sample) {
        forEachField(*sample, [&](const PayloadField& described, const FieldValue& value) {
            if (QString::fromUtf8(described.name.data(), static_cast<qsizetype>(described.name.size()))
                    .compare(column.fieldName, Qt::CaseInsensitive) == 0 &&
                (std::holds_alternative<double>(value) || std::holds_alternative<std::string>(value)))
                decoded = true;
        });
    }
    const auto& encoding = metadata->encoding.value;
    if (decoded || std::holds_alternative<ParameterEncoding::Raw>(encoding) ||
        std::holds_alternative<ParameterEncoding::BCD>(encoding) ||
        std::holds_alternative<ParameterEncoding::BCDLittleEndian>(encoding))
        return unit;
    if (const auto* scaled = std::get_if<ParameterEncoding::Scaled>(&encoding)) {
        if (scaled->factor == 1.0) return unit;
        const QString step = QString::fromStdString(cformat("%g", scaled->factor));
        return unit.isEmpty() ? "\u00D7" + step : step + " " + unit;
    }
    return QStringLiteral("raw");
}

std::optional<std::string> buildGridCSV(const TelemetryParserProtocol& parser, const GridCSVInput& input,
                                        const ConfigurationManager* configManager)
{
    if (input.sensorIndex.empty()) return std::nullopt;
    // The busiest sensor sets the rows; on a tie the lowest sensor byte.
    const RecordList* timelineSource = nullptr;
    for (const auto& [sensor, records] : input.sensorIndex) {
        if (!timelineSource || records.size() > timelineSource->size()) timelineSource = &records;
    }
    RecordList timeline;
    timeline.reserve(timelineSource->size());
    for (RecordView record : *timelineSource) {
        // Session time ranges are on the record clock, as flight detection
        // writes them and the graph and CSV summary read them.
        if (input.trimToSessionTime && configManager &&
            !configManager->isTimestampInRange(input.sessionNumber, record->timestamp())) {
            continue;
        }
        timeline.push_back(record);
    }
    if (timeline.empty()) return std::nullopt;

    std::vector<GridColumnSource> sources;
    sources.reserve(input.enabledColumns.size());
    for (const GridColumnSpec& column : input.enabledColumns) {
        GridColumnSource source{lowerCased(column.fieldName)};
        for (std::uint8_t id : gridSensorIDs(column.sensorName)) {
            auto found = input.sensorIndex.find(id);
            if (found == input.sensorIndex.end() || found->second.empty()) continue;
            source.records = &found->second;
            source.sorted = inTimeOrder(found->second);
            break;
        }
        sources.push_back(std::move(source));
    }

    RecordList gpsRecords;
    for (std::uint8_t id : {kGPSLocationID, kGPSStatusID}) {
        if (auto found = input.sensorIndex.find(id); found != input.sensorIndex.end()) {
            gpsRecords.insert(gpsRecords.end(), found->second.begin(), found->second.end());
        }
    }
    const SessionGPSFixes fixes = readSessionGPSFixes(parser, gpsRecords);
    CSVCellContext cellContext{parser, fixes, input.home};
    if (auto found = input.sensorIndex.find(kGPSLocationID); found != input.sensorIndex.end()) {
        cellContext.locations = &found->second;
        cellContext.locationsSorted = inTimeOrder(found->second);
    }

    std::string text;
    text.reserve((input.enabledColumns.size() + 1) * std::min<std::size_t>(timeline.size(), 1u << 20) * 12);
    text += "Time";
    for (const GridColumnSpec& column : input.enabledColumns) {
        // The cells keep the record's own units, which differ from the
        // grid's display units, so the title says which they are.
        const std::vector<std::uint8_t> ids = gridSensorIDs(column.sensorName);
        std::optional<SensorPayload> sample;
        std::uint8_t sensorID = ids.empty() ? 0 : ids.front();
        for (std::uint8_t id : ids) {
            auto found = input.sensorIndex.find(id);
            if (found == input.sensorIndex.end() || found->second.empty()) continue;
            sensorID = id;
            sample = parser.parseSensorData(*found->second.front());
            break;
        }
        QString title = column.displayName;
        if (!ids.empty()) {
            const QString unit = gridCSVColumnUnit(column, sensorID, sample ? &*sample : nullptr, input.registry.get());
            if (!unit.isEmpty()) title += " (" + unit + ")";
        }
        text += ',';
        text += CSVGenerator::csvCell(title.toStdString());
    }
    text += '\n';

    const std::uint32_t bucket = std::max<std::uint32_t>(input.timeBucketCS, 1);
    std::uint64_t nextBucketStart = std::uint64_t{bucket} * (timeline.front()->sessionTimestamp() / bucket);
    for (RecordView row : timeline) {
        if (row->sessionTimestamp() < nextBucketStart) continue;
        nextBucketStart = std::uint64_t{bucket} * (row->sessionTimestamp() / bucket + 1);
        text += gridTimeCell(row->timestamp());
        for (const GridColumnSource& source : sources) {
            text += ',';
            if (!source.records) continue;
            RecordView record = firstAtOrAfter(*source.records, source.sorted, row->timestamp());
            if (!record) continue;
            if (auto cell = extractCSVFieldValue(*record, source.field, cellContext)) {
                text += CSVGenerator::csvCell(*cell);
            }
        }
        text += '\n';
    }
    return text;
}

void writeGridCSV(const TelemetryParserProtocol& parser, const GridCSVInput& input,
                  const ConfigurationManager* configManager, const std::string& destination)
{
    const std::optional<std::string> text = buildGridCSV(parser, input, configManager);
    if (!text) {
        throw std::runtime_error(input.trimToSessionTime
                                     ? "session " + std::to_string(input.sessionNumber) +
                                           " has no records inside its time range"
                                     : "session " + std::to_string(input.sessionNumber) + " has no records");
    }
    AtomicFileWriter::write(destination, *text);
}

}  // namespace veltrana::app
