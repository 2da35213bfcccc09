// A log reopened after flight detection gets its sessions' battery figures
// back without another detection run: the verdicts and trims are stored in
// the per-log file, the figures are computed again from the same records.
#include <QtConcurrent/QtConcurrentRun>

#include "Analyzers/ProtocolFlightDetector.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "model/support/MainThreadResult.hpp"
#include "model/telemetry/TelemetryDetection.hpp"
#include "model/telemetry/TelemetryLog.hpp"
#include "model/telemetry/TelemetrySettingsLevels.hpp"
#include "model/support/ThreadHandOff.hpp"

namespace veltrana::app {

namespace {

// The analysis already reported its lines when the flight was detected;
// repeating them on every open would bury the console.
class QuietOutputLogger : public OutputLogger {
public:
    void log(std::string_view, LogCategory) override {}
    bool wants(LogCategory) const override { return false; }
};

}  // namespace

void TelemetryDetection::restoreBatteryFiguresOfDetectedFlights()
{
    if (!log_.parser() || !configManager_) return;
    std::vector<const TelemetrySessionProtocol*> flown;
    for (const TelemetrySessionProtocol* session : log_.sessions()) {
        if (!session || batteryHealthResults_.count(session->sessionNumber())) continue;
        if (configManager_->getFlightDetectionStatus(session->sessionNumber()) == "true") flown.push_back(session);
    }
    if (flown.empty()) return;
    std::map<int, TelemetrySettingsLevels::SessionRatingInputs> ratings = levels_.sessionRatingInputs(flown);
    const std::uint64_t generation = log_.logGeneration();

    // The parser owns the sessions: holding it keeps them alive meanwhile.
    runThenDeliver(
        this,
        [parser = log_.parser(), flown, configManager = configManager_, ratings = std::move(ratings)] {
            const ProtocolFlightDetector detector(std::make_shared<QuietOutputLogger>());
            BatteryHealthMap figures;
            for (const TelemetrySessionProtocol* session : flown) {
                const TelemetrySettingsLevels::SessionRatingInputs& rating = ratings.at(session->sessionNumber());
                const FlightDetectionResult result = detector.analyzeSession(
                    *parser, *session, rating.escMaxCurrent,
                    rating.detectionSettings ? *rating.detectionSettings : *configManager, rating.flyingStyle);
                if (result.flightDetected && result.batteryHealth)
                    figures.insert_or_assign(session->sessionNumber(), *result.batteryHealth);
            }
            return figures;
        },
        [this, generation](BatteryHealthMap figures) {
            if (!log_.isCurrentLogGeneration(generation) || figures.empty()) return;
            // A detection run finished meanwhile has the newer figures.
            BatteryHealthMap merged = batteryHealthResults_;
            for (auto& [number, result] : figures) merged.try_emplace(number, std::move(result));
            setBatteryHealthResults(withCRateBySessionModel(merged));
        });
}

}  // namespace veltrana::app
