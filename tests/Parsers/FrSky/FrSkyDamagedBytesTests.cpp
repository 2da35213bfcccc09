// Bytes that are not UTF-8 in a FrSky log (a flipped bit, a byte put in,
// an erased block) cost at most the row they stand on, with one warning
// naming the lines; the rest of the log reads as it would undamaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Core/Support/Format.hpp"
#include "Parsers/FrSky/FrSkyDamagedText.hpp"
#include "Parsers/FrSky/FrSkyParserTestSupport.hpp"

namespace veltrana::test {
namespace {
// Its own names: the tests are built several files to a unit.
namespace damaged_bytes {

// 400 rows a second apart, each with an altitude, a current and a flight
// mode the reader does not read; the altitude of row n is n.
std::string damageFixture() {
    std::string csv = "Date,Time,Alt(m),Curr(A),FM\n";
    for (int n = 1; n <= 400; ++n) {
        csv += "2024-05-12," + timeOfDay(36000 + n) + "," + std::to_string(n) + ".5,1" + std::to_string(n % 10) +
               ".25,HOR\n";
    }
    return csv;
}

// Where line `line` (1-based, the header is 1) starts.
std::size_t lineStart(const std::string& text, int line) {
    std::size_t at = 0;
    for (int i = 1; i < line; ++i) at = text.find('\n', at) + 1;
    return at;
}

std::vector<double> altitudes(const std::vector<FrSkySession>& sessions) {
    std::vector<double> out;
    for (const FrSkySession& session : sessions) {
        for (std::size_t i = 0; i < session.records.size(); ++i) {
            const FrSkyRecord r = session.records[i];
            out.push_back(r.gpsAltitude ? *r.gpsAltitude : r.baroAltitude.value_or(-1.0));
        }
    }
    return out;
}

std::vector<double> allAltitudesBut(const std::vector<int>& lost) {
    std::vector<double> out;
    for (int n = 1; n <= 400; ++n) {
        if (std::find(lost.begin(), lost.end(), n + 1) == lost.end()) out.push_back(n + 0.5);
    }
    return out;
}

TEST_F(FrSkyParserTest, DamagedBytesCostAtMostTheirRowTable) {
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        std::vector<int> linesLost;  // whose rows are lost (a line's row is altitude line - 1)
        std::string warning;
    };
    const std::string undamaged = damageFixture();
    // The 4 KiB block from the middle of line 100 holds lines 101 to 197
    // whole: they are erased, and what is left of lines 100 and 198 reads
    // as one line (line 100 of the damaged log).
    const std::size_t erasedFrom = lineStart(undamaged, 100) + 20;
    std::vector<int> erased;
    for (int line = 100; lineStart(undamaged, line) < erasedFrom + 4096; ++line) erased.push_back(line);
    const std::vector<Case> cases{
        {"a flipped high bit in an altitude digit",
         [](std::string& csv) { csv[lineStart(csv, 201) + 24] |= '\x80'; },
         {201},
         "Warning: Bytes that are not UTF-8 text on 1 line(s): 201 (row left out); 1 row(s) left out"},
        {"a flipped high bit in a digit of the time",
         [](std::string& csv) { csv[lineStart(csv, 57) + 15] |= '\x80'; },
         {57},
         "Warning: Bytes that are not UTF-8 text on 1 line(s): 57 (row left out); 1 row(s) left out"},
        {"0xFF put into a current",
         [](std::string& csv) { csv.insert(lineStart(csv, 300) + 30, 1, '\xFF'); },
         {300},
         "Warning: Bytes that are not UTF-8 text on 1 line(s): 300 (row left out); 1 row(s) left out"},
        {"4 KiB erased to 0xFF", [&](std::string& csv) { csv.replace(erasedFrom, 4096, 4096, '\xFF'); }, erased,
         "Warning: Bytes that are not UTF-8 text on 1 line(s): 100 (row left out); 1 row(s) left out"},
        {"a bad byte in the flight mode, a text column not read",
         [](std::string& csv) { csv[csv.find("HOR", lineStart(csv, 120)) + 1] = '\xCF'; },
         {},
         "Warning: Bytes that are not UTF-8 text on 1 line(s): 120 (in columns not read: row kept); 0 row(s) left out"},
        {"a flipped bit in the header's altitude name", [](std::string& csv) { csv[11] |= '\x80'; }, {},
         "Warning: Bytes that are not UTF-8 text on 1 line(s): 1 (the header); 0 row(s) left out"},
        {"0xFF put into the header's date name", [](std::string& csv) { csv.insert(2, 1, '\xFF'); }, {},
         "Warning: Bytes that are not UTF-8 text on 1 line(s): 1 (the header); 0 row(s) left out"},
        {"two damaged rows and a damaged text cell",
         [](std::string& csv) {
             csv[lineStart(csv, 10) + 25] = '\xC3';
             csv[csv.find("HOR", lineStart(csv, 11))] = '\xE2';
             csv[lineStart(csv, 390) + 30] = '\xF0';
         },
         {10, 390},
         "Warning: Bytes that are not UTF-8 text on 3 line(s): 10 (row left out), 11 (in columns not read: row "
         "kept), 390 (row left out); 2 row(s) left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logger->lines.clear();
        std::string csv = undamaged;
        c.damage(csv);
        std::vector<double> expected = allAltitudesBut(c.linesLost);
        EXPECT_EQ(altitudes(read(csv)), expected);
        EXPECT_EQ(logger->countStartingWith(LogCategory::warning, "Warning: Bytes that are not UTF-8"), 1u);
        EXPECT_TRUE(logger->has(LogCategory::warning, c.warning));
        // Whatever the reader says is UTF-8 text.
        for (const auto& [category, message] : logger->lines) {
            EXPECT_EQ(frsky::withReplacementCharacters(message), message) << message;
        }
    }
}

// The header's damaged names: read as the one mapping name they can only
// be, else with U+FFFD, which matches no column.
TEST(FrSkyDamagedText, DamagedHeaderNamesTable) {
    struct Case {
        const char* header;
        const char* line;
    };
    const std::vector<std::string> names{"Date", "Time", "Alt", "Alt(m)", "Curr(A)", "RSSI(dB)", "RSSI", "Date2"};
    const std::vector<Case> cases{
        {"Date,Time,Alt(m)", "Date,Time,Alt(m)"},
        {"D\xE1te,Time,Alt(m)", "Date,Time,Alt(m)"},
        {"Da\xFFte,Time,Alt(m)", "Date,Time,Alt(m)"},
        {"Date,Time,Alt(\xED)", "Date,Time,Alt(m)"},
        {" Curr(\xC1) ,Time", "Curr(A),Time"},
        {"RSSI\xFF,Time", "RSSI,Time"},
        // Date with a byte put in, or Date2 with its last byte changed: no telling.
        {"Date\xFF,Time", "Date\xEF\xBF\xBD,Time"},
        // No name fits.
        {"FM\xFF,Time", "FM\xEF\xBF\xBD,Time"},
        {"Hdg(\xB0),Time", "Hdg(\xEF\xBF\xBD),Time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(frsky::repairedHeaderLine(c.header, names).line, c.line);
    }
}

// Every shared log with one byte damaged, in each of a few places: at most
// the row that byte stands on is lost, and every other row reads as in the
// undamaged log.
TEST(FrSkyDamagedBytesRealLogs, OneDamagedByteCostsAtMostItsRow) {
    VELTRANA_REQUIRE_SHARED(shared);
    ScopedTimeZone zone("UTC");
    TempDir dir;
    auto logger = std::make_shared<FrSkyRecordingLogger>();
    std::size_t damagedLogs = 0;
    for (const std::filesystem::path& path : csvFilesUnder(shared / "realdata" / "frsky")) {
        if (path.parent_path().filename() != "frsky") continue;  // the other folders are not FrSky logs
        const std::string text = readText(path.string());
        std::vector<double> undamaged;
        try {
            FrSkyParser parser(logger, bundledMapping());
            for (const FrSkySession& session : parser.parse(path.string())) {
                for (std::size_t i = 0; i < session.records.size(); ++i) {
                    undamaged.push_back(session.records[i].absoluteTimestamp.secondsSince1970);
                }
            }
        } catch (const std::exception&) {
            continue;  // a log that does not read undamaged has no rows to keep
        }
        const std::size_t header = text.find('\n') + 1;
        for (const double where : {0.25, 0.5, 0.75}) {
            for (const bool inserted : {false, true}) {
                SCOPED_TRACE(path.filename().string() + cformat(" at %.2f", where) + (inserted ? " 0xFF" : " flip"));
                std::string damaged = text;
                const std::size_t at = header + static_cast<std::size_t>((text.size() - header) * where);
                if (damaged[at] == '\n' || damaged[at] == '\r') continue;
                if (inserted) {
                    damaged.insert(at, 1, '\xFF');
                } else {
                    damaged[at] = static_cast<char>(damaged[at] | 0x80);
                }
                const std::string damagedPath = dir.file("damaged.csv");
                writeText(damagedPath, damaged);
                FrSkyParser parser(logger, bundledMapping());
                std::vector<double> kept;
                for (const FrSkySession& session : parser.parse(damagedPath)) {
                    for (std::size_t i = 0; i < session.records.size(); ++i) {
                        kept.push_back(session.records[i].absoluteTimestamp.secondsSince1970);
                    }
                }
                ++damagedLogs;
                ASSERT_LE(kept.size(), undamaged.size());
                EXPECT_GE(kept.size() + 1, undamaged.size());
                // The rows kept are the undamaged log's, in order.
                std::size_t j = 0;
                for (const double t : kept) {
                    while (j < undamaged.size() && undamaged[j] != t) ++j;
                    ASSERT_LT(j, undamaged.size());
                    ++j;
                }
            }
        }
    }
    EXPECT_GT(damagedLogs, 0u);
}

}  // namespace damaged_bytes
}  // namespace
}  // namespace veltrana::test
