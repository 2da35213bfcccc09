/*
 * Derives battery figures (voltages, charge, energy, power, internal resistance, C-rate) from ESC
 * telemetry records. Records are reduced to samples of time, voltage and current, and both analyze
 * overloads and analyzeSamples end in analyzeMeasured, which decides between two modes. With real
 * current data, charge comes from integration and resistance from a regression. When the current
 * never rises above the load threshold, a current is estimated from the voltage sag instead, and
 * only voltage figures and a sag-based resistance are reported. Cell count and resting voltage
 * must be read before the flight samples are picked out, because that step may consume the sample
 * list.
 */
#include "Analyzers/BatteryHealthAnalyzer.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Payloads/ESCData.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/Format.hpp"

namespace veltrana {
namespace {

// A raw voltage with this value is treated like 0: the record yields no sample.
constexpr std::uint16_t kNoReading = 0xFFFF;
// Below this the motor is taken to be off.
constexpr double kLoadThresholdAmps = 0.5;

// Accepts a null logger, so the static estimators can be called without one.
void logLine(OutputLogger* output, LogCategory category, const std::string& text) {
    if (output) output->log(text, category);
}

// Lets a caller skip building a message that would be dropped; false for a null logger.
bool wants(OutputLogger* output, LogCategory category) { return output && output->wants(category); }

// The resting baseline follows the voltage slowly while the pack is unloaded
// and holds still under load, so the sag below it measures the load. It
// starts at the highest of the first twenty voltages.
class SagBaseline {
public:
    // The highest voltage is used because a load in the first samples would only pull the voltage
    // down and hide later sag. With no samples the baseline is 0.
    explicit SagBaseline(const VoltageCurrentSamples& samples) {
        const std::size_t head = std::min<std::size_t>(samples.size(), 20);
        for (std::size_t i = 0; i < head; ++i) {
            baseline_ = i == 0 ? samples[i].voltage : std::max(baseline_, samples[i].voltage);
        }
        start_ = baseline_;
    }

    double start() const { return start_; }
    double value() const { return baseline_; }

    // The sag of a voltage below the baseline as it stands, then the
    // baseline's slow move towards the voltage when the pack looks unloaded.
    double step(double voltage) {
        // The sag is taken before the baseline moves, so a reading is never compared with a
        // baseline it has already influenced. It is negative when the voltage lies above the
        // baseline, and callers clamp it to 0. With a baseline of 16.00 V, a reading of 15.96 V
        // gives 0.04 V and moves the baseline to 15.998 V, while 15.90 V leaves it at 16.00 V.
        const double sag = baseline_ - voltage;
        if (sag < 0.05) creepTowards(voltage);
        return sag;
    }

    void creepTowards(double voltage) {
        if (voltage > baseline_ - 0.1) baseline_ = 0.95 * baseline_ + 0.05 * voltage;
    }

private:
    double baseline_ = 0.0;
    double start_ = 0.0;
};

// The mean of a half-open range, 0 for an empty one. It serves the whole flight as well as its
// last few samples.
double meanVoltage(VoltageCurrentSamples::const_iterator first, VoltageCurrentSamples::const_iterator last) {
    double sum = 0.0;
    std::size_t n = 0;
    for (auto it = first; it != last; ++it, ++n) sum += it->voltage;
    return n == 0 ? 0.0 : sum / static_cast<double>(n);
}

}  // namespace

// Names are matched exactly, including case. An unknown style has no profile, and the estimators
// that need one then return nothing. The peak factor scales the ESC's maximum current: for a 60 A
// ESC, "typical" assumes a peak of 57 A and "aggressive" 66 A.
std::optional<FlyingStyleProfile> flyingStyleProfile(std::string_view style) {
    if (style == "mild") return FlyingStyleProfile{0.75, 0.25};
    if (style == "typical") return FlyingStyleProfile{0.95, 0.35};
    if (style == "aggressive") return FlyingStyleProfile{1.1, 0.5};
    return std::nullopt;
}

BatteryHealthAnalyzer::BatteryHealthAnalyzer(std::shared_ptr<OutputLogger> output) : output_(std::move(output)) {}

// ---- Extraction and small statistics.

namespace {

// The usable reading of one record, none for a record without ESC data or
// pack voltage.
std::optional<VoltageCurrentSample> voltageCurrentOf(RecordView record, const TelemetryParserProtocol& parser) {
    std::optional<SensorPayload> payload = parser.parseSensorData(*record);
    if (!payload) return std::nullopt;
    // The pointer refers into the local payload, so the values are copied into the sample before
    // returning. It is null when the payload holds another kind of data.
    const ESCData* esc = std::get_if<ESCData>(&*payload);
    if (!esc || esc->voltage == 0 || esc->voltage == kNoReading) return std::nullopt;
    // A missing current becomes 0 A rather than dropping the record, so the voltage stays usable.
    // A log without any current then has a maximum of 0 A, which leads analyzeMeasured to the
    // estimated mode.
    const double current = esc->currentAmperes().value_or(0.0);
    // Timestamps and voltages are stored in hundredths: a raw voltage of 1650 is 16.5 V and a
    // timestamp of 250 is 2.5 s.
    return VoltageCurrentSample{record->timestamp() / 100.0, esc->voltage / 100.0, current};
}

}  // namespace

VoltageCurrentSamples BatteryHealthAnalyzer::extractESCVoltageCurrentData(
    const std::vector<RecordView>& escRecords, const TelemetryParserProtocol& parser) {
    VoltageCurrentSamples samples;
    samples.reserve(escRecords.size());
    for (RecordView record : escRecords) {
        if (!record) continue;
        if (std::optional<VoltageCurrentSample> sample = voltageCurrentOf(record, parser)) samples.push_back(*sample);
    }
    return samples;
}

// Reads the ESC samples straight from the whole session, without a separate list of ESC records.
// The given count only sizes the reservation; a wrong one costs memory or a reallocation but does
// not change the samples.
VoltageCurrentSamples BatteryHealthAnalyzer::extractESCVoltageCurrentData(const SessionRecords& records,
                                                                          const TelemetryParserProtocol& parser,
                                                                          std::size_t escRecordCount) {
    VoltageCurrentSamples samples;
    samples.reserve(escRecordCount);
    for (RecordView record : records) {
        // The type is checked before parsing, so records of other sensors are not decoded.
        if (!record || record->sensorType() != SensorType::esc) continue;
        if (std::optional<VoltageCurrentSample> sample = voltageCurrentOf(record, parser)) samples.push_back(*sample);
    }
    return samples;
}

// Averages the unloaded readings at the very start, at most ten, and needs at least three. It
// stops at the first loaded sample, because idle readings later in the session come from a partly
// discharged pack. Readings of 12.60, 12.58 and 12.59 V followed by one at 8 A give 12.59 V.
std::optional<double> BatteryHealthAnalyzer::computeRestingVoltage(const VoltageCurrentSamples& data) {
    double sum = 0.0;
    int collected = 0;
    for (const VoltageCurrentSample& sample : data) {
        if (sample.current > kLoadThresholdAmps || collected >= 10) break;
        sum += sample.voltage;
        ++collected;
    }
    if (collected < 3) return std::nullopt;
    return sum / collected;
}

// The highest mean current over ten consecutive samples, so a single spike counts for little: one
// reading of 100 A among nine of 10 A gives 19 A. The window counts samples, not seconds, and
// fewer than ten samples give no value.
std::optional<double> BatteryHealthAnalyzer::computePeakSustainedCurrent(const VoltageCurrentSamples& data) {
    constexpr std::size_t window = 10;
    if (data.size() < window) return std::nullopt;
    double sum = 0.0;
    for (std::size_t i = 0; i < window; ++i) sum += data[i].current;
    double best = std::max(0.0, sum / window);
    for (std::size_t i = window; i < data.size(); ++i) {
        // The running sum gains the new sample and loses the one leaving the window, so each step
        // takes constant time.
        sum += data[i].current - data[i - window].current;
        best = std::max(best, sum / window);
    }
    return best;
}

// Rounds to the nearest count at 4.2 V per cell, with at least 1 because callers divide by the
// result. It needs the highest voltage seen: 16.5 / 4.2 = 3.93 gives 4 cells, while the same pack
// sagging to 14.0 V would give 3.33 and so 3 cells.
int BatteryHealthAnalyzer::cellCountFor(double maxVoltage) {
    const long cells = std::lround(maxVoltage / 4.2);
    return static_cast<int>(std::max(1L, cells));
}

// ---- Resistance and current estimation.

namespace {

// The regression of the values x(i), y(i) for i below `count`: a flight's
// samples are read in place rather than copied into columns.
template <class X, class Y>
BatteryHealthAnalyzer::RegressionResult regressionOver(std::size_t count, X&& x, Y&& y) {
    BatteryHealthAnalyzer::RegressionResult result;
    if (count == 0) return result;
    const double n = static_cast<double>(count);
    double sx = 0.0, sy = 0.0, sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double xi = x(i);
        const double yi = y(i);
        sx += xi;
        sy += yi;
        sxy += xi * yi;
        sxx += xi * xi;
        syy += yi * yi;
    }
    const double denominator = n * sxx - sx * sx;
    // All x values being equal makes the denominator 0 and the slope undefined. The line is then
    // taken as flat through the mean of y, and no division takes place.
    if (std::fabs(denominator) <= 1e-12) {
        result.intercept = sy / n;
        return result;
    }
    result.slope = (n * sxy - sx * sy) / denominator;
    result.intercept = (sy - result.slope * sx) / n;
    const double total = syy - sy * sy / n;
    // One minus the residual over the total variation of y. When y hardly varies the quotient
    // means nothing and 0 is used; the clamp below absorbs small rounding errors at both ends.
    double rSquared = total > 1e-12 ? 1.0 - (syy - result.intercept * sy - result.slope * sxy) / total : 0.0;
    result.rSquared = std::clamp(rSquared, 0.0, 1.0);
    return result;
}

}  // namespace

// Works on the shorter of the two lists; extra values in the longer one are ignored.
BatteryHealthAnalyzer::RegressionResult BatteryHealthAnalyzer::linearRegression(const std::vector<double>& x,
                                                                                const std::vector<double>& y) {
    return regressionOver(std::min(x.size(), y.size()), [&](std::size_t i) { return x[i]; },
                          [&](std::size_t i) { return y[i]; });
}

// Estimates the resistance of the whole pack, in ohms, as the slope of voltage against current.
// Needs enough samples and a spread in current; the caller divides by the cell count.
std::optional<BatteryHealthAnalyzer::ESRResult> BatteryHealthAnalyzer::estimateESR(const VoltageCurrentSamples& data,
                                                                                   int /*cellCount*/,
                                                                                   OutputLogger* output) {
    if (data.size() < kMinimumSamples) return std::nullopt;

    auto [lowest, highest] = std::minmax_element(
        data.begin(), data.end(), [](const auto& a, const auto& b) { return a.current < b.current; });
    const double range = highest->current - lowest->current;
    // With a nearly constant current there is no slope to measure, only noise. The negated
    // comparison also rejects a NaN range.
    if (!(range > 1.0)) {
        if (wants(output, LogCategory::debug)) {
            logLine(output, LogCategory::debug,
                    cformat("  ESR: insufficient current variance (%.1f A range), skipping", range));
        }
        return std::nullopt;
    }

    // The voltage falls slowly as the pack discharges; left in, that trend
    // would be read as resistance whenever the current changes over the
    // flight.
    const RegressionResult trend = regressionOver(
        data.size(), [&](std::size_t i) { return data[i].time; }, [&](std::size_t i) { return data[i].voltage; });
    // The mean is added back so that the corrected voltages stay at their usual level. It shifts
    // the intercept only and leaves the slope, and so the resistance, unchanged.
    const double mean = meanVoltage(data.begin(), data.end());
    const RegressionResult fit = regressionOver(
        data.size(), [&](std::size_t i) { return data[i].current; },
        [&](std::size_t i) { return mean + (data[i].voltage - (trend.intercept + trend.slope * data[i].time)); });
    // The voltage falls as the current rises, so the slope is normally negative, and its size is
    // the resistance. A slope of -0.05 V/A means 0.05 ohms; values outside 0.0001 to 10 ohms are
    // rejected.
    const double resistance = std::fabs(fit.slope);
    if (resistance > 1e-4 && resistance < 10.0) {
        return ESRResult{resistance, fit.rSquared, static_cast<int>(data.size())};
    }
    if (wants(output, LogCategory::debug)) {
        logLine(output, LogCategory::debug,
                cformat("  ESR: regression produced unreasonable resistance (%.4f \u03a9), skipping", resistance));
    }
    return std::nullopt;
}

// Without a measured current, the resistance is a high sag divided by an assumed peak current. The
// result depends directly on the ESC maximum and the style: doubling the assumed current halves
// the resistance.
std::optional<BatteryHealthAnalyzer::ESRResult> BatteryHealthAnalyzer::estimateESRFromVoltageOnly(
    const VoltageCurrentSamples& data, int cellCount, double escMaxCurrent, const std::string& flyingStyle,
    OutputLogger* output) {
    const std::optional<FlyingStyleProfile> profile = flyingStyleProfile(flyingStyle);
    if (!profile || data.size() < kMinimumSamples) return std::nullopt;
    const double peakCurrent = escMaxCurrent * profile->peak;
    if (!(peakCurrent > 0.0)) return std::nullopt;

    // The baseline starts from the samples passed in. In the analysis these are the flight
    // samples, so it begins at the highest of the first twenty flight voltages and not at the
    // resting voltage.
    SagBaseline baseline(data);
    std::vector<double> significant;
    for (const VoltageCurrentSample& sample : data) {
        const double sag = std::max(0.0, baseline.step(sample.voltage));
        if (sag > 0.1) significant.push_back(sag);
    }
    if (significant.size() < 5) {
        logLine(output, LogCategory::debug,
                "  ESR (voltage-only): only " + std::to_string(significant.size()) +
                    " significant sag readings (need 5), skipping");
        return std::nullopt;
    }

    // A high percentile rather than the maximum: one deep spike (a sensor
    // glitch) should not decide the resistance.
    std::sort(significant.begin(), significant.end());
    // The index is rounded down. With 50 readings, 49 × 0.95 = 46.55 selects index 46, so the
    // three deepest sags are ignored; with the minimum of five, index 3 still leaves out the
    // deepest one.
    const double peakSag = significant[static_cast<std::size_t>(static_cast<double>(significant.size() - 1) * 0.95)];
    if (!(peakSag > 0.1)) return std::nullopt;

    const double resistance = peakSag / peakCurrent;
    // The plausibility range applies to one cell in milliohms, so packs of different sizes are
    // judged alike. A sag of 1.2 V at 57 A is 0.021 ohms, or about 5.3 milliohms per cell for 4
    // cells. The max guards against a cell count of 0.
    const double perCell = resistance / std::max(1, cellCount) * 1000.0;
    if (perCell > 1.0 && perCell < 100.0) {
        logLine(output, LogCategory::info,
                cformat("  ESR (voltage-only): peakSag=%.2fV / peakI=%.1fA \u2192 %.1f m\u03a9/cell", peakSag,
                        peakCurrent, perCell));
        // There is no regression behind this value, so the fit quality is 0, and the point count
        // is the number of significant sags rather than of samples.
        return ESRResult{resistance, 0.0, static_cast<int>(significant.size())};
    }
    logLine(output, LogCategory::debug,
            cformat("  ESR (voltage-only): %.1f m\u03a9/cell outside reasonable range, skipping", perCell));
    return std::nullopt;
}

std::optional<VoltageCurrentSamples> BatteryHealthAnalyzer::estimateCurrentFromVoltage(
    const std::vector<RecordView>& escRecords, const TelemetryParserProtocol& parser,
    double escMaxCurrent, const std::string& flyingStyle, OutputLogger* output) {
    // Checked before the records are parsed, so an unknown style costs no decoding.
    if (!flyingStyleProfile(flyingStyle)) {
        logLine(output, LogCategory::debug, "  Voltage estimation: unknown flying style '" + flyingStyle + "'");
        return std::nullopt;
    }
    return estimateCurrentFromVoltage(extractESCVoltageCurrentData(escRecords, parser), escMaxCurrent, flyingStyle,
                                      output);
}

// Parses the session records and leaves all checks, including the one on the style, to the
// overload that takes samples.
std::optional<VoltageCurrentSamples> BatteryHealthAnalyzer::estimateCurrentFromVoltage(
    const SessionRecords& records, const TelemetryParserProtocol& parser, double escMaxCurrent,
    const std::string& flyingStyle, OutputLogger* output) {
    return estimateCurrentFromVoltage(extractESCVoltageCurrentData(records, parser), escMaxCurrent, flyingStyle,
                                      output);
}

// Gives each reading a current that grows with the square root of its sag, scaled so that the
// deepest sag matches the assumed peak current. The first pass finds that deepest sag and the
// second applies the scale. The output keeps the times, voltages and number of the readings. The
// ESC maximum is not checked here; analyzeMeasured passes only a positive one.
std::optional<VoltageCurrentSamples> BatteryHealthAnalyzer::estimateCurrentFromVoltage(
    const VoltageCurrentSamples& readings, double escMaxCurrent, const std::string& flyingStyle,
    OutputLogger* output) {
    const std::optional<FlyingStyleProfile> profile = flyingStyleProfile(flyingStyle);
    if (!profile) {
        logLine(output, LogCategory::debug, "  Voltage estimation: unknown flying style '" + flyingStyle + "'");
        return std::nullopt;
    }
    if (readings.size() < kMinimumSamples) {
        logLine(output, LogCategory::debug,
                "  Voltage estimation: only " + std::to_string(readings.size()) + " voltage readings (need 20)");
        return std::nullopt;
    }

    // The scale needs the maximum over all readings, so nothing can be estimated during this pass.
    SagBaseline first(readings);
    double maxSag = 0.0;
    for (const VoltageCurrentSample& reading : readings) maxSag = std::max(maxSag, first.step(reading.voltage));
    // A smaller sag cannot be told from noise, and since k divides by its root, it would also
    // stretch that noise up to the full peak current.
    if (!(maxSag > 0.2)) {
        logLine(output, LogCategory::debug, cformat("  Voltage estimation: max sag only %.2fV (need >0.2V)", maxSag));
        return std::nullopt;
    }

    const double peakCurrent = escMaxCurrent * profile->peak;
    // With a peak of 57 A and a deepest sag of 1.44 V, k = 57 / 1.2 = 47.5. A sag of 0.36 V then
    // gives 47.5 × 0.6 = 28.5 A: a quarter of the sag, half of the current.
    const double k = peakCurrent / std::sqrt(maxSag);
    logLine(output, LogCategory::info,
            cformat("  Voltage estimation: baseline=%.2fV, maxSag=%.2fV, k=%.2f, peak=%.1fA", first.start(), maxSag, k,
                    peakCurrent));

    // Second pass: under load the baseline holds; unloaded it creeps on.
    SagBaseline second(readings);
    VoltageCurrentSamples estimated;
    estimated.reserve(readings.size());
    for (const VoltageCurrentSample& reading : readings) {
        const double sag = std::max(0.0, second.value() - reading.voltage);
        double current = 0.0;
        // Smaller sags count as unloaded and give 0 A. With k = 47.5 the estimate therefore jumps
        // from 0 to about 10.6 A at the limit, which lets later steps separate idle from loaded
        // samples by the load threshold.
        if (sag >= 0.05) {
            current = k * std::sqrt(sag);
        } else {
            second.creepTowards(reading.voltage);
        }
        estimated.push_back({reading.time, reading.voltage, current});
    }
    return estimated;
}

// ---- The analysis.

std::optional<BatteryHealthResult> BatteryHealthAnalyzer::analyze(
    const std::vector<RecordView>& escRecords, const TelemetryParserProtocol& parser,
    const std::optional<std::vector<FlightInterval>>& escIntervals, const ConfigurationManager* configManager,
    const TelemetrySessionProtocol* /*session*/, std::optional<double> escMaxCurrent,
    const std::optional<std::string>& flyingStyle) const {
    // Without a configuration manager the capacity is simply absent, and the analysis goes on.
    const std::optional<std::int64_t> capacity =
        configManager ? configManager->getBatteryCapacityMAh() : std::optional<std::int64_t>();
    VoltageCurrentSamples measured = extractESCVoltageCurrentData(escRecords, parser);
    // The same list is passed twice: once to be read, and once as a list that may be consumed. It
    // is local and not used after this call, so its storage can become the flight samples.
    return analyzeMeasured(measured, &measured, escRecords.size(), escIntervals, capacity, escMaxCurrent, flyingStyle);
}

std::optional<BatteryHealthResult> BatteryHealthAnalyzer::analyze(
    const SessionRecords& records, std::size_t escRecordCount, const TelemetryParserProtocol& parser,
    const std::optional<std::vector<FlightInterval>>& escIntervals, const ConfigurationManager* configManager,
    std::optional<double> escMaxCurrent, const std::optional<std::string>& flyingStyle) const {
    const std::optional<std::int64_t> capacity =
        configManager ? configManager->getBatteryCapacityMAh() : std::optional<std::int64_t>();
    VoltageCurrentSamples measured = extractESCVoltageCurrentData(records, parser, escRecordCount);
    return analyzeMeasured(measured, &measured, escRecordCount, escIntervals, capacity, escMaxCurrent, flyingStyle);
}

std::optional<BatteryHealthResult> BatteryHealthAnalyzer::analyzeSamples(
    const VoltageCurrentSamples& measured, std::size_t escRecordCount,
    const std::optional<std::vector<FlightInterval>>& escIntervals, std::optional<std::int64_t> capacityMAh,
    std::optional<double> escMaxCurrent, const std::optional<std::string>& flyingStyle) const {
    // The samples belong to the caller here, so no disposable list is given and the flight samples
    // are copied out.
    return analyzeMeasured(measured, nullptr, escRecordCount, escIntervals, capacityMAh, escMaxCurrent, flyingStyle);
}

namespace {

// Flight samples: inside the ESC method's flights when it found any,
// otherwise wherever the motor drew current. `reusable` samples (nobody
// reads them afterwards) become the flight samples in place.
VoltageCurrentSamples flightSamples(const VoltageCurrentSamples& samples, VoltageCurrentSamples* reusable,
                                    const std::optional<std::vector<FlightInterval>>& escIntervals) {
    // An empty list of intervals counts as none, so the selection falls back to the current.
    const bool byIntervals = escIntervals && !escIntervals->empty();
    const auto inFlight = [&](const VoltageCurrentSample& sample) {
        if (!byIntervals) return sample.current > kLoadThresholdAmps;
        return std::any_of(escIntervals->begin(), escIntervals->end(), [&](const FlightInterval& f) {
            // Both ends belong to the flight, and the intervals must use the same seconds as the
            // sample times.
            return f.startTime <= sample.time && sample.time <= f.startTime + f.duration;
        });
    };
    VoltageCurrentSamples flight;
    if (reusable) {
        reusable->erase(std::remove_if(reusable->begin(), reusable->end(),
                                       [&](const VoltageCurrentSample& sample) { return !inFlight(sample); }),
                        reusable->end());
        flight = std::move(*reusable);
    } else {
        // Counted first: a growing list would briefly need half as much again.
        flight.reserve(static_cast<std::size_t>(std::count_if(samples.begin(), samples.end(), inFlight)));
        for (const VoltageCurrentSample& sample : samples) {
            if (inFlight(sample)) flight.push_back(sample);
        }
    }
    return flight;
}

// The ESC method's flight time when it found flights, else the span of the
// samples the motor drew current in.
double flightDuration(const VoltageCurrentSamples& flight,
                      const std::optional<std::vector<FlightInterval>>& escIntervals) {
    double duration = 0.0;
    if (escIntervals && !escIntervals->empty()) {
        for (const FlightInterval& interval : *escIntervals) duration += interval.duration;
    } else if (!flight.empty()) {
        duration = flight.back().time - flight.front().time;
    }
    return duration;
}

// Needs at least one sample and a cell count of 1 or more; analyzeMeasured and cellCountFor ensure
// this.
void addVoltageFigures(BatteryHealthResult& result, const VoltageCurrentSamples& flight, int cells) {
    double vMin = flight.front().voltage, vMax = flight.front().voltage;
    for (const VoltageCurrentSample& sample : flight) {
        vMin = std::min(vMin, sample.voltage);
        vMax = std::max(vMax, sample.voltage);
    }
    result.voltageMin = vMin;
    result.voltageMax = vMax;
    result.voltageAverage = meanVoltage(flight.begin(), flight.end());
    result.voltagePerCellMin = vMin / cells;
    result.voltagePerCellAverage = result.voltageAverage / cells;
    // The end voltage is a mean over up to ten last samples, so one final dip does not decide it.
    // The count is made signed because it is subtracted from an iterator.
    const auto lastTen = static_cast<std::ptrdiff_t>(std::min<std::size_t>(10, flight.size()));
    result.voltageEnd = meanVoltage(flight.end() - lastTen, flight.end());
}

// Charge, energy and power over the flight, and the current's extremes.
void addCurrentFigures(BatteryHealthResult& result, const VoltageCurrentSamples& flight, double duration) {
    double charge = 0.0, energy = 0.0, peakPower = 0.0;
    for (std::size_t i = 1; i < flight.size(); ++i) {
        const VoltageCurrentSample& p = flight[i - 1];
        const VoltageCurrentSample& q = flight[i];
        // A pair with equal or backward timestamps is skipped as well, since it has no span to
        // integrate over.
        const double dt = q.time - p.time;
        // A gap of ten seconds or more is a hole in the log, not a span at
        // the neighbours' current.
        if (!(dt > 0.0 && dt < 10.0)) continue;
        const double pPower = p.voltage * p.current;
        const double qPower = q.voltage * q.current;
        // The trapezoid rule: 10 A and 20 A two seconds apart add 2 × 15 = 30 ampere-seconds.
        // Energy does the same with the power at both ends and comes out in joules.
        charge += dt * (p.current + q.current) / 2.0;
        energy += dt * (pPower + qPower) / 2.0;
        peakPower = std::max({peakPower, pPower, qPower});
    }
    // One mAh is 3.6 ampere-seconds, so 10 A held for 36 s, or 360 ampere-seconds, is 100 mAh. One
    // Wh is 3600 joules.
    result.totalChargeConsumedMAh = charge / 3.6;
    result.totalEnergyConsumedWh = energy / 3600.0;
    result.averagePowerW = energy / duration;
    result.peakPowerW = peakPower;

    double iMin = flight.front().current, iMax = flight.front().current, iSum = 0.0;
    for (const VoltageCurrentSample& sample : flight) {
        iMin = std::min(iMin, sample.current);
        iMax = std::max(iMax, sample.current);
        iSum += sample.current;
    }
    result.currentMin = iMin;
    result.currentMax = iMax;
    // A plain mean over the samples, not weighted by time, unlike the average power above.
    result.currentAverage = iSum / static_cast<double>(flight.size());
}

// The pack's internal resistance, when it could be estimated, and the C-rate.
void addResistanceFigures(BatteryHealthResult& result, const std::optional<BatteryHealthAnalyzer::ESRResult>& esr,
                          const CRateFigures& cRate) {
    // The resistance fields are left untouched when there is no estimate, while the C-rate figures
    // below are copied either way. The cell count must already be in the result, since it is the
    // divisor here.
    if (esr) {
        result.packResistanceMilliOhms = esr->resistanceOhms * 1000.0;
        result.esrPerCellMilliOhms = esr->resistanceOhms / result.cellCount * 1000.0;
        result.esrRSquared = esr->rSquared;
        result.esrDataPointCount = esr->pointCount;
    }
    result.trueCRate = cRate.trueCRate;
    result.capacitySourceDescription = cRate.capacitySourceDescription;
}

// Call only after the figures are filled in: with hasESR set, the resistance fields are read
// without a check.
void logBatteryFigures(const BatteryHealthResult& result, int cells, bool estimatedMode, bool hasESR,
                       OutputLogger* output) {
    if (estimatedMode) {
        logLine(output, LogCategory::info, "  Battery health: " + std::to_string(cells) + "S, voltage-only");
    } else {
        logLine(output, LogCategory::info,
                "  Battery health: " + std::to_string(cells) +
                    cformat("S, %.0f mAh, %.2f Wh, avg %.1f W", result.totalChargeConsumedMAh,
                            result.totalEnergyConsumedWh, result.averagePowerW));
    }
    if (hasESR) {
        std::string line = cformat("  ESR: %.1f m\u03a9/cell", *result.esrPerCellMilliOhms);
        line += estimatedMode ? std::string(" (from voltage dips)") : cformat(" (R\u00b2=%.3f)", *result.esrRSquared);
        logLine(output, LogCategory::info, line);
    }
    if (result.trueCRate) {
        logLine(output, LogCategory::info, cformat("  True C-Rate: %.1fC", *result.trueCRate));
    }
}

// The figures of the flight's samples, logged. A style given means the
// current was estimated from the voltage sag (with that style and ESC
// maximum): only the voltage figures and a voltage-only resistance then.
BatteryHealthResult flightFigures(const VoltageCurrentSamples& flight, int cells, double duration,
                                  std::optional<double> resting, std::optional<std::int64_t> capacityMAh,
                                  const std::optional<std::string>& estimatedStyle,
                                  std::optional<double> escMaxCurrent, OutputLogger* output) {
    using Analyzer = BatteryHealthAnalyzer;
    // The presence of a style is the mode switch, so the caller must not pass one for measured
    // currents.
    const bool estimatedMode = estimatedStyle.has_value();
    BatteryHealthResult result;
    result.cellCount = cells;
    result.isEstimated = estimatedMode;

    addVoltageFigures(result, flight, cells);
    result.voltageResting = resting;

    std::optional<Analyzer::ESRResult> esr;
    if (!estimatedMode) {
        // The integrated figures and the sustained peak are skipped in the estimated mode, because
        // they would only restate the assumed peak current.
        addCurrentFigures(result, flight, duration);
        result.currentPeakSustained = Analyzer::computePeakSustainedCurrent(flight);
        esr = Analyzer::estimateESR(flight, cells, output);
    } else {
        // Both values are read without a check. analyzeMeasured enters the estimated mode only
        // when it has a style and a positive ESC maximum.
        esr = Analyzer::estimateESRFromVoltageOnly(flight, cells, *escMaxCurrent, *estimatedStyle, output);
        logLine(output, LogCategory::info,
                "  Battery health: voltage-only mode \u2014 reporting voltage stats + estimated ESR");
    }

    // Takes the resistance of the whole pack together with the cell count, and is called even
    // without a resistance so that it can still draw on the capacity.
    addResistanceFigures(result, esr, computeCRate(cells, esr ? std::optional<double>(esr->resistanceOhms)
                                                               : std::nullopt,
                                                   capacityMAh));

    logBatteryFigures(result, cells, estimatedMode, esr.has_value(), output);
    return result;
}

}  // namespace

// Runs the shared analysis and returns nothing when samples, current information or flight data
// fall short. `disposable` is either null or a list the caller gives up; when it is the measured
// list itself, that list may be emptied here.
std::optional<BatteryHealthResult> BatteryHealthAnalyzer::analyzeMeasured(
    const VoltageCurrentSamples& measured, VoltageCurrentSamples* disposable, std::size_t escRecordCount,
    const std::optional<std::vector<FlightInterval>>& escIntervals, std::optional<std::int64_t> capacityMAh,
    std::optional<double> escMaxCurrent, const std::optional<std::string>& flyingStyle) const {
    OutputLogger* output = output_.get();

    if (measured.size() < kMinimumSamples) {
        // No usable samples at all ends silently; only a short list is worth a line.
        if (!measured.empty()) {
            logLine(output, LogCategory::debug,
                    "  Battery health: only " + std::to_string(measured.size()) + " valid V+I pairs (need " +
                        std::to_string(kMinimumSamples) + "), skipping");
        }
        return std::nullopt;
    }

    double maxCurrent = measured.front().current;
    for (const VoltageCurrentSample& sample : measured) maxCurrent = std::max(maxCurrent, sample.current);
    // One sample above 0.5 A anywhere in the session is enough to treat the current as measured.
    const bool estimatedMode = maxCurrent <= kLoadThresholdAmps;

    // The measured samples are read where they lie; only an estimate is new.
    std::optional<VoltageCurrentSamples> estimate;
    if (estimatedMode) {
        // An estimate needs both a style and a positive ESC maximum, because their product sets
        // the current scale.
        if (!flyingStyle || !escMaxCurrent || *escMaxCurrent <= 0.0) {
            logLine(output, LogCategory::debug,
                    cformat("  Battery health: no meaningful current data (max %.2f A), skipping", maxCurrent));
            return std::nullopt;
        }
        estimate = estimateCurrentFromVoltage(measured, *escMaxCurrent, *flyingStyle, output);
        if (!estimate) {
            logLine(output, LogCategory::debug,
                    "  Battery health: no meaningful current data and voltage estimation failed, skipping");
            return std::nullopt;
        }
        logLine(output, LogCategory::info,
                "  Battery health: using estimated current from voltage sag (" + *flyingStyle + " style)");
    }
    // From here on both modes share the same path. This is a reference, so it sees the changes
    // when the list behind it is consumed by flightSamples.
    const VoltageCurrentSamples& samples = estimate ? *estimate : measured;
    // Samples nobody reads afterwards become the flight samples in place.
    VoltageCurrentSamples* reusable = estimate ? &*estimate : disposable;

    // Computed in signed numbers, so a record count below the number of samples gives a negative
    // value instead of wrapping around. An estimate has one sample per measured reading, so the
    // count is the same in both modes.
    const long long invalidCount = static_cast<long long>(escRecordCount) - static_cast<long long>(samples.size());
    logLine(output, LogCategory::debug,
            "  Battery health: " + std::to_string(samples.size()) + " valid V+I pairs (" +
                std::to_string(invalidCount) + " invalid/skipped)");

    // Searched over the whole session and not just the flight, since the readings before takeoff
    // are usually the least sagged.
    double highestVoltage = samples.front().voltage;
    for (const VoltageCurrentSample& sample : samples) highestVoltage = std::max(highestVoltage, sample.voltage);
    const int cells = cellCountFor(highestVoltage);

    // The resting voltage reads the samples before the flight ones are
    // picked out of them.
    const std::optional<double> resting = computeRestingVoltage(samples);
    // `samples` must not be read after this call, because its contents may now belong to `flight`.
    const VoltageCurrentSamples flight = flightSamples(samples, reusable, escIntervals);
    const double duration = flightDuration(flight, escIntervals);
    // The minimum is checked again because a long session may hold only a few flight samples. A
    // zero duration is refused since the average power divides by it.
    if (flight.size() < kMinimumSamples || !(duration > 0.0)) {
        logLine(output, LogCategory::debug,
                "  Battery health: insufficient flight data (" + std::to_string(flight.size()) + " points, " +
                    cformat("%.1f", duration) + "s), skipping");
        return std::nullopt;
    }

    // The style is handed on only in the estimated mode, even if the caller supplied one along
    // with real current data.
    BatteryHealthResult result = flightFigures(flight, cells, duration, resting, capacityMAh,
                                               estimatedMode ? flyingStyle : std::nullopt, escMaxCurrent, output);
    result.flightDurationSeconds = duration;
    result.dataPointCount = static_cast<int>(flight.size());
    result.invalidDataPointCount = static_cast<int>(invalidCount);
    return result;
}

}  // namespace veltrana
