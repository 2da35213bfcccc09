#pragma once

#include <QString>

class QFrame;
class QHBoxLayout;
class QLabel;
class QWidget;

namespace veltrana::app::settings_parts {

// The title strip of a settings page: the control background behind the
// default horizontal inset and 8 px above and below; the row is returned
// for the page's controls after the title.
QWidget* makeTitleStrip(const QString& title, QHBoxLayout** row, QWidget* parent);
QFrame* makeDivider(QWidget* parent);
// A caption-sized text in the secondary colour.
QLabel* makeCaption(const QString& text, QWidget* parent);
// A wrapped caption (or any widget) starting `indent` px in, under the
// input column of a form.
QWidget* makeIndented(QWidget* widget, int indent, QWidget* parent);
QWidget* makeIndentedCaption(const QString& text, int indent, QWidget* parent);
// A label of `width` px, right-aligned, as in front of the input columns.
QLabel* makeRowLabel(const QString& text, int width, QWidget* parent);

}  // namespace veltrana::app::settings_parts
