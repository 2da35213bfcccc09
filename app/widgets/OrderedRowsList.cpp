/*
 * Shows checkable rows in an "Enabled" and a "Disabled" section and reports what the user wants
 * changed, without reordering anything itself. setLines builds the items from the owner's lines. A
 * click on a checkbox goes from the delegate through the model to the toggled signal, and a drop
 * goes from the tree through onDrop to the moved signal. Both signals are put off to the event
 * loop, because the owner is expected to answer with setLines, which deletes the items. Positions
 * in the signals count within a section, not within the owner's full list.
 */
#include "OrderedRowsList.hpp"

#include "StatusBarControls.hpp"

#include <QApplication>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace veltrana::app {
namespace {

constexpr int kCheckColumnWidth = 70;
constexpr int kSectionRole = Qt::UserRole + 1;  // on section items: true for "Enabled"

QFont rowCaptionFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

QFrame* headerDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(20);
    return line;
}

// Accepts null, so callers can pass the parent of any item: a section heading has none and counts
// as not enabled. An ordinary row has no value under this role and gives false too.
bool isEnabledSection(const QTreeWidgetItem* item) { return item && item->data(0, kSectionRole).toBool(); }

// Rows a little taller than the text, the checkbox centred in its column and
// the texts indented like their captions.
class OrderedRowsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The tree has two levels, so a valid parent marks a row; section headings keep their
        // normal height. The same test separates the two in paint and editorEvent.
        if (index.parent().isValid()) size.setHeight(size.height() + 6);
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!index.parent().isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        if (index.column() != 0) {
            opt.rect.adjust(5, 0, 0, 0);
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
            return;
        }
        // The check column: the row's background, then the box alone, centred.
        QStyleOptionViewItem background = opt;
        // Without the check indicator and the text, the style paints just the row's background and
        // selection, leaving the box to be placed below.
        background.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        background.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
        QStyleOptionViewItem box = opt;
        box.rect = checkRect(option, style, widget);
        // The primitive reads its tick from the state bits, not from checkState, so both bits are
        // cleared before the right one is set.
        box.state = (box.state & ~(QStyle::State_On | QStyle::State_Off)) |
                    (opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (index.column() != 0 || !index.parent().isValid()) {
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        }
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
            // A press changes nothing yet: inside the box it is reported as handled, and the
            // toggle waits for the release.
            return checkRect(option, style, option.widget).contains(mouse->position().toPoint());
        }
        // Other events, key presses among them, go unhandled in this column, so the delegate
        // toggles on a mouse release alone.
        if (event->type() != QEvent::MouseButtonRelease) return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        if (mouse->button() != Qt::LeftButton || !checkRect(option, style, option.widget).contains(mouse->position().toPoint())) {
            return false;
        }
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // Changing the model makes the tree emit itemChanged, from which the list derives its
        // toggled signal. The tick therefore flips at once, before the owner has answered.
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

private:
    // Shared by painting and hit testing, so the clickable area is the box as drawn. A 16 by 16
    // box in a cell 70 wide and 24 high starts 27 from the left and 4 from the top.
    static QRect checkRect(const QStyleOptionViewItem& option, const QStyle* style, const QWidget* widget)
    {
        const int width = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, widget);
        const int height = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, widget);
        return QStyle::alignedRect(option.direction, Qt::AlignCenter, QSize(width, height), option.rect);
    }
};

}  // namespace

// Gives the place to insert at, from 0 to the number of enabled rows, counted with the dragged
// rows still where they are. With three rows, the upper half of the second gives 1, its lower half
// gives 2, and the space below the last gives 3.
int OrderedRowsTree::dropDestination(const QPoint& viewportPosition) const
{
    QTreeWidgetItem* enabled = nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (isEnabledSection(topLevelItem(i))) enabled = topLevelItem(i);
    }
    if (!enabled) return 0;
    const int count = enabled->childCount();
    QTreeWidgetItem* item = itemAt(viewportPosition);
    // On the heading itself means before the first row.
    if (item == enabled) return 0;
    if (item && item->parent() == enabled) {
        const int row = enabled->indexOfChild(item);
        const QRect rect = visualItemRect(item);
        return viewportPosition.y() < rect.center().y() ? row : row + 1;
    }
    // Below the enabled rows: on the disabled section or under the list.
    return count;
}

void OrderedRowsTree::dragMoveEvent(QDragMoveEvent* event)
{
    // The base class still runs first for auto-scrolling and the drop indicator. Its verdict on
    // the position is then replaced, since it would refuse places that dropDestination can handle.
    QTreeWidget::dragMoveEvent(event);
    // Only rows of this list are ever dragged, and only within "Enabled";
    // where they land is decided by dropDestination.
    if (event->source() == this) event->acceptProposedAction();
    else event->ignore();
}

void OrderedRowsTree::dropEvent(QDropEvent* event)
{
    if (event->source() != this) {
        event->ignore();
        return;
    }
    // The items stay as they are; the owner's new order rebuilds them.
    event->setDropAction(Qt::IgnoreAction);
    // The base class is not called, as it would move the items itself. The steps that follow do
    // its tidying up: they stop the scrolling, leave the dragging state and repaint to remove the
    // indicator.
    event->accept();
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
    dropSelectedAt(event->position().toPoint());
}

void OrderedRowsTree::dropSelectedAt(const QPoint& viewportPosition)
{
    // The set sorts the positions, whatever order the selection was made in. A selection can reach
    // into the disabled section; those rows are left out here, and if nothing remains, no move is
    // reported.
    std::set<int> source;
    for (QTreeWidgetItem* item : selectedItems()) {
        if (isEnabledSection(item->parent())) source.insert(item->parent()->indexOfChild(item));
    }
    if (!source.empty() && onDrop) onDrop(source, dropDestination(viewportPosition));
}

OrderedRowsList::OrderedRowsList(const std::vector<OrderedRowsColumn>& textColumns, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("orderedRowsHeader"));
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Button);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 4, 0, 4);
    headerRow->setSpacing(0);
    auto caption = [header](const QString& text, int width, Qt::Alignment alignment, int indent) {
        auto* label = new QLabel(text, header);
        label->setFont(rowCaptionFont());
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, secondaryTextColor(label));
        label->setPalette(palette);
        label->setAlignment(alignment | Qt::AlignVCenter);
        label->setContentsMargins(indent, 0, 0, 0);
        if (width > 0) label->setFixedWidth(width);
        // The last title gives way in a narrow window, where the rows below
        // scroll sideways by themselves, rather than widen the page.
        else label->setMinimumWidth(1);
        return label;
    };
    headerRow->addWidget(caption(QStringLiteral("Enabled"), kCheckColumnWidth, Qt::AlignHCenter, 0));
    for (const OrderedRowsColumn& column : textColumns) {
        headerRow->addWidget(headerDivider(header));
        // A column with a width above 0 is fixed, and one without takes the remaining space
        // through the stretch factor of 1.
        headerRow->addWidget(caption(column.caption, column.width, Qt::AlignLeft, 8), column.width > 0 ? 0 : 1);
    }
    layout->addWidget(header);
    layout->addWidget(makeDivider(this));

    tree_ = new OrderedRowsTree(this);
    tree_->setObjectName(QStringLiteral("orderedRowsTree"));
    tree_->setColumnCount(1 + static_cast<int>(textColumns.size()));
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(false);
    // Rows start at the left edge, so the checkbox column lines up with its caption; the default
    // indentation would push them to the right.
    tree_->setIndentation(0);
    tree_->setFrameShape(QFrame::NoFrame);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setDragDropMode(QAbstractItemView::InternalMove);
    tree_->setDefaultDropAction(Qt::MoveAction);
    tree_->setDragEnabled(true);
    tree_->setAcceptDrops(true);
    tree_->setDropIndicatorShown(true);
    tree_->header()->setStretchLastSection(true);
    tree_->header()->setMinimumSectionSize(0);
    tree_->setColumnWidth(0, kCheckColumnWidth);
    tree_->setItemDelegate(new OrderedRowsDelegate(tree_));
    for (std::size_t c = 0; c < textColumns.size(); ++c) {
        // The header strip's dividers take a pixel each; the cells line up
        // with the captions' text.
        if (textColumns[c].width > 0) tree_->setColumnWidth(static_cast<int>(c) + 1, textColumns[c].width + 1);
    }
    // Kept because setLines creates new items on each call and has to give them their fonts again.
    for (const OrderedRowsColumn& column : textColumns) columnFonts_.push_back(column.font);
    tree_->onDrop = [this](const std::set<int>& source, int destination) {
        // Put off until the drop has been fully handled: the owner's setLines would otherwise
        // delete the items while the tree is still working with them. Source and destination are
        // copied for that reason, and the timer is dropped if this list is destroyed first.
        QTimer::singleShot(0, this, [this, source, destination] { emit moved(source, destination); });
    };
    connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // Filters out the changes setLines makes while filling, changes to the text columns and
        // changes to the section headings.
        if (filling_ || column != 0 || !item->parent()) return;
        const bool enabledSection = isEnabledSection(item->parent());
        // Read now, since the item may no longer exist when the timer fires. The section is the
        // one the row was in before the click, so toggled(true, 1) means the second enabled row
        // was switched off.
        const int position = item->parent()->indexOfChild(item);
        // The owner rebuilds the items; not from inside the item's own change.
        QTimer::singleShot(0, this, [this, enabledSection, position] { emit toggled(enabledSection, position); });
    });
    layout->addWidget(tree_, 1);
}

// Rebuilds everything from the given lines, keeping their order inside each section. With A on, B
// off and C on, the result is "Enabled (2)" with A and C, then "Disabled (1)" with B; C is at
// position 1 in its section although it is third in the list. Selection is lost with the old
// items.
void OrderedRowsList::setLines(const std::vector<OrderedRowsLine>& lines)
{
    // Creating the items below raises itemChanged; without this flag each ticked box would be
    // reported as a click by the user.
    filling_ = true;
    tree_->clear();
    const QColor secondary = secondaryTextColor(tree_);
    for (bool enabledPass : {true, false}) {
        int count = 0;
        for (const OrderedRowsLine& line : lines) count += line.enabled == enabledPass ? 1 : 0;
        // A section without lines is left out, heading included, so enabledSection and
        // disabledSection can return null.
        if (count == 0) continue;
        auto* section = new QTreeWidgetItem(tree_);
        section->setText(0, (enabledPass ? QStringLiteral("Enabled (%1)") : QStringLiteral("Disabled (%1)")).arg(count));
        section->setData(0, kSectionRole, enabledPass);
        section->setFont(0, rowCaptionFont());
        section->setForeground(0, secondary);
        // Lets the heading run across all columns instead of being cut at the width of the check
        // column. It takes effect because the item already belongs to the tree.
        section->setFirstColumnSpanned(true);
        // Drops land on the enabled section only; sections are never dragged or selected.
        section->setFlags(enabledPass ? Qt::ItemIsEnabled | Qt::ItemIsDropEnabled : Qt::ItemIsEnabled);
        for (const OrderedRowsLine& line : lines) {
            if (line.enabled != enabledPass) continue;
            auto* item = new QTreeWidgetItem(section);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable;
            // Disabled rows can be ticked and selected but not dragged, as their order cannot be
            // changed here.
            if (enabledPass) flags |= Qt::ItemIsDragEnabled;
            item->setFlags(flags);
            item->setCheckState(0, line.enabled ? Qt::Checked : Qt::Unchecked);
            for (int c = 0; c < line.texts.size(); ++c) {
                // Shifted by one, because column 0 holds the checkbox.
                item->setText(c + 1, line.texts[c]);
                // The list of secondary flags may be shorter than the texts; a text without a flag
                // keeps the normal colour.
                const bool isSecondary = static_cast<std::size_t>(c) < line.secondary.size() &&
                                         line.secondary[static_cast<std::size_t>(c)];
                if (isSecondary) item->setForeground(c + 1, secondary);
                if (static_cast<std::size_t>(c) < columnFonts_.size() && columnFonts_[static_cast<std::size_t>(c)]) {
                    item->setFont(c + 1, *columnFonts_[static_cast<std::size_t>(c)]);
                }
            }
        }
        // New items start collapsed and no expand arrows are drawn, so the rows would stay out of
        // sight without this.
        section->setExpanded(true);
    }
    filling_ = false;
}

QTreeWidgetItem* OrderedRowsList::enabledSection() const
{
    // Searched by role, not by index: when no line is enabled, the first top-level item is the
    // disabled section.
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        if (isEnabledSection(tree_->topLevelItem(i))) return tree_->topLevelItem(i);
    }
    return nullptr;
}

QTreeWidgetItem* OrderedRowsList::disabledSection() const
{
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        if (!isEnabledSection(tree_->topLevelItem(i))) return tree_->topLevelItem(i);
    }
    return nullptr;
}

QStringList OrderedRowsList::sectionTitles() const
{
    QStringList titles;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) titles << tree_->topLevelItem(i)->text(0);
    return titles;
}

}  // namespace veltrana::app
