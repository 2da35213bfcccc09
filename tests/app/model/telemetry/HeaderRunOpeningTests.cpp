/*
 * Writes synthetic TLM logs, opens them through a real TelemetryViewModel and checks how sessions
 * without records show up in the per-log JSON file, on the console and in the configuration.
 * headerRun builds the sessions, the fixture reads the log into a temporary working folder, and
 * two helpers reduce the results to values a case table can state. One test starts with no per-log
 * file; the other puts one in place before the read, to check that stored entries survive it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"
#include "synth/SyntheticLog.hpp"

using namespace veltrana;
using namespace veltrana::app;

// A crafted log of many sessions that are headers only must open with what
// it holds, not with a per-session cost the size of a report: no per-log
// entry and no console lines of their own for the empty ones.

namespace {

// The folder is declared before the model, so the model is destroyed first, while its working
// folder still exists.
struct HeaderRunFixture {
    QTemporaryDir dir;
    TelemetryViewModel model;

    HeaderRunFixture()
    {
        QDir().mkpath(workingFolder());
        model.log().setWorkingDirectory(workingFolder());
        model.log().setWorkingDirectoryAccessOK(true);
    }
    QString workingFolder() const { return dir.filePath(QStringLiteral("work")); }
    // Takes its base name from the log, so it fits just a log called Run.TLM, as both tests write.
    QString perLogFile() const { return QDir(workingFolder()).filePath(QStringLiteral("Run.json")); }
    // parseFile leaves the read running, so events are pumped until it ends or two minutes pass.
    // The last pass delivers what was posted as it ended. The ASSERT returns from this method
    // alone: the calling test goes on, with the failure recorded.
    void read(const QString& path)
    {
        model.log().setSelectedFileURL(path);
        model.log().parseFile();
        QDeadlineTimer deadline(120000);
        while (model.log().isReadRunning() && !deadline.hasExpired()) QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ASSERT_FALSE(model.log().isReadRunning());
    }
    QStringList consoleLines() const { return model.consoleLogger()->output().split(QLatin1Char('\n')); }
};

// Sessions 1..count, those in `withRecords` carrying a few records, the
// others only their header blocks.
std::vector<synth::SynthSession> headerRun(int count, const std::set<int>& withRecords)
{
    std::vector<synth::SynthSession> sessions;
    for (int n = 1; n <= count; ++n) {
        if (withRecords.count(n)) {
            sessions.push_back(synth::simpleSession("Cub", 1000u * static_cast<std::uint32_t>(n), 5));
        } else {
            synth::SynthSession empty;
            empty.modelName = "Cub";
            sessions.push_back(empty);
        }
    }
    return sessions;
}

// Parsing runs with exceptions off: a missing or malformed file gives a discarded value, which is
// no object, and so an empty set. The document is const, and its operator[] needs the key to
// exist, hence the contains check first.
std::set<std::string> sessionControlKeys(const QString& path)
{
    std::ifstream in(path.toStdString());
    const nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
    std::set<std::string> keys;
    if (!document.is_object() || !document.contains("sessionControl")) return keys;
    for (const auto& [key, value] : document["sessionControl"].items()) keys.insert(key);
    return keys;
}

qsizetype sessionLineCount(const QStringList& lines)
{
    // "Session N: <model>", the read's own line for a session.
    static const QRegularExpression sessionLine(QStringLiteral("^Session \\d+: Cub$"));
    // Anchored at both ends, the pattern passes over folded lines such as "Sessions 201 to 450:
    // ...".
    return lines.filter(sessionLine).size();
}

}  // namespace

TEST(HeaderRunOpening, EmptySessionsGetNoPerLogEntriesAndFoldIntoOneConsoleLine)
{
    struct Case {
        const char* name;
        int sessions;
        std::set<int> withRecords;
        std::set<std::string> entries;
        qsizetype listed;      // "Session N: ..." lines
        QString foldedLine;    // the one line for the rest; empty when none
    };
    // The first 200 sessions get a line each, empty or not, and the rest share one. Of 450
    // sessions, 201 to 450 are folded, and their 6 records all belong to session 449, which still
    // gets its entry.
    const std::vector<Case> cases = {
        {"every session has records", 2, {1, 2}, {"1", "2"}, 2, QString()},
        {"a few empty sessions among flights", 4, {1, 3}, {"1", "3"}, 4, QString()},
        {"a header run", 450, {2, 449}, {"2", "449"}, 200,
         QStringLiteral("Sessions 201 to 450: 6 record(s)")},
        {"nothing but headers", 300, {}, {}, 200, QStringLiteral("Sessions 201 to 300: 0 record(s)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderRunFixture f;
        const QString log = f.dir.filePath(QStringLiteral("Run.TLM"));
        synth::writeTLM(log.toStdString(), headerRun(c.sessions, c.withRecords));
        f.read(log);

        ASSERT_EQ(f.model.log().sessions().size(), static_cast<std::size_t>(c.sessions));
        EXPECT_EQ(sessionControlKeys(f.perLogFile()), c.entries);
        const QStringList lines = f.consoleLines();
        EXPECT_EQ(sessionLineCount(lines), c.listed);
        if (c.foldedLine.isEmpty()) {
            EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("^Sessions \\d+ to "))).isEmpty());
        } else {
            EXPECT_TRUE(lines.contains(c.foldedLine)) << lines.join(QLatin1Char('\n')).toStdString();
        }
        // A session without an entry answers as an untouched one does.
        const ConfigurationManager& config = *f.model.configManager();
        for (int n = 1; n <= c.sessions; ++n) {
            ASSERT_TRUE(config.isSessionEnabled(n)) << n;
            ASSERT_TRUE(config.isSessionOutputEnabled(n)) << n;
            // Both ends of the 32-bit range being inside means that no trim applies to the
            // session.
            ASSERT_TRUE(config.isTimestampInRange(n, 0) && config.isTimestampInRange(n, UINT32_MAX)) << n;
        }
    }
}

TEST(HeaderRunOpening, APerLogFileHoldingEntriesOfEmptySessionsKeepsThem)
{
    HeaderRunFixture f;
    const QString log = f.dir.filePath(QStringLiteral("Run.TLM"));
    synth::writeTLM(log.toStdString(), headerRun(5, {1}));
    // What a pilot stored earlier: entries for every session, one of them
    // an empty session switched off.
    const std::string stored =
        R"({"version": "1.0", "sessionControl": {
  "1": {"sessionEnable": true, "outputEnable": true, "flightDetection": "undefined"},
  "2": {"sessionEnable": true, "outputEnable": true, "flightDetection": "undefined"},
  "3": {"sessionEnable": false, "outputEnable": false, "flightDetection": "false"},
  "4": {"sessionEnable": true, "outputEnable": true, "flightDetection": "undefined"},
  "5": {"sessionEnable": true, "outputEnable": true, "flightDetection": "undefined"}}})";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the read looks for it.
    std::ofstream(f.perLogFile().toStdString()) << stored;
    f.read(log);

    EXPECT_EQ(sessionControlKeys(f.perLogFile()), (std::set<std::string>{"1", "2", "3", "4", "5"}));
    const ConfigurationManager& config = *f.model.configManager();
    EXPECT_FALSE(config.isSessionEnabled(3));
    // The verdict is stored as a string, not as a JSON boolean.
    EXPECT_EQ(config.getFlightDetectionStatus(3), "false");
    EXPECT_TRUE(config.isSessionEnabled(2));
}
