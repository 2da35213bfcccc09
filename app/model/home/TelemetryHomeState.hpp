#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "Core/Protocols/TelemetryProtocols.hpp"
#include "model/support/ReadDamage.hpp"

namespace veltrana {
class ConfigurationManager;
}

namespace veltrana::app {

// "1 Session", "0 Sessions", "12 Sessions".
QString sessionCountText(std::size_t count);
// The page's line on a damaged log: that it is damaged and what its reader
// left out ("This log is damaged: 4120 bytes could not be read and were
// left out."); empty for an undamaged reading.
QString readDamageText(const ReadDamage& damage);
// The models the sessions fly, joined by ", ", or "—" without sessions or name.
QString homeModelNameText(const std::vector<const TelemetrySessionProtocol*>& sessions);
// Whether any session of the per-log configuration carries the flight
// verdict "true" (only for a parsed log).
bool isFlightDetectionApplied(bool isParsed, const std::vector<const TelemetrySessionProtocol*>& sessions,
                              const ConfigurationManager& config);
// The progress line's percentage ("42%" for 0.425); empty when the progress
// is not a finite number.
QString progressPercentText(double progress);

// How the telemetry Home page divides its height between the sessions table
// and the summary: automatic (following the number of sessions) until the
// user drags the split, then the dragged share, kept between 0.15 and 0.85.
class SessionsSplit {
public:
    static constexpr double kMinimumDragged = 0.15;
    static constexpr double kMaximumDragged = 0.85;
    static constexpr double kRowHeight = 24.0;
    static constexpr double kTableChrome = 60.0;

    // The table's share of `height` for `rowCount` sessions, each
    // `rowHeight` high below `chrome` of heading and column titles.
    double fraction(std::size_t rowCount, double height, double rowHeight = kRowHeight,
                    double chrome = kTableChrome) const;
    // The user moved the split so that the table is `tableHeight` of
    // `height`. Without a height to share, nothing changes.
    void drag(double tableHeight, double height);

    std::optional<double> userFraction() const { return userFraction_; }

private:
    std::optional<double> userFraction_;
};

}  // namespace veltrana::app
