#include "SessionsTableView.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <limits>

#include "TelemetryHomeStyle.hpp"
#include "TextStyles.hpp"
#include "model/home/SessionsTableModel.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {
namespace {

constexpr int kCellPadding = 3;
constexpr int kSymbolSize = 14;
constexpr int kCheckboxTextSpacing = 4;

QRect leadingSymbolRect(const QRect& cell)
{
    return QRect(cell.left() + kCellPadding, cell.center().y() - kSymbolSize / 2, kSymbolSize, kSymbolSize);
}

}  // namespace

SessionsTableDelegate::SessionsTableDelegate(SessionsTableModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model)
{
}

QRect SessionsTableDelegate::checkboxRect(const QRect& cell) { return leadingSymbolRect(cell); }
QRect SessionsTableDelegate::infoButtonRect(const QRect& cell) { return leadingSymbolRect(cell); }

void SessionsTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    const SessionCell cell = cellAt(index);
    const HomeColor color = cell.color;
    QColor ink = widget ? telemetryHomeColor(color, widget) : QColor(Qt::black);
    // The view tints its selection lightly, so the accent is the
    // application's, not the view's own highlight.
    if (color == HomeColor::accent) ink = QApplication::palette().color(QPalette::Highlight);
    const QString& symbol = cell.symbol;
    const QString& text = cell.text;
    QRect textRect = option.rect.adjusted(kCellPadding, 0, -kCellPadding, 0);

    painter->save();
    if (index.column() == sessionColumn) {
        const bool usable = cell.checkboxEnabled;
        if (!usable) painter->setOpacity(0.45);
        paintTelemetryHomeSymbol(*painter, checkboxRect(option.rect), symbol, ink);
        painter->setOpacity(1.0);
        textRect.setLeft(checkboxRect(option.rect).right() + 1 + kCheckboxTextSpacing);
        ink = option.palette.color(QPalette::Text);
    } else if (!symbol.isEmpty()) {
        paintTelemetryHomeSymbol(*painter, leadingSymbolRect(option.rect), symbol, ink);
        // A mark may carry a figure (the flight mark its flight time).
        if (text.isEmpty()) {
            painter->restore();
            return;
        }
        textRect.setLeft(leadingSymbolRect(option.rect).right() + 1 + kCheckboxTextSpacing);
        ink = option.palette.color(QPalette::Text);
    }
    QFont font = option.font;
    if (cell.monospaced) font = monospacedFont(option.font.pointSizeF());
    painter->setFont(font);
    painter->setPen(ink);
    // A text that fits by a pixel or more is shown whole: eliding shapes
    // every cell's text again on every redraw, most of what a redraw cost.
    const QString shown = textWidth(option.font, cell.monospaced, text) < textRect.width()
                              ? text
                              : QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter->restore();
}

SessionCell SessionsTableDelegate::cellAt(const QModelIndex& index) const
{
    if (index.model() != &model_ || index.row() < 0 || index.row() >= model_.rowCount() || index.column() < 0 ||
        index.column() >= sessionTableColumnCount) {
        return {};
    }
    return model_.cell(index.row(), index.column());
}

int SessionsTableDelegate::textWidth(const QFont& font, bool monospaced, const QString& text) const
{
    // Dashes, marks and repeated figures make most texts recur; the bound
    // keeps a log of tens of thousands of sessions from holding them all.
    constexpr qsizetype kMostRemembered = 4096;
    if (font != measuredFont_) {
        measuredFont_ = font;
        for (QHash<QString, int>& widths : measuredWidths_) widths.clear();
    }
    QHash<QString, int>& widths = measuredWidths_[monospaced ? 1 : 0];
    if (const auto known = widths.constFind(text); known != widths.cend()) return *known;
    const int width =
        QFontMetrics(monospaced ? monospacedFont(font.pointSizeF()) : font).horizontalAdvance(text);
    if (widths.size() >= kMostRemembered) widths.clear();
    widths.insert(text, width);
    return width;
}

QSize SessionsTableDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const SessionCell cell = cellAt(index);
    const QString& text = cell.text;
    // A few pixels of slack: eliding measures with sub-pixel advances.
    int width = textWidth(option.font, cell.monospaced, text) + 2 * kCellPadding + 4;
    if (index.column() == sessionColumn) width += kSymbolSize + 1 + kCheckboxTextSpacing;
    if (!cell.symbol.isEmpty()) {
        const bool withText = !text.isEmpty();
        if (withText && index.column() != sessionColumn) width += kSymbolSize + 1 + kCheckboxTextSpacing;
        width = std::max(width, kSymbolSize + 2 * kCellPadding);
    }
    return {width, SessionsTableView::kRowHeight};
}

bool SessionsTableDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                        const QModelIndex& index)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const QPoint at = mouse->position().toPoint();
    bool onControl = false;
    if (index.column() == sessionColumn) {
        onControl = index.data(SessionsTableModel::checkboxEnabledRole).toBool() &&
                    checkboxRect(option.rect).adjusted(-3, -3, 3, 3).contains(at);
    } else if (index.column() == infoColumn) {
        onControl = !index.data(SessionsTableModel::symbolRole).toString().isEmpty() &&
                    infoButtonRect(option.rect).adjusted(-3, -3, 3, 3).contains(at);
    }
    if (!onControl) return false;
    // The press and double click belong to the control, not to the row's selection.
    if (type != QEvent::MouseButtonRelease) return true;
    if (index.column() == sessionColumn) {
        model_.toggleSessionEnabled(index.row());
    } else {
        emit batteryInfoRequested(index.data(SessionsTableModel::sessionNumberRole).toInt());
    }
    return true;
}

SessionsTableView::SessionsTableView(TelemetryViewModel& viewModel, QWidget* parent)
    : QTableView(parent),
      viewModel_(viewModel),
      model_(new SessionsTableModel(viewModel, this)),
      delegate_(new SessionsTableDelegate(*model_, this))
{
    setModel(model_);
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setShowGrid(false);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    configureColumns();
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int newSize) { keepMinimumWidth(column, newSize); });

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (std::unique_ptr<QMenu> menu = contextMenuFor(indexAt(pos))) menu->exec(viewport()->mapToGlobal(pos));
    });
    connect(delegate_, &SessionsTableDelegate::batteryInfoRequested, this, &SessionsTableView::batteryInfoRequested);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &SessionsTableView::selectionMoved);
    connect(model_, &QAbstractItemModel::modelReset, this, &SessionsTableView::showSelectedSession);
    // The selected session's row may come with a later batch of rows.
    connect(model_, &QAbstractItemModel::rowsInserted, this, &SessionsTableView::showSelectedSession);
    connect(model_, &QAbstractItemModel::modelReset, this,
            [this] { showTimeSpansWhenKnown(0, model_->rowCount() - 1); });
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                showTimeSpansWhenKnown(topLeft.row(), bottomRight.row());
            });
    connect(model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { showTimeSpansWhenKnown(first, last); });
    showTimeSpansWhenKnown(0, model_->rowCount() - 1);
    connect(&viewModel_, &TelemetryViewModel::gridSelectedSessionChanged, this, &SessionsTableView::showSelectedSession);
    tintSelection();

    connect(model_, &QAbstractItemModel::modelReset, this, [this] { scheduleFit(0, model_->rowCount() - 1); });
    connect(model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { scheduleFit(first, last); });
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                scheduleFit(topLeft.row(), bottomRight.row());
            });
    showSelectedSession();
}

SessionsTableView::~SessionsTableView() = default;

void SessionsTableView::configureColumns()
{
    QHeaderView* header = horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    header->setMinimumSectionSize(1);
    // The rating and its details button come right after the flight verdict:
    // in a window of 900 px the figures behind the rating run past the
    // table's edge, and the verdict a pilot reads first must not be the
    // column that is cut off.
    header->moveSection(header->visualIndex(healthColumn), header->visualIndex(capacityColumn));
    header->moveSection(header->visualIndex(infoColumn), header->visualIndex(capacityColumn));
    // The first rows are measured at once, the others (and every later
    // change) a slice per turn of the event loop.
    const int rows = model_->rowCount();
    const int fitted = fitColumns(0, std::min(rows, kFirstFitRows) - 1, std::numeric_limits<qint64>::max());
    applyFitWidths();
    fittedOnce_ = true;
    scheduleFit(fitted + 1, rows - 1);
}

// Only some logs know the wall-clock time of their records: a column of
// dashes on every other log says nothing, so it is left out there.
void SessionsTableView::showTimeSpansWhenKnown(int firstRow, int lastRow)
{
    // While the column is hidden no row outside the changed ones knows a
    // time, so only those are read: every batch of a long log read every
    // row again. Shown, the first row that knows one ends the look.
    const bool hidden = isColumnHidden(actualTimeSpanColumn);
    const int first = hidden ? std::max(firstRow, 0) : 0;
    const int last = hidden ? std::min(lastRow, model_->rowCount() - 1) : model_->rowCount() - 1;
    bool known = false;
    for (int row = first; row <= last && !known; ++row) {
        const QString text = model_->index(row, actualTimeSpanColumn).data().toString().trimmed();
        known = !text.isEmpty() && text != QStringLiteral("\u2014") && text != QStringLiteral("\u2013");
    }
    setColumnHidden(actualTimeSpanColumn, !known);
}

void SessionsTableView::tintSelection()
{
    // A light tint instead of the strong highlight keeps the green, red and
    // orange figures of the chosen row readable.
    QPalette tinted = palette();
    const QColor accent = QApplication::palette().color(QPalette::Highlight);
    const QColor base = tinted.color(QPalette::Base);
    const auto mix = [](int a, int b) { return (a * 3 + b) / 4; };
    const QColor light(mix(base.red(), accent.red()), mix(base.green(), accent.green()), mix(base.blue(), accent.blue()));
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        tinted.setColor(group, QPalette::Highlight, light);
        tinted.setColor(group, QPalette::HighlightedText, tinted.color(group, QPalette::Text));
    }
    setPalette(tinted);
}

// Measuring every cell of a long table takes a quarter of a second on 1,500
// sessions, and a read sends a change per batch of sessions: the rows to
// measure are gathered, then measured a slice per turn of the event loop.
// Columns only grow, so measuring in slices gives the widths one pass
// over every row would; a change arriving meanwhile starts the pass over
// its rows again.
void SessionsTableView::scheduleFit(int firstRow, int lastRow)
{
    if (lastRow < firstRow) return;
    if (fitFirstRow_ <= fitLastRow_) {
        fitFirstRow_ = std::min(fitFirstRow_, firstRow);
        fitLastRow_ = std::max(fitLastRow_, lastRow);
    } else {
        fitFirstRow_ = firstRow;
        fitLastRow_ = lastRow;
    }
    if (fitPending_) return;
    fitPending_ = true;
    QTimer::singleShot(0, this, &SessionsTableView::fitNextRows);
}

void SessionsTableView::fitNextRows()
{
    fitPending_ = false;
    const int last = std::min(fitLastRow_, model_->rowCount() - 1);
    if (fitFirstRow_ > last) {
        fitFirstRow_ = 0;
        fitLastRow_ = -1;
        applyFitWidths();
        return;
    }
    fitFirstRow_ = fitColumns(fitFirstRow_, last, kFitNanosecondsPerTurn) + 1;
    fitLastRow_ = last;
    // A column that grows redraws the whole table and its scroll bar: the
    // widths measured so far are given a few times a second, and at the end.
    if (fitFirstRow_ > fitLastRow_ || fitWidthsGiven_.elapsed() >= kFitWidthsIntervalMilliseconds) applyFitWidths();
    if (fitFirstRow_ <= fitLastRow_) {
        fitPending_ = true;
        QTimer::singleShot(0, this, &SessionsTableView::fitNextRows);
    }
}

int SessionsTableView::fitColumns(int firstRow, int lastRow, qint64 budgetNanoseconds)
{
    // Each column opens at its ideal width, widened where its two-line
    // title or a cell would otherwise be clipped in this desktop's font.
    // Columns only grow here, so a width the user chose is kept unless
    // new content needs more.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // What the view's own column hint measures, over the rows measured:
    // a row at least, then rows until the turn's time is up.
    QElapsedTimer clock;
    clock.start();
    int row = firstRow;
    for (; row <= lastRow; ++row) {
        for (int column = 0; column < sessionTableColumnCount; ++column) {
            const QModelIndex index = model_->index(row, column);
            int& width = fitWidths_[static_cast<std::size_t>(column)];
            width = std::max(width, itemDelegateForIndex(index)->sizeHint(option, index).width());
        }
        if (row < lastRow && clock.nsecsElapsed() >= budgetNanoseconds) break;
    }
    return std::min(row, lastRow);
}

void SessionsTableView::applyFitWidths()
{
    // Each column opens at its ideal width, widened where its two-line
    // title or a cell would otherwise be clipped in this desktop's font.
    // Columns only grow here, so a width the user chose is kept unless
    // new content needs more.
    QHeaderView* header = horizontalHeader();
    const std::array<int, sessionTableColumnCount>& titleWidths = columnTitleWidths();
    for (int column = 0; column < sessionTableColumnCount; ++column) {
        const SessionTableColumnInfo& info = sessionTableColumns()[static_cast<std::size_t>(column)];
        const int titleWidth = titleWidths[static_cast<std::size_t>(column)];
        const int cellWidth = fitWidths_[static_cast<std::size_t>(column)];
        const int wanted = std::max(titleWidth > 0 ? titleWidth + 2 * kCellPadding + 4 : 0, cellWidth);
        const int current = fittedOnce_ ? header->sectionSize(column) : 0;
        const int width = std::max({info.idealWidth, wanted, current});
        if (width != header->sectionSize(column)) header->resizeSection(column, width);
    }
    fitWidths_.fill(0);
    fitWidthsGiven_.start();
}

const std::array<int, sessionTableColumnCount>& SessionsTableView::columnTitleWidths()
{
    // Shaping the titles again every turn of a long fit was time for nothing.
    const QFont font = horizontalHeader()->font();
    if (titleWidthsFont_ && *titleWidthsFont_ == font) return titleWidths_;
    const QFontMetrics metrics(font);
    for (int column = 0; column < sessionTableColumnCount; ++column) {
        int titleWidth = 0;
        for (const QString& line :
             QString::fromUtf8(sessionTableColumns()[static_cast<std::size_t>(column)].title).split(QLatin1Char('\n'))) {
            titleWidth = std::max(titleWidth, metrics.horizontalAdvance(line));
        }
        titleWidths_[static_cast<std::size_t>(column)] = titleWidth;
    }
    titleWidthsFont_ = font;
    return titleWidths_;
}

void SessionsTableView::keepMinimumWidth(int column, int newSize)
{
    if (column < 0 || column >= sessionTableColumnCount) return;
    const int minimum = sessionTableColumns()[static_cast<std::size_t>(column)].minimumWidth;
    if (newSize < minimum) horizontalHeader()->resizeSection(column, minimum);
}

std::unique_ptr<QMenu> SessionsTableView::contextMenuFor(const QModelIndex& index)
{
    if (!index.isValid()) return nullptr;
    const QString action = index.data(SessionsTableModel::contextActionRole).toString();
    if (action.isEmpty()) return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    const int row = index.row();
    const int column = index.column();
    connect(menu->addAction(action), &QAction::triggered, this,
            [this, row, column] { model_->runContextAction(row, column); });
    return menu;
}

void SessionsTableView::showSelectedSession()
{
    showingSelection_ = true;
    if (const std::optional<int> row = model_->rowOfSession(viewModel_.gridSelectedSession())) {
        selectionModel()->setCurrentIndex(model_->index(*row, 0),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        selectionModel()->clearSelection();
    }
    showingSelection_ = false;
}

void SessionsTableView::selectionMoved()
{
    if (showingSelection_) return;
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        // Deselecting is not a choice: the view model's session stays shown.
        showSelectedSession();
        return;
    }
    viewModel_.setGridSelectedSession(rows.front().data(SessionsTableModel::sessionNumberRole).toInt());
    // When the value did not change no notification comes back; show it anyway.
    showSelectedSession();
}

}  // namespace veltrana::app
