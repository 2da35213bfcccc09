/*
 * Turns a battery analysis result into the flat list of headers, rows, notes and dividers that
 * makes up the battery health sheet. One function per section appends to a shared builder, so the
 * order of the calls is the order on the sheet. Whether the result is estimated from voltage alone
 * decides which sections appear and how the remaining ones are worded. Figures are formatted here,
 * while the analysis values themselves arrive finished apart from a few per-cell divisions and the
 * summed flight time.
 */
#include "model/home/BatteryHealthSheet.hpp"

#include <cmath>

#include "Analyzers/FlightVerdict.hpp"
#include "Core/Support/Format.hpp"
#include "model/time/TimeFormat.hpp"

namespace veltrana::app {
namespace {

QString fromC(const std::string& text) { return QString::fromStdString(text); }

// Collects the items in call order. Labels and texts given as plain characters are decoded as
// UTF-8, which the dashes, superscripts and symbols in them need.
class SheetBuilder {
public:
    void header(const char* title) { items_.push_back({BatterySheetItem::sectionHeader, QString::fromUtf8(title)}); }
    void row(const char* label, const QString& value, const QString& detail = {})
    {
        BatterySheetItem item{BatterySheetItem::row, QString::fromUtf8(label), value};
        // Set by name because the initializer above covers only the kind, label and value; an
        // empty detail means the row has no help text.
        item.detail = detail;
        items_.push_back(std::move(item));
    }
    void divider() { items_.push_back({BatterySheetItem::divider}); }
    void note(const char* symbol, HomeColor color, const QString& text)
    {
        // The message takes the place a row uses for its label, and the value stays empty.
        items_.push_back({BatterySheetItem::note, text, {}, QString::fromUtf8(symbol), color});
    }
    void note(const char* symbol, HomeColor color, const char* text) { note(symbol, color, QString::fromUtf8(text)); }
    void replacement(const char* text)
    {
        items_.push_back({BatterySheetItem::replacementText, QString::fromUtf8(text), {}, {}, HomeColor::secondary});
    }
    void banner()
    {
        items_.push_back({BatterySheetItem::voltageOnlyBanner, QStringLiteral("Voltage-only analysis"),
                          QStringLiteral("No current sensor detected. ESR estimated from voltage dip depth. Energy "
                                         "and current statistics are not available."),
                          QStringLiteral("info.circle.fill"), HomeColor::blue});
    }
    // Moves the list out, so this is the last call on a builder.
    std::vector<BatterySheetItem> take() { return std::move(items_); }

private:
    std::vector<BatterySheetItem> items_;
};

QString volts(double value) { return fromC(cformat("%.2f V", value)); }
// Two decimals for both figures: 16.8 and 4.2 give "16.80 V  (4.20 V/cell)".
QString voltsWithCell(double pack, double cell) { return fromC(cformat("%.2f V  (%.2f V/cell)", pack, cell)); }
QString amps(double value) { return fromC(cformat("%.1f A", value)); }
QString milliOhms(double value) { return fromC(cformat("%.1f m\u03A9", value)); }

// Fills the resistance section below a header the caller has already added. Both the pack and the
// per-cell resistance must be present; if either is missing, a single replacement line stands in
// for the whole block.
void addResistanceBlock(SheetBuilder& b, const BatteryHealthResult& r)
{
    if (!r.packResistanceMilliOhms || !r.esrPerCellMilliOhms) {
        b.replacement("Insufficient data for ESR estimation");
        return;
    }
    b.row("Pack Resistance", milliOhms(*r.packResistanceMilliOhms),
          r.isEstimated ? QStringLiteral("Estimated from how deep the voltage dips under load, with an assumed peak "
                                         "current.")
                        : QStringLiteral("The slope of pack voltage against current over the flight's readings: how "
                                         "much the voltage sags per ampere drawn."));
    b.row("ESR per Cell", milliOhms(*r.esrPerCellMilliOhms),
          QStringLiteral("The pack resistance divided by the %1 cells.").arg(r.cellCount));
    // An estimate comes from voltage dips, so it has a sample count but no regression to report. A
    // measured result without an R² shows neither the regression rows nor the reliability note.
    if (r.isEstimated) {
        if (r.esrDataPointCount) b.row("Voltage Dip Samples", QString::number(*r.esrDataPointCount));
        b.note("info.circle", HomeColor::blue, "Estimated from voltage dip depth and assumed peak current.");
    } else if (r.esrRSquared) {
        b.row("Regression R\u00B2", fromC(cformat("%.3f", *r.esrRSquared)));
        if (r.esrDataPointCount) b.row("Regression Points", QString::number(*r.esrDataPointCount));
        // Compares the unrounded value: 0.2996 is displayed as 0.300 and still gets the note,
        // while exactly 0.3 does not.
        if (*r.esrRSquared < 0.3) {
            b.note("exclamationmark.triangle.fill", HomeColor::orange,
                   "Low R\u00B2 \u2014 ESR estimate may be unreliable. Noisy data or insufficient load variation.");
        }
    }
    // Applies to estimated and measured results alike, with one fixed limit whatever the pack's
    // capacity; exactly 10.0 adds no note.
    if (*r.esrPerCellMilliOhms > 10.0) {
        b.note("exclamationmark.triangle.fill", HomeColor::orange,
               "High ESR \u2014 battery may be degraded or connections have high resistance.");
    }
}

// Where a figure covers the flight, its help says so in these words.
const QString kInFlight = QStringLiteral(" over the flight (the readings from first to last throttle).");

// Describes the pack and the time the figures cover. The verdict may be null, in which case there
// is no detected flight row. The cell count has to be nonzero, as the per-cell maximum is divided
// by it.
void addPackConfiguration(SheetBuilder& b, const BatteryHealthResult& r, std::optional<int> enteredCellCount,
                          const FlightDetectionResult* verdict)
{
    const double cells = static_cast<double>(r.cellCount);
    b.header("Pack Configuration");
    // The count is measured, not the one entered for the model: a pilot
    // comparing the two has to be told which is which.
    b.row("Cell Count (measured)", QString::number(r.cellCount) + QLatin1Char('S'),
          QStringLiteral("Measured from the highest pack voltage: %1 divided by 4.2 V per full cell, rounded.")
              .arg(volts(r.voltageMax)));
    // A missing, zero or negative entry counts as not set and adds no note, nor does one that
    // agrees with the measurement. An entry of 4 against a measured 3 does.
    if (enteredCellCount && *enteredCellCount > 0 && *enteredCellCount != r.cellCount) {
        b.note("exclamationmark.triangle.fill", HomeColor::orange,
               QStringLiteral("The model parameters give %1 cells, but the measured voltages fit %2S. The figures "
                              "below use %2 cells; check the cell count entered for the model.")
                   .arg(*enteredCellCount)
                   .arg(r.cellCount));
    }
    b.row("Max Pack Voltage", volts(r.voltageMax), QStringLiteral("The highest pack voltage") + kInFlight);
    // Uses the measured count, not the entered one: 16.6 V over 4 cells shows 4.15 V.
    b.row("Per-Cell Max", volts(r.voltageMax / cells),
          QStringLiteral("The highest pack voltage divided by the %1 measured cells.").arg(r.cellCount));
    b.row("Data Points", QString::number(r.dataPointCount),
          QStringLiteral("Voltage readings") + kInFlight);
    // Left out when nothing was skipped, so the row appears only when there is something to tell.
    if (r.invalidDataPointCount >= 1) b.row("Invalid Points Skipped", QString::number(r.invalidDataPointCount));
    // Two intervals, each named: the battery figures cover the time the
    // motor drew current, which is not the time the model was in the air.
    b.row("Powered Time (ESC current)", formatBatteryDuration(r.flightDurationSeconds),
          r.isEstimated ? QStringLiteral("From the first to the last voltage reading the battery figures use.")
                        : QStringLiteral("The time the ESC current stayed above its flight threshold: the interval "
                                         "the battery figures on this sheet cover."));
    // Tested before the detection flag, so an undecided verdict is reported as such whatever that
    // flag says. The three branches give at most one detected flight row.
    if (verdict && verdict->cannotTell) {
        b.row("Detected Flight", QStringLiteral("Cannot tell"),
              QStringLiteral("Flight detection %1.").arg(QLatin1String(kCannotTellReason)));
    } else if (verdict && verdict->flightDetected) {
        b.row("Detected Flight", detectedFlightText(*verdict),
              QStringLiteral("From takeoff to landing as flight detection found it, the time the sessions table "
                             "shows beside the flight mark."));
    } else if (verdict) {
        b.row("Detected Flight", QStringLiteral("No flight"),
              QStringLiteral("Flight detection found no flight in this session."));
    }
}

// Called only for results with measured current, since each figure here is derived from it.
void addEnergyConsumption(SheetBuilder& b, const BatteryHealthResult& r)
{
    b.header("Energy Consumption");
    b.row("Energy Consumed", fromC(cformat("%.2f Wh", r.totalEnergyConsumedWh)),
          QStringLiteral("Voltage times current, summed over time") + kInFlight);
    b.row("Charge Consumed", fromC(cformat("%.0f mAh", r.totalChargeConsumedMAh)),
          QStringLiteral("Current summed over time") + kInFlight);
    b.row("Average Power", fromC(cformat("%.1f W", r.averagePowerW)),
          QStringLiteral("The mean of voltage times current") + kInFlight);
    b.row("Peak Power", fromC(cformat("%.1f W", r.peakPowerW)),
          QStringLiteral("The highest single voltage-times-current reading") + kInFlight);
}

// Needs voltage alone, so it is shown for estimated results too. The maximum goes without a
// per-cell figure because the pack configuration section already lists that one.
void addVoltage(SheetBuilder& b, const BatteryHealthResult& r)
{
    const double cells = static_cast<double>(r.cellCount);
    b.header("Voltage");
    b.row("Min", voltsWithCell(r.voltageMin, r.voltagePerCellMin), QStringLiteral("The lowest pack voltage") + kInFlight);
    b.row("Average", voltsWithCell(r.voltageAverage, r.voltagePerCellAverage),
          QStringLiteral("The mean pack voltage") + kInFlight);
    b.row("Max", volts(r.voltageMax), QStringLiteral("The highest pack voltage") + kInFlight);
    // Measured before the flight, so it may stand above the flight's maximum:
    // the pack sags as soon as the motor draws current.
    if (r.voltageResting)
        b.row("Resting (pre-throttle)", volts(*r.voltageResting),
              QStringLiteral("The mean of the first readings of the log (up to 10) before any load, i.e. before the "
                             "flight; a rested pack reads higher than it does under load, so this can exceed the "
                             "flight's Max."));
    // The per-cell value is worked out here from the measured count: 14.8 V over 4 cells shows
    // 3.70 V/cell.
    if (r.voltageEnd)
        b.row("End-of-Flight", voltsWithCell(*r.voltageEnd, *r.voltageEnd / cells),
              QStringLiteral("The mean of the flight's last 10 readings."));
}

// Like the energy section, added only when the result has measured current. The sustained peak is
// optional and its row is dropped when it is absent.
void addCurrent(SheetBuilder& b, const BatteryHealthResult& r)
{
    b.header("Current");
    b.row("Min", amps(r.currentMin), QStringLiteral("The lowest current") + kInFlight);
    b.row("Average", amps(r.currentAverage), QStringLiteral("The mean current") + kInFlight);
    b.row("Max", amps(r.currentMax), QStringLiteral("The highest single current reading") + kInFlight);
    if (r.currentPeakSustained)
        b.row("Peak Sustained", amps(*r.currentPeakSustained),
              QStringLiteral("The highest mean of 10 consecutive current readings") + kInFlight);
}

// Shown for estimated results as well. Without a computed rate the section keeps its header and
// says what is required instead.
void addTrueCRate(SheetBuilder& b, const BatteryHealthResult& r)
{
    b.header("True C-Rate");
    if (r.trueCRate) {
        // Not a rate flown: what the pack could deliver, computed from its
        // resistance, which is why it can stand far above the currents above.
        b.note("info.circle", HomeColor::blue,
               "What the pack can deliver before sagging 0.7 V per cell, computed from its resistance; not the rate "
               "flown, which is the current above divided by the capacity.");
        // The tilde marks a rate that rests on an estimated resistance. By the formula in the help
        // text, 4 cells allow a sag of 2.8 V, which across 20 milliohms is 140 A, or 70.0C for a
        // 2000 mAh pack.
        b.row("True C-Rate", (r.isEstimated ? QStringLiteral("~") : QString()) + fromC(cformat("%.1fC", *r.trueCRate)),
              QStringLiteral("Computed, not measured: the discharge rate (in multiples of the capacity) at which the "
                             "pack resistance would sag the voltage by 0.7 V per cell, i.e. %1 cells \u00D7 0.7 V "
                             "\u00F7 pack resistance \u00F7 capacity.")
                  .arg(r.cellCount));
        if (r.capacitySourceDescription) b.row("Capacity Source", fromC(*r.capacitySourceDescription));
    } else {
        b.replacement("Requires battery capacity setting and valid ESR data");
    }
}

}  // namespace

QString batteryHealthSheetTitle(long long sessionNumber)
{
    return QStringLiteral("Battery Health \u2014 Session ") + QString::number(sessionNumber);
}

// Powered time and detected flight time both go through this function, so the two rows can be
// compared in the same format.
QString formatBatteryDuration(double seconds)
{
    return TimeFormat::mmss(seconds);
}

// Sums the durations of the flights and leaves out the gaps between them. Intervals of 90 and 150
// seconds give the text for 240 seconds followed by " in 2 flights"; a single flight gets no
// suffix, and no intervals give an empty text.
QString detectedFlightText(const FlightDetectionResult& verdict)
{
    if (verdict.flightIntervals.empty()) return {};
    double seconds = 0.0;
    for (const FlightInterval& flight : verdict.flightIntervals) seconds += flight.duration;
    QString text = formatBatteryDuration(seconds);
    if (verdict.flightIntervals.size() > 1) {
        text += QStringLiteral(" in %1 flights").arg(verdict.flightIntervals.size());
    }
    return text;
}

// Assembles the sheet from top to bottom. The verdict is only read during the call and may be
// null.
std::vector<BatterySheetItem> batteryHealthSheetItems(const BatteryHealthResult& r, std::optional<int> enteredCellCount,
                                                      const FlightDetectionResult* verdict)
{
    SheetBuilder b;
    // The banner comes first, so the reader knows why the energy and current sections are absent
    // before reaching the figures.
    if (r.isEstimated) {
        b.banner();
        b.divider();
    }
    addPackConfiguration(b, r, enteredCellCount, verdict);
    b.divider();
    // A voltage-only estimate has no current, so nothing that needs it.
    if (!r.isEstimated) {
        addEnergyConsumption(b, r);
        b.divider();
    }
    addVoltage(b, r);
    b.divider();
    // The divider is skipped together with its section; otherwise two dividers would follow each
    // other.
    if (!r.isEstimated) {
        addCurrent(b, r);
        b.divider();
    }
    // Added here and not inside the block, so the heading stands even when the block has only its
    // replacement line.
    b.header("Internal Resistance (ESR)");
    addResistanceBlock(b, r);
    b.divider();
    addTrueCRate(b, r);
    return b.take();
}

}  // namespace veltrana::app
