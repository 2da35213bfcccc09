/*
 * Writes numbers as decimal text and holds the slower paths behind TextTail and TextBuffer:
 * growing, trimming and releasing. Shortest texts take their digits from std::to_chars and are
 * laid out here; fixed ones go through scaleExactly and writeScaledAt where those cover the value,
 * and through std::to_chars otherwise. A tail stores its pieces in room opened beforehand and
 * calls grow when that runs out. The text may then move, so the tail's pointers are worked out
 * again from the count written.
 */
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

// True means the text is complete and the caller must stop: the digit loop of
// appendShortestDecimal would take the letters of "inf" for digits. A NaN's sign is dropped here.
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
    // from_chars accepts a minus but no plus, so a plus is stepped over first.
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
        // For 0.00012 the digits are 12 and the exponent is -4, so three zeros follow the point.
        for (int i = 0; i < -exponent - 1; ++i) text[n++] = '0';
        std::memcpy(text + n, digits, static_cast<std::size_t>(digitCount));
        n += digitCount;
    } else {
        // 100000.0 arrives as the digit 1 with exponent 5: six integer digits, the last five
        // filled in as zeros.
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

using namespace fixed_detail;

void appendFixed(std::string& out, double value, int decimals) {
    if (appendNonFinite(out, value)) return;
    std::uint64_t scaled = 0;
    if (scaleExactly(std::fabs(value), decimals, scaled)) {
        char text[kShortFixedRoom];
        char* p = text;
        // Taken from the sign bit, not from a comparison with zero, so -0.0 keeps its minus, and
        // -0.001 at two decimals gives -0.00.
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

void TextTail::fixedByLibrary(double value, int decimals) {
    throughString([&](std::string& out) { appendFixedAsPrinted(out, value, decimals); });
}

// A stretch keeps a position of its own, so the tail's is out of date until set from `at`. The
// stretch's later pieces check no room, hence the makeRoom here; as that may move the text, the
// stretch must go on from the returned pointer.
char* TextTail::fixedAt(char* at, double value, int decimals, std::size_t most) {
    at_ = at;
    fixedByLibrary(value, decimals);
    makeRoom(most);
    return at_;
}

char* TextTail::textAt(char* at, std::string_view piece, std::size_t most) {
    at_ = at;
    text(piece);
    makeRoom(most);
    return at_;
}

void TextTail::trimString() { string_->resize(written()); }

void TextTail::grow(std::size_t count) {
    // Counted before anything is resized, while begin_ and at_ still point into the same live
    // block.
    const std::size_t used = written();
    if (string_) {
        string_->resize(used + count + 64);
        begin_ = string_->data();
        end_ = begin_ + string_->size();
    } else {
        // The buffer's size_ lags behind while a tail writes, and reallocate copies only size_
        // characters: without this the tail's text would be lost.
        buffer_->size_ = used;
        buffer_->reallocate(used + count + 64);
        begin_ = buffer_->data_.get();
        end_ = begin_ + buffer_->capacity_;
    }
    at_ = begin_ + used;
}

void TextBufferRelease::operator()(char* data) const {
    // Zero marks a block from new[]; any other value is the length the mapping was made with,
    // needed to unmap it.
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
    // The old block must still be held here; the assignment below frees it with its own release
    // and takes over the new one's. Before the first allocation there is no block to copy from.
    if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
}

}  // namespace veltrana
