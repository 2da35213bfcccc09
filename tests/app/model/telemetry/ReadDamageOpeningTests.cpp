#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "Core/Configuration/OutputLogger.hpp"
#include "model/home/TelemetryHomeState.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/support/LogReaders.hpp"
#include "model/telemetry/TelemetryViewModelOpeningTestSupport.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

// A damaged log opens in the window with its reader's warnings where the
// log's other lines go (the console and the log file, by the output
// settings) and one line on the telemetry page saying what was left out.

namespace {

QString readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// The lines of `text` that contain `part`.
QStringList linesWith(const QString& text, const QString& part)
{
    return text.split(QLatin1Char('\n')).filter(part);
}

struct DamagedLogCase {
    const char* name;
    const char* realLog;
    std::function<void(QByteArray&)> damage;
    ReadDamage::Kind kind;
    // What the reader left out, at least and at most: the reader's footing
    // decides how much of the records around the damage goes with it.
    std::uint64_t least;
    std::uint64_t most;
    // The start of the reader's warning, which gives the amount.
    std::function<QString(std::uint64_t)> warning;
};

// Zeros 4 KiB in the middle of the log: in the middle of its one flight.
void zeroInsideTheFlight(QByteArray& bytes)
{
    bytes.replace(bytes.size() / 2, 4096, QByteArray(4096, '\0'));
}

// The decimal point of line 57's time becomes a byte that is not UTF-8 (a
// Latin-1 degree sign): the row cannot be read.
void latin1ByteInRow57(QByteArray& bytes)
{
    qsizetype at = 0;
    for (int line = 1; line < 57; ++line) at = bytes.indexOf('\n', at) + 1;
    const qsizetype point = bytes.indexOf('.', bytes.indexOf(',', at));
    bytes[point] = static_cast<char>(0xB0);
}

// Sends WARNING lines where the logging settings page does, with a log
// open (as the page needs): to the console, the log file, or both.
void routeWarnings(OpeningFixture& f, bool console, bool logFile)
{
    f.read(writeOpeningTLM(f.dir.filePath(QStringLiteral("Cub.TLM"))));
    ASSERT_TRUE(f.model.levels().resolvedOutputSettings());
    f.model.saves().updateMessageTypeDestinations(QStringLiteral("WARNING"), console, logFile);
    ASSERT_EQ(f.model.saves().getMessageTypeDestinations(QStringLiteral("WARNING")).console, console);
    ASSERT_EQ(f.model.saves().getMessageTypeDestinations(QStringLiteral("WARNING")).logFile, logFile);
}

const DamagedLogCase kDamagedLogCases[] = {
    {"TLM with 4 KiB zeroed inside a flight", "tlm/POST_422.TLM", zeroInsideTheFlight,
     ReadDamage::Kind::bytesSkipped, 4096, 4096 + 2 * 20,
     [](std::uint64_t amount) { return QStringLiteral("Skipped %1 ").arg(amount); }},
    {"FrSky CSV with a row byte that is not UTF-8", "frsky/Flik-Wing-2025-04-12-134607.csv", latin1ByteInRow57,
     ReadDamage::Kind::rowsLeftOut, 1, 1, [](std::uint64_t) {
         return QStringLiteral("Warning: Bytes that are not UTF-8 text on 1 line(s): 57 (row left out); 1 row(s) left out");
     }},
};

TEST(ReadDamageOpening, ReaderWarningsGoWhereTheOutputSettingsSendWarnings)
{
    struct Routing {
        bool console;
        bool logFile;
    };
    for (const DamagedLogCase& c : kDamagedLogCases) {
        const QString real = openingSharedFile(c.realLog);
        if (!QFileInfo::exists(real)) GTEST_SKIP() << "real logs not available";
        for (const Routing routing : {Routing{true, true}, Routing{false, true}, Routing{true, false}}) {
            SCOPED_TRACE(std::string(c.name) + (routing.console ? " console" : "") + (routing.logFile ? " log file" : ""));
            OpeningFixture f;
            f.useWorkingFolder();
            routeWarnings(f, routing.console, routing.logFile);
            const QString copy = damagedCopy(f.dir, real, c.damage);
            f.read(copy);
            ASSERT_TRUE(f.model.log().isParsed());
            const QString warning = c.warning(f.model.log().readDamage().amount);

            const QStringList shown = linesWith(f.model.consoleLogger()->output(), warning);
            EXPECT_EQ(shown.size(), routing.console ? 1 : 0) << f.model.consoleLogger()->output().toStdString();
            if (routing.console && !shown.isEmpty()) {
                EXPECT_TRUE(shown.front().startsWith(QStringLiteral("\u26A0 ") + warning));
            }

            f.model.consoleLogger()->getCoreLogger().flushLogFile();
            const QString logFile = QDir(f.workingFolder()).filePath(QFileInfo(copy).completeBaseName() + "_log.txt");
            const QStringList written = linesWith(readWholeFile(logFile), warning);
            EXPECT_EQ(written.size(), routing.logFile ? 1 : 0) << logFile.toStdString();
            if (routing.logFile && !written.isEmpty()) {
                EXPECT_TRUE(written.front().startsWith(QStringLiteral("[WARNING] ") + warning));
            }
        }
    }
}

// The page's line comes from the reader's count of what it left out; an
// undamaged copy of the same log has none.
TEST(ReadDamageOpening, ThePageSaysWhatTheReaderLeftOut)
{
    for (const DamagedLogCase& c : kDamagedLogCases) {
        SCOPED_TRACE(c.name);
        const QString real = openingSharedFile(c.realLog);
        if (!QFileInfo::exists(real)) GTEST_SKIP() << "real logs not available";
        OpeningFixture f;
        f.useWorkingFolder();
        f.read(damagedCopy(f.dir, real, c.damage));
        ASSERT_TRUE(f.model.log().isParsed());
        const ReadDamage damage = f.model.log().readDamage();
        EXPECT_EQ(damage.kind, c.kind);
        EXPECT_GE(damage.amount, c.least);
        EXPECT_LE(damage.amount, c.most);
        // The amount the reader's warning gives.
        EXPECT_TRUE(f.model.consoleLogger()->output().contains(c.warning(damage.amount)));
        const QString line = readDamageText(damage);
        EXPECT_TRUE(line.startsWith(QStringLiteral("This log is damaged: ") + QString::number(damage.amount) + " "))
            << line.toStdString();

        // Reading the undamaged log: nothing left out, no line; closing
        // forgets what the damaged one lost.
        f.read(damagedCopy(f.dir, real, {}, QStringLiteral("undamaged")));
        EXPECT_FALSE(f.model.log().readDamage().any());
        EXPECT_EQ(readDamageText(f.model.log().readDamage()), QString());
        f.read(damagedCopy(f.dir, real, c.damage));
        EXPECT_TRUE(f.model.log().readDamage().any());
        f.model.log().closeFile();
        EXPECT_FALSE(f.model.log().readDamage().any());
    }
}

TEST(ReadDamageOpening, TheLineSaysKindAndAmount)
{
    struct Case {
        ReadDamage damage;
        QString line;
    };
    const Case cases[] = {
        {{ReadDamage::Kind::bytesSkipped, 0}, QString()},
        {{ReadDamage::Kind::rowsLeftOut, 0}, QString()},
        {{ReadDamage::Kind::bytesSkipped, 4120},
         QStringLiteral("This log is damaged: 4120 bytes could not be read and were left out.")},
        {{ReadDamage::Kind::bytesSkipped, 1}, QStringLiteral("This log is damaged: 1 byte could not be read and was left out.")},
        {{ReadDamage::Kind::rowsLeftOut, 1}, QStringLiteral("This log is damaged: 1 row was left out.")},
        {{ReadDamage::Kind::rowsLeftOut, 12}, QStringLiteral("This log is damaged: 12 rows were left out.")},
        {{ReadDamage::Kind::textsCut, 1},
         QStringLiteral("This log is damaged: 1 text was cut to its first 1024 bytes.")},
        {{ReadDamage::Kind::textsCut, 3},
         QStringLiteral("This log is damaged: 3 texts were cut to their first 1024 bytes.")},
    };
    for (const Case& c : cases) EXPECT_EQ(readDamageText(c.damage), c.line);
}

}  // namespace

namespace {

// The FrSky settings page's facts of one opened log.
struct FrSkyColumnsSeen {
    QStringList allColumns;
    QSet<QString> parsedColumns;
    std::size_t capturedMappings = 0;
    nlohmann::json perLogMappings;
    std::size_t settingsRows = 0;
    QStringList detectedLine;
};

FrSkyColumnsSeen openFrSkyCopy(const QString& real, const std::function<void(QByteArray&)>& damage)
{
    OpeningFixture f;
    f.useWorkingFolder();
    const QString copy = damagedCopy(f.dir, real, damage);
    f.read(copy);
    EXPECT_TRUE(f.model.log().isParsed());
    FrSkyColumnsSeen seen;
    seen.allColumns = f.model.pageSettings().frSkyAllColumns();
    seen.parsedColumns = f.model.pageSettings().frSkyParsedColumns();
    seen.capturedMappings = f.model.pageSettings().frSkyColumnMappings().size();
    seen.perLogMappings =
        readOpeningJson(QDir(f.workingFolder()).filePath(QFileInfo(copy).completeBaseName() + ".json"))["frSkyColumnMappings"];
    seen.settingsRows = f.model.pageSettings().getFrSkyCSVMappings().size();
    seen.detectedLine = f.consoleLines().filter(QStringLiteral(" successfully parsed FrSky CSV columns"));
    return seen;
}

// A header title saved in a Windows code page has one byte that is not
// UTF-8. The reader reads the log; the window's columns, mappings and
// settings page read its header as the reader does: the same as the
// undamaged copy's but for the damaged titles.
TEST(ReadDamageOpening, AFrSkyHeaderWithALatin1TitleGivesTheUndamagedColumns)
{
    const QString real = openingSharedFile("frsky/Flik-Wing-2025-04-12-134607.csv");
    if (!QFileInfo::exists(real)) GTEST_SKIP() << "real logs not available";
    const FrSkyColumnsSeen undamaged = openFrSkyCopy(real, {});
    const FrSkyColumnsSeen damaged = openFrSkyCopy(real, [](QByteArray& bytes) {
        // "Hdg(°)" and "CH10(us)" (an unused column) as a Latin-1 editor writes "°" and "µ".
        bytes.replace(QByteArray("Hdg(\xC2\xB0)"), QByteArray("Hdg(\xB0)"));
        bytes.replace(QByteArray("CH10(us)"), QByteArray("CH10(\xB5s)"));
    });

    ASSERT_EQ(undamaged.allColumns.size(), 70);
    ASSERT_EQ(damaged.allColumns.size(), undamaged.allColumns.size());
    // The title the mapping knows is read as the one name it can be; the
    // other keeps its place with U+FFFD.
    const qsizetype heading = undamaged.allColumns.indexOf(QStringLiteral("Hdg(\u00B0)"));
    const qsizetype channel = undamaged.allColumns.indexOf(QStringLiteral("CH10(us)"));
    ASSERT_GE(heading, 0);
    ASSERT_GE(channel, 0);
    EXPECT_EQ(damaged.allColumns[heading], QStringLiteral("Hdg(@)"));
    EXPECT_EQ(damaged.allColumns[channel], QStringLiteral("CH10(\uFFFDs)"));
    for (qsizetype i = 0; i < undamaged.allColumns.size(); ++i) {
        if (i != heading && i != channel) {
            EXPECT_EQ(damaged.allColumns[i], undamaged.allColumns[i]);
        }
    }

    EXPECT_EQ(damaged.capturedMappings, undamaged.capturedMappings);
    EXPECT_EQ(damaged.parsedColumns.size(), undamaged.parsedColumns.size());
    EXPECT_GT(damaged.parsedColumns.size(), 2);
    EXPECT_EQ(damaged.detectedLine, undamaged.detectedLine);
    ASSERT_EQ(undamaged.perLogMappings.size(), 70u);
    ASSERT_EQ(damaged.perLogMappings.size(), 70u);
    EXPECT_EQ(damaged.perLogMappings.value("Hdg(@)", std::string("none")),
              undamaged.perLogMappings.value("Hdg(\u00B0)", std::string("missing")));
    EXPECT_EQ(damaged.settingsRows, 70u);
}

}  // namespace

namespace {

// A TLMX document whose one session's model is `model`, with two records.
std::string tlmxWithModel(const std::string& model)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<telemetry xmlns=\"urn:veltrana:tlmx:1\" version=\"1.0\" generator=\"Veltrana 1.0\">\n"
           "  <session id=\"session_1\" number=\"1\">\n"
           "    <metadata><model>" +
           model +
           "</model><modelType>Fixed Wing</modelType><bindInfo>DSMX 22ms</bindInfo></metadata>\n"
           "    <records>\n"
           "      <sensor type=\"varioaltimeter\" timestamp=\"1\" altitude=\"7\"/>\n"
           "      <sensor type=\"varioaltimeter\" timestamp=\"3\" altitude=\"8\"/>\n"
           "    </records>\n"
           "  </session>\n"
           "</telemetry>\n";
}

// The TLMX reader's texts cut short are its damage: a model name of 2,000
// bytes (no radio writes one) is one text cut.
TEST(ReadDamageOpening, TheTLMXReaderCountsTheTextsItCuts)
{
    QTemporaryDir dir;
    for (const auto& [model, cut] : {std::pair{std::string("Cub"), 0}, std::pair{std::string(2000, 'M'), 1}}) {
        const QString path = dir.filePath(QStringLiteral("cut%1.tlmx").arg(cut));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(tlmxWithModel(model)));
        file.close();
        LogReaderOptions options;
        options.output = std::make_shared<OutputLogger>();
        options.output->suppressStdout = true;
        ReadDamage damage{ReadDamage::Kind::bytesSkipped, 99};
        const auto reader = readLog(LogFormat::tlmx, path.toStdString(), options, &damage);
        ASSERT_EQ(reader->sessions().size(), 1u);
        EXPECT_EQ(damage, (ReadDamage{ReadDamage::Kind::textsCut, static_cast<std::uint64_t>(cut)}));
    }
}

}  // namespace
