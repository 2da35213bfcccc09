/*
 * Paints a library table cell in one of three forms, tried in this order: a centred symbol, a
 * badge pill, or plain elided text. The first form that applies ends the painting, so a cell with
 * a symbol shows no text. paint() and sizeHint() read the same badge and caption roles and must
 * agree on font and padding, or badge text is cut short.
 */
#include "LibraryCellDelegate.hpp"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "TextStyles.hpp"
#include "model/settings/LibrarySettings.hpp"

namespace veltrana::app {
namespace {

QFont libraryCaptionFont(const QFont& base)
{
    QFont font = base;
    // Expects a font sized in points: 10 pt becomes 8.5 pt. A font set in pixels reports -1 as its
    // point size.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

}  // namespace

QColor LibraryCellDelegate::namedColor(const QString& name, const QWidget* widget)
{
    return namedTextColor(name, widget);
}

void LibraryCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QWidget* widget = option.widget;
    const QString symbol = index.data(librarySymbolRole).toString();
    const QString colorName = index.data(libraryColorRole).toString();
    const QString badge = index.data(libraryBadgeRole).toString();
    const bool caption = index.data(libraryCaptionRole).toBool();
    const QColor color = namedColor(colorName, widget);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!symbol.isEmpty()) {
        const int side = 14;
        const QRect box(option.rect.center().x() - side / 2, option.rect.center().y() - side / 2, side, side);
        if (symbol.startsWith(QLatin1String("star"))) {
            const QPainterPath star = starShapePath(box);
            if (symbol == QLatin1String("star.fill")) painter->fillPath(star, color);
            else painter->strokePath(star, QPen(color, 1.2));
        } else {
            QPixmap pixmap = symbolIcon(symbol).pixmap(side, side);
            if (!pixmap.isNull()) {
                QPainter tint(&pixmap);
                // SourceIn keeps the symbol's alpha and replaces its colour, so the shape is
                // tinted and the clear parts stay clear.
                tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
                tint.fillRect(pixmap.rect(), color);
                tint.end();
                painter->drawPixmap(box, pixmap);
            }
        }
        painter->restore();
        return;
    }

    const QString text = index.data(Qt::DisplayRole).toString();
    const QFont font = caption ? libraryCaptionFont(option.font) : option.font;
    painter->setFont(font);
    const QRect area = option.rect.adjusted(6, 0, -6, 0);
    if (!badge.isEmpty()) {
        const QFontMetrics metrics(font);
        // The 12 is 6 px of padding at both ends of the text. A 50 px text in a 100 px cell has an
        // area of 88 and a pill of 62; in a 60 px cell the pill stops at 48 and the text is elided
        // to 36.
        const int width = std::min(metrics.horizontalAdvance(text) + 12, area.width());
        const QRect pill(area.left(), option.rect.center().y() - (metrics.height() + 2) / 2, width,
                         metrics.height() + 2);
        // The badge role names the colour of the pill, drawn at 15% opacity. The colour role plays
        // no part in this form.
        QColor fill = namedColor(badge, widget);
        fill.setAlphaF(0.15);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(pill, 4, 4);
        painter->setPen(widget ? widget->palette().color(QPalette::Text) : QColor(Qt::black));
        painter->drawText(pill.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(text, Qt::ElideRight, pill.width() - 12));
        painter->restore();
        return;
    }
    painter->setPen(color);
    const QFontMetrics metrics(font);
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(text, Qt::ElideRight, area.width()));
    painter->restore();
}

QSize LibraryCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), 24));
    // A badge is drawn as a pill inside the cell's insets: both paddings count.
    if (!index.data(libraryBadgeRole).toString().isEmpty()) {
        const QFont font = index.data(libraryCaptionRole).toBool() ? libraryCaptionFont(option.font) : option.font;
        // Must match paint(): 12 px of cell insets plus 12 px of pill padding. A 50 px text asks
        // for 74, which leaves a pill of 62, just enough to show it whole.
        size.setWidth(QFontMetrics(font).horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 24);
    }
    return size;
}

}  // namespace veltrana::app
