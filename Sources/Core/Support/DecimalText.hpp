#pragma once

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace veltrana {

// Number texts of the files we write. None of them depends on the process
// locale, and all append to a buffer so that documents of millions of lines
// are built without a temporary string per number.

// The shortest decimal that reads back as the same double, whole values
// keeping ".0": 35.0, 47.3769, -8.5, 100000.0. Magnitudes from 1e-4 up to
// (not including) 1e16 are written in fixed notation; outside that range an
// exponent is used ("1e-05", "1.5e+16"). "nan", "inf" and "-inf" for the
// values that have no decimal.
void appendShortestDecimal(std::string& out, double value);
std::string shortestDecimal(double value);

// The same text printf's "%.<decimals>f" gives in the C locale (correctly
// rounded, ties to even), without going through printf.
void appendFixed(std::string& out, double value, int decimals);
std::string fixedDecimal(double value, int decimals);
// The same, also for a NaN with its sign bit set, which printf writes as
// "-nan": the texts the program prints keep exactly what printf gave.
void appendFixedAsPrinted(std::string& out, double value, int decimals);

// Plain decimal integers.
void appendInteger(std::string& out, std::int64_t value);
void appendUnsigned(std::string& out, std::uint64_t value);

// Frees a text buffer's block: large ones live in a mapping of their own.
struct TextBufferRelease {
    std::size_t mapped = 0;
    void operator()(char* data) const;
};

// Characters gathered in bulk (a report's lines, say): like a string, but
// growing it does not fill the new room, which is written right after.
class TextBuffer {
public:
    TextBuffer() = default;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    const char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data_.get(), size_}; }
    void clear() { size_ = 0; }
    // At least `capacity` characters without growing again.
    void reserve(std::size_t capacity) {
        if (capacity > capacity_) reallocate(capacity);
    }
    void append(std::string_view text) {
        reserve(size_ + text.size());
        if (!text.empty()) std::memcpy(data_.get() + size_, text.data(), text.size());
        size_ += text.size();
    }
    void push_back(char c) {
        if (size_ == capacity_) reallocate(size_ + 1);
        data_[size_++] = c;
    }

private:
    friend class TextTail;
    void reallocate(std::size_t least);

    std::unique_ptr<char[], TextBufferRelease> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// "00" to "99": the two digits of n start at 2 × n.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// "00 " to "FF ", padded to four characters.
inline constexpr auto kHexWithSpace = [] {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::array<std::array<char, 4>, 256> table{};
    for (std::size_t b = 0; b < 256; ++b) table[b] = {kDigits[b >> 4], kDigits[b & 0x0F], ' ', ' '};
    return table;
}();

// How the fixed-point texts are written without the library: inline, as a
// report writes several numbers on each of its millions of lines.
namespace fixed_detail {

inline constexpr int kFastDecimals = 9;
inline constexpr std::uint64_t kPowersOfTen[kFastDecimals + 1] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// |value| × 10^decimals rounded to an integer the way the library's exact
// routine rounds (to nearest, ties to even, on the double's exact binary
// value): the double is mantissa × 2^-shift, so the product with the power
// of ten is an exact integer and the shifted-out bits decide the rounding.
// Only for magnitudes below 10^9 and at most nine decimals, which keeps the
// result below 10^18; the library's routine writes every other number.
//
// Most products are first rounded in floating point: below 2^40 the
// rounded product lies within 2^-13 of the exact one, so when it is further
// than that from half way between two integers, the integer nearest to it
// is the exact product's too. Only products near a tie (or larger) take the
// exact way.
inline constexpr double kPowersOfTenAsDoubles[kFastDecimals + 1] = {1e0, 1e1, 1e2, 1e3, 1e4,
                                                                    1e5, 1e6, 1e7, 1e8, 1e9};
[[gnu::always_inline]] inline bool scaleExactly(double magnitude, int decimals, std::uint64_t& scaled) {
    if (decimals < 0 || decimals > kFastDecimals || !(magnitude < 1e9)) return false;
    const double rounded = magnitude * kPowersOfTenAsDoubles[decimals];
    if (rounded < 0x1p40) {
        // Adding and taking away 2^52 rounds to an integer, ties to even.
        const double nearest = (rounded + 0x1p52) - 0x1p52;
        if (std::fabs(rounded - nearest) < 0.5 - 0x1p-10) {
            // Through a signed integer, which one instruction converts to.
            scaled = static_cast<std::uint64_t>(static_cast<std::int64_t>(nearest));
            return true;
        }
    }
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const auto biasedExponent = static_cast<int>(bits >> 52);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int shift = 1074;  // subnormal: mantissa × 2^-1074
    if (biasedExponent != 0) {
        mantissa |= std::uint64_t{1} << 52;
        shift = 1075 - biasedExponent;  // at least 23, since magnitude < 2^30
    }
    if (shift >= 127) {
        scaled = 0;  // the product is below 2^83, far below half a unit
        return true;
    }
    if (decimals <= 3 && shift < 64) {
        // The product is below 2^63: the same rounding in one register,
        // for the common short precisions. Adding just under half a unit,
        // and the whole's last bit, carries into the whole exactly when the
        // rest is above half, or half with an odd whole.
        const std::uint64_t product = mantissa * kPowersOfTen[decimals];
        const std::uint64_t odd = (product >> shift) & 1;
        scaled = (product + ((std::uint64_t{1} << (shift - 1)) - 1) + odd) >> shift;
        return true;
    }
    const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * kPowersOfTen[decimals];
    if (shift < 64) {
        // The usual reading (from 2^-11 up): the shifted-out bits all lie in
        // the product's low word, and the whole fits one word, so the
        // rounding needs no shift across the two words' boundary.
        const auto low = static_cast<std::uint64_t>(product);
        const auto high = static_cast<std::uint64_t>(product >> 64);
        const std::uint64_t whole = (high << (64 - shift)) | (low >> shift);
        const std::uint64_t rest = low & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        scaled = whole + ((rest > half || (rest == half && (whole & 1))) ? 1 : 0);
        return true;
    }
    const unsigned __int128 whole = product >> shift;
    const unsigned __int128 rest = product - (whole << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    scaled = static_cast<std::uint64_t>(whole) + ((rest > half || (rest == half && (whole & 1))) ? 1 : 0);
    return true;
}

// Writes exactly `count` digits of `value` (leading zeros included) so that
// they end at `end`, two at a time.
[[gnu::always_inline]] inline void writeDigitsBefore(char* end, std::uint32_t value, int count) {
    for (; count >= 2; count -= 2) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (count != 0) end[-1] = static_cast<char>('0' + value % 10);
}

// The eight decimal digits of `value` (below 10^8), the first in the lowest
// byte, each as a number from 0 to 9: the halves, quarters and eighths are
// split in all lanes of the word at once, by a multiply and shift that
// divide exactly in their range (by 10^4, by 100 under 10^4, by 10 under
// 100), instead of a division per pair of digits.
[[gnu::always_inline]] inline std::uint64_t eightDigits(std::uint32_t value) {
    const std::uint32_t high = value / 10000;
    std::uint64_t lanes = high | (static_cast<std::uint64_t>(value - high * 10000) << 32);
    const std::uint64_t hundreds = ((lanes * 10486) >> 20) & 0x0000007F0000007FULL;
    lanes = hundreds | ((lanes - hundreds * 100) << 16);
    const std::uint64_t tens = ((lanes * 103) >> 10) & 0x000F000F000F000FULL;
    return tens | ((lanes - tens * 10) << 8);
}

// The same for a count known where it is written, unrolled; five to eight
// digits are stored as one word, which goes on past `end` by 8 - Count
// characters, so that much room must follow.
template <int Count>
[[gnu::always_inline]] inline void writeDigitsBefore(char* end, std::uint32_t value) {
    if constexpr (Count >= 5 && Count <= 8) {
        static_assert(std::endian::native == std::endian::little, "the first digit is stored from the lowest byte");
        const std::uint64_t digits = (eightDigits(value) + 0x3030303030303030ULL) >> (8 * (8 - Count));
        std::memcpy(end - Count, &digits, 8);
    } else if constexpr (Count >= 2) {
        // The digits before first: stored as a word, they may run over these two.
        writeDigitsBefore<Count - 2>(end - 2, value / 100);
        std::memcpy(end - 2, kDigitPairs + 2 * (value % 100), 2);
    } else if constexpr (Count == 1) {
        end[-1] = static_cast<char>('0' + value % 10);
    }
}

// Writes "whole.fraction" of a scaled value at `at` and returns its end,
// with a constant divisor per precision. Both parts are below 2^32 since
// the scaled value comes from a magnitude below 10^9.
template <int Decimals>
[[gnu::always_inline]] inline char* writeScaledAt(char* at, std::uint64_t scaled) {
    constexpr std::uint64_t unit = kPowersOfTen[Decimals];
    const auto whole = static_cast<std::uint32_t>(scaled / unit);
    // Most readings have one or two digits before the point.
    if (whole < 10) {
        *at++ = static_cast<char>('0' + whole);
    } else if (whole < 100) {
        std::memcpy(at, kDigitPairs + 2 * whole, 2);
        at += 2;
    } else if (whole < 10000) {
        // Altitudes in feet, longitudes past 99 degrees, RPM...
        const std::uint32_t high = whole / 100;
        if (high < 10) {
            *at++ = static_cast<char>('0' + high);
        } else {
            std::memcpy(at, kDigitPairs + 2 * high, 2);
            at += 2;
        }
        std::memcpy(at, kDigitPairs + 2 * (whole - high * 100), 2);
        at += 2;
    } else {
        int wholeDigits = 5;
        while (wholeDigits < 10 && whole >= kPowersOfTen[wholeDigits]) ++wholeDigits;
        at += wholeDigits;
        writeDigitsBefore(at, whole, wholeDigits);
    }
    if constexpr (Decimals > 0) {
        *at++ = '.';
        at += Decimals;
        writeDigitsBefore<Decimals>(at, static_cast<std::uint32_t>(scaled % unit));
    }
    return at;
}

[[gnu::always_inline]] inline char* writeScaledAt(char* at, std::uint64_t scaled, int decimals) {
    switch (decimals) {
        case 0: return writeScaledAt<0>(at, scaled);
        case 1: return writeScaledAt<1>(at, scaled);
        case 2: return writeScaledAt<2>(at, scaled);
        case 3: return writeScaledAt<3>(at, scaled);
        case 4: return writeScaledAt<4>(at, scaled);
        case 5: return writeScaledAt<5>(at, scaled);
        case 6: return writeScaledAt<6>(at, scaled);
        case 7: return writeScaledAt<7>(at, scaled);
        case 8: return writeScaledAt<8>(at, scaled);
        default: return writeScaledAt<9>(at, scaled);
    }
}

// The longest text writeScaledAt gives with its sign, "-1000000000.000000000",
// and the characters its last digits may be stored past it.
inline constexpr std::size_t kShortFixedRoom = 24;

}  // namespace fixed_detail

// Writes pieces of text into room opened at the end of a string or a text
// buffer, then trims it to what was written when it goes out of scope. A
// report line is a dozen short pieces: each costs a few stores here instead
// of a call that checks and grows the string. Nothing else may change the
// string or buffer while a tail is open on it.
class TextTail {
public:
    TextTail(std::string& out, std::size_t room) : string_(&out) {
        const std::size_t used = out.size();
        out.resize(used + room);
        begin_ = out.data();
        at_ = begin_ + used;
        end_ = begin_ + out.size();
    }
    // A buffer's room is not filled first: the usual line is written once.
    TextTail(TextBuffer& out, std::size_t room) { openOn(out, room); }
    // A tail on no text, with no room, until it is opened on one.
    TextTail() = default;
    ~TextTail() { close(); }
    // Ends the tail on its text, as going out of scope would, and opens it
    // at the end of `out`'s.
    void reopen(TextBuffer& out, std::size_t room) {
        close();
        openOn(out, room);
    }
    // Ends the tail on its text; it then has no room.
    void close() {
        if (buffer_) {
            buffer_->size_ = written();
        } else if (string_) {
            trimString();
        }
        buffer_ = nullptr;
        string_ = nullptr;
        begin_ = at_ = end_ = nullptr;
    }
    TextTail(const TextTail&) = delete;
    TextTail& operator=(const TextTail&) = delete;

    // A literal: its length is known where it is written.
    // (Each writer takes the position before it stores: read after the
    // stores, which may alias anything, it would be loaded again.)
    template <std::size_t N>
    void text(const char (&literal)[N]) {
        makeRoom(N - 1);
        char* const at = at_;
        std::memcpy(at, literal, N - 1);
        at_ = at + (N - 1);
    }
    void text(std::string_view piece) {
        // An empty view may hold no address, which memcpy must not be given.
        if (piece.empty()) return;
        makeRoom(piece.size());
        char* const at = at_;
        std::memcpy(at, piece.data(), piece.size());
        at_ = at + piece.size();
    }
    void character(char c) {
        makeRoom(1);
        char* const at = at_;
        *at = c;
        at_ = at + 1;
    }
    // The texts of appendFixedAsPrinted, appendUnsigned and appendInteger.
    // A precision known where it is written picks its own writer.
    void fixed(double value, int decimals) {
        switch (decimals) {
            case 0: return fixed<0>(value);
            case 1: return fixed<1>(value);
            case 2: return fixed<2>(value);
            case 3: return fixed<3>(value);
            case 4: return fixed<4>(value);
            case 5: return fixed<5>(value);
            case 6: return fixed<6>(value);
            case 7: return fixed<7>(value);
            case 8: return fixed<8>(value);
            case 9: return fixed<9>(value);
            default: return fixedByLibrary(value, decimals);
        }
    }
    // The same with the precision fixed where it is written, as most of a
    // report line's numbers are: written in place, without a choice of
    // writer per number (each as a stretch of one, see TailStretch below).
    template <int Decimals>
    void fixed(double value);
    // Counts, satellites and the like are mostly below a hundred: those
    // take a digit or a pair of the table, without a call.
    void unsignedInteger(std::uint64_t value);
    void integer(std::int64_t value);
    // Lets `append` add to the string itself, for texts written by other
    // means; the room is opened again after them.
    template <class Append>
    void throughString(Append&& append) {
        if (!string_) {
            std::string text;
            append(text);
            this->text(text);
            return;
        }
        const auto room = static_cast<std::size_t>(end_ - at_);
        string_->resize(written());
        append(*string_);
        const std::size_t used = string_->size();
        string_->resize(used + room);
        begin_ = string_->data();
        at_ = begin_ + used;
        end_ = begin_ + string_->size();
    }
    // At most `most` characters written by `write(char* at)`, which returns
    // where they end.
    template <class Write>
    void raw(std::size_t most, Write&& write) {
        makeRoom(most);
        at_ = write(at_);
    }
    // Where the next character goes, and the text written from such a mark
    // on (valid until the tail writes again).
    std::size_t mark() const { return written(); }
    // Characters that can be written before the room must grow, and the
    // first of the text.
    std::size_t room() const { return static_cast<std::size_t>(end_ - at_); }
    const char* data() const { return begin_; }
    std::string_view since(std::size_t mark) const { return {begin_ + mark, written() - mark}; }
    // Bytes as two upper-case hexadecimal digits each, joined by spaces.
    void hexBytes(const std::uint8_t* bytes, std::size_t count) {
        if (count == 0) return;
        // Each byte's three characters are stored as one word of four; the
        // fourth is written over by the next byte's, or left past the end.
        makeRoom(count * 3 + 1);
        // Through a copy of the position: one kept in the tail would be read
        // and written again around every store.
        char* at = at_;
        std::size_t i = 0;
        for (; i + 2 <= count; i += 2) {
            std::memcpy(at, kHexWithSpace[bytes[i]].data(), 4);
            std::memcpy(at + 3, kHexWithSpace[bytes[i + 1]].data(), 4);
            at += 6;
        }
        if (i < count) {
            std::memcpy(at, kHexWithSpace[bytes[i]].data(), 4);
            at += 3;
        }
        at_ = at - 1;  // no space after the last
    }

private:
    void openOn(TextBuffer& out, std::size_t room) {
        buffer_ = &out;
        out.reserve(out.size() + room);
        begin_ = out.data_.get();
        at_ = begin_ + out.size_;
        end_ = begin_ + out.capacity_;
    }

    template <std::size_t Most>
    friend class TailStretch;
    // Room for `most` characters, and where they go.
    char* openRoom(std::size_t most) {
        makeRoom(most);
        return at_;
    }
    // A number the short way does not write, from `at` on; then room for
    // `most` characters again.
    [[gnu::noinline]] char* fixedAt(char* at, double value, int decimals, std::size_t most);
    // The same for a text.
    [[gnu::noinline]] char* textAt(char* at, std::string_view piece, std::size_t most);

    std::size_t written() const { return static_cast<std::size_t>(at_ - begin_); }
    void makeRoom(std::size_t count) {
        if (static_cast<std::size_t>(end_ - at_) < count) grow(count);
    }
    void grow(std::size_t count);
    void trimString();
    void fixedByLibrary(double value, int decimals);

    std::string* string_ = nullptr;  // one of these two
    TextBuffer* buffer_ = nullptr;
    char* begin_ = nullptr;  // the text's first character, where `written` counts from
    char* at_ = nullptr;
    char* end_ = nullptr;
};

// The room a stretch counts for a number: its longest text the short way
// (an integer's, or kShortFixedRoom's) and what is stored past it.
inline constexpr std::size_t kStretchNumberRoom = fixed_detail::kShortFixedRoom;

// Writes a short run of a tail's pieces (a record's description, say)
// through a position of its own, kept in a register: a tail's, read
// through a reference, is loaded and stored again around each piece, as
// any character store may alias it. Room for `Most` characters is opened
// once, so the pieces check none: `Most` must cover all a stretch writes,
// each number counting kStretchNumberRoom. A number too large for the
// short way, or not finite, is written by the tail, which then opens the
// whole room again.
template <std::size_t Most>
class TailStretch {
public:
    [[gnu::always_inline]] explicit TailStretch(TextTail& tail) : tail_(tail), at_(tail.openRoom(Most)) {}
    [[gnu::always_inline]] ~TailStretch() { tail_.at_ = at_; }
    TailStretch(const TailStretch&) = delete;
    TailStretch& operator=(const TailStretch&) = delete;

    template <std::size_t N>
    [[gnu::always_inline]] void text(const char (&literal)[N]) {
        static_assert(N - 1 <= Most);
        std::memcpy(at_, literal, N - 1);
        at_ += N - 1;
    }
    // A text of any length, through the tail.
    void text(std::string_view piece) { at_ = tail_.textAt(at_, piece, Most); }
    // `Count` characters from `from`.
    template <std::size_t Count>
    [[gnu::always_inline]] void copy(const char* from) {
        static_assert(Count <= Most);
        std::memcpy(at_, from, Count);
        at_ += Count;
    }
    // `length` characters from `from`, copied as `Room` of them: the rest
    // is written over by what follows, or left past the end.
    template <std::size_t Room>
    [[gnu::always_inline]] void copyShort(const char* from, std::size_t length) {
        static_assert(Room <= Most);
        std::memcpy(at_, from, Room);
        at_ += length;
    }
    [[gnu::always_inline]] void character(char c) { *at_++ = c; }
    template <int Decimals>
    [[gnu::always_inline]] void fixed(double value) {
        static_assert(Decimals >= 0 && Decimals <= fixed_detail::kFastDecimals && kStretchNumberRoom <= Most);
        std::uint64_t scaled = 0;
        if (!fixed_detail::scaleExactly(std::fabs(value), Decimals, scaled)) [[unlikely]] {
            at_ = tail_.fixedAt(at_, value, Decimals, Most);
            return;
        }
        // The sign is stored either way and kept only when there is one.
        char* at = at_;
        *at = '-';
        at += std::signbit(value) ? 1 : 0;
        at_ = fixed_detail::writeScaledAt<Decimals>(at, scaled);
    }
    // A whole number of hundredths (or of another power of ten) written
    // as fixed<Decimals>(raw / 10^Decimals) writes it: the quotient's
    // double lies far nearer the decimal than half its last digit, so the
    // digits are the whole number's own, with the point put in. No
    // floating point, no rounding; a negative raw value keeps its sign
    // (zero has none, as 0 / 100.0 has none).
    template <int Decimals>
    [[gnu::always_inline]] void scaledInteger(std::int32_t raw) {
        static_assert(Decimals >= 1 && Decimals <= 4 && kStretchNumberRoom <= Most);
        char* at = at_;
        *at = '-';
        at += raw < 0 ? 1 : 0;
        const std::uint32_t magnitude =
            raw < 0 ? 0u - static_cast<std::uint32_t>(raw) : static_cast<std::uint32_t>(raw);
        at_ = fixed_detail::writeScaledAt<Decimals>(at, magnitude);
    }
    [[gnu::always_inline]] void unsignedInteger(std::uint64_t value) {
        if (value < 10) {
            *at_++ = static_cast<char>('0' + value);
        } else if (value < 100) {
            std::memcpy(at_, kDigitPairs + 2 * value, 2);
            at_ += 2;
        } else if (value < 100000000) {
            // RPM and the like: up to eight digits stored as one word, the
            // leading zeros shifted out.
            const auto v = static_cast<std::uint32_t>(value);
            const int count = v < 1000 ? 3 : v < 10000 ? 4 : v < 100000 ? 5 : v < 1000000 ? 6 : v < 10000000 ? 7 : 8;
            const std::uint64_t digits = (fixed_detail::eightDigits(v) + 0x3030303030303030ULL) >> (8 * (8 - count));
            std::memcpy(at_, &digits, 8);
            at_ += count;
        } else {
            at_ = std::to_chars(at_, at_ + 20, value).ptr;
        }
    }
    [[gnu::always_inline]] void integer(std::int64_t value) {
        if (value >= 0) return unsignedInteger(static_cast<std::uint64_t>(value));
        at_ = std::to_chars(at_, at_ + 20, value).ptr;
    }
    // A byte as two upper-case hexadecimal digits.
    [[gnu::always_inline]] void hexByte(std::uint8_t byte) {
        std::memcpy(at_, kHexWithSpace[byte].data(), 4);
        at_ += 2;
    }

private:
    TextTail& tail_;
    char* at_;
};

// A tail's own numbers, each a stretch of one: one way of writing them.
template <int Decimals>
[[gnu::always_inline]] inline void TextTail::fixed(double value) {
    TailStretch<kStretchNumberRoom>(*this).fixed<Decimals>(value);
}
[[gnu::always_inline]] inline void TextTail::unsignedInteger(std::uint64_t value) {
    TailStretch<kStretchNumberRoom>(*this).unsignedInteger(value);
}
[[gnu::always_inline]] inline void TextTail::integer(std::int64_t value) {
    TailStretch<kStretchNumberRoom>(*this).integer(value);
}

}  // namespace veltrana
