// The page's regions as they are built once: the status strip and the four
// views its content switches between. What they show is set by refresh().
#include "TXAccessPageView.hpp"

#include "FileListTable.hpp"
#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "TextStyles.hpp"
#include "ToolbarButtons.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace veltrana::app {

namespace {

// The icon is rendered once into a size by size pixmap, so a label made here keeps that picture
// until someone sets another.
QLabel* txSymbolLabel(const QString& symbol, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(symbolIcon(symbol).pixmap(size, size));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The colour is worked out from the parent, not from the new label, so the label should be created
// under the widget it will really sit in.
QLabel* txSecondaryLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    setTextColor(label, secondaryTextColor(parent));
    return label;
}

// A symbol and a caption text side by side; `text` receives the text label.
QWidget* txIconTextRow(const QString& symbol, const QColor& color, QLabel*& text, QWidget* parent)
{
    // The text label is created here but handed back through the reference, so callers pass a
    // member such as pulledText_ and fill it in later. The row owns the label: the pointer is good
    // only as long as the row lives, and hiding the row hides symbol and text together.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(txSymbolLabel(symbol, 12, row));
    text = new QLabel(row);
    text->setFont(captionFont());
    setTextColor(text, color);
    layout->addWidget(text);
    return row;
}

// The empty state of a list: symbol, title and hint between flexible space.
QWidget* txEmptyState(const QString& symbol, const QString& title, const QString& hint, QWidget* parent)
{
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    layout->setSpacing(12);
    // This stretch and the equal one at the end split the spare height in two, which keeps the
    // block in the vertical middle at any window size.
    layout->addStretch(1);
    layout->addWidget(txSymbolLabel(symbol, 36, view), 0, Qt::AlignHCenter);
    auto* titleLabel = txSecondaryLabel(title, view->font(), view);
    titleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(titleLabel);
    auto* hintLabel = txSecondaryLabel(hint, captionFont(), view);
    hintLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(hintLabel);
    layout->addStretch(1);
    return view;
}

// A slightly smaller button for the strip. A prominent one is marked as default so that the style
// can draw it with emphasis.
QPushButton* txSmallButton(const QString& text, bool prominent, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    QFont font = button->font();
    // Scales from the button's own font, so 13 pt becomes about 11.96 pt. This needs a font sized
    // in points: for one sized in pixels pointSizeF() returns -1 and there is nothing to scale.
    font.setPointSizeF(font.pointSizeF() * 0.92);
    button->setFont(font);
    button->setDefault(prominent);
    // With auto-default on, a button inside a dialog takes over the default role when it gets the
    // focus; turning it off leaves that role to the buttons marked prominent.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// The build methods called here also store the widgets they create in members, so those members
// can be used only after this has run.
QWidget* TXAccessPageView::buildStatusStrip()
{
    // Two rows, so that the strip fits the smallest window (700 px) also
    // while a transfer runs: above, what the page is connected to and what
    // it is doing, with the profile; below, what the pilot can do. The texts
    // that can grow (the device, the file in transfer, a push failure) are
    // shortened to the room left, their whole text in their tool tips.
    auto* strip = new QWidget(this);
    auto* rows = new QVBoxLayout(strip);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(12);
    // Adding the two rows to the column gives them their owner; until then they are layouts
    // without a parent.
    rows->addLayout(row);
    rows->addLayout(controls);

    row->addLayout(buildStripTools(strip));
    // The indicator, the progress row and the stretch after them each have factor 1 and so share
    // the spare width equally. If the progress row is hidden, the other two divide its share.
    row->addLayout(buildConnectionIndicator(strip), 1);
    row->addWidget(buildProgressRow(strip), 1);
    row->addStretch(1);
    controls->addWidget(buildModeSwitch(strip));
    controls->addStretch(1);
    controls->addLayout(buildTransferButtons(strip));
    // The position comes from the order within `row`, not from the order of these statements:
    // added after the stretch, the picker sits at the right end of the upper row.
    row->addWidget(buildProfilePicker(strip));
    return strip;
}

// The returned layout has no parent, so the caller must add it to the strip's row to have it owned
// and laid out. The buttons in it already belong to `strip`. The other methods here that return a
// QHBoxLayout work the same way.
QHBoxLayout* TXAccessPageView::buildStripTools(QWidget* strip)
{
    auto* tools = new QHBoxLayout;
    tools->setSpacing(10);
    // The icons take their size from the height of the title font, so they grow and shrink with
    // the text and not with a fixed pixel count.
    const int iconSize = QFontMetrics(titleFont()).height();
    gear_ = new ToolbarIconButton(QStringLiteral("gearshape"), QStringLiteral("Open TX Access settings"), iconSize,
                                  false, [this] { openSettings(); }, strip);
    exportButton_ = new ExportMenuButton(false, QStringLiteral("Export file list"), {}, strip);
    tools->addWidget(gear_);
    tools->addWidget(exportButton_);
    return tools;
}

QHBoxLayout* TXAccessPageView::buildConnectionIndicator(QWidget* strip)
{
    auto* indicator = new QHBoxLayout;
    indicator->setSpacing(6);
    // No picture or colour is set yet; the fixed size reserves the dot's place, so the text beside
    // it does not shift when one is set.
    connectionDot_ = new QLabel(strip);
    connectionDot_->setFixedSize(10, 10);
    // Shortened to the room the strip has, so that a long message (an
    // unauthorized device) never pushes the buttons out of the window; the
    // whole message is in its tool tip and under the page's placeholder.
    connectionText_ = new ElidedLabel(strip, Qt::ElideRight);
    QFont subheadline = font();
    subheadline.setPointSizeF(subheadline.pointSizeF() * 0.92);
    connectionText_->setFont(subheadline);
    // The label may take the spare room its stretch factor gives it, but never more than 320 px,
    // so on a wide window the rest of the row stays free for the other parts.
    connectionText_->setMaximumWidth(320);
    connectionText_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    indicator->addWidget(connectionDot_);
    indicator->addWidget(connectionText_, 1);
    return indicator;
}

QWidget* TXAccessPageView::buildProgressRow(QWidget* strip)
{
    // Spinner, count and file name share one holder widget, so a single call on progressRow_ shows
    // or hides all three.
    progressRow_ = new QWidget(strip);
    auto* progress = new QHBoxLayout(progressRow_);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(6);
    auto* spinner = new QProgressBar(progressRow_);
    // An empty range turns the bar into a busy indicator that moves by itself. It needs no value,
    // so it is not kept in a member.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(60, 10);
    progressCount_ = txSecondaryLabel({}, captionFont(), progressRow_);
    // Cutting in the middle keeps both the start of a file name and its extension readable within
    // the 160 px.
    auto* progressFile = new ElidedLabel(progressRow_, Qt::ElideMiddle);
    progressFile->setFont(captionFont());
    setTextColor(progressFile, secondaryTextColor(progressRow_));
    progressFile->setMaximumWidth(160);
    progressFile_ = progressFile;
    progress->addWidget(spinner);
    progress->addWidget(progressCount_);
    progress->addWidget(progressFile_, 1);
    return progressRow_;
}

QWidget* TXAccessPageView::buildModeSwitch(QWidget* strip)
{
    auto* modes = new QWidget(strip);
    // Two buttons with equal stretch and no spacing share this width, 100 px each, and touch like
    // the halves of one switch.
    modes->setFixedWidth(200);
    auto* modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(0);
    modeGroup_ = new QButtonGroup(this);
    modeGroup_->setExclusive(true);
    const std::pair<TXFileListMode, QString> modeLabels[] = {{TXFileListMode::telemetry, QStringLiteral("Telemetry")},
                                                              {TXFileListMode::setup, QStringLiteral("TX Setup")}};
    for (const auto& [mode, label] : modeLabels) {
        auto* button = new QPushButton(label, modes);
        button->setCheckable(true);
        // Exactly the button of the current mode starts out checked. This is done before the
        // connection below is made, and idClicked follows clicks only, so building the switch does
        // not call setFileListMode.
        button->setChecked(mode == fileListMode_);
        button->setAutoDefault(false);
        // The mode's numeric value serves as the button id, which lets the handler below cast the
        // id straight back to a mode. No mode may have the value -1: QButtonGroup takes that as a
        // request to choose an id itself.
        modeGroup_->addButton(button, static_cast<int>(mode));
        modeRow->addWidget(button, 1);
    }
    // Clicking the button that is already checked emits idClicked too, so setFileListMode can be
    // called with the mode already in force.
    connect(modeGroup_, &QButtonGroup::idClicked, this,
            [this](int id) { setFileListMode(static_cast<TXFileListMode>(id)); });
    return modes;
}

QHBoxLayout* TXAccessPageView::buildTransferButtons(QWidget* strip)
{
    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    // Added ahead of the buttons, the message stands to their left. Its 260 px limit keeps a long
    // failure text from taking their room.
    auto* pushError = new ElidedLabel(strip, Qt::ElideRight);
    pushError->setFont(captionFont());
    setTextColor(pushError, errorColor());
    pushError->setMaximumWidth(260);
    pushError_ = pushError;
    actions->addWidget(pushError_);
    pullNew_ = txSmallButton(QStringLiteral("Pull New"), false, strip);
    pullAll_ = txSmallButton(QStringLiteral("Pull All"), true, strip);
    pullSetups_ = txSmallButton(QStringLiteral("Pull Setups"), false, strip);
    push_ = txSmallButton(QStringLiteral("Push Setup..."), true, strip);
    for (QPushButton* button : {pullNew_, pullAll_, pullSetups_, push_}) actions->addWidget(button);
    // Both telemetry buttons run the same method; the flag alone tells a pull of new logs (true)
    // from a pull of all of them (false).
    connect(pullNew_, &QPushButton::clicked, this, [this] { pullTelemetry(true); });
    connect(pullAll_, &QPushButton::clicked, this, [this] { pullTelemetry(false); });
    connect(pullSetups_, &QPushButton::clicked, this, [this] { pullSetups(); });
    connect(push_, &QPushButton::clicked, this, [this] { pushPressed(); });
    return actions;
}

QComboBox* TXAccessPageView::buildProfilePicker(QWidget* strip)
{
    profilePicker_ = new QComboBox(strip);
    profilePicker_->setFixedWidth(160);
    for (const TransmitterProfile& profile : TransmitterProfileManager::shared().allProfiles()) {
        // Each entry carries the profile's id as item data, so the handler finds the profile by id
        // and does not depend on the list keeping its order.
        profilePicker_->addItem(profile.displayName, profile.id);
    }
    // findData() returns -1 when no entry has the selected id, and the picker then shows no
    // selection rather than a wrong one.
    profilePicker_->setCurrentIndex(profilePicker_->findData(selectedProfile_.id));
    // Only the user's choice is stored; building the page stores nothing.
    connect(profilePicker_, &QComboBox::activated, this, [this](int index) {
        const QString id = profilePicker_->itemData(index).toString();
        // The profiles are fetched again on each choice instead of being kept from when the list
        // was built, so the choice takes over the record as it stands now. An id that is no longer
        // listed changes nothing.
        for (const TransmitterProfile& profile : TransmitterProfileManager::shared().allProfiles()) {
            if (profile.id != id) continue;
            // Whole records are compared, not ids. Choosing the entry already shown therefore
            // still takes effect if that profile's paths have been changed since it was taken over
            // here.
            if (profile == selectedProfile_) return;
            selectedProfile_ = profile;
            TransmitterProfileManager::shared().selectProfile(id);
            return;
        }
    });
    return profilePicker_;
}

QWidget* TXAccessPageView::buildAdbNotFoundView()
{
    auto* view = new QWidget(this);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addStretch(1);
    layout->addWidget(txSymbolLabel(QStringLiteral("exclamationmark.triangle"), 48, view), 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("ADB Not Found"), view);
    QFont titleFontBold = title2Font();
    titleFontBold.setWeight(QFont::DemiBold);
    title->setFont(titleFontBold);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* explanation = txSecondaryLabel(
        QStringLiteral("Android Debug Bridge (ADB) is required to communicate with iX14/iX20 transmitters.\n"
                       "Install the adb package (for example sudo apt install adb) or set its path in "
                       "Settings \u2192 TX Access."),
        view->font(), view);
    explanation->setObjectName(QStringLiteral("adbExplanation"));
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setWordWrap(true);
    explanation->setFixedWidth(500);
    // A wrapped label under a centring alignment gets only its one-line height.
    explanation->setMinimumHeight(explanation->heightForWidth(500));
    layout->addWidget(explanation, 0, Qt::AlignHCenter);

    // The caption and the command get a holder of their own, which is centred as one block while
    // the two lines inside it stay aligned on their left edges.
    auto* install = new QWidget(view);
    auto* installColumn = new QVBoxLayout(install);
    installColumn->setContentsMargins(0, 0, 0, 0);
    installColumn->setSpacing(4);
    installColumn->addWidget(txSecondaryLabel(QStringLiteral("Install on Debian or Ubuntu:"), captionFont(), install));
    auto* command = new QLabel(QStringLiteral("sudo apt install adb"), install);
    command->setObjectName(QStringLiteral("installCommand"));
    command->setFont(monospacedFont(view->font().pointSizeF()));
    // Lets the user select the command and copy it into a terminal.
    command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The rule is tied to the object name set above, so the two must be changed together. The
    // background is written into the style as a fixed colour, read from the page's palette now; a
    // later palette change does not reach it.
    command->setStyleSheet(QStringLiteral("QLabel#installCommand { padding: 8px; border-radius: 4px; background: %1; }")
                               .arg(palette().color(QPalette::Base).name()));
    installColumn->addWidget(command);
    layout->addWidget(install, 0, Qt::AlignHCenter);

    configure_ = new QPushButton(QStringLiteral("Configure ADB Path..."), view);
    configure_->setDefault(true);
    connect(configure_, &QPushButton::clicked, this, &TXAccessPageView::openSettings);
    layout->addWidget(configure_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return view;
}

// The steps are separated by newline characters, which rich text would run together as ordinary
// spaces. A label showing them should be set to plain text, as buildNoDeviceView() does.
QString txNoDeviceSteps()
{
    return QStringLiteral(
        "If the transmitter is plugged in and not found:\n"
        "\u2022 On the transmitter, turn on USB debugging (Developer options) and accept its "
        "\u201CAllow USB debugging?\u201D prompt.\n"
        "\u2022 On Linux, your user needs permission to use the USB device: a udev rule for the "
        "transmitter, or membership of the plugdev group; log out and in again after changing it.\n"
        "\u2022 Check in a terminal with \u201Cadb devices\u201D: the transmitter must be listed as "
        "\u201Cdevice\u201D, not \u201Cunauthorized\u201D or \u201Cno permissions\u201D.");
}

QWidget* TXAccessPageView::buildNoDeviceView()
{
    auto* view = new QWidget(this);
    auto* layout = new QVBoxLayout(view);
    layout->setSpacing(16);
    layout->addStretch(1);
    layout->addWidget(txSymbolLabel(QStringLiteral("cable.connector"), 48, view), 0, Qt::AlignHCenter);
    auto* text = txSecondaryLabel(QStringLiteral("Connect your transmitter via USB"), titleFont(), view);
    text->setAlignment(Qt::AlignCenter);
    // Kept in a member so that the headline can be reworded later; the steps and the detail below
    // have members for the same reason.
    noDeviceTitle_ = text;
    layout->addWidget(text);
    // What to do when the transmitter is plugged in and still not seen.
    noDeviceSteps_ = new QLabel(txNoDeviceSteps(), view);
    noDeviceSteps_->setWordWrap(true);
    noDeviceSteps_->setTextFormat(Qt::PlainText);
    noDeviceSteps_->setFixedWidth(440);
    // The placeholder's layout does not ask wrapped text for its height.
    noDeviceSteps_->setMinimumHeight(noDeviceSteps_->heightForWidth(440));
    setTextColor(noDeviceSteps_, secondaryTextColor(view));
    // An explicitly hidden widget stays hidden when its parent is shown, so the steps appear only
    // once something shows them by name. Until then they take no room in the layout.
    noDeviceSteps_->hide();
    layout->addWidget(noDeviceSteps_, 0, Qt::AlignHCenter);
    // A connection error in full (what the pilot must do on the transmitter).
    noDeviceDetail_ = new QLabel(view);
    noDeviceDetail_->setWordWrap(true);
    noDeviceDetail_->setAlignment(Qt::AlignCenter);
    noDeviceDetail_->setFixedWidth(440);  // a fixed width gives the wrapped lines their height
    // The message is not fixed in this code and may contain characters such as < or &; plain text
    // shows them as they are instead of reading them as markup.
    noDeviceDetail_->setTextFormat(Qt::PlainText);
    setTextColor(noDeviceDetail_, errorColor());
    noDeviceDetail_->hide();
    layout->addWidget(noDeviceDetail_, 0, Qt::AlignHCenter);
    // Unlike the steps and the detail, the spinner is not hidden here, so it is visible from the
    // start unless it is hidden later.
    noDeviceSpinner_ = new QProgressBar(view);
    noDeviceSpinner_->setRange(0, 0);
    noDeviceSpinner_->setTextVisible(false);
    noDeviceSpinner_->setFixedSize(120, 8);
    layout->addWidget(noDeviceSpinner_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return view;
}

// Sets up one file list for display only. Data runs from `model` through `proxy`, which does the
// sorting, to the table. The table owns neither of them: the callers create both as children of
// the page, so they last as long as the table does.
QTableView* TXAccessPageView::buildTable(FileListTableModel* model, FileListSortProxy* proxy, int initialColumn)
{
    proxy->setSourceModel(model);
    auto* table = new QTableView(this);
    table->setModel(proxy);
    table->setAlternatingRowColors(true);
    // With no selection, no editing and no focus, the mouse and keyboard cannot mark or change a
    // row; the headers are what the user can operate.
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFocusPolicy(Qt::NoFocus);
    table->setShowGrid(false);
    table->setTextElideMode(Qt::ElideMiddle);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(26);
    QHeaderView* header = table->horizontalHeader();
    header->setSortIndicatorShown(true);
    // Without clickable sections the header emits no sectionClicked, and the sorting connected
    // below would never run.
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setMinimumSectionSize(45);
    // One width per column, in the model's column order. The loop runs to columnCount(), so a
    // model with a sixth column needs a sixth width here, or the loop would read past the end of
    // the array.
    const int widths[] = {180, 170, 280, 70, 56};
    for (int column = 0; column < model->columnCount(); ++column) table->setColumnWidth(column, widths[column]);
    // A stretched column is sized by the header itself: its width from the list above no longer
    // counts and the user cannot drag it. Columns that are not stretched keep their listed width.
    header->setSectionResizeMode(FileListTableModel::filenameColumn, QHeaderView::Stretch);
    // In a narrow window the model and date columns give up room with the
    // name, so no column is squeezed to its first and last letters.
    header->setSectionResizeMode(FileListTableModel::modelColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(FileListTableModel::modifiedColumn, QHeaderView::Stretch);
    // The first sort and the arrow are set separately because the view's own sorting is not
    // switched on; both must name the same column and order, or the arrow would show something
    // other than the rows do.
    proxy->sort(initialColumn, Qt::AscendingOrder);
    header->setSortIndicator(initialColumn, Qt::AscendingOrder);
    // The proxy decides what a click means, and the arrow is then set from what the proxy reports.
    // This overrides any change the header made to its arrow on the click, so arrow and rows
    // agree.
    connect(header, &QHeaderView::sectionClicked, this, [proxy, header](int column) {
        proxy->headerClicked(column);
        header->setSortIndicator(proxy->sortColumn(), proxy->sortOrder());
    });
    return table;
}

QWidget* TXAccessPageView::buildTelemetryView()
{
    auto* view = new QWidget(this);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    resultStrip_ = new QWidget(view);
    // A plain child widget does not paint its own background; without this the colour put into the
    // palette below would not be seen.
    resultStrip_->setAutoFillBackground(true);
    QPalette stripPalette = resultStrip_->palette();
    stripPalette.setColor(QPalette::Window, withOpacity(palette().color(QPalette::Button), 0.5));
    resultStrip_->setPalette(stripPalette);
    auto* stripColumn = new QVBoxLayout(resultStrip_);
    stripColumn->setContentsMargins(12, 4, 12, 4);
    stripColumn->setSpacing(2);
    auto* strip = new QHBoxLayout;
    strip->setSpacing(12);
    stripColumn->addLayout(strip);
    // Each call creates a row and also sets the text member passed to it, so the three rows can be
    // shown or hidden one by one while their texts are filled in separately.
    pulledRow_ = txIconTextRow(QStringLiteral("arrow.down.circle.fill"), enabledColor(), pulledText_, resultStrip_);
    skippedRow_ = txIconTextRow(QStringLiteral("checkmark.circle"), secondaryTextColor(this), skippedText_,
                                resultStrip_);
    errorsRow_ = txIconTextRow(QStringLiteral("exclamationmark.triangle"), errorColor(), errorsText_, resultStrip_);
    for (QWidget* label : {pulledRow_, skippedRow_, errorsRow_}) strip->addWidget(label);
    strip->addStretch(1);
    // After the stretch, so the count stands at the right edge whichever of the three rows on the
    // left are visible.
    localCount_ = txSecondaryLabel({}, captionFont(), resultStrip_);
    strip->addWidget(localCount_);
    // Each log the pull replaced, and where its earlier flight went.
    replacedNote_ = txSecondaryLabel({}, captionFont(), resultStrip_);
    replacedNote_->setObjectName(QStringLiteral("replacedLogsNote"));
    replacedNote_->setWordWrap(true);
    replacedNote_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stripColumn->addWidget(replacedNote_);
    layout->addWidget(resultStrip_);

    telemetryStack_ = new QStackedWidget(view);
    // Order matters in the stack: index 0 is the empty state and index 1 the table. The first page
    // added becomes the current one, so the empty state shows until the index is changed.
    telemetryStack_->addWidget(txEmptyState(QStringLiteral("doc.text"), QStringLiteral("No local telemetry files"),
                                            QStringLiteral("Use \"Pull All\" to download .tlm files from the transmitter"),
                                            view));
    telemetryModel_ = new FileListTableModel(true, this);
    telemetryProxy_ = new FileListSortProxy(this);
    // Model and proxy must exist before this call, which joins them. The table is created as a
    // child of the page and moves into the stack when it is added on the next line.
    telemetryTable_ = buildTable(telemetryModel_, telemetryProxy_, FileListTableModel::filenameColumn);
    telemetryStack_->addWidget(telemetryTable_);
    layout->addWidget(telemetryStack_, 1);
    return view;
}

// The stack itself is the view, with no holder around it, because this list has no result strip
// above it. The empty state is again index 0 and the table index 1.
QWidget* TXAccessPageView::buildSetupView()
{
    setupStack_ = new QStackedWidget(this);
    setupStack_->addWidget(txEmptyState(QStringLiteral("doc.badge.gearshape"), QStringLiteral("No local setup files"),
                                        QStringLiteral("Use \"Pull Setups\" to download .ispm files from the transmitter"),
                                        setupStack_));
    setupModel_ = new FileListTableModel(true, this);
    setupProxy_ = new FileListSortProxy(this);
    // This list starts out sorted by the model column, where the telemetry list starts with the
    // file name.
    setupTable_ = buildTable(setupModel_, setupProxy_, FileListTableModel::modelColumn);
    setupStack_->addWidget(setupTable_);
    return setupStack_;
}

}  // namespace veltrana::app
