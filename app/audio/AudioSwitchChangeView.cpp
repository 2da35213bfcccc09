/*
 * Shows the switch controls in sections, as lines that expand into rows with an editable speech
 * text for each position. What is shown comes from state_: showDocument and toggle ask it for an
 * update, then either rebuild the rows, when the layout changed, or patch the existing widgets,
 * which controls_ and fields_ find by event id and position. A finished edit goes the other way,
 * through commitEdit to the manager, whose announcement brings the stored text back to the field.
 * The widgets therefore never count as the stored text themselves.
 */
#include "AudioSwitchChangeView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "AudioTableView.hpp"
#include "StatusBarControls.hpp"
#include "TextStyles.hpp"
#include "model/setup/ISPMManager.hpp"
#include "model/setup/SetupJson.hpp"

namespace veltrana::app {
namespace {

// A control's line: a click anywhere on it, blank parts included, expands
// or collapses the control. It takes focus on the press, so a field being
// typed in commits before the rows change.
class SwitchControlLine : public QWidget {
public:
    SwitchControlLine(std::function<void()> onClick, QWidget* parent)
        : QWidget(parent), onClick_(std::move(onClick))
    {
        setFocusPolicy(Qt::ClickFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The widget that took the press also gets the release when the pointer has left it, so
        // the rectangle test lets the user cancel by dragging off the line. The queued call
        // belongs to this line and is dropped if the line is deleted first.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            // Queued: the toggle rebuilds the rows, this line included.
            QMetaObject::invokeMethod(this, [f = onClick_] { f(); }, Qt::QueuedConnection);
        }
    }

private:
    std::function<void()> onClick_;
};

// Header, control lines and position rows all use this with the same horizontal margin and no
// spacing. Together with the fixed widths from addCell, that keeps their columns aligned; only the
// vertical margin may differ.
QHBoxLayout* columnsRow(QWidget* row, int horizontal, int vertical)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
    layout->setSpacing(0);
    return layout;
}

// A cell of the fixed column `column` (the last one stretches).
void addCell(QHBoxLayout* row, std::size_t column, QWidget* cell)
{
    // `column` is not checked here and must be a valid index into columns(). The rows below use 0
    // to 5.
    const SwitchChangeColumn& def = AudioSwitchChangeState::columns()[column];
    // An empty widget holds the column's width open, so the cells after it do not move left.
    if (!cell) cell = new QWidget;
    if (def.width) {
        cell->setFixedWidth(*def.width);
        row->addWidget(cell);
    } else {
        row->addWidget(cell, 1);
    }
    // Only labels follow the column's alignment; a text field keeps its own.
    if (auto* label = qobject_cast<QLabel*>(cell)) {
        label->setAlignment((def.alignment == AudioColumnAlignment::center ? Qt::AlignHCenter : Qt::AlignLeading) |
                            Qt::AlignVCenter);
    }
}

void fillBackground(QWidget* widget, const QColor& color)
{
    // A plain child widget lets its parent show through unless it fills its background, so the
    // palette colour alone would have no effect.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

}  // namespace

AudioSwitchChangeView::AudioSwitchChangeView(ISPMManager& manager, QWidget* parent)
    : AudioTabView(manager, AudioTab::switchChange, parent), scroll_(new QScrollArea)
{
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContent(scroll_);
    refresh();
}

// Returns false when the state has no sections to show, leaving the rows as they are. The state
// takes in the document first in either case.
bool AudioSwitchChangeView::showDocument(const ISPMDocument& document)
{
    const SwitchChangeUpdate update = state_.refresh(&document);
    if (state_.content() != AudioSwitchChangeState::Content::sections) return false;
    // On the first call there are no rows to patch, so they are built even if the state reports no
    // layout change.
    if (update.layoutChanged || !scroll_->widget()) {
        rebuildRows();
    } else {
        apply(update);
    }
    return true;
}

// Expanding and collapsing happen in state_ alone; the document is not edited. A control line
// calls this through the event queue, so a rebuild may replace the line that was clicked.
void AudioSwitchChangeView::toggle(std::int64_t eventId)
{
    const SwitchChangeUpdate update = state_.toggle(eventId);
    if (update.layoutChanged) {
        rebuildRows();
    } else {
        apply(update);
    }
}

void AudioSwitchChangeView::commitEdit(std::int64_t eventId, int positionIndex, const QString& editingText)
{
    // The row is looked up afresh, since the state may have dropped it while the field was still
    // open.
    const SwitchPositionRowState* position = state_.position({eventId, positionIndex});
    if (!position) return;
    const QString trimmed = json_reads::trimmedSpacesAndTabs(editingText);
    // Blanks around an unchanged text are no edit: with "Low" stored, "Low " ends here, while
    // "Lower " goes on as "Lower".
    if (trimmed == position->text) return;
    // The manager edits the document and announces it; the refresh that
    // follows puts the stored (trimmed) text into the field.
    manager().updateSpeechText(eventId, positionIndex, trimmed);
}

// Null while the control is collapsed, because fields exist only for the positions of expanded
// controls.
QLineEdit* AudioSwitchChangeView::field(std::int64_t eventId, int positionIndex) const
{
    const auto found = fields_.find({eventId, positionIndex});
    return found == fields_.end() ? nullptr : found->second.edit.data();
}

QLabel* AudioSwitchChangeView::typeLabel(std::int64_t eventId, int positionIndex) const
{
    const auto found = fields_.find({eventId, positionIndex});
    return found == fields_.end() ? nullptr : found->second.type.data();
}

// Unlike the fields, a control's line exists whether it is expanded or collapsed.
QWidget* AudioSwitchChangeView::controlLine(std::int64_t eventId) const
{
    const auto found = controls_.find(eventId);
    return found == controls_.end() ? nullptr : found->second.line.data();
}

void AudioSwitchChangeView::rebuildRows()
{
    // The old fields go silently: a commit from a field leaving now would
    // refresh these rows while they are being replaced.
    for (auto& [key, widgets] : fields_) {
        if (widgets.edit) widgets.edit->blockSignals(true);
    }
    // Both maps are emptied before makeSection runs, because it fills them with the new widgets.
    controls_.clear();
    fields_.clear();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    column->setContentsMargins(margin, 8, margin, 8);
    column->setSpacing(0);
    for (const SwitchSectionState& section : state_.sections()) column->addWidget(makeSection(section, content));
    column->addStretch(1);
    // Read before the old rows are taken out, since the bar's range depends on them. If the new
    // rows are shorter, setValue limits the position to the new range.
    const int scrollPosition = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
    // takeWidget hands over ownership, so the old rows must be deleted here. Deletion waits for
    // the event loop because a rebuild can start inside a signal of one of those fields, through
    // commitEdit and the manager.
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll_->setWidget(content);
    scroll_->verticalScrollBar()->setValue(scrollPosition);
}

// Patches texts in place, so focus and scroll position survive. Keys without a live widget, such
// as positions of a collapsed control, are skipped; their rows take the current state when they
// are next built.
void AudioSwitchChangeView::apply(const SwitchChangeUpdate& update)
{
    for (const SwitchPositionKey& key : update.textChanged) {
        const auto found = fields_.find(key);
        const SwitchPositionRowState* position = state_.position(key);
        if (found == fields_.end() || !found->second.edit || !position) continue;
        // setText moves the cursor to the end and clears the undo history, so a field that already
        // shows the text is left alone. It does not emit editingFinished, so no commit follows.
        if (found->second.edit->text() != position->text) found->second.edit->setText(position->text);
    }
    for (const SwitchPositionKey& key : update.typeChanged) {
        const auto found = fields_.find(key);
        const SwitchPositionRowState* position = state_.position(key);
        if (found != fields_.end() && found->second.type && position) found->second.type->setText(position->typeLabel);
    }
    for (std::int64_t eventId : update.controlChanged) {
        const auto found = controls_.find(eventId);
        const SwitchControlRowState* control = state_.control(eventId);
        if (found == controls_.end() || !control) continue;
        if (found->second.name) found->second.name->setText(control->controlName);
        if (found->second.enabled) setEnabledStatus(found->second.enabled, control->enabled);
    }
}

QWidget* AudioSwitchChangeView::makeSection(const SwitchSectionState& section, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("switchSection"));
    widget->setProperty("title", section.title);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title = new QLabel(section.title, widget);
    title->setObjectName(QStringLiteral("switchSectionTitle"));
    QFont titleFont = subheadlineFont();
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setContentsMargins(0, 8, 0, 4);
    setTextColor(title, secondaryTextColor(this));
    column->addWidget(title);

    auto* header = new QWidget(widget);
    header->setObjectName(QStringLiteral("switchHeader"));
    fillBackground(header, palette().color(QPalette::Base));
    QHBoxLayout* headerRow = columnsRow(header, 4, 3);
    QFont headerFont = captionFont();
    headerFont.setBold(true);
    // The captions use the same column definitions as the cells below them, so a changed width
    // moves both.
    const auto& columns = AudioSwitchChangeState::columns();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        auto* caption = new QLabel(columns[c].caption, header);
        caption->setFont(headerFont);
        setTextColor(caption, secondaryTextColor(this));
        addCell(headerRow, c, caption);
    }
    column->addWidget(header);

    // A collapsed control adds two widgets, its line and a divider. An expanded one with three
    // positions adds six: line, divider, three rows and a closing divider.
    for (const SwitchControlRowState& control : section.controls) {
        column->addWidget(makeControlLine(control, widget));
        column->addWidget(makeDivider(widget));
        if (!control.expanded) continue;
        for (const SwitchPositionRowState& position : control.positions) {
            column->addWidget(makePositionRow(control.eventId, position, widget));
        }
        column->addWidget(makeDivider(widget));
    }
    return widget;
}

QWidget* AudioSwitchChangeView::makeControlLine(const SwitchControlRowState& control, QWidget* parent)
{
    // Copied for the click handler, which runs later, when `control` may no longer refer to a row
    // in the state.
    const std::int64_t eventId = control.eventId;
    auto* line = new SwitchControlLine([this, eventId] { toggle(eventId); }, parent);
    line->setObjectName(QStringLiteral("switchControlLine"));
    // std::int64_t is a plain long on some platforms, which QVariant's constructors do not accept
    // without ambiguity; hence the cast.
    line->setProperty("eventId", static_cast<qlonglong>(eventId));
    line->setProperty("expanded", control.expanded);
    fillBackground(line, withOpacity(palette().color(QPalette::Base), 0.3));
    QHBoxLayout* row = columnsRow(line, 4, 3);

    auto* indicator = new QLabel(control.expanded ? QStringLiteral("\u2212") : QStringLiteral("+"), line);
    indicator->setObjectName(QStringLiteral("switchIndicator"));
    indicator->setProperty("symbolName", control.indicatorSymbol());
    QFont indicatorFont = caption2Font();
    indicatorFont.setBold(true);
    indicator->setFont(indicatorFont);
    setTextColor(indicator, accentColor(this));
    auto* name = new QLabel(control.controlName, line);
    name->setFont(subheadlineFont());
    QLabel* enabled = makeEnabledStatusLabel(control.enabled, line);
    addCell(row, 0, indicator);
    addCell(row, 1, name);
    addCell(row, 2, enabled);
    // The stretch stands in for the position, type and text columns, which a control line leaves
    // blank.
    row->addStretch(1);
    // apply and controlLine find the line here, so event ids must be unique across sections; a
    // repeated id would replace the earlier entry.
    controls_[eventId] = {line, indicator, name, enabled};
    return line;
}

QWidget* AudioSwitchChangeView::makePositionRow(std::int64_t eventId, const SwitchPositionRowState& position,
                                                QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("switchPositionRow"));
    QHBoxLayout* cells = columnsRow(row, 4, 1);
    // Three empty cells indent the row, so its label starts under the fourth caption.
    addCell(cells, 0, nullptr);
    addCell(cells, 1, nullptr);
    addCell(cells, 2, nullptr);
    auto* label = new QLabel(position.positionLabel, row);
    label->setFont(monospacedFont(captionFont().pointSizeF()));
    setTextColor(label, secondaryTextColor(this));
    addCell(cells, 3, label);
    auto* type = new QLabel(position.typeLabel, row);
    type->setObjectName(QStringLiteral("switchPositionType"));
    type->setFont(captionFont());
    setTextColor(type, secondaryTextColor(this));
    addCell(cells, 4, type);

    auto* edit = new QLineEdit(position.text, row);
    edit->setObjectName(QStringLiteral("speechField"));
    edit->setFrame(false);
    edit->setFont(subheadlineFont());
    edit->setPlaceholderText(AudioSwitchChangeState::fieldPrompt());
    QPalette palette = edit->palette();
    palette.setColor(QPalette::PlaceholderText, withOpacity(secondaryTextColor(this), 0.4));
    // The field has neither frame nor fill, so it looks like plain text on the row's background.
    palette.setColor(QPalette::Base, Qt::transparent);
    edit->setPalette(palette);
    // The handler keeps the two numbers rather than `position`, which belongs to the state and can
    // change before the edit ends.
    const int positionIndex = position.positionIndex;
    // Return and leaving the field both end an edit; a second commit of the
    // same text finds it stored already.
    connect(edit, &QLineEdit::editingFinished, this,
            [this, eventId, positionIndex, edit] { commitEdit(eventId, positionIndex, edit->text()); });
    addCell(cells, 5, edit);
    // Registered under the same key that the state uses in its updates, which is how apply finds
    // these two widgets.
    fields_[{eventId, positionIndex}] = {type, edit};
    return row;
}

}  // namespace veltrana::app
