#include "Generators/Common/GPSFixReading.hpp"

#include <algorithm>
#include <cmath>

#include "Core/Payloads/GPSAltitude.hpp"
#include "Generators/Common/GPSComputations.hpp"

namespace veltrana {

bool isGPSFix(double latitude, double longitude) {
    // A coordinate that is no number, or infinite, fails its bounds; -0.0
    // is 0.0 here, which is what is wanted.
    const double latitudeSize = std::fabs(latitude);
    const double longitudeSize = std::fabs(longitude);
    return latitudeSize > 0.0 && latitudeSize <= 90.0 && longitudeSize > 0.0 && longitudeSize <= 180.0;
}

bool isGPSFix(const GPSLocationData& location) { return isGPSFix(location.latitude, location.longitude); }

bool isGPSJump(const TimedGPSPosition& at, std::span<const TimedGPSPosition> neighbours) {
    if (neighbours.size() < 2) return false;
    std::size_t far = 0;
    for (const TimedGPSPosition& other : neighbours) {
        // A track's neighbouring fixes lie metres apart: nearly every pair is told here.
        if (certainlyNoJumpApart(at, other)) continue;
        const double seconds = std::max(1.0, std::fabs((double(at.ticks) - double(other.ticks)) / 100.0));
        // Each fix is judged against four neighbours, by every export and
        // summary: the exact distance only where the cheap bound cannot tell.
        if (GPSComputations::certainlyCloser(at.latitude, at.longitude, other.latitude, other.longitude,
                                             kFastestModelMetresPerSecond * seconds)) {
            continue;
        }
        const double metres = GPSComputations::haversineDistance(at.latitude, at.longitude, other.latitude, other.longitude);
        far += metres / seconds > kFastestModelMetresPerSecond;
    }
    return far * 2 > neighbours.size();
}

std::optional<TimedGPSPosition> jumpTestPosition(std::uint32_t ticks, const GPSLocationData& location) {
    if (!isGPSFix(location)) return std::nullopt;
    return TimedGPSPosition{ticks, location.latitude, location.longitude};
}

GPSLocationFacts GPSLocationFacts::of(const GPSLocationData& location, bool jump) {
    GPSLocationFacts facts;
    facts.isFix = isGPSFix(location.latitude, location.longitude);
    facts.low = finiteReading(location.altitudeLow);
    if (jump) facts.markJump();
    return facts;
}

void GPSLocationFacts::markJump() {
    jump = true;
    isFix = false;
    // A jump's bytes were something else: its altitude is as made up as its position.
    low.reset();
}

namespace {

// A window of statuses streamed past locations holds a dozen or so: those
// are searched one by one, which costs less than halving.
constexpr std::size_t kStatusesSearchedInTurn = 32;

// Of the latest status before `ticks` and the last of those sharing the
// first tick at or after it, the one a location at `ticks` pairs with: the
// nearer, the earlier on a tie, the later when it shares the location's
// tick; nullptr beyond the pairing distance.
template <class Status>
[[gnu::always_inline]] inline const Status* nearerStatus(std::uint32_t ticks, const Status* before,
                                                          const Status* later) {
    const std::uint32_t beforeDistance = before ? ticks - before->ticks : 0;
    const std::uint32_t laterDistance = later ? later->ticks - ticks : 0;
    if (later && laterDistance == 0) return later;
    if (before && (!later || beforeDistance <= laterDistance)) {
        return beforeDistance <= kGPSStatusPairingTicks ? before : nullptr;
    }
    return later && laterDistance <= kGPSStatusPairingTicks ? later : nullptr;
}

// The status nearest to `ticks` within the pairing distance, or nullptr.
template <class Status>
[[gnu::always_inline]] inline const Status* pairedStatus(std::uint32_t ticks, std::span<const Status> statuses) {
    auto after = statuses.begin();
    if (statuses.size() <= kStatusesSearchedInTurn) {
        while (after != statuses.end() && after->ticks < ticks) ++after;
    } else {
        after = std::lower_bound(statuses.begin(), statuses.end(), ticks,
                                 [](const Status& s, std::uint32_t t) { return s.ticks < t; });
    }
    const Status* before = after != statuses.begin() ? &*std::prev(after) : nullptr;
    const Status* later = nullptr;
    if (after != statuses.end()) {
        // The last of the statuses sharing the nearest later (or equal) tick:
        // nearly always the first, as statuses seldom share a tick.
        auto last = std::next(after);
        if (last != statuses.end() && last->ticks == after->ticks) {
            last = std::upper_bound(last, statuses.end(), after->ticks,
                                    [](std::uint32_t t, const Status& s) { return t < s.ticks; });
        }
        later = &*std::prev(last);
    }
    return nearerStatus(ticks, before, later);
}

// Of `high` and its neighbours, the thousands composing nearest to `previous`
// (the paired value itself on a tie).
std::uint8_t continuousThousands(double low, std::uint8_t high, double previous) {
    std::uint8_t best = high;
    double bestDistance = std::fabs(composeGPSAltitude(low, high) - previous);
    // A neighbour composes 1000 m from this one: when this one lies within
    // 400 m of `previous`, neither comes nearer, as no rounding of numbers
    // below 2^31 moves any by a metre. Nearly every fix lies so near the
    // one before.
    if (bestDistance < 400.0 && std::fabs(previous) < 1e9) return best;
    for (int candidate : {high - 1, high + 1}) {
        if (candidate < 0 || candidate > 255) continue;
        const double distance = std::fabs(composeGPSAltitude(low, static_cast<std::uint8_t>(candidate)) - previous);
        if (distance < bestDistance) {
            best = static_cast<std::uint8_t>(candidate);
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

namespace {

// A location's altitude and whether it is a fix, beside the thousands of
// the status paired with it (none when none lies within the pairing
// distance); `high` and `previous` carry the continuity from one location to
// the next, in time order.
template <class Reading>
void readAltitude(const GPSLocationFacts& facts, const std::uint8_t* pairedHigh, Reading& reading,
                  std::optional<std::uint8_t>& high, std::optional<double>& previous) {
    // Worked out in plain values and stored a field at a time: an optional
    // made whole in a local is stored in two parts and copied on as one,
    // and that copy waits until both stores are done.
    const bool hasLow = facts.low.has_value();
    const double low = hasLow ? *facts.low : 0.0;
    bool hasHigh = high.has_value();
    std::uint8_t altitudeHigh = hasHigh ? *high : 0;
    if (pairedHigh) {
        altitudeHigh = previous && hasLow ? continuousThousands(low, *pairedHigh, *previous) : *pairedHigh;
        hasHigh = true;
    }
    reading.isFix = facts.isFix;
    reading.jump = facts.jump;
    if (hasHigh) {
        reading.altitudeHigh = altitudeHigh;
    } else {
        reading.altitudeHigh.reset();
    }
    if (!hasLow) {
        reading.altitude.reset();
        return;
    }
    const double altitude = composeGPSAltitude(low, altitudeHigh);
    reading.altitude = altitude;
    // Only a fix with a known altitude carries the thousands on: a
    // receiver without a fix reports whatever it last had.
    if (facts.isFix && hasHigh) {
        high = altitudeHigh;
        previous = altitude;
    }
}

// One location's reading.
GPSFixReading readFix(const TimedGPSLocation& timed, bool jump, std::span<const TimedGPSStatus> statuses,
                      std::optional<std::uint8_t>& high, std::optional<double>& previous) {
    GPSFixReading reading;
    const TimedGPSStatus* paired = pairedStatus(timed.ticks, statuses);
    reading.status = paired ? &paired->status : nullptr;
    readAltitude(GPSLocationFacts::of(timed.location, jump), paired ? &paired->status.altitudeHigh : nullptr, reading,
                 high, previous);
    return reading;
}

// A location read before any thousands were known takes the first ones found.
template <class Reading>
void takeFirstThousands(const GPSLocationFacts& facts, Reading& reading, std::uint8_t first) {
    if (const std::optional<double>& low = facts.low) {
        reading.altitudeHigh = first;
        reading.altitude = composeGPSAltitude(*low, first);
    }
}

void takeFirstThousands(const GPSLocationData& location, GPSFixReading& reading, std::uint8_t first) {
    takeFirstThousands(GPSLocationFacts::of(location, reading.jump), reading, first);
}

}  // namespace

std::vector<GPSFixReading> readGPSFixes(std::span<const TimedGPSLocation> locations,
                                        std::span<const TimedGPSStatus> statuses) {
    std::vector<GPSFixReading> readings;
    readings.reserve(locations.size());
    std::optional<std::uint8_t> high;      // the thousands of the previous fix
    std::optional<double> previous;        // the previous fix's altitude
    std::size_t firstKnown = locations.size();
    std::vector<bool> jumps;
    jumps.reserve(locations.size());
    GPSJumpJudge<std::size_t> judge;
    for (std::size_t i = 0; i < locations.size(); ++i) {
        judge.add(i, jumpTestPosition(locations[i].ticks, locations[i].location));
        while (auto judged = judge.take()) jumps.push_back(judged->jump);
    }
    judge.finish();
    while (auto judged = judge.take()) jumps.push_back(judged->jump);
    for (std::size_t i = 0; i < locations.size(); ++i) {
        readings.push_back(readFix(locations[i], jumps[i], statuses, high, previous));
        if (readings.back().altitudeHigh && firstKnown == locations.size()) firstKnown = i;
    }
    if (firstKnown < locations.size()) {
        const std::uint8_t first = *readings[firstKnown].altitudeHigh;
        for (std::size_t i = 0; i < firstKnown; ++i) takeFirstThousands(locations[i].location, readings[i], first);
    }
    return readings;
}

const GPSFixReading* SessionGPSFixes::readingOf(RecordView record) const {
    auto found = indexByRecord.find(record);
    return found == indexByRecord.end() ? nullptr : &readings[found->second];
}

namespace {

template <class Records>
SessionGPSFixes readFixes(const TelemetryParserProtocol& parser, const Records& records) {
    SessionGPSFixes fixes;
    // Counted first and reserved exactly: a long session's fixes are large,
    // and growing them by doubling touches about three times their memory.
    std::size_t locations = 0;
    std::size_t statuses = 0;
    for (RecordView record : records) {
        const SensorType type = record->sensorType();
        locations += type == SensorType::gpsLocation;
        statuses += type == SensorType::gpsStatus;
    }
    fixes.locations.reserve(locations);
    fixes.statuses.reserve(statuses);
    for (RecordView record : records) {
        const SensorType type = record->sensorType();
        if (type != SensorType::gpsLocation && type != SensorType::gpsStatus) continue;
        std::optional<SensorPayload> payload = parser.parseSensorData(*record);
        if (type == SensorType::gpsLocation) {
            ++fixes.locationRecords;
            if (auto* location = payload ? std::get_if<GPSLocationData>(&*payload) : nullptr) {
                fixes.locations.push_back({record->timestamp(), std::move(*location), record});
            } else {
                ++fixes.failures;
                if (fixes.failedLocationTicks.size() < 3) fixes.failedLocationTicks.push_back(record->timestamp());
            }
        } else {
            ++fixes.statusRecords;
            if (auto* status = payload ? std::get_if<GPSStatusData>(&*payload) : nullptr) {
                if (status->isReading()) {
                    fixes.statuses.push_back({record->timestamp(), std::move(*status), record->fileOffset()});
                }
            } else {
                ++fixes.failures;
            }
        }
    }
    // Within a tick, file order: what was written last is read last. A log
    // is nearly always in that order already, and checking costs far less
    // than sorting.
    auto locationBefore = [](const TimedGPSLocation& a, const TimedGPSLocation& b) {
        if (a.ticks != b.ticks) return a.ticks < b.ticks;
        return a.record->fileOffset() < b.record->fileOffset();
    };
    if (!std::is_sorted(fixes.locations.begin(), fixes.locations.end(), locationBefore)) {
        std::stable_sort(fixes.locations.begin(), fixes.locations.end(), locationBefore);
    }
    auto statusBefore = [](const TimedGPSStatus& a, const TimedGPSStatus& b) {
        if (a.ticks != b.ticks) return a.ticks < b.ticks;
        return a.fileOffset < b.fileOffset;
    };
    if (!std::is_sorted(fixes.statuses.begin(), fixes.statuses.end(), statusBefore)) {
        std::stable_sort(fixes.statuses.begin(), fixes.statuses.end(), statusBefore);
    }
    fixes.readings = readGPSFixes(fixes.locations, fixes.statuses);
    fixes.indexByRecord.reserve(fixes.locations.size());
    for (std::size_t i = 0; i < fixes.locations.size(); ++i) fixes.indexByRecord.emplace(fixes.locations[i].record, i);
    return fixes;
}

}  // namespace

SessionGPSFixes readSessionGPSFixes(const TelemetryParserProtocol& parser, std::span<const RecordView> records) {
    return readFixes(parser, records);
}

SessionGPSFixes readSessionGPSFixes(const TelemetryParserProtocol& parser, const SessionRecords& records) {
    return readFixes(parser, records);
}

SessionGPSFixes readSessionGPSFixes(const TelemetryParserProtocol& parser, const std::vector<RecordView>& records) {
    return readFixes(parser, records);
}

GPSRecordSurveyTaker::GPSRecordSurveyTaker(GPSRecordSurvey::LocationVisitor onLocation) : onLocation_(std::move(onLocation)) {}

namespace {

bool comesBefore(std::uint32_t ticks, std::int64_t offset, std::uint32_t laterTicks, std::int64_t laterOffset) {
    return laterTicks < ticks || (laterTicks == ticks && laterOffset < offset);
}

}  // namespace

void GPSRecordSurveyTaker::location(RecordView record, const GPSLocationData* location) {
    ++survey_.locationRecords;
    const std::uint32_t ticks = record->timestamp();
    if (!location) {
        ++survey_.failures;
        if (survey_.failedLocationTicks.size() < 3) survey_.failedLocationTicks.push_back(ticks);
        return;
    }
    ++survey_.locations;
    const std::int64_t offset = record->fileOffset();
    if (lastLocation_) {
        if (comesBefore(lastLocation_->first, lastLocation_->second, ticks, offset)) survey_.inTimeOrder = false;
        const bool superseded = lastLocation_->first == ticks;
        survey_.distinctLocations += superseded ? 0 : 1;
        if (onLocation_) onLocation_(*pending_, superseded);
    }
    if (onLocation_) pending_ = TimedGPSLocation{ticks, *location, record};
    lastLocation_ = {{ticks, offset}};
    if (!survey_.lastLocationTicks || ticks > *survey_.lastLocationTicks) survey_.lastLocationTicks = ticks;
}

void GPSRecordSurveyTaker::status(RecordView record, bool decoded) {
    ++survey_.statusRecords;
    if (!decoded) {
        ++survey_.failures;
        return;
    }
    const std::uint32_t ticks = record->timestamp();
    const std::int64_t offset = record->fileOffset();
    if (lastStatus_) {
        if (comesBefore(lastStatus_->first, lastStatus_->second, ticks, offset)) survey_.inTimeOrder = false;
        survey_.distinctStatuses += lastStatus_->first == ticks ? 0 : 1;
    }
    lastStatus_ = {{ticks, offset}};
}

GPSRecordSurvey GPSRecordSurveyTaker::finish() {
    if (lastLocation_) {
        ++survey_.distinctLocations;
        if (onLocation_) onLocation_(*pending_, false);
    }
    if (lastStatus_) ++survey_.distinctStatuses;
    return std::move(survey_);
}

GPSRecordSurvey GPSRecordSurvey::of(const TelemetryParserProtocol& parser, const SessionRecords& records,
                                    const LocationVisitor& onLocation) {
    GPSRecordSurveyTaker taker(onLocation);
    for (RecordView record : records) {
        const SensorType type = record->sensorType();
        if (type != SensorType::gpsLocation && type != SensorType::gpsStatus) continue;
        std::optional<SensorPayload> payload = parser.parseSensorData(*record);
        if (type == SensorType::gpsLocation) {
            taker.location(record, payload ? std::get_if<GPSLocationData>(&*payload) : nullptr);
        } else {
            taker.status(record, payload && std::holds_alternative<GPSStatusData>(*payload));
        }
    }
    return taker.finish();
}

GPSFixStream::GPSFixStream(const TelemetryParserProtocol& parser, SessionRecords records, bool withStatuses)
    : parser_(parser), records_(std::move(records)) {
    if (!withStatuses) statusAt_ = records_.size();
    upcoming_ = readLocation();
}

std::optional<GPSFixStream::Judged> GPSFixStream::readLocation() {
    for (;;) {
        if (std::optional<Judged> judged = judge_.take()) return judged;
        if (locationAt_ >= records_.size()) {
            judge_.finish();
            return judge_.take();
        }
        const std::size_t at = locationAt_++;
        if (locationKinds_.at(records_, at) != SensorType::gpsLocation) continue;
        const RecordView record = records_[at];
        if (!parser_.parseSensorDataInto(*record, locationPayload_)) continue;
        if (auto* location = std::get_if<GPSLocationData>(&locationPayload_)) {
            const std::uint32_t ticks = record->timestamp();
            std::optional<TimedGPSPosition> position = jumpTestPosition(ticks, *location);
            judge_.add(TimedGPSLocation{ticks, *location, record}, position);
        }
    }
}

void GPSFixStream::gatherStatuses(std::uint32_t ticks) {
    // A status further than the pairing distance before the location is
    // never paired with it nor with any later one; every status up to the
    // pairing distance after it must be at hand.
    window_.moveTo(ticks);
    const std::uint64_t reach = std::uint64_t{ticks} + kGPSStatusPairingTicks;
    while ((window_.statuses().empty() || window_.statuses().back().ticks <= reach) && statusAt_ < records_.size()) {
        const std::size_t at = statusAt_++;
        if (statusKinds_.at(records_, at) != SensorType::gpsStatus) continue;
        const RecordView record = records_[at];
        if (!parser_.parseSensorDataInto(*record, statusPayload_)) continue;
        auto* status = std::get_if<GPSStatusData>(&statusPayload_);
        if (status && status->isReading()) window_.add({record->timestamp(), *status, record->fileOffset()});
    }
}

const GPSFixStream::Entry* GPSFixStream::next() {
    // Entries held for the first thousands go out before anything new is read.
    if (thousandsKnown_ && !held_.empty()) {
        current_ = std::move(held_.front());
        held_.pop_front();
        return &current_;
    }
    while (upcoming_) {
        Entry entry;
        entry.location = std::move(upcoming_->item);
        const bool jump = upcoming_->jump;
        upcoming_ = readLocation();
        entry.superseded = upcoming_ && upcoming_->item.ticks == entry.location.ticks;
        gatherStatuses(entry.location.ticks);
        entry.reading = readFix(entry.location, jump, window_.statuses(), high_, previous_);
        if (thousandsKnown_) {
            current_ = std::move(entry);
            return &current_;
        }
        if (!entry.reading.altitudeHigh) {
            // No status paired yet: an entry held has none to point to.
            held_.push_back(std::move(entry));
            continue;
        }
        thousandsKnown_ = true;
        const std::uint8_t first = *entry.reading.altitudeHigh;
        for (Entry& earlier : held_) takeFirstThousands(earlier.location.location, earlier.reading, first);
        // The window stays as it is until every held entry and this one are handed out.
        held_.push_back(std::move(entry));
        return next();
    }
    // No location ever had its thousands: the held ones go out as they were read.
    if (!held_.empty()) {
        current_ = std::move(held_.front());
        held_.pop_front();
        return &current_;
    }
    return nullptr;
}

void GPSFixFeed::addLocation(std::uint32_t ticks, const GPSLocationData& location) {
    const bool isFix = isGPSFix(location.latitude, location.longitude);
    const bool hasLow = std::isfinite(location.altitudeLow);
    const std::uint64_t number = waiting_.end();
    bool far = false;
    if (isFix) {
        const TimedGPSPosition at{ticks, location.latitude, location.longitude};
        for (std::size_t i = 0; i < std::min<std::size_t>(fixesGiven_, 2); ++i) {
            Waiting& before = waiting_[lastFixes_[i]];
            if (!certainlyNoJumpApart(at, {before.ticks, before.latitude, before.longitude})) {
                // The box is the same either way round: a-b is exactly -(b-a).
                before.far = true;
                far = true;
            }
        }
        lastFixes_[1] = lastFixes_[0];
        lastFixes_[0] = number;
        ++fixesGiven_;
        ++fixesWaiting_;
    }
    waiting_.push_back({ticks, isFix, hasLow, far, location.altitudeLow, location.latitude, location.longitude});
    if (!promptly_) {
        // A fix read later reads the same: every status and fix it takes has come once it is ready.
        if (waiting_.end() != nextLook_) return;
        nextLook_ += kBatch;
    }
    if (firstReady()) readWaiting(false);
}

bool GPSFixFeed::isJump(std::uint64_t number, const TimedGPSPosition& at) const {
    TimedGPSPosition neighbours[4];
    std::size_t count = 0;
    for (std::size_t i = 0; i < judgedBefore_.count; ++i) neighbours[count++] = judgedBefore_.at[i];
    std::size_t after = 0;
    for (std::uint64_t i = number + 1; i != waiting_.end() && after < 2; ++i) {
        const Waiting& later = waiting_[i];
        if (!later.isFix) continue;
        neighbours[count++] = {later.ticks, later.latitude, later.longitude};
        ++after;
    }
    return isGPSJump(at, {neighbours, count});
}

void GPSFixFeed::addStatus(std::uint32_t ticks, const GPSStatusData& status) {
    addStatus(ticks, status, status.isReading());
}

void GPSFixFeed::addStatus(std::uint32_t ticks, const GPSStatusData& status, bool reading) {
    if (!reading) return;
    const Thousands thousands{ticks, status.altitudeHigh, status.numSats, status.speed};
    // Of statuses sharing a tick a location pairs with the last given
    // (nearerStatus), whichever side of it they lie: it takes the place of
    // the one before. The latest status is never passed yet, as no location
    // after it is read before a later status comes.
    if (ticks == lastStatus_ && statuses_.end() != 0) {
        statuses_[statuses_.end() - 1] = thousands;
    } else {
        statuses_.push_back(thousands);
    }
    lastStatus_ = ticks;
    if (promptly_ && firstReady()) readWaiting(false);
}

void GPSFixFeed::finish() {
    readWaiting(true);
    // No location ever had its thousands: the held ones go out as they were read.
    for (const auto& [facts, fix] : held_) onFix_(fix);
    held_.clear();
}

inline const GPSFixFeed::Thousands* GPSFixFeed::pairFor(std::uint32_t ticks) {
    // As pairedStatus pairs (nearerStatus). Locations ascend, so a status
    // passed stays passed: of those, only the latest is kept.
    const std::uint64_t end = statuses_.end();
    std::uint64_t ahead = ahead_;
    while (ahead < end && statuses_[ahead].ticks < ticks) ++ahead;
    ahead_ = ahead;
    const Thousands* before = nullptr;
    if (ahead != statuses_.first()) {
        statuses_.dropTo(ahead - 1);
        before = &statuses_[ahead - 1];
    }
    // No two statuses held share a tick (addStatus).
    const Thousands* later = ahead < end ? &statuses_[ahead] : nullptr;
    return nearerStatus(ticks, before, later);
}

void GPSFixFeed::readWaiting(bool all) {
    const std::uint64_t first = waiting_.first();
    std::uint64_t at = first;
    for (; at != waiting_.end(); ++at) {
        const Waiting& location = waiting_[at];
        if (!all && at != first && !ready(location)) break;
        GPSLocationFacts facts{location.isFix, false, location.hasLow ? std::optional<double>(location.low) : std::nullopt};
        if (location.isFix) {
            --fixesWaiting_;
            const TimedGPSPosition position{location.ticks, location.latitude, location.longitude};
            // A fix whose every neighbour lies in the box around it is no
            // jump (isGPSJump passes each such neighbour first): nearly every
            // fix of a track is decided so, without its neighbours gathered.
            if (location.far && isJump(at, position)) facts.markJump();
            judgedBefore_.push(position);
        }
        const Thousands* paired = pairFor(location.ticks);
        Fix fix;
        fix.ticks = location.ticks;
        if (paired) fix.status = PairedStatus{paired->speed, paired->numSats};
        readAltitude(facts, paired ? &paired->altitudeHigh : nullptr, fix, high_, previous_);
        if (thousandsKnown_) {
            onFix_(fix);
        } else {
            // Held with a copy of its facts until a status gives the
            // thousands: on the usual way the facts are kept nowhere.
            hand(facts, fix);
        }
    }
    waiting_.dropTo(at);
}

void GPSFixFeed::hand(const GPSLocationFacts& facts, const Fix& fix) {
    if (!fix.altitudeHigh) {
        // No status paired yet.
        held_.emplace_back(facts, fix);
        return;
    }
    thousandsKnown_ = true;
    const std::uint8_t first = *fix.altitudeHigh;
    for (auto& [heldFacts, earlier] : held_) {
        takeFirstThousands(heldFacts, earlier, first);
        onFix_(earlier);
    }
    held_.clear();
    onFix_(fix);
}

bool gpsRecordsInTimeOrder(const SessionRecords& records, bool withStatuses) {
    // Checking the order needs no decoding: when every GPS record of a kind
    // lies in time order, so do the decoded ones.
    std::optional<std::pair<std::uint32_t, std::int64_t>> lastLocation;
    std::optional<std::pair<std::uint32_t, std::int64_t>> lastStatus;
    RecordKinds kinds;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const RecordView record = records[i];
        if (!record) return false;  // the stream reads every view
        const SensorType type = kinds.at(records, i);
        auto* last = type == SensorType::gpsLocation                 ? &lastLocation
                     : type == SensorType::gpsStatus && withStatuses ? &lastStatus
                                                                     : nullptr;
        if (!last) continue;
        const std::pair<std::uint32_t, std::int64_t> key{record->timestamp(), record->fileOffset()};
        if (*last && key < **last) return false;
        *last = key;
    }
    return true;
}

GPSFixCursor::GPSFixCursor(const TelemetryParserProtocol& parser, const SessionRecords& records,
                           bool takeLocations, bool takeStatuses) {
    if (!takeLocations) return;
    const bool inOrder = gpsRecordsInTimeOrder(records, takeStatuses);
    if (inOrder) {
        stream_.emplace(parser, records, takeStatuses);
        entry_ = stream_->next();
        return;
    }
    std::vector<RecordView> taken;
    for (RecordView record : records) {
        const SensorType type = record->sensorType();
        if (type == SensorType::gpsLocation || (type == SensorType::gpsStatus && takeStatuses)) taken.push_back(record);
    }
    listed_.emplace(readSessionGPSFixes(parser, taken));
}

const GPSFixReading* GPSFixCursor::readingOf(RecordView record) {
    if (listed_) return listed_->readingOf(record);
    if (!stream_) return nullptr;
    // The entry handed out last stays whole until the next question.
    if (advance_) {
        entry_ = stream_->next();
        advance_ = false;
    }
    if (!entry_ || entry_->location.record != record) return nullptr;
    advance_ = true;
    return &entry_->reading;
}

}  // namespace veltrana
