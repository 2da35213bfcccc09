#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace veltrana::app::settings_style {

// The width of the label column of the settings forms, where labels and
// fields stand side by side.
inline constexpr int kLabelWidth = 200;

// Text styles of the settings pages, scaled from the widget's own font.
QFont headlineFont(const QWidget* widget);
QFont scaledFont(const QWidget* widget, double scale, bool bold = false);
void makeSecondary(QLabel* label);
// A label showing a symbol at `size` px in the secondary colour.
QLabel* makeSymbolLabel(const QString& symbol, int size, QWidget* parent);
// The centred empty state: flexible space, icon, title, optional
// explanation (at most 400 px wide), flexible space.
QWidget* makeEmptyState(const QString& symbol, int iconSize, const QString& title, double titleScale,
                        const QString& explanation, QWidget* parent = nullptr);

}  // namespace veltrana::app::settings_style
