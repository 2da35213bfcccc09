/*
 * Builds the settings page from three sections and connects each to the object that holds its
 * data: the device manager for the adb program, the file sync for the storage folder, the shared
 * profile manager for the transmitter paths. The constructor creates all the widgets first and
 * then fills them through the refresh methods, which are also what later changes run through. Path
 * edits collect in selectedProfile_ by way of setSelectedProfile(), and reach the profile manager
 * only when the user saves them.
 */
#include "TXAccessSettingsView.hpp"

#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "TextStyles.hpp"
#include "model/services/ApplicationServices.hpp"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace veltrana::app {

namespace {

constexpr int txLabelColumnWidth = 120;
// The label column's 120 px plus 4, so a note starts just right of the labels it belongs to.
// Change the two constants together.
constexpr int txNoteIndent = 124;

// All labels share one width and are aligned right, so they end on a common line next to their
// fields.
QLabel* txRowLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFixedWidth(txLabelColumnWidth);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// A row: the fixed label column, then the given widgets left to right.
QHBoxLayout* txSettingsRow(const QString& label, QWidget* parent)
{
    // The row has no parent until the caller adds it to a section, while the label in it already
    // belongs to `parent`.
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // An empty label gives a row without a caption whose content still stays clear of the label
    // column; the row of path buttons uses this.
    if (label.isEmpty()) {
        row->addSpacing(txLabelColumnWidth);
    } else {
        row->addWidget(txRowLabel(label, parent));
    }
    return row;
}

QWidget* txNote(const QString& text, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    // The indent is a layout margin on a holder widget, so the note wraps within the width that
    // remains and every line of it keeps the indent.
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(txNoteIndent, 0, 0, 0);
    auto* note = new QLabel(text, holder);
    note->setFont(captionFont());
    setTextColor(note, secondaryTextColor(parent));
    note->setWordWrap(true);
    row->addWidget(note, 1);
    return holder;
}

QLabel* txSectionTitle(const QString& text, QWidget* parent)
{
    auto* title = new QLabel(text, parent);
    title->setFont(headlineFont());
    return title;
}

// A titled group of rows in the page's column; `extraTop` lifts the title
// off the column's top edge where the first group needs it.
QVBoxLayout* txSection(const QString& title, int extraTop, QWidget* body, QVBoxLayout* column)
{
    // The group joins the column before it has any rows, and callers add theirs to the returned
    // layout. The order of the section calls is thus the order on the page.
    auto* group = new QVBoxLayout;
    group->setSpacing(12);
    auto* titleLabel = txSectionTitle(title, body);
    titleLabel->setContentsMargins(0, extraTop, 0, 0);
    group->addWidget(titleLabel);
    column->addLayout(group);
    return group;
}

QPushButton* txSettingsButton(const QString& text, bool prominent, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    button->setDefault(prominent);
    return button;
}

}  // namespace

// The device manager and the file sync each get an ADBService of their own, built from the same
// options, and both are children of the page and go with it. `services` is needed after
// construction by the folder and file panels, so it must outlive the page.
TXAccessSettingsView::TXAccessSettingsView(TelemetryViewModel&, ApplicationServices& services,
                                           ADBServiceOptions serviceOptions, QWidget* parent)
    : QWidget(parent),
      services_(services),
      deviceManager_(new ADBDeviceManager(std::make_unique<ADBService>(serviceOptions), this)),
      fileSync_(new ADBFileSync(std::make_unique<ADBService>(serviceOptions), this)),
      selectedProfile_(TransmitterProfileManager::shared().selectedProfile())
{
    setObjectName(QStringLiteral("txAccessSettingsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->addWidget(txSectionTitle(QStringLiteral("TX Access Settings"), header));
    headerRow->addStretch(1);
    // The title bar is added to the outer layout and not to the scrolled body, so it stays in
    // place while the sections scroll.
    layout->addWidget(new PageStatusBar(header, this));
    layout->addWidget(makeDivider(this));

    auto* scroll = new QScrollArea(this);
    // The body follows the width of the scroll area, which makes the notes wrap to the window
    // instead of running out at the side.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A scroll bar that is always there keeps the body's width steady; one that came and went
    // would make the wrapped notes break differently each time.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    buildAdbSection(body, column);
    column->addWidget(makeDivider(body));
    buildStorageSection(body, column);
    column->addWidget(makeDivider(body));
    buildPathsSection(body, column);
    column->addStretch(1);

    // These calls must follow all three sections, since they write into the labels, fields and
    // picker created there.
    refreshTool();
    refreshStorage();
    refreshProfile();
}

void TXAccessSettingsView::buildAdbSection(QWidget* body, QVBoxLayout* column)
{
    QVBoxLayout* adb = txSection(QStringLiteral("ADB Configuration"), 4, body, column);
    QHBoxLayout* pathRow = txSettingsRow(QStringLiteral("ADB Path:"), body);
    // Shortened in the middle where the page is narrow, whole in the tool
    // tip: the row's buttons stay in the window.
    adbPath_ = new ElidedLabel(body);
    adbPath_->setFont(monospacedFont(font().pointSizeF()));
    adbPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pathRow->addWidget(adbPath_, 1);
    browse_ = txSettingsButton(QStringLiteral("Browse..."), false, body);
    autoDetect_ = txSettingsButton(QStringLiteral("Auto-detect"), false, body);
    pathRow->addWidget(browse_);
    pathRow->addWidget(autoDetect_);
    adb->addLayout(pathRow);
    QHBoxLayout* statusRow = txSettingsRow(QStringLiteral("Status:"), body);
    statusIcon_ = new QLabel(body);
    status_ = new QLabel(body);
    statusRow->addWidget(statusIcon_);
    statusRow->addWidget(status_, 1);
    adb->addLayout(statusRow);
    adb->addWidget(txNote(QStringLiteral("ADB (Android Debug Bridge) is required to communicate with Spektrum "
                                         "iX14/iX20 transmitters over USB. Install the adb package (for example "
                                         "sudo apt install adb) or choose the program with Browse..."),
                          body));

    // One method serves both signals because it reads availability and version afresh each time.
    // Browse and Auto-detect rely on these signals to update the page and do not call
    // refreshTool() themselves.
    connect(deviceManager_, &ADBDeviceManager::adbAvailableChanged, this, &TXAccessSettingsView::refreshTool);
    connect(deviceManager_, &ADBDeviceManager::adbVersionChanged, this, &TXAccessSettingsView::refreshTool);
    connect(browse_, &QPushButton::clicked, this, [this] {
        OpenPanelRequest request;
        request.title = QStringLiteral("Select ADB Executable");
        request.chooseFiles = true;
        request.chooseFolders = false;
        request.allowsMultipleSelection = false;
        // isDir() is false for a path that does not exist, so the panel opens in /usr/bin on a
        // system without /usr/local/bin.
        request.startFolder = QFileInfo(QStringLiteral("/usr/local/bin")).isDir() ? QStringLiteral("/usr/local/bin")
                                                                                   : QStringLiteral("/usr/bin");
        const QStringList chosen = services_.runOpenPanel(request);
        // An empty list means nothing was chosen, and the current path stays in use.
        if (!chosen.isEmpty()) deviceManager_->updateADBPath(chosen.first());
    });
    connect(autoDetect_, &QPushButton::clicked, this, [this] { deviceManager_->resetADBPath(); });
}

void TXAccessSettingsView::buildStorageSection(QWidget* body, QVBoxLayout* column)
{
    QVBoxLayout* storage = txSection(QStringLiteral("File Storage"), 0, body, column);
    QHBoxLayout* storageRow = txSettingsRow(QStringLiteral("Storage Folder:"), body);
    storage_ = new ElidedLabel(body);
    storage_->setFont(monospacedFont(captionFont().pointSizeF()));
    setTextColor(storage_, secondaryTextColor(body));
    storageRow->addWidget(storage_, 1);
    chooseStorage_ = txSettingsButton(QStringLiteral("Choose..."), false, body);
    resetStorage_ = txSettingsButton(QStringLiteral("Reset to Default"), false, body);
    storageRow->addWidget(chooseStorage_);
    storageRow->addWidget(resetStorage_);
    storage->addLayout(storageRow);
    storage->addWidget(txNote(
        QStringLiteral("Pulled telemetry and setup files are stored in this folder, organized by device serial number."),
        body));

    // No change signal of the file sync is connected here, so both storage buttons call
    // refreshStorage() themselves after the change.
    connect(chooseStorage_, &QPushButton::clicked, this, [this] {
        OpenPanelRequest request;
        request.title = QStringLiteral("Select TX File Storage Folder");
        request.chooseFiles = false;
        request.chooseFolders = true;
        request.allowsMultipleSelection = false;
        const QStringList chosen = services_.runOpenPanel(request);
        if (chosen.isEmpty()) return;
        fileSync_->setStorageRoot(chosen.first());
        // The label is filled from what the file sync now reports and not from the chosen path, so
        // it shows the folder actually in use.
        refreshStorage();
    });
    connect(resetStorage_, &QPushButton::clicked, this, [this] {
        fileSync_->resetStorageRoot();
        refreshStorage();
    });
}

void TXAccessSettingsView::buildPathsSection(QWidget* body, QVBoxLayout* column)
{
    QVBoxLayout* paths = txSection(QStringLiteral("Transmitter Paths"), 0, body, column);
    QHBoxLayout* pickerRow = txSettingsRow(QStringLiteral("Transmitter:"), body);
    profilePicker_ = new QComboBox(body);
    profilePicker_->setFixedWidth(200);
    pickerRow->addWidget(profilePicker_);
    pickerRow->addStretch(1);
    paths->addLayout(pickerRow);
    // Builds a labelled row with a monospaced field and returns the field, which `body` owns. The
    // lambda captures by reference and so must not be kept beyond this method.
    const auto pathField = [&](const QString& label, const QString& placeholder) {
        QHBoxLayout* row = txSettingsRow(label, body);
        auto* field = new QLineEdit(body);
        field->setPlaceholderText(placeholder);
        field->setFont(monospacedFont(font().pointSizeF()));
        row->addWidget(field, 1);
        paths->addLayout(row);
        return field;
    };
    telemetryPath_ = pathField(QStringLiteral("Telemetry Path:"), QStringLiteral("Telemetry path on device"));
    setupPath_ = pathField(QStringLiteral("Setup Path:"), QStringLiteral("Setup path on device"));
    QHBoxLayout* buttonRow = txSettingsRow({}, body);
    buttonRow->addStretch(1);
    savePaths_ = txSettingsButton(QStringLiteral("Save Path Changes"), true, body);
    resetPaths_ = txSettingsButton(QStringLiteral("Reset to Defaults"), false, body);
    buttonRow->addWidget(savePaths_);
    buttonRow->addWidget(resetPaths_);
    paths->addLayout(buttonRow);
    paths->addWidget(txNote(QStringLiteral("These paths should match the folder structure on your transmitter. They "
                                           "may change with firmware updates — edit them here if needed."),
                            body));

    connect(profilePicker_, &QComboBox::activated, this, [this](int index) {
        // The id is copied out of the picker first, because setSelectedProfile() leads to
        // refreshProfile(), which clears and refills the picker while this handler is still
        // running.
        const QString id = profilePicker_->itemData(index).toString();
        for (const TransmitterProfile& profile : TransmitterProfileManager::shared().allProfiles()) {
            if (profile.id == id) setSelectedProfile(profile);
        }
    });
    // textEdited follows the user's typing only, not setText(), so the text that refreshProfile()
    // writes into the field does not come back here as an edit.
    connect(telemetryPath_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The edit is made on a copy. Changing selectedProfile_ directly would make
        // setSelectedProfile() find the two equal and return before it updated anything.
        TransmitterProfile edited = selectedProfile_;
        edited.telemetryPath = text;
        setSelectedProfile(edited);
    });
    connect(setupPath_, &QLineEdit::textEdited, this, [this](const QString& text) {
        TransmitterProfile edited = selectedProfile_;
        edited.setupPath = text;
        setSelectedProfile(edited);
    });
    // Until this point typed paths exist only in selectedProfile_. After the save the picker is
    // refilled from the manager's list, so the entry can match the page's profile again.
    connect(savePaths_, &QPushButton::clicked, this, [this] {
        TransmitterProfileManager::shared().saveCustomProfile(selectedProfile_);
        refreshProfile();
    });
    connect(resetPaths_, &QPushButton::clicked, this, [this] {
        TransmitterProfileManager::shared().resetProfile(selectedProfile_.id);
        // The page's own copy still has the edited paths, so the profile is read back from the
        // manager after the reset.
        setSelectedProfile(TransmitterProfileManager::shared().selectedProfile());
    });
}

// The way in for a picked profile, a typed path and a reset. The profile is stored before
// refreshProfile() runs, because that method reads it. The manager is told only the id: after a
// typed letter it gets the same id again, while the new path stays on this page until it is saved.
void TXAccessSettingsView::setSelectedProfile(const TransmitterProfile& profile)
{
    if (profile == selectedProfile_) return;
    selectedProfile_ = profile;
    TransmitterProfileManager::shared().selectProfile(profile.id);
    refreshProfile();
}

void TXAccessSettingsView::refreshTool()
{
    // Read once, so that the icon, the wording and the colours below all describe the same state.
    const bool available = deviceManager_->adbAvailable();
    adbPath_->setFullText(deviceManager_->adbVersion().value_or(QStringLiteral("Not found")));
    setTextColor(adbPath_, available ? palette().color(QPalette::WindowText) : errorColor());
    statusIcon_->setPixmap(symbolIcon(available ? QStringLiteral("checkmark.circle.fill")
                                                : QStringLiteral("xmark.circle.fill"))
                               .pixmap(14, 14));
    status_->setText(available ? QStringLiteral("ADB is available") : QStringLiteral("ADB not found"));
    setTextColor(status_, available ? enabledColor() : errorColor());
}

void TXAccessSettingsView::refreshStorage()
{
    storage_->setFullText(fileSync_->storageRoot());
}

void TXAccessSettingsView::refreshProfile()
{
    const QList<TransmitterProfile> profiles = TransmitterProfileManager::shared().allProfiles();
    // Clearing and refilling the picker changes its current index several times; the blocker keeps
    // it silent about that until this method returns.
    const QSignalBlocker blocker(profilePicker_);
    profilePicker_->clear();
    int current = -1;
    for (int i = 0; i < profiles.size(); ++i) {
        profilePicker_->addItem(profiles.at(i).displayName, profiles.at(i).id);
        // Entries match whole records: while the paths are edited, none does.
        if (profiles.at(i) == selectedProfile_) current = i;
    }
    // Must come after the loop, since adding the first entry to an empty picker selects it. With
    // no match the index is -1 and the picker shows no entry, for example after one letter of a
    // path has been typed.
    profilePicker_->setCurrentIndex(current);
    // setText() moves the cursor to the end, so it is called only when the text differs. While the
    // user types in the middle of a path, field and profile are already equal here and the cursor
    // stays where it is.
    if (telemetryPath_->text() != selectedProfile_.telemetryPath) telemetryPath_->setText(selectedProfile_.telemetryPath);
    if (setupPath_->text() != selectedProfile_.setupPath) setupPath_->setText(selectedProfile_.setupPath);
}

void TXAccessSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshStorage();
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. The device manager is initialised only when the application itself shows the page,
    // while the storage folder is read again on each show.
    if (!event->spontaneous()) deviceManager_->initialize();
}

// The page is created without a parent, so the caller has to take ownership, for example by adding
// it to a stack or a layout.
QWidget* makeTXAccessSettingsPage(TelemetryViewModel& viewModel, ApplicationServices& services)
{
    return new TXAccessSettingsView(viewModel, services);
}

}  // namespace veltrana::app
