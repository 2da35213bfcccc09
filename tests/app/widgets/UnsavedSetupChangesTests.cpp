/*
 * Checks that unsaved edits to a setup are not dropped without a question. The first tests drive
 * the home page: they edit a setup, queue the alert answer, take one way out, then compare the
 * recorded alert, the files on disk and the manager's document. The fixture tests do the same
 * through the main window's Quit action, close and save action. Answers must be queued before the
 * action that raises the alert, since the recording services reply from that queue and keep a log
 * of the calls that later checks count.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QPushButton>

#include <functional>

#include "ISPMInfoView.hpp"
#include "MainView.hpp"
#include "MainWindow.hpp"
#include "RadioSetupHomePage.hpp"
#include "model/setup/ISPMDocument.hpp"

#include "Core/Support/AtomicFileWriter.hpp"
#include "widgets/SetupPageTestSupport.hpp"

namespace veltrana::app {
namespace {

using apptest::ISPMFixture;
using apptest::SetupPageHarness;
using CallKind = apptest::RecordingApplicationServices::CallKind;

// Each value is the index of its button in the alert's list, so the order must match the Save,
// Don't Save, Cancel list checked in expectSaveQuestion.
enum Answer { saveAnswer = 0, dontSaveAnswer = 1, cancelAnswer = 2 };

// The setup files beside the open one (History not counted).
QStringList unsavedTestSetups(const QString& folder)
{
    // The filter covers only files directly in the folder, and sorting by name lets tests rely on
    // positions: "MyModel_v..." comes before "Other.ispm".
    return QDir(folder).entryList({QStringLiteral("*.ispm")}, QDir::Files, QDir::Name);
}

// Expects exactly one alert in the whole log, so call it after the first question or after
// clearing the log. The ASSERT returns from this helper alone; the calling test carries on.
void expectSaveQuestion(const apptest::RecordingApplicationServices& services, const QString& fileName)
{
    const auto alerts = services.callsOf(CallKind::alert);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].alert.message, QStringLiteral("Save changes to \"%1\"?").arg(fileName));
    EXPECT_EQ(alerts[0].alert.buttons,
              (QStringList{QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")}));
    EXPECT_EQ(alerts[0].alert.cancelButton, cancelAnswer);
}

// One way of leaving the open setup, with closes telling whether nothing is open afterwards or
// another document has taken its place.
struct LeavePath {
    const char* name;
    // Does what drops the open document; `other` is a second setup to go to.
    std::function<void(RadioSetupHomePage&, SetupPageHarness&, const QString& other)> act;
    // Where the path ends once allowed: the open file's name, empty for none.
    bool closes;
};

// The first tuple element indexes kLeavePaths and the second is the Answer to give.
class UnsavedSetupQuestionTest : public testing::TestWithParam<std::tuple<int, int>> {};

const LeavePath kLeavePaths[] = {
    {"Close", [](RadioSetupHomePage& page, SetupPageHarness&, const QString&) { page.closeButton()->click(); }, true},
    {"Open",
     [](RadioSetupHomePage& page, SetupPageHarness& harness, const QString& other) {
         // The file choice is queued before the click. When the answer is Cancel it stays unused,
         // because the question comes before the panel.
         harness.services.openPanelAnswers.push_back({other});
         page.openButton()->click();
     },
     false},
    {"Load from History",
     [](RadioSetupHomePage& page, SetupPageHarness&, const QString&) {
         // Exactly one button is expected because the test saves one History copy before the page
         // is built.
         const auto loads = page.infoView()->widget()->findChildren<QPushButton*>(QStringLiteral("historyLoadButton"));
         ASSERT_EQ(loads.size(), 1);
         loads[0]->click();
         apptest::settleSetupPageEvents();
     },
     false},
};

TEST_P(UnsavedSetupQuestionTest, EveryWayOutOfAnEditedSetupAsksFirst)
{
    const LeavePath& path = kLeavePaths[std::get<0>(GetParam())];
    const int answer = std::get<1>(GetParam());
    SCOPED_TRACE(path.name);

    SetupPageHarness harness;
    const QString open = harness.open(ISPMFixture::full);
    harness.manager.saveWithHistory(open);  // one History copy to load
    const QString other = harness.folder.write(ISPMFixture::emptyObject, QStringLiteral("Other.ispm"));
    // Taken after the History save but before the edit, so it is the content the file must still
    // hold when the answer is Cancel or Don't Save.
    const nlohmann::json before = apptest::readSetupJsonFile(open);
    RadioSetupHomePage page(harness.manager);
    harness.manager.updateSpeechText(130, 1, QStringLiteral("Gear up"));
    ASSERT_TRUE(harness.manager.hasUnsavedChanges());
    ISPMDocument* edited = harness.manager.document();

    harness.services.alertAnswers.push_back(answer);
    path.act(page, harness, other);
    apptest::settleSetupPageEvents();
    expectSaveQuestion(harness.services, QStringLiteral("MyModel.ispm"));

    const QStringList setups = unsavedTestSetups(harness.folder.path());
    switch (answer) {
    case cancelAnswer:
        // The same pointer shows the document was kept, not closed and loaded again from disk.
        EXPECT_EQ(harness.manager.document(), edited);
        EXPECT_TRUE(harness.manager.hasUnsavedChanges());
        EXPECT_EQ(apptest::readSetupJsonFile(open), before);
        EXPECT_TRUE(harness.services.callsOf(CallKind::openPanel).empty()) << "Cancel asks for no file";
        return;
    case dontSaveAnswer:
        EXPECT_EQ(setups, (QStringList{QStringLiteral("MyModel.ispm"), QStringLiteral("Other.ispm")}));
        EXPECT_EQ(apptest::readSetupJsonFile(open), before);
        break;
    case saveAnswer: {
        // Still two files: the save replaced MyModel.ispm with a versioned name, and Other.ispm is
        // untouched. A leftover original would make it three.
        ASSERT_EQ(setups.size(), 2);
        EXPECT_TRUE(setups[0].startsWith(QStringLiteral("MyModel_v"))) << setups[0].toStdString();
        const nlohmann::json saved = apptest::readSetupJsonFile(harness.folder.path() + QLatin1Char('/') + setups[0]);
        EXPECT_NE(saved, before);
        EXPECT_NE(saved.dump().find("Gear up"), std::string::npos);
        break;
    }
    }
    if (path.closes) {
        EXPECT_EQ(harness.manager.document(), nullptr);
    } else {
        ASSERT_NE(harness.manager.document(), nullptr);
        EXPECT_NE(harness.manager.document(), edited);
        EXPECT_FALSE(harness.manager.hasUnsavedChanges());
    }
}

// Range(0, 3) yields 0, 1 and 2, the indexes of kLeavePaths, so three paths times three answers
// give nine cases. A new path needs the upper bound raised, or it never runs.
INSTANTIATE_TEST_SUITE_P(PathsAndAnswers, UnsavedSetupQuestionTest,
                         testing::Combine(testing::Range(0, 3), testing::Values(saveAnswer, dontSaveAnswer, cancelAnswer)));

TEST(UnsavedSetupQuestion, AnUnchangedSetupLeavesWithoutAQuestionAndAFailedSaveKeepsIt)
{
    SetupPageHarness harness;
    harness.open(ISPMFixture::full);
    RadioSetupHomePage page(harness.manager);
    page.closeButton()->click();
    EXPECT_EQ(harness.manager.document(), nullptr);
    EXPECT_TRUE(harness.services.callsOf(CallKind::alert).empty());

    // A save that cannot be written answers the question as Cancel would.
    const QString path = harness.open(ISPMFixture::full);
    harness.manager.updateSpeechText(130, 1, QStringLiteral("Gear up"));
    {
        // Returns an error for whatever write stage asks, so the save fails. The inner block
        // limits the failure to this one click.
        AtomicFileWriter::FailureInjection failing(
            [](FileWriteStage, const std::string&) -> std::optional<std::string> { return "disk full"; });
        harness.services.alertAnswers.push_back(saveAnswer);
        page.closeButton()->click();
    }
    ASSERT_NE(harness.manager.document(), nullptr);
    EXPECT_TRUE(harness.manager.hasUnsavedChanges());
    EXPECT_TRUE(page.errorLabel()->text().startsWith(QStringLiteral("Save failed: ")));
    // The document must still point at its old path; a failed save may not move it to the next
    // version's name.
    EXPECT_EQ(harness.manager.document()->sourceURL().toLocalFile(), path);
}

class UnsavedSetupWindowTest : public testing::Test {
protected:
    apptest::RecordingApplicationServices services;
    apptest::ISPMFixtureFolder folder;
    // Declared after services because it is built from them; members are destroyed in reverse
    // order, so the window goes first.
    MainWindow window{services};

    ISPMManager& manager() { return window.mainView().ispmManager(); }

    QString openEdited()
    {
        const QString path = folder.write(ISPMFixture::full);
        manager().loadFile(path);
        manager().updateSpeechText(130, 1, QStringLiteral("Gear up"));
        return path;
    }

    QAction* quitAction()
    {
        // Looks one level deep, skips bar entries without a menu and matches the exact text,
        // giving null if there is no such action.
        for (QAction* menu : window.menuBar()->actions()) {
            if (!menu->menu()) continue;
            for (QAction* action : menu->menu()->actions()) {
                if (action->text() == QStringLiteral("Quit")) return action;
            }
        }
        return nullptr;
    }
};

TEST_F(UnsavedSetupWindowTest, QuitAndWindowCloseAskAndCancelKeepsTheWindow)
{
    const QString path = openEdited();
    window.show();
    QAction* quit = quitAction();
    ASSERT_NE(quit, nullptr);

    services.alertAnswers.push_back(cancelAnswer);
    quit->trigger();
    EXPECT_TRUE(window.isVisible());
    // Checked before the second close attempt, which would add another alert to the log and break
    // the count of one.
    expectSaveQuestion(services, QStringLiteral("MyModel.ispm"));
    EXPECT_TRUE(manager().hasUnsavedChanges());

    services.alertAnswers.push_back(cancelAnswer);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());

    services.alertAnswers.push_back(saveAnswer);
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(manager().hasUnsavedChanges());
    EXPECT_FALSE(QFileInfo::exists(path)) << "saved under its next version";
    EXPECT_EQ(unsavedTestSetups(folder.path()).size(), 1);
}

TEST_F(UnsavedSetupWindowTest, DontSaveClosesWithTheFileAsItWasAndAnUnchangedSetupIsNotAsked)
{
    const QString path = openEdited();
    const nlohmann::json before = apptest::readSetupJsonFile(path);
    window.show();
    services.alertAnswers.push_back(dontSaveAnswer);
    EXPECT_TRUE(window.close());
    EXPECT_EQ(apptest::readSetupJsonFile(path), before);
    EXPECT_EQ(unsavedTestSetups(folder.path()), QStringList{QStringLiteral("MyModel.ispm")});

    // Drops the question already answered above, so the last check covers only closeFile and the
    // second window close.
    services.calls.clear();
    manager().closeFile();
    window.show();
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(services.callsOf(CallKind::alert).empty());
}

TEST_F(UnsavedSetupWindowTest, CtrlSSavesTheOpenSetup)
{
    QAction* save = window.findChild<QAction*>(QStringLiteral("saveSetupAction"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->shortcut(), QKeySequence(QKeySequence::Save));
    save->trigger();  // nothing open: nothing happens
    EXPECT_TRUE(manager().errorMessage().isEmpty());

    const QString path = openEdited();
    save->trigger();
    EXPECT_FALSE(manager().hasUnsavedChanges());
    // Saving moves the setup to a new file name, so the path returned by openEdited is gone and
    // the result is found by listing the folder.
    EXPECT_FALSE(QFileInfo::exists(path));
    const QStringList setups = unsavedTestSetups(folder.path());
    ASSERT_EQ(setups.size(), 1);
    EXPECT_NE(apptest::readSetupJsonFile(folder.path() + QLatin1Char('/') + setups[0]).dump().find("Gear up"),
              std::string::npos);
}

}  // namespace
}  // namespace veltrana::app
