/*
 * Draws the read-only table shared by the audio tabs, along with the round enabled mark used in
 * its cells and in status lines. The model supplies text, style, indent and column widths through
 * item roles; the delegate measures and paints each cell from them, and a separate header widget
 * paints the captions over the same columns. Row heights depend on column widths, so a model reset
 * or a column resize lays out the columns, remeasures the rows and repaints the header, in that
 * order. In fitting mode the table also fixes its own height to its rows, leaving the scrolling to
 * whatever surrounds it.
 */
#include "AudioTableView.hpp"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "StatusBarControls.hpp"
#include "TextStyles.hpp"
#include "model/audio/AudioReading.hpp"
#include "model/audio/AudioTableModel.hpp"

namespace veltrana::app {
namespace {

constexpr int rowPadding = 8;     // left of the first and right of the last cell
constexpr int cellTopBottom = 3;  // data rows
constexpr int headerTopBottom = 4;

QFont cellFont(AudioCellStyle style)
{
    // The styles that break share the caption font; they differ from one another in colour, which
    // cellColor() chooses.
    switch (style) {
    case AudioCellStyle::subheadline: return subheadlineFont();
    case AudioCellStyle::captionMonospaced: return monospacedFont(captionFont().pointSizeF());
    case AudioCellStyle::captionSecondary:
    case AudioCellStyle::captionMonospacedDigitsSecondary:
    case AudioCellStyle::captionOrange: break;
    }
    return captionFont();
}

QColor cellColor(AudioCellStyle style, const QWidget* widget)
{
    switch (style) {
    case AudioCellStyle::captionSecondary:
    case AudioCellStyle::captionMonospacedDigitsSecondary: return secondaryTextColor(widget);
    case AudioCellStyle::captionOrange: return modifiedColor();
    case AudioCellStyle::subheadline:
    case AudioCellStyle::captionMonospaced: break;
    }
    return widget->palette().color(QPalette::WindowText);
}

QFont headerFont()
{
    QFont font = captionFont();
    font.setBold(true);
    return font;
}

QColor dividerColor(const QWidget* widget) { return withOpacity(widget->palette().color(QPalette::WindowText), 0.15); }

// The part of a cell its content may use: the row's padding at both ends
// and the column's indent.
QRect contentRect(QRect cell, int column, int columnCount, int indent, int topBottom)
{
    // In a three-column table, a first cell 100 wide with an indent of 12 loses 8 and then 12 on
    // the left, leaving 80 for content. In a table with one column both paddings apply to the same
    // cell. Setting the left edge keeps the right one in place, so the indent narrows the content
    // and does not shift it.
    cell.adjust(column == 0 ? rowPadding : 0, topBottom, column == columnCount - 1 ? -rowPadding : 0, -topBottom);
    cell.setLeft(cell.left() + indent);
    return cell;
}

int textFlags(const QModelIndex& index, bool singleLine)
{
    const int alignment = index.data(Qt::TextAlignmentRole).toInt();
    // Painting and measuring both take their flags from here, so text wraps in the drawn cell just
    // as it did when its height was computed.
    return alignment | (singleLine ? Qt::TextSingleLine : Qt::TextWordWrap);
}

class AudioCellDelegate : public QStyledItemDelegate {
public:
    explicit AudioCellDelegate(QTableView* view) : QStyledItemDelegate(view), view_(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view uses one painter for all cells, so the font and pen set here must not carry
        // over to the next.
        painter->save();
        const auto background = static_cast<AudioRowBackground>(index.data(AudioTableModel::RowBackgroundRole).toInt());
        if (background == AudioRowBackground::accentTint) {
            painter->fillRect(option.rect, withOpacity(accentColor(view_), 0.04));
        }
        const int columns = index.model()->columnCount();
        // The bottom pixel row is left to the divider; sizeHint() adds one pixel for it.
        QRect area = option.rect.adjusted(0, 0, 0, -1);
        const QRect content = contentRect(area, index.column(), columns,
                                          index.data(AudioTableModel::IndentRole).toInt(), cellTopBottom);
        const QVariant enabled = index.data(AudioTableModel::EnabledRole);
        // A valid value of either kind makes this a mark cell: false draws the empty circle, and
        // only an invalid value leads to text.
        if (enabled.isValid()) {
            const int size = QFontMetrics(captionFont()).height();
            const QPixmap mark = enabledStatusPixmap(enabled.toBool(), view_, size);
            const auto alignment = static_cast<Qt::Alignment>(index.data(Qt::TextAlignmentRole).toInt());
            const QRect target = QStyle::alignedRect(Qt::LeftToRight, alignment, QSize(size, size), content);
            painter->drawPixmap(target, mark);
        } else {
            const auto style = static_cast<AudioCellStyle>(index.data(AudioTableModel::CellStyleRole).toInt());
            const bool singleLine = index.data(AudioTableModel::SingleLineRole).toBool();
            painter->setFont(cellFont(style));
            painter->setPen(cellColor(style, view_));
            QString text = index.data(Qt::DisplayRole).toString();
            if (singleLine) {
                // Line breaks and runs of spaces are collapsed first, so the elided text is one
                // line that fits the content width.
                text = QFontMetrics(painter->font()).elidedText(text.simplified(), Qt::ElideRight, content.width());
            }
            painter->drawText(content, textFlags(index, singleLine), text);
        }
        painter->setPen(dividerColor(view_));
        // Each cell draws its own piece of the divider. With the grid off the cells touch, so the
        // pieces join into one line across the row.
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }

    // Measures with the view's present column width, not the option's, so a height holds only
    // until that width changes. The 10000 is just room for wrapped text to grow downwards.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int columns = index.model()->columnCount();
        const int width = view_->columnWidth(index.column());
        const QRect content = contentRect(QRect(0, 0, width, 10000), index.column(), columns,
                                          index.data(AudioTableModel::IndentRole).toInt(), cellTopBottom);
        int height = QFontMetrics(captionFont()).height();
        if (!index.data(AudioTableModel::EnabledRole).isValid()) {
            const auto style = static_cast<AudioCellStyle>(index.data(AudioTableModel::CellStyleRole).toInt());
            const bool singleLine = index.data(AudioTableModel::SingleLineRole).toBool();
            const QFontMetrics metrics(cellFont(style));
            // A narrow column can leave no width or a negative one after padding and indent, so
            // wrapping gets at least one pixel.
            height = singleLine ? metrics.height()
                                : metrics.boundingRect(QRect(0, 0, std::max(1, content.width()), 10000),
                                                       textFlags(index, false), index.data().toString())
                                      .height();
            // Empty text still takes one line of its font, so a row does not collapse.
            height = std::max(height, metrics.height());
        }
        (void)option;
        // A text 15 high gives 15 + 2 * 3 + 1 = 22: the text, the space above and below, and the
        // divider.
        return {width, height + 2 * cellTopBottom + 1};
    }

private:
    QTableView* view_;
};

// The captions above the rows, on the control background, placed over the
// columns of the rows' view.
class AudioTableHeader : public QWidget {
public:
    AudioTableHeader(QTableView* rows, QWidget* parent) : QWidget(parent), rows_(rows)
    {
        setObjectName(QStringLiteral("audioTableHeader"));
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
        // The captions are drawn on a single line, so the height depends on the font alone and not
        // on the column widths.
        setFixedHeight(QFontMetrics(headerFont()).height() + 2 * headerTopBottom);
    }

    // The captions in column order, for tests.
    QStringList captions() const
    {
        QStringList list;
        const QAbstractItemModel* model = rows_->model();
        for (int c = 0; c < model->columnCount(); ++c) list << model->headerData(c, Qt::Horizontal).toString();
        return list;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(headerFont());
        painter.setPen(secondaryTextColor(this));
        const QAbstractItemModel* model = rows_->model();
        const int columns = model->columnCount();
        // Column positions count from the viewport, which lies inside the view's frame; adding the
        // frame width turns them into positions in this widget.
        const int offset = rows_->frameWidth();
        for (int c = 0; c < columns; ++c) {
            const QRect cell(offset + rows_->columnViewportPosition(c), 0, rows_->columnWidth(c), height());
            const QRect content =
                contentRect(cell, c, columns, model->headerData(c, Qt::Horizontal, AudioTableModel::IndentRole).toInt(),
                            headerTopBottom);
            const int alignment = model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt();
            painter.drawText(content, alignment | Qt::TextSingleLine,
                             model->headerData(c, Qt::Horizontal).toString());
        }
    }

private:
    QTableView* rows_;
};

}  // namespace

QPixmap enabledStatusPixmap(bool enabled, const QWidget* widget, int size)
{
    // The pixmap holds device pixels but is painted in logical ones: size 14 at a ratio of 2
    // allocates 28 by 28 and still draws in 14 by 14. Without a widget the ratio is 1 and the
    // empty circle is plain grey.
    const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel of margin on each side keeps the outline and its smoothed edge from being cut off.
    const QRectF circle(1, 1, size - 2, size - 2);
    if (enabled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(enabledColor());
        painter.drawEllipse(circle);
        // The stroke grows with the mark but not below 1.5: size 16 gives 2, size 10 stays at 1.5.
        QPen tick(Qt::white, std::max(1.5, size / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(tick);
        QPainterPath path;
        // The tick's points are fractions of the size; at 50 they are (14, 26), (22, 34) and (36,
        // 18).
        path.moveTo(size * 0.28, size * 0.52);
        path.lineTo(size * 0.44, size * 0.68);
        path.lineTo(size * 0.72, size * 0.36);
        // The brush still holds the circle's fill, and drawing the path with it would fill the
        // open tick as a shape.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    } else {
        const QColor grey = widget ? secondaryTextColor(widget) : QColor(Qt::gray);
        painter.setPen(QPen(withOpacity(grey, 0.4), 1.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle);
    }
    return pixmap;
}

QLabel* makeEnabledStatusLabel(bool enabled, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("enabledStatus"));
    label->setAlignment(Qt::AlignCenter);
    setEnabledStatus(label, enabled);
    return label;
}

void setEnabledStatus(QLabel* label, bool enabled)
{
    // The properties keep the state readable from the label, which otherwise holds only a picture.
    // They are set together with the pixmap so that the two agree.
    label->setProperty("symbolName", audio_reading::enabledSymbolName(enabled));
    label->setProperty("enabled", enabled);
    label->setPixmap(enabledStatusPixmap(enabled, label, QFontMetrics(captionFont()).height()));
}

AudioTableView::AudioTableView(QWidget* parent)
    : QWidget(parent), model_(new AudioTableModel(this)), rows_(new QTableView(this))
{
    setObjectName(QStringLiteral("audioTable"));
    rows_->setObjectName(QStringLiteral("audioTableRows"));
    rows_->setModel(model_);
    rows_->setItemDelegate(new AudioCellDelegate(rows_));
    // Though hidden, this header still holds the column widths and reports their changes; the
    // visible captions read their positions from the view.
    rows_->horizontalHeader()->hide();
    rows_->verticalHeader()->hide();
    rows_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    rows_->setShowGrid(false);
    rows_->setSelectionMode(QAbstractItemView::NoSelection);
    rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows_->setFocusPolicy(Qt::NoFocus);
    rows_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    rows_->setFrameShape(QFrame::NoFrame);
    rows_->setWordWrap(true);
    // Rows sit on the window background like the rest of the page.
    rows_->viewport()->setBackgroundRole(QPalette::Window);
    rows_->setBackgroundRole(QPalette::Window);

    header_ = new AudioTableHeader(rows_, this);
    bannerSlot_ = new QWidget(this);
    auto* bannerLayout = new QVBoxLayout(bannerSlot_);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    // A hidden slot takes no space, so without a banner the rows follow the header directly.
    bannerSlot_->hide();

    auto* column = new QVBoxLayout(this);
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    column->setContentsMargins(margin, 8, margin, 8);
    column->setSpacing(0);
    column->addWidget(header_);
    column->addWidget(bannerSlot_);
    column->addWidget(rows_, 1);

    // The columns come first because wrapped row heights depend on their widths, and the fitted
    // height depends on the rows. The header is a separate widget that the view does not repaint,
    // so it is updated here.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        layoutColumns();
        fitHeight();
        header_->update();
    });
    // A stretched column changes width with the view, which can wrap its text into more or fewer
    // lines, so the rows are measured again.
    connect(rows_->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        rows_->resizeRowsToContents();
        fitHeight();
        header_->update();
    });
}

void AudioTableView::setBanner(QWidget* banner)
{
    // The slot's layout takes the banner over as a child of the slot. A second call would add
    // another below the first, not replace it.
    bannerSlot_->layout()->addWidget(banner);
    bannerSlot_->setVisible(true);
}

void AudioTableView::setFitsContent(bool fits)
{
    fitsContent_ = fits;
    rows_->setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // fitHeight() adds up header, banner and rows only, so this layout must have no margins of its
    // own.
    layout()->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Preferred, fits ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    fitHeight();
}

void AudioTableView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Does nothing unless the table fits its content.
    fitHeight();
}

void AudioTableView::layoutColumns()
{
    QHeaderView* sections = rows_->horizontalHeader();
    const int columns = model_->columnCount();
    bool stretched = false;
    for (int c = 0; c < columns; ++c) {
        const QVariant width = model_->headerData(c, Qt::Horizontal, AudioTableModel::ColumnWidthRole);
        // A column without a width of its own shares what the fixed columns leave over.
        if (!width.isValid()) {
            sections->setSectionResizeMode(c, QHeaderView::Stretch);
            stretched = true;
            continue;
        }
        // The model's width is for the content, so the row padding is added at the outer columns:
        // 80 becomes 88 in the first of several columns and 96 in a single one.
        const int padding = (c == 0 ? rowPadding : 0) + (c == columns - 1 ? rowPadding : 0);
        sections->setSectionResizeMode(c, QHeaderView::Fixed);
        rows_->setColumnWidth(c, width.toInt() + padding);
    }
    // With every column fixed, the last one is stretched so that the rows still fill the view's
    // width.
    sections->setStretchLastSection(!stretched);
    rows_->resizeRowsToContents();
}

void AudioTableView::fitHeight()
{
    if (!fitsContent_) return;
    // The rows are remeasured before their total is read, since length() only sums the heights the
    // sections have now. Three rows of 22 give 66, plus the frame at top and bottom; with a header
    // of 23 and no banner or frame the table is 89 high.
    rows_->resizeRowsToContents();
    const int rowsHeight = rows_->verticalHeader()->length() + 2 * rows_->frameWidth();
    rows_->setFixedHeight(rowsHeight);
    const int banner = bannerSlot_->isVisible() ? bannerSlot_->sizeHint().height() : 0;
    setFixedHeight(header_->height() + banner + rowsHeight);
}

}  // namespace veltrana::app
