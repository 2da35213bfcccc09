// What the TLM reader's footing skipped: one warning for each stretch, and
// the offsets of the bytes held once the gaps among a session's records are
// taken out (records keep their offsets in the file).

#include <algorithm>

#include "Core/Support/Format.hpp"
#include "Parsers/TLM/TLMParser.hpp"

namespace veltrana {

void TLMParser::warnOfSkippedStretches(std::uint64_t fileSize) const {
    const FootingEvidence evidence = this->evidence();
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
    bytes_.erase(gaps_);
    std::uint64_t removed = 0;
    for (const auto& [from, to] : gaps_) {
        shifts_.push_back({from - removed, removed + (to - from)});
        removed += to - from;
    }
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
