#include "Core/Payloads/TextGenData.hpp"

#include <algorithm>

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Support/DecimalText.hpp"

namespace veltrana {
namespace {

// Zero bytes count as padding too, so the unused end of a short line is trimmed like blanks.
bool isPadding(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\0'; }

}  // namespace

std::optional<TextGenData> TextGenData::from(std::span<const std::uint8_t> b) {
    if (!payload::isComplete(b)) return std::nullopt;
    TextGenData d;
    d.lineNumber = b[0];
    std::span<const std::uint8_t> chars = b.subspan(1, payload::kPayloadSize - 1);
    // A line with any byte outside ASCII is not text we can show: it stays empty.
    if (std::all_of(chars.begin(), chars.end(), [](std::uint8_t c) { return c < 0x80; })) {
        // Only the ends are trimmed: for " A B" and a zero byte, first stops at 1 and last at 4,
        // giving "A B". All padding leaves first equal to last, hence empty text.
        std::size_t first = 0;
        std::size_t last = chars.size();
        while (first < last && isPadding(chars[first])) ++first;
        while (last > first && isPadding(chars[last - 1])) --last;
        d.text.assign(reinterpret_cast<const char*>(chars.data()) + first, last - first);
    }
    return d;
}

void TextGenData::writeDescription(TextTail& tail) const {
    tail.text("Line ");
    tail.unsignedInteger(lineNumber);
    tail.text(": ");
    tail.text(text);
}

}  // namespace veltrana
