/*
 * Supplies the small controls of a page's status strip and the strip itself, which rearranges them
 * to fit its width. On each resize StatusBarLayout measures candidates with widthWith and
 * centerWidthWith, takes the first that fits, then lets moveDown split the centre controls over
 * two rows and setStacked put the right column beside or below them. movedDown_ and stacked_
 * record the arrangement in force, so an unchanged result touches no layout. The labels, checkbox,
 * session picker and time rows deal with presentation: texts and selections come in through
 * constructors and setters, and user actions go out as signals.
 */
#include "StatusBarControls.hpp"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace veltrana::app {
namespace {

QLabel* fixedLabel(const QString& text, int width, QWidget* parent, int leadingMargin = 0)
{
    auto* label = new QLabel(text, parent);
    label->setFont(subheadlineFont());
    // The margin is added to the width, so the text keeps its full room: 56 with a margin of 4
    // makes a 60 px label.
    label->setFixedWidth(width + leadingMargin);
    label->setContentsMargins(leadingMargin, 0, 0, 0);
    label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    return label;
}

QHBoxLayout* tightRow(QWidget* owner)
{
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    return row;
}

void fillSessions(QComboBox* combo, const std::vector<int>& sessions, int selection)
{
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (int session : sessions) combo->addItem(QStringLiteral("Session %1").arg(session), session);
    // findData gives -1 for a session that is not in the list, which leaves the combo box with
    // nothing selected.
    combo->setCurrentIndex(combo->findData(selection));
}

}  // namespace

QFont subheadlineFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() > 1 ? font.pointSizeF() - 1 : font.pointSizeF());
    return font;
}

QString absentValueText() { return QStringLiteral("\u2014"); }

QColor secondaryTextColor(const QWidget* widget)
{
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(0.55f);
    return color;
}

// The dash stands for a missing value alone: a text that is present but empty shows as empty. A
// present text with an invalid presentColor is drawn in the secondary colour, as an absent one is.
void showOptionalText(QLabel* label, const std::optional<QString>& text, const QColor& presentColor)
{
    label->setText(text ? *text : absentValueText());
    QPalette palette = label->palette();
    const QColor color = text && presentColor.isValid() ? presentColor : secondaryTextColor(label);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

ElidedLabel::ElidedLabel(QWidget* parent, Qt::TextElideMode mode) : QLabel(parent), mode_(mode)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // File and model names land here: what looks like markup is shown as typed.
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setFullText(const QString& text)
{
    // Pages set their texts again on every change of the open log: the same
    // text asking for a new size laid the whole window out again each time.
    if (text == fullText_) return;
    fullText_ = text;
    // A tool tip reads markup whenever it sees some; such a text goes in escaped.
    setToolTip(Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text);
    updateGeometry();  // the size hint follows the text
    elide();
}

QSize ElidedLabel::minimumSizeHint() const { return {20, QLabel::minimumSizeHint().height()}; }

QSize ElidedLabel::sizeHint() const
{
    // Measured from the full text, not the elided one on show; otherwise a shortened label would
    // ask for its shortened width and not grow back.
    return {fontMetrics().horizontalAdvance(fullText_) + 4, QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() { setText(fontMetrics().elidedText(fullText_, mode_, width())); }

PageStatusBar::PageStatusBar(QWidget* content, QWidget* parent) : QFrame(parent), layout_(new QHBoxLayout(this))
{
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    layout_->setContentsMargins(margin, 8, margin, 8);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    if (content) setContent(content);
}

void PageStatusBar::setContent(QWidget* content)
{
    // Deletes the old content with all its children, so the new content must be neither that
    // widget nor inside it.
    if (content_) delete content_;
    content_ = content;
    layout_->addWidget(content);
}

QFrame* makeDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

StatusBarLayout::StatusBarLayout(QWidget* centerRow1, QWidget* centerRow2, QWidget* rightRow1, QWidget* rightRow2,
                                 const std::vector<QWidget*>& trailingActions, QWidget* parent)
    : PageStatusBar(nullptr, parent)
{
    auto* row = new QWidget;
    // widthWith adds up the strip's width by itself, so this row has no spacing or margins beyond
    // the two 16 px gaps it counts.
    auto* layout = tightRow(row);
    auto column = [](QWidget* first, QWidget* second) {
        auto* box = new QWidget;
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(6);
        v->addWidget(first, 0, Qt::AlignLeading);
        v->addWidget(second, 0, Qt::AlignLeading);
        box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        return box;
    };
    centerColumn_ = column(centerRow1, centerRow2);
    // The centre rows, and the right rows when they go below them.
    auto* left = new QWidget;
    leftStack_ = new QVBoxLayout(left);
    leftStack_->setContentsMargins(0, 0, 0, 0);
    leftStack_->setSpacing(6);
    leftStack_->addWidget(centerColumn_, 0, Qt::AlignLeading);
    left->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The order fixes the indexes: left stack 0, gap 1, stretch 2, right column 3, which is where
    // setStacked puts the right column back.
    layout->addWidget(left, 0, Qt::AlignVCenter);
    layout->addSpacing(16);
    layout->addStretch(1);
    rightColumn_ = column(rightRow1, rightRow2);
    layout->addWidget(rightColumn_, 0, Qt::AlignVCenter);
    layout->addSpacing(16);
    layout->addStretch(1);
    actions_ = new QWidget;
    auto* h = new QHBoxLayout(actions_);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    for (QWidget* action : trailingActions) h->addWidget(action, 0, Qt::AlignVCenter);
    actions_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(actions_, 0, Qt::AlignVCenter);
    rowLayout_ = layout;
    setContent(row);

    // Wrapping needs a first row in a plain row layout and an empty second
    // row; anything else keeps its layout as given.
    auto* firstRow = qobject_cast<QHBoxLayout*>(centerRow1->layout());
    const bool secondRowEmpty = (!centerRow2->layout() || centerRow2->layout()->count() == 0) &&
                                centerRow2->findChildren<QWidget*>().isEmpty();
    // Leaves centerRow1Layout_ unset, which centerControls reads as a centre column that cannot
    // wrap.
    if (!firstRow || !secondRowEmpty) return;
    if (centerRow2->layout() && !qobject_cast<QHBoxLayout*>(centerRow2->layout())) return;
    centerRow1Layout_ = firstRow;
    centerRow2Layout_ = centerRow2->layout() ? static_cast<QHBoxLayout*>(centerRow2->layout())
                                             : new QHBoxLayout(centerRow2);
    centerRow2Layout_->setContentsMargins(firstRow->contentsMargins());
    // centerWidthWith uses the first row's spacing for both rows, so the second must match it.
    centerRow2Layout_->setSpacing(firstRow->spacing());
}

// Lists the centre controls in reading order, first row then second, wherever moveDown has put
// them. An empty result means no wrapping: the rows were not fit for it, something else changed
// the second row, a row holds a spacer or nested layout, or there are fewer than two controls.
std::vector<QWidget*> StatusBarLayout::centerControls() const
{
    std::vector<QWidget*> controls;
    if (!centerRow1Layout_ || centerRow2Layout_->count() != movedDown_) return controls;
    for (QHBoxLayout* row : {centerRow1Layout_, centerRow2Layout_}) {
        for (int i = 0; i < row->count(); ++i) {
            QWidget* widget = row->itemAt(i)->widget();
            if (!widget) return {};
            controls.push_back(widget);
        }
    }
    if (controls.size() < 2) return {};
    return controls;
}

// Width of the wider row when the first `count` controls stay on the first row. With hints of 80,
// 60 and 50 and a spacing of 10, three give 210, two give max(150, 50) = 150 and one gives max(80,
// 120) = 120.
int StatusBarLayout::centerWidthWith(const std::vector<QWidget*>& controls, std::size_t count) const
{
    auto rowWidth = [&](std::size_t from, std::size_t to) {
        int width = 0;
        for (std::size_t i = from; i < to; ++i) {
            // A control just moved to the other row is hidden until the
            // layout shows it again; only one hidden on purpose takes no room.
            if (controls[i]->isHidden() && controls[i]->testAttribute(Qt::WA_WState_ExplicitShowHide)) continue;
            if (width > 0) width += centerRow1Layout_->spacing();
            width += controls[i]->sizeHint().width();
        }
        return width;
    };
    return std::max(rowWidth(0, count), rowWidth(count, controls.size()));
}

// Counts down and replaces the best only on a strictly smaller width, so a tie keeps more controls
// on the first row.
std::size_t StatusBarLayout::narrowestSplit(const std::vector<QWidget*>& controls) const
{
    std::size_t best = controls.size();
    for (std::size_t count = controls.size(); count >= 1; --count)
        if (centerWidthWith(controls, count) < centerWidthWith(controls, best)) best = count;
    return best;
}

int StatusBarLayout::widthWith(int centerWidth, bool stacked) const
{
    const QMargins margins = layout()->contentsMargins();
    const int rightWidth = rightColumn_->sizeHint().width();
    const int columns = stacked ? std::max(centerWidth, rightWidth) : centerWidth + rightWidth;
    // Both 16 px gaps stay in the row when the right column moves below, so they count either way.
    // With margins of 12, a centre of 200, a right column of 150 and actions of 60, the strip
    // needs 466 px side by side and 316 px stacked.
    return margins.left() + columns + 2 * 16 + actions_->sizeHint().width() + margins.right();
}

void StatusBarLayout::moveDown(const std::vector<QWidget*>& controls, std::size_t keptOnFirstRow)
{
    const std::size_t all = controls.size();
    // Stops here when the split is already in force; without this each resize would ask for a new
    // layout pass.
    if (keptOnFirstRow == all - static_cast<std::size_t>(movedDown_)) return;
    // Each control keeps its stretch and alignment; the layouts move it to
    // its row's widget and keep it shown unless it was hidden on purpose.
    struct Placement {
        int stretch;
        Qt::Alignment alignment;
    };
    std::vector<Placement> placements;
    // Stretch and alignment are read before removeWidget drops the item that holds them. All
    // controls leave both rows before any is added, so appending them again keeps their order.
    for (QWidget* widget : controls) {
        QHBoxLayout* row = centerRow1Layout_->indexOf(widget) >= 0 ? centerRow1Layout_ : centerRow2Layout_;
        const int index = row->indexOf(widget);
        placements.push_back({row->stretch(index), row->itemAt(index)->alignment()});
        row->removeWidget(widget);
    }
    for (std::size_t i = 0; i < all; ++i)
        (i < keptOnFirstRow ? centerRow1Layout_ : centerRow2Layout_)
            ->addWidget(controls[i], placements[i].stretch, placements[i].alignment);
    // centerControls compares this count with the second row, so it must change together with the
    // layouts.
    movedDown_ = static_cast<int>(all - keptOnFirstRow);
    centerColumn_->updateGeometry();
    updateGeometry();
}

void StatusBarLayout::setStacked(bool stacked)
{
    if (stacked == stacked_) return;
    stacked_ = stacked;
    if (stacked) {
        rowLayout_->removeWidget(rightColumn_);
        leftStack_->addWidget(rightColumn_, 0, Qt::AlignLeading);
    } else {
        leftStack_->removeWidget(rightColumn_);
        // Back after the first column and its spacer and stretch.
        rowLayout_->insertWidget(3, rightColumn_, 0, Qt::AlignVCenter);
    }
    // Moving to another parent widget hides a widget, so the column is shown again.
    rightColumn_->show();
    updateGeometry();
}

// Example with 116 px for margins, gaps and actions, a right column of 150 and controls giving
// centre widths of 210, 150 and 120: side by side needs 476, 416 or 386 px, stacked 326, 266 or
// 266. At 400 px one control stays on the first row beside the right column; at 330 px the right
// column goes below and all three fit on one row.
void StatusBarLayout::wrapToWidth(int width)
{
    const std::vector<QWidget*> controls = centerControls();
    const std::size_t all = controls.size();
    // A centre column that cannot wrap counts as one split, kept as it is.
    const int fixedCenter = centerColumn_->sizeHint().width();
    const auto centerWith = [&](std::size_t count) {
        return controls.empty() ? fixedCenter : centerWidthWith(controls, count);
    };
    // The most controls on the first row that fit, side by side first,
    // then with the right rows below; else the narrowest strip there is.
    std::size_t chosen = all;
    bool stacked = false;
    bool found = false;
    for (bool below : {false, true}) {
        for (std::size_t count = all; !found; --count) {
            if (widthWith(centerWith(count), below) <= width) {
                chosen = count;
                stacked = below;
                found = true;
            }
            // count is unsigned, so the loop must leave before it drops below zero; with no
            // controls it runs once per arrangement, on fixedCenter.
            if (count <= 1) break;
        }
        if (found) break;
    }
    if (!found) {
        stacked = true;
        if (!controls.empty()) chosen = narrowestSplit(controls);
    }
    if (!controls.empty()) moveDown(controls, chosen);
    setStacked(stacked);
}

// Reports the narrowest arrangement there is, not the present one; a minimum taken from the
// current rows would stop the strip from shrinking to the point where it wraps.
QSize StatusBarLayout::minimumSizeHint() const
{
    QSize size = PageStatusBar::minimumSizeHint();
    const std::vector<QWidget*> controls = centerControls();
    const int narrowest = controls.empty() ? centerColumn_->sizeHint().width()
                                           : centerWidthWith(controls, narrowestSplit(controls));
    size.setWidth(widthWith(narrowest, true));
    return size;
}

void StatusBarLayout::resizeEvent(QResizeEvent* event)
{
    PageStatusBar::resizeEvent(event);
    // The choice depends on the width and the size hints, not on the current arrangement, so a
    // resize that changes just the height settles on the same result.
    wrapToWidth(width());
}

StatusBarCheckbox::StatusBarCheckbox(const QString& label, bool isOn, const QString& helpText, bool isDisabled,
                                     QWidget* parent)
    : QCheckBox(label, parent)
{
    setFont(subheadlineFont());
    setChecked(isOn);
    setToolTip(helpText);
    setEnabled(!isDisabled);
}

SessionPicker::SessionPicker(const std::vector<int>& sessions, int selection, int width,
                             const std::optional<QString>& label, QWidget* parent)
    : QWidget(parent), combo_(new QComboBox(this))
{
    auto* row = tightRow(this);
    row->setSpacing(4);
    if (label) {
        auto* text = new QLabel(*label, this);
        text->setFont(subheadlineFont());
        row->addWidget(text, 0, Qt::AlignVCenter);
    }
    combo_->setFixedWidth(width);
    row->addWidget(combo_, 0, Qt::AlignVCenter);
    fillSessions(combo_, sessions, selection);
    // Only a pick by the user writes the selection.
    connect(combo_, &QComboBox::activated, this,
            [this](int index) { emit selectionChosen(combo_->itemData(index).toInt()); });
}

void SessionPicker::setSessions(const std::vector<int>& sessions, int selection)
{
    fillSessions(combo_, sessions, selection);
}

void SessionPicker::setSelection(int selection)
{
    const QSignalBlocker blocker(combo_);
    combo_->setCurrentIndex(combo_->findData(selection));
}

SessionTimeRow1::SessionTimeRow1(const std::optional<QString>& startTime, const std::optional<QString>& selectedTime,
                                 bool trimEnabled, bool trimDisabled, QWidget* parent)
    : QWidget(parent)
{
    auto* row = tightRow(this);
    // The first four widths, 38, 52, 56 + 4 and 52, are the same in SessionTimeRow2, so the two
    // rows line up in columns when stacked.
    row->addWidget(fixedLabel(QStringLiteral("Start:"), 38, this));
    start_ = fixedLabel({}, 52, this);
    row->addWidget(start_);
    row->addWidget(fixedLabel(QStringLiteral("Selected:"), 56, this, 4));
    selected_ = fixedLabel({}, 52, this);
    row->addWidget(selected_);
    row->addWidget(fixedLabel(QStringLiteral("Time Trimmer:"), 86, this, 2));
    trimmer_ = new QCheckBox(this);
    trimmer_->setChecked(trimEnabled);
    trimmer_->setEnabled(!trimDisabled);
    trimmer_->setFixedWidth(16);
    row->addWidget(trimmer_, 0, Qt::AlignTrailing | Qt::AlignVCenter);
    row->addStretch(1);
    setTimes(startTime, selectedTime);
    // Connected after setChecked, so the initial state does not come out as a change. toggled also
    // fires when code changes the box, unlike activated in SessionPicker.
    connect(trimmer_, &QCheckBox::toggled, this, &SessionTimeRow1::trimEnabledToggled);
}

void SessionTimeRow1::setTimes(const std::optional<QString>& startTime, const std::optional<QString>& selectedTime)
{
    showOptionalText(start_, startTime, {});
    showOptionalText(selected_, selectedTime, palette().color(QPalette::Highlight));
}

SessionTimeRow2::SessionTimeRow2(const std::optional<QString>& endTime, const std::optional<QString>& duration,
                                 const std::vector<int>& sessions, int selectedSession, QWidget* parent)
    : QWidget(parent)
{
    auto* row = tightRow(this);
    row->addWidget(fixedLabel(QStringLiteral("End:"), 38, this));
    end_ = fixedLabel({}, 52, this);
    row->addWidget(end_);
    row->addWidget(fixedLabel(QStringLiteral("Duration:"), 56, this, 4));
    duration_ = fixedLabel({}, 52, this);
    row->addWidget(duration_);
    showOptionalText(end_, endTime, {});
    showOptionalText(duration_, duration, {});
    // With fewer than two sessions there is nothing to choose, so no picker is made. The number is
    // judged once, at construction.
    if (sessions.size() >= 2) {
        picker_ = new SessionPicker(sessions, selectedSession, 112, std::nullopt, this);
        row->addWidget(picker_, 0, Qt::AlignCenter);
        connect(picker_, &SessionPicker::selectionChosen, this, &SessionTimeRow2::selectedSessionChosen);
    }
    row->addStretch(1);
}

}  // namespace veltrana::app
