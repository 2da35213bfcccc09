// What the TLM reader's footing skipped: one warning for each stretch, and
// the held offsets that close the gaps among a session's records (records
// keep their offsets in the file). The gaps stay among the bytes, so that a
// damaged log is read through the same few blocks as an undamaged one: a
// held offset is read at the file offset it stands for.

#include <algorithm>
#include <atomic>

#include "Core/Support/Format.hpp"
#include "Parsers/TLM/TLMParser.hpp"

namespace veltrana {

void TLMParser::warnOfSkippedStretches(std::uint64_t fileSize) {
    const FootingEvidence evidence = this->evidence();
    skippedBytes_ = 0;
    for (auto [from, to] : skipped_) {
        // The held bytes stop where a filler tail begins; the stretch runs
        // on to the file's end.
        if (to >= bytes_.size()) to = std::max(to, fileSize);
        std::uint64_t filler = 0;
        std::optional<std::uint8_t> byte;
        for (const FillerRun& run : filler_) {
            const std::uint64_t lo = std::max(from, run.start);
            const std::uint64_t hi = std::min(to, run.end());
            if (hi <= lo) continue;
            filler += hi - lo;
            if (!byte) byte = run.byte;
        }
        const std::uint64_t length = to - from;
        skippedBytes_ += length;
        // Records too few to be a session of their own are no telemetry
        // to be read, but they are there.
        const std::string what = evidence.recordsWithoutHeaderIn(from, std::min(to, bytes_.size()))
                                     ? ": records there follow no session header"
                                     : ": no telemetry there";
        std::string warning;
        if (filler == length && byte) {
            warning = fillerWarning({{from, length, *byte}}, fileSize);
        } else if (filler == 0) {
            warning = "Skipped " + std::to_string(length) + " unreadable bytes from offset " + std::to_string(from) + what;
        } else {
            warning = "Skipped " + std::to_string(length) + " bytes from offset " + std::to_string(from) + " (" +
                      std::to_string(filler) + " of them filler, all " + cformat("0x%02X", *byte) + ", the rest " +
                      "unreadable)" + what;
        }
        log(warning, LogCategory::warning);
    }
}

void TLMParser::closeGaps() {
    if (gaps_.empty()) return;
    std::uint64_t removed = 0;
    for (const auto& [from, to] : gaps_) {
        shifts_.push_back({from - removed, removed + (to - from)});
        removed += to - from;
    }
    gapsLeftInBytes_ = true;
    static std::atomic<std::uint64_t> parses{0};
    parseNumber_ = parses.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::uint64_t TLMParser::lookUpSpan(std::uint64_t held) const {
    const auto after =
        std::upper_bound(shifts_.begin(), shifts_.end(), held, [](std::uint64_t h, const Shift& s) { return h < s.held; });
    GapFreeSpan span{};
    span.parse = parseNumber_;
    span.start = after == shifts_.begin() ? 0 : std::prev(after)->held;
    span.length = (after == shifts_.end() ? UINT64_MAX : after->held) - span.start;
    span.removed = after == shifts_.begin() ? 0 : std::prev(after)->removed;
    lastSpan_ = span;
    return held + span.removed;
}

std::uint64_t TLMParser::heldReachFrom(std::uint64_t held) const {
    if (!gapsLeftInBytes_) return bytes_.reachFrom(held);
    const auto after =
        std::upper_bound(shifts_.begin(), shifts_.end(), held, [](std::uint64_t h, const Shift& s) { return h < s.held; });
    const std::uint64_t file = after == shifts_.begin() ? held : held + std::prev(after)->removed;
    const std::uint64_t reach = bytes_.reachFrom(file);
    return after == shifts_.end() ? reach : std::min(reach, after->held - held);
}

std::uint64_t TLMParser::fileOffsetOf(std::uint64_t held) const {
    if (shifts_.empty()) return held;
    const auto after =
        std::upper_bound(shifts_.begin(), shifts_.end(), held, [](std::uint64_t h, const Shift& s) { return h < s.held; });
    return after == shifts_.begin() ? held : held + std::prev(after)->removed;
}

std::optional<std::uint64_t> TLMParser::heldOffsetOf(std::uint64_t file) const {
    const std::uint64_t held = heldOffsetFrom(file);
    if (fileOffsetOf(held) != file) return std::nullopt;
    return held;
}

std::uint64_t TLMParser::heldOffsetFrom(std::uint64_t file) const {
    if (gaps_.empty()) return file;
    const auto after = std::upper_bound(gaps_.begin(), gaps_.end(), file,
                                        [](std::uint64_t f, const auto& gap) { return f < gap.first; });
    if (after == gaps_.begin()) return file;
    const std::size_t index = static_cast<std::size_t>(std::prev(after) - gaps_.begin());
    if (file < gaps_[index].second) return shifts_[index].held;
    return file - shifts_[index].removed;
}

}  // namespace veltrana
