#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace veltrana::app {

// The named text styles and colours of the setup and audio pages, derived
// from the application font so that they follow the desktop's size.
QFont headlineFont();  // bold, body size
QFont titleFont();     // page notices
QFont title2Font();    // placeholders
QFont captionFont();   // table cells and headers
QFont caption2Font();  // small indicators
// The body or caption size in a fixed-pitch design (numbers that line up).
QFont monospacedFont(qreal pointSize);

QColor accentColor(const QWidget* widget);
QColor modifiedColor();  // orange: unsaved changes, delta marks
QColor enabledColor();   // green: an enabled check
QColor errorColor();     // red: the error banner
// The colour the model layer names for a symbol, badge or text:
// "secondary", "orange", "yellow", "blue", "green", "purple"; anything else
// is the widget's text colour.
QColor namedTextColor(const QString& name, const QWidget* widget);
// The colour with the given opacity.
QColor withOpacity(QColor color, qreal opacity);
// Sets the text colour of a label or button.
void setTextColor(QWidget* widget, const QColor& color);

}  // namespace veltrana::app
