/*
 * Builds the graph settings page out of an editor's list of graph sets and hands each change made
 * on it back to that editor. A report from the editor queues a rebuild, which makes the boxes,
 * headers, bodies and parameter rows anew, so the widgets hold no state that must outlive an edit.
 * Within a row, the controls share one copy of its values and send that whole copy to the editor.
 * Colours from the desktop's panel take a separate path: a link number and a pair of ids tie the
 * panel to one row, and reports under an older number are dropped. A pending colour has to be
 * flushed before the link moves to another row or ends.
 */
#include "GraphSettingsView.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "SaveToLevelPicker.hpp"
#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "TextStyles.hpp"
#include "model/graph/GraphSetEditor.hpp"
#include "model/services/ApplicationServices.hpp"
#include "model/support/SummaryFormatting.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {

namespace {

// Alpha is left out here and set to 255 on the way back, so a colour that passes through both
// helpers comes out opaque.
QColor graphEditorQColor(const RgbaComponents& c) { return QColor(c.red, c.green, c.blue); }
RgbaComponents graphEditorComponents(const QColor& c) { return {c.red(), c.green(), c.blue(), 255}; }

// The colour is written into the label's own palette when it is made. A role set this way is no
// longer inherited from the parent, so a later palette change above the label does not reach it.
QLabel* graphEditorSecondaryLabel(const QString& text, const QFont& font, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryTextColor(label));
    label->setPalette(palette);
    return label;
}

// The set header's click area: a single click toggles, a double click
// starts renaming (the single click that precedes it is held back).
class GraphSetHeaderClickArea : public QWidget {
public:
    std::function<void()> onClick;
    std::function<void()> onDoubleClick;
    explicit GraphSetHeaderClickArea(QWidget* parent = nullptr) : QWidget(parent)
    {
        pending_.setSingleShot(true);
        pending_.setInterval(QApplication::doubleClickInterval());
        QObject::connect(&pending_, &QTimer::timeout, this, [this] {
            if (onClick) onClick();
        });
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A release outside the area does not count, so a press can be called off by dragging away
        // before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !doubled_)
            pending_.start();
        // Reset on each release, so that the flag swallows just the one that ends a double click
        // and the next single click works again.
        doubled_ = false;
    }
    void mouseDoubleClickEvent(QMouseEvent*) override
    {
        // If the timer kept running, the set would first open for renaming and then also toggle.
        pending_.stop();
        doubled_ = true;
        if (onDoubleClick) onDoubleClick();
    }

private:
    QTimer pending_;
    bool doubled_ = false;
};

// A click area of an icon and a text in the accent colour.
QToolButton* graphEditorAddButton(const QString& symbol, const QString& text, int pointSize, int padX, int padY,
                                  int radius, std::function<void()> action)
{
    auto* button = new QToolButton;
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(symbolIcon(symbol));
    button->setText(text);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setPixelSize(pointSize);
    button->setFont(font);
    // The style sheet's padding takes the vertical value first, so padY fills %1 and padX %2. The
    // values 12, 6 and 6 for padX, padY and radius give "padding: 6px 12px" and a 6 px radius.
    button->setStyleSheet(QStringLiteral("QToolButton { color: #007AFF; border: none; padding: %1px %2px; "
                                         "border-radius: %3px; background: transparent; }"
                                         "QToolButton:hover { color: rgba(0,122,255,178); "
                                         "background: rgba(0,122,255,25); }")
                              .arg(padY)
                              .arg(padX)
                              .arg(radius));
    // The button is also the context of its own connection, so the action goes when the button
    // does. Whatever the action captures must live at least as long as the button.
    QObject::connect(button, &QToolButton::clicked, button, std::move(action));
    return button;
}

QToolButton* graphEditorDeleteButton(const QString& symbol, const QString& tip, std::function<void()> action)
{
    auto* button = new QToolButton;
    button->setIcon(symbolIcon(symbol));
    button->setIconSize(QSize(15, 15));
    button->setFixedSize(32, 32);
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 4px; color: #FF3B30; }"
                                         "QToolButton:hover { background: rgba(255,59,48,25); }"));
    QObject::connect(button, &QToolButton::clicked, button, std::move(action));
    return button;
}

QIcon graphEditorSwatch(const QColor& color)
{
    QPixmap pixmap(50, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(QPen(QColor(0, 0, 0, 77), 1));
    // The one-pixel pen is centred on the outline, so the half-pixel inset puts it on whole
    // pixels: 0.5 - 0.5 = 0 at the left and 0.5 + 49 + 0.5 = 50 at the right, the full width of
    // the pixmap. Without the inset, half of the line would be cut off at the edges.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 49, 19), 4, 4);
    return QIcon(pixmap);
}

// A row switched off fades its captions with its controls: the captions are no controls and stay enabled.
void fadeLabels(const QList<QLabel*>& labels)
{
    for (QLabel* label : labels) {
        QPalette palette = label->palette();
        QColor text = palette.color(QPalette::WindowText);
        text.setAlphaF(text.alphaF() * 0.5);
        palette.setColor(QPalette::WindowText, text);
        label->setPalette(palette);
    }
}

}  // namespace

// The view model is kept by reference and must outlive the page. The editor is a child of the page
// and is deleted with it.
GraphSettingsView::GraphSettingsView(TelemetryViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), editor_(new GraphSetEditor(viewModel, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title = new QWidget(this);
    title->setAutoFillBackground(true);
    titleRow_ = new QHBoxLayout(title);
    titleRow_->setContentsMargins(16, 8, 16, 8);
    auto* heading = new QLabel(QStringLiteral("Graph Configuration"));
    heading->setFont(headlineFont());
    titleRow_->addWidget(heading);
    titleRow_->addStretch();
    // The picker is not tied to this page's setting: it is given the member functions that read
    // and write the level and the signal that reports a change.
    saveTo_ = new SaveToLevelPicker(viewModel_.levels(), viewModel_.saves(), &TelemetrySettingsLevels::graphConfigSourceLevel,
                                    &TelemetrySettingsLevels::setGraphConfigSourceLevel,
                                    &TelemetrySettingsLevels::graphConfigSourceLevelChanged);
    titleRow_->addWidget(saveTo_);
    titleRow_->addStretch();
    auto* hint = graphEditorSecondaryLabel(
        QStringLiteral("Configure multiple graph presets with up to 6 Y-axis parameters each"), captionFont());
    // The hint wraps rather than push the sets' delete buttons out of a narrow window.
    hint->setWordWrap(true);
    titleRow_->addWidget(hint, 1);
    column->addWidget(title);
    column->addWidget(makeDivider(this));

    scroll_ = new QScrollArea(this);
    // The content follows the width of the viewport, which lets the rows shrink in a narrow
    // window. Otherwise it would keep its own size and run out of view.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // With the bar in place from the start, opening a set that makes the list longer than the page
    // does not change the width of the rows.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(scroll_, 1);

    connect(editor_, &GraphSetEditor::graphSetsChanged, this, &GraphSettingsView::rebuildListSoon);
    connect(editor_, &GraphSetEditor::editingChanged, this, &GraphSettingsView::rebuildListSoon);
    // The signals are connected before loading, and they only queue a rebuild. The direct call
    // below fills the page before the constructor returns.
    editor_->loadGraphSets();
    rebuildList();
}

GraphSettingsView::~GraphSettingsView()
{
    // A panel still linked to a row closes with the page, its last colour saved.
    ApplicationServices* services = viewModel_.applicationServices();
    // An empty id means no row is linked, and the panel is left alone. While this body runs, the
    // editor and QPointers to the page are still valid, since child deletion and pointer clearing
    // belong to the base destructors. A close report delivered during the call can therefore still
    // flush the colour.
    if (!colorParameterId_.isEmpty() && services) services->closeColorPanel();
}

void GraphSettingsView::rebuildListSoon()
{
    // Controls that report an edit may be replaced by it: never mid-signal.
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    // With the page as context, a call still waiting when the page is destroyed is dropped.
    QMetaObject::invokeMethod(this, [this] { rebuildList(); }, Qt::QueuedConnection);
}

// Makes a complete new content widget from the editor's list and then swaps it for the old one.
// Any pointer to a control of the former list is stale afterwards, so handlers keep ids and value
// copies instead of references into the list.
void GraphSettingsView::rebuildList()
{
    // Cleared before the work starts, so that a change reported while the list is being built
    // queues another pass and is not lost.
    rebuildQueued_ = false;
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(12);
    for (const GraphEditorSetRow& set : editor_->graphSets()) list->addWidget(makeSetBox(set));
    auto* add = graphEditorAddButton(QStringLiteral("plus.circle.fill"), QStringLiteral("New Graph Set"), 14, 12, 6, 6,
                                     [this] { editor_->addNewGraphSet(); });
    list->addSpacing(12);
    list->addWidget(add, 0, Qt::AlignLeft);
    list->addStretch();
    // Read before the swap, because replacing the content changes the range of the bar. On the way
    // back setValue limits it to the new range, so a list that became shorter ends up at its end.
    const int scrolled = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
    // takeWidget hands ownership back to this method. deleteLater leaves the old controls alive
    // until control returns to the event loop, whereas setWidget alone would delete them at once.
    if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
    scroll_->setWidget(content);
    scroll_->verticalScrollBar()->setValue(scrolled);
}

QWidget* GraphSettingsView::makeSetBox(const GraphEditorSetRow& set)
{
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("graphSetBox"));
    // The selector names this one object, so that the border does not spread to the frames and
    // labels inside the box.
    box->setStyleSheet(QStringLiteral("QFrame#graphSetBox { border: 1px solid rgba(128,128,128,51); "
                                      "border-radius: 6px; background: palette(base); }"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    // Whether a set is open is kept by the editor under the set's id. The box is new on each
    // rebuild and could not remember it. A closed set gets no body at all, which spares making its
    // rows.
    const bool expanded = editor_->isExpanded(set.id);
    column->addWidget(makeSetHeader(set, expanded, box));
    if (expanded) column->addWidget(makeSetBody(set, box));
    return box;
}

// Shows either a label with the name or, for the set being renamed, a line edit. In the second
// case the click callbacks stay unset, so a click beside the field does not toggle the set while
// its name is being typed.
QWidget* GraphSettingsView::makeSetHeader(const GraphEditorSetRow& set, bool expanded, QWidget* box)
{
    const bool editing = editor_->editingSetId() == set.id;
    auto* header = new QWidget(box);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 8, 0);
    headerRow->setSpacing(0);
    auto* click = new GraphSetHeaderClickArea(header);
    click->setMinimumWidth(200);
    auto* clickRow = new QHBoxLayout(click);
    clickRow->setContentsMargins(8, 10, 0, 10);
    clickRow->setSpacing(8);
    auto* chevron = new QLabel(click);
    chevron->setPixmap(symbolIcon(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"))
                           .pixmap(16, 16));
    chevron->setFixedSize(20, 20);
    chevron->setAlignment(Qt::AlignCenter);
    clickRow->addWidget(chevron);
    // The handlers below run long after this call, when the reference to the set may no longer be
    // valid. They therefore capture a copy of the id and let the editor look the set up again.
    const QString setId = set.id;
    if (editing) {
        auto* field = new QLineEdit(set.name, click);
        field->setPlaceholderText(QStringLiteral("Graph Set Name"));
        field->setFixedWidth(250);
        QFont font = field->font();
        font.setPixelSize(14);
        field->setFont(font);
        // Return and leaving the field both finish the rename, once.
        connect(field, &QLineEdit::editingFinished, this, [this, setId, field] {
            // The state is read when the signal arrives, not when the field was made. A second
            // report, such as the focus loss that follows Return, is dropped once the editor is no
            // longer renaming this set.
            if (editor_->editingSetId() == setId) editor_->finishRenaming(setId, field->text());
        });
        clickRow->addWidget(field);
        // The field is not yet part of the shown page here, so focus has to wait for the next turn
        // of the event loop. The field is the timer's context, so nothing runs if it has been
        // replaced by then. With the text selected, typing replaces the old name.
        QTimer::singleShot(0, field, [field] {
            field->setFocus();
            field->selectAll();
        });
    } else {
        auto* name = new QLabel(set.name, click);
        QFont font = name->font();
        font.setPixelSize(14);
        font.setWeight(QFont::DemiBold);
        name->setFont(font);
        name->setMaximumWidth(300);
        clickRow->addWidget(name);
        click->onClick = [this, setId] { editor_->toggleExpanded(setId); };
        click->onDoubleClick = [this, setId] { editor_->startRenaming(setId); };
    }
    clickRow->addStretch();
    // The click area takes all spare width, so that the empty space beside the name reacts too.
    // The badge and the delete button lie outside it and do not toggle the set.
    headerRow->addWidget(click, 1);
    auto* badge = graphEditorSecondaryLabel(graphParameterBadge(set.parameters.size()), QFont(), header);
    QFont badgeFont = badge->font();
    badgeFont.setPixelSize(12);
    badge->setFont(badgeFont);
    badge->setStyleSheet(QStringLiteral("QLabel { background: rgba(128,128,128,51); border-radius: 4px; "
                                        "padding: 2px 6px; }"));
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    headerRow->addWidget(badge, 0, Qt::AlignVCenter);
    headerRow->addSpacing(12);
    headerRow->addWidget(graphEditorDeleteButton(QStringLiteral("trash"), QStringLiteral("Delete Graph Set"),
                                                 [this, setId] { editor_->deleteGraphSet(setId); }));
    return header;
}

// Lays out the X-axis choice, one row per parameter and, while there is room, the button that adds
// another. It is called for expanded sets.
QWidget* GraphSettingsView::makeSetBody(const GraphEditorSetRow& set, QWidget* box)
{
    const QString setId = set.id;
    auto* body = new QWidget(box);
    body->setObjectName(QStringLiteral("graphSetBody"));
    // A plain QWidget needs this attribute to paint the background its style sheet gives it.
    body->setAttribute(Qt::WA_StyledBackground, true);
    body->setStyleSheet(QStringLiteral("QWidget#graphSetBody { background: rgba(128,128,128,15); }"));
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    auto* xRow = new QHBoxLayout;
    xRow->setContentsMargins(40, 8, 16, 8);
    auto* xLabel = graphEditorSecondaryLabel(QStringLiteral("X-Axis:"), subheadlineFont());
    xLabel->setFixedWidth(60);
    xLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    xRow->addWidget(xLabel);
    auto* xAxis = new QComboBox;
    xAxis->setFixedWidth(200);
    // The item text is formatted for reading, while the raw name travels as item data. Looking up
    // and saving both use the data, so the formatting can change without touching what is stored.
    for (const QString& option : editor_->availableXAxisOptions()) xAxis->addItem(formatSystemName(option), option);
    // findData returns -1 for an axis that is not among the options. The box then shows no choice,
    // rather than a wrong one.
    xAxis->setCurrentIndex(xAxis->findData(set.xAxis));
    // The activated signal reports choices made by the user and not changes made by code, so
    // selecting the stored axis above does not write it back.
    connect(xAxis, &QComboBox::activated, this, [this, setId, xAxis](int index) {
        editor_->updateXAxis(setId, xAxis->itemData(index).toString());
    });
    xRow->addWidget(xAxis);
    xRow->addStretch();
    bodyColumn->addLayout(xRow);
    bodyColumn->addWidget(makeDivider(body));
    for (const GraphEditorParameterRow& parameter : set.parameters) {
        bodyColumn->addWidget(makeParameterRow(set, parameter));
        bodyColumn->addWidget(makeDivider(body));
    }
    // At the maximum the button is not made at all. The count is checked again on each rebuild, so
    // the button returns once a shorter list is shown.
    if (set.parameters.size() < static_cast<std::size_t>(kGraphSetMaxParameters)) {
        auto* addRow = new QHBoxLayout;
        addRow->setContentsMargins(40, 8, 16, 8);
        addRow->addWidget(graphEditorAddButton(QStringLiteral("plus.circle"), QStringLiteral("Add Y-Axis Parameter"), 13,
                                               8, 4, 4, [this, setId] { editor_->addYAxisParameter(setId); }));
        addRow->addStretch();
        bodyColumn->addLayout(addRow);
    }
    return body;
}

// The check boxes, the parameter menu and the colour menu write to the shared copy and then report
// all of it. The two limits go another way: their text is handed to commitOverrides together with
// the row's id.
QWidget* GraphSettingsView::makeParameterRow(const GraphEditorSetRow& set, const GraphEditorParameterRow& row)
{
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("graphParameterRow"));
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(12, 6, 12, 6);
    line->setSpacing(12);
    line->addSpacing(24);
    const QString setId = set.id;
    // The row's current values; every control edits this copy and reports it.
    auto local = std::make_shared<GraphEditorParameterRow>(row);
    auto report = [this, setId, local] { editor_->updateParameter(setId, *local); };

    auto* enabled = new QCheckBox;
    enabled->setChecked(row.enabled);
    line->addWidget(enabled);

    QToolButton* parameter = makeParameterPicker(set.xAxis, row, local, report);
    line->addWidget(parameter, 1);

    // The parameter menu and the display name give way when the window is
    // narrow, so that an expanded set keeps its limits and delete buttons in view.
    QLabel* name = makeParameterNameLabel(row);
    line->addWidget(name, 1);  // takes spare room before the closing stretch, up to 150 px

    QToolButton* color = makeColorPicker(setId, row, local, report);
    line->addWidget(color);

    auto* sync = new QCheckBox;
    sync->setChecked(row.scaleSync);
    line->addWidget(sync);
    QList<QLabel*> captions;
    // Captures by reference, which is fine while it is used inside this method only. It also
    // collects the labels, so that a row switched off can fade them below.
    auto caption = [&](const QString& text) {
        auto* label = graphEditorSecondaryLabel(text, captionFont());
        captions << label;
        return label;
    };
    line->addWidget(caption(QStringLiteral("Sync")));
    auto* minField = new QLineEdit(graphAxisBoundText(row.yMinOverride));
    auto* maxField = new QLineEdit(graphAxisBoundText(row.yMaxOverride));
    for (auto [field, tip] : {std::pair{minField, QStringLiteral("Y-axis minimum (blank = auto)")},
                              std::pair{maxField, QStringLiteral("Y-axis maximum (blank = auto)")}}) {
        field->setFixedWidth(65);
        field->setPlaceholderText(QStringLiteral("Auto"));
        field->setToolTip(tip);
        // A limit typed and then left (Tab, a click elsewhere) counts as
        // much as one confirmed with Return; an untouched pair writes nothing.
        connect(field, &QLineEdit::editingFinished, this,
                [this, id = row.id, minField, maxField, shownMin = minField->text(), shownMax = maxField->text()] {
                    if (minField->text() == shownMin && maxField->text() == shownMax) return;
                    editor_->commitOverrides(id, minField->text(), maxField->text());
                });
    }
    line->addWidget(minField);
    line->addWidget(caption(QStringLiteral("Min")));
    line->addWidget(maxField);
    line->addWidget(caption(QStringLiteral("Max")));
    line->addStretch();
    line->addWidget(graphEditorDeleteButton(QStringLiteral("minus.circle"), QStringLiteral("Delete Parameter"),
                                            [this, setId, id = row.id] { editor_->deleteYAxisParameter(setId, id); }));

    // The Enabled box and the delete button are left out on purpose: a row that is switched off
    // must still offer the way to switch it on or remove it. The list type is spelled out because
    // the controls have different classes.
    for (QWidget* control : std::initializer_list<QWidget*>{parameter, color, sync, minField, maxField})
        control->setEnabled(row.enabled);
    if (!row.enabled) fadeLabels(captions);
    // Connected after setChecked above, so that showing the stored state does not count as an
    // edit. The handler leaves the other controls as they are; they take their state from
    // row.enabled when a row is built.
    connect(enabled, &QCheckBox::toggled, this, [local, report](bool on) {
        local->enabled = on;
        report();
    });
    connect(sync, &QCheckBox::toggled, this, [local, report](bool on) {
        local->scaleSync = on;
        report();
    });
    return widget;
}

// The button's text comes from the row as it was built, while the menu is filled each time it
// opens. An empty system name stands for no parameter and is shown as a grey "None".
QToolButton* GraphSettingsView::makeParameterPicker(const QString& xAxis, const GraphEditorParameterRow& row,
                                                    const std::shared_ptr<GraphEditorParameterRow>& local,
                                                    const std::function<void()>& report)
{
    auto* parameter = new QToolButton;
    parameter->setMinimumWidth(150);
    parameter->setMaximumWidth(200);
    parameter->setSizePolicy(QSizePolicy::Preferred, parameter->sizePolicy().verticalPolicy());
    parameter->setAutoRaise(true);
    parameter->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    parameter->setLayoutDirection(Qt::RightToLeft);  // the chevron after the text
    parameter->setIcon(symbolIcon(QStringLiteral("chevron.up.chevron.down")));
    parameter->setText(row.systemName.isEmpty() ? QStringLiteral("None") : formatSystemName(row.systemName));
    parameter->setStyleSheet(row.systemName.isEmpty()
                                 ? QStringLiteral("QToolButton { text-align: left; border: none; color: gray; }")
                                 : QStringLiteral("QToolButton { text-align: left; border: none; }"));
    parameter->setPopupMode(QToolButton::InstantPopup);
    auto* parameterMenu = new QMenu(parameter);
    // Filling the menu on opening puts the check mark on the choice now held in the shared copy
    // and spares building the lists of menus that stay closed. The X axis is captured as a copy,
    // so a different axis reaches this menu through a newly built row.
    connect(parameterMenu, &QMenu::aboutToShow, parameterMenu, [this, parameterMenu, local, xAxis, report] {
        parameterMenu->clear();
        parameterMenu->addAction(QStringLiteral("None"), parameterMenu, [local, report] {
            // The row stays in the set with an empty name; taking it out is the job of the delete
            // button.
            local->systemName.clear();
            report();
        });
        parameterMenu->addSeparator();
        for (const GraphParameterGroup& group : editor_->groupedParameters(xAxis)) {
            QMenu* sub = parameterMenu->addMenu(group.category);
            for (const GraphParameterChoice& choice : group.parameters) {
                // The name is copied into the action because the loop's reference ends with the
                // loop, while the action waits for a click.
                QAction* action = sub->addAction(choice.displayName, sub, [local, report, name = choice.systemName] {
                    local->systemName = name;
                    report();
                });
                if (choice.systemName == local->systemName) action->setIcon(symbolIcon(QStringLiteral("checkmark")));
            }
        }
    });
    parameter->setMenu(parameterMenu);
    return parameter;
}

// The text is cut with an ellipsis when the label gets less room than it needs, between 60 and 150
// px. A disabled row gets the secondary colour here, since this label is not among the captions
// that are faded.
QLabel* GraphSettingsView::makeParameterNameLabel(const GraphEditorParameterRow& row)
{
    auto* name = new ElidedLabel(nullptr, Qt::ElideRight);
    name->setFullText(editor_->displayName(row.systemName));
    name->setMinimumWidth(60);
    name->setMaximumWidth(150);
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    if (!row.enabled) {
        QPalette palette = name->palette();
        palette.setColor(QPalette::WindowText, secondaryTextColor(name));
        name->setPalette(palette);
    }
    return name;
}

// Offers the common colours directly and the desktop's panel as the last entry. The swatch is
// drawn from the row as built, so a new colour shows on it after the list has been rebuilt.
QToolButton* GraphSettingsView::makeColorPicker(const QString& setId, const GraphEditorParameterRow& row,
                                                const std::shared_ptr<GraphEditorParameterRow>& local,
                                                const std::function<void()>& report)
{
    auto* color = new QToolButton;
    color->setAutoRaise(true);
    color->setIcon(graphEditorSwatch(graphEditorQColor(row.color)));
    color->setIconSize(QSize(50, 20));
    color->setPopupMode(QToolButton::InstantPopup);
    // Hides the small arrow a tool button with a menu would draw over the swatch.
    color->setStyleSheet(QStringLiteral("QToolButton { border: none; } QToolButton::menu-indicator { image: none; }"));
    auto* colorMenu = new QMenu(color);
    connect(colorMenu, &QMenu::aboutToShow, colorMenu, [this, colorMenu, local, report, setId] {
        colorMenu->clear();
        // The check mark depends on equal strings, so the hex values in the colour table must be
        // written just as graphColorHex writes them, including the case of the letters.
        const QString current = graphColorHex(local->color);
        for (const GraphNamedColor& named : kGraphCommonColors) {
            QAction* action = colorMenu->addAction(QString::fromLatin1(named.name), colorMenu, [local, report, named] {
                // The parsed result is dereferenced directly, so each entry of the colour table
                // must be a hex value that rgbaFromHex can read.
                local->color = *rgbaFromHex(QString::fromLatin1(named.hex));
                report();
            });
            if (QString::fromLatin1(named.hex) == current) action->setIcon(symbolIcon(QStringLiteral("checkmark")));
        }
        colorMenu->addSeparator();
        colorMenu->addAction(QStringLiteral("More Colors..."), colorMenu,
                             [this, local, setId] { openColorDialog(setId, *local); });
    });
    color->setMenu(colorMenu);
    return color;
}

// Links the panel to one row. Without application services it returns before touching anything,
// and an existing link stays as it was.
void GraphSettingsView::openColorDialog(const QString& setId, const GraphEditorParameterRow& row)
{
    ApplicationServices* services = viewModel_.applicationServices();
    if (!services) return;
    // Linking another row ends the previous link first.
    colorParameterId_.clear();
    // This has to come before the ids below are changed: the colour still waiting belongs to the
    // row linked until now.
    editor_->flushPendingColorSave();
    colorSetId_ = setId;
    colorParameterId_ = row.id;
    // Each link has its own number, and both callbacks remember theirs. If one row got 1 and the
    // next gets 2, a late colour sent under 1 is ignored; colorPicked would otherwise give it to
    // the second row, since it takes the target from the members. The number is raised before the
    // panel is shown, so a close report of the former link that comes during the call is
    // recognised as old too.
    const quint64 link = ++colorLink_;
    // The services hold the callbacks and may outlive the page, so the callbacks test this pointer
    // before they use it.
    const QPointer<GraphSettingsView> self(this);
    services->showColorPanel(
        graphEditorQColor(row.color).name(),
        [self, link](const QString& chosen) {
            if (self && self->colorLink_ == link) self->colorPicked(chosen);
        },
        [self, link] {
            // Closing ends the link; the last colour is still saved.
            if (!self || self->colorLink_ != link) return;
            // Raising the number again makes further reports of the closed panel stale. The
            // cleared id tells the destructor that there is no panel left to close.
            ++self->colorLink_;
            self->colorParameterId_.clear();
            self->editor_->flushPendingColorSave();
        });
}

// Looks the linked row up again by its ids and does not use the row that opened the panel. Changes
// made to its other values while the panel is open are thus kept, and a colour for a row deleted
// in the meantime finds no match and is dropped.
void GraphSettingsView::colorPicked(const QString& chosen)
{
    for (const GraphEditorSetRow& set : editor_->graphSets()) {
        if (set.id != colorSetId_) continue;
        for (const GraphEditorParameterRow& parameter : set.parameters) {
            if (parameter.id != colorParameterId_) continue;
            GraphEditorParameterRow changed = parameter;
            changed.color = graphEditorComponents(QColor::fromString(chosen));
            // Dragging in a colour panel can send many colours in quick succession. They go
            // through the editor's deferred update, which is why the link's end and its move to
            // another row both flush.
            editor_->updateParameterColorSoon(colorSetId_, changed);
        }
    }
}

}  // namespace veltrana::app
