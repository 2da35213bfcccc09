/*
 * Feeds the sessions table: one row per session of the log, one column per figure. data() asks
 * cell(), which has cellInputs gather what that column needs from the log, the detection results,
 * the settings levels and the configuration, and sessionTableCell turns those inputs into text,
 * colour and symbol without touching the model. Cells are worked out on request and not stored, so
 * a change signal only has to make the views ask again. A changed session list resets the rows and
 * adds them in batches, with a generation number that stops batches meant for an earlier list.
 */
#include "model/home/SessionsTableModel.hpp"
#include "model/session/SessionModels.hpp"

#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <utility>

#include "Analyzers/FlightDetectionReport.hpp"
#include "Analyzers/FlightVerdict.hpp"
#include "Core/Support/Format.hpp"
#include "model/home/BatteryHealthSheet.hpp"
#include "model/home/TelemetryHomeState.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {
namespace {

const QString kDash = QStringLiteral("\u2014");

QString fromC(const std::string& text) { return QString::fromStdString(text); }

SessionCell dashCell()
{
    SessionCell cell;
    cell.text = kDash;
    cell.color = HomeColor::secondary;
    return cell;
}

SessionCell textCell(const QString& text, HomeColor color = HomeColor::primary)
{
    SessionCell cell;
    cell.text = text;
    cell.color = color;
    return cell;
}

// A figure of the battery result, "~"-marked and in the secondary colour
// when it is an estimate.
SessionCell estimatedAwareCell(const BatteryHealthResult& result, const QString& text, HomeColor measuredColor)
{
    SessionCell cell;
    cell.estimatedMarker = result.isEstimated;
    cell.text = (result.isEstimated ? QStringLiteral("~") : QString()) + text;
    cell.color = result.isEstimated ? HomeColor::secondary : measuredColor;
    return cell;
}

// Sets a symbol and leaves the text empty, which lets flightVerdictCell put the flight's time
// beside the tick.
SessionCell verdictCell(bool yes)
{
    SessionCell cell;
    cell.symbol = yes ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill");
    cell.color = yes ? HomeColor::green : HomeColor::red;
    return cell;
}

// Works out the charge left in one of two ways: an estimated result goes by the cell voltage at
// the end, a measured one subtracts the consumed charge from the starting charge.
SessionCell endChargeCell(const SessionCellInputs& in)
{
    if (!in.battery) return dashCell();
    const BatteryHealthResult& result = *in.battery;
    if (result.isEstimated) {
        // Without an end voltage the lowest one stands in. 15.2 V over 4 cells is 3.8 V per cell,
        // which chargeFromCellVoltage turns into about 67, shown as "~67%".
        const double volts = result.voltageEnd.value_or(result.voltageMin) / static_cast<double>(result.cellCount);
        return estimatedAwareCell(result, fromC(cformat("%.0f%%", chargeFromCellVoltage(volts))), HomeColor::primary);
    }
    // The capacity is the divisor below, so a missing one or one under 1 mAh shows the dash.
    if (!in.capacityMAh || *in.capacityMAh < 1) return dashCell();
    // Start percentage minus the consumed share of the capacity: a start of 95 with 1300 of 2000
    // mAh used leaves 95 - 65 = 30.
    double end = batteryStartCharge(result) - result.totalChargeConsumedMAh / *in.capacityMAh * 100.0;
    // More charge can be counted than the start percentage accounts for; the figure then stops at
    // 0.
    if (end < 0.0) end = 0.0;
    // The colour goes by the unrounded value, so 19.6 reads "20%" and is still red.
    return textCell(fromC(cformat("%.0f%%", end)), end < 20.0 ? HomeColor::red : HomeColor::primary);
}

SessionCell healthCell(const SessionCellInputs& in)
{
    // The rating takes both the resistance per cell and the capacity, so either one missing leaves
    // nothing to rate.
    if (!in.battery || !in.battery->esrPerCellMilliOhms || !in.capacityMAh) return dashCell();
    const BatteryHealthRating rating = BatteryHealthRating::rate(*in.battery->esrPerCellMilliOhms, *in.capacityMAh);
    return estimatedAwareCell(*in.battery, rating.text(), rating.color());
}

SessionCell timeCell(const std::optional<std::string>& text, const QString& clearAction)
{
    if (!text) return dashCell();
    SessionCell cell = textCell(fromC(*text));
    // Set only when there is a time to clear. runContextAction takes an empty action as nothing to
    // do, so the dash cell must stay without one.
    cell.contextAction = clearAction;
    return cell;
}

// The session's name with its checkbox, which only a per-log file can keep.
SessionCell sessionNameCell(const SessionCellInputs& in)
{
    QString text = QStringLiteral("Session ") + QString::number(in.sessionNumber);
    if (!in.modelName.isEmpty()) text += QStringLiteral(" \u00B7 ") + in.modelName;
    SessionCell cell = textCell(text);
    // Symbol and colour both follow the enabled flag, while checkboxEnabled below depends only on
    // the per-log file: a session can show a ticked box that cannot be changed.
    cell.symbol = in.sessionEnabled ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square");
    cell.color = in.sessionEnabled ? HomeColor::accent : HomeColor::secondary;
    cell.checkboxEnabled = in.hasPerLogFile;
    return cell;
}

// Maps the stored status string to a cell: "true" gives the tick, "false" the cross, the
// cannot-tell status its own text, and anything else, such as an empty status, the dash.
SessionCell flightVerdictCell(const SessionCellInputs& in)
{
    if (in.flightDetectionStatus == "true") {
        SessionCell cell = verdictCell(true);
        // The flight's own time, the one the battery sheet repeats.
        if (in.verdict) {
            cell.text = detectedFlightText(*in.verdict);
            // The help text dereferences both times, so it is written only when both are there;
            // the cell's text does not depend on them.
            if (in.verdict->firstTakeoffTime && in.verdict->lastLandingTime) {
                cell.help = QStringLiteral("Detected flight time %1: first takeoff at %2, last landing at %3")
                                .arg(cell.text,
                                     QString::fromStdString(
                                         FlightDetectionReport::formatTime(*in.verdict->firstTakeoffTime)),
                                     QString::fromStdString(
                                         FlightDetectionReport::formatTime(*in.verdict->lastLandingTime)));
            }
        }
        return cell;
    }
    if (in.flightDetectionStatus == "false") return verdictCell(false);
    if (in.flightDetectionStatus == kFlightStatusCannotTell) {
        // Not a "no": the log holds nothing detection could read.
        SessionCell cell = textCell(QStringLiteral("Cannot tell"), HomeColor::orange);
        cell.help = QStringLiteral("Flight detection %1.").arg(QLatin1String(kCannotTellReason));
        return cell;
    }
    return dashCell();
}

}  // namespace

const std::array<SessionTableColumnInfo, sessionTableColumnCount>& sessionTableColumns()
{
    // Entries are found by column number, so their order must match the column constants that
    // sessionTableCell switches on. A column added or moved there needs the same change here. The
    // info column has an empty title.
    static const std::array<SessionTableColumnInfo, sessionTableColumnCount> columns{{
        {"Session", 60, 80},
        {"Duration", 40, 50},
        {"Sensors", 25, 30},
        {"GPS", 25, 30},
        {"Flight\nDetected", 25, 30},
        {"Capacity\n(mAh)", 45, 55},
        {"Energy\n(Wh)", 40, 50},
        {"Consumed\n(mAh)", 45, 55},
        {"Batt %\nStart", 35, 45},
        {"Batt %\nEnd", 35, 45},
        {"ESR/Cell\n(m\u2126)", 45, 55},
        {"Battery\nHealth", 50, 65},
        {"C-Rate", 35, 45},
        {"", 20, 25},
        {"Start\nTime", 50, 75},
        {"End\nTime", 50, 75},
        {"Actual\nTime Span", 140, 180},
    }};
    return columns;
}

// Straight line from 3.0 V (0) to 4.2 V (100): 3.6 V gives 0.6 / 1.2 * 100 = 50.
double chargeFromCellVoltage(double volts)
{
    // Returning here caps the result at 100, so only the lower end needs a limit below.
    if (volts >= 4.2) return 100.0;
    const double charge = (volts - 3.0) / 1.2 * 100.0;
    // NaN compares false with everything, so it passes both range checks and needs its own test; 0
    // V divided by 0 cells would bring one in.
    return std::isnan(charge) || charge < 0.0 ? 0.0 : charge;
}

// Prefers the resting voltage and falls back on the highest one. Voltages in the result are for
// the whole pack, hence the division: 16.0 V over 4 cells is 4.0 V, about 83.
double batteryStartCharge(const BatteryHealthResult& result)
{
    return chargeFromCellVoltage(result.voltageResting.value_or(result.voltageMax) /
                                 static_cast<double>(result.cellCount));
}

// Depends only on its arguments. An input that cellInputs did not fill looks the same as one that
// does not exist, so a case that starts reading another field also needs its column in the
// matching wants() list there.
SessionCell sessionTableCell(const SessionCellInputs& in, int column)
{
    const BatteryHealthResult* battery = in.battery;
    switch (column) {
    case sessionColumn: return sessionNameCell(in);
    case durationColumn: return in.info ? textCell(in.info->duration, HomeColor::secondary) : dashCell();
    case sensorsColumn:
        // Unlike the duration, a missing info shows 0 here and not the dash.
        return textCell(QString::number(in.info ? in.info->sensorCount : 0), HomeColor::secondary);
    // A session whose GPS validity is not known yet gets the same red cross as one with invalid
    // GPS.
    case gpsColumn: return verdictCell(in.gpsValid.value_or(false));
    case flightDetectedColumn: return flightVerdictCell(in);
    case capacityColumn: return in.capacityMAh ? textCell(QString::number(*in.capacityMAh)) : dashCell();
    case energyColumn:
        // Estimated results show the dash here, since this column and the next give measured
        // consumption only.
        if (!battery || battery->isEstimated) return dashCell();
        return textCell(fromC(cformat("%.1f", battery->totalEnergyConsumedWh)));
    case consumedColumn:
        if (!battery || battery->isEstimated) return dashCell();
        return textCell(fromC(cformat("%.0f", battery->totalChargeConsumedMAh)));
    case batteryStartColumn:
        // A plain percentage even for an estimate: the resting voltage is measured either way.
        return battery ? textCell(fromC(cformat("%.0f%%", batteryStartCharge(*battery)))) : dashCell();
    case batteryEndColumn: return endChargeCell(in);
    case esrColumn:
        if (!battery || !battery->esrPerCellMilliOhms) return dashCell();
        return estimatedAwareCell(*battery, fromC(cformat("%.1f", *battery->esrPerCellMilliOhms)),
                                  *battery->esrPerCellMilliOhms > 10.0 ? HomeColor::orange : HomeColor::primary);
    case healthColumn: return healthCell(in);
    case cRateColumn:
        if (!battery || !battery->trueCRate) return dashCell();
        return estimatedAwareCell(*battery, fromC(cformat("%.1fC", *battery->trueCRate)), HomeColor::primary);
    // Holds a symbol and no text. Without a battery result the cell stays blank instead of showing
    // the dash, as there are no details to open.
    case infoColumn: {
        SessionCell cell;
        if (battery) {
            cell.symbol = QStringLiteral("info.circle");
            cell.color = HomeColor::accent;
            cell.help = QStringLiteral("Battery Health Details");
        }
        return cell;
    }
    case startTimeColumn:
        return timeCell(in.timeRange ? in.timeRange->start : std::nullopt, QStringLiteral("Clear Start Time"));
    case endTimeColumn:
        return timeCell(in.timeRange ? in.timeRange->end : std::nullopt, QStringLiteral("Clear End Time"));
    case actualTimeSpanColumn: {
        SessionCell cell = in.info ? textCell(in.info->actualTimeSpan, HomeColor::secondary) : dashCell();
        // Set after the choice above, so the dash is monospaced as well.
        cell.monospaced = true;
        return cell;
    }
    default: return {};
    }
}

namespace {

// Folds the session pointers into one number, in list order, so swapping two sessions changes it.
// It identifies the session objects and not their contents: an object altered in place leaves the
// digest as it was.
std::uint64_t sessionListDigest(const TelemetryLog::SessionList& sessions)
{
    std::uint64_t digest = 14695981039346656037ull;
    for (const TelemetrySessionProtocol* session : sessions) {
        digest = (digest ^ static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(session))) * 1099511628211ull;
    }
    return digest;
}

}  // namespace

SessionsTableModel::SessionsTableModel(TelemetryViewModel& viewModel, QObject* parent)
    : QAbstractTableModel(parent), viewModel_(viewModel)
{
    // A new model starts with all rows shown; batches come into play only when reloadRows meets a
    // different list.
    shownRows_ = viewModel_.log().sessions().size();
    listedSessions_ = shownRows_;
    listDigest_ = sessionListDigest(viewModel_.log().sessions());
    severalModels_ = sessionsFlySeveralModels(viewModel_.log().sessions());
    // With this model as the receiver, Qt drops the connections when the model is destroyed.
    connect(&viewModel_.log(), &TelemetryLog::sessionsChanged, this, &SessionsTableModel::reloadRows);
    // The braced list compiles only if its signals share one member pointer type, so a signal with
    // other parameters needs a connect of its own. The slot takes no arguments and repaints every
    // cell, whichever session changed.
    for (auto signal : {&TelemetryLog::cachedSessionInfoChanged, &TelemetryLog::sessionGPSValidityChanged}) {
        connect(&viewModel_.log(), signal, this, &SessionsTableModel::cellsChanged);
    }
    for (auto signal : {&TelemetrySettingsLevels::resolvedModelParametersChanged, &TelemetrySettingsLevels::tcfFileURLChanged,
                        &TelemetrySettingsLevels::tcfVersionChanged}) {
        connect(&viewModel_.levels(), signal, this, &SessionsTableModel::cellsChanged);
    }
    connect(&viewModel_.detection(), &TelemetryDetection::batteryHealthResultsChanged, this,
            &SessionsTableModel::cellsChanged);
}

// Decides between a repaint and a reset. The announcement alone does not prove that the list
// differs, and a reset would make the views drop their selection and lay everything out again.
void SessionsTableModel::reloadRows()
{
    const TelemetryLog::SessionList& listed = viewModel_.log().sessions();
    const std::uint64_t digest = sessionListDigest(listed);
    // Same length and same digest mean the same sessions in the same order, so the rows stay. The
    // generation is left alone too, which lets batches still under way carry on.
    if (listed.size() == listedSessions_ && digest == listDigest_) {
        cellsChanged();
        return;
    }
    listedSessions_ = listed.size();
    listDigest_ = digest;
    // Views measure and lay out every row they are given: the rows of a log
    // of 1,500 sessions given at once kept the window still for a tenth of
    // a second, so they come in batches.
    const std::uint64_t generation = ++rowsGeneration_;
    const TelemetryLog::SessionList& sessions = viewModel_.log().sessions();
    beginResetModel();
    // Refreshed inside the reset, so the session names the views read afterwards already show or
    // omit the model name correctly.
    severalModels_ = sessionsFlySeveralModels(sessions);
    // With a batch size of 200, a log of 450 sessions shows 200 rows here, then 400, then 450.
    shownRows_ = std::min(sessions.size(), kRowsPerBatch);
    endResetModel();
    if (shownRows_ < sessions.size()) appendRowsLater(generation);
}

const TelemetrySessionProtocol& SessionsTableModel::rowSession(int row) const
{
    // rowCount never exceeds the list's length, so this check also keeps the index below inside
    // the list. Callers that may hold an outdated row test it first to avoid the exception.
    if (row < 0 || row >= rowCount()) throw std::out_of_range("no such row of the sessions table");
    return *viewModel_.log().sessions()[static_cast<std::size_t>(row)];
}

// The rows still to come are read from the log's own list, which stays as
// it is until a new one is announced, and that starts a new generation: a
// copy of it for the appends doubled the rows' memory while they came.
void SessionsTableModel::appendRowsLater(std::uint64_t generation)
{
    // A zero timer fires from the event loop, so events already waiting get their turn between
    // batches. Passing this as context cancels the call if the model is destroyed first.
    QTimer::singleShot(0, this, [this, generation] {
        // reloadRows has raised the generation and started over; without this test the old chain
        // would add rows alongside the new one.
        if (generation != rowsGeneration_) return;
        const std::size_t count = viewModel_.log().sessions().size();
        const std::size_t first = shownRows_;
        const std::size_t end = std::min(count, first + kRowsPerBatch);
        // Qt takes the last row inclusively, hence the - 1: going from 200 to 400 rows announces
        // 200 to 399. The range is never empty, because a batch is scheduled only while rows are
        // still to come.
        beginInsertRows({}, static_cast<int>(first), static_cast<int>(end) - 1);
        // rowCount reads this member, so it has to change between the begin and end calls for the
        // views to see a matching count.
        shownRows_ = end;
        endInsertRows();
        if (end < count) appendRowsLater(generation);
    });
}

void SessionsTableModel::cellsChanged()
{
    const int rows = rowCount();
    // With no rows, the lower corner would be row -1, which is not a valid index.
    if (rows == 0) return;
    emit dataChanged(index(0, 0), index(rows - 1, sessionTableColumnCount - 1));
}

// The table is flat: a valid parent is a cell, and cells have no children. columnCount follows the
// same rule.
int SessionsTableModel::rowCount(const QModelIndex& parent) const
{
    // Between a new list's arrival and the reset that follows it, the rows
    // shown may outnumber the log's sessions: no row reads past them.
    return parent.isValid() ? 0 : static_cast<int>(std::min(shownRows_, viewModel_.log().sessions().size()));
}

int SessionsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : sessionTableColumnCount;
}

// Gathers the inputs for one column, or for all of them when no column is given, as
// toggleSessionEnabled does. Limiting the work matters because data() comes through here for every
// role of every cell a view draws.
SessionCellInputs SessionsTableModel::cellInputs(int row, std::optional<int> column) const
{
    const auto wants = [&column](std::initializer_list<int> columns) {
        return !column || std::find(columns.begin(), columns.end(), *column) != columns.end();
    };
    SessionCellInputs in;
    const TelemetrySessionProtocol& session = rowSession(row);
    const int n = session.sessionNumber();
    in.sessionNumber = n;
    if (wants({durationColumn, sensorsColumn, actualTimeSpanColumn})) {
        in.info = viewModel_.log().sessionInfo(n);
    }
    if (wants({gpsColumn})) {
        const auto& gps = viewModel_.log().sessionGPSValidity();
        // A session missing from the map leaves gpsValid unset, which is not the same as false
        // here.
        if (auto it = gps.find(n); it != gps.end()) in.gpsValid = it->second;
    }
    if (wants({energyColumn, consumedColumn, batteryStartColumn, batteryEndColumn, esrColumn, healthColumn,
               cRateColumn, infoColumn})) {
        const auto& results = viewModel_.detection().batteryHealthResults();
        // Points into the results map instead of copying, so the inputs are for immediate use and
        // must not be kept until the results change.
        if (auto it = results.find(n); it != results.end()) in.battery = &it->second;
    }
    // The battery columns again, plus the capacity column, which shows its figure even when the
    // session has no battery result.
    if (wants({energyColumn, consumedColumn, batteryStartColumn, batteryEndColumn, esrColumn, healthColumn,
               cRateColumn, infoColumn, capacityColumn})) {
        if (const auto parameters = viewModel_.levels().sessionModelParameters(n)) in.capacityMAh = parameters->batteryCapacityMAh;
    }
    const ConfigurationManager& config = *viewModel_.configManager();
    if (wants({sessionColumn})) {
        // Left empty when all sessions fly one model, and sessionNameCell then writes the session
        // number alone.
        if (severalModels_) in.modelName = QString::fromStdString(session.modelName());
        in.sessionEnabled = config.isSessionEnabled(n);
        in.hasPerLogFile = viewModel_.levels().tcfFileURL().has_value();
    }
    if (wants({flightDetectedColumn})) {
        in.flightDetectionStatus = config.getFlightDetectionStatus(n);
        in.verdict = storedFlightVerdict(config, n);
    }
    if (wants({startTimeColumn, endTimeColumn})) in.timeRange = config.getSessionTimeRange(n);
    return in;
}

SessionCell SessionsTableModel::cell(int row, int column) const
{
    return sessionTableCell(cellInputs(row, column), column);
}

QVariant SessionsTableModel::data(const QModelIndex& index, int role) const
{
    // A view can still hold an index past the end while a new list is on its way; it gets an empty
    // answer instead of the exception from rowSession.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    // Answered before any cell is built, as the number is the same for every column of the row.
    if (role == sessionNumberRole) return rowSession(index.row()).sessionNumber();
    // Turns away roles the table has no answer for, such as fonts or alignment, before the cell is
    // worked out. A new role has to be added to this switch and to the one below, or it returns
    // nothing.
    switch (role) {
    case Qt::DisplayRole:
    case colorRole:
    case symbolRole:
    case markerRole:
    case monospacedRole:
    case checkboxEnabledRole:
    case contextActionRole:
    case Qt::ToolTipRole: break;
    default: return {};
    }
    const SessionCell c = cell(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole: return c.text;
    case colorRole: return static_cast<int>(c.color);
    case symbolRole: return c.symbol;
    case markerRole: return c.estimatedMarker;
    case monospacedRole: return c.monospaced;
    case checkboxEnabledRole: return c.checkboxEnabled;
    case contextActionRole: return c.contextAction;
    // An invalid QVariant tells Qt there is no tooltip, so empty help is not passed on as an empty
    // string.
    case Qt::ToolTipRole: return c.help.isEmpty() ? QVariant() : QVariant(c.help);
    default: return {};
    }
}

QString sessionTableColumnHelp(int column)
{
    switch (column) {
    case durationColumn:
        return QStringLiteral("The session's own length, from its first to its last record. The detected flight's "
                              "length is under Flight Detected.");
    case flightDetectedColumn:
        return QStringLiteral("The detected flight's length, from takeoff to landing.");
    case startTimeColumn:
    case endTimeColumn:
        return QStringLiteral("The trimmed span the pages and exports show: after flight detection, the detected "
                              "takeoff and landing.");
    case actualTimeSpanColumn: return QStringLiteral("The session's own span of clock time.");
    // Empty means the column has no help; headerData turns that into an invalid QVariant.
    default: return {};
    }
}

QVariant SessionsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= sessionTableColumnCount ||
        (role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
        // Row headers, other roles and sections out of range get Qt's default; past this point the
        // section is a valid index into the column array.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::ToolTipRole) {
        const QString help = sessionTableColumnHelp(section);
        return help.isEmpty() ? QVariant() : QVariant(help);
    }
    return QString::fromUtf8(sessionTableColumns()[static_cast<std::size_t>(section)].title);
}

// Searches the shown rows only. While batches are still arriving, a session further down yields
// nullopt although the log holds it, so a caller may have to ask again once rows are inserted.
std::optional<int> SessionsTableModel::rowOfSession(int sessionNumber) const
{
    const TelemetryLog::SessionList& sessions = viewModel_.log().sessions();
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        if (sessions[static_cast<std::size_t>(row)]->sessionNumber() == sessionNumber) return row;
    }
    return std::nullopt;
}

void SessionsTableModel::toggleSessionEnabled(int row)
{
    if (row < 0 || row >= rowCount()) return;
    const SessionCellInputs in = cellInputs(row);
    // The enabled state is kept in the per-log file, so without one the click does nothing, in
    // line with the disabled checkbox.
    if (!in.hasPerLogFile) return;
    viewModel_.detection().updateSessionEnable(in.sessionNumber, !in.sessionEnabled);
}

void SessionsTableModel::runContextAction(int row, int column)
{
    if (row < 0 || row >= rowCount()) return;
    if (column != startTimeColumn && column != endTimeColumn) return;
    // Builds the cell again to see whether it offers the action: a time that is not set shows the
    // dash and has nothing to clear.
    if (cell(row, column).contextAction.isEmpty()) return;
    // Passing nullopt as the new value is what clears the time; the column decides which of the
    // two keys is meant.
    viewModel_.detection().setSessionTime(rowSession(row).sessionNumber(),
                              column == startTimeColumn ? QStringLiteral("startTime") : QStringLiteral("endTime"),
                              std::nullopt);
}

}  // namespace veltrana::app
