/*
 * Maps colour roles to concrete colours and draws a small set of named symbols from plain lines,
 * ellipses and paths, so no icon files or icon fonts are needed. The drawing routine works in
 * fractions of a square fitted into the target rectangle, which lets one set of coordinates serve
 * every size. The pixmap function is a thin wrapper that prepares a transparent surface and hands
 * it to that same routine, so both ways of showing a symbol look alike.
 */
#include "TelemetryHomeStyle.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "StatusBarControls.hpp"
#include "TextStyles.hpp"

namespace veltrana::app {

QColor telemetryHomeColor(HomeColor color, const QWidget* widget)
{
    // Three roles depend on the widget, so their colours must be asked for again after its palette
    // changes; the other four take no widget at all.
    switch (color) {
    case HomeColor::primary: return widget->palette().color(QPalette::WindowText);
    case HomeColor::secondary: return secondaryTextColor(widget);
    case HomeColor::accent: return accentColor(widget);
    case HomeColor::green: return enabledColor();
    case HomeColor::red: return errorColor();
    case HomeColor::orange: return modifiedColor();
    case HomeColor::blue: return QColor(0, 122, 255);
    }
    // Reached only by a value that matches no case above; it then reads as primary text.
    return widget->palette().color(QPalette::WindowText);
}

void paintTelemetryHomeSymbol(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& color)
{
    const qreal side = std::min(rect.width(), rect.height());
    // The largest centred square: a 40 by 20 rectangle at the origin gives side 20 and a box
    // starting at x = 10, so symbols are never stretched.
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // Lines thicken with the symbol but stay visible when it is small: side 18 gives 2.0, while
    // side 9 would give 1.0 and is raised to 1.2.
    const qreal stroke = std::max<qreal>(1.2, side / 9.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Turns fractions of the box into painter coordinates; in a 20-wide box at the origin, at(0.5,
    // 0.3) is (10, 6).
    const auto at = [&](qreal fx, qreal fy) { return QPointF(box.left() + fx * side, box.top() + fy * side); };
    QPen markPen(Qt::white, stroke * 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

    if (symbol == QLatin1String("checkmark.circle.fill") || symbol == QLatin1String("xmark.circle.fill") ||
        symbol == QLatin1String("info.circle.fill")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(markPen);
        painter.setBrush(Qt::NoBrush);
        if (symbol.startsWith(QLatin1String("checkmark"))) {
            painter.drawPolyline(QPolygonF{at(0.28, 0.52), at(0.44, 0.68), at(0.72, 0.34)});
        } else if (symbol.startsWith(QLatin1String("xmark"))) {
            painter.drawLine(at(0.33, 0.33), at(0.67, 0.67));
            painter.drawLine(at(0.67, 0.33), at(0.33, 0.67));
        } else {
            painter.drawLine(at(0.5, 0.46), at(0.5, 0.72));
            // A point drawn with a round-capped pen comes out as a dot as wide as the pen, which
            // makes the dot of the "i".
            painter.drawPoint(at(0.5, 0.3));
        }
    } else if (symbol == QLatin1String("info.circle")) {
        painter.setPen(QPen(color, stroke));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so insetting by half the stroke keeps the ring's outer
        // edge inside the box.
        painter.drawEllipse(box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
        painter.setPen(QPen(color, stroke * 1.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(at(0.5, 0.46), at(0.5, 0.72));
        painter.drawPoint(at(0.5, 0.3));
    } else if (symbol == QLatin1String("checkmark.square.fill")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), side * 0.2, side * 0.2);
        painter.setPen(markPen);
        painter.drawPolyline(QPolygonF{at(0.26, 0.52), at(0.43, 0.69), at(0.74, 0.33)});
    } else if (symbol == QLatin1String("square")) {
        painter.setPen(QPen(color, stroke));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(stroke, stroke, -stroke, -stroke), side * 0.18, side * 0.18);
    } else if (symbol == QLatin1String("exclamationmark.triangle.fill")) {
        QPainterPath triangle;
        triangle.moveTo(at(0.5, 0.06));
        triangle.lineTo(at(0.96, 0.9));
        triangle.lineTo(at(0.04, 0.9));
        triangle.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(triangle);
        painter.setPen(markPen);
        painter.drawLine(at(0.5, 0.36), at(0.5, 0.6));
        painter.drawPoint(at(0.5, 0.76));
    }
    // Gives the caller back its own pen, brush and render hints, also when no branch matched.
    painter.restore();
}

QPixmap telemetryHomeSymbolPixmap(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio)
{
    // Size is in logical units: 16 at a ratio of 2 allocates 32 by 32 pixels, and the ratio set
    // next lets the painter keep drawing in a 16 by 16 space.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined, so it must be cleared before the symbol is painted
    // over it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintTelemetryHomeSymbol(painter, QRectF(0, 0, size, size), symbol, color);
    return pixmap;
}

}  // namespace veltrana::app
