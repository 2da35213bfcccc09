// The damage sweep's cost rule: where an undamaged log's bytes stand once
// damaged, which records the damage may cost, and when a damaged reading
// costs more than that.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DamageCases.hpp"
#include "DamageCost.hpp"
#include "DamageSweep.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticLog.hpp"

namespace veltrana {
namespace {

using sweep::Damage;
using sweep::ReadLog;

TEST(DamageSweep, OffsetsMapThroughTheShiftOfBytesPutInOrTakenOut) {
    struct Case {
        const char* name;
        Damage damage;
        std::uint64_t undamaged;
        std::optional<std::uint64_t> damaged;
    };
    const std::vector<Case> cases{
        {"before bytes put in", {100, 0, 3}, 99, 99},
        {"at bytes put in: behind them", {100, 0, 3}, 100, 103},
        {"inside bytes taken out", {100, 4, 0}, 101, std::nullopt},
        {"behind bytes taken out", {100, 4, 0}, 104, 100},
        {"inside bytes written over", {100, 2, 2}, 101, std::nullopt},
        {"behind bytes written over", {100, 2, 2}, 102, 102},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.damage.toDamaged(c.undamaged), c.damaged) << c.name;
        if (c.damaged) {
            EXPECT_EQ(c.damage.toUndamaged(*c.damaged), c.undamaged) << c.name;
        }
    }
    EXPECT_EQ(Damage({100, 0, 3}).toUndamaged(101), std::nullopt) << "a byte put in stood nowhere";
}

TEST(DamageSweep, DamageCostsTheRecordsItCutsIntoAndNoOther) {
    struct Case {
        const char* name;
        Damage damage;
        std::uint64_t record;
        bool costs;
    };
    const std::vector<Case> cases{
        {"bytes put into a record", {90, 0, 3}, 80, true},
        {"the record behind it", {90, 0, 3}, 100, false},
        {"bytes put in on a boundary: the record before", {100, 0, 3}, 80, true},
        {"bytes put in on a boundary: the record behind", {100, 0, 3}, 100, true},
        {"two records before them", {100, 0, 3}, 60, false},
        {"bytes taken out from a boundary: the record before", {100, 4, 0}, 80, false},
        {"bytes taken out: the record they start", {100, 4, 0}, 100, true},
        {"bytes taken out: the record they end in", {110, 20, 0}, 120, true},
        {"a bit flipped in a record's last byte", {119, 1, 1}, 100, true},
        {"the record after that bit", {119, 1, 1}, 120, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.damage.costsUndamagedRecord(c.record), c.costs) << c.name;
}

// Two sessions as a reading finds them: a main header and an end of headers
// each, ten records behind each, one after another.
ReadLog sweptPairOfSessions() {
    ReadLog log;
    log.sessions = {{1, 0, 72, "Alpha", false, 10}, {2, 272, 344, "Beta", false, 10}};
    for (std::uint32_t s = 0; s < 2; ++s) {
        for (std::uint64_t k = 0; k < 10; ++k) {
            log.records.push_back({log.sessions[s].dataStart + 20 * k, static_cast<std::uint32_t>(100 + 10 * k), s});
        }
    }
    return log;
}

// What a reader that costs nothing beyond the damaged bytes reads: every
// record the damage missed, where the damage moved it.
ReadLog readAsDamaged(const ReadLog& undamaged, const Damage& damage) {
    ReadLog read = undamaged;
    read.records.clear();
    for (const sweep::ReadRecord& record : undamaged.records) {
        if (damage.costsUndamagedRecord(record.offset)) continue;
        read.records.push_back(record);
        read.records.back().offset = *damage.toDamaged(record.offset);
    }
    for (sweep::ReadSession& session : read.sessions) {
        // A header among bytes written over is read where it stood.
        const std::uint64_t inPlace = damage.removed == damage.putIn ? session.headerOffset : damage.at;
        session.headerOffset = damage.toDamaged(session.headerOffset).value_or(inPlace);
        session.dataStart = damage.toDamaged(session.dataStart).value_or(damage.at);
    }
    return read;
}

void dropRecordAt(ReadLog& read, std::uint64_t offset) {
    std::erase_if(read.records, [offset](const sweep::ReadRecord& r) { return r.offset == offset; });
}

void mergeSecondSession(ReadLog& read) {
    read.sessions.erase(read.sessions.begin() + 1);
    for (sweep::ReadRecord& record : read.records) record.session = 0;
}

TEST(DamageSweep, ReadingIsOverWhenItCostsMoreThanTheDamagedBytes) {
    struct Case {
        const char* name;
        Damage damage;
        std::function<void(ReadLog&)> edit;
        std::string says;  // empty: not over
    };
    const std::vector<Case> cases{
        {"only the record cut into is lost", {120, 0, 3}, [](ReadLog&) {}, ""},
        {"the record behind it lost as well", {120, 0, 3}, [](ReadLog& r) { dropRecordAt(r, 135); }, "lost 1 (s1)"},
        {"a record read off the grid inside the damage", {120, 0, 3},
         [](ReadLog& r) { r.records.insert(r.records.begin() + 2, {115, 7, 0}); }, ""},
        {"a record read off the grid away from it", {120, 0, 3},
         [](ReadLog& r) { r.records.insert(r.records.begin() + 8, {250, 7, 0}); }, "invented 1"},
        {"a record beside the damage at another time", {120, 0, 3},
         [](ReadLog& r) { r.records[1].sessionTime = 999; }, "changed 1"},
        {"the damaged record at another time", {112, 1, 1}, [](ReadLog& r) { r.records.insert(r.records.begin() + 2, {112, 3, 0}); },
         ""},
        {"two sessions read as one", {300, 4, 4}, mergeSecondSession, "sessions 1+2 merged"},
        {"a session lost whole", {272, 36, 0},
         [](ReadLog& r) {
             r.sessions.pop_back();
             std::erase_if(r.records, [](const sweep::ReadRecord& x) { return x.session == 1; });
         },
         "lost 10 (s2); session 2 lost"},
        {"a model name read otherwise beside its bytes", {276, 1, 1},
         [](ReadLog& r) { r.sessions[1].modelName = "Unknown"; }, "session 2 model 'Beta' -> 'Unknown'"},
        {"a model name read otherwise where damage fell on it", {286, 1, 1},
         [](ReadLog& r) { r.sessions[1].modelName = "Bet"; }, ""},
        {"a clock read otherwise", {290, 0, 5}, [](ReadLog& r) { r.sessions[1].olderClock = true; },
         "session 2 clock newer->older"},
    };
    const ReadLog undamaged = sweptPairOfSessions();
    for (const Case& c : cases) {
        ReadLog damaged = readAsDamaged(undamaged, c.damage);
        c.edit(damaged);
        const sweep::Cost cost = sweep::judgeDamage(undamaged, damaged, c.damage);
        EXPECT_EQ(cost.over(), !c.says.empty()) << c.name;
        EXPECT_EQ(cost.describe(), c.says) << c.name;
    }
}

TEST(DamageSweep, SessionSplitOrWithoutRecordsIsKnownByItsHeaders) {
    // A first session of headers alone, as a radio switched on and off
    // leaves: it has no records to know it by.
    ReadLog undamaged;
    undamaged.sessions = {{1, 0, 72, "Alpha", false, 0}, {2, 72, 144, "Alpha", false, 10},
                          {3, 344, 416, "Beta", false, 10}};
    for (std::uint32_t s = 1; s < 3; ++s) {
        for (std::uint64_t k = 0; k < 10; ++k) {
            undamaged.records.push_back(
                {undamaged.sessions[s].dataStart + 20 * k, static_cast<std::uint32_t>(100 + 10 * k), s});
        }
    }
    const Damage headerByte{5, 1, 1};
    EXPECT_FALSE(sweep::judgeDamage(undamaged, readAsDamaged(undamaged, headerByte), headerByte).over());
    // Bytes written over the last byte of that session's headers and the
    // first of the next one's mark: the next header, read where it stood,
    // is still its own, not a second one of the first session's.
    const Damage acrossHeaders{71, 2, 2};
    EXPECT_FALSE(sweep::judgeDamage(undamaged, readAsDamaged(undamaged, acrossHeaders), acrossHeaders).over());

    ReadLog withoutIt = readAsDamaged(undamaged, headerByte);
    withoutIt.sessions.erase(withoutIt.sessions.begin());
    for (sweep::ReadRecord& record : withoutIt.records) --record.session;
    EXPECT_EQ(sweep::judgeDamage(undamaged, withoutIt, headerByte).describe(), "session 1 lost");

    // A session opened without a header inside another's records.
    const Damage recordByte{205, 1, 1};
    ReadLog split = readAsDamaged(undamaged, recordByte);
    split.sessions.insert(split.sessions.begin() + 2, {3, 224, 224, "Unknown", false, 6});
    split.sessions[3].number = 4;
    for (sweep::ReadRecord& record : split.records) {
        if (record.session == 2 || (record.session == 1 && record.offset >= 224)) ++record.session;
    }
    EXPECT_EQ(sweep::judgeDamage(undamaged, split, recordByte).describe(), "session 2 split in 2");
}

// Every shape the sweep makes puts each byte it left where the mapping
// says, and a reading of an undamaged copy, or of one whose damage a record
// payload's bit, costs nothing.
TEST(DamageSweep, ShapesMoveTheBytesTheWayTheMappingSays) {
    const test::TempDir dir;
    const std::string path = dir.file("log.TLM");
    synth::writeTLM(path, {synth::simpleSession("Alpha", 100, 40), synth::simpleSession("Beta", 900, 40)});
    const std::vector<std::uint8_t> log = test::readBytes(path);
    const ReadLog undamaged = sweep::readLog(path);
    ASSERT_EQ(undamaged.sessions.size(), 2u);
    const std::vector<sweep::DamageCase> cases = sweep::casesFor(log, undamaged, sweep::SweepPlan{});
    ASSERT_GT(cases.size(), 1000u);
    std::vector<std::uint8_t> damaged;
    for (std::size_t c = 0; c < cases.size(); c += 97) {
        sweep::applyDamage(cases[c], log, damaged);
        const Damage splice = sweep::spliceOf(cases[c], log.size());
        ASSERT_EQ(damaged.size(), log.size() - splice.removed + splice.putIn) << sweep::shapeText(cases[c]);
        for (std::uint64_t b = 0; b < log.size(); ++b) {
            const auto to = splice.toDamaged(b);
            if (to) {
                ASSERT_EQ(damaged[*to], log[b]) << sweep::shapeText(cases[c]) << " at " << cases[c].at;
            }
        }
    }
    const Damage none{0, 0, 0};
    EXPECT_FALSE(sweep::judgeDamage(undamaged, sweep::readLog(path), none).over());
    // A bit of the tenth record's payload.
    const sweep::DamageCase payloadBit{.at = undamaged.records[9].offset + 10, .length = 2,
                                       .family = sweep::Family::bitFlipped};
    sweep::applyDamage(payloadBit, log, damaged);
    synth::writeBytes(path, damaged);
    EXPECT_EQ(sweep::judgeDamage(undamaged, sweep::readLog(path), sweep::spliceOf(payloadBit, log.size())).describe(),
              "");
}

}  // namespace
}  // namespace veltrana
