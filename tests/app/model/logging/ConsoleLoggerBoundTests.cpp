/*
 * Checks that ConsoleLogger keeps the newest lines within a limit on lines and one on characters,
 * and counts what it drops. A table of cases drives one parameterised test over text, counters and
 * signals; single tests cover default limits, clearing, buffering, text beyond ASCII and replaced
 * text. The last test asks BridgeOutputLogger which categories a console or log file would take.
 * Everything runs on one thread, without an event loop.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "model/logging/BridgeOutputLogger.hpp"
#include "model/logging/ConsoleLogger.hpp"

namespace veltrana::app {
namespace {

// Limits, number of lines logged and what must be left of them. expectedKept and expectedDropped
// add up to linesLogged, since no line may vanish uncounted.
struct ConsoleBoundCase {
    const char* name;
    qsizetype maxLines;
    qsizetype maxCharacters;
    int linesLogged;  // "line 0" … "line N-1", info
    int expectedKept;
    int expectedDropped;
};

class ConsoleLoggerBound : public testing::TestWithParam<ConsoleBoundCase> {};

// Each line "line N\n" is 7 characters up to N = 9, 8 up to 99, 9 up to 999.
const ConsoleBoundCase kConsoleBoundCases[] = {
    {"UnderBoth", 10, 1000, 5, 5, 0},
    {"ExactlyTheLineBound", 10, 1000, 10, 10, 0},
    {"LineBoundDropsOldest", 10, 1000, 25, 10, 15},
    {"CharacterBoundDropsOldest", 1000, 70, 30, 8, 22},
    {"NewestLineKeptAboveTheCharacterBound", 1000, 3, 4, 1, 3},
    {"ManyLines", 100, 100000, 1000, 100, 900},
};

TEST_P(ConsoleLoggerBound, KeepsTheNewestLinesAndCountsWhatItDropped)
{
    const ConsoleBoundCase& c = GetParam();
    ConsoleLogger logger;
    logger.setLimits(c.maxLines, c.maxCharacters);
    QStringList page;  // what a page following the signals holds
    // Both lambdas run inside log() itself, as everything is on one thread, so the page is up to
    // date when the loop ends.
    QObject::connect(&logger, &ConsoleLogger::lineAppended, [&page](const QString& line) { page << line; });
    QObject::connect(&logger, &ConsoleLogger::linesDropped, [&page](int count) { page.remove(0, count); });

    for (int i = 0; i < c.linesLogged; ++i) logger.log(QStringLiteral("line %1").arg(i), LogCategory::info);

    QStringList expected;
    for (int i = c.linesLogged - c.expectedKept; i < c.linesLogged; ++i) expected << QStringLiteral("line %1\n").arg(i);
    EXPECT_EQ(logger.output(), expected.join(QString()));
    EXPECT_EQ(logger.lineCount(), c.expectedKept);
    EXPECT_EQ(logger.droppedLineCount(), c.expectedDropped);
    EXPECT_EQ(page, expected);
    EXPECT_LE(logger.lineCount(), c.maxLines);
    // The newest line stays even when it alone exceeds the character limit: with a limit of 3, the
    // 7 characters of the last line are still kept. Only from two lines up must the limit hold.
    if (c.expectedKept > 1) {
        EXPECT_LE(logger.characterCount(), c.maxCharacters);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleLoggerBound, testing::ValuesIn(kConsoleBoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleLoggerBoundTest, DefaultBoundIsTwentyThousandLinesOrEightMiCharacters)
{
    ConsoleLogger logger;
    EXPECT_EQ(logger.maxLines(), 20000);
    EXPECT_EQ(logger.maxCharacters(), 8 * 1024 * 1024);
    // The longest record takes 13 characters with its line break, so 20000 of them stay far below
    // the character limit and the line limit alone decides: records 0 to 4 go.
    for (int i = 0; i < 20005; ++i) logger.log(QStringLiteral("record %1").arg(i), LogCategory::info);
    EXPECT_EQ(logger.lineCount(), 20000);
    EXPECT_EQ(logger.droppedLineCount(), 5);
    EXPECT_TRUE(logger.output().startsWith(QStringLiteral("record 5\n")));
}

TEST(ConsoleLoggerBoundTest, ClearEmptiesWhatItHoldsAndStartsTheCountAfresh)
{
    ConsoleLogger logger;
    logger.setLimits(3, 1000);
    for (int i = 0; i < 5; ++i) logger.log(QStringLiteral("line %1").arg(i), LogCategory::info);
    // Makes sure the counter is not zero before clear(), or the check for zero after it would
    // prove nothing.
    ASSERT_EQ(logger.droppedLineCount(), 2);
    logger.clear();
    EXPECT_EQ(logger.output(), QString());
    EXPECT_EQ(logger.lineCount(), 0);
    EXPECT_EQ(logger.droppedLineCount(), 0);
    logger.log(QStringLiteral("after"), LogCategory::warning);
    EXPECT_EQ(logger.output(), QStringLiteral("\u26A0 after\n"));
}

TEST(ConsoleLoggerBoundTest, LinesHeldWhileOpeningAreBoundedToo)
{
    ConsoleLogger logger;
    logger.setLimits(4, 1000);
    logger.startBuffering();
    for (int i = 0; i < 10; ++i) logger.log(QStringLiteral("held %1").arg(i), LogCategory::info);
    // Setting a filter, even an empty one, ends the buffering and shows the held lines. Of the
    // ten, the last four fit, and the six others count as dropped.
    logger.setConsoleFilter({});
    EXPECT_EQ(logger.output(), QStringLiteral("held 6\nheld 7\nheld 8\nheld 9\n"));
    EXPECT_EQ(logger.droppedLineCount(), 6);
}

// The bound counts the characters a line shows, whatever room the console
// gives them; lines with letters beyond ASCII come back exactly as logged,
// before and after older lines are dropped.
TEST(ConsoleLoggerBoundTest, LinesBeyondAsciiComeBackAsLoggedAndCountTheirCharacters)
{
    const QStringList messages{QStringLiteral("Höhe über Grund"), QStringLiteral("Сенсор 3"),
                               QStringLiteral("\u98DB\u884C 2"), QStringLiteral("Akku \U0001F50B leer"),
                               QStringLiteral("plain")};
    ConsoleLogger logger;
    // Room for the last three lines, the warning prefix included.
    const QString warned = ConsoleLogger::consolePrefix(LogCategory::warning) + messages[2] + QLatin1Char('\n');
    // Each + 1 is a line break, and the battery sign counts as two because QString measures UTF-16
    // units. The sum is 7 + 13 + 6 = 26. The first two messages take 16 + 9 = 25, so both are
    // still held at the first check; the third line then pushes out the first message and the
    // fourth line the second.
    const qsizetype lastThree = warned.size() + messages[3].size() + 1 + messages[4].size() + 1;
    logger.setLimits(100, lastThree);
    logger.log(messages[0], LogCategory::info);
    logger.log(messages[1], LogCategory::info);
    EXPECT_EQ(logger.output(), messages[0] + QLatin1Char('\n') + messages[1] + QLatin1Char('\n'));
    logger.log(messages[2], LogCategory::warning);
    logger.log(messages[3], LogCategory::info);
    logger.log(messages[4], LogCategory::info);

    const QString expected = warned + messages[3] + QLatin1Char('\n') + messages[4] + QLatin1Char('\n');
    EXPECT_EQ(logger.output(), expected);
    EXPECT_EQ(logger.characterCount(), expected.size());
    EXPECT_EQ(logger.lineCount(), 3);
    EXPECT_EQ(logger.droppedLineCount(), 2);
}

TEST(ConsoleLoggerBoundTest, SetOutputIsCutToTheBound)
{
    ConsoleLogger logger;
    logger.setLimits(2, 1000);
    logger.setOutput(QStringLiteral("a\nb\nc\n"));
    EXPECT_EQ(logger.output(), QStringLiteral("b\nc\n"));
    EXPECT_EQ(logger.droppedLineCount(), 1);
}

// Engine work asks before formatting a line: one per record is formatted
// only when the console shows data lines or the log file takes them.
TEST(ConsoleLoggerBoundTest, BridgeWantsDataLinesOnlyWhenSomeoneTakesThem)
{
    auto console = std::make_shared<ConsoleLogger>();
    const auto withoutFilter = BridgeOutputLogger::create(console);
    EXPECT_FALSE(withoutFilter->wants(LogCategory::data));
    EXPECT_TRUE(withoutFilter->wants(LogCategory::summary));

    console->setConsoleFilter([](LogCategory category) { return category != LogCategory::debug; });
    const auto showingData = BridgeOutputLogger::create(console);
    EXPECT_TRUE(showingData->wants(LogCategory::data));
    EXPECT_FALSE(showingData->wants(LogCategory::debug));

    // A reader's lines go to the log file only, and there is none here;
    // its warnings go to the console too.
    const auto reader = BridgeOutputLogger::createForReader(console);
    EXPECT_FALSE(reader->wants(LogCategory::data));
    EXPECT_FALSE(reader->wants(LogCategory::info));
    EXPECT_TRUE(reader->wants(LogCategory::warning));
    // On the main thread a bridge passes a line on at once, so the console can be checked straight
    // after the call.
    reader->log("not for the console", LogCategory::info);
    EXPECT_FALSE(console->output().contains(QStringLiteral("not for the console")));
    reader->log("damage found", LogCategory::warning);
    EXPECT_TRUE(console->output().contains(QStringLiteral("\u26A0 damage found\n")));
}

}  // namespace
}  // namespace veltrana::app
