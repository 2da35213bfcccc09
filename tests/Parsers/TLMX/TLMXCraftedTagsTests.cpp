#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Parsers/TLMX/TLMXParser.hpp"
#include "Parsers/TLMX/TLMXText.hpp"
#include "Parsers/TLMX/TLMXValueFilter.hpp"
#include "support/TLMXDocumentRead.hpp"
#include "support/TLMXSameSessions.hpp"

// Start tags with more attributes, and names longer, than any element the
// writer makes: the reader takes an element's first attributes and the
// first bytes of a name, tells what it left out, and reads the same whether
// the long tag's bytes were left out before the XML parser saw them or not.

namespace veltrana {
namespace {

using CraftedRead = test::TLMXDocumentRead;

CraftedRead readCrafted(const std::string& text, bool leaveOut) {
    return test::readTLMXDocument(text, [leaveOut](TLMXParser& parser) { parser.leaveOutLongValues(leaveOut); });
}

// Reads `text` with long tags left out before the parser and without: the
// two must agree.
CraftedRead expectSameCraftedReadEitherWay(const std::string& text) {
    CraftedRead with = readCrafted(text, true);
    const CraftedRead without = readCrafted(text, false);
    EXPECT_EQ(with.error, without.error);
    EXPECT_EQ(with.log, without.log);
    test::expectSameTLMXSessions(with.sessions, without.sessions);
    return with;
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
        const CraftedRead read = expectSameCraftedReadEitherWay(craftedDocument(c.crafted));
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
    EXPECT_NE(readCrafted(repeated, false).error, "");
    const CraftedRead read = readCrafted(repeated, true);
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
        const CraftedRead read = expectSameCraftedReadEitherWay(craftedDocument(c.crafted));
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
