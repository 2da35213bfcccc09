#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Support/OwnPagesAllocator.hpp"
#include "Parsers/TLM/FootingEvidence.hpp"

namespace veltrana {

// The search for a TLM log's sessions: it walks the bytes once, opens a
// session at every whole header, passes over the records that follow one
// another, and where they break (filler, a stray block, bytes put in or
// taken out, a header's remains) finds its footing again at the next whole
// header or record boundary the evidence bears out. Its state lives here
// while it walks; what it found is handed to the reader at the end.
class FootingSearch : public FootingEvidence {
public:
    // Grown by doubling while the sessions are found, to megabytes on a log
    // of tens of thousands of headers: each block is pages of its own, so
    // the outgrown ones go back to the system at once instead of staying
    // resident in the reading thread's heap under everything that follows.
    using SessionList = std::vector<Session, OwnPagesAllocator<Session>>;
    using Stretches = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

    // What the reader lends the search: where its lines go, and whether it
    // may go on (false once filler turns up in a log whose filler was not
    // looked for first: the search then starts again stepping over it).
    struct Host {
        std::function<void(const std::string&, LogCategory)> log;
        std::function<bool(LogCategory)> wants;
        std::function<bool()> mayGoOn;
    };
    // What the search found besides the sessions.
    struct Found {
        // Where each session's records end in the file: at the next
        // session's headers unless filler or a break ends them first.
        std::vector<std::uint64_t, OwnPagesAllocator<std::uint64_t>> dataEnds;
        // The stretches skipped inside a session's records, [from, to) in
        // the file, from the end of a record to the start of the next: to
        // be taken out of the bytes held.
        Stretches gaps;
        // Every stretch skipped, [from, to) in the file, for its warning.
        Stretches skipped;
    };

    FootingSearch(const HeldBytes& bytes, const std::vector<FillerRun>& filler, SessionList& sessions,
                  std::set<SessionModel>& models, Host host)
        : FootingEvidence(bytes, filler), sessions_(sessions), models_(models), host_(std::move(host)) {}

    // Scans to the bytes' end, whatever they hold; filler is stepped over.
    // Whether the search went to the end: false when the host stopped it.
    bool run();
    Found takeFound() { return std::move(found_); }

private:
    struct Break;
    // What the search knows of the open session's records while it passes
    // over them: the time of the last one read, the session's first, and
    // the kinds its records have.
    struct OpenRecords {
        bool hasLast = false;
        std::uint32_t last = 0;
        // The time of the record before the last, where there is one.
        std::optional<std::uint32_t> beforeLast;
        std::optional<std::uint32_t> first;
        std::bitset<256> kinds = anyRecords().kinds;
    };
    // Where the walk stands, between one step and the next.
    struct Walk;

    void log(const std::string& message, LogCategory category) const { host_.log(message, category); }
    // Whether the last session found has its records open: found behind its
    // headers and not yet ended by a header, filler or a stretch that could
    // not be read.
    bool recordsOpen() const { return !found_.dataEnds.empty() && found_.dataEnds.back() == UINT64_MAX; }
    // One step of the walk among a session's records: the main header it
    // reached, if any; `goOn` turns false where the walk ends.
    std::optional<MainHeader> headerAmongRecords(Walk& walk, bool& goOn);

    // Opens session number `n` at the main header `main` found at `p`, its
    // headers read up to `limit`: what its run of headers holds.
    HeaderRun openSession(MainHeader& main, std::uint64_t p, std::uint64_t limit, int n, bool debug);
    HeaderRun readHeaderRun(std::uint64_t p, std::uint64_t limit, HeaderGeneration generation, bool debug);
    // The session of a main header (its offset set), its records from
    // `dataStart` on, open for reading.
    void beginSession(MainHeader main, int n, std::uint32_t startTimestamp, std::uint32_t supplementalCount,
                      std::uint64_t dataStart);
    // A main header that damage put bytes into or took them out of (the
    // blocks behind stand `moved` bytes off): its clock as the bytes before
    // and after the damage tell it.
    void mendMovedMainHeader(MainHeader& main, std::uint64_t p, std::int64_t moved) const;
    // Whether the older radios' clock bytes (56 0E) stand where bytes 8-9
    // of the main header at `p` went, `moved` bytes put in ahead of them
    // (taken out, below zero): bytes taken out before them took them too.
    bool olderClockBytesAt(std::uint64_t p, std::int64_t moved) const;
    // The clock of the session whose main header (its offset set) was read
    // with its run of headers up to `limit`, `moved` the bytes the blocks
    // behind stand off: the newer radios' where the header is whole with
    // their mark in byte 9, else what its records tell (see
    // SessionClockEvidence), else the header's own reading where it shows
    // no damage or a radio's clock bytes, else the sessions around it (see
    // settleClock). With `recordsAt`, the records stand there, not where the
    // run of headers ends.
    void settleWornHeader(MainHeader& main, std::uint64_t limit, std::int64_t moved,
                          std::optional<std::uint64_t> recordsAt = std::nullopt);
    // What a main header no longer tells of its model type and clock, where
    // damage wrote over them (MainHeader::typeWorn, clockWorn): the clock its
    // records told, else the one of the sessions around it; the type from a
    // session before of the same model.
    void settleClock(MainHeader& main, std::optional<HeaderGeneration> toldByRecords);

    // Passes over the open session's records from `p` while each reads as
    // its neighbours' next (see recordFits), up to `limit`: where it stops.
    std::uint64_t passRecords(std::uint64_t p, std::uint64_t limit);
    // Whether the record at `p`, where passRecords stopped, is one: not one
    // byte throughout, its time following the last one read (or restarting
    // the session's clock, or within the session's span), and the record
    // behind it running on from it. Takes it into the open records when it is. `lastIsGlitch`: it is
    // the last one read that does not follow its neighbours.
    enum class Fit : std::uint8_t { fits, no, lastIsGlitch };
    Fit recordFits(std::uint64_t p);
    // Where the records go on a few bytes off `p`, two of them running on
    // from the last one read as neighbours do: bytes were inserted into the
    // record before, or lost from it, and the grid moved.
    std::optional<std::uint64_t> movedGridAt(std::uint64_t p) const;

    // Where the session search goes on past a filler run it has reached, or
    // past anything else among a session's records that cannot be read (see
    // regainFootingAtBreak): at the next whole header, or at the next record
    // boundary whose records run on plausibly from the session's before; at
    // the end of the bytes when neither follows. Ends the session's records
    // or takes the stretch skipped out of them, and notes it for its warning.
    // With `brokeAt`: a run of one byte, shorter than filler, met where the
    // records broke off there.
    std::uint64_t regainFooting(const FillerRun& run, std::optional<std::uint64_t> brokeAt = std::nullopt);
    std::uint64_t regainFooting(const Break& lost);
    // Where reading goes on past something unreadable among the records at
    // `p`: a run of one byte is stepped over as filler is.
    std::uint64_t regainFootingAtBreak(std::uint64_t p);
    // The run of one byte through the end of the time of the record at `p`,
    // back into the record before it and on as far as it goes.
    FillerRun oneByteRunThrough(std::uint64_t p) const;
    // How many records from `at`, up to a run's length, follow the open
    // session's last one read and each other, of the session's kinds.
    std::size_t recordsFollowingAt(std::uint64_t at) const;
    // Whether a record's time `ticks`, a byte or two of it put right, runs
    // on from `last` and into `next` as neighbours do.
    static bool timeWornBetween(std::uint32_t ticks, std::uint32_t last, std::uint32_t next);
    // Where reading begins in a log from `p` on, before any session: at the
    // first whole header, or at records running on before it whose header
    // damage took (a session of their own is then open there).
    std::uint64_t regainFootingAtStart(std::uint64_t p);
    // Reading goes on at `at` past a break: the records before it end, or a
    // gap is taken out of them; the stretch skipped is noted.
    struct Landing;
    // What the records before the break say of where reading lands behind it,
    // read once for every candidate.
    Landing landingBefore(const Break& lost) const;
    std::uint64_t landAt(const Break& lost, const Landing& landing, std::uint64_t at, bool header, bool rightBehind);
    // Whether nothing stands between where the records end (`end`) and a
    // header at `at` but that header's mark, with whatever was put into it:
    // the mark's first bytes at `end`, its last ones ending the block at `at`.
    bool markSplitAround(std::uint64_t end, std::uint64_t at) const;
    // The place right behind a break where reading goes on: the best of the
    // break's candidates (its header candidates, its grid phases, the
    // session's own grid a header block on), weighed by one sum, the first
    // of the best where they tie. `Floors`: where records may begin (none
    // inside a record kept), where a header whose mark the break wore may,
    // and where a header candidate may (behind a record the break cut).
    struct Candidate;
    struct Floors {
        std::uint64_t records = 0;
        std::uint64_t header = 0;
        std::uint64_t cut = 0;
    };
    std::optional<Candidate> bestCandidate(const Break& lost, const RecordTrail& trail, Floors floors) const;
    // Where nothing stands right behind the break: the first footing further
    // on (from `floor`, a header whose mark the break wore from
    // `headerFloor`), records before it whose header the break took, or the
    // end of the bytes.
    Candidate candidateFurtherOn(const Break& lost, const RecordTrail* trail, std::uint64_t floor,
                                 std::uint64_t headerFloor) const;
    // Where, from the break on and before the footing found behind it (a
    // header, or the end), records run on among themselves long enough to be
    // a session of their own whose header the break took (only among a
    // session's records); and opening that session there, where reading
    // goes on.
    std::optional<std::uint64_t> headerlessRecords(const Break& lost, std::uint64_t floor,
                                                   const std::optional<Footing>& footing) const;
    std::uint64_t openHeaderlessSession(std::uint64_t at);
    // Whether another session may be opened: its number fits a record's word.
    bool numbered() const { return sessions_.size() < static_cast<std::size_t>(TLMRecord::kMaxSessionNumber); }
    // Opens the session of records at `at` whose header the break took:
    // that of the header whose blocks stand before them (from `floor` on),
    // or one without a header; the records before the break end.
    std::uint64_t openBehind(const Break& lost, const Landing& landing, std::uint64_t floor, std::uint64_t at);
    // The main header, from `from` on, whose run of header blocks ends
    // within a few records of `at`, where records whose header the break seemed
    // to take run on: its blocks are whole but for where they meet the
    // records (bytes put in, taken out or written over there).
    // With it, where the session's records begin: at `at`, or a few
    // records before it (see recordsBackTo).
    std::optional<std::pair<std::uint64_t, std::uint64_t>> headerRemainsBefore(std::uint64_t from,
                                                                              std::uint64_t at) const;
    // Where the records that run on at `at` begin, back to `end` at most.
    std::uint64_t recordsBackTo(std::uint64_t at, std::uint64_t end) const;
    // Reading goes on at records `at` behind a break where the open session
    // has none read yet (see landAt): they may reach back before the
    // session's first place, or bear out the record there.
    std::uint64_t landAtSessionsFirst(const Break& lost, const Landing& landing, std::uint64_t at, bool rightBehind);
    // Opens the session of the main header at `header` whose records begin
    // at `at`, off where its blocks end.
    std::uint64_t openSessionAtRemains(std::uint64_t header, std::uint64_t at);

    SessionList& sessions_;
    // The models the sessions point to, each once: a node keeps its place
    // as the set grows.
    std::set<SessionModel>& models_;
    Host host_;
    Found found_;
    // The sessions found so far have headers that told no clock: the first
    // session behind them that does tells theirs.
    bool clockUntold_ = false;
    // Where the records of the open session stand on their grid: behind its
    // headers, or where the footing was regained.
    std::uint64_t gridStart_ = 0;
    OpenRecords openRecords_;
    // The kinds passRecords last took, and each kind's weight on a step:
    // none for those, more than any step for the others.
    static constexpr std::uint64_t kNotTheSessionsKind = std::uint64_t{1} << 40;
    std::bitset<256> kindStepsOf_;
    std::array<std::uint64_t, 256> kindSteps_ = filledSteps();
    static constexpr std::array<std::uint64_t, 256> filledSteps() {
        std::array<std::uint64_t, 256> steps{};
        steps.fill(kNotTheSessionsKind);
        return steps;
    }
};

}  // namespace veltrana
