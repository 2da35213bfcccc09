/*
 * Draws a session's summary as a hand-painted list of sensors whose parameter rows open and close
 * beneath them, with a row of totals that can stand above it. A new summary or a click on a sensor
 * rebuilds the rows from the summary and the caller's set of open sensors. The layout pass then
 * turns the rows into boxes, one for each row in the same order, and painting and hit testing read
 * only those boxes. Measuring and painting share their fonts, column widths and wrap rules, so a
 * change to one side must be made to the other.
 */
#include "SessionSummaryTableView.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "TextStyles.hpp"

namespace veltrana::app {
namespace {

// A column's preferred width in pixels and the horizontal alignment shared by its title and its
// cells; drawCellText() adds the vertical centring.
struct SummaryColumn {
    int width;
    Qt::Alignment alignment;
};

// Sensor rows: chevron, name, configuration name, IDs (at least this wide,
// wider when the bytes need it), records, parameter count.
constexpr std::array<SummaryColumn, 6> kSensorColumns{{{24, Qt::AlignHCenter},
                                                       {160, Qt::AlignLeading},
                                                       {160, Qt::AlignLeading},
                                                       {60, Qt::AlignHCenter},
                                                       {80, Qt::AlignTrailing},
                                                       {60, Qt::AlignTrailing}}};
// Parameter rows: indent, internal, system and user name, updates, min, max.
constexpr std::array<SummaryColumn, 7> kParameterColumns{{{32, Qt::AlignHCenter},
                                                          {180, Qt::AlignLeading},
                                                          {160, Qt::AlignLeading},
                                                          {140, Qt::AlignLeading},
                                                          {80, Qt::AlignTrailing},
                                                          {100, Qt::AlignTrailing},
                                                          {100, Qt::AlignTrailing}}};
// Index of the IDs column in kSensorColumns, whose width of 60 is a floor and not a fixed size.
constexpr int kIDsColumn = 3;
constexpr int kHeaderPadding = 4;
constexpr int kSensorPadding = 6;
constexpr int kParameterPadding = 4;
constexpr int kDividerHeight = 1;

// The full row width without padding: 544 for the sensor columns and 792 for the parameter
// columns.
template <std::size_t N>
constexpr int columnsWidth(const std::array<SummaryColumn, N>& columns)
{
    int width = 0;
    for (const SummaryColumn& column : columns) width += column.width;
    return width;
}

// How far each column may give up its width when the window is narrow, in
// per cent of its own (their texts wrap); 100 keeps a column whole.
constexpr std::array<int, kSensorColumns.size()> kSensorLeastPercent{100, 50, 50, 100, 100, 100};
// At their least the parameter columns measure 32, 81, 72, 63, 60, 75 and 75, together 458. The
// indent keeps its 32 and takes no part in the shrinking.
constexpr std::array<int, kParameterColumns.size()> kParameterLeastPercent{100, 45, 45, 45, 75, 75, 75};

// The columns for the room there is: their own widths when the row fits,
// else the names (and the values, less) give up width in proportion to
// theirs, down to their least, so the table needs no sideways scroll in
// the smallest window.
template <std::size_t N>
std::array<int, N> fittedColumnWidths(const std::array<SummaryColumn, N>& columns,
                                      const std::array<int, N>& leastPercent, int available)
{
    std::array<int, N> widths{};
    int shrinkable = 0;
    for (std::size_t i = 0; i < N; ++i) {
        widths[i] = columns[i].width;
        if (leastPercent[i] < 100) shrinkable += columns[i].width;
    }
    const int deficit = columnsWidth(columns) - available;
    // A row that fits keeps its own widths. The second test keeps the division below from a zero
    // divisor when no column may shrink.
    if (deficit <= 0 || shrinkable == 0) return widths;
    for (std::size_t i = 0; i < N; ++i) {
        if (leastPercent[i] >= 100) continue;
        const int least = columns[i].width * leastPercent[i] / 100;
        // Each shrinkable column bears a share of the deficit in proportion to its width. With 600
        // pixels for the parameter columns the deficit is 192 and the shrinkable width 760, so the
        // internal name gives up 192 * 180 / 760 = 45 and gets 135, well above its least of 81.
        // Minimum and maximum give up 25 each and land exactly on their least, 75.
        widths[i] = std::max(least, columns[i].width - deficit * columns[i].width / shrinkable);
    }
    return widths;
}

// The available width excludes the padding on both sides. Passing 0 yields every column's least
// width, which relayout() uses to find how narrow the list may become.
std::array<int, kParameterColumns.size()> parameterColumnWidths(int available)
{
    return fittedColumnWidths(kParameterColumns, kParameterLeastPercent, available);
}

std::array<int, kSensorColumns.size()> sensorColumnWidths(int available)
{
    return fittedColumnWidths(kSensorColumns, kSensorLeastPercent, available);
}

int horizontalPadding(const QWidget* widget) { return widget->style()->pixelMetric(QStyle::PM_LayoutLeftMargin); }

// Identifiers have no spaces: they break anywhere rather than run into the
// next cell.
int wrapFlags(const QString& text)
{
    return text.contains(QLatin1Char(' ')) ? Qt::TextWordWrap : Qt::TextWrapAnywhere;
}

// Measures with the same wrap flags that drawCellText() draws with, so a row is as tall as its
// wrapped text. The rectangle's huge height never limits the result, and an empty text still
// counts as one line, which keeps rows without a name from collapsing.
int wrappedHeight(const QFont& font, int width, const QString& text)
{
    if (text.isEmpty()) return QFontMetrics(font).height();
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 1 << 20), wrapFlags(text), text).height();
}

struct SummaryFonts {
    QFont body;
    QFont medium;
    QFont mono;
    QFont header;
};

// Both relayout() and the row painter take their fonts from here, so text is drawn in the font it
// was measured in.
SummaryFonts summaryFonts(const QWidget* widget)
{
    SummaryFonts fonts;
    fonts.body = widget->font();
    fonts.medium = fonts.body;
    fonts.medium.setWeight(QFont::Medium);
    // A font sized in pixels reports a point size of -1, in which case 10 points are used.
    fonts.mono = monospacedFont(fonts.body.pointSizeF() > 0 ? fonts.body.pointSizeF() : 10.0);
    fonts.header = captionFont();
    fonts.header.setWeight(QFont::DemiBold);
    return fonts;
}

// IDs widen their cell instead of wrapping: a text 90 pixels wide gets 90, one of 45 gets the
// column's 60. The same function serves layout and painting, so the minimum width leaves room for
// what is drawn.
int sensorIDsWidth(const SummaryFonts& fonts, const QString& ids)
{
    return std::max(kSensorColumns[kIDsColumn].width, QFontMetrics(fonts.mono).horizontalAdvance(ids));
}

void drawCellText(QPainter& painter, const QRect& cell, const QString& text, const QFont& font, const QColor& color,
                  Qt::Alignment alignment)
{
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(cell, static_cast<int>(alignment | Qt::AlignVCenter) | wrapFlags(text), text);
}

// The disclosure mark of a sensor row, drawn rather than taken from the
// icon theme so that it looks the same everywhere.
void drawChevron(QPainter& painter, const QRect& cell, bool open, const QColor& color)
{
    // The mark has a fixed size around the cell's centre and does not grow with the row: it points
    // down when open and to the right when closed.
    const QPointF c = QRectF(cell).center();
    QPainterPath path;
    if (open) {
        path.moveTo(c.x() - 4.5, c.y() - 2.0);
        path.lineTo(c.x(), c.y() + 2.5);
        path.lineTo(c.x() + 4.5, c.y() - 2.0);
    } else {
        path.moveTo(c.x() - 2.0, c.y() - 4.5);
        path.lineTo(c.x() + 2.5, c.y());
        path.lineTo(c.x() - 2.0, c.y() + 4.5);
    }
    // Saved and restored so that the antialiasing, the thick pen and the brush do not carry over
    // to the drawing that follows.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

// What one paint of the list draws with: its fonts, colours and padding,
// and the three kinds of row.
struct SummaryRowPainter {
    // Holds references and values read from the list at this moment, so it is made anew for each
    // paint and must not outlive the painter. Colours are therefore never older than the current
    // paint.
    SummaryRowPainter(QPainter& painter, const QWidget& list)
        : painter(painter),
          fonts(summaryFonts(&list)),
          padding(horizontalPadding(&list)),
          width(list.width()),
          primary(list.palette().color(QPalette::WindowText)),
          secondary(secondaryTextColor(&list)),
          accent(accentColor(&list)),
          dividerColor(withOpacity(list.palette().color(QPalette::WindowText), 0.15)),
          headerBackground(withOpacity(list.palette().color(QPalette::Base), 0.5))
    {
    }

    // An empty or absent title leaves its column blank but still advances x, so the titles after
    // it stay over their own columns.
    template <class Columns, class Widths>
    void header(int top, int height, const Columns& columns, const Widths& widths,
                const std::vector<QString>& titles) const
    {
        int x = padding;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const QRect cell(x, top, widths[i], height);
            if (i < titles.size() && !titles[i].isEmpty())
                drawCellText(painter, cell, titles[i], fonts.header, secondary, columns[i].alignment);
            x += widths[i];
        }
    }

    void divider(int top) const { painter.fillRect(QRect(0, top, width, kDividerHeight), dividerColor); }

    // The height covers the row's box alone; the divider is drawn just below it, in the one pixel
    // that relayout() leaves between boxes.
    void sensorRow(const SummaryTableRow& row, int top, int height,
                   const std::array<int, kSensorColumns.size()>& sensorWidths) const
    {
        if (row.open) painter.fillRect(QRect(0, top, width, height), withOpacity(accent, 0.05));
        const QRect content(0, top + kSensorPadding, 0, height - 2 * kSensorPadding);
        int x = padding;
        // Each call hands out the next cell and moves x on, so the cells must be asked for from
        // left to right. IDs 90 pixels wide push this row's records and parameter count 30 pixels
        // to the right.
        const auto cell = [&](int cellWidth) {
            const QRect r(x, content.top(), cellWidth, content.height());
            x += cellWidth;
            return r;
        };
        QColor chevron = secondary;
        // A sensor that cannot be opened keeps its mark, only fainter, so the names stay aligned.
        if (!row.canOpen) chevron = withOpacity(chevron, 0.3);
        drawChevron(painter, cell(sensorWidths[0]), row.open, chevron);
        drawCellText(painter, cell(sensorWidths[1]), row.sensorName, fonts.medium, primary,
                     kSensorColumns[1].alignment);
        drawCellText(painter, cell(sensorWidths[2]), row.configName, fonts.mono, secondary,
                     kSensorColumns[2].alignment);
        drawCellText(painter, cell(sensorIDsWidth(fonts, row.sensorIDs)), row.sensorIDs, fonts.mono, secondary,
                     kSensorColumns[3].alignment);
        drawCellText(painter, cell(sensorWidths[4]), row.records, fonts.body, primary,
                     kSensorColumns[4].alignment);
        drawCellText(painter, cell(sensorWidths[5]), row.parameterCount, fonts.body, secondary,
                     kSensorColumns[5].alignment);
        divider(top + height);
    }

    void parameterRow(const SummaryTableRow& row, int boxTop, int boxHeight,
                      const std::array<int, 7>& parameterWidths) const
    {
        painter.fillRect(QRect(0, boxTop, width, boxHeight), withOpacity(accent, 0.03));
        const int top = boxTop + kParameterPadding;
        const int height = boxHeight - 2 * kParameterPadding;
        // Starts past the indent column, which stays empty. As in the sensor row, cell() moves x
        // along, so columns 1 to 6 must be drawn in that order.
        int x = padding + parameterWidths[0];
        const auto cell = [&](std::size_t column) {
            const QRect r(x, top, parameterWidths[column], height);
            x += parameterWidths[column];
            return r;
        };
        // Absent values are set apart by the secondary colour alone; their text is drawn as it
        // comes.
        const auto valueColor = [&](const SummaryValueCell& value) { return value.absent ? secondary : primary; };
        drawCellText(painter, cell(1), row.internalName, fonts.mono, primary, kParameterColumns[1].alignment);
        drawCellText(painter, cell(2), row.systemName, fonts.mono, secondary, kParameterColumns[2].alignment);
        drawCellText(painter, cell(3), row.userName, fonts.body, accent, kParameterColumns[3].alignment);
        drawCellText(painter, cell(4), row.updates.text, fonts.mono, valueColor(row.updates),
                     kParameterColumns[4].alignment);
        drawCellText(painter, cell(5), row.minimum.text, fonts.mono, valueColor(row.minimum),
                     kParameterColumns[5].alignment);
        drawCellText(painter, cell(6), row.maximum.text, fonts.mono, valueColor(row.maximum),
                     kParameterColumns[6].alignment);
        divider(boxTop + boxHeight);
    }

    QPainter& painter;
    const SummaryFonts fonts;
    const int padding;
    const int width;
    const QColor primary;
    const QColor secondary;
    const QColor accent;
    const QColor dividerColor;
    const QColor headerBackground;
};

}  // namespace

// ---- Counts row ----

SummaryCountsRow::SummaryCountsRow(bool withTitle, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    const int padding = horizontalPadding(this);
    row->setContentsMargins(padding, 8, padding, 8);
    row->setSpacing(24);
    const QColor secondary = secondaryTextColor(this);
    if (withTitle) {
        title_ = new QLabel(this);
        title_->setObjectName(QStringLiteral("summaryTitle"));
        title_->setFont(headlineFont());
        setTextColor(title_, secondary);
        row->addWidget(title_);
    }
    records_ = addCount(row, QStringLiteral("doc.plaintext"));
    sensors_ = addCount(row, QStringLiteral("sensor"));
    parameters_ = addCount(row, QStringLiteral("list.bullet"));
    row->addStretch(1);
}

// Adds one symbol with a text beside it and returns the text label, still empty, for setCounts()
// to fill. The labels belong to the item widget and the item to this row, so nothing here needs
// deleting.
QLabel* SummaryCountsRow::addCount(QHBoxLayout* row, const QString& symbol)
{
    auto* item = new QWidget(this);
    auto* itemRow = new QHBoxLayout(item);
    itemRow->setContentsMargins(0, 0, 0, 0);
    itemRow->setSpacing(4);
    const QFont font = subheadlineFont();
    const int side = QFontMetrics(font).height();
    auto* icon = new QLabel(item);
    // The icon is as high as a line of its text, and the disabled variant of the symbol gives it a
    // muted look beside the secondary text colour.
    icon->setPixmap(symbolIcon(symbol).pixmap(side, side, QIcon::Disabled));
    auto* text = new QLabel(item);
    text->setFont(font);
    setTextColor(text, secondaryTextColor(this));
    itemRow->addWidget(icon);
    itemRow->addWidget(text);
    row->addWidget(item);
    return text;
}

void SummaryCountsRow::setCounts(const SummaryCountsTexts& counts, const QString& title)
{
    // Without a title label, which exists only when the row was built with one, the given title is
    // ignored.
    if (title_) title_->setText(title);
    records_->setText(counts.records);
    sensors_->setText(counts.sensors);
    parameters_->setText(counts.parameters);
}

// ---- Sensor list ----

SummarySensorList::SummarySensorList(ExpandedSensors& expanded, QWidget* parent) : QWidget(parent), expanded_(expanded)
{
    setObjectName(QStringLiteral("summarySensorList"));
    // The list's height is set by its rows, so it does not stretch; spare height goes to the space
    // the table view adds beneath it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    relayout();
}

// The open sensors are not touched here, so sensors in the set open again if the new summary holds
// them. Summary and rows must change together, because a row's sensorIndex points into
// summary_.sensors.
void SummarySensorList::setSummary(const SessionDataSummary& summary)
{
    summary_ = summary;
    refresh();
}

void SummarySensorList::refresh()
{
    rows_ = summaryTableRows(summary_, expanded_);
    // Must follow the new rows_ at once: painting looks up boxes_ by the index of a row, so the
    // two have to be equally long. The update() is needed even if the size stays the same, as the
    // texts may differ.
    relayout();
    update();
}

QRect SummarySensorList::headerRect() const { return {0, 0, width(), headerHeight_}; }

// The row's box without the divider under it; an index outside the present rows gives an empty
// rectangle.
QRect SummarySensorList::rowRect(int row) const
{
    if (row < 0 || row >= static_cast<int>(boxes_.size())) return {};
    const RowBox& box = boxes_[static_cast<std::size_t>(row)];
    return {0, box.top, width(), box.height};
}

// The one place where the geometry is computed. It has to run again whenever the rows, the width,
// the font or the style change, since wrapped heights depend on all of them.
void SummarySensorList::relayout()
{
    const SummaryFonts fonts = summaryFonts(this);
    const int padding = horizontalPadding(this);
    headerHeight_ = QFontMetrics(fonts.header).height() + 2 * kHeaderPadding;
    parameterWidths_ = parameterColumnWidths(width() - 2 * padding);
    sensorWidths_ = sensorColumnWidths(width() - 2 * padding);
    // Summed from the least widths, 458 for parameters and 384 for sensors, and not from the
    // current ones. Otherwise the minimum width would hold the list at its present size and the
    // columns could never shrink with the window.
    int leastParameterWidth = 0;
    for (int w : parameterColumnWidths(0)) leastParameterWidth += w;
    int leastSensorWidth = 0;
    for (int w : sensorColumnWidths(0)) leastSensorWidth += w;
    int y = headerHeight_ + kDividerHeight;
    int contentWidth = leastSensorWidth;
    boxes_.clear();
    boxes_.reserve(rows_.size());
    for (const SummaryTableRow& row : rows_) {
        int height = 0;
        switch (row.kind) {
        case SummaryTableRow::Kind::sensor: {
            const int textHeight = std::max({wrappedHeight(fonts.medium, sensorWidths_[1], row.sensorName),
                                             wrappedHeight(fonts.mono, sensorWidths_[2], row.configName),
                                             QFontMetrics(fonts.mono).height(), QFontMetrics(fonts.body).height()});
            height = textHeight + 2 * kSensorPadding;
            // Only the IDs can push a sensor row beyond its least width: with IDs 90 pixels wide
            // it becomes 384 - 60 + 90 = 414. The widest row decides for the whole list.
            contentWidth = std::max(contentWidth, leastSensorWidth - kSensorColumns[kIDsColumn].width +
                                                      sensorIDsWidth(fonts, row.sensorIDs));
            break;
        }
        case SummaryTableRow::Kind::parameterHeader:
            height = headerHeight_;
            // Counted at the header row, so the parameter columns claim their least width only
            // while some sensor is open.
            contentWidth = std::max(contentWidth, leastParameterWidth);
            break;
        case SummaryTableRow::Kind::parameter: {
            const int textHeight = std::max({wrappedHeight(fonts.mono, parameterWidths_[1], row.internalName),
                                             wrappedHeight(fonts.mono, parameterWidths_[2], row.systemName),
                                             wrappedHeight(fonts.body, parameterWidths_[3], row.userName),
                                             wrappedHeight(fonts.mono, parameterWidths_[5], row.minimum.text),
                                             wrappedHeight(fonts.mono, parameterWidths_[6], row.maximum.text)});
            height = textHeight + 2 * kParameterPadding;
            break;
        }
        }
        // With a header 22 high, the first row starts at 23. A sensor row 29 high then ends at 52,
        // its divider takes that pixel, and the next box starts at 53. If that is a parameter
        // header, it ends at 75 and its first parameter starts right there.
        boxes_.push_back({y, height});
        y += height;
        // The parameter header runs straight into its first row.
        if (row.kind != SummaryTableRow::Kind::parameterHeader) y += kDividerHeight;
    }
    // In the resizable scroll area this minimum decides when scroll bars are needed: sideways only
    // if the view is narrower than the least content, downwards once the rows exceed its height.
    setMinimumSize(contentWidth + 2 * padding, y);
    updateGeometry();
}

// Only the height of the point counts, so a click anywhere across a row finds it. The header, the
// divider pixels between boxes and the space below the last row give -1.
int SummarySensorList::rowAt(int y) const
{
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        if (y >= boxes_[i].top && y < boxes_[i].top + boxes_[i].height) return static_cast<int>(i);
    }
    return -1;
}

void SummarySensorList::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    const SummaryRowPainter paint(painter, *this);
    if (dirty.top() < headerHeight_ + kDividerHeight) {
        paint.header(0, headerHeight_, kSensorColumns, sensorWidths_,
                     {QString(), QStringLiteral("Sensor"), QStringLiteral("Config Name"), QStringLiteral("ID"),
                      QStringLiteral("Records"), QStringLiteral("Params")});
        paint.divider(headerHeight_);
    }

    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const SummaryTableRow& row = rows_[i];
        const RowBox& box = boxes_[i];
        // The divider belongs to the row above it, so the area tested is one pixel taller than the
        // box; without that, a repaint of just that pixel would leave the line out.
        const QRect area(0, box.top, width(), box.height + kDividerHeight);
        if (!area.intersects(dirty)) continue;
        switch (row.kind) {
        case SummaryTableRow::Kind::sensor: paint.sensorRow(row, box.top, box.height, sensorWidths_); break;
        case SummaryTableRow::Kind::parameterHeader:
            painter.fillRect(QRect(0, box.top, width(), box.height), paint.headerBackground);
            paint.header(box.top, headerHeight_, kParameterColumns, parameterWidths_,
                         {QString(), QStringLiteral("Internal Name"), QStringLiteral("System Name"),
                          QStringLiteral("User Name"), QStringLiteral("Updates"), QStringLiteral("Min"),
                          QStringLiteral("Max")});
            break;
        case SummaryTableRow::Kind::parameter: paint.parameterRow(row, box.top, box.height, parameterWidths_); break;
        }
    }
}

void SummarySensorList::mousePressEvent(QMouseEvent* event)
{
    // Remembers the row under a left press; another button clears it, so that its release cannot
    // complete a click.
    pressedRow_ = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint().y()) : -1;
    event->accept();
}

void SummarySensorList::mouseReleaseEvent(QMouseEvent* event)
{
    const int row = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint().y()) : -1;
    const int pressed = std::exchange(pressedRow_, -1);
    event->accept();
    // A click counts only if press and release fall on the same row, so dragging off a row cancels
    // it. The row comes from the present boxes, so the index is valid even if the summary changed
    // in between.
    if (row < 0 || row != pressed) return;
    const SummaryTableRow& clicked = rows_[static_cast<std::size_t>(row)];
    if (clicked.kind != SummaryTableRow::Kind::sensor) return;
    // The set belongs to the caller and is changed in place. A false result ends the click with
    // neither a rebuild nor a signal.
    if (!toggleExpandedSensor(expanded_, summary_.sensors[static_cast<std::size_t>(clicked.sensorIndex)])) return;
    // Replaces rows_, so clicked must not be used after this. The signal comes last, so receivers
    // find the new rows and boxes in place.
    refresh();
    emit expandedSensorsChanged();
}

// relayout() sets a new minimum height, which can itself resize the list; reacting to the width
// alone keeps that from starting another round.
void SummarySensorList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The parameter columns, and so the wrapped rows' heights, follow the width.
    if (event->size().width() != event->oldSize().width()) relayout();
}

// A font change alters the text heights and a style change the padding, neither of which needs to
// come with a resize.
void SummarySensorList::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) relayout();
}

// ---- Table view ----

SessionSummaryTableView::SessionSummaryTableView(ExpandedSensors& expanded, bool withCountsRow, QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("summaryTableView"));
    setFrameShape(QFrame::NoFrame);
    // The content follows the width of the view, and through that the list refits its columns. The
    // scroll bar stays on, so opening a sensor does not narrow the view and shift the columns.
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // This counts row is part of the scrolled content and moves away with the list. It has no
    // title label, so setSummary() passes none.
    if (withCountsRow) {
        counts_ = new SummaryCountsRow(false, content);
        column->addWidget(counts_);
        column->addWidget(makeDivider(content));
    }
    list_ = new SummarySensorList(expanded, content);
    column->addWidget(list_);
    column->addStretch(1);
    // The content was made without a parent; the scroll area takes ownership of it here, once its
    // layout is complete.
    setWidget(content);
}

void SessionSummaryTableView::setSummary(const SessionDataSummary& summary)
{
    if (counts_) counts_->setCounts(summaryCountsTexts(summary));
    list_->setSummary(summary);
}

}  // namespace veltrana::app
