/*
 * Turns the state of a device manager and a file sync into what the page shows, and button presses
 * into pulls, pushes, opened files and CSV exports. Signals from both objects lead to refresh,
 * which picks the view and then updates the indicator, the buttons, the export menu and, with a
 * list in view, its rows. A transfer runs through beginTransfer, a call on the file sync and
 * watchTransfer, whose finish handler lowers the running count. That count is kept as a property
 * of the file sync, which can outlast the page. Polling starts once the page is shown and the adb
 * check has ended, and stops on hide.
 */
#include "TXAccessPageView.hpp"

#include "FileListTable.hpp"
#include "StatusBarControls.hpp"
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
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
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

// Each id goes both to the hook that looks for the application and to the service that opens the
// file with it, so the two must accept the same spelling.
const QString numbersId = QStringLiteral("com.apple.iWork.Numbers");
const QString excelId = QStringLiteral("com.microsoft.Excel");

// The circle is inset by half a pixel, from 0.5 to 9.5 in a 10 pixel square, which leaves its
// smoothed edge room inside the pixmap.
QPixmap txDotPixmap(const QColor& color)
{
    QPixmap pixmap(10, 10);
    // A new pixmap's contents are undefined, so it is cleared before the painter opens on it;
    // otherwise stray pixels could show around the circle.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0.5, 0.5, 9, 9));
    return pixmap;
}

// Room for the open setup's name on the push button: the page's width
// less what the strip's second row holds besides it, within these bounds.
constexpr int kPushNameReserve = 420;
constexpr int kPushNameMinimum = 100;
constexpr int kPushNameMaximum = 320;

// Judges by the state alone: a kind other than these three counts as not transferring, so a new
// transferring kind has to be added here too.
bool txTransferState(const ADBFileSync::SyncState& state)
{
    using Kind = ADBFileSync::SyncState::Kind;
    return state.kind == Kind::scanning || state.kind == Kind::pulling || state.kind == Kind::pushing;
}

}  // namespace

// The hooks are moved into hooks_ first, so the later initialisers read the member and not the
// emptied parameter. They also lean on the declaration order in the class: hooks_ comes before
// fileSync_, and fileSync_ before the count read from it. A file sync that has no such property
// yet gives a count of 0.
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
                                          ADBDeviceManager::Options{hooks_.pollInterval, hooks_.pollSchedule}, this)),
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
    // refresh switches views by pointer, so the order of this list carries no meaning, but each
    // view it may pick has to be in the stack.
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
        // Progress signals cause a whole refresh as well. The lists stay cheap on screen because
        // their buttons are rebuilt only when setEntries reports changed rows.
        connect(fileSync_, signal, this, &TXAccessPageView::refresh);
    }
    // The manager can swap its document, and the push button carries the document's file name, so
    // each new document is hooked up in turn. The unique connection keeps a document that is
    // announced twice from being connected twice, and the plain connection made below counts for
    // that check as well.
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
    // Everything refresh touches has been built by now. adbChecked_ is still false, so this first
    // pass cannot show the view for a missing tool.
    refresh();
}

// The file sync ends in one of three ways: a shared one is only disconnected, an own idle one is
// deleted here, and an own busy one is marked so that its last finish handler deletes it.
TXAccessPageView::~TXAccessPageView()
{
    // The page may go after the objects it was given (a deferred delete):
    // nothing it owns may call back into it now.
    deviceManager_->disconnect(this);
    deviceManager_->stopMonitoring();
    // The window's file sync may already have gone with the window.
    if (!ownsFileSync_) {
        // The guarded pointer is null once the shared file sync has been destroyed; fileSync_
        // itself would still hold the old address, so it is not used on this path.
        if (sharedFileSync_) sharedFileSync_->disconnect(this);
        return;
    }
    // This drops only connections whose receiver is the page. The finish handlers of watchTransfer
    // have the file sync as receiver and stay in place.
    fileSync_->disconnect(this);
    if (transfersInFlight_ == 0) {
        delete fileSync_;
        return;
    }
    // The run goes on to its end on its own file sync, which then goes too
    // (see watchTransfer).
    fileSync_->setProperty("txDeleteWhenIdle", true);
}

// Works only while the button group's ids are the integer values of the modes. An id without a
// button gives null, and setFileListMode uses the result unchecked, so a new mode needs its
// button.
QPushButton* TXAccessPageView::modeButton(TXFileListMode mode) const
{
    return qobject_cast<QPushButton*>(modeGroup_->button(static_cast<int>(mode)));
}

void TXAccessPageView::setFileListMode(TXFileListMode mode)
{
    // Stored before refresh, which reads the mode to choose the view, the visible transfer buttons
    // and the list to load.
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

// Empty when no device is selected. The exports do not ask for a connection first, so they can
// pass an empty serial on to the CSV builder.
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
    // Rows are read again only while a list is in view; behind the other two views the tables keep
    // what they last held.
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
    // The font is taken from the label itself, which may still have the medium weight of an
    // earlier connected state, so the weight is put back before the switch.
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
        // A device without a display name is shown by its serial. With no selected device the text
        // stays empty.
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
    // Comes after the switch on purpose: it replaces the colour and text chosen there, so an idle
    // or searching state does not hide a running transfer. A connected state keeps the device's
    // name, since transferring is false then.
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

// Three sources are needed. The count covers a run from beginTransfer until its finish handler,
// even before the state has moved; the state covers what this file sync reports; the static check
// covers runs on other file syncs.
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
    // A run on another file sync disables these buttons too, though the progress row below follows
    // only this page's file sync and stays hidden for it.
    for (QPushButton* button : {pullNew_, pullAll_, pullSetups_, push_}) button->setEnabled(connected && !blocked);
    refreshPushLabel();

    const ADBFileSync& sync = *fileSync_;
    progressRow_->setVisible(txTransferState(sync.syncState()));
    // With a total of 0 the count is hidden, so "0/0" does not appear before the number of files
    // is known.
    progressCount_->setVisible(sync.totalFiles() >= 1);
    progressCount_->setText(QString::number(sync.filesProcessed()) + u'/' + QString::number(sync.totalFiles()));
    progressFile_->setVisible(!sync.currentFile().isEmpty());
    progressFile_->setToolTip(sync.currentFile());
    // The member is declared as a plain QLabel, so the strip's builder must really create an
    // ElidedLabel here; the cast is not checked at run time. The same holds for pushError_.
    static_cast<ElidedLabel*>(progressFile_)->setFullText(sync.currentFile());
    pushError_->setVisible(!pushErrorText_.isEmpty());
    pushError_->setToolTip(pushErrorText_);
    static_cast<ElidedLabel*>(pushError_)->setFullText(pushErrorText_);

    // A run counted on this file sync announces its own end through watchTransfer, so the timer is
    // needed only for runs that are not counted here.
    const bool othersRunning = ADBFileSync::isAnyTransferRunning() && transfersInFlight_ == 0;
    // Starting an active timer would begin its interval again, and since this method runs on many
    // signals the tick could keep being put off.
    if (othersRunning && !otherTransferWatch_->isActive()) otherTransferWatch_->start();
    if (!othersRunning) otherTransferWatch_->stop();
}

// The trailing dots on the text without a document go with pushPressed, which opens a file picker
// in that case.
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
    // A page 700 wide leaves 700 - 420 = 280. At 450 the rest is 30 and is raised to 100; at 1000
    // it is 580 and is cut to 320.
    const int room = std::clamp(width() - kPushNameReserve, kPushNameMinimum, kPushNameMaximum);
    // The room is measured in the button's own font and applies to the name only; the "Push " in
    // front of it comes on top.
    push_->setText(QStringLiteral("Push ") + QFontMetrics(push_->font()).elidedText(name, Qt::ElideMiddle, room));
    push_->setToolTip(QStringLiteral("Push ") + name);
}

void TXAccessPageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The room for the name depends on the page's width, so the label is worked out again at each
    // resize.
    refreshPushLabel();
}

// Built anew on each refresh, so an application that has been installed or removed since the last
// one changes the menu without the page being rebuilt.
void TXAccessPageView::refreshExportMenu()
{
    std::vector<ExportMenuItem> items{
        {QStringLiteral("Save as CSV File"), QStringLiteral("doc.text"), [this] { exportFileListCSV(); }}};
    const auto installed = [this](const QString& id) {
        // Calling an empty std::function throws, so the hook is tested first; without one, both
        // application entries stay out of the menu.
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
    // The titles are copied before the items are moved into the button, as the vector cannot be
    // relied on afterwards.
    for (const ExportMenuItem& item : items) exportMenuTitles_.push_back(item.title);
    exportButton_->setMenuItems(std::move(items));
}

void TXAccessPageView::refreshLists()
{
    const QString serialText = serial();
    if (fileListMode_ == TXFileListMode::telemetry) {
        const QList<FileListEntry> entries = telemetryEntries(*fileSync_, serialText);
        // The open buttons belong to rows, so they are placed again only when setEntries says the
        // rows changed; an equal listing keeps its present buttons.
        if (telemetryModel_->setEntries(entries))
            placeOpenButtons(telemetryModel_, telemetryProxy_, telemetryTable_, &TXAccessPageView::openEntry);
        // Page 0 of the stack stands for an empty list and page 1 for a filled one, an order the
        // view's builder has to keep. The setup stack works alike.
        telemetryStack_->setCurrentIndex(entries.isEmpty() ? 0 : 1);
        const auto& result = fileSync_->lastSyncResult();
        resultStrip_->setVisible(result.has_value());
        if (result) {
            // Each row of the strip appears only when it has something to tell: 2 files pulled, 0
            // skipped and no errors show just "2 pulled".
            pulledRow_->setVisible(result->filesPulled > 0);
            pulledText_->setText(QString::number(result->filesPulled) + QStringLiteral(" pulled"));
            skippedRow_->setVisible(result->filesSkipped > 0);
            skippedText_->setText(QString::number(result->filesSkipped) + QStringLiteral(" unchanged"));
            errorsRow_->setVisible(!result->errors.isEmpty());
            errorsRow_->setToolTip(result->errors.join(u'\n'));
            errorsText_->setText(QString::number(result->errors.size()) + QStringLiteral(" error(s)"));
            QStringList replaced;
            for (const ADBFileSync::ReplacedLog& log : result->replaced) replaced.append(ADBFileSync::replacedLogText(log));
            replacedNote_->setVisible(!replaced.isEmpty());
            replacedNote_->setText(replaced.join(u'\n'));
        }
        localCount_->setText(QString::number(entries.size()) + QStringLiteral(" local"));
    } else {
        const QList<FileListEntry> entries = setupEntries(*fileSync_, serialText);
        if (setupModel_->setEntries(entries))
            placeOpenButtons(setupModel_, setupProxy_, setupTable_, &TXAccessPageView::openSetupEntry);
        setupStack_->setCurrentIndex(entries.isEmpty() ? 0 : 1);
    }
}

// Visibility is asked relative to a parent, so the answer does not depend on the window being on
// screen. The replaced note is split at the line breaks refreshLists joined it with, giving one
// text per replaced log.
QStringList TXAccessPageView::resultTexts() const
{
    QStringList texts;
    if (!resultStrip_->isVisibleTo(telemetryView_)) return texts;
    for (const auto& [row, text] : {std::pair{pulledRow_, pulledText_}, std::pair{skippedRow_, skippedText_},
                                    std::pair{errorsRow_, errorsText_}}) {
        if (row->isVisibleTo(resultStrip_)) texts.append(text->text());
    }
    if (replacedNote_->isVisibleTo(resultStrip_)) texts.append(replacedNote_->text().split(u'\n'));
    return texts;
}

void TXAccessPageView::placeOpenButtons(FileListTableModel* model, FileListSortProxy* proxy, QTableView* table,
                                        void (TXAccessPageView::*open)(const QString&))
{
    // The model's reset took the old buttons.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex source = model->index(row, FileListTableModel::openColumn);
        auto* button = new QPushButton(QStringLiteral("Open"));
        QFont font = button->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        button->setFont(font);
        button->setAutoDefault(false);
        // The button keeps the path and not the row number, so a click after sorting still opens
        // the file the button was made for.
        const QString path = model->entries().at(row).url;
        connect(button, &QPushButton::clicked, this, [this, path, open] { (this->*open)(path); });
        // The table shows the proxy's rows, so the model's index has to be mapped first. The view
        // takes ownership of the button, which is why it is created without a parent.
        table->setIndexWidget(proxy->mapFromSource(source), button);
    }
}

void TXAccessPageView::openEntry(const QString& path)
{
    // The local copy lives in the library: it opens as the library opens it,
    // with its output (per-log file included) in its own model's folder.
    const QString modelName = ModelLibraryManager::modelNameOfFile(path);
    if (!viewModel_.log().selectFileFromLibrary(path, modelName)) return;
    // The hook reads the log that is currently selected, so it runs only after the selection above
    // has succeeded.
    if (hooks_.parseFile) hooks_.parseFile();
}

void TXAccessPageView::openSetupEntry(const QString& path)
{
    // Asked before loading, because loadFile is where the open setup gives way; a refusal leaves
    // both the document and the current page as they were.
    if (!ispmManager_.confirmUnsavedChanges()) return;
    ispmManager_.loadFile(path);
    navigation_.navigate({.page = NavigationPage::radioSetup, .radioSetupPage = RadioSetupPage::home});
}

// Has to be paired with one watchTransfer call, whose handler takes the run off the count again.
// Without that the transfer buttons would stay disabled. It also clears the error of an earlier
// push.
void TXAccessPageView::beginTransfer()
{
    pushErrorText_.clear();
    ++transfersInFlight_;
    // Written before refreshActions, which reads the property back into transfersInFlight_ and
    // would otherwise undo the increment.
    fileSync_->setProperty("txTransfersInFlight", transfersInFlight_);
    refreshActions();
}

// Runs done once the future has finished, whether or not the page still exists. The callback must
// therefore not capture the page directly; a guarded pointer, as in pushSetupFile, is the way to
// reach it.
template <typename T>
void TXAccessPageView::watchTransfer(const QFuture<T>& future, std::function<void(const QFuture<T>&)> done)
{
    // The watcher lives with the file sync, so the end of a run is seen even
    // after the page has gone.
    auto* watcher = new QFutureWatcher<T>(fileSync_);
    // Turns null when the page is destroyed. The file sync can be held as a plain pointer, because
    // it is the receiver of the connection and the handler cannot run once it is gone.
    QPointer<TXAccessPageView> page(this);
    ADBFileSync* sync = fileSync_;
    connect(watcher, &QFutureWatcherBase::finished, sync, [watcher, page, sync, done = std::move(done)] {
        const QFuture<T> finished = watcher->future();
        watcher->deleteLater();
        // Lowered before the signal below is sent, so that pages refreshing on it already see the
        // count without this run.
        sync->setProperty("txTransfersInFlight", sync->property("txTransfersInFlight").toInt() - 1);
        // Comes before the signal and the page's refresh, so that what the callback changes, such
        // as a push error or the library scan, is there when the page is drawn again.
        done(finished);
        // Pages shown since the run began learn of its end here: the worker
        // may have finished before they were built.
        emit sync->syncStateChanged();
        if (sync->property("txDeleteWhenIdle").toBool() && sync->property("txTransfersInFlight").toInt() == 0) {
            // Deferred because this handler is running on a signal of the watcher, which is a
            // child of the file sync and would be destroyed along with it.
            sync->deleteLater();
            return;
        }
        if (page) {
            page->transfersInFlight_ = sync->property("txTransfersInFlight").toInt();
            page->refresh();
        }
    });
    // Set after connecting, so the end of a future that has already finished is not missed.
    watcher->setFuture(future);
}

// The library is scanned after every run, without looking at the result, since a run that failed
// part of the way may still have brought files over. The callback holds the library and not the
// page, so it also works after the page has gone.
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
    // The buttons are disabled in these cases too, but this method is public and can be called
    // without them.
    if (!device || transferBlocked()) return;
    beginTransfer();
    ModelLibraryManager* library = &libraryManager_;
    watchTransfer<ADBFileSync::SyncResult>(
        fileSync_->pullSetupFiles(device->serial, selectedProfile_),
        [library](const QFuture<ADBFileSync::SyncResult>&) { library->scanLibrary(); });
}

// An open document is pushed without a picker, and only its file path is handed on.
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
    // An empty choice means the panel was cancelled, and nothing is started.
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
                                // The future has finished, so this does not block; it is called
                                // because it throws the exception the run stored. The copy is
                                // needed as the method is not const.
                                QFuture<void>(finished).waitForFinished();
                                // Checked after the wait: a stored exception also marks the future
                                // as cancelled, and its own message should win over this general
                                // one.
                                if (finished.isCanceled()) failure = QStringLiteral("The push was cancelled");
                            } catch (const ADBError& error) {
                                failure = error.description();
                            } catch (const std::exception& error) {
                                failure = QString::fromStdString(error.what());
                            }
                            if (failure.isEmpty()) return;
                            // Puts the state back to idle after a failed push, so that the
                            // progress row goes away and transferBlocked does not go on reporting
                            // a run.
                            sync->setSyncState(ADBFileSync::SyncState::idle());
                            sync->setCurrentFile(QString());
                            // Kept in view until the next transfer: the
                            // transmitter still holds its old setup.
                            if (page) page->pushErrorText_ = failure;
                        });
}

void TXAccessPageView::exportFileListCSV()
{
    // The text is built before the panel opens, so changes to the list while the panel is up do
    // not alter what gets saved.
    const QString csv = buildFileListCSV(fileListMode_, *fileSync_, serial());
    SavePanelRequest request;
    request.title = QStringLiteral("Export File List");
    request.allowedExtensions = {QStringLiteral("csv")};
    request.suggestedName = fileListCSVName(fileListMode_);
    const auto target = services_.runSavePanel(request);
    if (!target) return;
    writeFileList(*target, csv);
}

void TXAccessPageView::exportFileListToApp(const QString& applicationId)
{
    const QString csv = buildFileListCSV(fileListMode_, *fileSync_, serial());
    const QString target = QDir(QDir::tempPath()).filePath(fileListCSVName(fileListMode_));
    // The application is started only when the file was written; on failure writeFileList has
    // already shown its alert.
    if (!writeFileList(target, csv)) return;
    services_.openWithApplication(target, applicationId);
}

bool TXAccessPageView::writeFileList(const QString& target, const QString& csv)
{
    try {
        // Path and contents are encoded differently: the path in the form the platform's file
        // system expects, the contents always as UTF-8.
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
    // Spontaneous events come from the window system, as when a minimised window is restored, and
    // need no new check. shown_ keeps a repeated show from starting a second one.
    if (event->spontaneous() || shown_) return;
    shown_ = true;
    refresh();
    QPointer<TXAccessPageView> page(this);
    // A child of the page, so if the page is destroyed before the tool answers, the watcher goes
    // too and the handler does not run.
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        // Set before refresh, which shows the view for a missing tool only once this is true.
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
    // Minimising the window arrives as a spontaneous event and leaves polling on. A real hide
    // clears shown_, so the next show runs the tool check again before polling resumes.
    if (event->spontaneous()) return;
    shown_ = false;
    deviceManager_->stopMonitoring();
}

}  // namespace veltrana::app
