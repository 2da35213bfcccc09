#include "Parsers/FrSky/FrSkyRowScanner.hpp"

#include <algorithm>
#include <bit>
#include <optional>

#include "Core/Support/PlainDecimal.hpp"
#include "Parsers/FrSky/FrSkyLineReading.hpp"

namespace veltrana::frsky {
namespace {

#if defined(__SSE2__)
// The commas among the sixty-four bytes at `p`, summed in the vector unit:
// a run of many unread cells is passed a block at a time, each block's
// count independent of the one before.
std::size_t commasIn64(const char* p) {
    const __m128i comma = _mm_set1_epi8(',');
    auto matches = [&](int at) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), comma);
    };
    // Each match is -1: the negated sum is the count per byte position.
    const __m128i sum = _mm_sub_epi8(_mm_setzero_si128(),
                                     _mm_add_epi8(_mm_add_epi8(matches(0), matches(16)), _mm_add_epi8(matches(32), matches(48))));
    const __m128i halves = _mm_sad_epu8(sum, _mm_setzero_si128());
    return static_cast<std::size_t>(_mm_cvtsi128_si32(halves) + _mm_extract_epi16(halves, 4));
}
#endif

// From `p`, passes `n` commas: the byte after the n-th, or null when
// [p, end) holds fewer, `passed` then saying how many it holds.
const char* passCommas(const char* p, const char* const end, std::size_t n, std::size_t& passed) {
    std::size_t left = n;
#if defined(__SSE2__)
    while (end - p >= 64) {
        const std::size_t count = commasIn64(p);
        if (count >= left) break;
        left -= count;
        p += 64;
    }
    for (; end - p >= 16; p += 16) {
        unsigned commas = bytesEqual16(p, ',');
        const std::size_t count = bitCount16(commas);
        if (count >= left) {
            for (; left > 1; --left) commas &= commas - 1;
            return p + std::countr_zero(commas) + 1;
        }
        left -= count;
    }
#endif
    for (; p < end; ++p) {
        if (*p == ',' && --left == 0) return p + 1;
    }
    passed = n - left;
    return nullptr;
}

// Where the cell starting at `p` ends: its comma, or the line's end.
const char* cellEnd(const char* p, const char* const end) {
    std::size_t passed = 0;
    const char* const next = passCommas(p, end, 1, passed);
    return next ? next - 1 : end;
}

}  // namespace

RowScanner::RowScanner(std::size_t cellCount, const FrSkyRowDecoder::Plan& plan)
    : cellCount_(cellCount), plan_(plan) {
    const ColumnIndices& indices = plan.indices;
    auto addText = [&](const std::optional<std::size_t>& index) {
        if (index && *index < cellCount) steps_.push_back({*index, 0, true});
    };
    addText(indices.dateIndex);
    addText(indices.timeIndex);
    addText(indices.gpsCombinedLatLonIndex);
    addText(indices.gpsCombinedLonLatIndex);
    addText(indices.latitudeIndex);
    addText(indices.longitudeIndex);
    for (const auto& [field, cell] : plan.numbers) {
        if (cell < cellCount) steps_.push_back({cell, field, false});
    }
    std::stable_sort(steps_.begin(), steps_.end(), [](const Step& a, const Step& b) { return a.cell < b.cell; });
}

std::size_t RowScanner::decode(std::string_view line, FrSkyRowDecoder::LocalClock* clock, Instant& instant,
                               std::uint64_t& present, FrSkyRowDecoder::Values& out,
                               std::vector<std::string_view>& cells) const {
    const char* start = line.data();  // of cell number `cell`
    const char* const end = start + line.size();
    const char* known = nullptr;  // where that cell ends, once read: its comma or the line's end
    std::size_t cell = 0;
    std::uint64_t numbers = 0;
    for (const Step& step : steps_) {
        if (step.cell != cell) {
            // On to the step's cell, past the commas before it.
            std::size_t before = cell;  // cells known to come before `from`
            std::size_t n = step.cell - cell;
            const char* from = start;
            if (known) {
                if (known == end) return cell + 1;
                from = known + 1;
                ++before;
                --n;
            }
            if (n > 0) {
                std::size_t passed = 0;
                from = passCommas(from, end, n, passed);
                if (!from) return before + passed + 1;
            }
            start = from;
            cell = step.cell;
            known = nullptr;
        }
        if (step.text) {
            known = cellEnd(start, end);
            cells[cell] = std::string_view(start, static_cast<std::size_t>(known - start));
            continue;
        }
        PlainDecimalParts parts;
        const char* const stop = readShortPlainDecimalAt(start, end, parts);
        if (stop && (stop == end || *stop == ',')) {
            out.codes[step.field] = codeOfParts(parts, out.wide[step.field]);
            numbers |= std::uint64_t{1} << step.field;
            known = stop;
        } else if (start == end || *start == ',') {
            known = start;  // an empty cell: no value
        } else {
            known = cellEnd(start, end);
            FrSkyRowDecoder::decodeNumberCell(std::string_view(start, static_cast<std::size_t>(known - start)),
                                              step.field, numbers, out);
        }
    }
    // The cells after the last one read are only counted.
    std::size_t count = cell + 1;
    const char* from = start;
    if (known) {
        from = known == end ? end : known + 1;
        if (known != end) ++count;
    }
    std::size_t passed = 0;
    passCommas(from, end, static_cast<std::size_t>(-1), passed);
    count += passed;
    if (count != cellCount_) return count;
    FrSkyRowDecoder::decodeTimeAndPosition(cells, plan_, clock, instant, present, out);
    present |= numbers;
    return count;
}

}  // namespace veltrana::frsky
