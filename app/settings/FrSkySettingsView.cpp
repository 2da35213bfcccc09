/*
 * Shows how the columns of a FrSky CSV file map to parameters, in a table grouped under header
 * lines, with a context menu to change a mapping. The model takes a snapshot in reload(): rows_
 * holds the mappings, descriptions_ runs parallel to it, and each entry of lines_ is either a
 * header or an index into rows_. refresh() reloads the model and then rebuilds the spans and row
 * heights that depend on the new lines. A menu choice only calls updateFrSkyMapping(); the table
 * follows when one of the signals connected in the constructor fires.
 */
#include "FrSkySettingsView.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <cstdio>

#include "SettingsPageParts.hpp"
#include "SettingsStyle.hpp"
#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {
namespace {

// The description takes what is left; the others are as narrow as their
// usual contents allow, so nothing is pushed off a 900-pixel window.
constexpr int kColumnWidths[] = {50, 90, 140, 0, 120, 100};

// One two-line menu entry: the parameter's name over its description.
class FrSkyMenuEntry : public QWidget {
public:
    FrSkyMenuEntry(const QString& name, const QString& description, QWidgetAction* action)
        : action_(action)
    {
        // Hovering only switches the background role, and that is painted only while the widget
        // fills its own background.
        setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 3, 12, 3);
        layout->setSpacing(0);
        layout->addWidget(new QLabel(name, this));
        layout->addWidget(settings_parts::makeCaption(description, this));
        setMouseTracking(true);
    }

protected:
    void enterEvent(QEnterEvent*) override { setBackgroundRole(QPalette::Highlight); }
    void leaveEvent(QEvent*) override { setBackgroundRole(QPalette::Window); }
    // Triggers the action first, then closes each menu up the parent chain: the category submenu
    // and the context menu that holds it. Closing just the nearest one would leave the outer menu
    // open. Releasing another button does nothing.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) return;
        action_->trigger();
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* menu = qobject_cast<QMenu*>(w)) menu->close();
        }
    }

private:
    QWidgetAction* action_;
};

// The status cell's round badge: a tick on green, a cross on red.
QIcon statusBadge(bool processed)
{
    // Both icons are drawn once, on the first call, and shared afterwards; that call needs a
    // running QGuiApplication because it creates pixmaps. Index 0 is the cross and index 1 the
    // tick, which the lookup at the end relies on. They are drawn at 32 px and shown by the status
    // delegate at 16.
    static const QIcon icons[2] = {[] {
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 53, 69));
        p.drawEllipse(QRectF(2, 2, 28, 28));
        p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(11, 11), QPointF(21, 21));
        p.drawLine(QPointF(21, 11), QPointF(11, 21));
        return QIcon(pixmap);
    }(), [] {
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(52, 168, 83));
        p.drawEllipse(QRectF(2, 2, 28, 28));
        p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(9, 16.5), QPointF(14, 21.5), QPointF(23, 11)}));
        return QIcon(pixmap);
    }()};
    return icons[processed ? 1 : 0];
}

// The status badge alone, centred in its cell.
class FrSkyStatusDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!index.data(Qt::DecorationRole).isValid()) return;  // group headers keep their title
        option->decorationAlignment = Qt::AlignCenter;
        option->decorationSize = QSize(16, 16);
        option->features &= ~QStyleOptionViewItem::HasDisplay;
        // Moves the left edge in by half the spare width, then cuts the rectangle to the icon's
        // width. A rectangle 66 px wide gives (66 - 16) / 2 = 25, so the badge takes the pixels
        // from 25 to 41.
        option->rect.adjust((option->rect.width() - 16) / 2, 0, 0, 0);
        option->rect.setWidth(16);
    }
};

void printDebugLine(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    // Flushing makes the line appear at once even when stdout is a pipe and therefore fully
    // buffered.
    std::fflush(stdout);
}

}  // namespace

FrSkyMappingTableModel::FrSkyMappingTableModel(TelemetryViewModel& viewModel, QObject* parent)
    : QAbstractTableModel(parent), viewModel_(viewModel)
{
    reload();
}

// Replaces the three containers between beginResetModel() and endResetModel(), so that views drop
// their old indexes. lines_ comes last because it is computed from the new rows_. Pointers
// obtained from rowAt() do not survive this call.
void FrSkyMappingTableModel::reload()
{
    beginResetModel();
    rows_ = viewModel_.pageSettings().frSkyAllColumns().isEmpty() ? std::vector<FrSkyCSVMappingRow>{} : viewModel_.pageSettings().getFrSkyCSVMappings();
    descriptions_.clear();
    for (const FrSkyCSVMappingRow& row : rows_) {
        // Pushes an entry for an unmapped row too, so that one index fits both rows_ and
        // descriptions_.
        descriptions_.push_back(row.mappingKey ? viewModel_.pageSettings().getDescription(*row.mappingKey) : std::nullopt);
    }
    lines_ = frSkyTableLines(rows_);
    endResetModel();
}

const FrSkyCSVMappingRow* FrSkyMappingTableModel::rowAt(int line) const
{
    if (line < 0 || line >= static_cast<int>(lines_.size())) return nullptr;
    const FrSkyTableLine& entry = lines_[static_cast<std::size_t>(line)];
    return entry.isHeader ? nullptr : &rows_[static_cast<std::size_t>(entry.rowIndex)];
}

int FrSkyMappingTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int FrSkyMappingTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant FrSkyMappingTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Indexed by section, so the order of the titles has to follow the column numbers.
    static const char* const kTitles[] = {"Status", "FrSky Sensor", "Veltrana Name", "Description", "Sensor",
                                          "Parameter"};
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount_) return {};
    if (role == Qt::DisplayRole) return QString::fromLatin1(kTitles[section]);
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(section == status ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

QVariant FrSkyMappingTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(lines_.size())) return {};
    const FrSkyTableLine& line = lines_[static_cast<std::size_t>(index.row())];
    const QColor secondary = QColor(128, 128, 128);
    if (line.isHeader) {
        // Only column 0 carries the title, because refresh() spans that cell across the whole
        // line.
        if (role == Qt::DisplayRole && index.column() == 0) return line.title;
        if (role == Qt::ForegroundRole) return secondary;
        if (role == Qt::BackgroundRole) return QColor(128, 128, 128, 40);
        return {};
    }
    const FrSkyCSVMappingRow& row = rows_[static_cast<std::size_t>(line.rowIndex)];
    const auto text = [](const std::optional<QString>& value) { return value.value_or(QString()); };
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case frSkySensor: return row.frSkyColumn;
        case veltranaName: return text(row.mappingKey);
        case description: return text(descriptions_[static_cast<std::size_t>(line.rowIndex)]);
        case sensor: return text(row.sensorName);
        case parameter: return text(row.fieldName);
        default: return {};
        }
    case Qt::DecorationRole:
        if (index.column() != status) return {};
        switch (frSkyMappingStatus(row)) {
        case FrSkyMappingStatus::processed: return statusBadge(true);
        case FrSkyMappingStatus::unprocessed: return statusBadge(false);
        case FrSkyMappingStatus::unmatched: return {};
        }
        return {};
    case Qt::ToolTipRole:
        if (index.column() == status && row.mappingKey) return frSkyMappingStatusTitle(frSkyMappingStatus(row));
        if (index.column() == description) return text(descriptions_[static_cast<std::size_t>(line.rowIndex)]);
        return {};
    case Qt::ForegroundRole:
        if (index.column() == description || index.column() == sensor) return secondary;
        if (index.column() == veltranaName && !row.mappingKey) return secondary;
        if (index.column() == parameter && !row.fieldName) return secondary;
        return {};
    case Qt::FontRole:
        if (index.column() == frSkySensor || index.column() == sensor) {
            return QFontDatabase::systemFont(QFontDatabase::FixedFont);
        }
        return {};
    case Qt::BackgroundRole:
        // Tints odd rows by their index in rows_, not by their table line, so header lines do not
        // count in the alternation.
        return line.rowIndex % 2 == 1 ? QVariant(QColor(128, 128, 128, 20)) : QVariant();
    default: return {};
    }
}

FrSkySettingsView::FrSkySettingsView(TelemetryViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* statusRow = new QWidget(this);
    auto* statusLayout = new QHBoxLayout(statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("FrSky Settings"), statusRow);
    title->setFont(settings_style::headlineFont(title));
    statusLayout->addWidget(title);
    statusLayout->addStretch(1);
    count_ = new QLabel(statusRow);
    count_->setObjectName(QStringLiteral("frSkyMappedCount"));
    settings_style::makeSecondary(count_);
    statusLayout->addWidget(count_);
    layout->addWidget(new PageStatusBar(statusRow, this));
    layout->addWidget(settings_parts::makeDivider(this));

    stack_ = new QStackedWidget(this);
    stack_->addWidget(settings_style::makeEmptyState(
        QStringLiteral("antenna.radiowaves.left.and.right"), 48, QStringLiteral("No FrSky file loaded"), 1.4,
        QStringLiteral("Select a FrSky CSV file on the Main page to see column mappings."), stack_));
    model_ = new FrSkyMappingTableModel(viewModel_, this);
    table_ = new QTableView(stack_);
    table_->setModel(model_);
    table_->setShowGrid(true);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->setWordWrap(true);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setSectionResizeMode(FrSkyMappingTableModel::description, QHeaderView::Stretch);
    for (int c = 0; c < FrSkyMappingTableModel::columnCount_; ++c) {
        // Adds 6 px on each side, so the second column's 90 becomes 102. The description's 0 is
        // skipped because that column stretches. The sections exist only once the model is set, so
        // this has to follow setModel().
        if (kColumnWidths[c] > 0) table_->setColumnWidth(c, kColumnWidths[c] + 2 * 6);
    }
    // Replaces the 62 px the loop gave the first column with 66. The fixed columns then take 66 +
    // 102 + 152 + 132 + 112 = 564 px, and the description gets what remains.
    table_->setColumnWidth(0, 50 + 2 * 8);
    table_->setItemDelegateForColumn(FrSkyMappingTableModel::status, new FrSkyStatusDelegate(table_));
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        // For a scroll area the position arrives in viewport coordinates, which is what indexAt()
        // takes; for the same reason the viewport maps it to the screen below.
        const QModelIndex index = table_->indexAt(position);
        if (!index.isValid()) return;
        if (QMenu* menu = makeMappingMenu(index.row(), index.column(), this)) {
            // popup() returns while the menu is still open, so the menu has to delete itself when
            // it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(table_->viewport()->mapToGlobal(position));
        }
    });
    stack_->addWidget(table_);
    layout->addWidget(stack_, 1);

    // The pointers in one list must share a type for the loop to compile, so a signal with another
    // signature needs its own connect().
    for (auto signal : {&TelemetrySettingsLevels::tcfVersionChanged, &TelemetrySettingsLevels::tcfFileURLChanged}) {
        connect(&viewModel_.levels(), signal, this, &FrSkySettingsView::refresh);
    }
    for (auto signal : {&TelemetrySettingsPages::frSkyAllColumnsChanged, &TelemetrySettingsPages::frSkyParsedColumnsChanged}) {
        connect(&viewModel_.pageSettings(), signal, this, &FrSkySettingsView::refresh);
    }
    refresh();
}

void FrSkySettingsView::refresh()
{
    model_->reload();
    // Spans are tied to line numbers, and a reload can move the headers, so the old spans go
    // before new ones are set.
    table_->clearSpans();
    const auto& lines = model_->lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].isHeader) table_->setSpan(static_cast<int>(i), 0, 1, FrSkyMappingTableModel::columnCount_);
    }
    table_->resizeRowsToContents();
    // At most two lines a row; the rest of a description is in its tooltip.
    const int twoLines = 2 * table_->fontMetrics().lineSpacing() + 8;
    // With a line spacing of 17 px the limit is 42: a 60 px row is cut to 42 and a 30 px row stays
    // as it is. This has to follow resizeRowsToContents(), which would undo it.
    for (int row = 0; row < model_->rowCount(); ++row)
        if (table_->rowHeight(row) > twoLines) table_->setRowHeight(row, twoLines);
    const bool empty = viewModel_.pageSettings().frSkyAllColumns().isEmpty();
    stack_->setCurrentIndex(empty ? 0 : 1);
    count_->setVisible(!empty);
    count_->setText(empty ? QString() : frSkyMappedCountText(model_->rows()));
}

// Builds the menu for a cell, or returns null when the cell is outside the mapped-name column, on
// a header line, or in the row of a date or time column. The menu belongs to the given parent
// unless the caller arranges for it to go earlier, as the context menu handler does.
QMenu* FrSkySettingsView::makeMappingMenu(int line, int column, QWidget* parent)
{
    if (column != FrSkyMappingTableModel::veltranaName) return nullptr;
    const FrSkyCSVMappingRow* row = model_->rowAt(line);
    if (!row || isFrSkyDateTimeColumn(row->frSkyColumn)) return nullptr;
    // The handlers run after this function has returned, when a reload may have replaced the row,
    // so they capture a copy of the text instead of the row pointer.
    const QString frSkyColumn = row->frSkyColumn;
    auto* menu = new QMenu(parent);
    for (const auto& [category, parameters] : viewModel_.pageSettings().getParametersByCategory()) {
        QMenu* submenu = menu->addMenu(category);
        for (const ParameterInfo& parameter : parameters) {
            auto* action = new QWidgetAction(submenu);
            action->setText(parameter.friendlyName);
            action->setDefaultWidget(new FrSkyMenuEntry(parameter.friendlyName, parameter.description, action));
            const QString key = parameter.friendlyName;
            connect(action, &QAction::triggered, this, [this, key, frSkyColumn] {
                printDebugLine(QStringLiteral("[DEBUG] Context menu button tapped: ") + key +
                               QStringLiteral(" for column ") + frSkyColumn);
                viewModel_.pageSettings().updateFrSkyMapping(frSkyColumn, key);
            });
            submenu->addAction(action);
        }
    }
    menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("Clear Mapping"));
    connect(clear, &QAction::triggered, this, [this, frSkyColumn] {
        printDebugLine(QStringLiteral("[DEBUG] Clear Mapping button tapped for column ") + frSkyColumn);
        viewModel_.pageSettings().updateFrSkyMapping(frSkyColumn, QString());
    });
    return menu;
}

}  // namespace veltrana::app
