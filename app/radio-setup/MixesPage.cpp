/*
 * Lists the mixes on the left and shows the selected one on the right. A document signal from the
 * manager or the checkbox runs refresh, which loads the document into state_, rebuilds the rows if
 * they differ and calls showSelection. A click in the list or selectMix changes state_ and goes
 * straight to showSelection, which sets both the highlighted row and the detail from state_.
 * Signals of the list and the checkbox are blocked while code changes them, or their handlers
 * would start the same work again.
 */
#include "MixesPage.hpp"

#include "MixCurveView.hpp"
#include "ISPMFileLabel.hpp"
#include "SetupPageParts.hpp"
#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "model/setup/ISPMManager.hpp"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace veltrana::app {
namespace {

// Rows are drawn by a widget and hold no text, so the id under this role is what ties a list item
// to its mix. Section headers are not given one.
constexpr int kMixIdRole = Qt::UserRole + 1;

// The fixed size holds the 14 px place even without a picture, so the text beside it does not
// shift when showIcon clears the label.
QLabel* iconLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(14, 14);
    return label;
}

// A symbol without an icon clears the label. The label is reused from mix to mix and would
// otherwise keep the previous picture.
void showIcon(QLabel* label, const QString& symbol)
{
    const QIcon icon = symbolIcon(symbol);
    label->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(14, 14));
}

// A row of the mix list: the name (with "Off" for an inactive mix) over the
// category.
QWidget* makeMixRow(const MixListRowState& row)
{
    auto* widget = new QWidget;
    // Without this the row widget would take the clicks itself and the tree would not select the
    // item under it.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(6, 3, 6, 3);
    column->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    QFont nameFont = QFont();
    nameFont.setWeight(row.active ? QFont::Medium : QFont::Normal);
    QLabel* name = makeSetupLabel(row.name, nameFont, !row.active, widget);
    name->setObjectName(QStringLiteral("mixName"));
    line->addWidget(name);
    line->addStretch(1);
    if (!row.active) {
        QLabel* off = makeSetupLabel(QStringLiteral("Off"), setup_fonts::caption2(), true, widget);
        off->setObjectName(QStringLiteral("mixOffBadge"));
        const QColor text = secondaryTextColor(widget);
        // The alpha counts out of 255, so 38 gives about 15 % of the text colour. The colour is
        // written into the style sheet as numbers and changes only when the row is built again.
        off->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,38); border-radius: 3px; padding: 1px 5px;")
                               .arg(text.red())
                               .arg(text.green())
                               .arg(text.blue()));
        line->addWidget(off);
    }
    column->addLayout(line);
    QLabel* category = makeSetupLabel(row.categoryLabel, setup_fonts::caption2(), true, widget);
    category->setObjectName(QStringLiteral("mixCategory"));
    column->addWidget(category);
    return widget;
}

}  // namespace

// Builds the frame once with empty labels; setDetail fills it for each mix. Only the two grids and
// panelsLayout_ gain and lose widgets later.
MixDetailView::MixDetailView(ISPMManager& manager, QWidget* parent) : QScrollArea(parent), manager_(manager)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    name_ = makeSetupLabel(QString(), setup_fonts::title2(), false, content);
    header->addWidget(name_);
    auto* badges = new QHBoxLayout;
    badges->setSpacing(4);
    categoryIcon_ = iconLabel(content);
    category_ = makeSetupLabel(QString(), setup_fonts::caption(), true, content);
    statusIcon_ = iconLabel(content);
    status_ = makeSetupLabel(QString(), setup_fonts::caption(), true, content);
    badges->addWidget(categoryIcon_);
    badges->addWidget(category_);
    badges->addSpacing(12);
    badges->addWidget(statusIcon_);
    badges->addWidget(status_);
    badges->addStretch(1);
    header->addLayout(badges);
    column->addLayout(header);
    column->addWidget(makeDivider(content));

    properties_ = new QGridLayout;
    properties_->setHorizontalSpacing(16);
    properties_->setVerticalSpacing(8);
    column->addLayout(properties_);

    detailsDivider_ = makeDivider(content);
    column->addWidget(detailsDivider_);
    detailsSection_ = new QWidget(content);
    auto* detailsColumn = new QVBoxLayout(detailsSection_);
    detailsColumn->setContentsMargins(0, 0, 0, 0);
    detailsColumn->setSpacing(8);
    detailsColumn->addWidget(makeSetupLabel(QStringLiteral("Details"), setup_fonts::headline(), false, detailsSection_));
    details_ = new QGridLayout;
    details_->setHorizontalSpacing(16);
    details_->setVerticalSpacing(8);
    detailsColumn->addLayout(details_);
    column->addWidget(detailsSection_);

    curvesDivider_ = makeDivider(content);
    column->addWidget(curvesDivider_);
    curvesSection_ = new QWidget(content);
    auto* curvesColumn = new QVBoxLayout(curvesSection_);
    curvesColumn->setContentsMargins(0, 0, 0, 0);
    curvesColumn->setSpacing(12);
    curvesColumn->addWidget(makeSetupLabel(QStringLiteral("Curves"), setup_fonts::headline(), false, curvesSection_));
    noCurves_ = makeSetupLabel(MixesPageState::noActiveCurvesText(), setup_fonts::caption(), true, curvesSection_);
    curvesColumn->addWidget(noCurves_);
    panelsLayout_ = new QVBoxLayout;
    panelsLayout_->setSpacing(12);
    curvesColumn->addLayout(panelsLayout_);
    column->addWidget(curvesSection_);
    column->addStretch(1);
    // The content goes in with its layout complete, and the scroll area owns it from here on.
    setWidget(content);
}

// Replaces the rows as a whole instead of editing labels, because the number of rows can differ
// from mix to mix.
void MixDetailView::fillGrid(QGridLayout* grid, const std::vector<std::pair<QString, QString>>& rows)
{
    // Taking item 0 moves the others down, so the loop ends when the grid is empty. Deleting a
    // layout item does not delete its widget, which is why the two are handled separately.
    while (QLayoutItem* item = grid->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater waits for the event loop. Until then the old label, no longer laid out,
            // would still be painted among the new ones.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // The grid sits inside another layout, and parentWidget walks up to the widget that owns the
    // outermost one. The grid must therefore be in place before the first fill.
    QWidget* owner = grid->parentWidget();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        QLabel* label = makeSetupLabel(rows[r].first, setup_fonts::caption(), true, owner);
        label->setFixedWidth(120);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QLabel* value = makeSetupLabel(rows[r].second, QFont(), false, owner);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(label, static_cast<int>(r), 0);
        grid->addWidget(value, static_cast<int>(r), 1);
    }
    // Column 2 stays empty and takes the spare width, which keeps the values next to their labels.
    grid->setColumnStretch(2, 1);
}

std::vector<std::pair<QString, QString>> MixDetailView::gridTexts(const QGridLayout* grid)
{
    std::vector<std::pair<QString, QString>> texts;
    // The row count of a QGridLayout does not shrink when items are taken out. If a mix with 6
    // rows is followed by one with 4, the count is still 6, and rows 4 and 5 are skipped below
    // because they hold no items.
    for (int r = 0; r < grid->rowCount(); ++r) {
        QLayoutItem* label = grid->itemAtPosition(r, 0);
        QLayoutItem* value = grid->itemAtPosition(r, 1);
        if (!label || !value) continue;
        // The casts hold because fillGrid puts nothing but labels into columns 0 and 1. Another
        // kind of widget there would need a change here too.
        texts.emplace_back(static_cast<QLabel*>(label->widget())->text(), static_cast<QLabel*>(value->widget())->text());
    }
    return texts;
}

std::vector<std::pair<QString, QString>> MixDetailView::propertyTexts() const { return gridTexts(properties_); }
std::vector<std::pair<QString, QString>> MixDetailView::detailTexts() const { return gridTexts(details_); }

// Reads the layout rather than panels_, so the result is in screen order and not in key order.
// Panels waiting for deletion have already left the layout and do not appear.
std::vector<MixCurveView*> MixDetailView::curvePanels() const
{
    std::vector<MixCurveView*> panels;
    for (int i = 0; i < panelsLayout_->count(); ++i) {
        if (auto* panel = qobject_cast<MixCurveView*>(panelsLayout_->itemAt(i)->widget())) panels.push_back(panel);
    }
    return panels;
}

void MixDetailView::setDetail(const MixDetailState& detail)
{
    name_->setText(detail.name);
    category_->setText(detail.categoryLabel);
    showIcon(categoryIcon_, detail.categorySymbol);
    status_->setText(detail.statusText);
    showIcon(statusIcon_, detail.statusSymbol);
    // Whether the mix is active is read from the symbol's name, so a different symbol in the state
    // would also turn off the green.
    const bool active = detail.statusSymbol == QLatin1String("checkmark.circle.fill");
    // The secondary colour is taken from the view: the label's own palette
    // may still hold the green of the mix shown before.
    setLabelColor(status_, active ? QColor(52, 199, 89) : secondaryTextColor(this));

    fillGrid(properties_, detail.properties);
    fillGrid(details_, detail.additionalProperties);
    detailsDivider_->setVisible(!detail.additionalProperties.empty());
    detailsSection_->setVisible(!detail.additionalProperties.empty());
    curvesDivider_->setVisible(detail.hasCurvesSection);
    curvesSection_->setVisible(detail.hasCurvesSection);
    // The hint needs a section without panels. A mix without a curves section shows neither.
    noCurves_->setVisible(detail.hasCurvesSection && detail.curvePanels.empty());

    // Panels whose key stays are updated, so their open fields stay open.
    std::map<std::pair<QString, int>, MixCurveView*> kept;
    // Each panel found moves from panels_ to kept, so whatever is left in panels_ is no longer
    // wanted. If panels_ holds curves 1 and 2 of a mix and the detail brings 2 and 3, then 2 is
    // updated, 3 is created and 1 stays behind for the next loop. The keys within one detail are
    // expected to differ.
    for (const MixCurvePanelState& state : detail.curvePanels) {
        // The mix id belongs in the key because two mixes may use the same curve id. With the
        // curve id alone, an open field could pass from one mix to another.
        const std::pair<QString, int> key{state.mixId, state.curveId};
        auto found = panels_.find(key);
        MixCurveView* panel = nullptr;
        if (found != panels_.end()) {
            panel = found->second;
            panels_.erase(found);
            panel->setState(state);
        } else {
            panel = new MixCurveView(state, manager_, curvesSection_);
        }
        kept[key] = panel;
    }
    for (auto& [key, panel] : panels_) {
        panelsLayout_->removeWidget(panel);
        panel->hide();
        panel->deleteLater();
    }
    panels_ = std::move(kept);
    // Removing and adding again in the order of the detail mixes kept and new panels correctly;
    // otherwise the new ones would always come last. Leaving the layout neither hides nor
    // recreates a widget, so an open field is not disturbed. For a new panel removeWidget finds
    // nothing to do.
    for (const MixCurvePanelState& state : detail.curvePanels) {
        MixCurveView* panel = panels_.at({state.mixId, state.curveId});
        panelsLayout_->removeWidget(panel);
        panelsLayout_->addWidget(panel);
        panel->show();
    }
}

MixesPage::MixesPage(ISPMManager& manager, QWidget* parent) : QWidget(parent), manager_(manager)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    count_ = makeSetupLabel(QString(), subheadlineFont(), true);
    count_->setObjectName(QStringLiteral("mixCount"));
    toggle_ = new StatusBarCheckbox(MixesPageState::inactiveToggleLabel(), false,
                                    MixesPageState::inactiveToggleTooltip(), false);
    // The choice has to reach state_ first, since refresh takes both the rows and the tick from
    // there.
    connect(toggle_, &QCheckBox::toggled, this, [this](bool on) {
        state_.setShowInactiveMixes(on);
        refresh();
    });
    fileLabel_ = new ISPMFileLabel;
    fileLabel_->setMaximumWidth(kStatusFileLabelMaxWidth);
    layout->addWidget(new StatusBarLayout(makeStatusTitleRow(QStringLiteral("Mixes"), {count_, toggle_}),
                                          makeEmptySlot(), fileLabel_, makeEmptySlot(), {}, this));
    layout->addWidget(makeDivider(this));

    content_ = new QStackedWidget(this);
    placeholder_ = new SetupPlaceholderView(content_);
    content_->addWidget(placeholder_);
    splitter_ = new QSplitter(Qt::Horizontal, content_);
    splitter_->setChildrenCollapsible(false);
    list_ = new QTreeWidget(splitter_);
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setIndentation(0);
    list_->setMinimumWidth(180);
    list_->setMaximumWidth(280);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // A null item means that nothing is current any more, and a section header can become
        // current without being selectable. Both leave the shown mix as it is.
        if (!item || !(item->flags() & Qt::ItemIsSelectable)) return;
        state_.select(item->data(0, kMixIdRole).toString());
        showSelection();
    });
    detailStack_ = new QStackedWidget(splitter_);
    noSelection_ = makeSetupLabel(MixesPageState::noSelectionText(), QFont(), true, detailStack_);
    noSelection_->setAlignment(Qt::AlignCenter);
    detailStack_->addWidget(noSelection_);
    detail_ = new MixDetailView(manager_, detailStack_);
    detailStack_->addWidget(detail_);
    // This order fixes the indexes used below: 0 is the list, 1 the detail. With stretch 0 the
    // list keeps its width while the detail takes the growth. The sizes 220 and 580 are starting
    // values, and the list stays between 180 and 280.
    splitter_->addWidget(list_);
    splitter_->addWidget(detailStack_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({220, 580});
    content_->addWidget(splitter_);
    layout->addWidget(content_, 1);

    connect(&manager_, &ISPMManager::documentChanged, this, &MixesPage::refresh);
    connect(&manager_, &ISPMManager::documentContentChanged, this, &MixesPage::refresh);
    // A change of the unsaved mark alone touches just the file label and leaves rows and detail
    // standing.
    connect(&manager_, &ISPMManager::hasUnsavedChangesChanged, fileLabel_,
            [this] { fileLabel_->showManager(manager_); });
    // Comes last because refresh uses the widgets created above.
    refresh();
}

void MixesPage::refresh()
{
    // state_ must be brought up to date first: the texts, the rows and the selection below are all
    // read from it.
    state_.refresh(manager_.document());
    fileLabel_->showManager(manager_);
    count_->setText(state_.activeCountText());
    count_->setVisible(!count_->text().isEmpty());
    toggle_->setVisible(state_.showsInactiveToggle());
    {
        // setChecked emits toggled when the value changes, and that handler would call refresh
        // from inside refresh.
        const QSignalBlocker blocker(toggle_);
        toggle_->setChecked(state_.showInactiveMixes());
    }
    if (state_.content() != MixesPageState::Content::list) {
        placeholder_->show(state_.placeholder());
        content_->setCurrentWidget(placeholder_);
    } else {
        content_->setCurrentWidget(splitter_);
    }
    // Runs behind the placeholder as well, so the hidden rows and detail follow the document too.
    rebuildList();
    showSelection();
}

// The rows stay as they are; showSelection moves the highlight to the given mix.
void MixesPage::selectMix(const QString& mixId)
{
    state_.select(mixId);
    showSelection();
}

void MixesPage::rebuildList()
{
    const std::vector<MixListSection> sections = state_.sections();
    // Equal sections keep their rows, so an edit that does not affect the list leaves its scroll
    // position and row widgets alone. An empty tree goes on to the rebuild, which covers the first
    // call.
    if (sections == shownSections_ && list_->topLevelItemCount() > 0) return;
    shownSections_ = sections;
    // Clearing and filling can change the current item. With the signal blocked this cannot reach
    // state_, whose selection showSelection applies afterwards.
    const QSignalBlocker blocker(list_);
    list_->clear();
    for (const MixListSection& section : sections) {
        auto* header = new QTreeWidgetItem(list_, {section.title});
        // Section titles head the rows; they are never selected.
        header->setFlags(Qt::ItemIsEnabled);
        header->setFont(0, setup_fonts::caption());
        header->setForeground(0, secondaryTextColor(list_));
        header->setFirstColumnSpanned(true);
        for (const MixListRowState& row : section.rows) {
            auto* item = new QTreeWidgetItem(header);
            item->setData(0, kMixIdRole, row.id);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            QWidget* rowWidget = makeMixRow(row);
            // The item has no text to measure, so its height must come from the widget.
            item->setSizeHint(0, rowWidget->sizeHint());
            // This works only for an item that is already in the tree, as it is here through its
            // header. The tree takes over the widget and deletes it with the row.
            list_->setItemWidget(item, 0, rowWidget);
        }
        header->setExpanded(true);
    }
}

void MixesPage::showSelection()
{
    const std::optional<QString>& selected = state_.selectedMixId();
    {
        // Otherwise setCurrentItem would emit currentItemChanged, and its handler would call
        // showSelection again.
        const QSignalBlocker blocker(list_);
        QTreeWidgetItem* current = nullptr;
        // Testing selected in the loop condition also guards the dereference below. Without a
        // selection the loop does not run and current stays null.
        for (int s = 0; s < list_->topLevelItemCount() && selected; ++s) {
            QTreeWidgetItem* section = list_->topLevelItem(s);
            for (int r = 0; r < section->childCount(); ++r) {
                if (section->child(r)->data(0, kMixIdRole).toString() == *selected) current = section->child(r);
            }
        }
        list_->setCurrentItem(current);
        // With no matching row, clearing the selection as well makes sure that no old row stays
        // highlighted.
        if (!current) list_->clearSelection();
    }
    // The detail comes from state_ and not from the row found above, so it does not depend on the
    // highlight.
    const std::optional<MixDetailState> detail = state_.selectedDetail();
    if (detail) {
        detail_->setDetail(*detail);
        detailStack_->setCurrentWidget(detail_);
    } else {
        detailStack_->setCurrentWidget(noSelection_);
    }
}

}  // namespace veltrana::app
