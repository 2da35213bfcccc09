/*
 * Shows a list of rate and throttle entries beside the detail of the chosen one. The manager's
 * document signals run refresh, which loads the document into state_ and then calls rebuildList
 * and showSelection; a click or selectItem goes to showSelection alone. That replaces the old
 * detail with a new DrExpoDetailView or ThrottleCurveDetailView, or with a label when nothing is
 * chosen. Both views build their widgets in the constructor from a finished state and have no way
 * to update it, so new data needs a new view.
 */
#include "RatesExpoPage.hpp"

#include "CurveCharts.hpp"
#include "ISPMFileLabel.hpp"
#include "SetupPageParts.hpp"
#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "model/setup/ISPMManager.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <map>

namespace veltrana::app {
namespace {

// The id under this role leads from a row back to its entry; the visible text is not used for
// that.
constexpr int kItemIdRole = Qt::UserRole + 1;

// The scrolling column every detail sits in: content top left, default margins.
QVBoxLayout* makeDetailColumn(QScrollArea* area)
{
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    // From here on widget() returns the content, which both constructors rely on right after this
    // call. The caller can go on filling the column because the area resizes its content.
    area->setWidget(content);
    return column;
}

// A caption line with a symbol in front.
QWidget* symbolCaption(const QString& symbol, QLabel* text, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* icon = new QLabel(widget);
    const QIcon image = symbolIcon(symbol);
    // A symbol without an icon leaves the label empty, and the caption still shows its text.
    if (!image.isNull()) icon->setPixmap(image.pixmap(12, 12));
    row->addWidget(icon);
    // Callers may pass a label that has no parent yet. It is adopted here and lives as long as the
    // caption.
    text->setParent(widget);
    row->addWidget(text);
    return widget;
}

// Header of a detail: the title, then captions 12 px apart.
QLayout* makeDetailHeader(const QString& title, const std::vector<QWidget*>& captions, QWidget* parent)
{
    // The header has no parent when it is returned; the caller must add it to a layout, which then
    // owns it.
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(makeSetupLabel(title, setup_fonts::title2(), false, parent));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    for (QWidget* caption : captions) row->addWidget(caption);
    row->addStretch(1);
    header->addLayout(row);
    return header;
}

// The fixed width lines up header and values in a column. Only the horizontal alignment is the
// caller's choice, as vertical centring is added here.
QLabel* gridCell(const QString& text, const QFont& font, bool secondary, int width, Qt::Alignment alignment,
                 QWidget* parent)
{
    QLabel* label = makeSetupLabel(text, font, secondary, parent);
    label->setFixedWidth(width);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

// Collects the labels by grid position. The sorted maps give rows and columns in order, however
// the items were added, and grid rows without labels leave no gap. With the header in row 0, a
// divider in row 1 and values from row 2 on, the first values are at index 1 of the result.
std::vector<QStringList> gridTexts(QGridLayout* grid)
{
    std::map<int, std::map<int, QString>> cells;
    // Goes through the items and not the positions, because a shaded band covers the same cells as
    // the labels of its row and a lookup by position could return the band.
    for (int i = 0; i < grid->count(); ++i) {
        auto* label = qobject_cast<QLabel*>(grid->itemAt(i)->widget());
        if (!label) continue;
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        cells[row][column] = label->text();
    }
    std::vector<QStringList> rows;
    for (const auto& [row, columns] : cells) {
        QStringList texts;
        for (const auto& [column, text] : columns) texts << text;
        rows.push_back(texts);
    }
    return rows;
}

// Setting the palette colour is not enough: a plain widget leaves its background unpainted unless
// it is told to fill it.
void paintBackground(QWidget* widget, const QColor& color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

}  // namespace

DrExpoDetailView::DrExpoDetailView(const DrExpoDetailState& state, QWidget* parent)
    : QScrollArea(parent), state_(state)
{
    QVBoxLayout* column = makeDetailColumn(this);
    QWidget* content = widget();
    // Created without a parent, since symbolCaption adopts it a few lines below.
    switch_ = makeSetupLabel(state_.switchLabel, setup_fonts::caption(), true);
    positions_ = makeSetupLabel(state_.positionsText, setup_fonts::caption(), true, content);
    std::vector<QWidget*> captions{symbolCaption(QStringLiteral("slider.horizontal.3"),
                                                 makeSetupLabel(QStringLiteral("Dual Rate / Expo"),
                                                                setup_fonts::caption(), true),
                                                 content)};
    // The caption is built even when there is no switch, so that switch_ always has an owner. It
    // is then hidden and left out of the header row, where it would otherwise add a gap.
    QWidget* switchCaption = symbolCaption(QStringLiteral("switch.2"), switch_, content);
    switchCaption->setVisible(!state_.switchLabel.isEmpty());
    if (!state_.switchLabel.isEmpty()) captions.push_back(switchCaption);
    captions.push_back(positions_);
    column->addLayout(makeDetailHeader(state_.title, captions, content));
    column->addWidget(makeDivider(content));

    auto* rates = new QVBoxLayout;
    rates->setSpacing(8);
    rates->addWidget(makeSetupLabel(QStringLiteral("Rates & Expo by Position"), setup_fonts::headline(), false, content));
    table_ = new QGridLayout;
    table_->setSpacing(0);
    QFont headerFont = setup_fonts::caption();
    headerFont.setWeight(QFont::DemiBold);
    const int columns = static_cast<int>(state_.rateTable.columns.size());
    for (int c = 0; c < columns; ++c) {
        QLabel* header = gridCell(state_.rateTable.columns[c], headerFont, true, 70,
                                  c == 0 ? Qt::AlignLeft : Qt::AlignRight, content);
        header->setContentsMargins(0, 4, 0, 4);
        table_->addWidget(header, 0, c);
    }
    // The divider takes grid row 1, so the values start at row 2: table row 0 goes to grid row 2,
    // table row 3 to grid row 5.
    table_->addWidget(makeDivider(content), 1, 0, 1, columns);
    const QFont body = setup_fonts::monospaced(QFont());
    for (std::size_t r = 0; r < state_.rateTable.rows.size(); ++r) {
        const QStringList& row = state_.rateTable.rows[r];
        const int gridRow = static_cast<int>(r) + 2;
        // shaded is read with the row's index and must have at least as many entries as rows.
        if (state_.rateTable.shaded[r]) {
            auto* band = new QWidget(content);
            paintBackground(band, controlBackground(this, 0.3));
            // One band spans all columns. It is created before the cells of its row and so lies
            // beneath them.
            table_->addWidget(band, gridRow, 0, 1, columns);
        }
        // Both limits matter: a short row leaves its last cells empty, and a row longer than the
        // header is cut off at the last column.
        for (int c = 0; c < row.size() && c < columns; ++c) {
            QLabel* cell = gridCell(row[c], body, false, 70, c == 0 ? Qt::AlignLeft : Qt::AlignRight, content);
            cell->setContentsMargins(0, 3, 0, 3);
            table_->addWidget(cell, gridRow, c);
        }
    }
    // The column after the last one is empty and takes the spare width, so the table stays narrow
    // at the left.
    table_->setColumnStretch(columns, 1);
    rates->addLayout(table_);
    column->addLayout(rates);
    column->addWidget(makeDivider(content));

    auto* curves = new QVBoxLayout;
    curves->setSpacing(12);
    curves->addWidget(makeSetupLabel(QStringLiteral("Expo Curves"), setup_fonts::headline(), false, content));
    curves->addWidget(makeSetupLabel(QStringLiteral("Shows how stick input maps to control output for each rate "
                                                    "position."),
                                     setup_fonts::caption(), true, content));
    auto* cards = new QHBoxLayout;
    cards->setSpacing(16);
    for (const ExpoCardState& card : state_.expoCards) {
        auto* cardColumn = new QVBoxLayout;
        cardColumn->setSpacing(4);
        auto* chart = new ExpoChartView(card.rate, card.expo, content);
        chart->setFixedSize(180, 180);
        paintBackground(chart, controlBackground(this, 0.3));
        cardColumn->addWidget(chart, 0, Qt::AlignHCenter);
        QLabel* caption = makeSetupLabel(card.caption, setup_fonts::caption2(), true, content);
        caption->setAlignment(Qt::AlignHCenter);
        cardColumn->addWidget(caption, 0, Qt::AlignHCenter);
        // Keeps chart and caption at the top when a neighbouring card is taller.
        cardColumn->addStretch(1);
        cards->addLayout(cardColumn);
        // Filled in the same loop as the cards, so chartCaptions gives the texts in the order of
        // the charts.
        captions_ << card.caption;
    }
    cards->addStretch(1);
    curves->addLayout(cards);
    column->addLayout(curves);
    column->addStretch(1);
}

std::vector<QStringList> DrExpoDetailView::rateTableTexts() const { return gridTexts(table_); }
QStringList DrExpoDetailView::chartCaptions() const { return captions_; }

ThrottleCurveDetailView::ThrottleCurveDetailView(const ThrottleCurveDetailState& state, QWidget* parent)
    : QScrollArea(parent), state_(state)
{
    QVBoxLayout* column = makeDetailColumn(this);
    QWidget* content = widget();
    count_ = makeSetupLabel(state_.countText, setup_fonts::caption(), true, content);
    switch_ = makeSetupLabel(state_.switchLabel, setup_fonts::caption(), true);
    std::vector<QWidget*> captions{
        symbolCaption(QStringLiteral("gauge.with.dots.needle.33percent"),
                      makeSetupLabel(QStringLiteral("Multi-point curve"), setup_fonts::caption(), true), content)};
    // As in the rates view, the caption exists even for an empty switch label and gives switch_ an
    // owner.
    QWidget* switchCaption = symbolCaption(QStringLiteral("switch.2"), switch_, content);
    switchCaption->setVisible(!state_.switchLabel.isEmpty());
    if (!state_.switchLabel.isEmpty()) captions.push_back(switchCaption);
    captions.push_back(count_);
    column->addLayout(makeDetailHeader(QStringLiteral("Throttle Curve"), captions, content));
    column->addWidget(makeDivider(content));

    // Without any card this line of text stands in for the curves. The summary below follows in
    // both cases.
    if (state_.cards.empty()) column->addWidget(makeSetupLabel(state_.linearText, QFont(), true, content));
    const QFont mono = setup_fonts::monospaced(setup_fonts::caption2());
    for (const ThrottleCardState& card : state_.cards)
        column->addWidget(makeThrottleCard(card, mono, content), 0, Qt::AlignLeft);
    column->addWidget(makeDivider(content));

    column->addLayout(makeSummary(content));
    column->addStretch(1);
}

// One flight mode's curve: its chart beside the table of its points.
QFrame* ThrottleCurveDetailView::makeThrottleCard(const ThrottleCardState& card, const QFont& mono, QWidget* content)
{
    auto* frame = new QFrame(content);
    frame->setObjectName(QStringLiteral("throttleCard"));
    // The card gets no wider than its content asks for, and its height stays at what the content
    // needs.
    frame->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    paintBackground(frame, controlBackground(this, 0.15));
    auto* cardColumn = new QVBoxLayout(frame);
    cardColumn->setContentsMargins(10, 10, 10, 10);
    cardColumn->setSpacing(8);
    cardColumn->addWidget(makeSetupLabel(card.title, setup_fonts::headline(), false, frame));
    // Collected as the cards are built, so cardTitles follows their order on the page.
    cardTitles_ << card.title;
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* chart = new ThrottleChartView(card.slot, frame);
    chart->setFixedSize(220, 200);
    paintBackground(chart, controlBackground(this, 0.3));
    row->addWidget(chart, 0, Qt::AlignTop);
    auto* points = new QGridLayout;
    points->setHorizontalSpacing(0);
    points->setVerticalSpacing(2);
    // Header and value cells take width and alignment from the same entry, so a change here moves
    // both together.
    const struct {
        QString title;
        int width;
        Qt::Alignment alignment;
    } columns[] = {{QStringLiteral("Point"), 40, Qt::AlignLeft},
                                       {QStringLiteral("Stick %"), 65, Qt::AlignRight},
                                       {QStringLiteral("Output %"), 65, Qt::AlignRight}};
    for (int c = 0; c < 3; ++c) {
        points->addWidget(gridCell(columns[c].title, setup_fonts::caption2(), true, columns[c].width,
                                   columns[c].alignment, frame),
                          0, c);
    }
    points->addWidget(makeDivider(frame), 1, 0, 1, 3);
    for (std::size_t r = 0; r < card.rows.size(); ++r) {
        // A row with fewer than three texts leaves cells empty, and further texts are ignored
        // because columns has three entries.
        for (int c = 0; c < 3 && c < card.rows[r].size(); ++c) {
            points->addWidget(gridCell(card.rows[r][c], mono, false, columns[c].width, columns[c].alignment, frame),
                              static_cast<int>(r) + 2, c);
        }
    }
    // The row after the last point takes the spare height beside the taller chart. With 5 points
    // in rows 2 to 6 that is row 7; without it the points would be spread over the height.
    points->setRowStretch(static_cast<int>(card.rows.size()) + 2, 1);
    row->addLayout(points);
    cardColumn->addLayout(row);
    return frame;
}

// Every flight mode's curve in one table: points and type.
QVBoxLayout* ThrottleCurveDetailView::makeSummary(QWidget* content)
{
    auto* summaryColumn = new QVBoxLayout;
    summaryColumn->setSpacing(8);
    summaryColumn->addWidget(makeSetupLabel(QStringLiteral("All Flight Mode Curves"), setup_fonts::headline(), false,
                                            content));
    // summaryTexts reads this grid later. The constructor calls this method whether or not there
    // are cards, so the pointer is set in every finished view.
    summary_ = new QGridLayout;
    summary_->setHorizontalSpacing(16);
    summary_->setVerticalSpacing(4);
    QFont headerFont = setup_fonts::caption();
    headerFont.setWeight(QFont::DemiBold);
    summary_->addWidget(gridCell(QStringLiteral("FM"), headerFont, true, 40, Qt::AlignLeft, content), 0, 0);
    summary_->addWidget(gridCell(QStringLiteral("Points"), headerFont, true, 50, Qt::AlignRight, content), 0, 1);
    summary_->addWidget(gridCell(QStringLiteral("Type"), headerFont, true, 80, Qt::AlignLeft, content), 0, 2);
    summary_->addWidget(makeDivider(content), 1, 0, 1, 3);
    const QFont monoCaption = setup_fonts::monospaced(setup_fonts::caption());
    for (std::size_t r = 0; r < state_.summary.size(); ++r) {
        const ThrottleSummaryRow& row = state_.summary[r];
        // Row 0 holds the headers and row 1 the divider, so the first curve goes to row 2.
        const int gridRow = static_cast<int>(r) + 2;
        summary_->addWidget(gridCell(row.flightMode, monoCaption, false, 40, Qt::AlignLeft, content), gridRow, 0);
        summary_->addWidget(gridCell(row.points, monoCaption, false, 50, Qt::AlignRight, content), gridRow, 1);
        // The type of a curve that is not custom is drawn in the secondary colour, which makes the
        // custom ones stand out.
        summary_->addWidget(gridCell(row.type, setup_fonts::caption(), !row.custom, 80, Qt::AlignLeft, content),
                            gridRow, 2);
    }
    // As in the rate table, an empty last column takes the spare width.
    summary_->setColumnStretch(3, 1);
    summaryColumn->addLayout(summary_);
    return summaryColumn;
}

QStringList ThrottleCurveDetailView::cardTitles() const { return cardTitles_; }
std::vector<QStringList> ThrottleCurveDetailView::summaryTexts() const { return gridTexts(summary_); }

RatesExpoPage::RatesExpoPage(ISPMManager& manager, QWidget* parent) : QWidget(parent), manager_(manager)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    count_ = makeSetupLabel(QString(), subheadlineFont(), true);
    count_->setObjectName(QStringLiteral("axisCount"));
    fileLabel_ = new ISPMFileLabel;
    fileLabel_->setMaximumWidth(kStatusFileLabelMaxWidth);
    layout->addWidget(new StatusBarLayout(makeStatusTitleRow(QStringLiteral("Rates & Expo"), {count_}),
                                          makeEmptySlot(), fileLabel_, makeEmptySlot(), {}, this));
    layout->addWidget(makeDivider(this));

    content_ = new QStackedWidget(this);
    placeholder_ = new SetupPlaceholderView(content_);
    content_->addWidget(placeholder_);
    splitter_ = new QSplitter(Qt::Horizontal, content_);
    splitter_->setChildrenCollapsible(false);
    list_ = new QListWidget(splitter_);
    list_->setMinimumWidth(160);
    list_->setMaximumWidth(240);
    list_->setIconSize(QSize(16, 16));
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // A null item means there is no current row any more; the selection in state_ stays as it
        // was.
        if (!item) return;
        state_.select(item->data(kItemIdRole).toString());
        showSelection();
    });
    detailPane_ = new QWidget(splitter_);
    auto* paneLayout = new QVBoxLayout(detailPane_);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    // The order sets the indexes for the stretch factors: the list at 0 keeps its width within 160
    // to 240, the detail at 1 takes the rest. The sizes 180 and 620 are only the start.
    splitter_->addWidget(list_);
    splitter_->addWidget(detailPane_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({180, 620});
    content_->addWidget(splitter_);
    layout->addWidget(content_, 1);

    connect(&manager_, &ISPMManager::documentChanged, this, &RatesExpoPage::refresh);
    connect(&manager_, &ISPMManager::documentContentChanged, this, &RatesExpoPage::refresh);
    // A change of the unsaved mark needs just the file label, so the detail is not built again for
    // it.
    connect(&manager_, &ISPMManager::hasUnsavedChangesChanged, fileLabel_,
            [this] { fileLabel_->showManager(manager_); });
    // Called at the end, when the widgets that refresh fills exist and the signals are connected.
    refresh();
}

void RatesExpoPage::refresh()
{
    // Must come before everything else here, as the count, the placeholder, the rows and the
    // selection are read from state_.
    state_.refresh(manager_.document());
    fileLabel_->showManager(manager_);
    count_->setText(state_.axisCountText());
    count_->setVisible(!count_->text().isEmpty());
    if (state_.content() != RatesExpoPageState::Content::list) {
        placeholder_->show(state_.placeholder());
        content_->setCurrentWidget(placeholder_);
    } else {
        content_->setCurrentWidget(splitter_);
    }
    // Also runs while the placeholder is shown, so list and detail do not lag behind the document
    // when the splitter returns.
    rebuildList();
    showSelection();
}

// Changes the selection without touching the rows; showSelection finds the row with this id and
// highlights it.
void RatesExpoPage::selectItem(const QString& itemId)
{
    state_.select(itemId);
    showSelection();
}

void RatesExpoPage::rebuildList()
{
    // Equal items keep their rows, and with them the scroll position. An empty list is filled in
    // any case, which covers the first call.
    if (state_.listItems() == shownItems_ && list_->count() > 0) return;
    shownItems_ = state_.listItems();
    // Clearing and filling can change the current row. Blocked, that neither alters the selection
    // in state_ nor builds a detail for a list that is only half filled.
    const QSignalBlocker blocker(list_);
    list_->clear();
    for (const RatesExpoListItem& item : shownItems_) {
        // Passing list_ to the constructor appends the row, so no separate add is needed.
        auto* row = new QListWidgetItem(symbolIcon(item.symbol()), item.text(), list_);
        row->setData(kItemIdRole, item.id());
    }
}

void RatesExpoPage::showSelection()
{
    {
        // Otherwise setCurrentRow would emit currentItemChanged, and the handler would enter this
        // method again.
        const QSignalBlocker blocker(list_);
        // Starting from no row leaves the list without a highlight when no id matches.
        list_->setCurrentRow(-1);
        for (int r = 0; r < list_->count(); ++r) {
            // The test of the optional comes first because dereferencing it without a value is
            // undefined.
            if (state_.selectedAxisId() && list_->item(r)->data(kItemIdRole).toString() == *state_.selectedAxisId()) {
                list_->setCurrentRow(r);
            }
        }
    }
    // The details hold copies of the record and are rebuilt at every refresh.
    if (detail_) {
        // Deletion waits for the event loop. Hidden, the old detail takes no room in the pane
        // meanwhile, and the layout drops it once it is deleted. The test above relies on detail_
        // being null at the first call.
        detail_->hide();
        detail_->deleteLater();
    }
    // The pointer is used only within this call and is not kept, since a later refresh may replace
    // the items.
    const RatesExpoListItem* item = state_.selectedItem();
    if (!item) {
        QLabel* label = makeSetupLabel(RatesExpoPageState::noSelectionText(), QFont(), true, detailPane_);
        label->setAlignment(Qt::AlignCenter);
        detail_ = label;
    } else if (const auto* axis = std::get_if<DrExpoAxis>(&item->entry)) {
        detail_ = new DrExpoDetailView(DrExpoDetailState::make(*axis), detailPane_);
    } else {
        // Whatever is not a DrExpoAxis is taken as a throttle curve. For another kind of entry
        // std::get would throw, so a new kind needs its own branch before this one.
        detail_ = new ThrottleCurveDetailView(ThrottleCurveDetailState::make(std::get<ThrCurveInfo>(item->entry)),
                                              detailPane_);
    }
    // The layout also shows the new widget, which a child added to an already visible parent would
    // otherwise need done by hand.
    detailPane_->layout()->addWidget(detail_);
}

}  // namespace veltrana::app
