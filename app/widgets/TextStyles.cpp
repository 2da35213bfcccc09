/*
 * Builds fonts and colours for widget text from the application's current font, the widget's
 * palette and a few fixed colour values. The proportional fonts share one helper that shifts the
 * application font's size by some points, while the fixed-pitch font takes its size from the
 * caller. Nothing is cached, so a call made after the application font changes uses the new size.
 */
#include "TextStyles.hpp"

#include "StatusBarControls.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

namespace veltrana::app {
namespace {

QFont scaled(qreal delta, bool bold = false)
{
    QFont font = QApplication::font();
    // pointSizeF() is -1 for a font sized in pixels, so 10 points stand in. The floor of 6 then
    // holds for small styles: 7 points with a delta of -3 gives 6, not 4.
    const qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    font.setPointSizeF(std::max<qreal>(6.0, size + delta));
    font.setBold(bold);
    return font;
}

}  // namespace

QFont headlineFont() { return scaled(0, true); }
QFont titleFont() { return scaled(8); }
QFont title2Font() { return scaled(5); }
QFont captionFont() { return scaled(-2); }
QFont caption2Font() { return scaled(-3); }

QFont monospacedFont(qreal pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(pointSize);
    return font;
}

QColor accentColor(const QWidget* widget) { return widget->palette().color(QPalette::Highlight); }
QColor modifiedColor() { return QColor(255, 149, 0); }
QColor enabledColor() { return QColor(52, 168, 83); }
QColor errorColor() { return QColor(220, 38, 38); }

QColor namedTextColor(const QString& name, const QWidget* widget)
{
    if (name == QLatin1String("secondary")) return secondaryTextColor(widget);
    if (name == QLatin1String("orange")) return QColor(0xF0, 0x8C, 0x00);
    if (name == QLatin1String("yellow")) return QColor(0xF5, 0xC2, 0x11);
    if (name == QLatin1String("blue")) return QColor(0x1E, 0x78, 0xE6);
    if (name == QLatin1String("green")) return QColor(0x2E, 0xA0, 0x43);
    if (name == QLatin1String("purple")) return QColor(0x8E, 0x44, 0xC8);
    return widget ? widget->palette().color(QPalette::Text) : QColor(Qt::black);
}

QColor withOpacity(QColor color, qreal opacity)
{
    // Scales the alpha the colour already has: 0.5 on a half-transparent colour leaves about 0.25.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

}  // namespace veltrana::app
