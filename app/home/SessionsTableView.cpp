#include "SessionsTableView.hpp"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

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

    const auto color = static_cast<HomeColor>(index.data(SessionsTableModel::colorRole).toInt());
    QColor ink = widget ? telemetryHomeColor(color, widget) : QColor(Qt::black);
    // The view tints its selection lightly, so the accent is the
    // application's, not the view's own highlight.
    if (color == HomeColor::accent) ink = QApplication::palette().color(QPalette::Highlight);
    const QString symbol = index.data(SessionsTableModel::symbolRole).toString();
    const QString text = index.data(Qt::DisplayRole).toString();
    QRect textRect = option.rect.adjusted(kCellPadding, 0, -kCellPadding, 0);

    painter->save();
    if (index.column() == sessionColumn) {
        const bool usable = index.data(SessionsTableModel::checkboxEnabledRole).toBool();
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
    if (index.data(SessionsTableModel::monospacedRole).toBool()) font = monospacedFont(option.font.pointSizeF());
    painter->setFont(font);
    painter->setPen(ink);
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter->restore();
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
    const QString text = index.data(Qt::DisplayRole).toString();
    // A few pixels of slack: eliding measures with sub-pixel advances.
    int width = textWidth(option.font, index.data(SessionsTableModel::monospacedRole).toBool(), text) +
                2 * kCellPadding + 4;
    if (index.column() == sessionColumn) width += kSymbolSize + 1 + kCheckboxTextSpacing;
    if (!index.data(SessionsTableModel::symbolRole).toString().isEmpty()) {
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
    connect(model_, &QAbstractItemModel::modelReset, this, &SessionsTableView::showTimeSpansWhenKnown);
    connect(model_, &QAbstractItemModel::dataChanged, this, &SessionsTableView::showTimeSpansWhenKnown);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &SessionsTableView::showTimeSpansWhenKnown);
    showTimeSpansWhenKnown();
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
    fitColumns(0, std::min(rows, kFitRowsPerTurn) - 1);
    fittedOnce_ = true;
    scheduleFit(kFitRowsPerTurn, rows - 1);
}

// Only some logs know the wall-clock time of their records: a column of
// dashes on every other log says nothing, so it is left out there.
void SessionsTableView::showTimeSpansWhenKnown()
{
    bool known = false;
    for (int row = 0; row < model_->rowCount() && !known; ++row) {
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
        return;
    }
    const int sliceEnd = std::min(last, fitFirstRow_ + kFitRowsPerTurn - 1);
    fitColumns(fitFirstRow_, sliceEnd);
    fitFirstRow_ = sliceEnd + 1;
    fitLastRow_ = last;
    if (fitFirstRow_ <= fitLastRow_) {
        fitPending_ = true;
        QTimer::singleShot(0, this, &SessionsTableView::fitNextRows);
    }
}

void SessionsTableView::fitColumns(int firstRow, int lastRow)
{
    // Each column opens at its ideal width, widened where its two-line
    // title or a cell would otherwise be clipped in this desktop's font.
    // Columns only grow here, so a width the user chose is kept unless
    // new content needs more.
    QHeaderView* header = horizontalHeader();
    const QFontMetrics metrics(header->font());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int column = 0; column < sessionTableColumnCount; ++column) {
        const SessionTableColumnInfo& info = sessionTableColumns()[static_cast<std::size_t>(column)];
        int titleWidth = 0;
        for (const QString& line : QString::fromUtf8(info.title).split(QLatin1Char('\n'))) {
            titleWidth = std::max(titleWidth, metrics.horizontalAdvance(line));
        }
        // What the view's own column hint measures, over the given rows only.
        int cellWidth = 0;
        for (int row = firstRow; row <= lastRow; ++row) {
            const QModelIndex index = model_->index(row, column);
            cellWidth = std::max(cellWidth, itemDelegateForIndex(index)->sizeHint(option, index).width());
        }
        const int wanted = std::max(titleWidth > 0 ? titleWidth + 2 * kCellPadding + 4 : 0, cellWidth);
        const int current = fittedOnce_ ? header->sectionSize(column) : 0;
        const int width = std::max({info.idealWidth, wanted, current});
        if (width != header->sectionSize(column)) header->resizeSection(column, width);
    }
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
