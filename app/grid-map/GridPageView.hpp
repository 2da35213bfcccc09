#pragma once

#include <QWidget>

#include <map>
#include <optional>

#include "GridStatusBar.hpp"
#include "model/grid/GridController.hpp"

class QLabel;
class QStackedWidget;
class QTableView;

namespace veltrana::app {

class CenteredNotice;
class GridColumnHeader;
class GridTableModel;
class TelemetryViewModel;

// Telemetry → Grid: the status bar over a table of one row per time bucket
// of the grid session. A click on a row moves the shared time cursor; a
// cursor set elsewhere highlights the nearest row and scrolls it to the
// centre; a row's context menu sets or clears the session's start and end.
class GridPageView : public QWidget {
    Q_OBJECT

public:
    GridPageView(TelemetryViewModel& viewModel, GridPageActions actions, QWidget* parent = nullptr);

    GridController& controller() { return controller_; }
    QTableView* table() const { return table_; }
    GridColumnHeader* header() const { return header_; }
    GridStatusBar* statusBar() const { return statusBar_; }
    // The empty state's title (or the building notice), or nothing while
    // the table shows.
    std::optional<QString> emptyStateText() const;
    const std::map<QString, int>& columnWidths() const { return columnWidths_; }

    // Rebuilds rows and columns from the view model's current values.
    void rebuildDataRows();
    // The actions of a row's context menu.
    void setSessionTimeFromRow(int rowId, const QString& field, bool clear);

private:
    void buildTable();
    void connectTable();
    void connectViewModel();
    void followTimeSelection();
    void reloadTable();
    void applyColumnWidths();
    void updateEmptyState();
    void clickRow(int tableRow);
    void showRowMenu(const QPoint& position);
    void scrollToRowLater(int rowId);
    void rememberScrollPosition();

    TelemetryViewModel& viewModel_;
    GridController controller_;
    GridStatusBar* statusBar_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QTableView* table_ = nullptr;
    GridColumnHeader* header_ = nullptr;
    GridTableModel* model_ = nullptr;
    CenteredNotice* notice_ = nullptr;
    QLabel* building_ = nullptr;
    std::map<QString, int> columnWidths_;
    std::vector<GridColumn> shownColumns_;
    bool applyingWidths_ = false;
    bool restoringScroll_ = false;
};

}  // namespace veltrana::app
