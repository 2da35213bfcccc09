#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "model/gridrows/GridRows.hpp"
#include "model/telemetry/SessionSpan.hpp"

namespace veltrana::app {

class TelemetryViewModel;

// The grid's inputs as the view model holds them now.
GridInputs gridInputsFrom(TelemetryViewModel& viewModel);

// The grid page's state: rows, sort and the row under the shared cursor.
// Lives on the main thread. The rows of a long session take seconds to
// build, so they are built on the thread pool and only the newest build of
// the log still open is applied; everything else is computed when asked.
class GridController : public QObject {
    Q_OBJECT

public:
    explicit GridController(QObject* parent = nullptr);

    // Inputs of another log generation drop the rows shown, which belong
    // to a log no longer open.
    void setInputs(GridInputs inputs);
    const GridInputs& inputs() const { return inputs_; }

    std::vector<int> filteredSessions() const { return gridFilteredSessions(inputs_); }
    std::vector<int> enabledSessions() const { return gridEnabledSessions(inputs_); }
    std::vector<GridColumn> gridColumns() const { return gridColumnsFor(inputs_); }
    std::vector<DataRow> buildDataRows() const { return buildGridRows(inputs_); }

    // Starts building the rows of the current inputs in the background;
    // when the newest build ends they are sorted and stored, rowsChanged is
    // emitted and the shared cursor re-applied.
    void rebuildDataRows();
    // While a build runs whose rows will be shown.
    bool isBuilding() const { return building_; }
    // Ascending, descending, build order on repeated clicks of one column.
    // The rows do not change with the order, so the rows held are re-sorted
    // at once (a build still running is sorted when it ends).
    void toggleSort(const QString& columnId);

    const std::vector<DataRow>& rows() const { return cachedDataRows_; }
    const std::optional<QString>& sortColumnId() const { return sortColumnId_; }
    bool sortAscending() const { return sortAscending_; }
    std::optional<int> highlightedRowId() const { return highlightedRowId_; }

    // Applies a cursor time (seconds of the record clock) of the shared
    // time selection: highlights the nearest row of the grid session and,
    // unless the grid itself set it, asks for that row to be scrolled to.
    void handleTimeSelection(std::optional<double> seconds);

    // The length of the session's shown span, the one the other pages state;
    // none unless positive.
    std::optional<QString> durationText() const;
    // The shared cursor's time when it belongs to the grid session.
    std::optional<QString> selectedTimeText() const;
    bool sessionHasTimeRange() const;

signals:
    void rowsChanged();
    void buildingChanged();
    void highlightChanged();
    void scrollRequested(int rowId);

private:
    struct BuiltRows {
        std::vector<DataRow> rows;
        std::optional<SessionSpan> shownSpan;
    };
    void finishBuild(std::uint64_t request, std::uint64_t generation, BuiltRows built);
    void storeRows(std::vector<DataRow> rows);
    void setBuilding(bool building);

    GridInputs inputs_;
    std::uint64_t newestRequest_ = 0;
    bool building_ = false;
    std::vector<DataRow> cachedDataRows_;
    std::optional<SessionSpan> shownSpan_;
    std::optional<QString> sortColumnId_;
    bool sortAscending_ = true;
    std::optional<int> highlightedRowId_;
};

}  // namespace veltrana::app
