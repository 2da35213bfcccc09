/*
 * Builds the library page and keeps it in step with the library manager's signals. The constructor
 * makes the status row first, then the table models, then the tabs, because later steps use what
 * earlier ones created. A change of the models flattens the files into two cached lists, refills
 * the table models and derives the counts and empty states from the lists; a change of favourites
 * takes a shorter path. One number per tab serves as button id, stack index and position in
 * content_, so these must stay in the same order.
 */
#include "ProgramSettingsView.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "LibraryCellDelegate.hpp"
#include "SettingsStyle.hpp"
#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "model/library/ModelLibraryManager.hpp"

namespace veltrana::app {

using namespace settings_style;

namespace {

// The result indexes content_, which has three entries, so the enum's values must stay within 0 to
// 2.
int tabIndex(LibrarySettingsTab tab) { return static_cast<int>(tab); }

// Ideal widths of the fixed columns; columns without a maximum stretch.
struct ColumnWidth {
    // Takes lasting effect for interactive columns; Qt sizes a stretched section from the space
    // the others leave.
    int ideal;
    bool stretch;
};

ColumnWidth filesColumnWidth(LibraryFilesTableModel::Column column)
{
    using Column = LibraryFilesTableModel::Column;
    switch (column) {
    case Column::type: return {40, false};
    case Column::model: return {160, true};
    case Column::fileName: return {240, true};
    case Column::version: return {140, false};
    case Column::date: return {120, false};
    case Column::size: return {70, false};
    // makeTab() later switches this column to ResizeToContents, so the content's width replaces
    // the 90.
    case Column::source: return {90, false};
    }
    // Reached only by a value that none of the cases names.
    return {80, false};
}

// The view does not take ownership of the model, which must outlive its use here; the page passes
// models that are its own children. Setting the model here also gives the header its sections,
// which setColumn() needs.
QTableView* makeLibraryTable(QAbstractItemModel* model, QWidget* parent)
{
    auto* table = new QTableView(parent);
    table->setModel(model);
    // setItemDelegate() takes no ownership, so the table is made the delegate's parent and deletes
    // it.
    table->setItemDelegate(new LibraryCellDelegate(table));
    // Rows can be neither selected, focused nor edited, yet clicked() is still emitted, and the
    // favourite column relies on that.
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSortingEnabled(false);
    table->setAlternatingRowColors(true);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->setFrameShape(QFrame::NoFrame);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(24);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setMinimumSectionSize(30);
    // Header titles line up with the cells' text, which the delegate insets.
    table->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { padding-left: 6px; }"));
    return table;
}

// The section must already exist in the header, so the table needs its model, with its columns,
// before this call.
void setColumn(QTableView* table, int column, ColumnWidth width)
{
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(column, width.stretch ? QHeaderView::Stretch : QHeaderView::Interactive);
    header->resizeSection(column, width.ideal);
}

// The unchecked colours come from the palette and follow the theme, while the checked state has a
// fixed blue. The string is read as Latin-1, so keep it to plain ASCII.
const char* kTabStyle =
    "QPushButton { border: 1px solid palette(mid); border-radius: 5px; padding: 3px 12px;"
    " background: palette(window); color: palette(text); }"
    "QPushButton:checked { border: 1px solid rgba(30, 120, 230, 0.4); background: rgba(30, 120, 230, 0.15);"
    " color: rgb(30, 120, 230); }";

}  // namespace

// The manager is held by reference and must outlive the page. The view model is accepted but not
// used.
ProgramSettingsView::ProgramSettingsView(TelemetryViewModel& /*viewModel*/, ModelLibraryManager& libraryManager,
                                         QWidget* parent)
    : QWidget(parent), libraryManager_(libraryManager)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // makeStatusContent() also sets counts_, rescan_ and tabButtons_, which the calls further down
    // dereference; it has to run before them.
    layout->addWidget(new PageStatusBar(makeStatusContent(), this));
    layout->addWidget(makeDivider(this));

    // Created before the tabs, since makeTab() hands these pointers to the tables and reads the
    // file models' columns.
    modelsTable_ = new LibraryModelsTableModel(this);
    setupTable_ = new LibraryFilesTableModel(LibraryFileKind::setup, this);
    telemetryTable_ = new LibraryFilesTableModel(LibraryFileKind::telemetry, this);
    tabs_ = new QStackedWidget(this);
    // Pages enter the stack in array order, so allLibrarySettingsTabs must list the tabs by
    // ascending enum value from 0. Otherwise selectTab() would raise a different page than the
    // button it checks.
    for (LibrarySettingsTab tab : allLibrarySettingsTabs) {
        content_[tabIndex(tab)] = makeTab(tab);
        tabs_->addWidget(content_[tabIndex(tab)].page);
    }
    layout->addWidget(tabs_, 1);

    connect(&libraryManager_, &ModelLibraryManager::modelsChanged, this, &ProgramSettingsView::modelsChanged);
    connect(&libraryManager_, &ModelLibraryManager::favoritesChanged, this, &ProgramSettingsView::favoritesChanged);
    connect(&libraryManager_, &ModelLibraryManager::isScanningChanged, this,
            [this] { rescan_->setEnabled(!libraryManager_.isScanning()); });
    // The signals report later changes only, so the button, the tables and the selected tab are
    // brought to the current state by hand here.
    rescan_->setEnabled(!libraryManager_.isScanning());
    modelsChanged();
    selectTab(LibrarySettingsTab::models);
}

// The returned widget has no parent yet; the constructor passes it to the PageStatusBar.
QWidget* ProgramSettingsView::makeStatusContent()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Library Settings"), content);
    title->setFont(headlineFont(title));
    header->addWidget(title);
    header->addStretch(1);
    counts_ = new QLabel(content);
    counts_->setObjectName(QStringLiteral("libraryCounts"));
    counts_->setFont(subheadlineFont());
    makeSecondary(counts_);
    header->addWidget(counts_);
    header->addSpacing(8);
    rescan_ = new QPushButton(symbolIcon(QStringLiteral("arrow.clockwise")), QStringLiteral("Rescan"), content);
    connect(rescan_, &QPushButton::clicked, this, [this] { libraryManager_.scanLibrary(); });
    header->addWidget(rescan_);
    column->addLayout(header);

    auto* strip = new QHBoxLayout;
    strip->setSpacing(1);
    tabButtons_ = new QButtonGroup(this);
    tabButtons_->setExclusive(true);
    // The button id is the tab's index, which selectTab() and tabButton() use to find the button
    // again.
    for (LibrarySettingsTab tab : allLibrarySettingsTabs) {
        auto* button = new QPushButton(librarySettingsTabLabel(tab), content);
        button->setObjectName(librarySettingsTabRawValue(tab));
        button->setCheckable(true);
        button->setFlat(true);
        button->setMinimumSize(64, 24);
        QFont caption = button->font();
        // A 10 pt button font becomes 8.5 pt.
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        button->setFont(caption);
        button->setStyleSheet(QString::fromLatin1(kTabStyle));
        tabButtons_->addButton(button, tabIndex(tab));
        strip->addWidget(button);
    }
    strip->addStretch(1);
    // The id is used as an array position, the reverse of tabIndex(). idClicked() comes from
    // clicks and not from setChecked(), so selectTab() does not call itself through this
    // connection.
    connect(tabButtons_, &QButtonGroup::idClicked, this,
            [this](int id) { selectTab(allLibrarySettingsTabs[static_cast<std::size_t>(id)]); });
    column->addLayout(strip);
    return content;
}

// Puts the table and the empty state into the same layout with equal stretch. refreshEmptyStates()
// shows one of the two, and that one fills the page; until it has run, neither has been hidden.
ProgramSettingsView::TabContent ProgramSettingsView::makeTab(LibrarySettingsTab tab)
{
    TabContent content;
    content.page = new QWidget(this);
    auto* layout = new QVBoxLayout(content.page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    switch (tab) {
    case LibrarySettingsTab::models: {
        content.table = makeLibraryTable(modelsTable_, content.page);
        setColumn(content.table, LibraryModelsTableModel::favorite, {50, false});
        setColumn(content.table, LibraryModelsTableModel::name, {200, true});
        setColumn(content.table, LibraryModelsTableModel::telemetry, {80, false});
        setColumn(content.table, LibraryModelsTableModel::setups, {60, false});
        setColumn(content.table, LibraryModelsTableModel::latestFile, {120, false});
        // A click in another column does nothing. The handler leaves the table alone: the star is
        // redrawn when the manager's signal reaches favoritesChanged().
        connect(content.table, &QTableView::clicked, this, [this](const QModelIndex& index) {
            if (index.column() == LibraryModelsTableModel::favorite) {
                libraryManager_.toggleFavorite(modelsTable_->modelName(index.row()));
            }
        });
        content.emptyState = makeEmptyState(
            QStringLiteral("tray"), 48, QStringLiteral("Model Library is empty"), 1.25,
            QStringLiteral("Import telemetry or setup files from the Home page, or connect a transmitter via TX "
                           "Access."),
            content.page);
        break;
    }
    case LibrarySettingsTab::modelFiles:
    case LibrarySettingsTab::telemetryFiles: {
        LibraryFilesTableModel* model = tab == LibrarySettingsTab::modelFiles ? setupTable_ : telemetryTable_;
        content.table = makeLibraryTable(model, content.page);
        // The position in columns() is the header section, so widths follow the column's meaning
        // even where the two file models differ in their columns.
        for (std::size_t i = 0; i < model->columns().size(); ++i) {
            setColumn(content.table, static_cast<int>(i), filesColumnWidth(model->columns()[i]));
            // A transmitter's serial makes the source badge as wide as it needs.
            if (model->columns()[i] == LibraryFilesTableModel::Column::source)
                content.table->horizontalHeader()->setSectionResizeMode(static_cast<int>(i),
                                                                        QHeaderView::ResizeToContents);
        }
        content.emptyState =
            tab == LibrarySettingsTab::modelFiles
                ? makeEmptyState(QStringLiteral("doc.badge.gearshape"), 48, QStringLiteral("No model files in library"),
                                 1.25,
                                 QStringLiteral("Import .ispm setup files from the Home page, or pull from a "
                                                "transmitter via TX Access."),
                                 content.page)
                : makeEmptyState(QStringLiteral("doc"), 48, QStringLiteral("No telemetry files in library"), 1.25,
                                 QString(), content.page);
        break;
    }
    }
    // The suffix keeps the table's object name apart from the tab button's, which is the raw value
    // alone.
    content.table->setObjectName(librarySettingsTabRawValue(tab) + QStringLiteral("Table"));
    layout->addWidget(content.table, 1);
    layout->addWidget(content.emptyState, 1);
    return content;
}

// Works for clicks and for calls from code alike. Checking a button unchecks the previous one
// because the group is exclusive.
void ProgramSettingsView::selectTab(LibrarySettingsTab tab)
{
    selectedTab_ = tab;
    tabButtons_->button(tabIndex(tab))->setChecked(true);
    tabs_->setCurrentIndex(tabIndex(tab));
}

// The group hands out QAbstractButton pointers, hence the cast; an id it does not know gives null.
QPushButton* ProgramSettingsView::tabButton(LibrarySettingsTab tab) const
{
    return qobject_cast<QPushButton*>(tabButtons_->button(tabIndex(tab)));
}

QTableView* ProgramSettingsView::table(LibrarySettingsTab tab) const { return content_[tabIndex(tab)].table; }

QWidget* ProgramSettingsView::emptyState(LibrarySettingsTab tab) const { return content_[tabIndex(tab)].emptyState; }

// The two lists must be assigned first: the table models, the counts and the empty states below
// all read them.
void ProgramSettingsView::modelsChanged()
{
    telemetryFiles_ = flattenedLibraryFiles(libraryManager_.models(), LibraryFileKind::telemetry);
    setupFiles_ = flattenedLibraryFiles(libraryManager_.models(), LibraryFileKind::setup);
    modelsTable_->setContents(libraryManager_.models(), libraryManager_.favorites());
    setupTable_->setFiles(setupFiles_);
    telemetryTable_->setFiles(telemetryFiles_);
    refreshCounts();
    refreshEmptyStates();
}

// Starring a model changes no file, so the flattened lists and the empty states stay as they are.
// The count text includes the favourites and is renewed.
void ProgramSettingsView::favoritesChanged()
{
    modelsTable_->setContents(libraryManager_.models(), libraryManager_.favorites());
    refreshCounts();
}

void ProgramSettingsView::refreshCounts()
{
    // Both kinds are counted together: 3 telemetry files and 2 setup files give 5.
    const qsizetype files = static_cast<qsizetype>(telemetryFiles_.size() + setupFiles_.size());
    counts_->setText(libraryCountsText(libraryManager_.models().size(), files, libraryManager_.favorites().size()));
    // With no models the label is hidden, and the Models tab shows its empty state instead.
    counts_->setVisible(!libraryManager_.models().isEmpty());
}

void ProgramSettingsView::refreshEmptyStates()
{
    // The order must match the tab indices: models, model files, telemetry files. A library with
    // one model that has setup files but no telemetry gives true, true, false, so only the
    // telemetry tab shows its empty state.
    const bool hasRows[] = {!libraryManager_.models().isEmpty(), !setupFiles_.empty(), !telemetryFiles_.empty()};
    for (int i = 0; i < 3; ++i) {
        content_[i].table->setVisible(hasRows[i]);
        content_[i].emptyState->setVisible(!hasRows[i]);
    }
}

}  // namespace veltrana::app
