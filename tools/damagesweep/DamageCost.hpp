#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltrana::sweep {

// The length of one TLM data record, the unit damage is allowed to cost.
inline constexpr std::uint64_t kRecordLength = 20;

// A main header's length, and where in it the model name may begin (it is
// read from byte 12, or from byte 10 where that does not read as one).
inline constexpr std::uint64_t kMainHeaderLength = 36;
inline constexpr std::uint64_t kModelNameFrom = 10;

// Damage as one splice of the log's bytes: `removed` bytes from `at` on
// replaced by `putIn` bytes. Bytes put in take none out, bytes taken out put
// none in, bytes written over take out as many as they put in: every shape
// the sweep makes is one of these, so one offset mapping serves them all.
struct Damage {
    std::uint64_t at = 0;
    std::uint64_t removed = 0;
    std::uint64_t putIn = 0;

    // Where a byte of the undamaged log stands in the damaged one; nothing
    // for a byte the damage took out or wrote over.
    std::optional<std::uint64_t> toDamaged(std::uint64_t undamaged) const;
    // Where a byte of the damaged log stood in the undamaged one; nothing
    // for a byte the damage put there.
    std::optional<std::uint64_t> toUndamaged(std::uint64_t damaged) const;
    // Whether the undamaged record at `offset` is one the damage may cost:
    // it overlaps the bytes taken out or written over. Bytes put in between
    // two records cut into the record on each side of them, bytes put into a
    // record cut into that record alone.
    bool costsUndamagedRecord(std::uint64_t offset) const;
    // Whether a record read at `offset` of the damaged log overlaps what the
    // damage put there, or straddles the place bytes were taken out: such a
    // record may be read without being one of the undamaged log's.
    bool overlapsInDamaged(std::uint64_t offset) const;
};

// What one reading of a log found, reduced to what the cost rule holds
// against another reading: where each record stands and at what session
// time, and each session's place, model name and clock. A record's kind
// and payload are its bytes' and its session's clock's: where the bytes
// are the undamaged log's, only the session can read them otherwise.
struct ReadRecord {
    std::uint64_t offset = 0;
    std::uint32_t sessionTime = 0;
    std::uint32_t session = 0;  // index into ReadLog::sessions
};

struct ReadSession {
    int number = 0;
    std::uint64_t headerOffset = 0;
    std::uint64_t dataStart = 0;
    std::string modelName;
    bool olderClock = false;
    std::size_t recordCount = 0;
};

struct ReadLog {
    std::vector<ReadSession> sessions;
    // In file order.
    std::vector<ReadRecord> records;
    // The first warning or error the reader gave, to show beside a case.
    std::string firstComplaint;
};

// What a damaged reading cost beyond what the damage may: records lost,
// records invented, records read otherwise (at another session time),
// and what happened to whole sessions.
struct Cost {
    std::size_t lost = 0;
    std::size_t invented = 0;
    std::size_t changed = 0;
    // The undamaged sessions (numbers) that lost records, the first few.
    std::vector<int> lostFrom;
    // One short text each: "session 2 lost", "sessions 1+2 merged", ...
    std::vector<std::string> sessionEvents;
    // Of those, sessions lost, merged, split or invented, and sessions whose
    // model name or clock was read otherwise.
    std::size_t sessionsChanged = 0;
    std::size_t headersReadOtherwise = 0;

    bool over() const { return lost > 0 || invented > 0 || changed > 0 || !sessionEvents.empty(); }
    // One line's worth: "lost 4035 (s1); session 1 lost", "" when not over.
    std::string describe() const;
};

// The cost rule. A damaged reading is over when, beside the bytes damaged
// and the one record the damage cuts into on each side, it loses or changes
// a record of the undamaged reading, invents a record that is not one of
// its (records overlapping the damage aside), or changes the sessions: one
// lost, merged into its neighbour or invented (split off), or its model name
// or clock read otherwise (a model name only where the damage missed the
// bytes that hold it). Records are paired by the offset mapping of the
// damage; sessions by the records they share, and where a session has no
// records, by where its headers stand.
Cost judgeDamage(const ReadLog& undamaged, const ReadLog& damaged, const Damage& damage);

}  // namespace veltrana::sweep
