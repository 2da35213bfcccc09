// Per-session answers of the configuration: enables, flight verdict, time range.
#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Core/Configuration/ConfigurationManager.hpp"

namespace veltrana {
namespace {

// One piece of a time text as a C-locale number: sign, digits, point,
// exponent, nothing else (no spaces, no "inf", "nan" or hexadecimal).
std::optional<double> parseNumber(std::string_view piece) {
    // Without this test an empty piece would pass as 0, since the end check below holds for an
    // empty text.
    if (piece.empty()) return std::nullopt;
    for (char c : piece) {
        // Has to come before the conversion, which by itself would skip leading spaces and accept
        // "inf" or "0x1F".
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) return std::nullopt;
    }
    // Created once and kept for the process. Under a locale with a decimal comma, "12.5" would
    // stop at the point.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // The conversion needs a terminated text, and a piece is a view into a longer one: the "1" of
    // "1:30" is followed by a colon.
    const std::string text(piece);
    char* end = nullptr;
    // A successful conversion does not reset errno, so an earlier ERANGE would otherwise linger.
    errno = 0;
    double value = strtod_l(text.c_str(), &end, cLocale);
    // Turns away texts of permitted characters that are not one number, such as "1-2" or "1.2.3".
    if (end != text.c_str() + text.size()) return std::nullopt;
    if (errno == ERANGE && std::isinf(value)) return std::nullopt;  // too large for a double
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

// Pieces are not held to 0-59, so "90:75" gives 90 * 60 + 75 = 5475 seconds, and signs are
// accepted.
std::optional<double> ConfigurationManager::parseTimeString(std::string_view text) {
    std::vector<double> parts;
    while (!text.empty()) {
        std::size_t colon = text.find(':');
        std::string_view piece = text.substr(0, colon);
        text = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
        // Empty pieces are skipped, not read as zero: "1::30" equals "1:30", while ":30" leaves
        // one piece and is no time.
        if (piece.empty()) continue;
        auto value = parseNumber(piece);
        if (!value) return std::nullopt;
        parts.push_back(*value);
    }
    double seconds;
    if (parts.size() == 2) {
        seconds = parts[0] * 60 + parts[1];
    } else if (parts.size() == 3) {
        // "1:02:03.5" gives 3600 + 120 + 3.5 = 3723.5.
        seconds = parts[0] * 3600 + parts[1] * 60 + parts[2];
    } else {
        return std::nullopt;
    }
    // Huge pieces can still overflow together; that is no time either.
    if (!std::isfinite(seconds)) return std::nullopt;
    return seconds;
}

// Sessions are keyed by plain decimal text, so 3 finds "3" but not "03". The pointer leads into
// `config`, so the caller must hold its snapshot while using it.
const UnifiedConfig::SessionControl* ConfigurationManager::sessionEntry(const UnifiedConfig& config,
                                                                        std::int64_t sessionNumber) const {
    if (!config.sessionControl) return nullptr;
    auto it = config.sessionControl->find(std::to_string(sessionNumber));
    return it == config.sessionControl->end() ? nullptr : &it->second;
}

std::optional<ConfigurationManager::SessionTimeRange> ConfigurationManager::getSessionTimeRange(
    std::int64_t sessionNumber) const {
    auto snapshot = config();
    const auto* entry = snapshot ? sessionEntry(*snapshot, sessionNumber) : nullptr;
    if (!entry) return std::nullopt;
    // An entry without times gives a range with both texts unset, distinct from the empty answer
    // for a session with no entry.
    return SessionTimeRange{entry->startTime, entry->endTime};
}

bool ConfigurationManager::isTimestampInRange(std::int64_t sessionNumber, std::uint32_t timestamp) const {
    auto snapshot = config();
    const auto* entry = snapshot ? sessionEntry(*snapshot, sessionNumber) : nullptr;
    if (!entry) return true;
    // 6150 ticks become 61.5 seconds. Both bounds are inclusive, so an end of "1:01.5" still
    // admits this timestamp; a bound that does not parse sets no limit.
    const double t = timestamp / 100.0;
    if (entry->startTime) {
        if (auto start = parseTimeString(*entry->startTime); start && t < *start) return false;
    }
    if (entry->endTime) {
        if (auto end = parseTimeString(*entry->endTime); end && t > *end) return false;
    }
    return true;
}

// A session is enabled unless its entry says otherwise, also when no configuration is loaded.
bool ConfigurationManager::isSessionEnabled(std::int64_t sessionNumber) const {
    auto snapshot = config();
    const auto* entry = snapshot ? sessionEntry(*snapshot, sessionNumber) : nullptr;
    return entry ? entry->sessionEnable : true;
}

bool ConfigurationManager::isSessionOutputEnabled(std::int64_t sessionNumber) const {
    auto snapshot = config();
    const auto* entry = snapshot ? sessionEntry(*snapshot, sessionNumber) : nullptr;
    return entry ? entry->outputEnable : true;
}

bool ConfigurationManager::isGPXOutputEnabled(std::int64_t sessionNumber) const {
    auto snapshot = config();
    const auto* entry = snapshot ? sessionEntry(*snapshot, sessionNumber) : nullptr;
    // The opposite default to the other enables: this output needs an explicit true.
    return entry && entry->gpxOutputEnable ? *entry->gpxOutputEnable : false;
}

std::string ConfigurationManager::getFlightDetectionStatus(std::int64_t sessionNumber) const {
    auto snapshot = config();
    const auto* entry = snapshot ? sessionEntry(*snapshot, sessionNumber) : nullptr;
    return entry && entry->flightDetection ? *entry->flightDetection : "\u2014";
}

std::vector<ConfigurationManager::SessionFlight> ConfigurationManager::getSessionFlights(
    std::int64_t sessionNumber) const {
    auto snapshot = config();
    const auto* entry = snapshot ? sessionEntry(*snapshot, sessionNumber) : nullptr;
    std::vector<SessionFlight> flights;
    if (!entry || !entry->flights) return flights;
    for (const config::StoredFlight& stored : *entry->flights) {
        const auto takeoff = parseTimeString(stored.takeoff);
        const auto landing = parseTimeString(stored.landing);
        // Equal times are kept as a flight of zero length; a landing before the takeoff drops the
        // flight. Positions in the result can therefore differ from those stored.
        if (takeoff && landing && *landing >= *takeoff) flights.push_back({*takeoff, *landing});
    }
    return flights;
}

}  // namespace veltrana
