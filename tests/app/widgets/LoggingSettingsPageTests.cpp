/*
 * Drives the logging settings page against a real view model and checks what clicks leave in the
 * rows and in the JSON files on disk. The fixture first writes a per-log file, has the user's and
 * the model's files created and hands the view model its resolved settings; a test builds its page
 * only after that, so the rows start from a known state. The click tests then press a button,
 * settle the event loop and read the file back, because the file rather than the widget proves a
 * save. The last test does without the fixture to see the page with no log open.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QToolButton>

#include "LoggingSettingsView.hpp"
#include "SaveToLevelPicker.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/settings/LoggingSettings.hpp"
#include "support/AppTestEnvironment.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {
namespace {

void loggingPageSettle()
{
    QApplication::processEvents();
    // processEvents does not deliver deferred deletions when called outside a running event loop,
    // so widgets given up with deleteLater would linger and could still be found. This call
    // removes them.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void loggingPageScreenshot(QWidget& widget, const QString& name)
{
    // Saving a picture does not create its folder. mkpath does, with any parents, and it also
    // succeeds when the folder is already there.
    QDir().mkpath(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots"));
    widget.grab().save(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots/") + name);
}

// A file that is missing, unparsable or not an object at its root gives an empty object. Chained
// lookups on it end in empty values, so a failed save shows as a failed comparison and not as a
// crash.
QJsonObject loggingPageReadJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// An unreadable file gives the same empty result as an empty one, so in a before-and-after
// comparison a file newly created with content counts as changed.
QByteArray loggingPageBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A view model as it stands with a log open: a per-log file in the working
// folder, the model's and the user's files, and resolved output settings
// with every standard type enabled and routed to both destinations.
class LoggingPageTest : public ::testing::Test {
protected:
    TelemetryViewModel viewModel;
    QString folder;
    QString tcf;

    // The ASSERT matters here: after a fatal failure in SetUp googletest skips the test body, so
    // no test runs against a half-built state.
    void SetUp() override
    {
        folder = apptest::testHome() + QStringLiteral("/logs");
        QDir().mkpath(folder);
        tcf = folder + QStringLiteral("/Extra 300 2024-05-01.json");
        QFile file(tcf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}\n");
        // Closes now instead of at the end of SetUp, so the buffered text is on disk before the
        // calls below use the path.
        file.close();
        viewModel.log().setWorkingDirectory(folder);
        viewModel.levels().hierarchicalConfig().setWorkingDirectoryURL(folder);
        viewModel.levels().hierarchicalConfig().setTcfURL(tcf);
        viewModel.levels().hierarchicalConfig().ensureUCFExists();
        viewModel.levels().hierarchicalConfig().ensureMCFExists(QStringLiteral("Extra 300"));
        viewModel.levels().setTcfFileURL(tcf);
        ResolvedOutputSettings settings;
        // Beside the per-log file: the routing opens the log file at once,
        // and a bare name would land in the folder the tests run from.
        settings.logFile = folder + QStringLiteral("/Veltrana_log.txt");
        for (const auto& [key, description] : loggingMessageTypeDescriptions()) {
            // With both destinations on, the first click on either destination button switches it
            // off. The expected strings in the tests below count from this state.
            settings.messageTypes[key] = {true, QStringLiteral("console, log_file")};
        }
        viewModel.levels().setResolvedOutputSettings(settings);
    }

    // Finds a row by its type, not its position, and gives null when there is none. Saves can
    // redraw the rows, so the tests look a row up again after a click and do not keep the pointer.
    static LoggingSettingsRow* row(const LoggingSettingsView& page, const QString& type)
    {
        for (LoggingSettingsRow* r : page.rows()) {
            if (r->state().messageType == type) return r;
        }
        return nullptr;
    }
};

TEST_F(LoggingPageTest, RowsFollowTheTypeOrderWithTheirDescriptions)
{
    // This is a copy; the added type reaches the view model only through the setter below.
    ResolvedOutputSettings settings = *viewModel.levels().resolvedOutputSettings();
    // AUDIT has no entry in the descriptions handed to the page, so its row must still appear,
    // with an empty description, and sort first by name.
    settings.messageTypes[QStringLiteral("AUDIT")] = {false, QStringLiteral("output_file")};
    viewModel.levels().setResolvedOutputSettings(settings);
    LoggingSettingsView page(viewModel, loggingMessageTypeDescriptions());
    QStringList order;
    for (const LoggingSettingsRow* r : page.rows()) order << r->state().messageType;
    EXPECT_EQ(order, (QStringList{"AUDIT", "DATA", "DEBUG", "ERROR", "INFO", "SUMMARY", "WARNING"}));
    EXPECT_EQ(row(page, "AUDIT")->state().description, QString());
    EXPECT_TRUE(row(page, "AUDIT")->state().logFile) << "output_file counts as the log file";
    EXPECT_FALSE(row(page, "AUDIT")->state().console);
    EXPECT_EQ(row(page, "WARNING")->findChild<QLabel*>(QStringLiteral("loggingDescription"))->text(),
              QStringLiteral("Warning messages and potential issues"));
    EXPECT_TRUE(page.noFileLabel()->isHidden());

    page.resize(860, 420);
    page.show();
    loggingPageSettle();
    loggingPageScreenshot(page, QStringLiteral("settings-logging.png"));
}

TEST_F(LoggingPageTest, ClicksStoreEachDestinationAndCountOnePerClick)
{
    LoggingSettingsView page(viewModel, loggingMessageTypeDescriptions());
    // Each pair holds the button to click and the destination then stored. The steps build on one
    // another from both on: console off leaves log_file, log file off leaves none, console on
    // gives console, log file on gives both again. Reordering them breaks the expected strings.
    const std::vector<std::pair<const char*, const char*>> clicks{
        {"consoleButton", "log_file"}, {"logFileButton", "none"}, {"consoleButton", "console"},
        {"logFileButton", "console, log_file"}};
    for (const auto& [button, stored] : clicks) {
        viewModel.consoleLogger()->clear();
        // Read before the click, so the check for version + 1 catches a click that saves twice as
        // well as one that does not save.
        const int version = viewModel.levels().tcfVersion();
        row(page, "DATA")->findChild<QToolButton*>(QString::fromLatin1(button))->click();
        loggingPageSettle();
        EXPECT_EQ(viewModel.levels().tcfVersion(), version + 1);
        const QJsonObject section = loggingPageReadJson(tcf).value(QStringLiteral("outputSettings")).toObject();
        EXPECT_EQ(section.value(QStringLiteral("messageTypes")).toObject().value(QStringLiteral("DATA")).toObject()
                      .value(QStringLiteral("destination")).toString(),
                  QString::fromLatin1(stored))
            << button;
        // The file holds the save (its console line is a developer's, shown only as the routing says).
    }
    EXPECT_TRUE(row(page, "DATA")->state().console && row(page, "DATA")->state().logFile) << "rows drawn anew";

    // Enabled off keeps the destination and leaves the other buttons working.
    row(page, "DEBUG")->enabledButton()->click();
    loggingPageSettle();
    EXPECT_FALSE(row(page, "DEBUG")->state().enabled);
    EXPECT_TRUE(row(page, "DEBUG")->consoleButton()->isEnabled());
    // Asks the model side, not the row, so the kept destination is more than what the button
    // happens to show.
    EXPECT_EQ(viewModel.saves().getMessageTypeDestinations(QStringLiteral("DEBUG")).console, true);
}

TEST_F(LoggingPageTest, UserPreferencesWritesTheUserFileAndMarksTheMoreSpecificLevels)
{
    LoggingSettingsView page(viewModel, loggingMessageTypeDescriptions());
    // Emits the signal of a user's choice directly, since setCurrentIndex would not emit
    // activated. The assertion below confirms that index 2 stands for the user level.
    page.findChild<SaveToLevelPicker*>()->comboBox()->activated(2);
    ASSERT_EQ(viewModel.levels().outputSettingsSourceLevel(), ConfigLevel::ucf);
    row(page, "SUMMARY")->consoleButton()->click();
    loggingPageSettle();
    const QJsonObject user = loggingPageReadJson(viewModel.levels().hierarchicalConfig().ucfURL());
    EXPECT_EQ(user.value("outputSettings").toObject().value("messageTypes").toObject().value("SUMMARY").toObject()
                  .value("destination").toString(),
              QStringLiteral("log_file"));
    // The whole section is compared with this object, so the per-log and model files may hold
    // nothing beside the marker. A leftover destination there would fail the test.
    const QJsonObject inherit{{QStringLiteral("_inherit"), true}};
    EXPECT_EQ(loggingPageReadJson(tcf).value("outputSettings").toObject(), inherit);
    // The model's file is optional; it has to be present before the next line dereferences it.
    ASSERT_TRUE(viewModel.levels().hierarchicalConfig().mcfURL());
    EXPECT_EQ(loggingPageReadJson(*viewModel.levels().hierarchicalConfig().mcfURL()).value("outputSettings").toObject(), inherit);
    // The file holds the save (its console line is a developer's, shown only as the routing says).
}

TEST_F(LoggingPageTest, AtDefaultsAClickIsSavedAtUserPreferences)
{
    viewModel.levels().setOutputSettingsSourceLevel(ConfigLevel::defaultConfig);
    LoggingSettingsView page(viewModel, loggingMessageTypeDescriptions());
    const QByteArray userBefore = loggingPageBytes(viewModel.levels().hierarchicalConfig().ucfURL());
    // Empties the console first, so a "skipped" line found at the end can only stem from this
    // click.
    viewModel.consoleLogger()->clear();
    row(page, "DATA")->logFileButton()->click();
    loggingPageSettle();
    EXPECT_FALSE(row(page, "DATA")->state().logFile) << "the shown value changes";
    EXPECT_NE(loggingPageBytes(viewModel.levels().hierarchicalConfig().ucfURL()), userBefore);
    // The file holds the save (its console line is a developer's, shown only as the routing says).
    EXPECT_FALSE(viewModel.consoleLogger()->output().contains(QStringLiteral("skipped")));
}

// A plain TEST without the fixture, so its view model never receives a per-log file.
TEST(LoggingPageNoLogTest, ShowsTheEmptyStateAndNoRows)
{
    TelemetryViewModel viewModel;
    LoggingSettingsView page(viewModel, loggingMessageTypeDescriptions());
    page.resize(800, 400);
    // isVisible is true only once the parent is shown too, so the page must be shown before the
    // checks.
    page.show();
    EXPECT_TRUE(page.noFileLabel()->isVisible());
    EXPECT_EQ(page.noFileLabel()->text(), QStringLiteral("No TCF loaded"));
    EXPECT_TRUE(page.emptyState()->isVisible());
    EXPECT_EQ(page.emptyState()->findChild<QLabel*>(QStringLiteral("emptyStateTitle"))->text(),
              QStringLiteral("No Configuration File"));
    EXPECT_TRUE(page.rows().empty());
    loggingPageScreenshot(page, QStringLiteral("settings-logging-no-log.png"));
    page.findChild<SaveToLevelPicker*>()->comboBox()->activated(1);
    EXPECT_EQ(viewModel.levels().outputSettingsSourceLevel(), ConfigLevel::mcf) << "the control still works";
}

}  // namespace
}  // namespace veltrana::app
