/*
 * Checks the text that goes into XML and the date texts that go with it. Escaping is compared for
 * element content and for attributes, which differ in how they treat line breaks and tabs. The
 * date tests run both directions, from instants and day numbers to text and back, and list near
 * misses the readers must refuse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "Core/Support/XMLText.hpp"
#include "Core/Support/WallClock.hpp"

using namespace veltrana;

TEST(XMLText, EscapesMarkupOnceAndDropsWhatXMLCannotHold) {
    struct Case {
        std::string in;
        std::string element;
        std::string attribute;
    };
    // A parser turns raw line breaks and tabs in attributes into spaces, so there they become
    // character references; a carriage return needs one in both places. Control characters and
    // non-characters vanish, while bytes that are not valid UTF-8 give one U+FFFD each, so the
    // three surrogate bytes yield three. The text with a zero byte is given its length, or it
    // would end at the a.
    const Case cases[] = {
        {"Plain Cub 3", "Plain Cub 3", "Plain Cub 3"},
        {"A&B <C> \"d\" 'e'", "A&amp;B &lt;C&gt; &quot;d&quot; &apos;e&apos;", "A&amp;B &lt;C&gt; &quot;d&quot; &apos;e&apos;"},
        {"&amp;", "&amp;amp;", "&amp;amp;"},
        {"\x04Stinson\x01", "Stinson", "Stinson"},
        {std::string("a\0b", 3), "ab", "ab"},
        {"line1\nline2\tx\r", "line1\nline2\tx&#13;", "line1&#10;line2&#9;x&#13;"},
        {"H\xC3\xA9li \xE2\x9C\x93 \xF0\x9F\x9B\xA9", "H\xC3\xA9li \xE2\x9C\x93 \xF0\x9F\x9B\xA9",
         "H\xC3\xA9li \xE2\x9C\x93 \xF0\x9F\x9B\xA9"},
        {"Caf\xE9", "Caf\xEF\xBF\xBD", "Caf\xEF\xBF\xBD"},                       // Latin-1, not UTF-8
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},     // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"x\xEF\xBF\xBFy\xEF\xBF\xBEz", "xyz", "xyz"},                           // non-characters
        {"\xE2\x9C", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},     // cut sequence
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xmlEscaped(c.in), c.element) << c.in;
        EXPECT_EQ(xmlEscaped(c.in, XMLTextContext::attribute), c.attribute) << c.in;
    }
}

TEST(WallClock, ISO8601TextsAreUTCAndTruncateToTheirUnit) {
    // Fractions are cut downwards, not rounded: .9999 prints as .999, so a time never moves into
    // the next second. Downwards holds before 1970 too, where -0.5 belongs to the last second of
    // 1969. A value that is no number gets a fixed text.
    const std::tuple<double, bool, const char*> cases[] = {
        {0.0, false, "1970-01-01T00:00:00Z"},
        {1777900029.25, false, "2026-05-04T13:07:09Z"},
        {1777900029.25, true, "2026-05-04T13:07:09.250Z"},
        {1777900029.9999, true, "2026-05-04T13:07:09.999Z"},
        {1777900029.25 - 10.0, true, "2026-05-04T13:06:59.250Z"},
        {-0.5, true, "1969-12-31T23:59:59.500Z"},
        {951782400.0, false, "2000-02-29T00:00:00Z"},
        {1e11, true, "5138-11-16T09:46:40.000Z"},
        {-62135596800.0, false, "0001-01-01T00:00:00Z"},
        {std::nan(""), true, "invalid date"},
    };
    for (const auto& [seconds, milliseconds, text] : cases) {
        EXPECT_EQ(iso8601(Instant(seconds), milliseconds), text) << seconds;
    }
}

// What iso8601 writes reads back to the instant it stands for, to its unit;
// a text of any other shape is no date-time.
TEST(WallClock, ISO8601TextsReadBackAndOthersDoNot) {
    // The reader wants the T, the closing Z and digits after a decimal point, and it checks the
    // calendar, so 30 February and hour 24 are refused.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"2026-05-04T13:07:09Z", 1777900029.0},
        {"2026-05-04T13:07:09.250Z", 1777900029.25},
        {"1969-12-31T23:59:59.500Z", -0.5},
        {"2000-02-29T00:00:00Z", 951782400.0},
        {"2025-06-01T13:00:00.123456789Z", 1748782800.123456789},
        {"2026-05-04T13:07:09", std::nullopt},
        {"2026-05-04 13:07:09Z", std::nullopt},
        {"2026-02-30T13:07:09Z", std::nullopt},
        {"2026-05-04T24:00:00Z", std::nullopt},
        {"2026-05-04T13:07:09.Z", std::nullopt},
        {"2026-05-04T13:07:09+02:00", std::nullopt},
        {"June 1st", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) {
        const std::optional<Instant> read = parseISO8601(text);
        // Stops the test on a mismatch, because the value is dereferenced below.
        ASSERT_EQ(read.has_value(), seconds.has_value()) << text;
        if (seconds) {
            // Near 1.7 billion seconds neighbouring doubles lie about 0.24 microseconds apart, so
            // a nine-digit fraction cannot come back exactly.
            EXPECT_NEAR(read->secondsSince1970, *seconds, 1e-6) << text;
        }
    }
}

TEST(WallClock, ISODatesNameTheirUTCDay) {
    // Days are counted from 1970-01-01 as day 0, and the day before it is -1.
    const std::pair<std::int64_t, const char*> days[] = {{0, "1970-01-01"}, {20205, "2025-04-27"}, {-1, "1969-12-31"}};
    for (const auto& [day, text] : days) {
        // The date is appended to the string, so each case starts with an empty one.
        std::string written;
        appendISODate(written, day);
        EXPECT_EQ(written, text);
        EXPECT_EQ(dayOfISODate(text), std::optional<std::int32_t>(static_cast<std::int32_t>(day)));
    }
    // Refused are a month without its leading zero, 31 April, a trailing character, another order
    // of parts and the empty text.
    for (const char* text : {"2025-4-27", "2025-04-31", "2025-04-27T", "27.04.2025", ""}) {
        EXPECT_FALSE(dayOfISODate(text)) << text;
    }
}
