#pragma once

// Every bound and weight by which the TLM reader tells records and headers
// from damage, in one place: each with why it has its value and, where one
// does, the test whose rows fail when it moves a step either way. The damage
// gate (tests/damage-sweep-counts.txt) holds them all besides: a step that
// costs the sweep records fails CI there. Sizes of the format itself (a
// record's 20 bytes, a block's 36) live with the format, not here.

#include <cstddef>
#include <cstdint>

#include "Parsers/TLM/Session.hpp"
#include "Parsers/TLM/TLMRecord.hpp"

namespace veltrana::footing {

// --- One record following another, in ticks of either generation, each
// asked only through follows() ---

// How far a record's time may lag the one before it (a sensor's record
// written after a later one: a GPS status behind the next location).
inline constexpr std::uint32_t kLag = 1u << 8;
// The step neighbours take without their own neighbours asked (ten seconds
// and more, a receiver out of reach, are borne out by the records behind).
inline constexpr std::uint32_t kUsualStep = 1u << 10;
// The largest step between neighbours inside a run of records: a record read
// a few bytes off its place has its kind byte among the high bits of its
// time, far beyond it.
inline constexpr std::uint32_t kLargestStep = 1u << 16;
// The largest jump from the last record before a break to the first behind
// it: a stretch written over may hide hours.
// Pinned by FootingScore.OneRecordFollowsAnother and RecordsRunOnForTheRunLength.
inline constexpr std::uint32_t kLargestJump = 1u << 22;
// A few frames of either radio (one or two ticks at the newer radios' clock,
// six at the older ones'): records that close apart were written frame after
// frame, without a pause. A session start that close behind the record
// before it does not start the clock again, for a radio that starts its
// clock writes the start after a pause; it is another record whose kind a
// flipped bit made a session start's (0x7E and 0x7C are a bit apart). The
// frames a session's records stand apart are told from such steps only
// (SessionClockEvidence).
// Pinned by GridResume.ASessionStartOnTheHeelsOfTheRecordBeforeLeavesTheClockAlone (32 and 33 ticks)
// and TLMSessionClock.RecordsTellTheClockOnlyWhereTheirEvidenceHolds (steps of six frames).
inline constexpr std::uint32_t kFrameStep = 1u << 5;
// No bound ahead: a record not behind the one before by more than the lag.
inline constexpr std::uint32_t kAnyStep = 0xFFFFFFFFu;
// The bytes of a record's four of time that must be a neighbour's for the
// record to be one whose time alone damage wore (a flipped bit, or up to
// three bytes written over), and that must be left before a break for the
// record cut there to show its time begun as a neighbour's: a time's top
// byte is its neighbours' for minutes on end, so one byte left tells where
// the record stood.
// Pinned by the damage gate (shared written-over, 23 more over at two bytes).
inline constexpr std::size_t kTimeBytesKept = 1;

// --- Runs of records ---

// Whole records that follow one another to show records standing at an
// offset: misaligned bytes pass the kind and time checks of one record now
// and then, of eight almost never. Also how many of a run's first records a
// run found behind a break may leave behind it (a null record among them).
// Pinned by FootingScore.RecordsRunOnForTheRunLength.
inline constexpr std::size_t kRunLength = 8;
// Records before a break that tell which kinds the session has.
// Pinned by FootingScore.TrailTakesItsRecordsKinds.
inline constexpr std::size_t kTrailRecords = 256;
// Records that must run on among themselves, none following the records
// before a break, to be a session whose header the break took: a flight of a
// few seconds, eight runs long. Bytes that only look like records never run
// on so long.
// Pinned by TLMHeaderDamage.DamagedHeadersOfRealLogsCostOnlyTheirBytes (POST_610's first sector).
inline constexpr std::size_t kHeaderlessRun = 8 * kRunLength;

// --- What damage does to a card and to a run of headers ---

// What a card loses at once: a sector of 512 bytes, or a page of several
// (4 KiB, eight). A stretch of one byte over whole aligned sectors, with
// fewer than two records' worth of that byte either side (the bytes of the
// records it met), is such a wipe, not bytes put in.
// Pinned by TLMHeaderDamage.DamagedHeadersOfRealLogsCostOnlyTheirBytes: the sector by the
// sectors over later main headers and, from below, POST_24's 272 zeros put in over half a
// sector; the slack by POST_49's 4 KiB page zeroed and POST_24's 553 zeros put in.
inline constexpr std::uint64_t kSector = 512;
inline constexpr std::uint64_t kWipeSlack = 2 * TLMRecord::kSize;
// How far into filler the bytes are read: a header block starting or ending
// in the filler's byte lies within it.
// Pinned by TLMParser.AFillerTailIsLeftUnreadWithAWarning (one byte more).
inline constexpr std::uint64_t kFillerMargin = MainHeader::kSize - 1;
// How far from its place a block, a mark, a record or the records behind a
// run of headers stand where a few bytes were put in or taken out near them.
// Pinned by TLMFooting.DamageOfAnyLengthByteOrPlaceCostsOnlyTheRecordsItCovers (one byte less)
// and FootingScore.VerdictsOfTheScorersTable (one byte more).
inline constexpr std::uint64_t kMostBytesMoved = 3;
// Where a whole supplemental block or end of headers that bytes put in or
// taken out ahead of it moved may stand: behind its place by as much as a
// session's headers may have moved in all (what the session's record of it
// holds), before it by less than a block's bytes behind its mark (taken out
// further, the block before is lost).
// Pinned by TLMHeaderDamage.DamagedHeadersOfRealLogsCostOnlyTheirBytes (127 bytes put in;
// the least before it, from below, by POST_113's 4 erased bytes put into an end of headers:
// no case was found that a byte more costs).
inline constexpr std::uint64_t kMostBlockPutIn = Session::kMostMoved;
inline constexpr std::uint64_t kMostBlockTakenOut = MainHeader::kSize - 4;
// A model name has two characters or more: a lone printable byte is as
// likely a stray value as a name.
// Pinned by TLMHeaderDamage.DamagedHeadersOfRealLogsCostOnlyTheirBytes (POST_454's zeros over bytes 3-10).
inline constexpr std::size_t kShortestName = 2;

// --- The header score: the evidence that a main header stands at an
// offset, each piece worth its weight; a header stands where the sum reaches
// the threshold. A worn mark costs only its worn bytes, so that the rest of a
// header's layout bears it out wherever damage took a byte or two; the
// blocks behind weigh most, for nothing but a header has them behind it.
// Two things weigh nothing, for they rule a header out whatever the sum
// (HeaderScore::reaches): an end of headers' 0x17 in byte 5, where a main
// header has its model's type (pinned by
// TLMHeaderDamage.DamagedHeadersOfRealLogsCostOnlyTheirBytes, POST_454's end
// of headers), and a mark 1-3 bytes off where the records begin, where the
// header's own mark is not four 0xFF bytes between others: the header read
// off its place, its neighbours' marks off theirs.
// Every weight but kBlocksScored is pinned both ways by
// FootingScore.VerdictsOfTheScorersTable unless its line says otherwise: a
// step either way fails a row of it (and most steps other tests besides). ---
namespace weights {
// Each of the mark's four bytes that is 0xFF.
inline constexpr int kMarkByte = 2;
// The newer radios' 0x27 in byte 9, where every one writes it.
inline constexpr int kNewerMark = 3;
// Bytes 4 and 5 a main header's (model memory and type); damage's (one byte
// over bytes 3-5) count nothing; a supplemental block's count against: such
// a block is no main header.
inline constexpr int kTypeBytes = 4;
// Pinned both ways by TLMHeaderDamage.DamagedHeadersOfRealLogsCostOnlyTheirBytes (POST_124, POST_429, POST_49).
inline constexpr int kSupplementalTypeBytes = -10;
// A bind byte a radio writes; a model name of printable text.
inline constexpr int kBind = 1;
inline constexpr int kName = 1;
// Each block behind it, up to two: one with a supplemental block's type
// bytes or an end of headers', or one with a whole mark only (a record's
// payload of 0xFF reads as a mark).
inline constexpr int kBlock = 9;
// Pinned above by GridResume.OneDamagedRecordMidFlightCostsThatRecordAloneOnEitherRadio,
// below by the table.
inline constexpr int kMarkedBlock = 5;
inline constexpr int kBlocksCounted = 2;
// How far the score follows a run of blocks: a radio writes a block per
// sensor kind it logs, a few dozen at most. It bounds the work on a stretch
// of thousands of copied blocks and the reach back from records to the
// headers whose remains stand before them; from 16 to 64 no verdict changes.
inline constexpr std::uint32_t kBlocksScored = 32;
// The run of headers ends (an end-of-headers block, or an older radio's last
// block).
inline constexpr int kEndOfHeaders = 1;
// Behind a header without blocks: the end of the bytes, a header, records
// that run on from there (or from the next record), or a wiped sector. A run
// holding a block whose mark damage from the block before took owes them
// instead: what follows must bear the block out, and where it does not, the
// run loses as much (owed less, such a run among records opens a session:
// TLMFooting.ARecordShapedAsTheEndOfHeadersAmongRecordsOpensNoSession).
inline constexpr int kRecordsBehind = 3;
// The blocks behind found a few bytes off their places (bytes put in or
// taken out among them): weaker than blocks right in place, where a header
// read a few bytes early or late finds them moved. Pinned from above by
// GridResume.OneDamagedRecordMidFlightCostsThatRecordAloneOnEitherRadio; no
// test nor gate class was found that a point less costs.
inline constexpr int kBlocksMoved = -3;
inline constexpr int kThreshold = 18;
}  // namespace weights

// --- A session's clock as its records tell it (see SessionClockEvidence).
// Pinned by TLMSessionClock.RecordsTellTheClockOnlyWhereTheirEvidenceHolds
// unless a line says otherwise. ---
namespace clockEvidence {
// Records weighed at most: a minute and a half of a flight, whose GPS times
// or frames have told long before.
inline constexpr std::size_t kMostRecords = 4096;
// A rate is measured over two seconds of GPS time at least, so that the
// fixes' hundredths and the records' lag behind them weigh little; over a
// minute at most, so that a fix the receiver lost for long does not stand
// for one.
inline constexpr std::uint32_t kShortestSpan = 200;
inline constexpr std::uint32_t kLongestSpan = 6000;
// Rates measured before the GPS time tells.
inline constexpr std::size_t kFewestRates = 5;
// Link records repeating the record before them, for the older radios' habit
// to tell; they must be a quarter of all link records besides.
inline constexpr std::uint32_t kFewestRepeats = 32;
// Steps between records before the frames tell, nine in ten of them no
// longer than kFrameStep: a log of records written in bursts has no frame. The commonest step holds
// 39-83 % of them in the shared logs: below seven in twenty there is no frame
// to tell; above nine in ten the records keep a beat no radio keeps (a frame
// is never a whole number of either clock's ticks, and the radio's timing
// wavers by a tick), and what wrote them tells nothing of its clock.
inline constexpr std::uint32_t kFewestSteps = 96;
}  // namespace clockEvidence

}  // namespace veltrana::footing
