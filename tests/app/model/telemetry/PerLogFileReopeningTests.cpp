#include <gtest/gtest.h>

#include <QStringList>

#include "model/telemetry/TelemetryViewModelOpeningTestSupport.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

// A log opened again finds the per-log file its first opening made, with
// every level section deferring to the levels above: nothing of it is
// ignored, so nothing is said to be. A section that really is faulty still
// is.
TEST(PerLogFileReopening, SectionsTakenFromTheLevelsAboveRaiseNoWarning)
{
    OpeningFixture f;
    f.useWorkingFolder();
    const QString log = writeOpeningTLM(f.dir.filePath(QStringLiteral("Twice.TLM")));
    f.read(log);
    ASSERT_TRUE(f.model.log().isParsed());
    const auto warningsOfNextOpening = [&f, &log] {
        f.model.consoleLogger()->clear();
        f.read(log);
        QStringList warnings;
        for (const QString& line : f.consoleLines())
            if (line.startsWith(QStringLiteral("\u26A0"))) warnings << line;
        return warnings;
    };
    EXPECT_EQ(warningsOfNextOpening().join(QLatin1Char('\n')).toStdString(), "") << "the same log, opened again";

    const QString perLog = f.workingFolder() + QStringLiteral("/Twice.json");
    OrderedJson file = readViewModelTestJson(perLog).value();
    file["modelParameters"] = OrderedJson::parse(R"({"defaultModel": {"motorPoles": 14}, "models": {}})");
    writeViewModelTestFile(perLog, QByteArray::fromStdString(file.dump(2)));
    const QStringList warnings = warningsOfNextOpening();
    ASSERT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("Section 'modelParameters' ignored: "))) << warnings[0].toStdString();
}
