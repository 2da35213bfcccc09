#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "model/telemetry/ExistingExportFiles.hpp"
#include "support/RecordingApplicationServices.hpp"

using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// "Keep Both" takes the next name no entry holds, beside the file.
TEST(ExistingExportFiles, KeepBothTakesTheNextFreeName)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    for (const char* name : {"F_session1.gpx", "F_session2.tlmx", "F_session2 2.tlmx", "a.b_session1.csv", "plain"}) {
        touch(folder.filePath(QString::fromLatin1(name)));
    }
    struct Case {
        const char* path;
        const char* free;
    };
    const Case cases[] = {
        {"F_session3.gpx", "F_session3.gpx"},          // free: the name itself
        {"F_session1.gpx", "F_session1 2.gpx"},        //
        {"F_session2.tlmx", "F_session2 3.tlmx"},      // " 2" is taken too
        {"a.b_session1.csv", "a.b_session1 2.csv"},    // only the last extension moves
        {"plain", "plain 2"},                          // no extension
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nextFreeExportPath(folder.filePath(QString::fromLatin1(c.path))),
                  folder.filePath(QString::fromLatin1(c.free)))
            << c.path;
    }
    EXPECT_EQ(existingFiles({folder.filePath("F_session3.gpx"), folder.filePath("F_session1.gpx")}),
              QStringList{folder.filePath("F_session1.gpx")});
}

// One question for the files there, through the application's services;
// its answer decides where each file goes.
TEST(ExistingExportFiles, ThePilotIsAskedOnceAndTheAnswerDecides)
{
    QTemporaryDir dir;
    const QString taken = QDir(dir.path()).filePath(QStringLiteral("F_session1.gpx"));
    touch(taken);
    struct Case {
        int answer;
        ExistingFileChoice choice;
        std::optional<QString> path;
    };
    const Case cases[] = {
        {kReplaceButton, ExistingFileChoice::replace, taken},
        {kKeepBothButton, ExistingFileChoice::keepBoth, QDir(dir.path()).filePath(QStringLiteral("F_session1 2.gpx"))},
        {kCancelButton, ExistingFileChoice::cancel, std::nullopt},
    };
    for (const Case& c : cases) {
        RecordingApplicationServices services;
        services.alertAnswers.push_back(c.answer);
        const ExistingFileChoice choice = askAboutExistingFiles(&services, {taken});
        EXPECT_EQ(choice, c.choice) << c.answer;
        EXPECT_EQ(exportPathAfter(choice, taken), c.path) << c.answer;
        const auto alerts = services.callsOf(RecordingApplicationServices::CallKind::alert);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].alert.buttons,
                  (QStringList{QStringLiteral("Replace"), QStringLiteral("Keep Both"), QStringLiteral("Cancel")}));
        EXPECT_EQ(alerts[0].alert.cancelButton, kCancelButton) << "Escape keeps the file";
        EXPECT_EQ(alerts[0].alert.message,
                  QStringLiteral("\u201CF_session1.gpx\u201D already exists. Do you want to replace it?"));
        EXPECT_EQ(alerts[0].alert.informativeText,
                  QStringLiteral("Keep Both saves the new file as \u201CF_session1 2.gpx\u201D."));
    }

    // Nothing there: nothing asked.
    RecordingApplicationServices services;
    EXPECT_EQ(askAboutExistingFiles(&services, {}), ExistingFileChoice::replace);
    EXPECT_TRUE(services.calls.empty());
    // Several files: one question counts them.
    services.alertAnswers.push_back(kCancelButton);
    EXPECT_EQ(askAboutExistingFiles(&services, {taken, taken}), ExistingFileChoice::cancel);
    ASSERT_EQ(services.calls.size(), 1u);
    EXPECT_EQ(services.calls[0].alert.message,
              QStringLiteral("2 files of this export already exist. Do you want to replace them?"));
}

}  // namespace
