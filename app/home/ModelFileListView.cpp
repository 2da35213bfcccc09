/*
 * Shows one library model: a header with its name, star and file counts, its telemetry and setup
 * files in two stacked lists, and instruction lines with a picture beside them. The model and the
 * filter are the input; rebuild() turns them into content_, fills the labels and row models from
 * it and ends with layoutLists(), which the left pane also calls on each resize. Clicks open a
 * file through the log or the setup manager, and menu entries go to ModelFileActions. Signals from
 * the log, the setup manager and the library refresh just the open-file marks or the star, without
 * a rebuild.
 */
#include "ModelFileListView.hpp"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QResizeEvent>
#include <QSplitter>
#include <QToolButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include "HomePictureView.hpp"
#include "LibraryFileRowDelegate.hpp"
#include "ModelFileActions.hpp"
#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "TextStyles.hpp"
#include "model/home/LibraryFileRow.hpp"
#include "model/library/ModelLibraryManager.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "model/setup/ISPMManager.hpp"
#include "model/shell/NavigationState.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {

// The left pane: places the two sections and the divider itself, since the
// heights follow the row counts exactly and a box layout would bend them
// to the sections' size hints.
class ModelFileListsPane : public QWidget {
public:
    ModelFileListsPane(ModelFileListView& owner, QWidget* parent) : QWidget(parent), owner_(owner) {}

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Comes after the base class handler; rect() already has the new size here, so the
        // sections are placed against it.
        owner_.layoutLists();
    }

private:
    ModelFileListView& owner_;
};

namespace {

QFont title3Font()
{
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() + 3);
    return font;
}

// A colour as rich text reads it, keeping its opacity.
QString cssColor(const QColor& color)
{
    // Red, green and blue run from 0 to 255 but the opacity from 0 to 1, so opaque red becomes
    // "rgba(255,0,0,1)".
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}

QLabel* makeSecondaryLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextColor(label, secondaryTextColor(label));
    return label;
}

// The menu is the context of the connection, so the stored action is dropped when the menu is
// deleted. Whatever the action captures must stay valid until then.
QAction* addMenuItem(QMenu* menu, const QString& title, const QString& symbol, std::function<void()> action)
{
    QAction* item = menu->addAction(symbolIcon(symbol), title);
    QObject::connect(item, &QAction::triggered, menu, [action = std::move(action)] { action(); });
    return item;
}

}  // namespace

// The order matters: the header and both panes create the labels, lists and row models that
// rebuild() writes to without null checks, so rebuild() comes last. The actions object gets this
// view as its dialog parent, which puts its sheets over the view and ties its lifetime to it.
ModelFileListView::ModelFileListView(const LibraryModel& model, TelemetryViewModel& viewModel,
                                     ModelLibraryManager& libraryManager, ISPMManager& ispmManager,
                                     NavigationState& navigation, QWidget* parent)
    : QWidget(parent),
      model_(model),
      viewModel_(viewModel),
      libraryManager_(libraryManager),
      ispmManager_(ispmManager),
      navigation_(navigation),
      actions_(new ModelFileActions(viewModel, libraryManager, ispmManager, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(makeDivider(this));
    splitter_ = new QSplitter(Qt::Horizontal, this);
    // Dragging the handle stops at the panes' minimum widths, 260 and 220, instead of folding a
    // pane away.
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(makeLeftPane());
    splitter_->addWidget(makeRightPane());
    // The left pane is weighted 3 to 2 against the right one when the splitter shares out width.
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 2);
    column->addWidget(splitter_, 1);

    connect(&libraryManager_, &ModelLibraryManager::favoritesChanged, this, &ModelFileListView::refreshFavorite);
    connect(&viewModel_.log(), &TelemetryLog::selectedFileURLChanged, this,
            &ModelFileListView::refreshTelemetryActive);
    connect(&ispmManager_, &ISPMManager::documentChanged, this, [this] {
        // Drops the watch on the previous document, so that one connection at most feeds the setup
        // mark. Before any document was watched this does nothing.
        disconnect(documentURLConnection_);
        // A save gives the open document a new file; the mark follows it.
        if (ISPMDocument* document = ispmManager_.document()) {
            documentURLConnection_ = connect(document, &ISPMDocument::sourceURLChanged, this,
                                             &ModelFileListView::refreshSetupActive);
        }
        // Runs for a closed document too, where it clears the mark.
        refreshSetupActive();
    });
    // A document that was open before this view existed has sent its documentChanged already, so
    // its file is watched from here.
    if (ISPMDocument* document = ispmManager_.document()) {
        documentURLConnection_ =
            connect(document, &ISPMDocument::sourceURLChanged, this, &ModelFileListView::refreshSetupActive);
    }
    rebuild();
}

// Builds the header with empty labels and no star icon; rebuild() fills them in for the current
// model.
QWidget* ModelFileListView::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    nameLabel_ = new QLabel(header);
    QFont nameFont = title2Font();
    nameFont.setWeight(QFont::DemiBold);
    nameLabel_->setFont(nameFont);
    row->addWidget(nameLabel_);
    favoriteButton_ = new QToolButton(header);
    favoriteButton_->setAutoRaise(true);
    favoriteButton_->setIconSize(QSize(18, 18));
    // The name is read at the click, so the button follows setModel(). The star is not redrawn
    // here but by refreshFavorite(), once the library reports the change.
    connect(favoriteButton_, &QToolButton::clicked, this, [this] { libraryManager_.toggleFavorite(model_.name); });
    row->addWidget(favoriteButton_);
    row->addStretch(1);
    fileCountLabel_ = makeSecondaryLabel(QString(), header);
    row->addWidget(fileCountLabel_);
    latestLabel_ = makeSecondaryLabel(QString(), header);
    row->addWidget(latestLabel_);
    return header;
}

// Builds one titled list and hands its parts back through the reference parameters, which the
// caller binds to its own members. filterPicker_ is created only when withFilter is set, and
// rebuild() uses it unchecked, so one of the sections has to ask for it.
QWidget* ModelFileListView::makeSection(const QString& objectName, QLabel*& title, QListView*& list,
                                        LibraryFileListModel*& rows, bool withFilter)
{
    auto* section = new QWidget(listsPane_);
    section->setObjectName(objectName);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 6, 12, 2);
    title = makeSecondaryLabel(QString(), section);
    title->setFont(headlineFont());
    header->addWidget(title);
    header->addStretch(1);
    if (withFilter) {
        filterPicker_ = new QComboBox(section);
        // The position in this array is the picker's index. rebuild() selects an entry by the
        // filter's enum value, so the array order and the enum values have to agree.
        for (TelemetryFileFilter filter : allTelemetryFileFilters) {
            filterPicker_->addItem(telemetryFileFilterRawValue(filter));
        }
        filterPicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // The activated signal comes from a choice by the user and not from setCurrentIndex(), so
        // rebuild() can set the picker without being called again through it.
        connect(filterPicker_, &QComboBox::activated, this, [this](int index) {
            setTelemetryFilter(allTelemetryFileFilters[index]);
        });
        header->addWidget(filterPicker_);
    }
    column->addLayout(header);

    rows = new LibraryFileListModel(section);
    list = new QListView(section);
    list->setModel(rows);
    list->setItemDelegate(new LibraryFileRowDelegate(list));
    list->setAlternatingRowColors(true);
    // Rows are not selectable; clicked still arrives and opens the file, and the open row is
    // marked through the row model's active path instead.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // The view may take the size of one row for all of them, so the delegate must give every row
    // the same height.
    list->setUniformItemSizes(true);
    list->setFrameShape(QFrame::NoFrame);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets the list shrink to whatever height layoutLists() leaves for it.
    list->setMinimumHeight(0);
    column->addWidget(list, 1);
    return section;
}

// Creates the sections, the divider and the empty-text label as plain children of the pane, with
// no layout on it. They have no useful geometry until layoutLists() runs.
QWidget* ModelFileListView::makeLeftPane()
{
    listsPane_ = new ModelFileListsPane(*this, this);
    listsPane_->setMinimumWidth(260);
    telemetrySection_ = makeSection(QStringLiteral("telemetrySection"), telemetryTitle_, telemetryList_,
                                    telemetryRows_, true);
    setupSection_ = makeSection(QStringLiteral("setupSection"), setupTitle_, setupList_, setupRows_, false);
    listDivider_ = makeDivider(listsPane_);
    emptyLabel_ = makeSecondaryLabel(QString::fromLatin1(kNoFilesForModelText), listsPane_);
    emptyLabel_->setAlignment(Qt::AlignCenter);

    connect(telemetryList_, &QListView::clicked, this, [this](const QModelIndex& index) {
        openTelemetryRow(index.row());
    });
    connect(setupList_, &QListView::clicked, this, [this](const QModelIndex& index) { openSetupRow(index.row()); });
    connect(telemetryList_, &QListView::customContextMenuRequested, this, [this](const QPoint& position) {
        const QModelIndex index = telemetryList_->indexAt(position);
        // A right click below the last row hits no file and opens no menu.
        if (!index.isValid()) return;
        QMenu* menu = makeTelemetryMenu(telemetryRows_->file(index.row()), this);
        // popup() returns at once, so the menu has to outlive this handler; it deletes itself when
        // it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The position is relative to the list's viewport, not to the list, and is mapped from
        // there to the screen.
        menu->popup(telemetryList_->viewport()->mapToGlobal(position));
    });
    connect(setupList_, &QListView::customContextMenuRequested, this, [this](const QPoint& position) {
        const QModelIndex index = setupList_->indexAt(position);
        if (!index.isValid()) return;
        QMenu* menu = makeSetupMenu(setupRows_->file(index.row()), this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(setupList_->viewport()->mapToGlobal(position));
    });
    return listsPane_;
}

// Builds the instruction lines in a scroll area above the picture. A line with a link becomes rich
// text whose clicks go to handleInstructionLink(); one without stays plain text, so any markup
// characters in it show as they are.
QWidget* ModelFileListView::makeRightPane()
{
    auto* pane = new QWidget(this);
    pane->setMinimumWidth(220);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* block = new QWidget(pane);
    auto* lines = new QVBoxLayout(block);
    lines->setContentsMargins(12, 12, 12, 12);
    lines->setSpacing(10);
    // A linked line carries its colours inside its markup, since one label shows two of them; they
    // are worked out once, when the pane is built.
    const QString secondary = cssColor(secondaryTextColor(block));
    const QString accent = cssColor(accentColor(block));
    for (const InstructionLineText& line : homeInstructionLines()) {
        auto* label = new QLabel(block);
        label->setFont(title3Font());
        label->setWordWrap(true);
        if (line.link) {
            label->setTextFormat(Qt::RichText);
            label->setText(instructionLine(line.leading, *line.link, line.trailing, secondary, accent));
            // Links come to the handler; nothing is handed to a browser.
            label->setOpenExternalLinks(false);
            // The link can be followed with the mouse or the keyboard; the text itself cannot be
            // selected.
            label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
            connect(label, &QLabel::linkActivated, this, &ModelFileListView::handleInstructionLink);
        } else {
            label->setTextFormat(Qt::PlainText);
            label->setText(line.leading);
            setTextColor(label, secondaryTextColor(label));
        }
        lines->addWidget(label);
        instructionLabels_.push_back(label);
    }
    lines->addStretch(1);
    // In a short window the lines scroll instead of being cut; they get two
    // thirds of the height and the picture the rest.
    auto* scroll = new QScrollArea(pane);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The lines wrap to the pane's width, so only the vertical direction needs scrolling.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    block->setAutoFillBackground(false);
    scroll->setWidget(block);
    column->addWidget(scroll, 2);
    column->addWidget(makeDivider(pane));
    picture_ = new HomePictureView(HomePictureView::Placement::fileList, pane);
    column->addWidget(picture_, 1);
    return pane;
}

// Replaces the view's own copy of the model and keeps the chosen filter, so a new scan of the same
// model does not reset the picker.
void ModelFileListView::setModel(const LibraryModel& model)
{
    model_ = model;
    rebuild();
}

void ModelFileListView::setTelemetryFilter(TelemetryFileFilter filter)
{
    // Choosing the current filter again leaves the rows as they are.
    if (filter_ == filter) return;
    filter_ = filter;
    rebuild();
}

// Derives content_ first, because the labels, the rows and the layout all read from it, and lays
// the lists out last, because their heights depend on the new file counts.
void ModelFileListView::rebuild()
{
    content_ = modelFileListContent(model_, filter_);
    nameLabel_->setText(model_.name);
    fileCountLabel_->setText(content_.fileCountText);
    latestLabel_->setText(content_.latestText.value_or(QString()));
    // Hidden when there is no latest text, so the header row keeps no gap for it.
    latestLabel_->setVisible(content_.latestText.has_value());
    telemetryTitle_->setText(content_.telemetryTitle);
    setupTitle_->setText(content_.setupTitle);
    filterPicker_->setCurrentIndex(static_cast<int>(filter_));
    // The rows get the open file's path along with the files, so the mark is right from the start
    // and needs no separate refresh.
    telemetryRows_->setFiles(content_.telemetryFiles, viewModel_.log().selectedFileURL());
    const ISPMDocument* document = ispmManager_.document();
    // Without a document the path is nullopt, which leaves no setup row marked as open.
    setupRows_->setFiles(content_.setupFiles,
                         document ? std::optional<QString>(document->sourceURL().toLocalFile()) : std::nullopt);
    refreshFavorite();
    layoutLists();
}

// Places the children from the pane's size and the file counts in content_. It is called when
// either changes: by rebuild() for new content and by the pane's resize event for a new size.
void ModelFileListView::layoutLists()
{
    const QRect area = listsPane_->rect();
    const bool empty = content_.isEmpty();
    emptyLabel_->setVisible(empty);
    // The label covers the whole pane, which centres its text there; it is shown only when
    // content_ is empty.
    emptyLabel_->setGeometry(area);
    const FileListHeights heights =
        fileListHeights(area.height(), static_cast<qsizetype>(content_.telemetryFiles.size()),
                        static_cast<qsizetype>(content_.setupFiles.size()));
    // Rounded once and reused below, so the parts meet without a gap or overlap: a height of 57.6
    // gives a telemetry section of 58, the divider at 58 with one pixel, and the setup section
    // from 59.
    const int telemetryHeight = static_cast<int>(std::lround(heights.telemetry));
    telemetrySection_->setVisible(content_.showsTelemetrySection());
    telemetrySection_->setGeometry(0, 0, area.width(), telemetryHeight);
    listDivider_->setVisible(heights.divider);
    listDivider_->setGeometry(0, telemetryHeight, area.width(), 1);
    // With no divider the setup section starts at the top of the pane.
    const int setupTop = heights.divider ? telemetryHeight + 1 : 0;
    setupSection_->setVisible(content_.showsSetupSection());
    setupSection_->setGeometry(0, setupTop, area.width(), static_cast<int>(std::lround(heights.setup)));
}

// Favourites are looked up by model name. The tooltip names what the next click will do, not the
// present state.
void ModelFileListView::refreshFavorite()
{
    const bool favourite = libraryManager_.favorites().contains(model_.name);
    favoriteButton_->setIcon(starIcon(favourite, favourite ? namedTextColor(QStringLiteral("yellow"), this)
                                                           : secondaryTextColor(this),
                                      18));
    favoriteButton_->setToolTip(favourite ? QStringLiteral("Remove from favorites")
                                          : QStringLiteral("Add to favorites"));
}

// Moves the mark alone; the rows and their heights stay, as opening a log changes neither.
void ModelFileListView::refreshTelemetryActive() { telemetryRows_->setActivePath(viewModel_.log().selectedFileURL()); }

void ModelFileListView::refreshSetupActive()
{
    const ISPMDocument* document = ispmManager_.document();
    // The document gives a URL while the rows compare paths, so it is converted to a local path,
    // as in rebuild().
    setupRows_->setActivePath(document ? std::optional<QString>(document->sourceURL().toLocalFile())
                                       : std::nullopt);
}

void ModelFileListView::openTelemetryRow(int row)
{
    // An invalid index gives row -1, which is turned away here along with rows past the end.
    if (row < 0 || row >= telemetryRows_->rowCount()) return;
    // The model name goes along with the path, so the log is told which library model the file was
    // opened from.
    viewModel_.log().openFileFromLibrary(telemetryRows_->file(row).url, model_.name);
}

void ModelFileListView::openSetupRow(int row)
{
    if (row < 0 || row >= setupRows_->rowCount()) return;
    // Loading replaces the open document, so the question about unsaved changes comes first; a
    // refusal leaves that document open.
    if (!ispmManager_.confirmUnsavedChanges()) return;
    ispmManager_.loadFile(setupRows_->file(row).url);
}

// Builds the menu for one telemetry file; the caller shows it and sees to its deletion. Each entry
// holds its own copy of the file, because a rebuild may replace the rows while the menu is open.
QMenu* ModelFileListView::makeTelemetryMenu(const LibraryFile& file, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    ModelFileActions* actions = actions_;
    addMenuItem(menu, QStringLiteral("Get Info"), QStringLiteral("info.circle"),
                [actions, file] { actions->showInfo(file); });
    // The generate entries are offered for tlm and csv files; for other types the menu goes from
    // Get Info straight to archive and delete.
    if (file.fileType == LibraryFileType::tlm || file.fileType == LibraryFileType::csv) {
        addMenuItem(menu, QStringLiteral("Generate Single-Session TLMX"), QStringLiteral("doc.badge.gearshape"),
                    [actions, file] { actions->generateTLMX(file, false); });
        addMenuItem(menu, QStringLiteral("Generate Multi-Session TLMX"), QStringLiteral("doc.badge.gearshape.fill"),
                    [actions, file] { actions->generateTLMX(file, true); });
    }
    menu->addSeparator();
    addMenuItem(menu, QStringLiteral("Archive Telemetry File"), QStringLiteral("archivebox"),
                [actions, file] { actions->archiveTelemetryFile(file); });
    addMenuItem(menu, QStringLiteral("Delete Telemetry File"), QStringLiteral("trash"),
                [actions, file] { actions->requestDeleteTelemetryFile(file); });
    return menu;
}

// The counterpart for setup files, with duplicate and rename in place of the TLMX entries. It
// copies the file into the entries for the same reason as the telemetry menu.
QMenu* ModelFileListView::makeSetupMenu(const LibraryFile& file, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    ModelFileActions* actions = actions_;
    addMenuItem(menu, QStringLiteral("Get Info"), QStringLiteral("info.circle"),
                [actions, file] { actions->showInfo(file); });
    menu->addSeparator();
    addMenuItem(menu, QStringLiteral("Duplicate Model File"), QStringLiteral("doc.on.doc"),
                [actions, file] { actions->duplicateSetupFile(file); });
    addMenuItem(menu, QStringLiteral("Rename Model"), QStringLiteral("pencil"),
                [actions, file] { actions->requestRename(file); });
    menu->addSeparator();
    addMenuItem(menu, QStringLiteral("Archive Model File"), QStringLiteral("archivebox"),
                [actions, file] { actions->archiveSetupFile(file); });
    addMenuItem(menu, QStringLiteral("Delete Model File"), QStringLiteral("trash"),
                [actions, file] { actions->requestDeleteSetupFile(file); });
    return menu;
}

void ModelFileListView::handleInstructionLink(const QString& url)
{
    const std::optional<InstructionLinkAction> action = instructionLinkAction(url);
    // A link that stands for no known action is ignored.
    if (!action) return;
    switch (*action) {
    case InstructionLinkAction::fileTransfer: navigation_.navigate({.page = NavigationPage::fileTransfer}); break;
    // The other links navigate directly; this one is passed on as a signal, and what follows is up
    // to whoever is connected to it.
    case InstructionLinkAction::model: emit modelLinkActivated(); break;
    case InstructionLinkAction::telemetry: navigation_.navigate({.page = NavigationPage::telemetry}); break;
    case InstructionLinkAction::radioSetup: navigation_.navigate({.page = NavigationPage::radioSetup}); break;
    }
}

}  // namespace veltrana::app
