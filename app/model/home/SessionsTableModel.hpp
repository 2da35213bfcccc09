#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Analyzers/BatteryHealthResult.hpp"
#include "Analyzers/FlightDetectionResult.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "model/home/BatteryHealthRating.hpp"
#include "model/home/HomeColor.hpp"
#include "model/session/SessionDataIndex.hpp"

namespace veltrana::app {

class TelemetryViewModel;

enum SessionTableColumn {
    sessionColumn,
    durationColumn,
    sensorsColumn,
    gpsColumn,
    flightDetectedColumn,
    capacityColumn,
    energyColumn,
    consumedColumn,
    batteryStartColumn,
    batteryEndColumn,
    esrColumn,
    healthColumn,
    cRateColumn,
    infoColumn,
    startTimeColumn,
    endTimeColumn,
    actualTimeSpanColumn,
    sessionTableColumnCount
};

struct SessionTableColumnInfo {
    const char* title;  // UTF-8; "\n" splits it over two lines
    int minimumWidth;   // points
    int idealWidth;     // points
};

const std::array<SessionTableColumnInfo, sessionTableColumnCount>& sessionTableColumns();
// A column title's hover help: which span a time column shows (the
// session's own, or the detected flight's); empty for the others.
QString sessionTableColumnHelp(int column);

// Everything one row's cells read, gathered from the view model. The
// pointers refer into the view model's published maps (absent: null).
struct SessionCellInputs {
    int sessionNumber = 0;
    // The session's model, named only when the log's sessions fly several.
    QString modelName;
    const CachedSessionInfo* info = nullptr;
    std::optional<bool> gpsValid;
    const BatteryHealthResult* battery = nullptr;
    std::optional<int> capacityMAh;  // the resolved model parameters' battery capacity
    bool sessionEnabled = true;
    std::string flightDetectionStatus;
    // As the per-log file keeps it (storedFlightVerdict), when detection ran.
    std::optional<FlightDetectionResult> verdict;
    std::optional<ConfigurationManager::SessionTimeRange> timeRange;
    bool hasPerLogFile = false;
};

// What one cell shows. `text` already carries the estimate marker "~".
struct SessionCell {
    QString text;
    HomeColor color = HomeColor::primary;
    QString symbol;  // symbol name for the check, GPS, flight and info cells
    bool estimatedMarker = false;
    bool monospaced = false;
    bool checkboxEnabled = false;  // the session cell's enable box can be pressed
    QString contextAction;         // the time cells' one context-menu item, when any
    QString help;                  // hover help
};

SessionCell sessionTableCell(const SessionCellInputs& inputs, int column);

// State of charge (percent) from a per-cell voltage: full at 4.2 V, empty at
// 3.0 V, never below 0 (NaN counts as empty).
double chargeFromCellVoltage(double volts);
// The pack's charge before the flight: resting voltage, else the maximum.
double batteryStartCharge(const BatteryHealthResult& result);

// The sessions table as a Qt model over the view model. Cells are computed
// on every read, so they always agree with the published state and the
// per-log configuration; the model only announces when they may have changed.
class SessionsTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role {
        colorRole = Qt::UserRole + 1,  // int, HomeColor
        symbolRole,                    // QString
        markerRole,                    // bool, estimated value
        monospacedRole,                // bool
        checkboxEnabledRole,           // bool, session cell
        contextActionRole,             // QString, time cells
        sessionNumberRole,             // int
    };

    explicit SessionsTableModel(TelemetryViewModel& viewModel, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // What the row's cells read; with a column, only what that cell needs
    // (a redraw reads every cell several times).
    SessionCellInputs cellInputs(int row, std::optional<int> column = std::nullopt) const;
    SessionCell cell(int row, int column) const;
    // The row showing the session, if any.
    std::optional<int> rowOfSession(int sessionNumber) const;

    // The enable box of the row's session: flips it in the per-log file.
    void toggleSessionEnabled(int row);
    // Runs the time cell's context-menu item (clearing that time).
    void runContextAction(int row, int column);

    // A new session list shows this many rows at once, and the rest are
    // appended as many again per turn of the event loop.
    static constexpr std::size_t kRowsPerBatch = 100;

private:
    void reloadRows();
    // The session a row shows; throws std::out_of_range past the rows.
    const TelemetrySessionProtocol& rowSession(int row) const;
    void appendRowsLater(std::uint64_t generation);
    void cellsChanged();

    TelemetryViewModel& viewModel_;
    // The rows are the first this many of the log's own sessions, in its
    // order: a list of them here cost a word per session for nothing.
    std::size_t shownRows_ = 0;
    // Advanced by every new session list: appends of an older one stop.
    std::uint64_t rowsGeneration_ = 0;
    // The list announced last, told by its length and a digest of its
    // sessions' addresses: the same sessions announced again (their enables
    // and times changed) keep their rows, where a reset dropped the view's
    // rows, scroll and selection and laid them all out again.
    std::size_t listedSessions_ = 0;
    std::uint64_t listDigest_ = 0;
    // Whether the sessions fly more than one model, worked out once per
    // session list: asked by every cell, it walked every session for each.
    bool severalModels_ = false;
};

}  // namespace veltrana::app
