// The damage gate: its over counts per set of logs and shape family, the
// file that keeps them, and when a run passes or fails against it.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "DamageCases.hpp"
#include "DamageGate.hpp"
#include "DamageSweep.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticLog.hpp"

namespace veltrana {
namespace {

using sweep::ClassCount;

// Joins the outcome's lines into one text, which the tests search for a piece and print when a
// check fails.
std::string outcomeText(const sweep::GateOutcome& outcome) {
    std::string text;
    for (const std::string& line : outcome.lines) text += line + "\n";
    return text;
}

// Each row sets one measured run against the same three recorded classes, a class being a set of
// logs together with a shape family. The verdict and the lowerable flag are checked separately
// because they are independent: where one class fell and another grew, the run fails and yet the
// file can be lowered.
TEST(DamageGate, FailsWhereAClassGrewOrIsNewAndPassesWhereOneFell) {
    struct Case {
        const char* name;
        std::vector<ClassCount> measured;
        // Kept apart from the measured counts so that a class missing from a set that was swept (a
        // failure) can be told from a set that was not swept at all (passed over).
        std::vector<std::string> setsSwept;
        bool passes;
        bool lowerable;
        std::vector<std::string> failed;  // "set family"
        std::string says;                 // a piece of the lines, empty for no lines at all
    };
    // The two numbers are cases and over counts: 100 cases, 10 of them over. Only the over count
    // decides growth, so the last row passes with 120 cases and still 10 over.
    const std::vector<ClassCount> recorded{{"shared", "put-in", 100, 10},
                                           {"shared", "sector-wiped", 40, 4},
                                           {"synthetic-newer", "put-in", 50, 5}};
    const std::vector<std::string> both{"shared", "synthetic-newer"};
    const std::vector<Case> cases{
        {"the same counts", recorded, both, true, false, {}, ""},
        {"a count grew",
         {{"shared", "put-in", 100, 12}, {"shared", "sector-wiped", 40, 4}, {"synthetic-newer", "put-in", 50, 5}},
         both, false, false, {"shared put-in"}, "shared put-in: 12 over, the file has 10 (grew by 2)"},
        {"a count fell",
         {{"shared", "put-in", 100, 10}, {"shared", "sector-wiped", 40, 1}, {"synthetic-newer", "put-in", 50, 5}},
         both, true, true, {}, "shared sector-wiped: 1 over, the file has 4: the file can be lowered"},
        {"one fell and another grew",
         {{"shared", "put-in", 100, 9}, {"shared", "sector-wiped", 40, 4}, {"synthetic-newer", "put-in", 50, 6}},
         both, false, true, {"synthetic-newer put-in"}, "synthetic-newer put-in: 6 over, the file has 5 (grew by 1)"},
        {"a class the file lacks, even at nought",
         {{"shared", "put-in", 100, 10}, {"shared", "sector-wiped", 40, 4}, {"synthetic-newer", "put-in", 50, 5},
          {"synthetic-older", "put-in", 50, 0}},
         {"shared", "synthetic-newer", "synthetic-older"}, false, false, {"synthetic-older put-in"},
         "synthetic-older put-in: a class the file does not have, 0 over of 50"},
        {"a class of a set swept gone from the run",
         {{"shared", "put-in", 100, 10}, {"synthetic-newer", "put-in", 50, 5}}, both, false, false,
         {"shared sector-wiped"}, "shared sector-wiped: in the file but no longer swept"},
        {"the shared logs absent", {{"synthetic-newer", "put-in", 50, 5}}, {"synthetic-newer"}, true, false, {},
         "shared: not swept, its 2 classes in the file passed over"},
        {"other cases, the same over counts",
         {{"shared", "put-in", 120, 10}, {"shared", "sector-wiped", 40, 4}, {"synthetic-newer", "put-in", 50, 5}},
         both, true, false, {}, "shared put-in: 120 cases, the file has 100"},
    };
    for (const Case& c : cases) {
        const sweep::GateOutcome outcome = sweep::compareCounts(recorded, c.measured, c.setsSwept);
        EXPECT_EQ(outcome.passed, c.passes) << c.name;
        EXPECT_EQ(outcome.lowerable, c.lowerable) << c.name;
        std::vector<std::string> failed;
        for (const auto& [set, family] : outcome.failed) failed.push_back(set + " " + family);
        // The whole list is compared in order, so a class wrongly reported as failed breaks the
        // row just as a missing one does.
        EXPECT_EQ(failed, c.failed) << c.name;
        // A run that matches the file must say nothing, so here any line is an error; the other
        // rows look for one piece and allow further lines.
        if (c.says.empty()) {
            EXPECT_TRUE(outcome.lines.empty()) << c.name << ": " << outcomeText(outcome);
        } else {
            EXPECT_TRUE(test::contains(outcomeText(outcome), c.says)) << c.name << ": " << outcomeText(outcome);
        }
    }
}

// Compares all four fields in order. Passing both ends to std::equal makes lists of different
// lengths unequal instead of reading past the shorter one.
bool sameCounts(const std::vector<ClassCount>& a, const std::vector<ClassCount>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ClassCount& x, const ClassCount& y) {
        return x.set == y.set && x.family == y.family && x.cases == y.cases && x.over == y.over;
    });
}

TEST(DamageGate, CountsFileReadsBackWhatWasWrittenAndNamesALineItCannotRead) {
    // The last class has no over counts, so the round trip also shows that a zero is written and
    // read back rather than dropped.
    const std::vector<ClassCount> counts{{"shared", "put-in", 16210, 2645}, {"shared", "first-4K-wiped", 46, 10},
                                         {"synthetic-newer", "sector-wiped", 76, 0}};
    const std::string text = sweep::countsText(counts);
    EXPECT_TRUE(sameCounts(sweep::parseCounts(text), counts)) << text;
    // The written text must carry the options that renew the file.
    EXPECT_TRUE(test::contains(text, "--gate tests/damage-sweep-counts.txt --update")) << text;

    // One number too few, one too many, and a word where a number belongs.
    for (const std::string bad : {"shared put-in 10\n", "shared put-in 10 2 7\n", "shared put-in ten 2\n"}) {
        try {
            // The heading and the blank line come first, so the bad line is the third: the error
            // must count skipped lines too, or its number would not match the file.
            sweep::parseCounts("# set family cases over\n\n" + bad);
            ADD_FAILURE() << "read: " << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(test::contains(e.what(), "line 3")) << e.what();
        }
    }
}

// Updating replaces the classes of the sets that were swept and leaves the others as recorded, so
// a run without the shared logs does not wipe their counts.
TEST(DamageGate, UpdateKeepsTheFileCountsOfASetNotSwept) {
    const std::vector<ClassCount> recorded{{"shared", "put-in", 100, 10}, {"synthetic-newer", "put-in", 50, 5}};
    const std::vector<ClassCount> measured{{"synthetic-newer", "put-in", 50, 3},
                                           {"synthetic-newer", "sector-wiped", 8, 1}};
    // Only synthetic-newer was swept: its put-in goes from 5 over to 3 and its new class is added,
    // while the shared entry stays at 10 over.
    EXPECT_TRUE(sameCounts(sweep::updatedCounts(recorded, measured, {"synthetic-newer"}),
                           {{"shared", "put-in", 100, 10}, measured[0], measured[1]}));
    // With shared named as swept but nothing measured for it, its recorded class goes and just the
    // measured counts remain.
    EXPECT_TRUE(sameCounts(sweep::updatedCounts(recorded, measured, {"shared", "synthetic-newer"}), measured));
}

// A log's cases are its own and each verdict is its case's: the counts of
// a sweep do not hang on how many threads judged it.
TEST(DamageGate, CountsAreTheSameOnAnyNumberOfThreads) {
    const test::TempDir dir;
    const std::string path = dir.file("two.TLM");
    synth::writeTLM(path, {synth::simpleSession("Alpha", 100, 60), synth::simpleSession("Beta", 900, 60)});
    sweep::SweepOptions options;
    options.plan.shapesPerPlace = 1;
    options.plan.randomPlaces = 40;
    options.progress = false;
    std::vector<std::vector<ClassCount>> counts;
    // The same log and plan are judged by one thread and then by four; only the number of jobs
    // changes between the runs.
    for (const unsigned jobs : {1u, 4u}) {
        options.jobs = jobs;
        const std::vector<sweep::SweptLog> swept = sweep::sweepLogs({{path, "set"}}, options, stdout);
        ASSERT_EQ(swept.size(), 1u);
        counts.push_back(sweep::countClasses(swept));
    }
    EXPECT_TRUE(sameCounts(counts[0], counts[1]));
    // Two empty lists would also compare equal, and front() below needs an entry.
    ASSERT_FALSE(counts[0].empty());
    EXPECT_EQ(counts[0].front().family, "put-in");
    // Makes sure the sector family really had cases, so that the agreement above covers it as
    // well.
    const bool hasSectors = std::any_of(counts[0].begin(), counts[0].end(),
                                        [](const ClassCount& c) { return c.family == "sector-wiped" && c.cases > 0; });
    EXPECT_TRUE(hasSectors);
}

// Sectors are swept over each sampled session's headers and first records,
// zeroed and erased, aligned and whole but at the log's end.
TEST(DamageGate, SectorsCoverEachSampledSessionsHeadersAndFirstRecords) {
    const test::TempDir dir;
    const std::string path = dir.file("sectors.TLM");
    synth::writeTLM(path, {synth::simpleSession("Alpha", 100, 60), synth::simpleSession("Beta", 900, 60)});
    const std::vector<std::uint8_t> log = test::readBytes(path);
    const sweep::ReadLog undamaged = sweep::readLog(path);
    ASSERT_EQ(undamaged.sessions.size(), 2u);
    sweep::SweepPlan plan;
    // Leaves out the randomly placed sectors, so the cases checked below come from the sessions'
    // own places.
    plan.randomSectors = 0;
    const std::vector<sweep::DamageCase> cases = sweep::casesFor(log, undamaged, plan);
    std::vector<std::uint64_t> zeroed, erased;
    for (const sweep::DamageCase& c : cases) {
        if (c.family != sweep::Family::sectorWiped) continue;
        EXPECT_EQ(c.at % sweep::kSectorSize, 0u);
        const sweep::Damage splice = sweep::spliceOf(c, log.size());
        // A sector reaching past the end is cut there: with sectors of 512 bytes, a log of 1300
        // bytes loses only 276 at offset 1024.
        EXPECT_EQ(splice.removed, std::min<std::uint64_t>(sweep::kSectorSize, log.size() - c.at));
        // As many bytes go in as come out, so a wiped sector never shifts the bytes behind it.
        EXPECT_EQ(splice.putIn, splice.removed);
        (c.fill == sweep::Fill::zeros ? zeroed : erased).push_back(c.at);
    }
    // Every sector wiped with zeros must also be wiped as erased, in the same order; the checks
    // below therefore need only look at one list.
    EXPECT_EQ(zeroed, erased);
    for (const sweep::ReadSession& session : undamaged.sessions) {
        // Records take 20 bytes, so dataStart + 39 is the last byte of the second record; it may
        // lie in a later sector than the first.
        for (const std::uint64_t at : {session.headerOffset, session.dataStart, session.dataStart + 39}) {
            // Integer division rounds down to the start of the sector: offset 700 becomes 512.
            const std::uint64_t sector = at / sweep::kSectorSize * sweep::kSectorSize;
            // Exactly one, although a header and its first records often share a sector: places
            // that fall in the same sector must not give the case twice.
            EXPECT_EQ(std::count(zeroed.begin(), zeroed.end(), sector), 1) << "session " << session.number << " @" << at;
        }
    }
    std::vector<std::uint8_t> damaged;
    const sweep::DamageCase erasedSector{.at = 512, .family = sweep::Family::sectorWiped, .fill = sweep::Fill::erased};
    sweep::applyDamage(erasedSector, log, damaged);
    // Must hold before the iterator ranges below, which assume that both logs have the same
    // length.
    ASSERT_EQ(damaged.size(), log.size());
    // Erased means filled with 0xFF. The sector at 512 ends before 1024, and from there on the log
    // must be unchanged.
    EXPECT_TRUE(std::all_of(damaged.begin() + 512, damaged.begin() + 1024, [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::equal(damaged.begin() + 1024, damaged.end(), log.begin() + 1024));
    EXPECT_EQ(sweep::shapeText(erasedSector), "sector erased");
}

}  // namespace
}  // namespace veltrana
