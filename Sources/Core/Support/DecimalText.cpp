#include "Core/Support/DecimalText.hpp"
#include "Core/Support/LargePages.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace veltrana {
namespace {

// From this size a buffer takes large pages of its own.
constexpr std::size_t kLargeBuffer = std::size_t{1} << 20;

bool appendNonFinite(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "nan";
        return true;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return true;
    }
    return false;
}

}  // namespace

void appendShortestDecimal(std::string& out, double value) {
    if (appendNonFinite(out, value)) return;
    // The scientific form carries the shortest round-trip digits; the
    // layout is then chosen here, since the library's own choice would
    // write 100000.0 as "1e+05".
    char buffer[40];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const char* p = buffer;
    const char* end = result.ptr;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    char digits[24];
    int digitCount = 0;
    while (p < end && *p != 'e') {
        if (*p != '.') digits[digitCount++] = *p;
        ++p;
    }
    int exponent = 0;
    if (p < end) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);

    char text[64];
    int n = 0;
    if (negative) text[n++] = '-';
    if (exponent < -4 || exponent >= 16) {
        text[n++] = digits[0];
        if (digitCount > 1) {
            text[n++] = '.';
            std::memcpy(text + n, digits + 1, static_cast<std::size_t>(digitCount - 1));
            n += digitCount - 1;
        }
        text[n++] = 'e';
        text[n++] = exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) text[n++] = '0';
        n = static_cast<int>(std::to_chars(text + n, text + sizeof text, magnitude).ptr - text);
    } else if (exponent < 0) {
        text[n++] = '0';
        text[n++] = '.';
        for (int i = 0; i < -exponent - 1; ++i) text[n++] = '0';
        std::memcpy(text + n, digits, static_cast<std::size_t>(digitCount));
        n += digitCount;
    } else {
        const int integerDigits = exponent + 1;
        for (int i = 0; i < integerDigits; ++i) text[n++] = i < digitCount ? digits[i] : '0';
        text[n++] = '.';
        if (digitCount > integerDigits) {
            std::memcpy(text + n, digits + integerDigits, static_cast<std::size_t>(digitCount - integerDigits));
            n += digitCount - integerDigits;
        } else {
            text[n++] = '0';
        }
    }
    out.append(text, static_cast<std::size_t>(n));
}

std::string shortestDecimal(double value) {
    std::string out;
    appendShortestDecimal(out, value);
    return out;
}

namespace {

constexpr int kFastDecimals = 9;
constexpr std::uint64_t kPowersOfTen[kFastDecimals + 1] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// |value| × 10^decimals rounded to an integer the way the library's exact
// routine rounds (to nearest, ties to even, on the double's exact binary
// value): the double is mantissa × 2^-shift, so the product with the power
// of ten is an exact integer and the shifted-out bits decide the rounding.
// Only for magnitudes below 10^9 and at most nine decimals, which keeps the
// result below 10^18; the library's routine writes every other number.
[[gnu::always_inline]] inline bool scaleExactly(double magnitude, int decimals, std::uint64_t& scaled) {
    if (decimals < 0 || decimals > kFastDecimals || !(magnitude < 1e9)) return false;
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
        // for the common short precisions.
        const std::uint64_t product = mantissa * kPowersOfTen[decimals];
        const std::uint64_t whole = product >> shift;
        const std::uint64_t rest = product - (whole << shift);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        scaled = whole + ((rest > half || (rest == half && (whole & 1))) ? 1 : 0);
        return true;
    }
    const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * kPowersOfTen[decimals];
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
    } else {
        int wholeDigits = 3;
        while (wholeDigits < 10 && whole >= kPowersOfTen[wholeDigits]) ++wholeDigits;
        at += wholeDigits;
        writeDigitsBefore(at, whole, wholeDigits);
    }
    if constexpr (Decimals > 0) {
        *at++ = '.';
        at += Decimals;
        writeDigitsBefore(at, static_cast<std::uint32_t>(scaled % unit), Decimals);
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

// The longest text writeScaledAt gives with its sign: "-1000000000.000000000".
constexpr std::size_t kShortFixedRoom = 24;

}  // namespace

void appendFixed(std::string& out, double value, int decimals) {
    if (appendNonFinite(out, value)) return;
    std::uint64_t scaled = 0;
    if (scaleExactly(std::fabs(value), decimals, scaled)) {
        char text[kShortFixedRoom];
        char* p = text;
        if (std::signbit(value)) *p++ = '-';
        out.append(text, writeScaledAt(p, scaled, decimals));
        return;
    }
    char buffer[400];  // the largest double has 309 integer digits
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    out.append(buffer, result.ptr);
}

void appendFixedAsPrinted(std::string& out, double value, int decimals) {
    if (std::isnan(value) && std::signbit(value)) {
        out += "-nan";
        return;
    }
    appendFixed(out, value, decimals);
}

std::string fixedDecimal(double value, int decimals) {
    std::string out;
    appendFixed(out, value, decimals);
    return out;
}

void appendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendUnsigned(std::string& out, std::uint64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

template <int Decimals>
void TextTail::fixedTo(double value) {
    // A NaN or an infinity is never scaled: the library's way writes it.
    std::uint64_t scaled = 0;
    if (!scaleExactly(std::fabs(value), Decimals, scaled)) return fixedByLibrary(value, Decimals);
    makeRoom(kShortFixedRoom);
    if (std::signbit(value)) *at_++ = '-';
    at_ = writeScaledAt<Decimals>(at_, scaled);
}

template void TextTail::fixedTo<0>(double);
template void TextTail::fixedTo<1>(double);
template void TextTail::fixedTo<2>(double);
template void TextTail::fixedTo<3>(double);
template void TextTail::fixedTo<4>(double);
template void TextTail::fixedTo<5>(double);
template void TextTail::fixedTo<6>(double);
template void TextTail::fixedTo<7>(double);
template void TextTail::fixedTo<8>(double);
template void TextTail::fixedTo<9>(double);

void TextTail::fixedByLibrary(double value, int decimals) {
    throughString([&](std::string& out) { appendFixedAsPrinted(out, value, decimals); });
}

void TextTail::longerUnsigned(std::uint64_t value) {
    makeRoom(20);
    at_ = std::to_chars(at_, end_, value).ptr;
}

void TextTail::integer(std::int64_t value) {
    makeRoom(20);
    at_ = std::to_chars(at_, end_, value).ptr;
}

void TextTail::trimString() { string_->resize(written()); }

void TextTail::grow(std::size_t count) {
    const std::size_t used = written();
    if (string_) {
        string_->resize(used + count + 64);
        at_ = string_->data() + used;
        end_ = string_->data() + string_->size();
    } else {
        buffer_->size_ = used;
        buffer_->reallocate(used + count + 64);
        at_ = buffer_->data_.get() + used;
        end_ = buffer_->data_.get() + buffer_->capacity_;
    }
}

void TextBufferRelease::operator()(char* data) const {
    if (mapped != 0) {
        unmapLargePages(data, mapped);
    } else {
        delete[] data;
    }
}

void TextBuffer::reallocate(std::size_t least) {
    // Doubling keeps appends amortised; the new room is left unwritten.
    std::size_t capacity = std::max(least, capacity_ * 2);
    std::unique_ptr<char[], TextBufferRelease> data;
    if (capacity >= kLargeBuffer) {
        capacity = largePagesFor(capacity);
        data = std::unique_ptr<char[], TextBufferRelease>(static_cast<char*>(mapLargePages(capacity)),
                                                          TextBufferRelease{capacity});
    } else {
        data = std::unique_ptr<char[], TextBufferRelease>(new char[capacity]);
    }
    if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
}

}  // namespace veltrana
