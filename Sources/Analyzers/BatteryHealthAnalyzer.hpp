#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Analyzers/BatteryHealthResult.hpp"
#include "Analyzers/FlightDetectionResult.hpp"
#include "Core/Configuration/OutputLogger.hpp"

namespace veltrana {

class ConfigurationManager;
class TelemetryParserProtocol;
class RecordView;
class SessionRecords;
class TelemetrySessionProtocol;

// One ESC reading: seconds on the record clock, pack volts, amperes.
struct VoltageCurrentSample {
    double time = 0.0;
    double voltage = 0.0;
    double current = 0.0;

    bool operator==(const VoltageCurrentSample&) const = default;
};
using VoltageCurrentSamples = std::vector<VoltageCurrentSample>;

// How hard a pilot of a style drives the motor, as fractions of the ESC's
// rated maximum current: the peak reached and the typical average.
struct FlyingStyleProfile {
    double peak = 0.0;
    double avg = 0.0;
};

// The profile of "mild", "typical" or "aggressive" (exact spelling); nothing
// for any other name.
std::optional<FlyingStyleProfile> flyingStyleProfile(std::string_view style);

// Derives a session's battery figures from the ESC's pack voltage and current
// inside the flight intervals: cell count, charge and energy drawn, power,
// voltage and current statistics, the pack's internal resistance (ESR) and
// the true C-rate for the capacity the user entered. When the ESC measures no
// current it can estimate one from voltage sag for a flying style, and then
// reports voltage figures and a resistance from voltage dips only.
//
// Keeps no state between calls and never fails: data that do not allow an
// analysis give no result and a log line.
class BatteryHealthAnalyzer {
public:
    explicit BatteryHealthAnalyzer(std::shared_ptr<OutputLogger> output);

    // The analysis of a session's ESC records. `escIntervals` are the ESC
    // method's flights (absent without an ESC verdict); the capacity comes
    // from the configuration's default model. `session` is not read.
    std::optional<BatteryHealthResult> analyze(const std::vector<RecordView>& escRecords,
                                               const TelemetryParserProtocol& parser,
                                               const std::optional<std::vector<FlightInterval>>& escIntervals,
                                               const ConfigurationManager* configManager,
                                               const TelemetrySessionProtocol* session,
                                               std::optional<double> escMaxCurrent,
                                               const std::optional<std::string>& flyingStyle) const;

    // The same over all of a session's records (records of other sensors are
    // passed over); `escRecordCount` is how many ESC records it has.
    std::optional<BatteryHealthResult> analyze(const SessionRecords& records, std::size_t escRecordCount,
                                               const TelemetryParserProtocol& parser,
                                               const std::optional<std::vector<FlightInterval>>& escIntervals,
                                               const ConfigurationManager* configManager,
                                               std::optional<double> escMaxCurrent,
                                               const std::optional<std::string>& flyingStyle) const;

    // The same analysis over samples already extracted. `escRecordCount` is
    // the number of ESC records they came from (for the invalid count).
    std::optional<BatteryHealthResult> analyzeSamples(const VoltageCurrentSamples& samples,
                                                      std::size_t escRecordCount,
                                                      const std::optional<std::vector<FlightInterval>>& escIntervals,
                                                      std::optional<std::int64_t> capacityMAh,
                                                      std::optional<double> escMaxCurrent,
                                                      const std::optional<std::string>& flyingStyle) const;

    // The usable readings of the ESC records, in order: records that decode
    // to ESC data with a pack voltage (not 0, not the 0xFFFF marker). The
    // current's 0xFFFF "no reading" marker counts as 0 A, so a controller
    // without current sensing still gives its voltages.
    static VoltageCurrentSamples extractESCVoltageCurrentData(
        const std::vector<RecordView>& escRecords, const TelemetryParserProtocol& parser);
    // The same from the ESC records among all of a session's records;
    // `escRecordCount`, when known, sizes the list once.
    static VoltageCurrentSamples extractESCVoltageCurrentData(const SessionRecords& records,
                                                              const TelemetryParserProtocol& parser,
                                                              std::size_t escRecordCount = 0);

    // Mean voltage before the motor was first loaded: the samples up to the
    // first one above 0.5 A, at most ten; absent with fewer than three.
    static std::optional<double> computeRestingVoltage(const VoltageCurrentSamples& data);
    // The highest mean current over ten consecutive samples; absent with
    // fewer than ten samples.
    static std::optional<double> computePeakSustainedCurrent(const VoltageCurrentSamples& data);

    // Cells in series for the pack's highest voltage: volts ÷ 4.2 rounded
    // half away from zero, at least 1.
    static int cellCountFor(double maxVoltage);

    // ---- Resistance and current estimation.

    // Least-squares line y = intercept + slope × x; rSquared in [0, 1].
    struct RegressionResult {
        double slope = 0.0;
        double intercept = 0.0;
        double rSquared = 0.0;
    };
    static RegressionResult linearRegression(const std::vector<double>& x, const std::vector<double>& y);

    struct ESRResult {
        double resistanceOhms = 0.0;
        double rSquared = 0.0;
        int pointCount = 0;
    };

    // The pack resistance from a regression of voltage on current, after the
    // slow discharge trend of the voltage over time has been taken out.
    // `cellCount` is not used. Lines go to `output` when it is set.
    static std::optional<ESRResult> estimateESR(const VoltageCurrentSamples& data, int cellCount,
                                                OutputLogger* output);

    // The pack resistance without a measured current: a high percentile of
    // the sags below the resting baseline divided by the style's peak current.
    static std::optional<ESRResult> estimateESRFromVoltageOnly(const VoltageCurrentSamples& data, int cellCount,
                                                               double escMaxCurrent, const std::string& flyingStyle,
                                                               OutputLogger* output);

    // Currents estimated from how far the voltage sags below its resting
    // baseline, scaled so that the deepest sag of the session is the style's
    // peak current (currents grow with the square root of the sag). Works on
    // the ESC records' voltages; measured currents are ignored.
    static std::optional<VoltageCurrentSamples> estimateCurrentFromVoltage(
        const std::vector<RecordView>& escRecords, const TelemetryParserProtocol& parser,
        double escMaxCurrent, const std::string& flyingStyle, OutputLogger* output);
    static std::optional<VoltageCurrentSamples> estimateCurrentFromVoltage(
        const SessionRecords& records, const TelemetryParserProtocol& parser, double escMaxCurrent,
        const std::string& flyingStyle, OutputLogger* output);
    // The same over readings already extracted (their currents are ignored).
    static std::optional<VoltageCurrentSamples> estimateCurrentFromVoltage(const VoltageCurrentSamples& readings,
                                                                           double escMaxCurrent,
                                                                           const std::string& flyingStyle,
                                                                           OutputLogger* output);

    // Samples fewer than this give no analysis and no estimate.
    static constexpr std::size_t kMinimumSamples = 20;

private:
    // analyzeSamples; `disposable`, when given, is `measured` itself, whose
    // storage the analysis may take over.
    std::optional<BatteryHealthResult> analyzeMeasured(const VoltageCurrentSamples& measured,
                                                       VoltageCurrentSamples* disposable, std::size_t escRecordCount,
                                                       const std::optional<std::vector<FlightInterval>>& escIntervals,
                                                       std::optional<std::int64_t> capacityMAh,
                                                       std::optional<double> escMaxCurrent,
                                                       const std::optional<std::string>& flyingStyle) const;

    std::shared_ptr<OutputLogger> output_;
};

}  // namespace veltrana
