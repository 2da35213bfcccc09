/*
 * Checks how an export avoids overwriting a file that is already there. The first tests put real
 * files in a temporary folder, then look at the name search and at the question put to the pilot;
 * the recording services give a prepared answer and keep the alert for inspection. The later tests
 * go through the atomic writer, which settles the name only after the content is written, once
 * with two threads at the same time and once with nothing to write. Each test has a temporary
 * folder of its own, so no files carry over between them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <barrier>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "Core/Support/AtomicFileWriter.hpp"
#include "model/support/LocalPath.hpp"

#include "model/telemetry/ExistingExportFiles.hpp"
#include "support/RecordingApplicationServices.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// Creates an empty file, or empties one that exists. A failed ASSERT returns only from this
// helper: the test is marked failed, but its caller carries on.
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
    // The number goes before the last extension and counting starts at 2: with "F_session2.tlmx"
    // and "F_session2 2.tlmx" both on disk, the search ends at "F_session2 3.tlmx".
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
    // Only paths on disk come back. F_session3.gpx was offered as a free name above, but asking
    // for a name creates no file.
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
        // Empty after Cancel, so the caller gets no path to write to.
        std::optional<QString> path;
    };
    const Case cases[] = {
        {kReplaceButton, ExistingFileChoice::replace, taken},
        {kKeepBothButton, ExistingFileChoice::keepBoth, QDir(dir.path()).filePath(QStringLiteral("F_session1 2.gpx"))},
        {kCancelButton, ExistingFileChoice::cancel, std::nullopt},
    };
    // Fresh services for each answer keep the count of one alert per case. No case writes a file,
    // so " 2" is still free when Keep Both looks for it.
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
    // Replace is the answer that leaves a path unchanged, so an export with no clash goes ahead
    // under its own name.
    EXPECT_EQ(askAboutExistingFiles(&services, {}), ExistingFileChoice::replace);
    EXPECT_TRUE(services.calls.empty());
    // Several files: one question counts them.
    services.alertAnswers.push_back(kCancelButton);
    // The count is of list entries, not of distinct files: the same path twice reads as 2.
    EXPECT_EQ(askAboutExistingFiles(&services, {taken, taken}), ExistingFileChoice::cancel);
    ASSERT_EQ(services.calls.size(), 1u);
    EXPECT_EQ(services.calls[0].alert.message,
              QStringLiteral("2 files of this export already exist. Do you want to replace them?"));
}

// Two exports kept beside the same file, both written before either takes
// its name: each claims a name of its own when it takes it, so neither
// replaces the other nor the file kept.
TEST(ExistingExportFiles, KeepBothWritersThatChoseTogetherEachKeepTheirFile)
{
    QTemporaryDir dir;
    const QString kept = QDir(dir.path()).filePath(QStringLiteral("F_session1.gpx"));
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    const std::string usual = localPath(kept);
    // Holds each writer until the other has written too, so both still have their names to take.
    // It expects one write per thread; a lone second write would wait here forever.
    std::barrier bothWritten(2);
    // Each thread fills only its own slot, and the slots are read after both joins, so no lock is
    // needed.
    std::optional<std::string> taken[2];
    const auto exportOne = [&](int which) {
        taken[which] = AtomicFileWriter::writeUnderFreeName(
            [&usual](unsigned n) { return numberedExportLocalPath(usual, n); },
            [&](const std::string& target) {
                AtomicFileWriter::write(target, "export " + std::to_string(which));
                bothWritten.arrive_and_wait();
                return true;
            });
    };
    std::thread first(exportOne, 0);
    std::thread second(exportOne, 1);
    first.join();
    second.join();

    ASSERT_TRUE(taken[0] && taken[1]);
    EXPECT_NE(*taken[0], *taken[1]);
    const auto contents = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // Which thread gets " 2" and which " 3" depends on timing, so either name passes; the content
    // shows that each returned path holds its own writer's export.
    for (int which : {0, 1}) {
        EXPECT_EQ(contents(*taken[which]), "export " + std::to_string(which));
        const QString name = QFileInfo(fromLocalPath(*taken[which])).fileName();
        EXPECT_TRUE(name == QStringLiteral("F_session1 2.gpx") || name == QStringLiteral("F_session1 3.gpx"))
            << name.toStdString();
    }
    EXPECT_EQ(contents(usual), "kept");
    // Nothing but the three files: no temporary is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

// A writer with nothing to write takes no name and leaves nothing behind.
TEST(ExistingExportFiles, KeepBothWithNothingToWriteTakesNoName)
{
    QTemporaryDir dir;
    const std::string usual = localPath(QDir(dir.path()).filePath(QStringLiteral("F_session1.gpx")));
    // The folder is empty, so the usual name is free: the missing result comes from the callback
    // returning false, not from a clash.
    const std::optional<std::string> taken = AtomicFileWriter::writeUnderFreeName(
        [&usual](unsigned n) { return numberedExportLocalPath(usual, n); },
        [](const std::string&) { return false; });
    EXPECT_FALSE(taken.has_value());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
