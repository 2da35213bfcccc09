/*
 * Shows the document's channels as a scrolling table under a status strip, and exports the same
 * data as CSV or to an installed application. ServosPage::refresh() is the single path from the
 * manager, the row configuration and the "Show Unused" flag to the widgets; it computes a
 * ServoTableState and hands it to ServoTableModel, which ServoTableView draws. Exports do not read
 * the model but recompute from the same sources, so they follow the current flag and row choice.
 * The gear button leaves the page through the navigation state.
 */
#include "ServosPage.hpp"

#include "ISPMFileLabel.hpp"
#include "SetupPageParts.hpp"
#include "StatusBarControls.hpp"
#include "ToolbarButtons.hpp"
#include "model/radio-setup/ServoRowConfig.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "model/setup/ISPMManager.hpp"
#include "model/shell/NavigationState.hpp"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace veltrana::app {
namespace {

// The label column width and header height size both the real headers and the corner label laid
// over their meeting point, so each has to stay one shared value.
constexpr int kColumnWidth = 90;
constexpr int kHeaderHeight = 36;
constexpr int kLabelColumnWidth = 166;
constexpr int kRowHeight = 28;

QFont semiboldCaption()
{
    QFont font = setup_fonts::caption();
    font.setWeight(QFont::DemiBold);
    return font;
}

}  // namespace

// The reset pair makes attached views drop what they know of the old table. Row count, column
// count and cells can all change at once here, so the assignment must stay between the two calls.
void ServoTableModel::setTable(ServoTableState table)
{
    beginResetModel();
    table_ = std::move(table);
    endResetModel();
}

// A valid parent means a cell, and cells have no children in a flat table, hence 0. The count
// comes from the row labels rather than the cells, which is why data() checks its bounds itself.
int ServoTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(table_.rowLabels.size());
}

int ServoTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(table_.columnHeaders.size());
}

// An index beyond the stored cells, or beyond the end of a shorter row, gives an empty value
// instead of reading out of range. A valid index has no negative row or column, so only the upper
// bounds are tested.
QVariant ServoTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= table_.cells.size()) return {};
    const auto& row = table_.cells[static_cast<std::size_t>(index.row())];
    if (static_cast<std::size_t>(index.column()) >= row.size()) return {};
    const ServoTableCell& cell = row[static_cast<std::size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole: return cell.text;
    case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
    case Qt::FontRole: return setup_fonts::monospaced(setup_fonts::caption());
    // Only missing values are dimmed. An empty result leaves the view to use its normal text
    // colour.
    case Qt::ForegroundRole:
        if (cell.missing && secondaryColor.isValid()) return secondaryColor;
        return {};
    // The full text is repeated as the tooltip because columns have a fixed width and long values
    // may be cut off.
    case Qt::ToolTipRole: return cell.text;
    default: return {};
    }
}

// Horizontal sections read the channel captions and vertical ones the row labels, so section 3 is
// the fourth caption or the fourth label depending on orientation.
QVariant ServoTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const QStringList& texts = orientation == Qt::Horizontal ? table_.columnHeaders : table_.rowLabels;
    if (section < 0 || section >= texts.size()) return {};
    switch (role) {
    case Qt::DisplayRole: return texts[section];
    case Qt::FontRole: return orientation == Qt::Horizontal ? semiboldCaption() : setup_fonts::caption();
    case Qt::ForegroundRole: return secondaryColor.isValid() ? QVariant(secondaryColor) : QVariant();
    // The alignment is returned as a plain int, which gives both branches one type that QVariant
    // can hold.
    case Qt::TextAlignmentRole:
        return orientation == Qt::Horizontal ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

// Sets up a read-only grid with fixed section sizes, so the user can neither select, edit nor
// resize. The model is a child of the view and is destroyed with it.
ServoTableView::ServoTableView(QWidget* parent) : QTableView(parent)
{
    model_ = new ServoTableModel(this);
    model_->secondaryColor = secondaryTextColor(this);
    setModel(model_);
    setObjectName(QStringLiteral("servoTable"));
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Scrolling by pixel lets the table stop partway through a 90-pixel column instead of jumping
    // by whole cells.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    QHeaderView* columns = horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Fixed);
    columns->setDefaultSectionSize(kColumnWidth);
    columns->setMinimumSectionSize(kColumnWidth);
    columns->setFixedHeight(kHeaderHeight);
    columns->setSectionsClickable(false);
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignCenter);

    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(kRowHeight);
    rows->setMinimumSectionSize(kRowHeight);
    rows->setFixedWidth(kLabelColumnWidth);
    rows->setSectionsClickable(false);
    rows->setHighlightSections(false);
    rows->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The labels sit 8 px in from the edge.
    rows->setStyleSheet(QStringLiteral("QHeaderView::section { padding-left: 8px; padding-right: 8px; }"));

    // The label is a child of the view itself, not of its scrolling viewport, so it stays put
    // while the cells move. It needs its own filled background to hide what lies beneath it.
    corner_ = new QLabel(ServoTableState::cornerCaption(), this);
    corner_->setObjectName(QStringLiteral("servoTableCorner"));
    corner_->setFont(semiboldCaption());
    corner_->setContentsMargins(8, 0, 8, 0);
    corner_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    corner_->setAutoFillBackground(true);
    corner_->setBackgroundRole(QPalette::Button);
    setLabelColor(corner_, secondaryTextColor(corner_));
    placeCorner();
}

// Starts inside the frame and takes the width of the row labels and the height of the column
// captions. With a frame width of 1 the label sits at (1, 1) and measures 166 by 36. Raising it
// keeps it above the header widgets.
void ServoTableView::placeCorner()
{
    if (!corner_) return;  // the base class lays out before the label exists
    const int frame = frameWidth();
    corner_->setGeometry(frame, frame, kLabelColumnWidth, kHeaderHeight);
    corner_->raise();
}

// The base class runs first, so the label is placed after the headers have been laid out.
void ServoTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    placeCorner();
}

// Header geometry can also change without a resize, for example after a model reset, so the corner
// is placed again here.
void ServoTableView::updateGeometries()
{
    QTableView::updateGeometries();
    placeCorner();
}

// Builds the strip and the stacked content, connects the signals and fills everything once. The
// manager, row configuration, navigation and services are held by reference, so they must outlive
// the page.
ServosPage::ServosPage(ISPMManager& manager, ServoRowConfig& rowConfig, NavigationState& navigation,
                       ApplicationServices& services, ConsoleLogger* logger,
                       std::function<bool(const QString&)> applicationInstalled, QWidget* parent)
    : QWidget(parent),
      manager_(manager),
      rowConfig_(rowConfig),
      navigation_(navigation),
      services_(services),
      logger_(logger),
      applicationInstalled_(std::move(applicationInstalled))
{
    // Narrower than the other setup pages: the table scrolls by itself, and
    // the status strip's export and settings buttons must stay in the window.
    setMinimumSize(480, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    counter_ = makeSetupLabel(QString(), subheadlineFont(), true);
    counter_->setObjectName(QStringLiteral("channelCounter"));
    toggle_ = new StatusBarCheckbox(QStringLiteral("Show Unused"), false,
                                    QStringLiteral("Show channels at factory defaults"), false);
    // The flag is stored before refreshing because refresh() reads it to choose the displayed
    // channels; buildCSV() reads it too.
    connect(toggle_, &QCheckBox::toggled, this, [this](bool on) {
        showUnused_ = on;
        refresh();
    });
    fileLabel_ = new ISPMFileLabel;
    fileLabel_->setMaximumWidth(kStatusFileLabelMaxWidth);
    // The menu starts empty; refresh() fills it.
    exportButton_ = new ExportMenuButton(true, QStringLiteral("Export Channel data"), {});
    const int iconSize = QFontMetrics(setup_fonts::title2()).height();
    gear_ = new ToolbarIconButton(QStringLiteral("gearshape"), QStringLiteral("Open Channel row settings"), iconSize,
                                  false, [this] {
                                      // The return page, the settings section and the target page
                                      // travel in one change, so they are applied through a single
                                      // navigate() call.
                                      NavigationChange change;
                                      change.settingsReturnPage = NavigationPage::radioSetup;
                                      change.settingsPage = SettingsPage::channels;
                                      change.page = NavigationPage::settings;
                                      navigation_.navigate(change);
                                  });
    layout->addWidget(new StatusBarLayout(makeStatusTitleRow(QStringLiteral("Channels"), {counter_, toggle_}),
                                          makeEmptySlot(), fileLabel_, makeEmptySlot(), {exportButton_, gear_},
                                          this));
    layout->addWidget(makeDivider(this));

    content_ = new QStackedWidget(this);
    placeholder_ = new SetupPlaceholderView(content_);
    content_->addWidget(placeholder_);
    table_ = new ServoTableView(content_);
    content_->addWidget(table_);
    layout->addWidget(content_, 1);

    connect(&manager_, &ISPMManager::documentChanged, this, &ServosPage::refresh);
    connect(&manager_, &ISPMManager::documentContentChanged, this, &ServosPage::refresh);
    // A change of the unsaved state touches only the file label, so the table is not rebuilt for
    // it. Using the label as context ends the connection when the label is destroyed.
    connect(&manager_, &ISPMManager::hasUnsavedChangesChanged, fileLabel_,
            [this] { fileLabel_->showManager(manager_); });
    connect(&rowConfig_, &ServoRowConfig::rowsChanged, this, &ServosPage::refresh);
    // Has to come last, since refresh() uses nearly every widget created above.
    refresh();
}

// An empty callback is tested before it is called, as calling an empty std::function would throw;
// both applications then count as not installed.
std::vector<ServoExportMenuItem> ServosPage::exportItems() const
{
    const auto installed = [this](const QString& id) { return applicationInstalled_ && applicationInstalled_(id); };
    return ServosPageState::exportMenuItems(installed(ServosPageState::numbersApplicationId()),
                                            installed(ServosPageState::excelApplicationId()));
}

// Recomputes the whole page from the current document, which may be null. The strip is updated in
// every case, and then either the placeholder or the table is shown.
void ServosPage::refresh()
{
    const ISPMDocument* document = manager_.document();
    const std::vector<SetupJson> servos = ServosPageState::servos(document);
    fileLabel_->showManager(manager_);
    counter_->setText(ServosPageState::counterText(servos));
    counter_->setVisible(!servos.empty());
    toggle_->setVisible(!servos.empty());

    std::vector<ExportMenuItem> items;
    for (const ServoExportMenuItem& item : exportItems()) {
        // The id is copied so that the menu action owns it; the loop's item is gone by the time
        // the action runs.
        const QString applicationId = item.applicationId;
        items.push_back({item.title, item.symbol, [this, applicationId] { runExport(applicationId); }});
    }
    exportButton_->setMenuItems(std::move(items));
    exportButton_->setEnabled(!servos.empty());

    // The table branch below dereferences the document, so it relies on Content::table being
    // returned only when there is one.
    const ServosPageState::Content content = ServosPageState::content(document);
    if (content != ServosPageState::Content::table) {
        placeholder_->show(ServosPageState::placeholder(content));
        content_->setCurrentWidget(placeholder_);
        // Emptying the model keeps values of the previous document from lingering in the hidden
        // table.
        table_->tableModel()->setTable({});
        return;
    }
    // The counter above uses all channels, while the table gets only those left by the "Show
    // Unused" choice.
    table_->tableModel()->setTable(ServosPageState::table(ServosPageState::displayedServos(servos, showUnused_),
                                                          rowConfig_.activeRowDefs(), document->rawJSON()));
    content_->setCurrentWidget(table_);
}

// Uses the same channel filter and active rows as refresh(), so the text matches the table.
// Without a document an empty JSON object stands in for the raw data.
QString ServosPage::buildCSV() const
{
    const ISPMDocument* document = manager_.document();
    const SetupJson empty = SetupJson::object();
    return ServosPageState::buildCSV(
        ServosPageState::displayedServos(ServosPageState::servos(document), showUnused_), rowConfig_.activeRowDefs(),
        document ? document->rawJSON() : empty);
}

// Does nothing without a document or when the CSV comes out empty. The CSV is built when the entry
// is chosen, not when the menu was filled, so it reflects the state at that moment.
void ServosPage::runExport(const QString& applicationId)
{
    const ISPMDocument* document = manager_.document();
    if (!document) return;
    const QString csv = buildCSV();
    if (csv.isEmpty()) return;
    const QString fileName = ServosPageState::exportFileName(*document);
    if (applicationId.isEmpty()) ServosPageState::exportCSV(csv, fileName, services_, logger_);
    else ServosPageState::exportToApp(csv, fileName, applicationId, services_, logger_);
}

}  // namespace veltrana::app
