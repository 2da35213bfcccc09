/*
 * Paints the header sections of the grid itself, with a title of up to two lines and a chevron on
 * the sorted one. The sort state is handed in from outside and kept for painting; a click is
 * merely reported through the base class's signal, and no sorting happens here. The height asked
 * for in sectionSizeFromContents and the padding used in paintSection rest on the same constants
 * and must stay in step.
 */
#include "GridColumnHeader.hpp"

#include <QPainter>

#include <algorithm>

#include "SymbolIcon.hpp"
#include "TextStyles.hpp"

namespace veltrana::app {

namespace {
constexpr int kGridHeaderPaddingX = 8;
constexpr int kGridHeaderPaddingY = 6;
constexpr int kGridChevronSpacing = 2;
}  // namespace

GridColumnHeader::GridColumnHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    // The built-in indicator stays off because paintSection draws its own chevron.
    setSortIndicatorShown(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setMinimumSectionSize(kMinimumWidth);
    setDefaultSectionSize(kDefaultWidth);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void GridColumnHeader::setSortState(std::optional<int> section, bool ascending)
{
    sortSection_ = section;
    ascending_ = ascending;
    viewport()->update();
}

int GridColumnHeader::defaultWidth(const QString& columnId)
{
    return columnId == QLatin1String("Time") ? kTimeWidth : kDefaultWidth;
}

QSize GridColumnHeader::sectionSizeFromContents(int logicalIndex) const
{
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    // Two lines, so a long title wraps rather than losing its unit.
    size.setHeight(2 * fontMetrics().height() + 2 * kGridHeaderPaddingY);
    return size;
}

void GridColumnHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid()) return;
    painter->save();
    painter->fillRect(rect, palette().color(QPalette::Button));
    QPen border(palette().color(QPalette::Mid));
    border.setWidthF(0.5);
    painter->setPen(border);
    // The inset is half the pen's width, which keeps the stroke inside the section.
    painter->drawRect(QRectF(rect).adjusted(0.25, 0.25, -0.25, -0.25));

    const QString title = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                                  : QString();
    const QRect content = rect.adjusted(kGridHeaderPaddingX, kGridHeaderPaddingY, -kGridHeaderPaddingX,
                                        -kGridHeaderPaddingY);
    // An empty optional compares unequal to any index, so without a sort no section gets a
    // chevron.
    const bool sorted = sortSection_ == logicalIndex;
    const QFont chevronFont = caption2Font();
    const int chevronSize = QFontMetrics(chevronFont).height();
    // A section 120 px wide leaves 104 px inside the padding. When it is sorted and the chevron
    // measures 12 px, 104 - (12 + 2) = 90 px remain for the title. A very narrow section gives 0,
    // not a negative width.
    const int titleRoom = std::max(content.width() - (sorted ? chevronSize + kGridChevronSpacing : 0), 0);
    const QRect titleRect(content.left(), content.top(), titleRoom, content.height());
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
    const QFontMetrics metrics = fontMetrics();
    QString shown = title;
    const QRect needed = metrics.boundingRect(titleRect, flags, title);
    if (needed.width() > titleRoom || needed.height() > titleRect.height()) {
        // Too long for two lines: the name gives way, the unit stays whole
        // on its own line, since a value is unreadable without it.
        const qsizetype unitStart = title.lastIndexOf(QLatin1String(" ("));
        // "Ground Speed (km/h)" splits at 12 into "Ground Speed" and "(km/h)". A title without a
        // closing bracket at its end, or with nothing before the bracket, is shortened as a whole.
        const bool hasUnit = unitStart > 0 && title.endsWith(QLatin1Char(')'));
        const QString name = hasUnit ? title.left(unitStart) : title;
        shown = metrics.elidedText(name, Qt::ElideRight, titleRoom);
        if (hasUnit) shown += QLatin1Char('\n') + metrics.elidedText(title.mid(unitStart + 1), Qt::ElideRight, titleRoom);
    }
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(titleRect, flags, shown);
    if (sorted) {
        // QRect::right() is the last pixel inside the rectangle, hence the + 1: with right at 111
        // and a size of 12, the icon covers 100 to 111.
        const int x = content.right() - chevronSize + 1;
        const QRect iconRect(x, content.center().y() - chevronSize / 2, chevronSize, chevronSize);
        symbolIcon(ascending_ ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"))
            .paint(painter, iconRect, Qt::AlignCenter, QIcon::Disabled);
    }
    painter->restore();
}

}  // namespace veltrana::app
