#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <nlohmann/json.hpp>

#include "FileInfoView.hpp"
#include "ModelFileActions.hpp"
#include "RenameModelSheet.hpp"
#include "model/library/ModelLibraryManager.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "model/setup/ISPMManager.hpp"
#include "support/ISPMFixtures.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

using namespace veltrana;
using namespace veltrana::app;

namespace {

// Polls a condition while keeping the event loop running, for two minutes by default. A zero or
// negative limit still evaluates the condition, but runs no events.
template <typename Done>
bool fileActionsWaitFor(Done done, int milliseconds = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        // Events have to be processed here because the tests run on the main thread: sleeping
        // alone would hold back queued signals and timers, and a condition that depends on them
        // would never turn true.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    // Asks once more instead of reporting the timeout, so a condition that became true during the
    // last round still counts as success.
    return done();
}

// Creates the folder first, because saving an image to a path does not create missing directories.
QString fileActionsScreenshot(const QString& name)
{
    QDir().mkpath(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots"));
    return QStringLiteral(VELTRANA_BINARY_DIR "/screenshots/") + name;
}

// The environment variable wins over the path built in at compile time. A missing log gives an
// empty string, which the caller uses to skip its test instead of failing.
QString fileActionsRealLog(const QString& name)
{
    const QString shared = qEnvironmentVariableIsSet("VELTRANA_SHARED_DIR")
                               ? qEnvironmentVariable("VELTRANA_SHARED_DIR")
                               : QStringLiteral(VELTRANA_SHARED_DIR);
    const QString path = shared + QStringLiteral("/realdata/tlm/") + name;
    return QFileInfo::exists(path) ? path : QString();
}

// A file that cannot be opened reads as empty, the same as an empty file. Comparing the result
// with known, non-empty bytes therefore also proves that the file exists.
QByteArray fileActionsRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lists files only, so an Archive subfolder does not show up in its parent's list. Sorting by name
// lets tests compare against a fixed list, and a missing folder gives an empty one.
QStringList fileActionsEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// Sends the key straight to the widget, so it works without keyboard focus. sendEvent is
// synchronous: the handlers have run when this returns, though anything they queued still needs
// processEvents.
void fileActionsPressReturn(QWidget* target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// A library in the test's own Documents folder, the three objects the
// actions work with, and a window the sheets are modal over.
class ModelFileActionsTest : public testing::Test {
protected:
    ModelFileActionsTest() : ispm_(viewModel_.consoleLogger().get(), &services_)
    {
        viewModel_.setApplicationServices(&services_);
        window_.resize(900, 700);
        window_.show();
        actions_ = new ModelFileActions(viewModel_, library_, ispm_, &window_);
        // Counts the rescans reported by the actions, so that a test can wait for the nth one or
        // show that none took place.
        QObject::connect(actions_, &ModelFileActions::libraryRescanned, [this] { ++rescans_; });
    }
    // The body of a destructor runs before the members are destroyed, so library_ is still alive
    // here and a running scan can finish before its owner goes away.
    ~ModelFileActionsTest() override { fileActionsWaitFor([this] { return !library_.isScanning(); }); }

    static QString root() { return ModelLibraryManager::libraryRoot(); }
    static QString telemetryFolder() { return root() + QStringLiteral("/UserImports/Telemetry"); }
    static QString setupsFolder() { return root() + QStringLiteral("/UserImports/Setups"); }

    // Creates the parent folders, since opening a file for writing does not, and replaces existing
    // content. The file is closed on return, so the bytes are on hand for a scan that follows. The
    // path is handed back so that a call can initialise a variable.
    static QString write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
        return path;
    }
    // Starts from the full fixture and changes only the name, so the setup is valid and is listed
    // under the model "Cub". The ordered JSON type keeps the fixture's key order when it is
    // written out again.
    static QString writeCubSetup(const QString& fileName = QStringLiteral("001_Cub.ispm"))
    {
        nlohmann::ordered_json setup = apptest::ispmFixtureJson(apptest::ISPMFixture::full);
        setup["Name"] = "Cub";
        return write(setupsFolder() + QLatin1Char('/') + fileName,
                     QByteArray::fromStdString(apptest::ispmFixtureText(setup)));
    }

    // The scan runs on after scanLibrary returns, so its end is awaited here. A failed ASSERT
    // leaves only this helper, not the test that called it.
    void scan()
    {
        library_.scanLibrary();
        ASSERT_TRUE(fileActionsWaitFor([this] { return !library_.isScanning(); }));
    }
    // The library's entry for a file, as the lists hand it to the actions.
    std::optional<LibraryFile> libraryFile(const QString& path) const
    {
        // Returns a copy, which stays usable when a later rescan replaces the list. Callers
        // dereference the result directly, so the file must have been written and scanned
        // beforehand.
        for (const LibraryModel& model : library_.models()) {
            for (const auto* files : {&model.telemetryFiles, &model.setupFiles}) {
                for (const LibraryFile& file : *files) {
                    // The path is cleaned before the comparison, so doubled slashes or "." parts
                    // in a test's path do not prevent a match.
                    if (file.url == QDir::cleanPath(path)) return file;
                }
            }
        }
        return std::nullopt;
    }
    // Gives nullptr when no model has the name, which the tests take as proof that its last file
    // has gone. The pointer refers to an element of the list, so look it up again after each
    // rescan instead of keeping it.
    const LibraryModel* model(const QString& name) const
    {
        for (const LibraryModel& model : library_.models()) {
            if (model.name == name) return &model;
        }
        return nullptr;
    }
    // The count is the total since the fixture was built, not the number still to come. After two
    // actions a test waits for 2, and the call returns at once if both rescans have already been
    // reported.
    bool waitForRescans(int count)
    {
        return fileActionsWaitFor([&] { return rescans_ >= count; });
    }

    // Members are destroyed in reverse order, so the order here matters. services_ outlives the
    // view model and ispm_, which hold its address; viewModel_ must exist before ispm_, which is
    // built with its logger; and window_ goes before the view model, library and setup manager
    // that the actions were given.
    apptest::RecordingApplicationServices services_;
    TelemetryViewModel viewModel_;
    ISPMManager ispm_;
    ModelLibraryManager library_;
    QWidget window_;
    ModelFileActions* actions_ = nullptr;
    int rescans_ = 0;
};

TEST_F(ModelFileActionsTest, DeleteAsksAndCancelKeepsTheFile)
{
    const QString log = write(telemetryFolder() + "/Foo.TLM", "log bytes");
    scan();
    const LibraryFile file = *libraryFile(log);

    services_.alertAnswers.push_back(1);  // Cancel, or Escape, which stands for it
    actions_->requestDeleteTelemetryFile(file);
    const auto alerts = services_.callsOf(apptest::RecordingApplicationServices::CallKind::alert);
    ASSERT_EQ(alerts.size(), 1u);
    const AlertRequest& question = alerts.front().alert;
    EXPECT_EQ(question.message, QStringLiteral("Delete \"Foo.TLM\"?"));
    EXPECT_EQ(question.informativeText, QStringLiteral("This file will be permanently deleted."));
    EXPECT_EQ(question.buttons, (QStringList{"Delete", "Cancel"}));
    EXPECT_EQ(question.style, AlertRequest::Style::warning);
    EXPECT_EQ(question.destructiveButton, 0);
    // A stray Return must not delete anything.
    EXPECT_EQ(question.defaultButton, 1);
    EXPECT_EQ(question.cancelButton, 1);
    // Gives a deletion or rescan that was merely queued the chance to happen before the checks
    // below.
    QCoreApplication::processEvents();
    EXPECT_EQ(fileActionsRead(log), QByteArray("log bytes"));
    EXPECT_FALSE(library_.isScanning());  // no rescan was started
    EXPECT_EQ(rescans_, 0);

    // Without a desktop to ask, nothing is deleted.
    viewModel_.setApplicationServices(nullptr);
    actions_->requestDeleteTelemetryFile(file);
    viewModel_.setApplicationServices(&services_);
    // Still 1 from the first request: the second one did not reach the recorder, as the view model
    // had no services at that moment.
    EXPECT_EQ(services_.callsOf(apptest::RecordingApplicationServices::CallKind::alert).size(), 1u);
    EXPECT_EQ(fileActionsRead(log), QByteArray("log bytes"));
}

TEST_F(ModelFileActionsTest, DeletingTheOpenLogClosesItBeforeTheFileGoes)
{
    const QString open = write(telemetryFolder() + "/Foo.TLM", "open log");
    const QString other = write(telemetryFolder() + "/Bar.TLM", "other log");
    scan();
    viewModel_.log().setSelectedFileURL(open);
    // Gets one entry for each change of the selection, telling whether the file was still on disk.
    // Connecting after the log was selected keeps that first change out. The later comparison with
    // a single true thus checks two things: the log was closed exactly once, and before its file
    // was removed.
    std::vector<bool> fileExistedWhenClosed;
    QObject::connect(&viewModel_.log(), &TelemetryLog::selectedFileURLChanged,
                     [&] { fileExistedWhenClosed.push_back(QFileInfo::exists(open)); });

    // A log that is not open goes without touching the open one.
    services_.alertAnswers.push_back(0);  // Delete
    actions_->requestDeleteTelemetryFile(*libraryFile(other));
    EXPECT_FALSE(QFileInfo::exists(other));
    EXPECT_EQ(viewModel_.log().selectedFileURL(), std::optional<QString>(open));
    // Letting the first rescan finish means the next entry is looked up in a settled list, and
    // that the wait for 2 below refers to the second deletion.
    ASSERT_TRUE(waitForRescans(1));

    services_.alertAnswers.push_back(0);
    actions_->requestDeleteTelemetryFile(*libraryFile(open));
    EXPECT_EQ(services_.callsOf(apptest::RecordingApplicationServices::CallKind::alert).back().alert.message,
              QStringLiteral("Delete \"Foo.TLM\"?"));
    EXPECT_EQ(fileExistedWhenClosed, std::vector<bool>{true});
    EXPECT_EQ(viewModel_.log().selectedFileURL(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(open));
    ASSERT_TRUE(waitForRescans(2));
    // Each model had a single log, so deleting that log takes the model off the list as well.
    EXPECT_EQ(model(QStringLiteral("Foo")), nullptr);
    EXPECT_EQ(model(QStringLiteral("Bar")), nullptr);
}

TEST_F(ModelFileActionsTest, DeletingTheOpenSetupClosesIt)
{
    const QString setup = writeCubSetup();
    scan();
    ispm_.loadFile(setup);
    ASSERT_TRUE(ispm_.document());

    services_.alertAnswers.push_back(0);
    actions_->requestDeleteSetupFile(*libraryFile(setup));
    // Checked without processing events: the document has to be closed by the time the request
    // returns.
    EXPECT_EQ(ispm_.document(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(setup));
    ASSERT_TRUE(waitForRescans(1));
    EXPECT_EQ(model(QStringLiteral("Cub")), nullptr);
}

TEST_F(ModelFileActionsTest, ArchiveClosesTheOpenFileAndMovesItIntoArchive)
{
    const QString log = write(telemetryFolder() + "/Foo.TLM", "log bytes");
    const QString setup = writeCubSetup();
    scan();
    viewModel_.log().setSelectedFileURL(log);
    ispm_.loadFile(setup);
    ASSERT_TRUE(ispm_.document());

    actions_->archiveTelemetryFile(*libraryFile(log));
    EXPECT_EQ(viewModel_.log().selectedFileURL(), std::nullopt);
    // Archiving one file must close only the document that shows that very file.
    EXPECT_TRUE(ispm_.document());  // the setup is another file
    actions_->archiveSetupFile(*libraryFile(setup));
    EXPECT_EQ(ispm_.document(), nullptr);

    // The file goes into an Archive folder inside its own import folder and keeps its name.
    EXPECT_EQ(fileActionsEntries(telemetryFolder() + "/Archive"), QStringList{"Foo.TLM"});
    EXPECT_EQ(fileActionsEntries(setupsFolder() + "/Archive"), QStringList{"001_Cub.ispm"});
    EXPECT_FALSE(QFileInfo::exists(log));
    // The two archive calls were made back to back, and each is expected to report a rescan of its
    // own.
    ASSERT_TRUE(waitForRescans(2));
    EXPECT_TRUE(library_.models().isEmpty());  // archived files are not listed
}

TEST_F(ModelFileActionsTest, DuplicateAddsAVersionedCopyAndLeavesTheOpenDocument)
{
    const QString setup = writeCubSetup();
    scan();
    ispm_.loadFile(setup);

    actions_->duplicateSetupFile(*libraryFile(setup));
    ASSERT_TRUE(waitForRescans(1));
    const LibraryModel* cub = model(QStringLiteral("Cub"));
    ASSERT_TRUE(cub);
    // Original and copy carry the same model name, so they are grouped under one model. The copy's
    // file name is left open here.
    ASSERT_EQ(cub->setupFiles.size(), 2u);
    EXPECT_TRUE(QFileInfo::exists(setup));
    ASSERT_TRUE(ispm_.document());
    // The document must still point to the original, not to the new copy.
    EXPECT_EQ(ispm_.document()->sourceURL().toLocalFile(), setup);
}

TEST_F(ModelFileActionsTest, RenameTrimsTheNameAndBlanksKeepRenameDisabled)
{
    const QString setup = writeCubSetup();
    scan();

    actions_->requestRename(*libraryFile(setup));
    RenameModelSheet* sheet = actions_->renameSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // The field starts with the current model name, which is why Rename is enabled from the start.
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Cub"));
    EXPECT_EQ(sheet->nameField()->placeholderText(), QStringLiteral("Model Name"));
    EXPECT_TRUE(sheet->renameButton()->isEnabled());

    sheet->nameField()->setText(QStringLiteral(" \t "));
    EXPECT_FALSE(sheet->renameButton()->isEnabled());
    // Return in the field and a direct call to performRename both go round the disabled button, so
    // the blank name has to be refused on these paths too.
    fileActionsPressReturn(sheet->nameField());
    actions_->performRename(sheet->file());
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(QFileInfo::exists(setup));
    EXPECT_FALSE(library_.isScanning());

    sheet->nameField()->setText(QStringLiteral("  Cub 2 "));
    // The text is kept as typed, blanks included; trimming takes effect only when the rename is
    // carried out.
    EXPECT_EQ(actions_->renameText(), QStringLiteral("  Cub 2 "));
    EXPECT_TRUE(sheet->renameButton()->isEnabled());
    sheet->grab().save(fileActionsScreenshot("home-rename-sheet.png"));
    fileActionsPressReturn(sheet->nameField());
    QCoreApplication::processEvents();
    // A dismissed sheet may be hidden or already deleted, and either counts as closed.
    EXPECT_FALSE(actions_->renameSheet() && actions_->renameSheet()->isVisible());

    // "  Cub 2 " is trimmed to "Cub 2". In the file name the leading 001_ stays and the space
    // becomes an underscore, giving 001_Cub_2.ispm, while the Name inside the setup keeps its
    // space.
    const QString renamed = setupsFolder() + "/001_Cub_2.ispm";
    EXPECT_FALSE(QFileInfo::exists(setup));
    ASSERT_TRUE(QFileInfo::exists(renamed));
    EXPECT_EQ(nlohmann::json::parse(fileActionsRead(renamed).toStdString()).value("Name", ""), "Cub 2");
    EXPECT_EQ(ispm_.document(), nullptr);  // a setup that was not open stays closed
    ASSERT_TRUE(waitForRescans(1));
    EXPECT_EQ(model(QStringLiteral("Cub")), nullptr);
    const LibraryModel* cub2 = model(QStringLiteral("Cub 2"));
    ASSERT_TRUE(cub2);
    ASSERT_EQ(cub2->setupFiles.size(), 1u);
    EXPECT_EQ(cub2->setupFiles.front().url, renamed);
}

TEST_F(ModelFileActionsTest, RenamingTheOpenSetupReopensItUnderItsNewName)
{
    const QString setup = writeCubSetup();
    scan();
    ispm_.loadFile(setup);

    actions_->requestRename(*libraryFile(setup));
    actions_->renameSheet()->nameField()->setText(QStringLiteral("Piper"));
    actions_->renameSheet()->renameButton()->click();
    // The document must be open again as soon as the click returns, now from 001_Piper.ispm,
    // because the path it was loaded from no longer holds the file.
    ASSERT_TRUE(ispm_.document());
    EXPECT_EQ(ispm_.document()->sourceURL().toLocalFile(), setupsFolder() + "/001_Piper.ispm");
    ASSERT_TRUE(waitForRescans(1));
}

TEST_F(ModelFileActionsTest, CancelOrEscapeInTheRenameSheetChangesNothing)
{
    const QString setup = writeCubSetup();
    scan();
    // The second pass also shows that a new request opens a working sheet after the first one was
    // dismissed.
    for (const bool byEscape : {false, true}) {
        actions_->requestRename(*libraryFile(setup));
        RenameModelSheet* sheet = actions_->renameSheet();
        sheet->nameField()->setText(QStringLiteral("Other"));
        if (byEscape) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // The key goes to the name field, where a user would be typing, so it has to take
            // effect from there and not just on the sheet itself.
            QApplication::sendEvent(sheet->nameField(), &escape);
        } else {
            sheet->cancelButton()->click();
        }
        QCoreApplication::processEvents();
        EXPECT_FALSE(actions_->renameSheet() && actions_->renameSheet()->isVisible());
        EXPECT_EQ(fileActionsEntries(setupsFolder()), QStringList{"001_Cub.ispm"});
        EXPECT_FALSE(library_.isScanning());
    }
    EXPECT_EQ(rescans_, 0);
}

// The library refuses: the file stays and the sheet stays open with the
// library's reason, so the name can be corrected.
TEST_F(ModelFileActionsTest, RefusedRenameSaysWhyOnTheSheet)
{
    struct RefusedRenameCase {
        QByteArray content;  // empty: a valid setup
        QString name;
        QString reason;
    };
    // The first two names contain path separators, which could otherwise lead the file into
    // another folder. The third name is fine, but the content is not JSON, so the name inside it
    // cannot be changed; its reason is given only as a prefix because the rest is not fixed by the
    // test.
    const RefusedRenameCase cases[] = {
        {{}, QStringLiteral("a/b"), QStringLiteral("Could not rename: 'a/b' cannot be used in a file name.")},
        {{}, QStringLiteral("../../Evil"), QStringLiteral("Could not rename: '../../Evil' cannot be used in a file name.")},
        {"not json {", QStringLiteral("Cub 3"), QStringLiteral("Could not rename: ")}};
    for (const RefusedRenameCase& c : cases) {
        // Clears away the previous case's file, so the folder holds exactly one setup in each
        // round. write() creates the folder again.
        QDir(setupsFolder()).removeRecursively();
        const QString setup = c.content.isEmpty() ? writeCubSetup()
                                                  : write(setupsFolder() + "/001_Cub.ispm", c.content);
        const QByteArray before = fileActionsRead(setup);
        scan();

        // Capturing starts before the sheet opens and ends right after the click, because the
        // refusal is also logged to standard output. Each capture must be ended before the next
        // round starts another.
        testing::internal::CaptureStdout();
        actions_->requestRename(*libraryFile(setup));
        actions_->renameSheet()->nameField()->setText(c.name);
        actions_->renameSheet()->renameButton()->click();
        const std::string out = testing::internal::GetCapturedStdout();

        EXPECT_NE(out.find("[Library] Rename failed: "), std::string::npos) << c.name.toStdString();
        // Exactly the original name may remain: neither a renamed file nor a leftover from a
        // half-done rename is allowed, and the bytes must be unchanged as well.
        EXPECT_EQ(fileActionsEntries(setupsFolder()), QStringList{"001_Cub.ispm"});
        EXPECT_EQ(fileActionsRead(setup), before);
        QCoreApplication::processEvents();
        ASSERT_TRUE(actions_->renameSheet() && actions_->renameSheet()->isVisible()) << c.name.toStdString();
        QLabel* failure = actions_->renameSheet()->failureLabel();
        // isVisibleTo asks whether the label would show whenever the sheet does, so the answer
        // does not depend on the state of the window.
        EXPECT_TRUE(failure->isVisibleTo(actions_->renameSheet()));
        EXPECT_TRUE(failure->text().startsWith(c.reason)) << failure->text().toStdString();
        // The prefix with a full stop has 19 characters, so the message needs at least 20. This
        // catches the third case showing the bare prefix without a reason.
        EXPECT_GT(failure->text().size(), QStringLiteral("Could not rename: .").size());
        // Editing the name takes the old reason away.
        actions_->renameSheet()->nameField()->setText(QStringLiteral("Cub"));
        EXPECT_FALSE(failure->isVisibleTo(actions_->renameSheet()));
        actions_->renameSheet()->cancelButton()->click();
    }
    EXPECT_EQ(rescans_, 0);
}

TEST_F(ModelFileActionsTest, InfoSheetShowsTheImportedLog)
{
    // The content is not a real log; the sheet needs only what the library knows about the file.
    const QString log = write(telemetryFolder() + "/Foo.TLM", QByteArray(2500, 'x'));
    scan();

    actions_->showInfo(*libraryFile(log));
    FileInfoView* sheet = actions_->infoSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // Rows without a value are left out: an imported log has neither a version date nor an import
    // source, so seven labels remain.
    EXPECT_EQ(sheet->labels(),
              (QStringList{"File Name", "Model Name", "File Type", "Full Path", "File Size", "File Date", "Source"}));
    EXPECT_EQ(sheet->valueText("File Name"), QStringLiteral("Foo.TLM"));
    EXPECT_EQ(sheet->valueText("File Type"), QStringLiteral("TLM"));
    EXPECT_EQ(sheet->valueText("Source"), QStringLiteral("Imported"));
    EXPECT_EQ(sheet->valueText("Full Path"), QDir::cleanPath(log));
    EXPECT_FALSE(sheet->valueText("File Size").isEmpty());
    EXPECT_TRUE(sheet->isValueSelectable("Full Path"));
    EXPECT_TRUE(sheet->isValueSelectable("File Name"));
    EXPECT_FALSE(sheet->isValueSelectable("Model Name"));
    // The long path wraps inside the sheet instead of being cut off.
    QWidget* path = sheet->findChild<QWidget*>(QStringLiteral("Full Path"));
    ASSERT_TRUE(path);
    EXPECT_LE(path->geometry().right(), sheet->rect().right());
    // At least one full line of text must fit, so the label cannot pass by being squeezed flat.
    EXPECT_GE(path->height(), path->fontMetrics().height());
    sheet->grab().save(fileActionsScreenshot("home-file-info.png"));

    fileActionsPressReturn(sheet);
    QCoreApplication::processEvents();
    EXPECT_FALSE(actions_->infoSheet() && actions_->infoSheet()->isVisible());
}

// Needs no library: the entry is filled in by hand and its paths need not exist, since the sheet
// shows the values it is given.
TEST(ModelFileInfoView, TransmitterSetupShowsEveryRow)
{
    LibraryFile file;
    file.url = QStringLiteral("/home/pilot/Documents/Veltrana Library/Transmitters/ABC123/Setups/"
                              "001_Cub_v20240501-140322.ispm");
    file.fileName = QStringLiteral("001_Cub_v20240501-140322.ispm");
    file.modelName = QStringLiteral("Cub");
    file.fileType = LibraryFileType::ispm;
    file.fileSize = 48213;
    file.source = LibrarySource::transmitter(QStringLiteral("ABC123"));
    file.fileDate = QDateTime(QDate(2024, 5, 2), QTime(9, 30));
    // Matches the v20240501-140322 in the file name, that is 14:03:22 on 1 May 2024. It differs
    // from the file date, and setting it together with the import source brings the rows from
    // seven to nine.
    file.versionDate = QDateTime(QDate(2024, 5, 1), QTime(14, 3, 22));
    file.importSourcePath = QStringLiteral("/media/pilot/SD card/Models/001_Cub.ispm");
    QWidget window;
    window.resize(900, 700);
    window.show();
    // Declared after the window and so destroyed first. In Qt a parent deletes the children it
    // still has, which must not happen to an object on the stack.
    FileInfoView sheet(file, &window);
    sheet.open();
    QCoreApplication::processEvents();

    EXPECT_EQ(sheet.labels(), (QStringList{"File Name", "Model Name", "File Type", "Full Path", "File Size",
                                           "File Date", "Version Date", "Source", "Imported From"}));
    EXPECT_EQ(sheet.valueText("File Type"), QStringLiteral("ISPM"));
    EXPECT_EQ(sheet.valueText("Source"), QStringLiteral("TX:ABC123"));
    EXPECT_EQ(sheet.valueText("Imported From"), *file.importSourcePath);
    EXPECT_TRUE(sheet.isValueSelectable("Imported From"));
    sheet.grab().save(fileActionsScreenshot("home-file-info-transmitter-setup.png"));
}

TEST_F(ModelFileActionsTest, GenerationThatWritesNothingStartsNoRescan)
{
    const QString tlmx = write(telemetryFolder() + "/Foo.tlmx", "<tlmx/>");
    scan();
    // Empty until the signal arrives, which keeps "not finished yet" apart from "finished with 0
    // files".
    std::optional<int> written;
    QObject::connect(actions_, &ModelFileActions::tlmxGenerated, [&](int count) { written = count; });

    // The file is already TLMX, so there is nothing to generate. The signal must still come, with
    // a count of 0, or a listener would wait for ever.
    actions_->generateTLMX(*libraryFile(tlmx), false);
    ASSERT_TRUE(fileActionsWaitFor([&] { return written.has_value(); }));
    EXPECT_EQ(*written, 0);
    EXPECT_FALSE(library_.isScanning());
    EXPECT_EQ(rescans_, 0);
}

// The real log of five sessions: per-session and multi-session TLMX files
// land beside the import folder and join the log's model after the rescan;
// the open log is then closed before it is deleted.
TEST_F(ModelFileActionsTest, RealLogGeneratesTLMXAndIsClosedBeforeItsDelete)
{
    const QString source = fileActionsRealLog(QStringLiteral("POST_429.TLM"));
    if (source.isEmpty()) GTEST_SKIP() << "real logs not available";
    const QString log = telemetryFolder() + "/POST_429.TLM";
    // QFile::copy does not create the target folder.
    QDir().mkpath(telemetryFolder());
    ASSERT_TRUE(QFile::copy(source, log));
    scan();
    // This copy of the entry is used for both generations, across the rescan between them.
    const LibraryFile file = *libraryFile(log);

    actions_->showInfo(file);
    ASSERT_TRUE(actions_->infoSheet());
    EXPECT_EQ(actions_->infoSheet()->valueText("File Type"), QStringLiteral("TLM"));
    EXPECT_EQ(actions_->infoSheet()->valueText("Source"), QStringLiteral("Imported"));
    EXPECT_EQ(actions_->infoSheet()->valueText("Full Path"), QDir::cleanPath(log));
    actions_->infoSheet()->doneButton()->click();

    // false asks for one file per session; true, further down, asks for a single file holding all
    // of them.
    actions_->generateTLMX(file, false);
    ASSERT_TRUE(waitForRescans(1));
    EXPECT_EQ(rescans_, 1);  // five files, one rescan
    const QString tlmxFolder = root() + "/UserImports/TLMX";
    EXPECT_EQ(fileActionsEntries(tlmxFolder),
              (QStringList{"POST_429_session1.tlmx", "POST_429_session2.tlmx", "POST_429_session3.tlmx",
                           "POST_429_session4.tlmx", "POST_429_session5.tlmx"}));
    const LibraryModel* post = model(QStringLiteral("POST_429"));
    ASSERT_TRUE(post);
    std::vector<int> sessions;
    for (const LibraryFile& f : post->telemetryFiles) {
        // A missing session number is recorded as 0, which makes the comparison with 1 to 5 fail
        // instead of passing unnoticed. Sorting afterwards keeps the test independent of the order
        // in which the library lists the files.
        if (f.fileType == LibraryFileType::tlmx) sessions.push_back(f.sessionNumber().value_or(0));
    }
    std::sort(sessions.begin(), sessions.end());
    EXPECT_EQ(sessions, (std::vector<int>{1, 2, 3, 4, 5}));

    actions_->generateTLMX(file, true);
    ASSERT_TRUE(waitForRescans(2));
    EXPECT_TRUE(fileActionsEntries(tlmxFolder).contains("POST_429.tlmx"));
    const std::optional<LibraryFile> multi = libraryFile(tlmxFolder + "/POST_429.tlmx");
    ASSERT_TRUE(multi);
    // The combined file reports how many sessions it holds, and has no session number because it
    // does not stand for any single one.
    EXPECT_EQ(multi->tlmxSessionCount, 5);
    EXPECT_EQ(multi->sessionNumber(), std::nullopt);

    viewModel_.log().openFileFromLibrary(log, QStringLiteral("POST_429"));
    // The log is read in the background, so the test waits until it is fully parsed. Only then
    // does the later check that it is no longer parsed show that the deletion closed it.
    ASSERT_TRUE(fileActionsWaitFor([this] { return !viewModel_.log().isReadRunning() && viewModel_.log().isParsed(); }));
    services_.alertAnswers.push_back(0);
    actions_->requestDeleteTelemetryFile(*libraryFile(log));
    EXPECT_FALSE(viewModel_.log().isParsed());
    EXPECT_EQ(viewModel_.log().selectedFileURL(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(log));
    ASSERT_TRUE(waitForRescans(3));
    ASSERT_TRUE(model(QStringLiteral("POST_429")));
    // Five per-session files and the combined one make 6, so the model outlives its log.
    EXPECT_EQ(model(QStringLiteral("POST_429"))->telemetryFiles.size(), 6u);  // the TLMX files stay
}

}  // namespace
