#include "model/gridrows/GridCellValues.hpp"
#include "Generators/Common/BarometricAltitudes.hpp"
#include "model/support/GPSFixFields.hpp"

#include <QLocale>
#include <QStringList>

#include <array>
#include <charconv>
#include <cmath>

#include "Core/Payloads/ESCData.hpp"
#include "Core/Payloads/GPSAltitude.hpp"
#include "Core/Payloads/PayloadFields.hpp"
#include "Core/Payloads/RawReadings.hpp"
#include "Core/Support/LetterCase.hpp"
#include "Generators/Common/GPSComputations.hpp"
#include "Generators/Common/GPSFixReading.hpp"
#include "model/support/NameCase.hpp"

namespace veltrana::app {

namespace {

constexpr std::uint8_t kGridGPSLocation = 0x16;
constexpr std::uint8_t kGridGPSStatus = 0x17;

// "%.<precision>f" in the C locale: to_chars rounds the exact binary value as
// C's printf does (0.25 to one place is 0.2), whatever locale the process
// runs in, and at a fraction of printf's cost per cell.
QString gridFixed(double value, int precision)
{
    char buffer[128];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    if (result.ec != std::errc()) return QString::asprintf("%.*f", precision, value);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

// The engine's reading of a GPS location record; none without the
// session's fixes or for a record that did not decode.
const GPSFixReading* gridFixReading(const GridCellContext& context, RecordView locationRecord)
{
    return context.gpsFixes ? context.gpsFixes->readingOf(locationRecord) : nullptr;
}

// Whether a location is a fix: the engine's reading where the session's
// fixes are known (no jump to a place the model never was), else its own
// position.
bool isGridFix(const GridCellContext& context, RecordView locationRecord, const GPSLocationData& location)
{
    if (!context.gpsFixes) return isGPSFix(location);
    const GPSFixReading* reading = gridFixReading(context, locationRecord);
    return reading && reading->isFix;
}

// The GPS location with the thousands of metres its fix reading chose (a
// TLM log keeps them in the statuses), or, without the session's fixes,
// those of the first status record at or after it; any other record as
// the reader decodes it.
std::optional<SensorPayload> decodeGridRecord(const GridCellContext& context, RecordView record)
{
    if (!context.parser) return std::nullopt;
    if (record.sensorID() != kGridGPSLocation) return context.parser->parseSensorData(record);
    if (!context.gpsFixes) {
        const RecordView status =
            context.sensors ? context.sensors->firstAtOrAfter(kGridGPSStatus, record.timestamp()) : nullptr;
        return context.parser->parseGPSLocation(record, status);
    }
    std::optional<SensorPayload> payload = context.parser->parseSensorData(record);
    auto* location = payload ? std::get_if<GPSLocationData>(&*payload) : nullptr;
    const GPSFixReading* reading = gridFixReading(context, record);
    if (location && reading && reading->altitudeHigh) location->altitudeHigh = *reading->altitudeHigh;
    return payload;
}

std::optional<SensorPayload> plainDecode(const GridCellContext& context, RecordView record)
{
    if (!context.parser) return std::nullopt;
    return context.parser->parseSensorData(record);
}

// A location record decoded, when it is a fix.
std::optional<GPSLocationData> gridFixOf(const GridCellContext& context, RecordView record)
{
    if (!record) return std::nullopt;
    auto payload = plainDecode(context, *record);
    const auto* location = payload ? std::get_if<GPSLocationData>(&*payload) : nullptr;
    if (!location || !isGridFix(context, *record, *location)) return std::nullopt;
    return *location;
}

// The location record standing at `ticks` (the last at or before it) when
// it is a fix, decoded.
std::optional<GPSLocationData> gridFixStandingAt(const GridCellContext& context, std::uint32_t ticks)
{
    if (!context.sensors) return std::nullopt;
    return gridFixOf(context, context.sensors->standingAt(kGridGPSLocation, ticks));
}

// The location record a status record is paired with (the first at or
// after it) when it is a fix, decoded.
std::optional<GPSLocationData> gridFixPairedWith(const GridCellContext& context, RecordView statusRecord)
{
    if (!context.sensors) return std::nullopt;
    return gridFixOf(context, context.sensors->firstAtOrAfter(kGridGPSLocation, statusRecord.timestamp()));
}

// The location a status record's speed was measured with: the one the
// distance from home is taken from too.
RecordView gridLocationOfStatus(const GridCellContext& context, RecordView statusRecord)
{
    if (!context.sensors) return nullptr;
    return context.sensors->firstAtOrAfter(kGridGPSLocation, statusRecord.timestamp());
}

// Whether a status record's location is known to have no fix; a status
// with no location to judge it by keeps its speed.
bool statusLacksFix(const GridCellContext& context, RecordView statusRecord)
{
    RecordView locationRecord = gridLocationOfStatus(context, statusRecord);
    if (!locationRecord) return false;
    auto payload = plainDecode(context, *locationRecord);
    const auto* location = payload ? std::get_if<GPSLocationData>(&*payload) : nullptr;
    return location && !isGridFix(context, *locationRecord, *location);
}

// A status's speed is zero without a fix as its location's position is;
// its satellite count and clock stay: "0 satellites" is what the receiver
// honestly saw, and why there is no fix.
bool isNoFixGPSField(const GridCellContext& context, const SensorPayload& payload, RecordView record,
                     const QString& field)
{
    if (std::holds_alternative<GPSStatusData>(payload))
        return field == QLatin1String("speed") && statusLacksFix(context, record);
    const auto* location = std::get_if<GPSLocationData>(&payload);
    if (!location) return false;
    if (!isGridFix(context, record, *location)) return isZeroedWithoutFix(field.toStdString());
    // A fix whose altitude record is implausible has no altitude.
    const GPSFixReading* reading = gridFixReading(context, record);
    return reading && !reading->altitude && field.startsWith(QLatin1String("altitude"));
}

double imperialLength(const GridCellContext& context, double metres)
{
    return context.metric ? metres : metres * kFeetPerMetre;
}

// A variometer's altitude in metres as the engine reads it for the exports:
// a glitch is no reading.
std::optional<double> barometricMetres(const GridCellContext& context, const VariometerData& vario,
                                       RecordView record)
{
    return context.barometric ? context.barometric->metres(vario, record) : BarometricAltitudes().metres(vario, record);
}

// Whether the cell is a barometric altitude the engine judges a glitch.
bool isBarometricGlitchField(const GridCellContext& context, const SensorPayload& payload, RecordView record,
                             const QString& field)
{
    return context.barometric && std::holds_alternative<VariometerData>(payload) &&
           field == QLatin1String("altitude") && context.barometric->isGlitch(record);
}

// Registry text in the user's units; none when the registry has no value.
std::optional<QString> registryCellText(const GridCellContext& context, const SensorPayload& payload,
                                        std::string_view configName, const std::string& field)
{
    if (!context.registry || !context.registry->isLoaded()) return std::nullopt;
    const ParameterMetadata* metadata = context.registry->getMetadata(configName, field);
    if (!metadata) return std::nullopt;
    MetadataValueExtractor extractor(context.registry);
    ExtractionContext extraction;
    extraction.motorPoles = context.motorPoles.value_or(ESCData::kDefaultPoles);
    const std::string text = extractor.extractValue(payload, configName, field, &extraction);
    if (text == "NO_METADATA" || text == "ERR") return std::nullopt;
    const QString metricText = QString::fromStdString(text);
    // Speeds stored in knots are shown in the unit the column's title
    // states: km/h in metric, mph otherwise.
    if (context.metric && metadata->displayUnit != PhysicalUnit::knots) return metricText;
    const std::optional<double> value = extractor.extractNumericValue(payload, configName, field, &extraction);
    if (!value) return metricText;
    if (context.metric)
        return gridFixed(*value * 1.852, metadata->effectivePrecision()) + QStringLiteral(" km/h");
    double shown = *value;
    const char* unit = nullptr;
    switch (metadata->displayUnit) {
    case PhysicalUnit::meters: shown = *value * kFeetPerMetre; unit = "ft"; break;
    case PhysicalUnit::metersPerSecond: shown = *value * 196.8504; unit = "ft/min"; break;
    case PhysicalUnit::celsius: shown = *value * 9.0 / 5.0 + 32.0; unit = "°F"; break;
    case PhysicalUnit::knots: shown = *value * 1.15078; unit = "mph"; break;
    case PhysicalUnit::kilometersPerHour: shown = *value * 0.621371; unit = "mph"; break;
    default: return metricText;
    }
    return gridFixed(shown, metadata->effectivePrecision()) + QLatin1Char(' ') + QString::fromUtf8(unit);
}

// "%.6f" without trailing zeros (and without a bare trailing point).
QString trimmedDouble(double value)
{
    QString text = gridFixed(value, 6);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    return text;
}

std::optional<QString> genericCellText(const FieldValue& value)
{
    if (isNoReading(value)) return std::nullopt;
    if (const auto* v = std::get_if<double>(&value)) return trimmedDouble(*v);
    if (const auto* v = std::get_if<std::int16_t>(&value)) return QString::number(*v);
    if (const auto* v = std::get_if<std::uint32_t>(&value)) return QString::number(*v);
    if (const auto* v = std::get_if<std::uint8_t>(&value)) return QString::number(*v);
    if (const auto* v = std::get_if<std::uint16_t>(&value)) return QString::number(*v);
    if (const auto* v = std::get_if<std::string>(&value)) return QString::fromStdString(*v);
    return std::nullopt;
}

std::optional<QString> distanceFromHome(const GridCellContext& context, RecordView statusRecord)
{
    if (!context.home) return std::nullopt;
    const std::optional<GPSLocationData> location = gridFixPairedWith(context, statusRecord);
    if (!location) return std::nullopt;
    const double metres =
        GPSComputations::haversineDistance(context.home->lat, context.home->lon, location->latitude, location->longitude);
    return gridFixed(imperialLength(context, metres), 1);
}

// A signal byte's reading in the unit it came in (a TLM status's by its
// sign, a FrSky log's by its column's title), as the summaries give it.
std::optional<QString> signalCellText(std::optional<std::int8_t> signal, std::optional<SignalUnit> unit)
{
    if (!signal) return std::nullopt;
    QString text = QString::number(*signal);
    if (unit) text += QLatin1Char(' ') + QString::fromUtf8(signalUnitText(*unit));
    return text;
}

// The fixed rules for the common fields, then the field of that name.
std::optional<QString> fallbackCellText(const GridCellContext& context, const SensorPayload& payload,
                                        RecordView record, const QString& field)
{
    if (const auto* location = std::get_if<GPSLocationData>(&payload); location && field == QLatin1String("altitude")) {
        const double metres = composeGPSAltitude(location->altitudeLow, location->altitudeHigh);
        return gridFixed(imperialLength(context, metres), 1);
    }
    if (const auto* esc = std::get_if<ESCData>(&payload)) {
        // The controller's "no current measured" is no cell, never 655.35 A.
        if (field == QLatin1String("current")) {
            const std::optional<double> amperes = esc->currentAmperes();
            if (!amperes) return std::nullopt;
            return gridFixed(*amperes, 1);
        }
        if (field == QLatin1String("voltage")) {
            if (!isMeasured16(esc->voltage)) return std::nullopt;
            return gridFixed(esc->voltage / 100.0, 2);
        }
    }
    if (const auto* vario = std::get_if<VariometerData>(&payload); vario && field == QLatin1String("altitude")) {
        const std::optional<double> metres = barometricMetres(context, *vario, record);
        if (!metres) return std::nullopt;
        return gridFixed(imperialLength(context, *metres), 1);
    }
    if (const auto* status = std::get_if<GPSStatusData>(&payload); status && field == QLatin1String("distance")) {
        if (status->distance) return gridFixed(imperialLength(context, *status->distance), 1);
        return distanceFromHome(context, record);
    }

    std::optional<QString> found;
    bool matched = false;
    const std::string wanted = field.toStdString();
    forEachField(payload, [&](const PayloadField& entry, const FieldValue& value) {
        if (matched || std::holds_alternative<FieldAbsent>(value)) return;
        if (!equalsIgnoringCase(entry.name, wanted)) return;
        matched = true;
        found = genericCellText(value);
    });
    return found;
}

QString shortestNumber(const FieldValue& value)
{
    if (const auto* v = std::get_if<double>(&value)) return QString::number(*v, 'g', QLocale::FloatingPointShortest);
    if (auto integer = integerValue(value)) return QString::number(*integer);
    return {};
}

// The summary of records the table below does not know: the first two
// floating-point fields in field-table order (the records' fixed-width
// integers are not plain integers and are passed over).
QString genericSummary(const SensorPayload& payload)
{
    QStringList parts;
    forEachField(payload, [&](const PayloadField&, const FieldValue& value) {
        if (parts.size() >= 2) return;
        if (const auto* v = std::get_if<double>(&value)) {
            parts << gridFixed(*v, 2);
        }
    });
    return parts.isEmpty() ? QStringLiteral("•") : parts.join(QLatin1Char(','));
}

QString escSummary(const ESCData& esc)
{
    // Markers of "no reading" (0xFFFF) are left out, never shown as 655350 RPM.
    QStringList parts;
    if (isMeasured(esc.RPM)) parts << QString::number(static_cast<qint64>(esc.RPM) * 10) + QStringLiteral("RPM");
    if (isMeasured16(esc.voltage)) parts << gridFixed(esc.voltage / 100.0, 1) + QLatin1Char('V');
    if (const std::optional<double> amperes = esc.currentAmperes()) parts << gridFixed(*amperes, 1) + QLatin1Char('A');
    return parts.join(QLatin1Char(','));
}

QString smartBatterySummary(const SmartBatteryData& battery)
{
    QStringList parts{gridFixed(battery.voltage / 100.0, 2) + QLatin1Char('V')};
    if (battery.current != SmartBatteryData::kNoCurrent)
        parts << gridFixed(battery.current / 10.0, 1) + QLatin1Char('A');
    if (battery.remainingCapacity != SmartBatteryData::kNoRemaining)
        parts << QString::number(battery.remainingCapacity) + QLatin1Char('%');
    return parts.join(QLatin1Char(','));
}

std::optional<QString> statusSummary(const StandardTelemetryData& standard)
{
    if (!standard.olderRadioLayout) {
        if (!isMeasured(standard.voltage)) return std::nullopt;
        const QString volts = gridFixed(standard.voltage / 100.0, 2) + QLatin1Char('V');
        if (!isMeasured(standard.temperature)) return volts;
        return volts + QLatin1Char(',') + gridFixed(standard.temperature / 10.0, 1) + QStringLiteral("°C");
    }
    // Older radios' status also carries an RPM, and any of the three may be no reading.
    QStringList parts;
    if (standard.rpm) parts << QString::number(*standard.rpm) + QStringLiteral("RPM");
    if (isMeasured(standard.voltage)) parts << gridFixed(standard.voltage / 100.0, 2) + QLatin1Char('V');
    if (isMeasured(standard.temperature)) parts << gridFixed(standard.temperature / 10.0, 1) + QStringLiteral("°C");
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QLatin1Char(','));
}

std::optional<QString> knownSummary(const SensorPayload& payload, const GridCellContext& context, RecordView record)
{
    switch (record.sensorID()) {
    case 0x05: {
        QStringList parts;
        forEachField(payload, [&](const PayloadField& entry, const FieldValue& value) {
            if (parts.size() >= 3 || entry.type == FieldType::sensorType) return;
            if (numericValue(value)) parts << shortestNumber(value);
        });
        if (parts.isEmpty()) return std::nullopt;
        return parts.join(QLatin1Char(','));
    }
    case 0x0C:
        if (const auto* text = std::get_if<TextGenData>(&payload)) return QString::fromStdString(text->text).left(15);
        return std::nullopt;
    case 0x14:
        if (const auto* accel = std::get_if<AccelerometerData>(&payload)) {
            if (!accel->isReading()) return QString();
            // In g, as the record's hundredths are.
            return gridFixed(accel->gForceX / 100.0, 2) + QLatin1Char(',') + gridFixed(accel->gForceY / 100.0, 2) +
                   QLatin1Char(',') + gridFixed(accel->gForceZ / 100.0, 2);
        }
        return std::nullopt;
    case 0x17:
        if (const auto* status = std::get_if<GPSStatusData>(&payload)) {
            if (!status->isReading()) return QString();
            // A log without a speed column has no speed, not 0 kt.
            const QString satellites = QString::number(status->numSats) + QStringLiteral("sat");
            if (!std::isfinite(status->speed) || statusLacksFix(context, record)) return satellites;
            return gridFixed(status->speed, 1) + QStringLiteral("kt,") + satellites;
        }
        return std::nullopt;
    case 0x1A:
        if (const auto* gyro = std::get_if<Gyro3AxisData>(&payload))
            return QString::asprintf("%d,%d,%d", int(gyro->gyroX), int(gyro->gyroY), int(gyro->gyroZ));
        return std::nullopt;
    case 0x20:
        if (const auto* esc = std::get_if<ESCData>(&payload)) return escSummary(*esc);
        return std::nullopt;
    case 0x40:
        if (const auto* vario = std::get_if<VariometerData>(&payload)) {
            const std::optional<double> metres = barometricMetres(context, *vario, record);
            if (!metres) return std::nullopt;
            if (context.metric) return gridFixed(*metres, 1) + QStringLiteral(" m");
            return gridFixed(*metres * kFeetPerMetre, 1) + QStringLiteral(" ft");
        }
        return std::nullopt;
    case 0x42:
        if (const auto* battery = std::get_if<SmartBatteryData>(&payload)) return smartBatterySummary(*battery);
        return std::nullopt;
    case 0x7A:
        if (const auto* radio = std::get_if<RadioInputData>(&payload); radio && !radio->channels.empty()) {
            QStringList parts;
            for (std::size_t i = 0; i < radio->channels.size() && i < 3; ++i) parts << QString::number(radio->channels[i]);
            return parts.join(QLatin1Char(','));
        }
        return std::nullopt;
    case 0x7E:
    case kOlderRadioStatusByte:
        if (const auto* standard = std::get_if<StandardTelemetryData>(&payload)) return statusSummary(*standard);
        return std::nullopt;
    default: return std::nullopt;
    }
}

}  // namespace

std::optional<QString> extractFieldValue(const GridCellContext& context, RecordView record,
                                         const QString& fieldName)
{
    const std::optional<SensorPayload> payload = decodeGridRecord(context, record);
    if (!payload) return std::nullopt;
    // Older radios' 0xFE status reads as the standard telemetry it is.
    const QString field = foldedName(fieldName);
    if (!isReadingPayload(*payload)) return std::nullopt;
    if (isNoFixGPSField(context, *payload, record, field)) return std::nullopt;
    if (isBarometricGlitchField(context, *payload, record, field)) return std::nullopt;
    if (const auto* standard = std::get_if<StandardTelemetryData>(&*payload)) {
        if (field == QLatin1String("dbm_a")) return signalCellText(standard->signalA(), standard->signalAUnit());
        if (field == QLatin1String("rssi")) return signalCellText(standard->signalB(), standard->signalBUnit());
    }
    const std::string_view configName = sensorTypeConfigName(recordSensorType(record.sensorID()));
    if (auto text = registryCellText(context, *payload, configName, fieldName.toStdString())) return text;
    return fallbackCellText(context, *payload, record, field);
}

std::optional<QString> extractComputedFieldValue(const GridCellContext& context, const QString& fieldName,
                                                 std::uint32_t timestamp)
{
    if (!sameNameIgnoringCase(fieldName, QStringLiteral("gpsHeadingToModel"))) return std::nullopt;
    if (!context.home) return std::nullopt;
    const std::optional<GPSLocationData> location = gridFixStandingAt(context, timestamp);
    if (!location) return std::nullopt;
    return gridFixed(GPSComputations::bearing(context.home->lat, context.home->lon, location->latitude,
                                              location->longitude),
                     1);
}

std::optional<std::pair<QString, QString>> extractLatLon(const GridCellContext& context,
                                                         RecordView record)
{
    auto payload = plainDecode(context, record);
    if (!payload) return std::nullopt;
    if (const auto* location = std::get_if<GPSLocationData>(&*payload);
        location && !isGridFix(context, record, *location))
        return std::nullopt;
    auto latitude = findField(*payload, "latitude");
    auto longitude = findField(*payload, "longitude");
    const double* lat = latitude ? std::get_if<double>(&*latitude) : nullptr;
    const double* lon = longitude ? std::get_if<double>(&*longitude) : nullptr;
    if (!lat || !lon) return std::nullopt;
    return std::make_pair(gridFixed(*lat, 6), gridFixed(*lon, 6));
}

QString formatSensorValue(const GridCellContext& context, RecordView record)
{
    auto payload = plainDecode(context, record);
    if (!payload) return QStringLiteral("-");
    if (auto known = knownSummary(*payload, context, record)) return *known;
    return genericSummary(*payload);
}

namespace {

// The names a configured column's sensor may go by, upper-cased. Only those
// marked `searched` make sampling and the CSV export look for records; the
// others name a sensor for a column's title and id alone.
struct GridSensorName {
    const char* name;
    std::uint8_t id;
    bool searched;
};
constexpr std::array<GridSensorName, 41> kGridSensorNames{{
    {"ACCELEROMETER", 0x14, true},      {"GPS_LOC", 0x16, true},
    {"GPSLOCATION", 0x16, true},        {"GPS LOCATION", 0x16, true},
    {"GPS_STATS", 0x17, true},          {"GPSSTATS", 0x17, true},
    {"GPS STATUS", 0x17, true},         {"GYRO", 0x1A, true},
    {"ESC", 0x20, true},                {"SMART_BATTERY", 0x42, true},
    {"SMARTBATTERY", 0x42, true},       {"BATTERY", 0x42, true},
    {"RADIO_INPUT", 0x7A, true},        {"RADIOINPUT", 0x7A, true},
    {"VARIO_ALTIMETER", 0x40, true},    {"VARIOALTIMETER", 0x40, true},
    {"VARIOMETER", 0x40, true},         {"STANDARD_TELEM", 0x7E, true},
    {"STANDARDTELEM", 0x7E, true},      {"STANDARD", 0x7E, true},
    {"RX_TELEM", 0xFF, true},           {"RXTELEM", 0xFF, true},
    {"RX", 0xFF, true},                 {"TEXT_GEN", 0x0C, true},
    {"TEXTGEN", 0x0C, true},            {"TEXT GENERATOR", 0x0C, false},
    {"FLIGHT_CTRL_STATUS", 0x05, true}, {"FLIGHTCTRLSTATUS", 0x05, true},
    {"FLIGHT CONTROLLER", 0x05, false}, {"NULL_SENSOR", 0x00, false},
    {"TEMPERATURE", 0x01, false},       {"CURRENT", 0x02, false},
    {"POWER_BOX", 0x03, false},         {"POWERBOX", 0x03, false},
    {"AIRSPEED", 0x11, false},          {"ALTITUDE", 0x12, false},
    {"JETCAT", 0x15, false},            {"SKYID", 0x27, false},
    {"SKYID GPS", 0x27, false},         {"ALT_ZERO", 0x7B, false},
    {"ALTZERO", 0x7B, false},
}};

const GridSensorName* gridSensorNamed(const QString& sensorName)
{
    for (const GridSensorName& entry : kGridSensorNames)
        if (sameNameIgnoringCase(sensorName, QLatin1String(entry.name))) return &entry;
    return nullptr;
}

}  // namespace

std::optional<std::uint8_t> gridSensorID(const QString& sensorName)
{
    const GridSensorName* entry = gridSensorNamed(sensorName);
    return entry ? std::optional<std::uint8_t>(entry->id) : std::nullopt;
}

std::vector<std::uint8_t> gridSensorIDs(const QString& sensorName)
{
    const GridSensorName* entry = gridSensorNamed(sensorName);
    return entry && entry->searched ? gridRecordSensorIDs(entry->id) : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> gridRecordSensorIDs(std::uint8_t sensorID)
{
    switch (sensorID) {
    case 0xFF:
    case 0x7F: return {0xFF, 0x7F};
    case 0x7E:
    case kOlderRadioStatusByte: return {0x7E, kOlderRadioStatusByte};
    default: return {sensorID};
    }
}

QString gridSensorKey(std::uint8_t sensorID) { return QString::asprintf("0x%02X", unsigned(sensorID)); }

QString gridSensorName(std::uint8_t sensorID)
{
    switch (sensorID) {
    case 0x01: return QStringLiteral("Temperature");
    case 0x02: return QStringLiteral("Current");
    case 0x03: return QStringLiteral("Power Box");
    case 0x05: return QStringLiteral("Flight Controller");
    case 0x0C: return QStringLiteral("Text Generator");
    case 0x11: return QStringLiteral("Airspeed");
    case 0x12: return QStringLiteral("Altitude");
    case 0x14: return QStringLiteral("Accelerometer");
    case 0x15: return QStringLiteral("JetCat");
    case 0x16: return QStringLiteral("GPS Location");
    case 0x17: return QStringLiteral("GPS Status");
    case 0x1A: return QStringLiteral("Gyro");
    case 0x20: return QStringLiteral("ESC");
    case 0x27: return QStringLiteral("SkyID GPS");
    case 0x40: return QStringLiteral("Variometer");
    case 0x42: return QStringLiteral("Battery");
    case 0x7A: return QStringLiteral("Radio Input");
    case 0x7B: return QStringLiteral("Alt Zero");
    case 0x7C: return QStringLiteral("Session Start");
    case 0x7E:
    case kOlderRadioStatusByte: return QStringLiteral("Standard");
    case 0x7F:
    case 0xFF: return QStringLiteral("RX");
    default: return gridSensorKey(sensorID);
    }
}

}  // namespace veltrana::app
