#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Support/Instant.hpp"
#include "Parsers/FrSky/FrSkyRecord.hpp"
#include "Parsers/FrSky/FrSkyValueCode.hpp"

namespace veltrana {

// Turns one FrSky CSV data line, already cut into cells, into a FrSkyRecord,
// and writes the per-row data text. Failures are FrSkyError::invalidTimestamp
// and FrSkyError::invalidGPSData; every other unreadable cell just leaves its
// field absent.
class FrSkyRowDecoder {
public:
    // Local wall-clock time to instants. Remembers the last minute converted,
    // so a log whose rows fall in the same minute costs one time-zone lookup
    // per minute instead of one per row. Uses the time zone current when the
    // object was last asked; make a new one when TZ may have changed.
    class LocalClock {
    public:
        std::optional<Instant> instant(int year, int month, int day, int hour, int minute, double seconds);

        // A clock that converts nothing: instant() answers with the seconds
        // into the minute and notes the minute (notedMinute()), to be
        // converted later by minuteStart() in row order. Rows decoded on
        // several threads then ask the C library's converter, whose answer
        // for an hour repeated by a daylight-saving change follows its
        // previous answer, exactly as rows decoded one after another do.
        static LocalClock deferring() {
            LocalClock clock;
            clock.deferring_ = true;
            return clock;
        }
        long long notedMinute() const { return notedKey_; }
        // The instant a minute noted by a deferring clock starts at; none
        // when the time zone has no such local time.
        std::optional<double> minuteStart(long long minute);

    private:
        long long lastKey_ = -1;
        double lastMinuteStart_ = 0.0;
        bool deferring_ = false;
        long long notedKey_ = -1;
    };

    // The cells a file's rows are read from, worked out once per file: every
    // mapped quantity but the position, with its cell.
    struct Plan {
        explicit Plan(const ColumnIndices& indices);
        ColumnIndices indices;
        std::vector<std::pair<std::uint8_t, std::size_t>> numbers;  // (FrSkyField, cell)
        std::uint64_t fields = 0;  // bit k: a row may hold FrSkyField k
    };
    using Values = frsky::RowValues;

    // Decodes a row as parseRecord does, into its instant, one bit per
    // quantity present (bit k for FrSkyField k) and the present values'
    // codes.
    // Precondition: every present index is smaller than values.size().
    static void decodeRow(std::span<const std::string_view> values, const Plan& plan, LocalClock* clock,
                          Instant& instant, std::uint64_t& present, Values& out);
    // decodeRow's two parts. The first reads the date, time and position
    // cells (only those) and sets `present` to the position's bits; the
    // second adds a number cell's quantity, when the cell reads as one.
    static void decodeTimeAndPosition(std::span<const std::string_view> values, const Plan& plan, LocalClock* clock,
                                      Instant& instant, std::uint64_t& present, Values& out);
    static void decodeNumberCell(std::string_view cell, std::size_t field, std::uint64_t& present, Values& out);

    // Precondition: every present index is smaller than values.size().
    static FrSkyRecord parseRecord(std::span<const std::string_view> values, const ColumnIndices& indices,
                                   LocalClock* clock = nullptr);
    // The same, filling a record in place (a long log's records are written
    // straight into their list); `record` is unspecified after a failure.
    static void parseRecord(std::span<const std::string_view> values, const ColumnIndices& indices,
                            LocalClock* clock, FrSkyRecord& record);

    // Date cell "yyyy-MM-dd" and time cell "HH:mm:ss[.SSS]" or "mm:ss[.SSS]",
    // read as wall-clock time in the machine's time zone.
    static Instant parseTimestamp(std::string_view date, std::string_view time, LocalClock* clock = nullptr);

    // Two white-space separated numbers; returns (latitude, longitude).
    static std::pair<double, double> parseGPSCombined(std::string_view text, bool latFirst);

    // The C library conversion in the C locale, taken only when it consumes
    // the whole text (no trimming here).
    static std::optional<double> parseNumber(std::string_view text);
    // The same number as a code (kWideCode with its value in `wide` when no
    // code holds it); false when parseNumber reads none.
    static bool parseNumberCode(std::string_view text, frsky::ValueCode& code, double& wide);

    // The cell at the index, trimmed and converted; absent for an absent
    // index, an empty cell or anything that is not wholly a number.
    static std::optional<double> doubleAt(std::span<const std::string_view> values, std::optional<std::size_t> index);

    // "Line <n>: " followed by the present fields with their units.
    static std::string formatRecordData(const FrSkyRecord& record, int lineNum);

    // White space: space, tab and the other Unicode space separators (not
    // line breaks). Returns the byte length of the one at `at`, or 0.
    static std::size_t whitespaceLengthAt(std::string_view text, std::size_t at);
    static std::string_view trimWhitespace(std::string_view text);
};

}  // namespace veltrana
