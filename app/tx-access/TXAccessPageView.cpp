#include "TXAccessPageView.hpp"

#include "FileListTable.hpp"
#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "TextStyles.hpp"
#include "ToolbarButtons.hpp"
#include "model/library/LibraryNameText.hpp"
#include "model/library/ModelLibraryManager.hpp"
#include "model/services/ApplicationServices.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "model/setup/ISPMManager.hpp"
#include "model/shell/NavigationState.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

#include "Core/Support/AtomicFileWriter.hpp"

#include <algorithm>

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace veltrana::app {

namespace {

const QString numbersId = QStringLiteral("com.apple.iWork.Numbers");
const QString excelId = QStringLiteral("com.microsoft.Excel");

QPixmap txDotPixmap(const QColor& color)
{
    QPixmap pixmap(10, 10);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0.5, 0.5, 9, 9));
    return pixmap;
}

QLabel* txSymbolLabel(const QString& symbol, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(symbolIcon(symbol).pixmap(size, size));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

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

QPushButton* txSmallButton(const QString& text, bool prominent, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * 0.92);
    button->setFont(font);
    button->setDefault(prominent);
    button->setAutoDefault(false);
    return button;
}

// Room for the open setup's name on the push button: the page's width
// less what the strip's second row holds besides it, within these bounds.
constexpr int kPushNameReserve = 420;
constexpr int kPushNameMinimum = 100;
constexpr int kPushNameMaximum = 320;

bool txTransferState(const ADBFileSync::SyncState& state)
{
    using Kind = ADBFileSync::SyncState::Kind;
    return state.kind == Kind::scanning || state.kind == Kind::pulling || state.kind == Kind::pushing;
}

}  // namespace

TXAccessPageView::TXAccessPageView(TelemetryViewModel& viewModel, ModelLibraryManager& libraryManager,
                                   ISPMManager& ispmManager, NavigationState& navigation,
                                   ApplicationServices& services, TXAccessPageHooks hooks, QWidget* parent)
    : QWidget(parent),
      viewModel_(viewModel),
      libraryManager_(libraryManager),
      ispmManager_(ispmManager),
      navigation_(navigation),
      services_(services),
      hooks_(std::move(hooks)),
      deviceManager_(new ADBDeviceManager(std::make_unique<ADBService>(hooks_.serviceOptions),
                                          ADBDeviceManager::Options{hooks_.pollInterval, {}}, this)),
      fileSync_(hooks_.fileSync ? hooks_.fileSync : new ADBFileSync(std::make_unique<ADBService>(hooks_.serviceOptions))),
      ownsFileSync_(hooks_.fileSync == nullptr),
      sharedFileSync_(hooks_.fileSync),
      transfersInFlight_(fileSync_->property("txTransfersInFlight").toInt()),
      selectedProfile_(TransmitterProfileManager::shared().selectedProfile()),
      otherTransferWatch_(new QTimer(this))
{
    setObjectName(QStringLiteral("txAccessPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PageStatusBar(buildStatusStrip(), this));
    layout->addWidget(makeDivider(this));

    content_ = new QStackedWidget(this);
    adbNotFoundView_ = buildAdbNotFoundView();
    noDeviceView_ = buildNoDeviceView();
    telemetryView_ = buildTelemetryView();
    setupView_ = buildSetupView();
    for (QWidget* view : {adbNotFoundView_, noDeviceView_, telemetryView_, setupView_}) content_->addWidget(view);
    layout->addWidget(content_, 1);

    // A transfer left running by an earlier visit sends this page nothing,
    // so its end is looked for while it lasts.
    otherTransferWatch_->setInterval(500);
    connect(otherTransferWatch_, &QTimer::timeout, this, &TXAccessPageView::refreshActions);

    connect(deviceManager_, &ADBDeviceManager::adbAvailableChanged, this, &TXAccessPageView::refresh);
    connect(deviceManager_, &ADBDeviceManager::connectionStateChanged, this, &TXAccessPageView::refresh);
    connect(deviceManager_, &ADBDeviceManager::devicesChanged, this, &TXAccessPageView::refresh);
    connect(deviceManager_, &ADBDeviceManager::selectedDeviceSerialChanged, this, &TXAccessPageView::refresh);
    for (auto signal : {&ADBFileSync::syncStateChanged, &ADBFileSync::currentFileChanged,
                        &ADBFileSync::filesProcessedChanged, &ADBFileSync::totalFilesChanged,
                        &ADBFileSync::lastSyncResultChanged}) {
        connect(fileSync_, signal, this, &TXAccessPageView::refresh);
    }
    connect(&ispmManager_, &ISPMManager::documentChanged, this, [this] {
        if (ISPMDocument* document = ispmManager_.document()) {
            connect(document, &ISPMDocument::sourceURLChanged, this, &TXAccessPageView::refreshActions,
                    Qt::UniqueConnection);
        }
        refreshActions();
    });
    if (ISPMDocument* document = ispmManager_.document()) {
        connect(document, &ISPMDocument::sourceURLChanged, this, &TXAccessPageView::refreshActions);
    }
    refresh();
}

TXAccessPageView::~TXAccessPageView()
{
    // The page may go after the objects it was given (a deferred delete):
    // nothing it owns may call back into it now.
    deviceManager_->disconnect(this);
    deviceManager_->stopMonitoring();
    // The window's file sync may already have gone with the window.
    if (!ownsFileSync_) {
        if (sharedFileSync_) sharedFileSync_->disconnect(this);
        return;
    }
    fileSync_->disconnect(this);
    if (transfersInFlight_ == 0) {
        delete fileSync_;
        return;
    }
    // The run goes on to its end on its own file sync, which then goes too
    // (see watchTransfer).
    fileSync_->setProperty("txDeleteWhenIdle", true);
}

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
    rows->addLayout(row);
    rows->addLayout(controls);

    auto* tools = new QHBoxLayout;
    tools->setSpacing(10);
    const int iconSize = QFontMetrics(titleFont()).height();
    gear_ = new ToolbarIconButton(QStringLiteral("gearshape"), QStringLiteral("Open TX Access settings"), iconSize,
                                  false, [this] { openSettings(); }, strip);
    exportButton_ = new ExportMenuButton(false, QStringLiteral("Export file list"), {}, strip);
    tools->addWidget(gear_);
    tools->addWidget(exportButton_);
    row->addLayout(tools);

    auto* indicator = new QHBoxLayout;
    indicator->setSpacing(6);
    connectionDot_ = new QLabel(strip);
    connectionDot_->setFixedSize(10, 10);
    // Shortened to the room the strip has, so that a long message (an
    // unauthorized device) never pushes the buttons out of the window; the
    // whole message is in its tool tip and under the page's placeholder.
    connectionText_ = new ElidedLabel(strip, Qt::ElideRight);
    QFont subheadline = font();
    subheadline.setPointSizeF(subheadline.pointSizeF() * 0.92);
    connectionText_->setFont(subheadline);
    connectionText_->setMaximumWidth(320);
    connectionText_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    indicator->addWidget(connectionDot_);
    indicator->addWidget(connectionText_, 1);
    row->addLayout(indicator, 1);

    progressRow_ = new QWidget(strip);
    auto* progress = new QHBoxLayout(progressRow_);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(6);
    auto* spinner = new QProgressBar(progressRow_);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(60, 10);
    progressCount_ = txSecondaryLabel({}, captionFont(), progressRow_);
    auto* progressFile = new ElidedLabel(progressRow_, Qt::ElideMiddle);
    progressFile->setFont(captionFont());
    setTextColor(progressFile, secondaryTextColor(progressRow_));
    progressFile->setMaximumWidth(160);
    progressFile_ = progressFile;
    progress->addWidget(spinner);
    progress->addWidget(progressCount_);
    progress->addWidget(progressFile_, 1);
    row->addWidget(progressRow_, 1);
    row->addStretch(1);

    auto* modes = new QWidget(strip);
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
        button->setChecked(mode == fileListMode_);
        button->setAutoDefault(false);
        modeGroup_->addButton(button, static_cast<int>(mode));
        modeRow->addWidget(button, 1);
    }
    connect(modeGroup_, &QButtonGroup::idClicked, this,
            [this](int id) { setFileListMode(static_cast<TXFileListMode>(id)); });
    controls->addWidget(modes);
    controls->addStretch(1);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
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
    connect(pullNew_, &QPushButton::clicked, this, [this] { pullTelemetry(true); });
    connect(pullAll_, &QPushButton::clicked, this, [this] { pullTelemetry(false); });
    connect(pullSetups_, &QPushButton::clicked, this, [this] { pullSetups(); });
    connect(push_, &QPushButton::clicked, this, [this] { pushPressed(); });
    controls->addLayout(actions);

    profilePicker_ = new QComboBox(strip);
    profilePicker_->setFixedWidth(160);
    for (const TransmitterProfile& profile : TransmitterProfileManager::shared().allProfiles()) {
        profilePicker_->addItem(profile.displayName, profile.id);
    }
    profilePicker_->setCurrentIndex(profilePicker_->findData(selectedProfile_.id));
    // Only the user's choice is stored; building the page stores nothing.
    connect(profilePicker_, &QComboBox::activated, this, [this](int index) {
        const QString id = profilePicker_->itemData(index).toString();
        for (const TransmitterProfile& profile : TransmitterProfileManager::shared().allProfiles()) {
            if (profile.id != id) continue;
            if (profile == selectedProfile_) return;
            selectedProfile_ = profile;
            TransmitterProfileManager::shared().selectProfile(id);
            return;
        }
    });
    row->addWidget(profilePicker_);
    return strip;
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

    auto* install = new QWidget(view);
    auto* installColumn = new QVBoxLayout(install);
    installColumn->setContentsMargins(0, 0, 0, 0);
    installColumn->setSpacing(4);
    installColumn->addWidget(txSecondaryLabel(QStringLiteral("Install on Debian or Ubuntu:"), captionFont(), install));
    auto* command = new QLabel(QStringLiteral("sudo apt install adb"), install);
    command->setObjectName(QStringLiteral("installCommand"));
    command->setFont(monospacedFont(view->font().pointSizeF()));
    command->setTextInteractionFlags(Qt::TextSelectableByMouse);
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
    noDeviceSteps_->hide();
    layout->addWidget(noDeviceSteps_, 0, Qt::AlignHCenter);
    // A connection error in full (what the pilot must do on the transmitter).
    noDeviceDetail_ = new QLabel(view);
    noDeviceDetail_->setWordWrap(true);
    noDeviceDetail_->setAlignment(Qt::AlignCenter);
    noDeviceDetail_->setFixedWidth(440);  // a fixed width gives the wrapped lines their height
    noDeviceDetail_->setTextFormat(Qt::PlainText);
    setTextColor(noDeviceDetail_, errorColor());
    noDeviceDetail_->hide();
    layout->addWidget(noDeviceDetail_, 0, Qt::AlignHCenter);
    noDeviceSpinner_ = new QProgressBar(view);
    noDeviceSpinner_->setRange(0, 0);
    noDeviceSpinner_->setTextVisible(false);
    noDeviceSpinner_->setFixedSize(120, 8);
    layout->addWidget(noDeviceSpinner_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return view;
}

QTableView* TXAccessPageView::buildTable(FileListTableModel* model, FileListSortProxy* proxy, int initialColumn)
{
    proxy->setSourceModel(model);
    auto* table = new QTableView(this);
    table->setModel(proxy);
    table->setAlternatingRowColors(true);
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
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setMinimumSectionSize(45);
    const int widths[] = {180, 170, 280, 70, 56};
    for (int column = 0; column < model->columnCount(); ++column) table->setColumnWidth(column, widths[column]);
    header->setSectionResizeMode(FileListTableModel::filenameColumn, QHeaderView::Stretch);
    proxy->sort(initialColumn, Qt::AscendingOrder);
    header->setSortIndicator(initialColumn, Qt::AscendingOrder);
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
    resultStrip_->setAutoFillBackground(true);
    QPalette stripPalette = resultStrip_->palette();
    stripPalette.setColor(QPalette::Window, withOpacity(palette().color(QPalette::Button), 0.5));
    resultStrip_->setPalette(stripPalette);
    auto* strip = new QHBoxLayout(resultStrip_);
    strip->setContentsMargins(12, 4, 12, 4);
    strip->setSpacing(12);
    pulledRow_ = txIconTextRow(QStringLiteral("arrow.down.circle.fill"), enabledColor(), pulledText_, resultStrip_);
    skippedRow_ = txIconTextRow(QStringLiteral("checkmark.circle"), secondaryTextColor(this), skippedText_,
                                resultStrip_);
    errorsRow_ = txIconTextRow(QStringLiteral("exclamationmark.triangle"), errorColor(), errorsText_, resultStrip_);
    for (QWidget* label : {pulledRow_, skippedRow_, errorsRow_}) strip->addWidget(label);
    strip->addStretch(1);
    localCount_ = txSecondaryLabel({}, captionFont(), resultStrip_);
    strip->addWidget(localCount_);
    layout->addWidget(resultStrip_);

    telemetryStack_ = new QStackedWidget(view);
    telemetryStack_->addWidget(txEmptyState(QStringLiteral("doc.text"), QStringLiteral("No local telemetry files"),
                                            QStringLiteral("Use \"Pull All\" to download .tlm files from the transmitter"),
                                            view));
    telemetryModel_ = new FileListTableModel(true, this);
    telemetryProxy_ = new FileListSortProxy(this);
    telemetryTable_ = buildTable(telemetryModel_, telemetryProxy_, FileListTableModel::filenameColumn);
    telemetryStack_->addWidget(telemetryTable_);
    layout->addWidget(telemetryStack_, 1);
    return view;
}

QWidget* TXAccessPageView::buildSetupView()
{
    setupStack_ = new QStackedWidget(this);
    setupStack_->addWidget(txEmptyState(QStringLiteral("doc.badge.gearshape"), QStringLiteral("No local setup files"),
                                        QStringLiteral("Use \"Pull Setups\" to download .ispm files from the transmitter"),
                                        setupStack_));
    setupModel_ = new FileListTableModel(false, this);
    setupProxy_ = new FileListSortProxy(this);
    setupTable_ = buildTable(setupModel_, setupProxy_, FileListTableModel::modelColumn);
    setupStack_->addWidget(setupTable_);
    return setupStack_;
}

QPushButton* TXAccessPageView::modeButton(TXFileListMode mode) const
{
    return qobject_cast<QPushButton*>(modeGroup_->button(static_cast<int>(mode)));
}

void TXAccessPageView::setFileListMode(TXFileListMode mode)
{
    fileListMode_ = mode;
    modeButton(mode)->setChecked(true);
    refresh();
}

void TXAccessPageView::openSettings()
{
    NavigationChange change;
    change.settingsReturnPage = NavigationPage::fileTransfer;
    change.settingsPage = SettingsPage::txAccess;
    change.page = NavigationPage::settings;
    navigation_.navigate(change);
}

QString TXAccessPageView::serial() const
{
    const auto device = deviceManager_->selectedDevice();
    return device ? device->serial : QString();
}

void TXAccessPageView::refresh()
{
    using Kind = ADBDeviceManager::ConnectionState::Kind;
    const bool connected = deviceManager_->connectionState().kind == Kind::connected;
    QWidget* shown = noDeviceView_;
    // Until the tool has been checked its absence is not known: the page
    // waits on the scanning view rather than flashing "ADB Not Found".
    if (adbChecked_ && !deviceManager_->adbAvailable()) shown = adbNotFoundView_;
    else if (connected) shown = fileListMode_ == TXFileListMode::setup ? setupView_ : telemetryView_;
    content_->setCurrentWidget(shown);
    noDeviceSpinner_->setVisible(deviceManager_->connectionState().kind == Kind::scanning);
    refreshIndicator();
    refreshActions();
    refreshExportMenu();
    if (shown == telemetryView_ || shown == setupView_) refreshLists();
}

QLabel* TXAccessPageView::connectionLabel() const { return connectionText_; }

void TXAccessPageView::refreshIndicator()
{
    using Kind = ADBDeviceManager::ConnectionState::Kind;
    const auto& state = deviceManager_->connectionState();
    QColor color = Qt::gray;
    QString text;
    QColor textColor = secondaryTextColor(this);
    QFont font = connectionText_->font();
    font.setWeight(QFont::Normal);
    // A transfer of this window runs on while the page was away: it is what
    // the page is doing, whatever the new poll has found yet.
    const bool transferring = transferBlocked() && state.kind != Kind::connected;
    switch (state.kind) {
    case Kind::idle: text = QStringLiteral("Idle"); break;
    case Kind::scanning:
        color = modifiedColor();
        text = QStringLiteral("Scanning...");
        break;
    case Kind::connected:
        color = enabledColor();
        if (const auto device = deviceManager_->selectedDevice()) text = device->displayName.value_or(device->serial);
        textColor = palette().color(QPalette::WindowText);
        font.setWeight(QFont::Medium);
        break;
    case Kind::noDevice: text = QStringLiteral("No device"); break;
    case Kind::error:
        color = errorColor();
        textColor = errorColor();
        text = state.message;
        break;
    }
    if (transferring) {
        color = modifiedColor();
        text = QStringLiteral("Transfer in progress");
    }
    noDeviceTitle_->setText(transferring ? QStringLiteral("A transfer is in progress") : QStringLiteral("Connect your transmitter via USB"));
    noDeviceSteps_->setVisible(!transferring && state.kind == Kind::noDevice);
    connectionDot_->setPixmap(txDotPixmap(color));
    connectionText_->setFont(font);
    setTextColor(connectionText_, textColor);
    connectionText_->setFullText(text);
    noDeviceDetail_->setText(state.kind == Kind::error ? text : QString());
    // The placeholder's layout does not ask wrapped text for its height.
    noDeviceDetail_->setMinimumHeight(std::max(0, noDeviceDetail_->heightForWidth(noDeviceDetail_->width())));
    noDeviceDetail_->setVisible(state.kind == Kind::error && !text.isEmpty());
}

bool TXAccessPageView::transferBlocked() const
{
    return transfersInFlight_ > 0 || txTransferState(fileSync_->syncState()) || ADBFileSync::isAnyTransferRunning();
}

void TXAccessPageView::refreshActions()
{
    // The count lives with the file sync: a run started by a page that has
    // gone may have ended since this page last looked.
    transfersInFlight_ = fileSync_->property("txTransfersInFlight").toInt();
    using Kind = ADBDeviceManager::ConnectionState::Kind;
    const bool connected = deviceManager_->connectionState().kind == Kind::connected;
    const bool blocked = transferBlocked();
    const bool telemetry = fileListMode_ == TXFileListMode::telemetry;
    pullNew_->setVisible(telemetry);
    pullAll_->setVisible(telemetry);
    pullSetups_->setVisible(!telemetry);
    push_->setVisible(!telemetry);
    for (QPushButton* button : {pullNew_, pullAll_, pullSetups_, push_}) button->setEnabled(connected && !blocked);
    refreshPushLabel();

    const ADBFileSync& sync = *fileSync_;
    progressRow_->setVisible(txTransferState(sync.syncState()));
    progressCount_->setVisible(sync.totalFiles() >= 1);
    progressCount_->setText(QString::number(sync.filesProcessed()) + u'/' + QString::number(sync.totalFiles()));
    progressFile_->setVisible(!sync.currentFile().isEmpty());
    progressFile_->setToolTip(sync.currentFile());
    static_cast<ElidedLabel*>(progressFile_)->setFullText(sync.currentFile());
    pushError_->setVisible(!pushErrorText_.isEmpty());
    pushError_->setToolTip(pushErrorText_);
    static_cast<ElidedLabel*>(pushError_)->setFullText(pushErrorText_);

    const bool othersRunning = ADBFileSync::isAnyTransferRunning() && transfersInFlight_ == 0;
    if (othersRunning && !otherTransferWatch_->isActive()) otherTransferWatch_->start();
    if (!othersRunning) otherTransferWatch_->stop();
}

void TXAccessPageView::refreshPushLabel()
{
    ISPMDocument* document = ispmManager_.document();
    if (!document) {
        push_->setText(QStringLiteral("Push Setup..."));
        push_->setToolTip({});
        return;
    }
    // A long setup name is shortened in the middle to the room the page
    // leaves beside the mode switch and Pull Setups, so that the button
    // keeps to the strip in a small window; the whole name is its tip.
    const QString name = QFileInfo(document->sourceURL().toLocalFile()).fileName();
    const int room = std::clamp(width() - kPushNameReserve, kPushNameMinimum, kPushNameMaximum);
    push_->setText(QStringLiteral("Push ") + QFontMetrics(push_->font()).elidedText(name, Qt::ElideMiddle, room));
    push_->setToolTip(QStringLiteral("Push ") + name);
}

void TXAccessPageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshPushLabel();
}

void TXAccessPageView::refreshExportMenu()
{
    std::vector<ExportMenuItem> items{
        {QStringLiteral("Save as CSV File"), QStringLiteral("doc.text"), [this] { exportFileListCSV(); }}};
    const auto installed = [this](const QString& id) {
        return hooks_.applicationInstalled && hooks_.applicationInstalled(id);
    };
    if (installed(numbersId)) {
        items.push_back({QStringLiteral("Open in Numbers"), QStringLiteral("tablecells"),
                         [this] { exportFileListToApp(numbersId); }});
    }
    if (installed(excelId)) {
        items.push_back({QStringLiteral("Open in Excel"), QStringLiteral("tablecells"),
                         [this] { exportFileListToApp(excelId); }});
    }
    exportMenuTitles_.clear();
    for (const ExportMenuItem& item : items) exportMenuTitles_.push_back(item.title);
    exportButton_->setMenuItems(std::move(items));
}

void TXAccessPageView::refreshLists()
{
    const QString serialText = serial();
    if (fileListMode_ == TXFileListMode::telemetry) {
        const QList<FileListEntry> entries = telemetryEntries(*fileSync_, serialText);
        if (telemetryModel_->setEntries(entries)) placeOpenButtons();
        telemetryStack_->setCurrentIndex(entries.isEmpty() ? 0 : 1);
        const auto& result = fileSync_->lastSyncResult();
        resultStrip_->setVisible(result.has_value());
        if (result) {
            pulledRow_->setVisible(result->filesPulled > 0);
            pulledText_->setText(QString::number(result->filesPulled) + QStringLiteral(" pulled"));
            skippedRow_->setVisible(result->filesSkipped > 0);
            skippedText_->setText(QString::number(result->filesSkipped) + QStringLiteral(" unchanged"));
            errorsRow_->setVisible(!result->errors.isEmpty());
            errorsRow_->setToolTip(result->errors.join(u'\n'));
            errorsText_->setText(QString::number(result->errors.size()) + QStringLiteral(" error(s)"));
        }
        localCount_->setText(QString::number(entries.size()) + QStringLiteral(" local"));
    } else {
        const QList<FileListEntry> entries = setupEntries(*fileSync_, serialText);
        setupModel_->setEntries(entries);
        setupStack_->setCurrentIndex(entries.isEmpty() ? 0 : 1);
    }
}

QStringList TXAccessPageView::resultTexts() const
{
    QStringList texts;
    if (!resultStrip_->isVisibleTo(telemetryView_)) return texts;
    for (const auto& [row, text] : {std::pair{pulledRow_, pulledText_}, std::pair{skippedRow_, skippedText_},
                                    std::pair{errorsRow_, errorsText_}}) {
        if (row->isVisibleTo(resultStrip_)) texts.append(text->text());
    }
    return texts;
}

void TXAccessPageView::placeOpenButtons()
{
    // The model's reset took the old buttons; each new one follows its row
    // through later sorts.
    for (int row = 0; row < telemetryModel_->rowCount(); ++row) {
        const QModelIndex source = telemetryModel_->index(row, FileListTableModel::openColumn);
        auto* button = new QPushButton(QStringLiteral("Open"));
        QFont font = button->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        button->setFont(font);
        button->setAutoDefault(false);
        const QString path = telemetryModel_->entries().at(row).url;
        connect(button, &QPushButton::clicked, this, [this, path] { openEntry(path); });
        telemetryTable_->setIndexWidget(telemetryProxy_->mapFromSource(source), button);
    }
}

void TXAccessPageView::openEntry(const QString& path)
{
    // The local copy lives in the library: it opens as the library opens it,
    // with its output (per-log file included) in its own model's folder.
    const QString modelName = ModelLibraryManager::modelNameOfFile(path);
    if (!viewModel_.selectFileFromLibrary(path, modelName)) return;
    if (hooks_.parseFile) hooks_.parseFile();
}

void TXAccessPageView::beginTransfer()
{
    pushErrorText_.clear();
    ++transfersInFlight_;
    fileSync_->setProperty("txTransfersInFlight", transfersInFlight_);
    refreshActions();
}

template <typename T>
void TXAccessPageView::watchTransfer(const QFuture<T>& future, std::function<void(const QFuture<T>&)> done)
{
    // The watcher lives with the file sync, so the end of a run is seen even
    // after the page has gone.
    auto* watcher = new QFutureWatcher<T>(fileSync_);
    QPointer<TXAccessPageView> page(this);
    ADBFileSync* sync = fileSync_;
    connect(watcher, &QFutureWatcherBase::finished, sync, [watcher, page, sync, done = std::move(done)] {
        const QFuture<T> finished = watcher->future();
        watcher->deleteLater();
        sync->setProperty("txTransfersInFlight", sync->property("txTransfersInFlight").toInt() - 1);
        done(finished);
        // Pages shown since the run began learn of its end here: the worker
        // may have finished before they were built.
        emit sync->syncStateChanged();
        if (sync->property("txDeleteWhenIdle").toBool() && sync->property("txTransfersInFlight").toInt() == 0) {
            sync->deleteLater();
            return;
        }
        if (page) {
            page->transfersInFlight_ = sync->property("txTransfersInFlight").toInt();
            page->refresh();
        }
    });
    watcher->setFuture(future);
}

void TXAccessPageView::pullTelemetry(bool incrementalOnly)
{
    const auto device = deviceManager_->selectedDevice();
    if (!device || transferBlocked()) return;
    beginTransfer();
    ModelLibraryManager* library = &libraryManager_;
    watchTransfer<ADBFileSync::SyncResult>(
        fileSync_->pullTelemetryFiles(device->serial, selectedProfile_, incrementalOnly),
        [library](const QFuture<ADBFileSync::SyncResult>&) { library->scanLibrary(); });
}

void TXAccessPageView::pullSetups()
{
    const auto device = deviceManager_->selectedDevice();
    if (!device || transferBlocked()) return;
    beginTransfer();
    ModelLibraryManager* library = &libraryManager_;
    watchTransfer<ADBFileSync::SyncResult>(
        fileSync_->pullSetupFiles(device->serial, selectedProfile_),
        [library](const QFuture<ADBFileSync::SyncResult>&) { library->scanLibrary(); });
}

void TXAccessPageView::pushPressed()
{
    if (ISPMDocument* document = ispmManager_.document()) {
        pushSetupFile(document->sourceURL().toLocalFile());
        return;
    }
    OpenPanelRequest request;
    request.title = QStringLiteral("Push Setup");
    request.message = QStringLiteral("Choose the model setup to send to the transmitter");
    request.prompt = QStringLiteral("Push");
    request.chooseFiles = true;
    request.chooseFolders = false;
    request.allowsMultipleSelection = false;
    request.fileTypes = {QStringLiteral("Model setups (*.ispm *.ISPM)")};
    request.allowedExtensions = {QStringLiteral("ispm")};
    const QStringList chosen = services_.runOpenPanel(request);
    if (!chosen.isEmpty()) pushSetupFile(chosen.first());
}

void TXAccessPageView::pushSetupFile(const QString& localFilePath)
{
    const auto device = deviceManager_->selectedDevice();
    if (!device || transferBlocked()) return;
    beginTransfer();
    QPointer<TXAccessPageView> page(this);
    ADBFileSync* sync = fileSync_;
    watchTransfer<void>(fileSync_->pushSetupFile(device->serial, selectedProfile_, localFilePath),
                        [page, sync](const QFuture<void>& finished) {
                            QString failure;
                            try {
                                QFuture<void>(finished).waitForFinished();
                                if (finished.isCanceled()) failure = QStringLiteral("The push was cancelled");
                            } catch (const ADBError& error) {
                                failure = error.description();
                            } catch (const std::exception& error) {
                                failure = QString::fromStdString(error.what());
                            }
                            if (failure.isEmpty()) return;
                            sync->setSyncState(ADBFileSync::SyncState::idle());
                            sync->setCurrentFile(QString());
                            // Kept in view until the next transfer: the
                            // transmitter still holds its old setup.
                            if (page) page->pushErrorText_ = failure;
                        });
}

void TXAccessPageView::exportFileListCSV()
{
    const QString csv = buildFileListCSV(fileListMode_, *fileSync_, serial());
    SavePanelRequest request;
    request.title = QStringLiteral("Export File List");
    request.allowedExtensions = {QStringLiteral("csv")};
    request.suggestedName = fileListMode_ == TXFileListMode::setup ? QStringLiteral("setup_files.csv")
                                                                   : QStringLiteral("telemetry_files.csv");
    const auto target = services_.runSavePanel(request);
    if (!target) return;
    writeFileList(*target, csv);
}

void TXAccessPageView::exportFileListToApp(const QString& applicationId)
{
    const QString csv = buildFileListCSV(fileListMode_, *fileSync_, serial());
    const QString target = QDir(QDir::tempPath())
                               .filePath(fileListMode_ == TXFileListMode::setup ? QStringLiteral("setup_files.csv")
                                                                                : QStringLiteral("telemetry_files.csv"));
    if (!writeFileList(target, csv)) return;
    services_.openWithApplication(target, applicationId);
}

bool TXAccessPageView::writeFileList(const QString& target, const QString& csv)
{
    try {
        AtomicFileWriter::write(QFile::encodeName(target).toStdString(), csv.toUtf8().toStdString());
        return true;
    } catch (const std::exception& error) {
        services_.runAlert({QStringLiteral("The file list could not be saved"), QString::fromStdString(error.what()),
                            {}, AlertRequest::Style::warning});
        return false;
    }
}

std::vector<QString> TXAccessPageView::exportMenuTitles() const { return exportMenuTitles_; }

void TXAccessPageView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous() || shown_) return;
    shown_ = true;
    refresh();
    QPointer<TXAccessPageView> page(this);
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        adbChecked_ = true;
        refresh();
        // Hidden again before the tool answered: no polling.
        if (shown_) deviceManager_->startMonitoring();
    });
    watcher->setFuture(deviceManager_->initialize());
}

void TXAccessPageView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    shown_ = false;
    deviceManager_->stopMonitoring();
}

}  // namespace veltrana::app
