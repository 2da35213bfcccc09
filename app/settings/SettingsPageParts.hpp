#pragma once

#include <QString>

#include <optional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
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

// The notice of a section the open log's settings hold in a form the
// application cannot read, so that the page's values come from elsewhere;
// hidden when there is none. Inset like the title strip, in the warning
// colour, wrapped.
QLabel* makeIgnoredSectionNotice(const std::optional<QString>& notice, QWidget* parent);
// Shows `notice` (or hides the label when there is none).
void showIgnoredSectionNotice(QLabel* label, const std::optional<QString>& notice);

// The frame of a page that edits one section of the open log's settings: the
// title strip with the save-to-level picker and "No TCF loaded", a divider,
// then a stack of the empty state (index 0) and the form (index 1).
struct PerLogSettingsFrame {
    QLabel* noFileLabel = nullptr;
    QStackedWidget* stack = nullptr;
};
// `notice` is the section's ignored-section notice, under the divider.
PerLogSettingsFrame buildPerLogSettingsFrame(QWidget* page, const QString& title, QWidget* levelPicker,
                                             const QString& emptySymbol, const QString& emptyMessage, QWidget* form,
                                             const std::optional<QString>& notice = std::nullopt);

// A headed block of a settings form, after a divider unless it is the first;
// the block's layout takes the rows.
QVBoxLayout* addFormSection(QVBoxLayout* column, QWidget* content, const QString& title, bool first);

}  // namespace veltrana::app::settings_parts
