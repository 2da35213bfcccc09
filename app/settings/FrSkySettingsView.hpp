#pragma once

#include <QAbstractTableModel>
#include <QWidget>

#include <optional>
#include <vector>

#include "model/settings/FrSkySettingsTable.hpp"

class QLabel;
class QMenu;
class QStackedWidget;
class QTableView;

namespace veltrana::app {

class TelemetryViewModel;

// The FrSky columns of the open log with their group headers. The rows,
// descriptions and lines are read again only when the configuration or
// the columns change, not at every paint.
class FrSkyMappingTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { status, frSkySensor, veltranaName, description, sensor, parameter, columnCount_ };

    explicit FrSkyMappingTableModel(TelemetryViewModel& viewModel, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void reload();
    const std::vector<FrSkyCSVMappingRow>& rows() const { return rows_; }
    const std::vector<FrSkyTableLine>& lines() const { return lines_; }
    // The row behind a table line; none for a group header.
    const FrSkyCSVMappingRow* rowAt(int line) const;

private:
    TelemetryViewModel& viewModel_;
    std::vector<FrSkyCSVMappingRow> rows_;
    std::vector<std::optional<QString>> descriptions_;
    std::vector<FrSkyTableLine> lines_;
};

// Settings → FrSky: how the open FrSky log's columns are mapped; a column's
// mapping is changed from the context menu of its "Veltrana Name" cell.
class FrSkySettingsView : public QWidget {
    Q_OBJECT

public:
    explicit FrSkySettingsView(TelemetryViewModel& viewModel, QWidget* parent = nullptr);

    QTableView* table() const { return table_; }
    FrSkyMappingTableModel* tableModel() const { return model_; }
    QLabel* countLabel() const { return count_; }
    // The menu of the cell at this table line and column; null where none
    // belongs (other columns, group headers, date/time rows).
    QMenu* makeMappingMenu(int line, int column, QWidget* parent);

private:
    void refresh();

    TelemetryViewModel& viewModel_;
    FrSkyMappingTableModel* model_;
    QStackedWidget* stack_;
    QTableView* table_;
    QLabel* count_;
};

}  // namespace veltrana::app
