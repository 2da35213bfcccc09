#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include "model/home/HomeColor.hpp"

class QPainter;
class QWidget;

namespace veltrana::app {

// The palette colour or fixed hue a computed HomeColor stands for.
QColor telemetryHomeColor(HomeColor color, const QWidget* widget);

// Draws the telemetry Home's status symbols (filled check and cross circles,
// the enable box, the info and warning marks) in one colour, so that they
// read the same on every desktop theme. Unknown names draw nothing.
void paintTelemetryHomeSymbol(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& color);
QPixmap telemetryHomeSymbolPixmap(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio = 1.0);

}  // namespace veltrana::app
