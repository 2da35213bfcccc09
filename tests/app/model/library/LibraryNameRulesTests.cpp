/*
 * Checks how the name of a library file, its place below the root and the contents of a log are
 * turned into a model name, a date, a source, a version label and a session number. The rules for
 * names and places are called directly with made-up names, so those cases need no files. Tests of
 * modelNameOfFile work on real files, because a model name in the log's header comes before the
 * one in the file name. Tests on the shared real logs are skipped where that folder is absent.
 */
#include "model/library/LibraryFile.hpp"
#include "model/library/ModelLibraryManager.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"
#include "synth/SyntheticLog.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

namespace veltrana::app {
namespace {

using M = ModelLibraryManager;

// In expected, nullopt means that no pattern fits the file name. An empty QString means that a
// pattern fits but leaves no text for the name, so the two must not be treated alike.
struct ModelNameCase {
    const char* fileName;
    std::optional<QString> expected;
};

TEST(LibraryNameRules, ModelNameFromEachKindOfFileName)
{
    // For "001_My_Plane_20240501.TLM" the leading number and the date are cut off and the
    // underscores become spaces, which leaves "My Plane". The radio form needs a time of exactly
    // six digits: "134607" fits, while the five digits of "13460" make the whole name unreadable.
    const ModelNameCase cases[] = {
        {"Foo Bar 2024-05-01 14-03-22.tlm", QStringLiteral("Foo Bar")},
        {"001_My_Plane_20240501.TLM", QStringLiteral("My Plane")},
        {"002~17 Big_Heli_20240501.tlm", QStringLiteral("Big Heli")},
        {"Slope-Glider-2024-05-01-14-03-22.csv", QStringLiteral("Slope Glider")},
        {"---2024-05-01-14-03-22.csv", QString()},  // hyphens only: an empty name, used as it is
        // as radios name their logs: spelt as the FrSky reader spells the
        // model, which the Telemetry pages show
        {"Flik-Wing-2025-04-12-134607.csv", QStringLiteral("Flik Wing")},
        {"Bonanza-2025-03-20-145541.CSV", QStringLiteral("Bonanza")},
        {"Flik-Wing-2025-04-12-13460.csv", std::nullopt},
        {"001_My_Plane.ispm", QStringLiteral("My Plane")},
        {"001_My_Plane_v20240501-140322.ispm", QStringLiteral("My Plane")},
        {"Foo_session3.tlmx", QStringLiteral("Foo")},
        {"Foo 2024-05-01 14-03-22_session2.tlmx", QStringLiteral("Foo")},
        {"Flyer-2024-05-01-14-03-22_Session12.tlmx", QStringLiteral("Flyer")},
        {"random.tlm", std::nullopt},
        {"MyModel.ispm", std::nullopt},
    };
    for (const ModelNameCase& c : cases) {
        EXPECT_EQ(M::extractModelName(QString::fromUtf8(c.fileName)), c.expected) << c.fileName;
    }
}

// The shared FrSky logs, named by their radios: one model per aircraft.
TEST(LibraryNameRules, RadioNamedFrSkyLogsGroupByAircraft)
{
    // The environment variable wins over the macro of the same name, which is fixed when the tests
    // are built.
    const char* shared = std::getenv("VELTRANA_SHARED_DIR");
    const QDir folder(QString::fromLocal8Bit(shared ? shared : VELTRANA_SHARED_DIR) + QStringLiteral("/realdata/frsky"));
    if (!folder.exists()) GTEST_SKIP() << "../shared is absent: real-data test skipped";
    std::map<QString, int> logsPerModel;
    for (const QString& name : folder.entryList({QStringLiteral("*-????""-??""-??""-??????.csv")}, QDir::Files)) {
        const std::optional<QString> model = M::extractModelName(name);
        ASSERT_TRUE(model.has_value()) << name.toStdString();
        ++logsPerModel[*model];
    }
    // Ten logs of eight models. The maps are compared as a whole, so adding a matching log to the
    // shared folder means changing these counts.
    const std::map<QString, int> expected{
        {QStringLiteral("Allusive"), 1}, {QStringLiteral("Bonanza"), 2}, {QStringLiteral("Empty"), 1},
        {QStringLiteral("Flik Wing"), 2}, {QStringLiteral("Fox"), 1},    {QStringLiteral("No Data"), 1},
        {QStringLiteral("NoRange"), 1},   {QStringLiteral("Seawind"), 1},
    };
    EXPECT_EQ(logsPerModel, expected);
}

TEST(LibraryNameRules, DatesReadFromNamesInLocalTime)
{
    EXPECT_EQ(M::extractFileDate("Foo 2024-05-01 14-03-22.tlm"), QDateTime(QDate(2024, 5, 1), QTime(14, 3, 22)));
    // A name with a date but no time gives midnight.
    EXPECT_EQ(M::extractFileDate("001_Foo_20240501.tlm"), QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    EXPECT_EQ(M::extractFileDate("Foo-2024-05-01-14-03-22.CSV"), QDateTime(QDate(2024, 5, 1), QTime(14, 3, 22)));
    EXPECT_EQ(M::extractFileDate("Flik-Wing-2025-04-12-134607.csv"), QDateTime(QDate(2025, 4, 12), QTime(13, 46, 7)));
    // The first matching pattern decides alone: an impossible date is no date.
    EXPECT_EQ(M::extractFileDate("001_Foo_20241399.tlm"), std::nullopt);
    EXPECT_EQ(M::extractFileDate("Foo.tlm"), std::nullopt);

    EXPECT_EQ(M::extractISPMVersionDate("001_Foo_v20240501-140322.ispm"),
              QDateTime(QDate(2024, 5, 1), QTime(14, 3, 22)));
    EXPECT_EQ(M::extractISPMVersionDate("001_Foo.ispm"), std::nullopt);
}

TEST(LibraryNameRules, VersionedNameReplacesAnEarlierStampInsteadOfStacking)
{
    // Hour, minute and second each have one digit, so the expected "090507" also shows that they
    // are padded with zeros.
    const QDateTime when(QDate(2024, 6, 2), QTime(9, 5, 7));
    EXPECT_EQ(M::versionedISPMFilename("001_Glider.ispm", when), QStringLiteral("001_Glider_v20240602-090507.ispm"));
    EXPECT_EQ(M::versionedISPMFilename("001_Glider_v20240501-140322.ispm", when),
              QStringLiteral("001_Glider_v20240602-090507.ispm"));
    // Only a lower-case "_v" counts as an earlier stamp. The upper-case one is taken as part of
    // the name and kept, and the new stamp goes behind it. The extension keeps its spelling.
    EXPECT_EQ(M::versionedISPMFilename("001_Glider_V20240501-140322.ISPM", when),
              QStringLiteral("001_Glider_V20240501-140322_v20240602-090507.ISPM"));
    // Without an extension the dot before it is still written, so the result ends in ".".
    EXPECT_EQ(M::versionedISPMFilename("NoExtension", when), QStringLiteral("NoExtension_v20240602-090507."));
    // What the rule writes, the name rules read back.
    const QString written = M::versionedISPMFilename("001_Glider.ispm", when);
    EXPECT_EQ(M::extractISPMVersionDate(written), when);
    EXPECT_EQ(M::extractModelName(written), QStringLiteral("Glider"));
}

TEST(LibraryNameRules, SourceFromThePlaceBelowTheRoot)
{
    const QString root = QStringLiteral("/home/u/Documents/Veltrana Library");
    EXPECT_EQ(M::determineSource(root + "/Transmitters/AB12/Telemetry/a.tlm", root), LibrarySource::transmitter("AB12"));
    // A file directly in Transmitters has no folder that could name its transmitter, so it counts
    // as a user import.
    EXPECT_EQ(M::determineSource(root + "/Transmitters/a.tlm", root), LibrarySource::userImport());
    EXPECT_EQ(M::determineSource(root + "/UserImports/Telemetry/a.tlm", root), LibrarySource::userImport());
}

TEST(LibraryFile, VersionLabelAndSessionNumber)
{
    LibraryFile setup;
    setup.fileType = LibraryFileType::ispm;
    EXPECT_EQ(setup.versionLabel(), QStringLiteral("Imported"));
    setup.versionDate = QDateTime(QDate(2024, 5, 1), QTime(14, 3));
    // The label's wording is left open: it must be there and must differ from the one for a setup
    // without a version date.
    EXPECT_FALSE(setup.versionLabel().isEmpty());
    EXPECT_NE(setup.versionLabel(), QStringLiteral("Imported"));

    LibraryFile tlmx;
    tlmx.fileType = LibraryFileType::tlmx;
    tlmx.fileName = QStringLiteral("Foo_session3.tlmx");
    EXPECT_EQ(tlmx.sessionNumber(), 3);
    // The number is too large for a 32-bit int, and the result is no session number instead of a
    // wrapped one.
    tlmx.fileName = QStringLiteral("Foo_session99999999999.tlmx");
    EXPECT_EQ(tlmx.sessionNumber(), std::nullopt);
    // The session number needs a lower-case "_session", while extractModelName above also strips
    // "_Session12".
    tlmx.fileName = QStringLiteral("Foo_Session3.tlmx");
    EXPECT_EQ(tlmx.sessionNumber(), std::nullopt);

    LibraryFile log;
    log.fileName = QStringLiteral("Foo_session3.tlm");
    EXPECT_EQ(log.sessionNumber(), std::nullopt);
    EXPECT_EQ(log.versionLabel(), QString());

    EXPECT_EQ(libraryFileTypeFromRawValue("tlmx"), LibraryFileType::tlmx);
    // Raw values are matched with their case, unlike file extensions, where ".TLM" is accepted.
    EXPECT_EQ(libraryFileTypeFromRawValue("TLM"), std::nullopt);
}

}  // namespace
}  // namespace veltrana::app

namespace veltrana::app {
namespace {

// A log names its model in its header: the library, the transmitter lists
// and the Telemetry pages use that name, the file name only without one.
TEST(LibraryNameRules, ALogsOwnModelNameComesBeforeItsFileName)
{
    QTemporaryDir dir;
    struct Case {
        const char* fileName;
        std::vector<synth::SynthSession> sessions;  // empty: a file that is not a log
        QString expected;
    };
    // The cases follow the order of choice: the header's name, then a pattern in the file name,
    // and last the file name without its extension. "GPS-Sample.TLM" has neither of the first two
    // and so keeps "GPS-Sample".
    const std::vector<Case> cases{
        {"POST_429.TLM", {synth::simpleSession("Toledo Special", 1000, 5)}, QStringLiteral("Toledo Special")},
        // the header wins over a name pattern too
        {"001_My_Plane_20240501.TLM", {synth::simpleSession("Cub", 1000, 5)}, QStringLiteral("Cub")},
        {"001_My_Plane_20240502.TLM", {}, QStringLiteral("My Plane")},
        {"GPS-Sample.TLM", {}, QStringLiteral("GPS-Sample")},
        {"Flik-Wing-2025-04-12-134607.csv", {}, QStringLiteral("Flik Wing")},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.fileName));
        if (c.sessions.empty()) {
            // Sixty-four times "x" holds no header to read, so the name must come from the file
            // name. The QFile is closed at the end of this branch, which puts the bytes on disk
            // before modelNameOfFile reads them.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(64, 'x'));
        } else {
            synth::writeTLM(path.toStdString(), c.sessions);
        }
        EXPECT_EQ(ModelLibraryManager::modelNameOfFile(path), c.expected) << c.fileName;
    }
}

TEST(LibraryNameRules, RealLogsAreListedUnderTheModelTheirHeadersName)
{
    const char* shared = std::getenv("VELTRANA_SHARED_DIR");
    const QDir folder(QString::fromLocal8Bit(shared ? shared : VELTRANA_SHARED_DIR) + QStringLiteral("/realdata"));
    if (!folder.exists()) GTEST_SKIP() << "../shared is absent: real-data test skipped";
    EXPECT_EQ(ModelLibraryManager::modelNameOfFile(folder.filePath(QStringLiteral("tlm/POST_429.TLM"))),
              QStringLiteral("Toledo Special"));
    // Both sides are computed from the same file, so this checks that library and reader agree and
    // does not fix the spelling itself.
    const QString frsky = folder.filePath(QStringLiteral("frsky/Flik-Wing-2025-04-12-134607.csv"));
    // The library's name is the one the reader gives the sessions.
    EXPECT_EQ(ModelLibraryManager::modelNameOfFile(frsky),
              QString::fromStdString(FrSkyParser::extractModelName(frsky.toStdString())));
}

}  // namespace
}  // namespace veltrana::app
