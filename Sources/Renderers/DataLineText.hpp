#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "Core/Support/DecimalText.hpp"
#include "Renderers/SessionStatistics.hpp"

// Pieces of a report's data lines, kept between lines: one is written per
// decoded record of a log, so each saves what the line before already made.
namespace veltrana::report {

// What a kind's records are used for on the pass over a session's data
// lines, decided once per kind rather than per record.
struct KindRoles {
    enum : std::uint8_t { kShown = 1, kFix = 2, kCounted = 4, kRadio = 8 };

    // `enabled` by the configuration; fixes fed to the summary's stream,
    // payloads counted for its statistics.
    KindRoles(const std::array<bool, 256>& enabled, bool feedingFixes, bool counting) {
        for (unsigned raw = 0; raw < 256; ++raw) {
            const auto type = static_cast<SensorType>(raw);
            if (isAlwaysSkipped(type) || !enabled[raw]) continue;
            of[raw] = kShown;
            if (feedingFixes && (type == SensorType::gpsLocation || type == SensorType::gpsStatus)) of[raw] |= kFix;
            if (counting && isCountedOnItsOwn(type)) of[raw] |= kCounted;
            if (type == SensorType::radioInput) of[raw] |= kRadio;
        }
    }

    std::array<std::uint8_t, 256> of{};
};

// A kind's last record as decoded and described for a data line. Sensors
// often send the same reading many times over, and a record whose bytes
// are the last one's needs neither decoding nor describing again.
//
// Other kinds hardly ever repeat (a GPS status's clock moves on with every
// record), and asking for a record's bytes, comparing and keeping them
// then costs more than the repeats save: a kind none of whose last eight
// records looked at repeated is not looked at for its next 128, then
// watched again. (Shorter or longer stretches, or a share of repeats
// instead of none, cost more on the shared logs.)
class LastDescription {
public:
    static constexpr std::size_t kKeyBytes = 16;  // a TLM record's sensor byte, number and payload
    static constexpr unsigned kWatched = 8;
    static constexpr unsigned kPassedOver = 128;

    // Whether the next record is compared with the last; if not, its
    // payload is decoded and its description written anew, and it is not
    // kept. Once the stretch passed over ends, the last record kept is no
    // longer the one the kind's payload was decoded from.
    bool looks() {
        if (passing_ == 0) return true;
        if (--passing_ == 0) forget();
        return false;
    }
    // Whether a record looked at repeats the last one kept; counted for
    // the watch.
    bool repeats(std::span<const std::uint8_t> bytes) {
        const bool repeated = isOf(bytes);
        repeats_ += repeated ? 1 : 0;
        if (++watched_ == kWatched) {
            if (repeats_ == 0) passing_ = kPassedOver;
            watched_ = 0;
            repeats_ = 0;
        }
        return repeated;
    }

    bool isOf(std::span<const std::uint8_t> bytes) const {
        if (!known_ || bytes.size() != kKeyBytes) return false;
        std::uint64_t low, high;
        std::memcpy(&low, bytes.data(), 8);
        std::memcpy(&high, bytes.data() + 8, 8);
        return low == low_ && high == high_;
    }
    void remember(std::span<const std::uint8_t> bytes, std::string_view description) {
        known_ = bytes.size() == kKeyBytes && description.size() <= text_.size();
        if (!known_) return;
        std::memcpy(&low_, bytes.data(), 8);
        std::memcpy(&high_, bytes.data() + 8, 8);
        std::memcpy(text_.data(), description.data(), description.size());
        length_ = description.size();
    }
    void forget() { known_ = false; }
    std::string_view description() const { return {text_.data(), length_}; }

private:
    std::uint64_t low_ = 0;
    std::uint64_t high_ = 0;
    bool known_ = false;
    unsigned watched_ = 0;  // records looked at in this stretch
    unsigned repeats_ = 0;  // of them, those repeating the last
    unsigned passing_ = 0;  // records still to pass over
    std::size_t length_ = 0;
    std::array<char, 240> text_;
};

// A short text kept for lines that all begin with it, copied as one block
// of fixed size: a copy of unknown length costs a call per line.
class LinePiece {
public:
    // Enough for "Session 12, t=1:02:03." and "s: Flight Controller Status: ".
    static constexpr std::size_t kRoom = 32;
    explicit LinePiece(std::string_view text = {}) { assign(text); }
    void assign(std::string_view text) {
        long_ = text.size() > kRoom;
        if (long_) {
            longText_.assign(text);
            return;
        }
        if (!text.empty()) std::memcpy(text_, text.data(), text.size());
        length_ = text.size();
    }
    // The text, then the `More` characters at `more` in the same copy.
    template <std::size_t More = 0>
    void writeTo(TextTail& out, const char* more = nullptr) const {
        if (long_) {
            out.text(longText_);
            if constexpr (More > 0) out.text(std::string_view(more, More));
            return;
        }
        out.raw(kRoom + More, [&](char* at) {
            std::memcpy(at, text_, kRoom);
            if constexpr (More > 0) std::memcpy(at + length_, more, More);
            return at + length_ + More;
        });
    }
    // The text, then `More` characters, then `then`'s text, where both
    // are short: in one opening of room.
    template <std::size_t More>
    void writeTo(TextTail& out, const char* more, const LinePiece& then) const {
        if (long_ || then.long_) {
            writeTo<More>(out, more);
            then.writeTo(out);
            return;
        }
        out.raw(2 * kRoom + More, [&](char* at) {
            std::memcpy(at, text_, kRoom);
            at += length_;
            std::memcpy(at, more, More);
            at += More;
            std::memcpy(at, then.text_, kRoom);
            return at + then.length_;
        });
    }

private:
    char text_[kRoom] = {};
    std::size_t length_ = 0;
    bool long_ = false;
    std::string longText_;
};

// A data line's lead and session time ("Session 5, t=4:26.26"), written by
// hand: it is formatted once per data line of the report. Records come
// many to the second, so the text up to the second is kept and only the
// hundredths are written anew.
class SessionTimeWriter {
public:
    explicit SessionTimeWriter(std::string_view lead = {}) : lead_(lead) {}

    void write(TextTail& out, std::uint32_t ticks) {
        const std::uint32_t totalSeconds = ticks / 100;
        if (totalSeconds != seconds_) remember(totalSeconds);
        upToSecond_.writeTo<2>(out, kDigitPairs + 2 * (ticks - totalSeconds * 100));
    }
    // The same followed by `then` (what the line's kind puts after its time).
    void write(TextTail& out, std::uint32_t ticks, const LinePiece& then) {
        const std::uint32_t totalSeconds = ticks / 100;
        if (totalSeconds != seconds_) remember(totalSeconds);
        upToSecond_.writeTo<2>(out, kDigitPairs + 2 * (ticks - totalSeconds * 100), then);
    }

private:
    // The lead, then "m:ss." or "h:mm:ss.", at most "11930:27:52." from the
    // largest tick count. Kept out of line: most lines never call it.
    [[gnu::noinline]] void remember(std::uint32_t totalSeconds) {
        seconds_ = totalSeconds;
        const unsigned hours = totalSeconds / 3600;
        const unsigned minutes = (totalSeconds % 3600) / 60;
        char clock[16];
        char* at = clock;
        auto twoDigits = [&](unsigned value) {
            *at++ = static_cast<char>('0' + value / 10);
            *at++ = static_cast<char>('0' + value % 10);
        };
        if (hours == 0) {
            if (minutes >= 10) *at++ = static_cast<char>('0' + minutes / 10);
            *at++ = static_cast<char>('0' + minutes % 10);
        } else {
            at = std::to_chars(at, at + 10, hours).ptr;
            *at++ = ':';
            twoDigits(minutes);
        }
        *at++ = ':';
        twoDigits(totalSeconds % 60);
        *at++ = '.';
        // Joined without a string of its own where both fit, as they do
        // for any but a huge session number.
        const std::string_view clockText(clock, static_cast<std::size_t>(at - clock));
        char joined[64];
        if (lead_.size() + clockText.size() <= sizeof joined) {
            std::memcpy(joined, lead_.data(), lead_.size());
            std::memcpy(joined + lead_.size(), clockText.data(), clockText.size());
            upToSecond_.assign(std::string_view(joined, lead_.size() + clockText.size()));
        } else {
            upToSecond_.assign(lead_ + std::string(clockText));
        }
    }

    std::string lead_;
    std::uint32_t seconds_ = UINT32_MAX;  // no tick count has that many
    LinePiece upToSecond_;
};

}  // namespace veltrana::report
