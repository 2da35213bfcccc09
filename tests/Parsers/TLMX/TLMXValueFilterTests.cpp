#include "Parsers/TLMX/TLMXValueFilter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

#include "Parsers/TLMX/TLMXParser.hpp"
#include "Parsers/TLMX/TLMXText.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TLMXDocumentRead.hpp"
#include "support/TLMXSameSessions.hpp"
#include "support/TestSupport.hpp"

// The bytes of a long attribute value past what could be kept are left out
// before the XML parser sees them. Nothing read may change: the same
// records, kept values, warnings, and errors with their lines and columns.
// So are start tags with more attributes, and names longer, than any element
// the writer makes: the reader takes an element's first attributes and the
// first bytes of a name, tells what it left out, and reads the same whether
// the long tag's bytes were left out before the XML parser saw them or not.

namespace veltrana {
namespace {

using test::RecordingLogger;
using test::TempDir;

constexpr std::size_t kFilterKept = tlmx::ValueFilter::kKept;

// A filter woken at the end of `token`, given `rest` `chunk` bytes at a
// time, as the reader hands bytes on: those given back are given again ahead
// of the next ones.
std::string filteredAfter(const std::string& token, const std::string& rest, std::size_t chunk,
                          std::uint64_t& dropped, std::uint64_t* attributesLeftOut = nullptr) {
    tlmx::ValueFilter filter;
    filter.resume(token);
    std::string out;
    std::string again;
    for (std::size_t at = 0;;) {
        const std::size_t count = std::min(chunk, rest.size() - at);
        std::string bytes = again + rest.substr(at, count);
        at += count;
        const bool ends = at == rest.size();
        const tlmx::ValueFilter::Filtered filtered = filter.filter(bytes.data(), bytes.size(), ends);
        out.append(bytes.data(), filtered.kept);
        again = bytes.substr(filtered.used);
        if (ends) break;
    }
    EXPECT_TRUE(again.empty());
    dropped = filter.dropped();
    if (attributesLeftOut) *attributesLeftOut = filter.attributesLeftOut();
    EXPECT_FALSE(filter.refused());
    return out;
}

TEST(TLMXValueFilter, LeavesOutOnlyWholeCharactersOfLongValuesPastTheKeptBytes) {
    const std::string x(kFilterKept, 'x');
    const std::string tail(5000, 'y');
    const std::string utf8Tail = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80&amp;&#x1F600;&#233;\t\r\n'" + tail;
    struct Case {
        const char* label;
        std::string token;     // what the parser holds when the filter wakes
        std::string rest;      // the document's bytes after it
        std::string expected;  // those the parser is given
    };
    const std::vector<Case> cases = {
        {"a long value", "<a v=\"" + x, tail + "\"/>", "\"/>"},
        {"characters and references", "<a v=\"" + x, utf8Tail + "\" w=\"1\"/>", "\" w=\"1\"/>"},
        {"a reference across the wake", "<a v=\"" + x + "&am", "p;" + tail + "\"/>", "p;\"/>"},
        // Kept on to the first byte that can be seen to end a character.
        {"a character across the wake", "<a v=\"" + x + "\xE2\x82", "\xAC" + tail + "\"/>", "\xACy\"/>"},
        {"a value short of the bytes kept", "<a v=\"" + x.substr(100), tail + "\"/>", tail.substr(0, 100) + "\"/>"},
        {"carriage returns decode to nothing more", "<a v=\"" + x.substr(1), "\r\n" + tail + "\"/>", "\r\n\"/>"},
        {"the other quote inside", "<a v='\"" + x, "\"" + tail + "'>t</a>", "'>t</a>"},
        {"a '>' inside", "<a v=\"a>" + x, tail + "\"/>", "\"/>"},
        {"the tag's other values; not the next tag's", "<a v=\"" + x,
         tail + "\" w=\"1\" z='" + x + tail + "'/><b c=\"" + x + tail + "\"/>",
         "\" w=\"1\" z='" + x + "'/><b c=\"" + x + tail + "\"/>"},
        {"in a comment", "<!-- <a v=\"" + x, tail + "\"/> -->", ""},
        {"in character data", "<![CDATA[<a v=\"" + x, tail + "\"/>]]>", ""},
        {"in an instruction", "<?pi v=\"" + x, tail + "\"?>", ""},
        {"in a document type", "<!DOCTYPE r [<!ATTLIST r v CDATA \"" + x, tail + "\">]>", ""},
        {"a '<' is the parser's to refuse", "<a v=\"" + x, "yy<y" + tail + "\"/>", "<y" + tail + "\"/>"},
        {"an unknown entity", "<a v=\"" + x, "y&nbsp;" + tail + "\"/>", "&nbsp;" + tail + "\"/>"},
        {"no character", "<a v=\"" + x, "y&#0;y\"/>", "&#0;y\"/>"},
        {"a surrogate", "<a v=\"" + x, "y\xED\xA0\x80y\"/>", "\xED\xA0\x80y\"/>"},
        {"a control character", "<a v=\"" + x, "y\x01y\"/>", "\x01y\"/>"},
        {"a reference cut by the end", "<a v=\"" + x, "y&am", "&am"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string& expected = c.expected.empty() ? c.rest : c.expected;
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4093}, c.rest.size()}) {
            SCOPED_TRACE(chunk);
            std::uint64_t dropped = 0;
            EXPECT_TRUE(filteredAfter(c.token, c.rest, chunk, dropped) == expected);
            EXPECT_EQ(dropped, c.rest.size() - expected.size());
        }
    }
}

// Attributes past the most read, whatever their form, are left out whole
// wherever the bytes handed on end; the tag's end is handed on.
TEST(TLMXValueFilter, LeavesOutWholeAttributesPastTheMostRead) {
    std::string most;
    for (std::size_t i = 0; i < tlmx::kMostAttributesRead; ++i) most += " u" + std::to_string(i) + "='1'";
    const std::string forms = " x='&amp;\xC3\xA9\xF0\x9F\x98\x80\"&#233;' y = \"1\"\n\tz=\"" +
                              std::string(kFilterKept + 10, 'v') + "\"";
    struct Case {
        const char* label;
        std::string token;
        std::string rest;
        std::string expected;
        std::uint64_t leftOut;
    };
    const std::vector<Case> cases = {
        // The white space before the first is kept.
        {"every form", "<a" + most, forms + "/>", " />", 3},
        {"then text", "<a" + most, forms + " >text</a>", " >text</a>", 3},
        {"more than the most before the wake", "<a" + most + " w='1'", forms + "/>", " />", 3},
        {"the most, and no more", "<a" + most, " />", " />", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4093}, c.rest.size()}) {
            SCOPED_TRACE(chunk);
            std::uint64_t dropped = 0;
            std::uint64_t leftOut = 0;
            EXPECT_TRUE(filteredAfter(c.token, c.rest, chunk, dropped, &leftOut) == c.expected);
            EXPECT_EQ(dropped, c.rest.size() - c.expected.size());
            EXPECT_EQ(leftOut, c.leftOut);
        }
    }
}

using ValueRead = test::TLMXDocumentRead;

ValueRead readWithValuesLeftOut(const std::string& text, bool leaveOut) {
    return test::readTLMXDocument(text, [leaveOut](TLMXParser& parser) { parser.leaveOutLongValues(leaveOut); });
}

// Reads `text` with long values left out and without, which must agree.
ValueRead expectSameReadEitherWay(const std::string& text) {
    ValueRead with = readWithValuesLeftOut(text, true);
    const ValueRead without = readWithValuesLeftOut(text, false);
    EXPECT_EQ(with.error, without.error);
    EXPECT_EQ(with.log, without.log);
    EXPECT_EQ(with.inHalves, without.inHalves);
    test::expectSameTLMXSessions(with.sessions, without.sessions);
    return with;
}

// A document of one session: `extra` before its records, whose second is a
// GPS status with the time value `timeUTC` (quotes included).
std::string valueDocument(const std::string& extra, const std::string& timeUTC, const std::string& model = "Cub") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<telemetry version=\"1.0\">\n  <metadata>\n"
           "    <sessions count=\"1\">\n      <session number=\"1\" model=\"Cub\" records=\"2\"/>\n    </sessions>\n"
           "  </metadata>\n  <session id=\"session_1\" number=\"1\">\n    <metadata>\n      <model>" +
           model + "</model>\n    </metadata>\n" + extra +
           "    <records>\n      <sensor type=\"varioaltimeter\" timestamp=\"1\" altitude=\"7\"/>\n"
           "      <sensor type=\"gps_status\" timestamp=\"2\" timeUTC=" +
           timeUTC + " numSats=\"9\"/>\n    </records>\n  </session>\n</telemetry>\n";
}

std::string warningOfCuts(int cuts) {
    const std::string longest = std::to_string(tlmx::kLongestText);
    return "[WARNING] Cut " + std::to_string(cuts) + " TLMX text(s) longer than " + longest +
           " bytes to their first " + longest;
}

TEST(TLMXReader, LongValuesLeftOutChangeNothingRead) {
    const std::size_t longest = tlmx::kLongestText;
    const std::string big(300'000, 't');
    const std::string refs = [] {
        std::string text;
        while (text.size() < 200'000) text += "&#x41;&amp;\xC3\xA9";
        return text;
    }();
    struct Case {
        const char* label;
        std::string extra;
        std::string timeUTC;
        std::string model;
        std::string keptTimeUTC;  // "" for a document refused
        std::string keptModel;
        int cuts;
    };
    const std::string edge = std::string(kFilterKept - 1, 'u');
    const std::vector<Case> cases = {
        {"a long value", "", "\"" + big + "\"", "Cub", std::string(longest, 't'), "Cub", 1},
        {"a reference where leaving out starts", "", "\"" + edge + "&lt;" + big + "\"", "Cub",
         std::string(longest, 'u'), "Cub", 1},
        {"references throughout", "", "\"" + refs + "\"", "Cub", "", "Cub", 1},
        {"the other quote inside", "", "'\"" + big + "\"'", "Cub", "\"" + big.substr(0, longest - 1), "Cub", 1},
        {"a '>' inside", "", "\">" + big + "\"", "Cub", ">" + big.substr(0, longest - 1), "Cub", 1},
        {"in a comment", "<!-- <sensor type=\"gps_status\" timeUTC=\"" + big + "\"/> -->\n", "\"12:00\"", "Cub",
         "12:00", "Cub", 0},
        {"in character data", "", "\"12:00\"", "<![CDATA[<a v=\"" + big + "\"/>]]>", "12:00",
         "<a v=\"" + big.substr(0, longest - 6), 1},
        {"a '<' past the bytes kept", "", "\"" + big + "<\"", "Cub", "", "", 0},
        {"an unknown entity past them", "", "\"" + big + "&nbsp;\"", "Cub", "", "", 0},
        {"a byte of no UTF-8 past them", "", "\"" + big + "\xFF\"", "Cub", "", "", 0},
        {"a value that never ends", "", "\"" + big, "Cub", "", "", 0},
        {"a fault after it, on its line", "", "\"" + big + "\"numSats=\"1\"", "Cub", "", "", 0},
        {"a fault lines after it", "", "\"" + big + "\n\n\"/>\n      <sensor a=\"1\" a=\"2\"", "Cub", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ValueRead read = expectSameReadEitherWay(valueDocument(c.extra, c.timeUTC, c.model));
        if (c.keptModel.empty()) {
            EXPECT_FALSE(read.error.empty());
            continue;
        }
        ASSERT_EQ(read.error, "");
        ASSERT_EQ(read.sessions.size(), 1u);
        EXPECT_TRUE(read.sessions[0].modelName == c.keptModel);
        ASSERT_EQ(read.sessions[0].records.size(), 2u);
        const std::string kept(read.sessions[0].records[1].attributes.find("timeUTC").value_or("(none)"));
        if (!c.keptTimeUTC.empty()) {
            EXPECT_TRUE(kept == c.keptTimeUTC);
        }
        EXPECT_LE(kept.size(), longest);
        const auto cuts = std::count(read.log.begin(), read.log.end(), warningOfCuts(c.cuts));
        EXPECT_EQ(cuts, c.cuts == 0 ? 0 : 1);
    }
}

// A document type, or an encoding other than UTF-8, can change what a value
// holds: such documents are read as they are.
TEST(TLMXReader, LongValuesOfOtherDocumentsAreReadAsTheyAre) {
    const std::string big(300'000, 'd');
    const std::string session = "<session number=\"1\"><sensor type=\"gps_status\" timestamp=\"2\" timeUTC=\"" + big +
                                "\" numSats=\"9\"/></session></t>\n";
    for (const std::string& document :
         {"<!DOCTYPE t [<!ATTLIST sensor numSats CDATA \"1\">]>\n<t>" + session,
          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<t>" + session}) {
        SCOPED_TRACE(document.substr(0, 40));
        const ValueRead read = expectSameReadEitherWay(document);
        EXPECT_EQ(read.error, "");
        ASSERT_EQ(read.sessions.size(), 1u);
    }
}

// The reader hands the document on 64 KiB at a time: wherever a chunk ends
// in a long value (before the bytes kept end, or on any byte of a character
// or reference past them), the read is the same.
TEST(TLMXReader, LongValuesAcrossTheReadsChunksChangeNothingRead) {
    constexpr std::size_t kChunk = 64 * 1024;
    const std::string pattern = "\xC3\xA9&amp;\xF0\x9F\x98\x80&#x1F600;'v";
    std::string tail;
    while (tail.size() < 3 * kChunk) tail += pattern;
    const std::string value = std::string(kFilterKept, 'k') + tail;
    std::vector<long> straddles = {-20'000, -1};
    for (long s = 0; s < static_cast<long>(2 * pattern.size()); ++s) straddles.push_back(s);
    const auto valueAt = static_cast<long>(valueDocument("", "\"X").find("timeUTC=\"X") + 9);
    for (const long straddle : straddles) {
        SCOPED_TRACE(straddle);
        // Padding in a comment puts the chunk's end `straddle` bytes past the bytes kept.
        const long padding = static_cast<long>(kChunk) - valueAt - static_cast<long>(kFilterKept) - straddle - 8;
        const std::string extra = "<!--" + std::string(static_cast<std::size_t>(padding), '.') + "-->\n";
        const ValueRead read = expectSameReadEitherWay(valueDocument(extra, "\"" + value + "\""));
        ASSERT_EQ(read.error, "");
        ASSERT_EQ(read.sessions.size(), 1u);
        ASSERT_EQ(read.sessions[0].records.size(), 2u);
        EXPECT_TRUE(read.sessions[0].records[1].attributes.find("timeUTC") == std::string(tlmx::kLongestText, 'k'));
    }
}

// A document long enough to be read in halves, a long value in each.
TEST(TLMXReader, LongValuesInADocumentReadInHalvesChangeNothingRead) {
    std::string records;
    const auto sensor = [](int i, const std::string& timeUTC) {
        return "      <sensor type=\"gps_status\" timestamp=\"" + std::to_string(i) + "\" timeUTC=\"" + timeUTC +
               "\" numSats=\"9\"/>\n";
    };
    for (int i = 1; i < 40'000; ++i) records += sensor(i, i == 100 || i == 35'000 ? std::string(50'000, 'h') : "1");
    const std::string document = "<telemetry>\n  <session id=\"s\" number=\"1\">\n    <records>\n" + records +
                                 "    </records>\n  </session>\n</telemetry>\n";
    const ValueRead read = expectSameReadEitherWay(document);
    ASSERT_EQ(read.error, "");
    EXPECT_TRUE(read.inHalves);
    ASSERT_EQ(read.sessions.size(), 1u);
    ASSERT_EQ(read.sessions[0].records.size(), 39'999u);
    EXPECT_TRUE(std::find(read.log.begin(), read.log.end(), warningOfCuts(2)) != read.log.end());
}

// A session of a variometer record, `crafted`, and an ESC record.
std::string craftedDocument(const std::string& crafted) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<telemetry version=\"1.0\">\n"
           "  <session id=\"session_1\" number=\"1\">\n    <metadata>\n      <model>Cub</model>\n"
           "    </metadata>\n    <records>\n"
           "      <sensor type=\"varioaltimeter\" timestamp=\"1\" altitude=\"7\"/>\n      " +
           crafted +
           "\n      <sensor type=\"esc\" timestamp=\"3\" RPM=\"1200\" voltage=\"1180\" temperatureFET=\"250\""
           " current=\"45\" throttle=\"80\" powerOut=\"0\"/>\n    </records>\n  </session>\n</telemetry>\n";
}

// `count` attributes of short names nothing reads, each starting with a space.
std::string unusedAttributes(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += " u" + std::to_string(i) + "=\"1\"";
    return text;
}

const std::string kESCValues =
    " RPM=\"1200\" voltage=\"1180\" temperatureFET=\"250\" current=\"45\" throttle=\"80\" powerOut=\"0\"";

std::string leftOutWarning(std::size_t count) {
    return "[WARNING] Left out " + std::to_string(count) + " TLMX attribute(s) past the first " +
           std::to_string(tlmx::kMostAttributesRead) + " of an element";
}

std::string namesCutWarning(int count) {
    const std::string longest = std::to_string(tlmx::kLongestText);
    return "[WARNING] Cut " + std::to_string(count) + " TLMX name(s) longer than " + longest + " bytes to their first " +
           longest;
}

TEST(TLMXReader, AnElementsAttributesPastTheMostReadAreLeftOutWithAWarning) {
    const std::size_t most = tlmx::kMostAttributesRead;
    // A tag this long wakes the filter; a shorter one is the parser's alone.
    const std::size_t many = 20'000;
    struct Case {
        const char* label;
        std::string crafted;
        bool middleRecord;       // the crafted element makes a record
        bool middlePayload;      // with a payload
        std::size_t othersKept;  // its attributes kept besides type and timestamp
        std::size_t leftOut;     // attributes left out; SIZE_MAX for a document refused
    };
    const std::string escStart = "<sensor type=\"esc\" timestamp=\"2\"";
    const std::vector<Case> cases = {
        {"just the most read", escStart + kESCValues + unusedAttributes(most - 8) + "/>", true, true, most - 2, 0},
        {"one more, after the values", escStart + kESCValues + unusedAttributes(most - 7) + "/>", true, true,
         most - 2, 1},
        {"many, after the values", escStart + kESCValues + unusedAttributes(many) + "/>", true, true, most - 2,
         many + 8 - most},
        {"values past the most read", escStart + unusedAttributes(many) + kESCValues + "/>", true, false, most - 2,
         many + 8 - most},
        {"a timestamp past them, in a short tag",
         "<sensor type=\"esc\"" + unusedAttributes(most) + " timestamp=\"2\"" + kESCValues + "/>", false, false, 0,
         8},
        {"type and timestamp past them", "<sensor" + unusedAttributes(many) + " type=\"esc\" timestamp=\"2\"/>",
         false, false, 0, many + 2 - most},
        {"an element with text", "<note" + unusedAttributes(many) + ">text</note>", false, false, 0, many - most},
        {"left out whatever their form",
         escStart + unusedAttributes(many) + " a='&amp;&#x41;\xC3\xA9\"' b = \"\t\"\n c=\"" +
             std::string(30'000, 'v') + "\" />",
         true, false, most - 2, many + 5 - most},
        {"a '<' in a value left out", escStart + unusedAttributes(many) + " b=\"<\"/>", false, false, 0, SIZE_MAX},
        {"no space before one", escStart + unusedAttributes(many) + " b=\"1\"c=\"2\"/>", false, false, 0,
         SIZE_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ValueRead read = expectSameReadEitherWay(craftedDocument(c.crafted));
        if (c.leftOut == SIZE_MAX) {
            EXPECT_NE(read.error, "");
            continue;
        }
        ASSERT_EQ(read.error, "");
        ASSERT_EQ(read.sessions.size(), 1u);
        const std::vector<TLMXSensorRecord>& records = read.sessions[0].records;
        ASSERT_EQ(records.size(), c.middleRecord ? 3u : 2u);
        ASSERT_TRUE(records.back().sensorData);  // the records after it read as ever
        if (c.middleRecord) {
            EXPECT_EQ(records[1].attributes.size(), c.othersKept);
            EXPECT_EQ(records[1].sensorData.has_value(), c.middlePayload);
        }
        const bool warned = std::find(read.log.begin(), read.log.end(), leftOutWarning(c.leftOut)) != read.log.end();
        EXPECT_EQ(warned, c.leftOut > 0);
        EXPECT_EQ(std::count_if(read.log.begin(), read.log.end(),
                                [](const std::string& line) { return line.find("[WARNING] Left out") == 0; }),
                  c.leftOut > 0 ? 1 : 0);
    }

    // Names left out before the parser are not compared with those kept: a
    // repeated one among them, which the parser would refuse, is not.
    const std::string repeated = craftedDocument("<sensor type=\"esc\" timestamp=\"2\"" + unusedAttributes(many) +
                                                 " u0=\"2\"/>");
    EXPECT_NE(readWithValuesLeftOut(repeated, false).error, "");
    const ValueRead read = readWithValuesLeftOut(repeated, true);
    EXPECT_EQ(read.error, "");
    EXPECT_TRUE(std::find(read.log.begin(), read.log.end(), leftOutWarning(many + 3 - most)) != read.log.end());
}

TEST(TLMXReader, NamesLongerThanAnyKeptAreCutInStartAndEndTagsWithAWarning) {
    const std::size_t longest = tlmx::kLongestText;
    // Past the bytes the filter keeps of a name, so that it cuts them.
    const std::string name(tlmx::ValueFilter::kKeptName + 100'000, 'n');
    const std::string kept(tlmx::ValueFilter::kKeptName, 'n');
    struct Case {
        const char* label;
        std::string crafted;
        bool read;  // else refused
        int namesCut;
        std::string keptAttributeName;  // of the crafted sensor, when it has one
    };
    const std::vector<Case> cases = {
        {"an attribute's name", "<sensor type=\"esc\" timestamp=\"2\" " + name + "=\"1\"" + kESCValues + "/>", true, 1,
         std::string(longest, 'n')},
        {"an element's, in its start and end tags", "<" + name + " a=\"1\">text</" + name + ">", true, 1, ""},
        {"an empty element's", "<" + name + "/>", true, 1, ""},
        {"nested alike", "<" + name + "><" + name + ">t</" + name + "></" + name + ">", true, 2, ""},
        {"just longer than the longest kept", "<" + name.substr(0, longest + 1) + "/>", true, 1, ""},
        {"the longest kept", "<" + name.substr(0, longest) + "/>", true, 0, ""},
        {"an end tag that differs past the bytes kept", "<" + name + ">t</" + name + "x>", false, 0, ""},
        {"an end tag of just the bytes kept", "<" + name + ">t</" + kept + ">", false, 0, ""},
        {"an end tag of one more byte", "<" + kept + ">t</" + kept + "n>", false, 0, ""},
        {"a byte of no name in the part left out", "<" + name + "\x01" + name + "/>", false, 0, ""},
        {"a letter of no ASCII in the part left out", "<" + name + "\xC3\xA9" + name + "/>", true, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ValueRead read = expectSameReadEitherWay(craftedDocument(c.crafted));
        if (!c.read) {
            EXPECT_NE(read.error, "");
            continue;
        }
        ASSERT_EQ(read.error, "");
        ASSERT_EQ(read.sessions.size(), 1u);
        const std::vector<TLMXSensorRecord>& records = read.sessions[0].records;
        ASSERT_EQ(records.size(), c.keptAttributeName.empty() ? 2u : 3u);
        if (!c.keptAttributeName.empty()) {
            EXPECT_TRUE(records[1].attributes.find(c.keptAttributeName) == "1");
            EXPECT_TRUE(records[1].sensorData);
        }
        const bool warned = std::find(read.log.begin(), read.log.end(), namesCutWarning(c.namesCut)) != read.log.end();
        EXPECT_EQ(warned, c.namesCut > 0);
    }
}

}  // namespace
}  // namespace veltrana
