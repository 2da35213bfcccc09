#include "Generators/Common/TrackMetadataTime.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <variant>

#include "Core/Payloads/GPSStatusData.hpp"

namespace veltrana {

namespace {

// Seconds into the UTC day of "hh:mm:ss" with optional hundredths.
std::optional<double> secondOfDay(const std::string& text)
{
    unsigned hours = 0, minutes = 0, seconds = 0, fraction = 0;
    int fractionDigits = 0, consumed = 0;
    if (std::sscanf(text.c_str(), "%2u:%2u:%2u%n", &hours, &minutes, &seconds, &consumed) != 3) return std::nullopt;
    if (text[consumed] == '.') {
        const int start = consumed + 1;
        if (std::sscanf(text.c_str() + start, "%3u%n", &fraction, &fractionDigits) != 1) fractionDigits = 0;
    }
    if (hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
    return hours * 3600.0 + minutes * 60.0 + seconds + fraction / std::pow(10.0, fractionDigits);
}

// Days since 1970-01-01 of "YYYYMMDD".
std::optional<std::int64_t> daysOfDate(const std::string& text)
{
    unsigned year = 0, month = 0, day = 0;
    if (text.size() != 8 || std::sscanf(text.c_str(), "%4u%2u%2u", &year, &month, &day) != 3) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(year)), std::chrono::month(month),
                                           std::chrono::day(day)};
    if (!date.ok()) return std::nullopt;
    return std::chrono::sys_days(date).time_since_epoch().count();
}

}  // namespace

Instant trackMetadataTime(const std::optional<std::string>& timeUTC, const std::optional<std::string>& logDate,
                          Instant fallback)
{
    const std::optional<double> clock = timeUTC ? secondOfDay(*timeUTC) : std::nullopt;
    if (!clock || !std::isfinite(fallback.secondsSince1970)) return fallback;
    std::optional<std::int64_t> days = logDate ? daysOfDate(*logDate) : std::nullopt;
    if (!days) days = static_cast<std::int64_t>(std::floor(fallback.secondsSince1970 / 86400.0));
    return Instant(static_cast<double>(*days) * 86400.0 + *clock);
}

Instant trackMetadataTime(const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session,
                          Instant fallback)
{
    std::optional<std::string> first;
    for (RecordView record : parser.getSessionRecords(session.sessionNumber())) {
        if (record->sensorType() != SensorType::gpsStatus) continue;
        const std::optional<SensorPayload> payload = parser.parseSensorData(*record);
        const auto* status = payload ? std::get_if<GPSStatusData>(&*payload) : nullptr;
        // Before it has satellites a receiver's clock reads midnight or worse.
        if (!status || status->numSats < 4 || status->timeUTC.rfind("00:00:00", 0) == 0) continue;
        if (!secondOfDay(status->timeUTC)) continue;
        first = status->timeUTC;
        break;
    }
    return trackMetadataTime(first, parser.fileDate(), fallback);
}

}  // namespace veltrana
