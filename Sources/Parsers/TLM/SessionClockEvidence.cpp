// A session's clock as its own records show it, where its header no longer
// does: see SessionClockEvidence.hpp for what is weighed and why.

#include "Parsers/TLM/SessionClockEvidence.hpp"

#include <algorithm>
#include <cmath>

#include "Core/Payloads/GPSStatusData.hpp"

namespace veltrana {

namespace {

using footing::follows;
using footing::oneByteThroughout;
using footing::ticksOf;
using namespace footing::clockEvidence;

// What a record is to the evidence, by its kind: a link record (0x7F,
// 0xFF), which older radios fill with a copy of the record before; a reading
// such a link record may copy, a GPS status among them with its time of
// day; or the session's start, which none copies.
enum class ClockPart { reading, gpsTime, link, start };

ClockPart clockPartOf(std::uint8_t kind) {
    switch (static_cast<SensorType>(kind)) {
        case SensorType::rxTelemetry:
        case SensorType::rxTelemetryAlt: return ClockPart::link;
        case SensorType::gpsStatus: return ClockPart::gpsTime;
        case SensorType::sessionStart: return ClockPart::start;
        default: return ClockPart::reading;
    }
}

}  // namespace

bool SessionClockEvidence::take(const std::uint8_t* record) {
    if (taken_ >= kMostRecords) return false;
    if (hasHeaderMark(record) || oneByteThroughout(record, TLMRecord::kSize)) return false;
    const std::uint32_t ticks = ticksOf(record);
    if (taken_ > 0) {
        if (!follows(lastTicks_, ticks)) return false;
        ++steps_;
        if (ticks >= lastTicks_ && ticks - lastTicks_ <= footing::kFrameStep) ++shortSteps_[ticks - lastTicks_];
    }
    const ClockPart part = clockPartOf(record[4]);
    const std::uint8_t* payload = record + 6;
    if (part == ClockPart::link) {
        ++links_;
        // Counts of nothing lost read as twelve zeros in any log.
        const bool zeros = std::all_of(payload, payload + 12, [](std::uint8_t b) { return b == 0; });
        if (hasBefore_ && !zeros && std::equal(payload, payload + 12, before_.begin())) ++repeats_;
    }
    if (part == ClockPart::gpsTime) takeGpsTime(ticks, record);
    hasBefore_ = part == ClockPart::reading || part == ClockPart::gpsTime;
    std::copy(payload, payload + 12, before_.begin());
    lastTicks_ = ticks;
    ++taken_;
    return true;
}

void SessionClockEvidence::takeGpsTime(std::uint32_t ticks, const std::uint8_t* record) {
    // The time of day as a decoded status reads it: none where no day has
    // it (hour 44, a nibble past 9).
    GPSStatusData status;
    status.readFrom({record + 6, TLMRecord::kPayloadSize});
    const std::optional<double> second = status.secondOfDay();
    if (!second) return;
    const auto now = static_cast<std::uint32_t>(std::lround(*second * 100));
    // Midnight or a receiver that lost its time: measure from here. A fix
    // lost for long needs no bound: the records between follow one another
    // (the evidence stops where they do not), so the ticks over the seconds
    // between are as true over minutes as over seconds, and a time read
    // wrong is one vote whatever its span.
    if (!anchor_ || now < anchor_->centiseconds || ticks < anchor_->ticks) {
        anchor_ = Fix{ticks, now};
        return;
    }
    const std::uint32_t span = now - anchor_->centiseconds;
    if (span < kShortestSpan) return;
    const std::uint64_t perSecond = std::uint64_t{ticks - anchor_->ticks} * 100 / span;
    // Each rate is one vote for the clock it stands nearer, by their ratio:
    // a fix's time read wrong stands alone among the votes.
    const std::uint64_t newer = ticksPerSecond(HeaderGeneration::marked);
    const std::uint64_t older = ticksPerSecond(HeaderGeneration::older);
    ++(perSecond * perSecond < newer * older ? newerRates_ : olderRates_);
    anchor_ = Fix{ticks, now};
}

std::optional<HeaderGeneration> SessionClockEvidence::byGpsTime() const {
    const std::uint32_t rates = newerRates_ + olderRates_;
    if (rates < kFewestRates) return std::nullopt;
    // The newer radios' where most rates are, else the older's.
    return 2 * newerRates_ > rates ? HeaderGeneration::marked : HeaderGeneration::older;
}

std::optional<HeaderGeneration> SessionClockEvidence::byRepeatedLinks() const {
    // The older radios' habit where most link records repeat, as most rates
    // tell a clock by the GPS time.
    if (repeats_ >= kFewestRepeats && 2 * repeats_ > links_) return HeaderGeneration::older;
    return std::nullopt;
}

std::optional<HeaderGeneration> SessionClockEvidence::byFrames() const {
    // In 64 bits: every step of a session of any length is counted.
    std::uint64_t shortSteps = 0, ticks = 0;
    std::uint32_t commonest = 0;
    for (std::uint32_t step = 0; step <= footing::kFrameStep; ++step) {
        shortSteps += shortSteps_[step];
        ticks += std::uint64_t{step} * shortSteps_[step];
        if (shortSteps_[step] > shortSteps_[commonest]) commonest = step;
    }
    // The middle step: where the steps, the shortest first, reach half of
    // them.
    std::uint32_t middle = 0;
    std::uint64_t upToMiddle = shortSteps_[0];
    while (2 * upToMiddle < shortSteps) upToMiddle += shortSteps_[++middle];
    // A radio's steps crowd around its frame's: the commonest step is the
    // middle one too. Where it is not, the steps spread flat or crowd beside
    // the frame (a waver that makes the step a tick short of an older radio's
    // 11 ms frame the commonest, the newer radios' 22 ms frame's), and the
    // commonest step is no frame's.
    const std::uint64_t beat = shortSteps_[commonest];
    if (shortSteps < kFewestSteps || 100 * shortSteps < kShortStepsPercent * std::uint64_t{steps_} ||
        commonest != middle || 100 * beat > kMostBeatPercent * shortSteps) {
        return std::nullopt;
    }
    const double mean = static_cast<double>(ticks) / static_cast<double>(shortSteps);
    for (const HeaderGeneration generation : {HeaderGeneration::marked, HeaderGeneration::older}) {
        for (const double frameSeconds : {0.011, 0.022}) {
            const double frame = frameSeconds * ticksPerSecond(generation);
            // The commonest step is the frame's own, one for each of the
            // four; the mean step stands near the frame (see
            // kShortestMeanPercent).
            if (commonest == static_cast<std::uint32_t>(std::lround(frame)) &&
                100 * mean >= kShortestMeanPercent * frame && 100 * mean <= kLongestMeanPercent * frame) {
                return generation;
            }
        }
    }
    return std::nullopt;
}

std::optional<HeaderGeneration> SessionClockEvidence::verdict() const {
    if (const auto told = byGpsTime()) return told;
    if (const auto told = byRepeatedLinks()) return told;
    return byFrames();
}

std::optional<HeaderGeneration> generationOfRecordsAt(const FootingEvidence& evidence, std::uint64_t at) {
    SessionClockEvidence weighed;
    const std::uint64_t end = evidence.readableEnd(at);
    for (std::uint64_t p = at; p + TLMRecord::kSize <= end; p += TLMRecord::kSize) {
        const std::span<const std::uint8_t> record = evidence.bytesAt(p, TLMRecord::kSize);
        if (record.size() < TLMRecord::kSize || !weighed.take(record.data())) break;
    }
    return weighed.verdict();
}

}  // namespace veltrana
