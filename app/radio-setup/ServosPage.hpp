#pragma once

#include "model/radio-setup/ServosPageState.hpp"

#include <QAbstractTableModel>
#include <QTableView>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QStackedWidget;

namespace veltrana::app {

class ApplicationServices;
class ConsoleLogger;
class ExportMenuButton;
class ISPMManager;
class NavigationState;
class ServoRowConfig;
class ISPMFileLabel;
class SetupPlaceholderView;
class ToolbarIconButton;

// The computed channel table as a table model: channels as columns, rows as
// rows, the captions as headers.
class ServoTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit ServoTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void setTable(ServoTableState table);
    const ServoTableState& table() const { return table_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    QColor secondaryColor;

private:
    ServoTableState table_;
};

// The channel table: frozen channel captions above and row labels beside
// the values, "Property" in the corner.
class ServoTableView : public QTableView {
    Q_OBJECT

public:
    explicit ServoTableView(QWidget* parent = nullptr);
    ServoTableModel* tableModel() const { return model_; }
    QLabel* cornerLabel() const { return corner_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;

private:
    void placeCorner();

    ServoTableModel* model_;
    QLabel* corner_ = nullptr;
};

// The Channels sub-page: counter, "Show Unused", the export menu and the
// gear that opens Settings → Channels, then the table. Reads only.
class ServosPage : public QWidget {
    Q_OBJECT

public:
    // `applicationInstalled` answers whether a spreadsheet application is
    // there to hand the table to; none are looked for when it is empty.
    ServosPage(ISPMManager& manager, ServoRowConfig& rowConfig, NavigationState& navigation,
               ApplicationServices& services, ConsoleLogger* logger,
               std::function<bool(const QString& applicationId)> applicationInstalled = {},
               QWidget* parent = nullptr);

    void refresh();
    bool showUnused() const { return showUnused_; }
    QString buildCSV() const;

    QLabel* counterLabel() const { return counter_; }
    QCheckBox* unusedToggle() const { return toggle_; }
    ISPMFileLabel* fileLabel() const { return fileLabel_; }
    ExportMenuButton* exportButton() const { return exportButton_; }
    ToolbarIconButton* gearButton() const { return gear_; }
    SetupPlaceholderView* placeholder() const { return placeholder_; }
    ServoTableView* tableView() const { return table_; }
    QStackedWidget* content() const { return content_; }
    // The export menu's entries as offered now, and what choosing one runs
    // (an empty id: the CSV file).
    std::vector<ServoExportMenuItem> exportItems() const;
    void runExport(const QString& applicationId);

private:
    ISPMManager& manager_;
    ServoRowConfig& rowConfig_;
    NavigationState& navigation_;
    ApplicationServices& services_;
    ConsoleLogger* logger_;
    std::function<bool(const QString&)> applicationInstalled_;
    bool showUnused_ = false;

    QLabel* counter_;
    QCheckBox* toggle_;
    ISPMFileLabel* fileLabel_;
    ExportMenuButton* exportButton_;
    ToolbarIconButton* gear_;
    QStackedWidget* content_;
    SetupPlaceholderView* placeholder_;
    ServoTableView* table_;
};

}  // namespace veltrana::app
