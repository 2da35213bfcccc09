#include <gtest/gtest.h>

#include "Core/Support/XMLText.hpp"
#include "Core/Support/WallClock.hpp"

using namespace veltrana;

TEST(XMLText, EscapesMarkupOnceAndDropsWhatXMLCannotHold) {
    struct Case {
        std::string in;
        std::string element;
        std::string attribute;
    };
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
    const std::tuple<double, bool, const char*> cases[] = {
        {0.0, false, "1970-01-01T00:00:00Z"},
        {1777900029.25, false, "2026-05-04T13:07:09Z"},
        {1777900029.25, true, "2026-05-04T13:07:09.250Z"},
        {1777900029.9999, true, "2026-05-04T13:07:09.999Z"},
        {1777900029.25 - 10.0, true, "2026-05-04T13:06:59.250Z"},
        {-0.5, true, "1969-12-31T23:59:59.500Z"},
        {951782400.0, false, "2000-02-29T00:00:00Z"},
    };
    for (const auto& [seconds, milliseconds, text] : cases) {
        EXPECT_EQ(iso8601(Instant(seconds), milliseconds), text) << seconds;
    }
}
