/*
 * Supplies the building blocks of settings pages: title strip, divider, captions, row labels,
 * notices and form sections, plus a frame that assembles several of them around a form. The
 * functions keep no state; they return widgets or layouts that belong to the parent or layout
 * passed in, and the caller fills or switches them.
 */
#include "SettingsPageParts.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "SettingsStyle.hpp"
#include "TextStyles.hpp"

namespace veltrana::app::settings_parts {

// `row` is written without a check, so it must point to a valid pointer. The strip keeps ownership
// of that layout.
QWidget* makeTitleStrip(const QString& title, QHBoxLayout** row, QWidget* parent)
{
    auto* strip = new QWidget(parent);
    strip->setObjectName(QStringLiteral("settingsTitleStrip"));
    // A plain QWidget does not paint its background role unless auto-fill is on.
    strip->setAutoFillBackground(true);
    strip->setBackgroundRole(QPalette::Button);
    auto* layout = new QHBoxLayout(strip);
    const int inset = strip->style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    layout->setContentsMargins(inset, 8, inset, 8);
    auto* label = new QLabel(title, strip);
    label->setObjectName(QStringLiteral("pageTitle"));
    label->setFont(settings_style::headlineFont(label));
    layout->addWidget(label);
    *row = layout;
    return strip;
}

QFrame* makeDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QLabel* makeCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(settings_style::scaledFont(label, 0.85));
    settings_style::makeSecondary(label);
    return label;
}

// The widget is reparented to the holder, which then owns it; the caller places the holder, not
// the widget.
QWidget* makeIndented(QWidget* widget, int indent, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(indent, 0, 0, 0);
    layout->setSpacing(0);
    widget->setParent(holder);
    layout->addWidget(widget, 1);
    layout->addStretch(0);  // takes what a widget with a maximum width leaves
    return holder;
}

// Returns the holder, not the label. The label starts without a parent because makeIndented()
// gives it one.
QWidget* makeIndentedCaption(const QString& text, int indent, QWidget* parent)
{
    QLabel* label = makeCaption(text, nullptr);
    label->setWordWrap(true);
    label->setMaximumWidth(560);
    label->setObjectName(QStringLiteral("formCaption"));
    QWidget* holder = makeIndented(label, indent, parent);
    return holder;
}

QLabel* makeRowLabel(const QString& text, int width, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLabel* makeIgnoredSectionNotice(const std::optional<QString>& notice, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("ignoredSectionNotice"));
    label->setWordWrap(true);
    // Keeps anything in the notice that resembles markup from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setContentsMargins(16, 8, 16, 8);
    setTextColor(label, modifiedColor());
    showIgnoredSectionNotice(label, notice);
    return label;
}

// Visibility follows whether a notice is present, not its text: a present but empty string still
// shows the label.
void showIgnoredSectionNotice(QLabel* label, const std::optional<QString>& notice)
{
    label->setText(notice.value_or(QString()));
    label->setVisible(notice.has_value());
}

// The page must not have a layout yet. The picker and the form are reparented by being added.
// Nothing here looks at whether a log is open: the stack starts on the empty state and the "No TCF
// loaded" label is not hidden, so the caller switches both.
PerLogSettingsFrame buildPerLogSettingsFrame(QWidget* page, const QString& title, QWidget* levelPicker,
                                             const QString& emptySymbol, const QString& emptyMessage, QWidget* form,
                                             const std::optional<QString>& notice)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QHBoxLayout* titleRow = nullptr;
    layout->addWidget(makeTitleStrip(title, &titleRow, page));
    // The stretches on both sides centre the picker in the space between the title and the "No TCF
    // loaded" label.
    titleRow->addStretch(1);
    titleRow->addWidget(levelPicker);
    titleRow->addStretch(1);
    PerLogSettingsFrame frame;
    frame.noFileLabel = new QLabel(QStringLiteral("No TCF loaded"), page);
    settings_style::makeSecondary(frame.noFileLabel);
    titleRow->addWidget(frame.noFileLabel);
    layout->addWidget(makeDivider(page));
    layout->addWidget(makeIgnoredSectionNotice(notice, page));

    frame.stack = new QStackedWidget(page);
    // The order of the two addWidget() calls fixes the indices callers switch by: empty state 0,
    // form 1.
    frame.stack->addWidget(settings_style::makeEmptyState(emptySymbol, 48, QStringLiteral("No Configuration File"),
                                                          1.5, emptyMessage, frame.stack));
    frame.stack->addWidget(form);
    layout->addWidget(frame.stack, 1);
    return frame;
}

// `content` should be the widget that `column` lays out, as the heading and divider become its
// children. The returned layout already holds the heading, so rows added to it follow below.
QVBoxLayout* addFormSection(QVBoxLayout* column, QWidget* content, const QString& title, bool first)
{
    if (!first) column->addWidget(makeDivider(content));
    auto* block = new QVBoxLayout;
    block->setSpacing(8);
    auto* heading = new QLabel(title, content);
    heading->setFont(settings_style::headlineFont(heading));
    block->addWidget(heading);
    column->addLayout(block);
    return block;
}

}  // namespace veltrana::app::settings_parts
