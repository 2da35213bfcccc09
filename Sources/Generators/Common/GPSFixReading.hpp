#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <optional>
#include <span>
#include <vector>

#include "Core/Payloads/GPSCourse.hpp"
#include "Core/Payloads/GPSLocationData.hpp"
#include "Core/Payloads/GPSStatusData.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/FastestModel.hpp"
#include "Core/Support/VectorQueue.hpp"

namespace veltrana {

// The one reading of a GPS fix that every consumer shares (tracks, CSV,
// summaries, calibration, flight detection), so that two views of a session
// never disagree on where the model was or how high.

// A position the receiver has actually fixed: both coordinates finite, on
// the globe, and neither exactly 0 (a receiver without a fix reports a
// zero coordinate, sometimes beside a stale or half-filled other one).
bool isGPSFix(double latitude, double longitude);

// isGPSFix of its position (whether it is a jump takes its neighbours).
bool isGPSFix(const GPSLocationData& location);

// A fix's position as the jump test needs it.
struct TimedGPSPosition {
    std::uint32_t ticks = 0;  // 10 ms
    double latitude = 0.0;
    double longitude = 0.0;
};

// A position reached from its neighbours only faster than any model flies
// (kFastestModelMetresPerSecond) was never where the model was. Real logs
// carry location records whose bytes are something else (a status payload's
// clock read as a latitude puts the model 4,600 km away for one record).
// Whether `at` is a jump: of its `neighbours` (the fixes nearest it, up to
// two on each side; at least two), it lies too far from more than half. So
// an isolated false position goes, as does a pair of them side by side,
// while a true fix between two false ones stays. Between records a few ticks apart the speed is taken over a second
// at least, so that a few metres of noise never count as a flight at
// hundreds of metres per second.
bool isGPSJump(const TimedGPSPosition& at, std::span<const TimedGPSPosition> neighbours);

// Degrees each coordinate of two positions may differ by and the pair still
// lie closer than the jump speed covers in a second, at any latitude: on
// the globe two such points are at most 236 m apart.
inline constexpr double kGPSNoJumpDegrees = 0.0015;

// Whether `other` lies so near `at` in both coordinates that it is no jump
// from it however close in time the two are: GPSComputations::certainlyCloser
// says so for every such pair at the jump speed's metres of one second (a
// table test holds the two together), with two subtractions instead of a
// dozen operations. A coordinate that is no number fails it.
inline bool certainlyNoJumpApart(const TimedGPSPosition& at, const TimedGPSPosition& other) {
    return std::fabs(other.latitude - at.latitude) <= kGPSNoJumpDegrees &&
           std::fabs(other.longitude - at.longitude) <= kGPSNoJumpDegrees;
}

// The last two positions judged, oldest first: the neighbours before the
// next one to judge.
struct JudgedBehind {
    TimedGPSPosition at[2];
    std::size_t count = 0;
    void push(const TimedGPSPosition& position) {
        if (count == 2) at[0] = at[1];
        TimedGPSPosition& into = at[count == 2 ? 1 : count++];
        // A field at a time: a position just made in a local was stored so,
        // and a copy of it in one piece would wait for all of those stores.
        into.ticks = position.ticks;
        into.latitude = position.latitude;
        into.longitude = position.longitude;
    }
};

// Judges positions in time order as isGPSJump does, each once two later
// positions have come (or no more will), and hands items back in the
// order given with their verdict. An item without a position (no fix) is
// handed back as it comes, judged no jump and no one's neighbour.
template <class Item>
class GPSJumpJudge {
public:
    void add(Item item, std::optional<TimedGPSPosition> position) {
        if (position) ++candidates_;
        pending_.push_back({std::move(item), position});
    }
    // No more positions: every one held can be judged.
    void finish() { finished_ = true; }

    struct Judged {
        Item item;
        bool jump = false;
    };
    // The next item whose verdict is known, or none yet.
    std::optional<Judged> take() {
        if (pending_.empty()) return std::nullopt;
        Pending& front = pending_.front();
        if (!front.position) return pop(false);
        if (!finished_ && candidates_ < 3) return std::nullopt;  // itself and two after it
        TimedGPSPosition neighbours[4];
        std::size_t count = 0;
        for (std::size_t i = 0; i < before_.count; ++i) neighbours[count++] = before_.at[i];
        std::size_t after = 0;
        for (std::size_t i = 1; i < pending_.size() && after < 2; ++i) {
            if (!pending_[i].position) continue;
            neighbours[count++] = *pending_[i].position;
            ++after;
        }
        const TimedGPSPosition at = *front.position;
        const bool jump = isGPSJump(at, {neighbours, count});
        before_.push(at);
        --candidates_;
        return pop(jump);
    }

private:
    struct Pending {
        Item item;
        std::optional<TimedGPSPosition> position;
    };
    std::optional<Judged> pop(bool jump) {
        Judged judged{std::move(pending_.front().item), jump};
        pending_.pop_front();
        return judged;
    }
    VectorQueue<Pending> pending_;
    std::size_t candidates_ = 0;     // of pending_, those with a position
    JudgedBehind before_;
    bool finished_ = false;
};

// The position a location gives the jump test: none when it is no fix by itself.
std::optional<TimedGPSPosition> jumpTestPosition(std::uint32_t ticks, const GPSLocationData& location);

// A status stays paired with a location this far away in time, in ticks of
// 10 ms: receivers send the status up to a few ticks after its location.
inline constexpr std::uint32_t kGPSStatusPairingTicks = 100;

struct TimedGPSLocation {
    std::uint32_t ticks = 0;
    GPSLocationData location;
    RecordView record = nullptr;  // where it came from, when read from a parser
};

struct TimedGPSStatus {
    std::uint32_t ticks = 0;
    GPSStatusData status;
    std::int64_t fileOffset = 0;  // orders statuses sharing a tick, when read from a parser
};

// How one location reads.
struct GPSFixReading {
    const GPSStatusData* status = nullptr;  // the paired status; none when none lies within 1 s
    bool isFix = false;                     // isGPSFix of the location, and no jump
    bool jump = false;                      // a position the model never was at (isGPSJump)
    std::optional<std::uint8_t> altitudeHigh;  // the thousands chosen; none before any status
    std::optional<double> altitude;            // metres, finite; none without a finite reading
                                               // or from an implausible record
};

// Reads `locations` in the order given (ascending ticks). Each location takes
// the status nearest in time within kGPSStatusPairingTicks, the earlier on a
// tie (of statuses sharing a tick, the last given). The thousands are chosen
// for continuity: of the paired status's altitudeHigh and its neighbours, the
// one composing nearest to the previous fix with a known altitude; the first
// such fix takes the paired value. A location without a paired status keeps
// the previous fix's thousands; locations before the first status take the
// first thousands found, since the field does not move while the receiver
// waits for its status. `statuses` must ascend by ticks. The readings refer
// into `statuses` and are valid while it lives.
std::vector<GPSFixReading> readGPSFixes(std::span<const TimedGPSLocation> locations,
                                        std::span<const TimedGPSStatus> statuses);

// A session's GPS records, decoded, each kind sorted by ticks (file order
// within a tick), with one reading per location.
struct SessionGPSFixes {
    std::vector<TimedGPSLocation> locations;
    std::vector<TimedGPSStatus> statuses;
    std::vector<GPSFixReading> readings;  // parallel to locations
    std::size_t locationRecords = 0;      // records of each kind, decoded or not
    std::size_t statusRecords = 0;
    std::size_t failures = 0;              // records of either kind that did not decode
    std::vector<std::uint32_t> failedLocationTicks;  // the first few location records that did not decode

    // The reading of a location record; nullptr for any other record.
    const GPSFixReading* readingOf(RecordView record) const;
    std::unordered_map<RecordView, std::size_t> indexByRecord;

    SessionGPSFixes() = default;
    SessionGPSFixes(const SessionGPSFixes&) = delete;  // readings point into statuses
    SessionGPSFixes& operator=(const SessionGPSFixes&) = delete;
    SessionGPSFixes(SessionGPSFixes&&) = default;  // a vector's move keeps its elements in place
    SessionGPSFixes& operator=(SessionGPSFixes&&) = default;
};

// Reads the GPS records among `records` (any order).
SessionGPSFixes readSessionGPSFixes(const TelemetryParserProtocol& parser, std::span<const RecordView> records);
SessionGPSFixes readSessionGPSFixes(const TelemetryParserProtocol& parser, const SessionRecords& records);
SessionGPSFixes readSessionGPSFixes(const TelemetryParserProtocol& parser, const std::vector<RecordView>& records);

// A reading as a finite number, or none: "nan" and "inf" in a log are no reading.
inline std::optional<double> finiteReading(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace veltrana

namespace veltrana {

// What one pass over a session's records tells of its GPS records before
// any fix is read: the counts a track writer reports first, and whether the
// records already lie in time order, which lets the fixes be read as a
// stream (GPSFixStream) instead of as lists.
struct GPSRecordSurvey {
    std::size_t locationRecords = 0;  // records of each kind, decoded or not
    std::size_t statusRecords = 0;
    std::size_t failures = 0;         // records of either kind that did not decode
    std::vector<std::uint32_t> failedLocationTicks;  // the first few location records that did not decode
    std::size_t locations = 0;          // decoded locations
    std::size_t distinctLocations = 0;  // decoded locations with a timestamp of their own
    std::size_t distinctStatuses = 0;   // decoded statuses with a timestamp of their own
    std::optional<std::uint32_t> lastLocationTicks;  // the latest decoded location
    // Each kind's decoded records ascend by ticks (file order within a tick)
    // in the order given, as readSessionGPSFixes would sort them.
    bool inTimeOrder = true;

    // `onLocation` sees every decoded location in the order given, with
    // whether the next one shares its timestamp; in time order only when
    // inTimeOrder turns out true.
    using LocationVisitor = std::function<void(const TimedGPSLocation&, bool superseded)>;
    static GPSRecordSurvey of(const TelemetryParserProtocol& parser, const SessionRecords& records,
                              const LocationVisitor& onLocation = {});
};

// GPSRecordSurvey::of's survey taken by a pass that decodes the records
// itself: each GPS record in the order given, with its payload (nullptr, or
// false, when it did not decode).
class GPSRecordSurveyTaker {
public:
    explicit GPSRecordSurveyTaker(GPSRecordSurvey::LocationVisitor onLocation = {});
    void location(RecordView record, const GPSLocationData* location);
    void status(RecordView record, bool decoded);
    GPSRecordSurvey finish();

private:
    GPSRecordSurvey survey_;
    GPSRecordSurvey::LocationVisitor onLocation_;
    // The location before the one at hand, so that each is seen knowing
    // whether the next shares its timestamp; kept whole only for a visitor.
    std::optional<TimedGPSLocation> pending_;
    std::optional<std::pair<std::uint32_t, std::int64_t>> lastLocation_;  // ticks and file offset
    std::optional<std::pair<std::uint32_t, std::int64_t>> lastStatus_;
};

// The statuses locations read in time order may still pair with: ascending,
// those too early for the location at hand dropped as it moves on.
template <class Status>  // with the status's `ticks`
class GPSStatusWindowOf {
public:
    void add(Status status) { statuses_.push_back(std::move(status)); }
    // Drops the statuses too early to pair with a location at `ticks` or any later one.
    void moveTo(std::uint32_t ticks) {
        std::size_t early = 0;
        while (early < statuses_.size() && statuses_[early].ticks + std::uint64_t{kGPSStatusPairingTicks} < ticks) {
            ++early;
        }
        if (early != 0) statuses_.dropFront(early);
    }
    std::span<const Status> statuses() const { return statuses_.items(); }

private:
    VectorQueue<Status> statuses_;
};
using GPSStatusWindow = GPSStatusWindowOf<TimedGPSStatus>;

// A session's fixes read one location at a time, in time order, with the
// same readings readSessionGPSFixes gives, holding only the statuses within
// pairing distance of the location at hand: a writer can go through a long
// session's track without keeping it. The records' GPS records must lie in
// time order (GPSRecordSurvey::inTimeOrder). Locations before the first
// status are held until it comes, as their altitude's thousands are taken
// from it.
class GPSFixStream {
public:
    struct Entry {
        TimedGPSLocation location;
        GPSFixReading reading;
        bool superseded = false;  // the next location shares its timestamp
    };

    // Without `withStatuses` the records' statuses are passed over, as if
    // the session had none.
    GPSFixStream(const TelemetryParserProtocol& parser, SessionRecords records, bool withStatuses = true);

    // The next location, or nullptr after the last; valid until the next call.
    const Entry* next();

private:
    using Judged = GPSJumpJudge<TimedGPSLocation>::Judged;
    std::optional<Judged> readLocation();
    void gatherStatuses(std::uint32_t ticks);

    const TelemetryParserProtocol& parser_;
    SessionRecords records_;
    // Decoded into, record after record: one for each kind, as decoding
    // into a record of another kind makes a new one.
    SensorPayload locationPayload_;
    SensorPayload statusPayload_;
    std::size_t locationAt_ = 0;
    std::size_t statusAt_ = 0;  // records_.size() when statuses are passed over
    RecordKinds locationKinds_;  // the kinds ahead of each of the two
    RecordKinds statusKinds_;
    GPSJumpJudge<TimedGPSLocation> judge_;  // locations read, until their neighbours are
    std::optional<Judged> upcoming_;
    GPSStatusWindow window_;
    std::optional<std::uint8_t> high_;    // the thousands of the previous fix
    std::optional<double> previous_;      // the previous fix's altitude
    bool thousandsKnown_ = false;
    std::deque<Entry> held_;              // waiting for the first thousands, then handed out
    Entry current_;
};

// Whether each kind of the records' GPS records (locations, and statuses
// unless passed over) ascends by timestamp, file order within a timestamp:
// then their fixes can be streamed (GPSFixStream). Decodes nothing.
bool gpsRecordsInTimeOrder(const SessionRecords& records, bool withStatuses = true);

// What a location's reading needs of its record, read once.
struct GPSLocationFacts {
    bool isFix = false;         // isGPSFix, and no jump
    bool jump = false;
    std::optional<double> low;  // the altitude below the thousands; none when not finite
    static GPSLocationFacts of(const GPSLocationData& location, bool jump = false);
    void markJump();
};

// The readings GPSFixStream gives, without the statuses they pair with,
// from a session's GPS records handed over by a pass that decodes them
// anyway, instead of decoded a second time from the parser. Each kind must
// come in time order (file order within a tick), as GPSFixStream needs them.
// A location's reading goes to `onFix` once a status beyond pairing distance
// after it has come, or at `finish`, in the order the locations came. Only
// what the readings need of each record is kept: a long session passes
// through it at one location and one status per tenth of a second or so.
class GPSFixFeed {
public:
    // What a track point takes of the status paired with a location.
    struct PairedStatus {
        double speed = 0.0;  // knots
        std::uint8_t numSats = 0;
        // Two speeds that are no number are the same reading.
        bool operator==(const PairedStatus& other) const {
            return numSats == other.numSats &&
                   (speed == other.speed || (std::isnan(speed) && std::isnan(other.speed)));
        }
    };
    struct Fix {
        std::uint32_t ticks = 0;
        bool isFix = false;
        bool jump = false;
        std::optional<std::uint8_t> altitudeHigh;
        std::optional<double> altitude;
        std::optional<PairedStatus> status;  // none when none lies within pairing distance
        bool operator==(const Fix&) const = default;
    };
    using FixVisitor = std::function<void(const Fix&)>;
    // With `promptly` false a fix may be handed out some dozens of
    // locations after it could be, in the same order and with the same
    // reading: for a visitor that only takes the fixes (a summary's tally),
    // which then has the feed look for fixes to hand out once a batch
    // rather than after every record.
    explicit GPSFixFeed(FixVisitor onFix, bool promptly = true) : onFix_(std::move(onFix)), promptly_(promptly) {}

    void addLocation(std::uint32_t ticks, const GPSLocationData& location);
    void addStatus(std::uint32_t ticks, const GPSStatusData& status);
    // As addStatus, with status.isReading() known: a pass that uses it
    // elsewhere too asks it of the status's clock once.
    void addStatus(std::uint32_t ticks, const GPSStatusData& status, bool reading);
    // No more records: every location still waiting is read.
    void finish();

private:
    // Items addressed by the count of items pushed before them, in a ring
    // that doubles when full: a long session's every location and status
    // passes through one, a handful held at a time, and an item is reached,
    // added or dropped with a mask and no size to work out.
    template <class T>
    class Ring {
    public:
        std::uint64_t first() const { return first_; }
        std::uint64_t end() const { return end_; }
        T& operator[](std::uint64_t number) { return items_[number & mask_]; }
        const T& operator[](std::uint64_t number) const { return items_[number & mask_]; }
        void push_back(const T& item) {
            if (end_ - first_ == capacity_) grow();
            items_[end_++ & mask_] = item;
        }
        // Drops the items before `number`.
        void dropTo(std::uint64_t number) { first_ = number; }

    private:
        void grow() {
            std::vector<T> wider(std::max<std::size_t>(16, items_.size() * 2));
            const std::uint64_t mask = wider.size() - 1;
            for (std::uint64_t number = first_; number != end_; ++number) wider[number & mask] = (*this)[number];
            items_ = std::move(wider);
            mask_ = mask;
            capacity_ = items_.size();
        }
        std::vector<T> items_;  // a power of two of them, once any is held
        std::uint64_t capacity_ = 0;
        std::uint64_t mask_ = 0;
        std::uint64_t first_ = 0;
        std::uint64_t end_ = 0;
    };
    // A location until it is handed out, flat in 32 bytes: a long session's
    // every location passes through the ring.
    struct Waiting {
        std::uint32_t ticks;
        bool isFix;  // isGPSFix; whether it is a jump is judged as it is read
        bool hasLow;
        // A fix with a neighbour outside the box around it
        // (certainlyNoJumpApart): only such a fix can be a jump. Each pair of
        // neighbouring fixes is boxed once, as the later one comes.
        bool far;
        double low;
        double latitude;
        double longitude;
    };
    struct Thousands {
        std::uint32_t ticks;
        std::uint8_t altitudeHigh;
        std::uint8_t numSats;
        double speed;
    };
    // Reads the locations waiting, first to last, as long as the first is
    // ready (all of them once no more records come). Asked once the first
    // is known ready, or with `all`.
    void readWaiting(bool all);
    // Whether the first location waiting can be read: every status that can
    // pair with it has come, which it has once one lies beyond the pairing
    // distance after it (statuses ascend; those further on are too far from
    // it to change its reading), and, for a fix, the two fixes after it that
    // the jump test takes. Asked after every record, or every batch of
    // them where fixes are not given promptly: kept inline, as most asks find
    // none ready.
    bool firstReady() const { return waiting_.first() != waiting_.end() && ready(waiting_[waiting_.first()]); }
    // The same of a location once those before it are read.
    bool ready(const Waiting& location) const {
        return lastStatus_ > std::uint64_t{location.ticks} + kGPSStatusPairingTicks &&
               (!location.isFix || fixesWaiting_ >= 3);
    }
    // Whether the fix at `number`, at `at`, is a jump: isGPSJump with
    // GPSJumpJudge's neighbours, the two fixes read before it and up to two
    // waiting after it.
    bool isJump(std::uint64_t number, const TimedGPSPosition& at) const;
    // The status a location at `ticks` pairs with, or nullptr; locations ask in time order.
    const Thousands* pairFor(std::uint32_t ticks);
    // A fix read before the first thousands were known: held, or handed out
    // with those held before it once it has them.
    void hand(const GPSLocationFacts& facts, const Fix& fix);

    // Locations added between two looks for fixes to hand out, when not promptly.
    static constexpr std::uint64_t kBatch = 32;

    FixVisitor onFix_;
    bool promptly_ = true;
    std::uint64_t nextLook_ = kBatch;  // when not promptly: the count of locations added at the next look
    // The locations not yet handed out, in the order given, and how many of
    // them are fixes.
    Ring<Waiting> waiting_;
    std::size_t fixesWaiting_ = 0;
    // The last two fixes given, newest first, while any was: the neighbours
    // before the next one. Both are still waiting, as a fix is read only
    // once two more have come.
    std::uint64_t lastFixes_[2] = {};
    std::size_t fixesGiven_ = 0;
    JudgedBehind judgedBefore_;  // the last two fixes read
    // The ticks of the latest status; 0 before any, which no location's
    // ticks plus the pairing distance lie below.
    std::uint64_t lastStatus_ = 0;
    // The statuses not yet dropped, ascending, no two on a tick; those before
    // `ahead_` lie before the location read last: only the last of those can
    // still pair.
    Ring<Thousands> statuses_;
    std::uint64_t ahead_ = 0;
    std::optional<std::uint8_t> high_;        // the thousands of the previous fix
    std::optional<double> previous_;          // the previous fix's altitude
    bool thousandsKnown_ = false;
    std::deque<std::pair<GPSLocationFacts, Fix>> held_;  // waiting for the first thousands
};

// The readings of a session's locations for a consumer that goes through
// its records once, in their order: readingOf answers as
// SessionGPSFixes::readingOf does, for records asked in the order given. A
// session whose GPS records lie in time order is streamed (GPSFixStream);
// any other is read as lists.
class GPSFixCursor {
public:
    // Locations and statuses count only where their kind is taken, as if the
    // other records were not there.
    GPSFixCursor(const TelemetryParserProtocol& parser, const SessionRecords& records, bool takeLocations = true,
                 bool takeStatuses = true);

    // The reading of `record`; nullptr for a record that is no decoded
    // location. Valid until the next call.
    const GPSFixReading* readingOf(RecordView record);

private:
    std::optional<GPSFixStream> stream_;
    std::optional<SessionGPSFixes> listed_;
    const GPSFixStream::Entry* entry_ = nullptr;
    bool advance_ = false;
};

}  // namespace veltrana
