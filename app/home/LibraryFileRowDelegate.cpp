/*
 * Paints one row of the file list by hand: the type symbol at the left, the title texts and an
 * optional badge above a caption line, and a check at the right of an active row. paint() takes
 * the row's contents from LibraryFileListModel directly and leaves only the background to the
 * style. sizeHint() works out the height from the same font helpers and spacing constants that
 * paint() uses, so the two have to change together.
 */
#include "LibraryFileRowDelegate.hpp"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "TextStyles.hpp"
#include "model/home/LibraryFileRow.hpp"

namespace veltrana::app {
namespace {

constexpr int kInset = 8;           // the list's inset around each row's content
constexpr int kVerticalPadding = 2;
constexpr int kSymbolFrame = 20;
constexpr int kSpacing = 12;
constexpr int kLineSpacing = 2;
constexpr int kCheckSize = 16;

QFont rowTitleFont(const QFont& base, bool active)
{
    QFont font = base;
    font.setWeight(active ? QFont::DemiBold : QFont::Normal);
    return font;
}

QFont rowCaptionFont(const QFont& base)
{
    QFont font = base;
    // Two points below the base, so 10 pt gives 8 pt. The base has to be sized in points, as a
    // font sized in pixels has no point size to start from.
    font.setPointSizeF(base.pointSizeF() - 2);
    return font;
}

QFont rowBadgeFont(const QFont& base)
{
    QFont font = rowCaptionFont(base);
    font.setWeight(QFont::Medium);
    return font;
}

// The symbol drawn in one colour, whatever colours the theme's icon has.
QPixmap tintedSymbol(const QString& symbol, const QColor& color, int size, qreal ratio)
{
    QPixmap source = symbolIcon(symbol).pixmap(QSize(size, size), ratio);
    // A painter cannot draw on a null pixmap; the caller checks for null again and leaves the
    // symbol out.
    if (source.isNull()) return source;
    QPainter painter(&source);
    // SourceIn keeps the alpha of what is already there and replaces its colour, so the fill takes
    // the shape of the symbol.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // size() counts device pixels while the painter works in logical ones. At a ratio of 2 a 16 px
    // symbol gets a 32 × 32 rectangle, which still covers all of it, and the excess is clipped.
    painter.fillRect(QRect(QPoint(0, 0), source.size()), color);
    return source;
}

void paintCheck(QPainter* painter, const QRectF& box, const QColor& color)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawEllipse(box);
    QPainterPath tick;
    // The points are fractions of the box, so the tick scales with it: in a 16 px box at the
    // origin it runs from (4.48, 8.32) through (7.04, 10.88) to (11.68, 5.6).
    tick.moveTo(box.left() + box.width() * 0.28, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.68);
    tick.lineTo(box.left() + box.width() * 0.73, box.top() + box.height() * 0.35);
    painter->setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(tick);
}

}  // namespace

QSize LibraryFileRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Measured in the heavier weight of an active row for all rows, so a row keeps its height when
    // it becomes active.
    const QFontMetrics title(rowTitleFont(option.font, true));
    const QFontMetrics caption(rowCaptionFont(option.font));
    // With a title line of 17 px and a caption of 14 px the row is 4 + 17 + 2 + 14 + 8 = 45 px
    // high. paint() centres the 33 px text block in the 41 px between the paddings.
    const int height = 2 * kVerticalPadding + title.height() + kLineSpacing + caption.height() + kInset;
    // Asks for 168 px, 120 of them for text, whatever the titles are; paint() shortens titles to
    // the real width.
    return {kInset * 2 + kSymbolFrame + kSpacing + 120, height};
}

void LibraryFileRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    // The view has to use the list model itself: with a proxy model in between the cast fails and
    // the row stays unpainted.
    const auto* model = qobject_cast<const LibraryFileListModel*>(index.model());
    if (!model) return;
    const LibraryFileRow& row = model->fileRow(index.row());
    const QWidget* widget = option.widget;

    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    // The view hands the same painter to other rows, so pen, brush, font and render hints are put
    // back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect content = option.rect.adjusted(kInset, kVerticalPadding, -kInset, -kVerticalPadding);

    // Type symbol, centred in its frame.
    const int symbolSize = 16;
    const QPixmap symbol = tintedSymbol(row.symbol, namedTextColor(row.symbolColor, widget), symbolSize,
                                        painter->device()->devicePixelRatioF());
    if (!symbol.isNull()) {
        const QPoint topLeft(content.left() + (kSymbolFrame - symbolSize) / 2,
                             content.center().y() - symbolSize / 2);
        painter->drawPixmap(QRect(topLeft, QSize(symbolSize, symbolSize)), symbol);
    }

    const int textLeft = content.left() + kSymbolFrame + kSpacing;
    // Only an active row gives up 28 px for the check and its gap; other rows use the full width.
    const int textRight = content.right() - (row.isActive ? kCheckSize + kSpacing : 0);
    const QFont titleFont = rowTitleFont(option.font, row.isActive);
    const QFont captionFont = rowCaptionFont(option.font);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics captionMetrics(captionFont);
    const int blockHeight = titleMetrics.height() + kLineSpacing + captionMetrics.height();
    const int top = content.center().y() - blockHeight / 2;

    // First line: the texts 6 px apart, then the badge.
    const QColor titleColor = row.isActive ? accentColor(widget) : option.palette.color(QPalette::Text);
    painter->setFont(titleFont);
    painter->setPen(titleColor);
    int x = textLeft;
    const QRect titleLine(textLeft, top, textRight - textLeft, titleMetrics.height());
    for (const QString& text : row.titleTexts) {
        // Each text gets what the earlier ones left. From 40 to 240, a first text 100 px wide puts
        // the next at 146 with 94 px to fill. Cutting in the middle keeps both the start and the
        // end of a name readable.
        const QString shown = titleMetrics.elidedText(text, Qt::ElideMiddle, std::max(textRight - x, 0));
        painter->drawText(QRect(x, titleLine.top(), textRight - x, titleLine.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += titleMetrics.horizontalAdvance(shown) + 6;
    }
    if (row.badge) {
        const QFont badgeFont = rowBadgeFont(option.font);
        const QFontMetrics badgeMetrics(badgeFont);
        const QColor purple = namedTextColor(QStringLiteral("purple"), widget);
        // x already stands 6 px after the last text. The badge adds 6 px at each side and 1 px
        // above and below, so a 40 px text with a 14 px line gets a 52 × 16 box.
        const QRectF badge(x, titleLine.center().y() - (badgeMetrics.height() + 2) / 2.0,
                           badgeMetrics.horizontalAdvance(*row.badge) + 12, badgeMetrics.height() + 2);
        painter->setPen(Qt::NoPen);
        painter->setBrush(withOpacity(purple, 0.15));
        painter->drawRoundedRect(badge, 4, 4);
        painter->setFont(badgeFont);
        painter->setPen(purple);
        painter->drawText(badge, Qt::AlignCenter, *row.badge);
    }

    // Second line: format and size, caption-sized, secondary.
    painter->setFont(captionFont);
    painter->setPen(secondaryTextColor(widget));
    const int captionTop = top + titleMetrics.height() + kLineSpacing;
    painter->drawText(QRect(textLeft, captionTop, textRight - textLeft, captionMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, row.formatLabel);
    // Starts 8 px after the format label, whose width varies, so sizes do not line up from row to
    // row.
    const int sizeLeft = textLeft + captionMetrics.horizontalAdvance(row.formatLabel) + 8;
    painter->drawText(QRect(sizeLeft, captionTop, std::max(textRight - sizeLeft, 0), captionMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, row.sizeText);

    if (row.isActive) {
        // Lies in the strip that textRight kept free, 12 px away from the end of the text area.
        const QRectF check(content.right() - kCheckSize, content.center().y() - kCheckSize / 2.0, kCheckSize,
                           kCheckSize);
        paintCheck(painter, check, namedTextColor(QStringLiteral("green"), widget));
    }
    painter->restore();
}

}  // namespace veltrana::app
