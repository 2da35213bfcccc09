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
// A run found a few bytes off where the headers' records would begin is
// records only where it has more than three records for each null one: a
// zeroed stretch read from the side passes as null records, a radio writes
// them seldom.
// Pinned both ways by the damage gate (two: shared put-in grows by 31; four:
// shared put-in and taken-out grow).
inline constexpr std::size_t kRecordsPerNull = 3;
// Records that show the session's grid moved by bytes put in or taken out
// mid-flight, the first following the last record read and the second it:
// two, the fewest that show a step of their own, so that the grid is found
// again within the few records between breaks close together.
// Pinned from above by the full damage sweep only: at three the gate's
// counts fall by two, but whole sessions are lost (POST_101 with 6 zeros put
// into session 1's first record loses sessions 2 and 3; POST_454 with 8
// zeros over session 10's end of headers loses it); at a run's length
// synthetic-newer put-in grows.
inline constexpr std::size_t kMovedGridRecords = 2;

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
// the threshold. The block's own layout counts byte by byte, so that the
// rest of a header's layout bears it out wherever damage took a byte or two;
// the blocks behind weigh most, for nothing but a header has them behind it.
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
// Each of the six bytes a block's layout stands by that is a main header's:
// the mark's four where 0xFF, and bytes 4 and 5 (model memory and type) where
// they are a main header's. Damage's (one byte over bytes 3-5) count
// nothing.
inline constexpr int kLayoutByte = 2;
// The newer radios' 0x27 in byte 9, where every one writes it.
inline constexpr int kNewerMark = 3;
// Bytes 4 and 5 a supplemental block's count against: such a block is no
// main header.
// Pinned both ways by TLMHeaderDamage.DamagedHeadersOfRealLogsCostOnlyTheirBytes (POST_124, POST_429, POST_49).
inline constexpr int kSupplementalTypeBytes = -10;
// The least piece of evidence, the scale's unit: a bind byte a radio
// writes, a model name of printable text, the run of blocks behind ending as
// a run of headers ends (an end-of-headers block, or an older radio's last
// block). Each is common enough among records and damage (a byte of 4 or
// less, two printable characters) to weigh only what tips a verdict the
// heavier evidence leaves a point short.
inline constexpr int kPoint = 1;
// Each block behind it, up to two, with a supplemental block's type bytes
// or an end of headers'. A block with a whole mark only (a record's payload
// of 0xFF reads as a mark) lacks those two bytes of the layout, and weighs
// their weight less (HeaderScore::total): that weight pinned above by
// GridResume.OneDamagedRecordMidFlightCostsThatRecordAloneOnEitherRadio,
// below by the table.
inline constexpr int kBlock = 9;
inline constexpr int kBlocksCounted = 2;
// How far the score follows a run of blocks: a radio writes a block per
// sensor kind it logs, a few dozen at most. It bounds the work on a stretch
// of thousands of copied blocks and the reach back from records to the
// headers whose remains stand before them; from 16 to 64 no verdict changes.
inline constexpr std::uint32_t kBlocksScored = 32;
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
// A header stands where its evidence weighs as much as the blocks counted
// behind it: two whole blocks of a run of headers bear a header out alone,
// and whatever else stands at the offset must make up for each one missing.
inline constexpr int kThreshold = kBlocksCounted * kBlock;
}  // namespace weights

// --- A session's clock as its records tell it (see SessionClockEvidence).
// Pinned by TLMSessionClock.RecordsTellTheClockOnlyWhereTheirEvidenceHolds
// unless a line says otherwise. ---
namespace clockEvidence {
// Records weighed at most: a minute and a half of a flight, whose GPS times
// or frames have told long before. Every session whose header lacks the
// newer radios' mark is weighed, so without a bound an older radio's log
// would be read twice over (a quarter slower on a 100 MB one).
inline constexpr std::size_t kMostRecords = 4096;
// A rate is measured over two seconds of GPS time at least, so that the
// fixes' hundredths and the records' lag behind them weigh little: no rate
// so measured in the shared logs votes for the wrong clock, where rates
// from each fix to the next vote wrong up to one time in five (POST_474_2).
// Pinned from above by the row of a fix in two read early; no row fails a
// hundredth below.
inline constexpr std::uint32_t kShortestSpan = 200;
// Rates measured before the GPS time tells, so that a time read wrong is
// outvoted by those around it. Pinned by the rows of five and of four rates.
inline constexpr std::size_t kFewestRates = 5;
// Link records repeating the record before them, for the older radios' habit
// to tell; they must be most of the link records besides (81-100 % of them
// in the shared older logs that repeat at all, at most 1.5 % in the newer).
inline constexpr std::uint32_t kFewestRepeats = 32;
// Steps no longer than kFrameStep before the frames tell.
inline constexpr std::uint64_t kFewestSteps = 96;
// Of all steps between records, the share (per cent) no longer than
// kFrameStep: a log of records written in bursts, or in clusters far apart,
// has no frame (97-100 % in the shared logs whose frames tell).
// Pinned by the rows of one step in eleven and in nine of six frames.
inline constexpr std::uint64_t kShortStepsPercent = 90;
// The share (per cent) of those steps the commonest step holds at most:
// 36-83 % in the shared logs. Above it the records keep a beat no radio
// keeps (a frame is never a whole number of either clock's ticks, and the
// radio's timing wavers by a tick), and what wrote them tells nothing of its
// clock. Pinned by the row of a steady beat of whole ticks.
inline constexpr std::uint64_t kMostBeatPercent = 90;
// The mean of those steps against the frame (per cent): frames lost make it
// longer (by a third at most in the shared logs), by half at most here;
// the clock's own jitter shorter, by a twentieth at most. Pinned by the rows
// of a step a fourteenth under the frame and of frames of 11 ms, two lost
// behind every fifth and every third record.
inline constexpr std::uint64_t kShortestMeanPercent = 95;
inline constexpr std::uint64_t kLongestMeanPercent = 150;
}  // namespace clockEvidence

}  // namespace veltrana::footing
