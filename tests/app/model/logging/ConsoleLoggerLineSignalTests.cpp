/*
 * Checks the signals a view of the console can follow instead of reading output() again: one
 * lineAppended for each line shown, and one outputReset when the text is cleared or replaced as a
 * whole. Buffered lines are signalled only once they are shown.
 */
#include <gtest/gtest.h>

#include "model/logging/ConsoleLogger.hpp"

namespace veltrana::app {
namespace {

TEST(ConsoleLoggerLineSignalTest, EachShownLineArrivesOnceAndOtherChangesReset)
{
    ConsoleLogger logger;
    QStringList lines;
    QObject::connect(&logger, &ConsoleLogger::lineAppended, [&lines](const QString& line) { lines << line; });
    int resets = 0;
    QObject::connect(&logger, &ConsoleLogger::outputReset, [&resets] { ++resets; });

    logger.log(QStringLiteral("opened"), LogCategory::info);
    // Without a filter the console does not show data lines, so this one must appear neither in
    // the signals nor in output().
    logger.log(QStringLiteral("hidden"), LogCategory::data);
    logger.log(QStringLiteral("careful"), LogCategory::warning);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("opened\n"), QStringLiteral("\u26A0 careful\n")}));
    EXPECT_EQ(lines.join(QString()), logger.output());
    EXPECT_EQ(resets, 0);

    logger.clear();
    EXPECT_EQ(resets, 1);
    logger.clear();  // already empty: nothing changes
    EXPECT_EQ(resets, 1);
    logger.setOutput(QStringLiteral("replaced\n"));
    EXPECT_EQ(resets, 2);

    // Buffered lines arrive when the filter ends the buffering.
    lines.clear();
    logger.startBuffering();
    logger.log(QStringLiteral("held"), LogCategory::info);
    EXPECT_TRUE(lines.isEmpty());
    logger.setConsoleFilter({});
    EXPECT_EQ(lines, QStringList{QStringLiteral("held\n")});
}

}  // namespace
}  // namespace veltrana::app
