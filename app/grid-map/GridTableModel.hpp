#pragma once

#include <QAbstractTableModel>
#include <QColor>

#include <vector>

#include "model/grid/GridController.hpp"

namespace veltrana::app {

// The controller's rows as a table: the time column first, then one column
// per data column; an empty cell reads "-".
class GridTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit GridTableModel(const GridController& controller, QObject* parent = nullptr);

    // Takes the controller's current rows and these columns.
    void reload(std::vector<GridColumn> columns);
    void setHighlightColor(const QColor& color) { highlightColor_ = color; }
    // Repaints after the highlighted row changed.
    void refreshHighlight();

    const std::vector<GridColumn>& columns() const { return columns_; }
    // "Time" for the first column.
    QString columnId(int section) const;
    // The table row showing the row of that id.
    std::optional<int> rowOf(int rowId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const GridController& controller_;
    std::vector<GridColumn> columns_;
    QColor highlightColor_;
};

}  // namespace veltrana::app
