#pragma once

#include <cstdint>
#include <cstring>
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

// Writes pieces of text into room opened at the end of a string, then
// trims the string to what was written when it goes out of scope. A report
// line is a dozen short pieces: each costs a few stores here instead of a
// call that checks and grows the string. Nothing else may change the string
// while a tail is open on it.
class TextTail {
public:
    TextTail(std::string& out, std::size_t room) : out_(out) {
        const std::size_t used = out.size();
        out.resize(used + room);
        at_ = out.data() + used;
        end_ = out.data() + out.size();
    }
    ~TextTail() { out_.resize(written()); }
    TextTail(const TextTail&) = delete;
    TextTail& operator=(const TextTail&) = delete;

    // A literal: its length is known where it is written.
    template <std::size_t N>
    void text(const char (&literal)[N]) {
        makeRoom(N - 1);
        std::memcpy(at_, literal, N - 1);
        at_ += N - 1;
    }
    void text(std::string_view piece) {
        makeRoom(piece.size());
        std::memcpy(at_, piece.data(), piece.size());
        at_ += piece.size();
    }
    void character(char c) {
        makeRoom(1);
        *at_++ = c;
    }
    // The texts of appendFixedAsPrinted, appendUnsigned and appendInteger.
    // A precision known where it is written picks its own writer.
    void fixed(double value, int decimals) {
        switch (decimals) {
            case 0: return fixedTo<0>(value);
            case 1: return fixedTo<1>(value);
            case 2: return fixedTo<2>(value);
            case 3: return fixedTo<3>(value);
            case 4: return fixedTo<4>(value);
            case 5: return fixedTo<5>(value);
            case 6: return fixedTo<6>(value);
            case 7: return fixedTo<7>(value);
            case 8: return fixedTo<8>(value);
            case 9: return fixedTo<9>(value);
            default: return fixedByLibrary(value, decimals);
        }
    }
    void unsignedInteger(std::uint64_t value);
    void integer(std::int64_t value);
    // Lets `append` add to the string itself, for texts written by other
    // means; the room is opened again after them.
    template <class Append>
    void throughString(Append&& append) {
        const auto room = static_cast<std::size_t>(end_ - at_);
        out_.resize(written());
        append(out_);
        const std::size_t used = out_.size();
        out_.resize(used + room);
        at_ = out_.data() + used;
        end_ = out_.data() + out_.size();
    }
    // At most `most` characters written by `write(char* at)`, which returns
    // where they end.
    template <class Write>
    void raw(std::size_t most, Write&& write) {
        makeRoom(most);
        at_ = write(at_);
    }
    // Bytes as two upper-case hexadecimal digits each, joined by spaces.
    void hexBytes(const std::uint8_t* bytes, std::size_t count) {
        if (count == 0) return;
        static constexpr char kDigits[] = "0123456789ABCDEF";
        makeRoom(count * 3);
        for (std::size_t i = 0; i < count; ++i) {
            at_[0] = kDigits[bytes[i] >> 4];
            at_[1] = kDigits[bytes[i] & 0x0F];
            at_[2] = ' ';
            at_ += 3;
        }
        --at_;  // no space after the last
    }

private:
    std::size_t written() const { return static_cast<std::size_t>(at_ - out_.data()); }
    void makeRoom(std::size_t count) {
        if (static_cast<std::size_t>(end_ - at_) < count) grow(count);
    }
    void grow(std::size_t count);
    template <int Decimals>
    void fixedTo(double value);
    void fixedByLibrary(double value, int decimals);

    std::string& out_;
    char* at_;
    char* end_;
};

}  // namespace veltrana
