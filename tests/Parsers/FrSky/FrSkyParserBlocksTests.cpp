#include "Parsers/FrSky/FrSkyParser.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Support/DomainError.hpp"
#include "Parsers/FrSky/FrSkyParallelDecoding.hpp"
#include "Parsers/FrSky/FrSkyParserTestSupport.hpp"
#include "Parsers/FrSky/FrSkyTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace veltrana {
namespace {

using test::altitudeLog;
using test::evenly;
using test::FrSkyParserTest;
using test::FrSkyRecordingLogger;
using test::kMay12;
using test::ScopedTimeZone;
using test::timeOfDay;

// The reader takes the file in blocks of 512 KiB: rows, and line breaks of
// one to three bytes, cut by a block's end read as if the file were whole;
// so does a row longer than a block and a last row without a line break.
TEST_F(FrSkyParserTest, RowsCutByTheReadersBlocksReadWhole) {
    // Where a read ends: the reading reads the file this many bytes at a time.
    constexpr std::size_t kBlock = frsky::kReadingBytes;
    const std::vector<std::string> breaks = {"\n", "\r\n", "\u2028", "\u0085", "\r"};
    struct Case {
        const char* label;
        std::string lineBreak;
        std::size_t bytesBeforeEdge;  // of the break that ends the first block's last row
        bool byteOrderMark;
        std::string noteEnd = "";  // the last bytes of that row's last cell, just before its break
    };
    const Case cases[] = {
        {"LF at the edge", "\n", 0, false},        {"CR LF split", "\r\n", 1, false},
        {"LS split after 1", "\u2028", 1, false},  {"LS split after 2", "\u2028", 2, true},
        {"NEL split", "\u0085", 1, false},         {"row ends at the edge", "\n", 1, true},
        // A character of two or three bytes in a cell, the edge inside it.
        {"degree sign split", "\n", 2, false, "\u00B0"},
        {"ideographic space split after 1", "\n", 3, false, "\u3000"},
        {"ideographic space split after 2", "\r\n", 3, false, "\u3000"},
        // A quote mark is a plain character, also at the edge.
        {"quoted cell at the edge", "\n", 1, false, "\"quoted\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string header = "Date,Time,Alt(m),Note\n";
        std::string csv = c.byteOrderMark ? "\xEF\xBB\xBF" + header : header;
        std::vector<double> altitudes;
        auto altitudeText = [](std::size_t i) { return std::to_string(i) + "." + std::to_string(i % 10); };
        auto row = [&](const std::string& note, const std::string& lineBreak) {
            const std::size_t i = altitudes.size();
            csv += "2024-05-12," + timeOfDay(36000 + 0.1 * static_cast<double>(i)) + "," + altitudeText(i) + "," +
                   note + lineBreak;
            altitudes.push_back(std::strtod(altitudeText(i).c_str(), nullptr));
        };
        // Rows of every break up to the first edge, the last one padded so
        // that its break starts `bytesBeforeEdge` before it.
        while (csv.size() + 200 < kBlock) row(std::string(40 + altitudes.size() % 50, 'n'), breaks[altitudes.size() % 5]);
        const std::string probe = "2024-05-12," + timeOfDay(36000 + 0.1 * static_cast<double>(altitudes.size())) +
                                  "," + altitudeText(altitudes.size()) + ",";
        row(std::string(kBlock - c.bytesBeforeEdge - csv.size() - probe.size() - c.noteEnd.size(), 'p') + c.noteEnd,
            c.lineBreak);
        // A row up to the next edge, which cuts its break of three bytes
        // (the break is found though the bytes before the edge were
        // searched already when no line ended in them), then a row longer
        // than a block, then rows past the next edges, the last one without
        // a break.
        const std::string nextProbe = "2024-05-12," +
                                      timeOfDay(36000 + 0.1 * static_cast<double>(altitudes.size())) + "," +
                                      altitudeText(altitudes.size()) + ",";
        row(std::string(2 * kBlock - 1 - altitudes.size() % 2 - csv.size() - nextProbe.size(), 'q'), "\u2028");
        row(std::string(kBlock + 1000, 'l'), "\n");
        while (csv.size() < 3 * kBlock) row("x", breaks[altitudes.size() % 5]);
        row("end", "");

        const std::string path = dir.file("Blocks.csv");
        test::writeText(path, csv);
        for (unsigned workers : {1u, 3u}) {
            SCOPED_TRACE(std::to_string(workers) + " threads");
            logger->lines.clear();
            FrSkyParser reader(logger, test::bundledMapping());
            reader.setDecodeWorkers(workers);
            const std::vector<FrSkySession>& sessions = reader.parse(path);
            ASSERT_EQ(sessions.size(), 1u);
            const FrSkyRows& rows = sessions[0].records;
            ASSERT_EQ(rows.size(), altitudes.size());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                ASSERT_EQ(rows.value(i, kFrSkyBaroAltitude), altitudes[i]) << "row " << i;
                ASSERT_NEAR(rows.instant(i).secondsSince1970, kMay12 + 36000 + 0.1 * static_cast<double>(i), 1e-6)
                    << "row " << i;
            }
            EXPECT_TRUE(logger->messages(LogCategory::warning).empty());
            EXPECT_TRUE(
                logger->has(LogCategory::info, "Parsed " + std::to_string(altitudes.size()) + " records from CSV"));

            // Read once, not given over to the reading one line after
            // another (which would read it alike).
            ColumnIndices indices;
            indices.dateIndex = 0;
            indices.timeIndex = 1;
            indices.barometerAltitudeIndex = 2;
            auto layoutOf = [&](std::string_view headerLine) -> std::optional<frsky::RowScanner> {
                EXPECT_EQ(headerLine, "Date,Time,Alt(m),Note");
                return frsky::RowScanner(4, FrSkyRowDecoder::Plan(indices));
            };
            const int fd = ::open(path.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            std::size_t lineCount = 0;
            FrSkyRows once;
            const bool readOnce = frsky::readOnce(fd, csv.size(), csv.size(), workers, layoutOf, lineCount, once);
            ::close(fd);
            ASSERT_TRUE(readOnce);
            EXPECT_EQ(lineCount, altitudes.size() + 1);
            ASSERT_EQ(once.size(), altitudes.size());
            for (std::size_t i = 0; i < once.size(); ++i) {
                ASSERT_EQ(once.value(i, kFrSkyBaroAltitude), altitudes[i]) << "row " << i;
                ASSERT_EQ(once.instant(i).secondsSince1970, rows.instant(i).secondsSince1970) << "row " << i;
            }
        }
    }
}

// A row's line number counts the non-empty lines before it, wherever the
// blocks end.
TEST_F(FrSkyParserTest, LineNumbersCountAcrossBlocks) {
    std::string csv = "Date,Time,Alt(m)\n";
    int lines = 1;
    int i = 0;
    while (csv.size() < (std::size_t{3} << 19)) {
        csv += "2024-05-12," + timeOfDay(36000 + 0.01 * i) + "," + std::to_string(i) + "\n\n";
        ++i;
        ++lines;
    }
    csv += "2024-05-12,bad,1\n";
    ASSERT_EQ(read(csv).size(), 1u);
    EXPECT_TRUE(logger->has(LogCategory::warning,
                            "Warning: Failed to parse line " + std::to_string(lines + 1) +
                                ": Invalid timestamp: Could not parse '2024-05-12 bad' \u2014 expected "
                                "HH:MM:SS.mmm or MM:SS.mmm"));
    EXPECT_TRUE(logger->has(LogCategory::data, "Line " + std::to_string(lines) + ": barometer_altitude=" +
                                                   std::to_string(i - 1) + ".0m"));
}

// A logger that changes the log on disk once the rows are counted and
// before they are decoded, the moment a reader that reads twice is exposed.
class FileChangingLogger : public test::FrSkyRecordingLogger {
public:
    std::function<void()> change;
    void log(std::string_view message, LogCategory category) override {
        FrSkyRecordingLogger::log(message, category);
        if (change && message.starts_with("Parsing ")) std::exchange(change, nullptr)();
    }
};

// Changes a log on disk between the reader's two readings in each of the
// ways a file changes, reading it with `workers` threads (0: as many as
// the reader chooses): rewritten in place it is a clear error, never rows
// of two files; replaced by another file (the way editors save) it is read
// whole as it was when opened, which `readsAsOpened` checks.
void expectChangesWhileRead(const std::string& path, const std::string& original, const std::string& other,
                            unsigned workers,
                            const std::function<void(const std::vector<FrSkySession>&)>& readsAsOpened) {
    struct Case {
        const char* label;
        std::function<void()> change;
        bool readsOriginal;
    };
    const Case cases[] = {
        {"truncated", [&] { std::filesystem::resize_file(path, original.size() / 2); }, false},
        {"rewritten shorter", [&] { test::writeText(path, other.substr(0, original.size() - 1)); }, false},
        {"rewritten, same size", [&] { test::writeText(path, other.substr(0, original.size())); }, false},
        {"rewritten longer", [&] { test::writeText(path, original + original.substr(17)); }, false},
        {"replaced",
         [&] {
             test::writeText(path + ".new", other);
             std::filesystem::rename(path + ".new", path);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::writeText(path, original);
        auto changing = std::make_shared<FileChangingLogger>();
        changing->change = c.change;
        FrSkyParser reader(changing, test::bundledMapping());
        reader.setDecodeWorkers(workers);
        if (c.readsOriginal) {
            readsAsOpened(reader.parse(path));
        } else {
            try {
                reader.parse(path);
                ADD_FAILURE() << "the changed file was read";
            } catch (const FileSystemError& e) {
                EXPECT_STREQ(e.what(), "The file changed while it was being read");
            }
            EXPECT_TRUE(reader.sessions().empty());
        }
        EXPECT_FALSE(changing->change) << "the file was not changed";
    }
}

TEST_F(FrSkyParserTest, FileRewrittenWhileReadIsAnErrorAndAReplacedOneReadsAsOpened) {
    expectChangesWhileRead(dir.file("Changing.csv"), altitudeLog(evenly(36000, 30, 1)),
                           altitudeLog(evenly(40000, 30, 1)), 0, [](const std::vector<FrSkySession>& sessions) {
                               ASSERT_EQ(sessions.size(), 1u);
                               ASSERT_EQ(sessions[0].records.size(), 30u);
                               EXPECT_EQ(sessions[0].records.instant(0).secondsSince1970, kMay12 + 36000.0);
                               EXPECT_EQ(sessions[0].records.value(29, kFrSkyBaroAltitude), 30.0);
                           });
}


// What reading a log gives: every line logged, the sessions' rows (times
// and values bit for bit) or the error.
struct ReadingOutcome {
    std::vector<std::pair<LogCategory, std::string>> lines;
    std::vector<std::vector<std::pair<std::uint64_t, std::vector<std::optional<std::uint64_t>>>>> sessions;
    std::string error;
};

ReadingOutcome readWithWorkers(const std::string& path, unsigned workers) {
    auto logger = std::make_shared<FrSkyRecordingLogger>();
    FrSkyParser reader(logger, test::bundledMapping());
    reader.setDecodeWorkers(workers);
    ReadingOutcome outcome;
    try {
        for (const FrSkySession& session : reader.parse(path)) {
            auto& rows = outcome.sessions.emplace_back();
            for (std::size_t i = 0; i < session.records.size(); ++i) {
                std::vector<std::optional<std::uint64_t>> values;
                for (std::size_t k = 0; k < kFrSkyFieldCount; ++k) {
                    const std::optional<double> value = session.records.value(i, k);
                    values.push_back(value ? std::optional(std::bit_cast<std::uint64_t>(*value)) : std::nullopt);
                }
                rows.emplace_back(std::bit_cast<std::uint64_t>(session.records.instant(i).secondsSince1970),
                                  std::move(values));
            }
        }
    } catch (const std::exception& e) {
        outcome.error = e.what();
    }
    outcome.lines = logger->lines;
    return outcome;
}

// A log of several of the reader's blocks with the columns of a real radio:
// numbers in every form a cell takes (plain, signed, exponent, padded,
// empty, not a number), rows a minute apart and a pause that cuts a
// session; `damage` may change row n's text.
std::string severalBlocksLog(const std::function<void(std::size_t, std::string&)>& damage, double startSecond,
                             const std::string& lineBreak = "\n") {
    std::string csv = "Date,Time,1RSS(dB),2RSS(dB),RQly(%),TQly(%),RxBt(V),Curr(A),Bat%(%),VSpd(m/s),GPS,"
                      "GSpd(kmh),Hdg(\u00B0),Alt(m),Sats,Note" + lineBreak;
    const char* forms[] = {"12.5", "-3", "+4", "1e2", " 7 ", "", "nan", "0.000001", "-0.0", "123456789012345678"};
    double second = startSecond;
    for (std::size_t n = 0; csv.size() < 5 * (std::size_t{1} << 19); ++n) {
        second += n == 9000 ? 400.0 : (n % 500 == 0 ? 61.0 : 0.1);
        std::string row = "2024-05-12," + timeOfDay(second) + ",-" + std::to_string(40 + n % 50) + "," +
                          forms[n % 10] + "," + std::to_string(n % 101) + "," + forms[(n / 10) % 10] + ",8." +
                          std::to_string(n % 10) + "," + forms[(n + 3) % 10] + "," + std::to_string(100 - n % 100) +
                          "," + forms[(n + 7) % 10] + ",54.35" + std::to_string(n % 1000) + " -1.26" +
                          std::to_string(n % 997) + "," + std::to_string(n % 80) + ".5,180,-" +
                          std::to_string(n % 33) + "." + std::to_string(n % 7) + "," + std::to_string(n % 12) +
                          ",note " + std::to_string(n);
        damage(n, row);
        csv += row + lineBreak;
        if (n % 1000 == 999) csv += lineBreak;  // a blank line now and then
    }
    return csv;
}

// Rows decoded on several threads are exactly the rows one thread decodes,
// and a log with any line that needs its warning reads, line by line, as
// on one thread: the same lines logged in the same order, the same rows.
TEST_F(FrSkyParserTest, RowsDecodedOnSeveralThreadsAreTheRowsOfOneThread) {
    struct Case {
        const char* label;
        std::function<void(std::size_t, std::string&)> damage;
        std::string lineBreak;
        std::string before = "";  // the header
    };
    const std::vector<Case> cases = {
        {"every line clean", [](std::size_t, std::string&) {}, "\n"},
        {"CR LF breaks", [](std::size_t, std::string&) {}, "\r\n"},
        {"a byte-order mark", [](std::size_t, std::string&) {}, "\n", "\xEF\xBB\xBF"},
        {"too few cells in a late block",
         [](std::size_t n, std::string& row) {
             if (n == 11000) row = "2024-05-12,10:00:00.000,1";
         },
         "\n"},
        {"a time that does not read",
         [](std::size_t n, std::string& row) {
             if (n == 6000 || n == 6001) row.replace(11, 2, "xx");
         },
         "\n"},
        {"a position that does not read",
         [](std::size_t n, std::string& row) {
             if (n % 2000 == 1999) row.replace(row.find(",54.35") + 1, 5, "north");
         },
         "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.file("Blocks.csv");
        test::writeText(path, c.before + severalBlocksLog(c.damage, 36000.0, c.lineBreak));
        const ReadingOutcome one = readWithWorkers(path, 1);
        ASSERT_EQ(one.error, "");
        ASSERT_EQ(one.sessions.size(), 2u);
        for (unsigned workers : {2u, 4u}) {
            const ReadingOutcome several = readWithWorkers(path, workers);
            EXPECT_EQ(several.error, one.error);
            EXPECT_TRUE(several.lines == one.lines) << workers << " threads";
            EXPECT_TRUE(several.sessions == one.sessions) << workers << " threads";
        }
    }
}

// Rows in the hour a daylight-saving change repeats get the instants one
// thread gives them (the C library resolves such an hour by its previous
// answer), wherever the threads' blocks start.
TEST(FrSkyParallelDecoding, RepeatedLocalHourReadsAsOnOneThread) {
    ScopedTimeZone zone("Europe/Berlin");
    test::TempDir dir;
    std::string csv = "Date,Time,Alt(m)\n";
    // 2024-10-27: 02:00-03:00 local time happens twice.
    for (int n = 0; n < 60000; ++n) {
        csv += "2024-10-27," + timeOfDay(5400.0 + 0.1 * n) + "," + std::to_string(n % 300) + "\n";
    }
    const std::string path = dir.file("Autumn.csv");
    test::writeText(path, csv);
    const ReadingOutcome one = readWithWorkers(path, 1);
    ASSERT_EQ(one.error, "");
    ASSERT_FALSE(one.sessions.empty());
    for (unsigned workers : {2u, 3u, 8u}) {
        const ReadingOutcome several = readWithWorkers(path, workers);
        EXPECT_TRUE(several.lines == one.lines) << workers << " threads";
        EXPECT_TRUE(several.sessions == one.sessions) << workers << " threads";
    }
}

// Read on several threads, a log rewritten in place between the two
// readings is still a clear error, and one replaced still reads as opened.
TEST_F(FrSkyParserTest, FileChangedWhileReadOnSeveralThreadsIsAnError) {
    expectChangesWhileRead(dir.file("Changing.csv"), severalBlocksLog([](std::size_t, std::string&) {}, 36000.0),
                           severalBlocksLog([](std::size_t, std::string&) {}, 40000.0), 4,
                           [](const std::vector<FrSkySession>& sessions) {
                               ASSERT_EQ(sessions.size(), 2u);
                               EXPECT_EQ(sessions[0].records.instant(0).secondsSince1970, kMay12 + 36061.0);
                           });
}

}  // namespace
}  // namespace veltrana
