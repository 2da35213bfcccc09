#include "GridColumnHeader.hpp"

#include <QPainter>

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
    size.setHeight(fontMetrics().height() + 2 * kGridHeaderPaddingY);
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
    painter->drawRect(QRectF(rect).adjusted(0.25, 0.25, -0.25, -0.25));

    const QString title = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                                  : QString();
    const QRect content = rect.adjusted(kGridHeaderPaddingX, kGridHeaderPaddingY, -kGridHeaderPaddingX,
                                        -kGridHeaderPaddingY);
    const bool sorted = sortSection_ == logicalIndex;
    const QFont chevronFont = caption2Font();
    const int chevronSize = QFontMetrics(chevronFont).height();
    const int titleRoom = content.width() - (sorted ? chevronSize + kGridChevronSpacing : 0);
    const QString shown = fontMetrics().elidedText(title, Qt::ElideRight, std::max(titleRoom, 0));
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(content, Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (sorted) {
        const int x = content.left() + fontMetrics().horizontalAdvance(shown) + kGridChevronSpacing;
        const QRect iconRect(x, content.center().y() - chevronSize / 2, chevronSize, chevronSize);
        symbolIcon(ascending_ ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"))
            .paint(painter, iconRect, Qt::AlignCenter, QIcon::Disabled);
    }
    painter->restore();
}

}  // namespace veltrana::app
