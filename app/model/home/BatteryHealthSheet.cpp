#include "home/BatteryHealthSheet.hpp"

#include <cmath>

#include "Core/Support/Format.hpp"

namespace veltrana::app {
namespace {

QString fromC(const std::string& text) { return QString::fromStdString(text); }

class SheetBuilder {
public:
    void header(const char* title) { items_.push_back({BatterySheetItem::sectionHeader, QString::fromUtf8(title)}); }
    void row(const char* label, const QString& value)
    {
        items_.push_back({BatterySheetItem::row, QString::fromUtf8(label), value});
    }
    void divider() { items_.push_back({BatterySheetItem::divider}); }
    void note(const char* symbol, HomeColor color, const char* text)
    {
        items_.push_back({BatterySheetItem::note, QString::fromUtf8(text), {}, QString::fromUtf8(symbol), color});
    }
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
    std::vector<BatterySheetItem> take() { return std::move(items_); }

private:
    std::vector<BatterySheetItem> items_;
};

QString volts(double value) { return fromC(cformat("%.2f V", value)); }
QString voltsWithCell(double pack, double cell) { return fromC(cformat("%.2f V  (%.2f V/cell)", pack, cell)); }
QString amps(double value) { return fromC(cformat("%.1f A", value)); }
QString milliOhms(double value) { return fromC(cformat("%.1f m\u03A9", value)); }

void addResistanceBlock(SheetBuilder& b, const BatteryHealthResult& r)
{
    if (!r.packResistanceMilliOhms || !r.esrPerCellMilliOhms) {
        b.replacement("Insufficient data for ESR estimation");
        return;
    }
    b.row("Pack Resistance", milliOhms(*r.packResistanceMilliOhms));
    b.row("ESR per Cell", milliOhms(*r.esrPerCellMilliOhms));
    if (r.isEstimated) {
        if (r.esrDataPointCount) b.row("Voltage Dip Samples", QString::number(*r.esrDataPointCount));
        b.note("info.circle", HomeColor::blue, "Estimated from voltage dip depth and assumed peak current.");
    } else if (r.esrRSquared) {
        b.row("Regression R\u00B2", fromC(cformat("%.3f", *r.esrRSquared)));
        if (r.esrDataPointCount) b.row("Regression Points", QString::number(*r.esrDataPointCount));
        if (*r.esrRSquared < 0.3) {
            b.note("exclamationmark.triangle.fill", HomeColor::orange,
                   "Low R\u00B2 \u2014 ESR estimate may be unreliable. Noisy data or insufficient load variation.");
        }
    }
    if (*r.esrPerCellMilliOhms > 10.0) {
        b.note("exclamationmark.triangle.fill", HomeColor::orange,
               "High ESR \u2014 battery may be degraded or connections have high resistance.");
    }
}

}  // namespace

QString batteryHealthSheetTitle(long long sessionNumber)
{
    return QStringLiteral("Battery Health \u2014 Session ") + QString::number(sessionNumber);
}

QString formatBatteryDuration(double seconds)
{
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    const double whole = std::trunc(seconds);
    if (!std::isfinite(whole) || whole >= kLimit || whole < -kLimit) return QStringLiteral("\u2014");
    const long long s = static_cast<long long>(whole);
    return fromC(cformat("%lld:%02lld", s / 60, s % 60));
}

std::vector<BatterySheetItem> batteryHealthSheetItems(const BatteryHealthResult& r)
{
    SheetBuilder b;
    const double cells = static_cast<double>(r.cellCount);
    if (r.isEstimated) {
        b.banner();
        b.divider();
    }

    b.header("Pack Configuration");
    b.row("Cell Count", QString::number(r.cellCount) + QLatin1Char('S'));
    b.row("Max Pack Voltage", volts(r.voltageMax));
    b.row("Per-Cell Max", volts(r.voltageMax / cells));
    b.row("Data Points", QString::number(r.dataPointCount));
    if (r.invalidDataPointCount >= 1) b.row("Invalid Points Skipped", QString::number(r.invalidDataPointCount));
    b.row("Flight Duration", formatBatteryDuration(r.flightDurationSeconds));
    b.divider();

    if (!r.isEstimated) {
        b.header("Energy Consumption");
        b.row("Energy Consumed", fromC(cformat("%.2f Wh", r.totalEnergyConsumedWh)));
        b.row("Charge Consumed", fromC(cformat("%.0f mAh", r.totalChargeConsumedMAh)));
        b.row("Average Power", fromC(cformat("%.1f W", r.averagePowerW)));
        b.row("Peak Power", fromC(cformat("%.1f W", r.peakPowerW)));
        b.divider();
    }

    b.header("Voltage");
    b.row("Min", voltsWithCell(r.voltageMin, r.voltagePerCellMin));
    b.row("Average", voltsWithCell(r.voltageAverage, r.voltagePerCellAverage));
    b.row("Max", volts(r.voltageMax));
    if (r.voltageResting) b.row("Resting (pre-throttle)", volts(*r.voltageResting));
    if (r.voltageEnd) b.row("End-of-Flight", voltsWithCell(*r.voltageEnd, *r.voltageEnd / cells));
    b.divider();

    if (!r.isEstimated) {
        b.header("Current");
        b.row("Min", amps(r.currentMin));
        b.row("Average", amps(r.currentAverage));
        b.row("Max", amps(r.currentMax));
        if (r.currentPeakSustained) b.row("Peak Sustained", amps(*r.currentPeakSustained));
        b.divider();
    }

    b.header("Internal Resistance (ESR)");
    addResistanceBlock(b, r);
    b.divider();

    b.header("True C-Rate");
    if (r.trueCRate) {
        b.row("True C-Rate", (r.isEstimated ? QStringLiteral("~") : QString()) + fromC(cformat("%.1fC", *r.trueCRate)));
        if (r.capacitySourceDescription) b.row("Capacity Source", fromC(*r.capacitySourceDescription));
    } else {
        b.replacement("Requires battery capacity setting and valid ESR data");
    }
    return b.take();
}

}  // namespace veltrana::app
