/*
 * Shows the rows a grid controller builds from the view model, or a notice when there is nothing
 * to show. Changed settings are passed to the controller as new inputs, and its signals then drive
 * the table, the status bar and the choice between table, notice and building text. Clicks on a
 * row go to the shared time selection, whose signals come back to the controller for the highlight
 * and scrolling. Rows are remembered by id and columns by their column id, because sorting and
 * rebuilding change their positions.
 */
#include "GridPageView.hpp"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

#include "CenteredNotice.hpp"
#include "GridColumnHeader.hpp"
#include "GridTableModel.hpp"
#include "StatusBarControls.hpp"
#include "TextStyles.hpp"
#include "ToolbarButtons.hpp"
#include "model/time/TimeSelectionManager.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {

namespace {

// Flushed after each line, so that the output appears at once even when stdout is a pipe or a file
// and therefore buffered.
void gridPagePrint(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

constexpr int kGridScrollDelayMs = 200;

}  // namespace

// The order matters. The controller gets its inputs before the status bar and the table model are
// given it, and all pages of the stack exist before the first rebuild, whose signals choose among
// them.
GridPageView::GridPageView(TelemetryViewModel& viewModel, GridPageActions actions, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel)
{
    controller_.setInputs(gridInputsFrom(viewModel_));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    statusBar_ = new GridStatusBar(viewModel_, controller_, std::move(actions));
    column->addWidget(statusBar_);
    column->addWidget(makeDivider());

    stack_ = new QStackedWidget;
    buildTable();
    stack_->addWidget(table_);
    CenteredNotice::Look look;
    look.titleFont = titleFont();
    notice_ = new CenteredNotice(QStringLiteral("tablecells"), QString(), QString(), look);
    stack_->addWidget(notice_);
    building_ = new QLabel(QStringLiteral("Building grid\u2026"));
    building_->setAlignment(Qt::AlignCenter);
    stack_->addWidget(building_);
    column->addWidget(stack_, 1);
    connectTable();

    // When shown: leave a session the grid may not show, then build.
    if (viewModel_.log().isParsed()) {
        const std::vector<int> allowed = controller_.filteredSessions();
        // With sessions 2 and 3 allowed and 1 selected, the page moves to 2. If no session is
        // allowed, the selection is left alone.
        if (!allowed.empty() &&
            std::find(allowed.begin(), allowed.end(), viewModel_.gridSelectedSession()) == allowed.end())
            viewModel_.setGridSelectedSession(allowed.front());
    }
    rebuildDataRows();

    // Connected after the session was corrected and the rows were built, so that the correction
    // does not cause a second rebuild.
    connectViewModel();
    followTimeSelection();
}

void GridPageView::buildTable()
{
    table_ = new QTableView;
    table_->setObjectName(QStringLiteral("gridTable"));
    header_ = new GridColumnHeader(table_);
    table_->setHorizontalHeader(header_);
    model_ = new GridTableModel(controller_, this);
    model_->setHighlightColor(withOpacity(accentColor(this), 0.2));
    table_->setModel(model_);
    table_->verticalHeader()->hide();
    // The table's own selection is off: the highlighted row comes from the controller and is
    // coloured by the model.
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->setFocusPolicy(Qt::NoFocus);
    // Rows have one fixed height, the font's height plus 12 px, so the view need not measure their
    // contents.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 12);
}

void GridPageView::connectTable()
{
    connect(header_, &QHeaderView::sectionClicked, this,
            [this](int section) { controller_.toggleSort(model_->columnId(section)); });
    connect(header_, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // Widths set by applyColumnWidths raise this signal too. Without the flag, defaults would
        // be stored as if the user had chosen them.
        if (!applyingWidths_) columnWidths_[model_->columnId(section)] = size;
    });
    connect(table_, &QTableView::clicked, this, [this](const QModelIndex& index) { clickRow(index.row()); });
    connect(table_, &QWidget::customContextMenuRequested, this, &GridPageView::showRowMenu);
    connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { rememberScrollPosition(); });

    connect(&controller_, &GridController::rowsChanged, this, &GridPageView::reloadTable);
    connect(&controller_, &GridController::buildingChanged, this, [this] {
        updateEmptyState();
        statusBar_->refresh();
    });
    connect(&controller_, &GridController::highlightChanged, model_, &GridTableModel::refreshHighlight);
    connect(&controller_, &GridController::scrollRequested, this, &GridPageView::scrollToRowLater);
}

// Two kinds of change are told apart. Those that alter the rows or their values run a full
// rebuild; the others pass fresh inputs and refresh the bar and the notice without asking for one.
void GridPageView::connectViewModel()
{
    const auto rebuild = [this] { rebuildDataRows(); };
    connect(&viewModel_, &TelemetryViewModel::gridSelectedSessionChanged, this, rebuild);
    connect(&viewModel_.pageSettings(), &TelemetrySettingsPages::gridTimeBucketCSChanged, this, rebuild);
    connect(&viewModel_.pageSettings(), &TelemetrySettingsPages::gridTrimSessionTimeChanged, this, rebuild);
    connect(&viewModel_.levels(), &TelemetrySettingsLevels::tcfVersionChanged, this, rebuild);
    // Any change of the configured columns, not only of their number: a
    // column switched on must show its values, not "-".
    connect(&viewModel_.pageSettings(), &TelemetrySettingsPages::gridDisplayColumnsChanged, this, rebuild);
    connect(&viewModel_, &TelemetryViewModel::useMetricUnitsChanged, this, rebuild);
    const auto refreshBar = [this] {
        controller_.setInputs(gridInputsFrom(viewModel_));
        statusBar_->refresh();
        updateEmptyState();
    };
    connect(&viewModel_.pageSettings(), &TelemetrySettingsPages::gridHideSessionsWithoutFlightChanged, this, refreshBar);
    connect(&viewModel_.log(), &TelemetryLog::isParsedChanged, this, refreshBar);
    connect(&viewModel_, &TelemetryViewModel::isProcessingChanged, this, refreshBar);
}

void GridPageView::followTimeSelection()
{
    TimeSelectionManager& cursor = TimeSelectionManager::shared();
    const auto follow = [this](std::optional<double> t) {
        gridPagePrint(QStringLiteral("[Grid] onReceive triggered with timestamp: ") +
                      (t ? QString::number(*t) : QStringLiteral("nil")));
        controller_.handleTimeSelection(t);
        statusBar_->refresh();
    };
    // selectTime stores time, session and source before timeSelected, so the
    // page reads a complete selection; a cleared time arrives on its own.
    connect(&cursor, &TimeSelectionManager::timeSelected, this,
            [follow] { follow(TimeSelectionManager::shared().selectedTimestamp()); });
    // A time that is set is left to timeSelected above; handling it here as well would run the
    // same selection twice.
    connect(&cursor, &TimeSelectionManager::selectedTimestampChanged, this, [follow] {
        if (!TimeSelectionManager::shared().selectedTimestamp()) follow(std::nullopt);
    });
}

// Tells what the page shows in place of the table, judged by the widget now on top of the stack;
// no value means the table is visible.
std::optional<QString> GridPageView::emptyStateText() const
{
    if (stack_->currentWidget() == table_) return std::nullopt;
    if (stack_->currentWidget() == building_) return building_->text();
    return notice_->titleLabel()->text();
}

void GridPageView::rebuildDataRows()
{
    // The inputs are gathered anew before each rebuild, as the controller works with what it was
    // last given.
    controller_.setInputs(gridInputsFrom(viewModel_));
    controller_.rebuildDataRows();
    statusBar_->refresh();
}

// The model comes first, since finding the sorted section and setting widths both ask it for
// column ids. The horizontal position is put back after the widths, because they decide how far
// the bar can go.
void GridPageView::reloadTable()
{
    shownColumns_ = controller_.gridColumns();
    const int oldScroll = table_->horizontalScrollBar()->value();
    model_->reload(shownColumns_);
    header_->setSortState(controller_.sortColumnId() ? std::optional<int>(0) : std::nullopt, controller_.sortAscending());
    if (const auto& sorted = controller_.sortColumnId()) {
        // Stays empty when the column sorted by is no longer displayed, and the header then shows
        // no chevron.
        std::optional<int> section;
        for (int i = 0; i < model_->columnCount(); ++i)
            if (model_->columnId(i) == *sorted) section = i;
        header_->setSortState(section, controller_.sortAscending());
    }
    applyColumnWidths();
    table_->horizontalScrollBar()->setValue(oldScroll);
    updateEmptyState();
    // Back to the row last scrolled into view, at the top.
    if (const auto position = viewModel_.gridScrollPosition()) {
        if (const auto tableRow = model_->rowOf(*position)) {
            // Near the end of the table the wanted row cannot reach the top. Without this flag,
            // the scroll would be taken for the user's, and the row that did end up there would
            // replace the remembered one.
            restoringScroll_ = true;
            table_->scrollTo(model_->index(*tableRow, 0), QAbstractItemView::PositionAtTop);
            restoringScroll_ = false;
        }
    }
}

void GridPageView::applyColumnWidths()
{
    applyingWidths_ = true;
    for (int section = 0; section < model_->columnCount(); ++section) {
        const QString id = model_->columnId(section);
        // A width the user dragged is found under the column's id and follows the column to any
        // position. Without one, "Time" gets 100 px and the others 120 px.
        auto stored = columnWidths_.find(id);
        header_->resizeSection(section, stored != columnWidths_.end() ? stored->second
                                                                      : GridColumnHeader::defaultWidth(id));
    }
    applyingWidths_ = false;
}

// Building wins over rows already present, but only with a parsed log that has sessions. Otherwise
// the table needs at least one row, and the notice tells an empty result from no file chosen.
void GridPageView::updateEmptyState()
{
    const bool hasLog = viewModel_.log().isParsed() && !viewModel_.log().sessions().empty();
    // While the rows are built the page says so, as the graph does.
    if (hasLog && controller_.isBuilding()) {
        stack_->setCurrentWidget(building_);
        return;
    }
    const bool showTable = hasLog && !controller_.rows().empty();
    if (!showTable)
        notice_->titleLabel()->setText(viewModel_.log().selectedFileURL() ? QStringLiteral("No data available")
                                                                    : QStringLiteral("No file selected"));
    stack_->setCurrentWidget(showTable ? static_cast<QWidget*>(table_) : notice_);
}

// The row is not highlighted here. The selection comes back through followTimeSelection, the same
// way a time chosen elsewhere does.
void GridPageView::clickRow(int tableRow)
{
    const auto& rows = controller_.rows();
    if (tableRow < 0 || tableRow >= static_cast<int>(rows.size())) return;
    const DataRow& row = rows[static_cast<std::size_t>(tableRow)];
    // The record clock, the time the row's label shows and the graph uses.
    TimeSelectionManager::shared().selectTime(row.timestamp, viewModel_.gridSelectedSession(),
                                              TimeSelectionManager::SelectionSource::grid);
    gridPagePrint(QStringLiteral("[Grid] Row selected: %1 (timestamp: %2s)").arg(row.time).arg(row.timestamp));
}

void GridPageView::setSessionTimeFromRow(int rowId, const QString& field, bool clear)
{
    const int session = viewModel_.gridSelectedSession();
    std::optional<std::uint32_t> ticks;
    if (!clear) {
        // The row is looked up by id at this point because the rows may have been rebuilt or
        // sorted while the menu was open. If it is gone, nothing is written. An empty ticks value
        // is what clears the time.
        const auto tableRow = model_->rowOf(rowId);
        if (!tableRow) return;
        ticks = controller_.rows()[static_cast<std::size_t>(*tableRow)].recordTicks();
    }
    viewModel_.detection().setSessionTime(session, field, ticks);
    rebuildDataRows();
}

void GridPageView::showRowMenu(const QPoint& position)
{
    const QModelIndex index = table_->indexAt(position);
    if (!index.isValid()) return;
    const DataRow& row = controller_.rows()[static_cast<std::size_t>(index.row())];
    // Copied before the menu opens: exec runs its own event loop, in which the rows can be
    // replaced and the reference above become invalid.
    const int rowId = row.id;
    QMenu menu(this);
    QAction* setStart = menu.addAction(QStringLiteral("Set as Start Time (%1)").arg(row.time));
    QAction* setEnd = menu.addAction(QStringLiteral("Set as End Time (%1)").arg(row.time));
    menu.addSeparator();
    QAction* clearStart = menu.addAction(QStringLiteral("Clear Start Time"));
    QAction* clearEnd = menu.addAction(QStringLiteral("Clear End Time"));
    // A menu closed without a choice returns null, which matches none of the four actions.
    QAction* chosen = menu.exec(table_->viewport()->mapToGlobal(position));
    if (chosen == setStart) setSessionTimeFromRow(rowId, QStringLiteral("startTime"), false);
    if (chosen == setEnd) setSessionTimeFromRow(rowId, QStringLiteral("endTime"), false);
    if (chosen == clearStart) setSessionTimeFromRow(rowId, QStringLiteral("startTime"), true);
    if (chosen == clearEnd) setSessionTimeFromRow(rowId, QStringLiteral("endTime"), true);
}

void GridPageView::scrollToRowLater(int rowId)
{
    gridPagePrint(QStringLiteral("[Grid] Processing pending scroll to row %1").arg(rowId));
    QPointer<GridPageView> page(this);
    QTimer::singleShot(kGridScrollDelayMs, this, [page, rowId] {
        if (!page) return;
        gridPagePrint(QStringLiteral("[Grid] Executing scroll to row %1").arg(rowId));
        // The id is turned into a table row after the delay, so a sort or rebuild in between still
        // leads to the right row, and a row that has vanished causes no scroll.
        if (const auto tableRow = page->model_->rowOf(rowId))
            page->table_->scrollTo(page->model_->index(*tableRow, 0), QAbstractItemView::PositionAtCenter);
    });
}

void GridPageView::rememberScrollPosition()
{
    if (restoringScroll_) return;
    // Gives the row at the viewport's upper edge, or -1 when there is none. Its id is stored, not
    // its position, so that reloadTable can find it again in another order.
    const int top = table_->rowAt(0);
    if (top < 0 || top >= static_cast<int>(controller_.rows().size())) return;
    viewModel_.setGridScrollPosition(controller_.rows()[static_cast<std::size_t>(top)].id);
}

}  // namespace veltrana::app
