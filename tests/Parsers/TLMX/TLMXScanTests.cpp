/*
 * Checks that reading sensor elements with the quick scanner gives what the XML parser gives. The
 * first test calls scanPlainSensor() on single elements and checks the shape it reports. The
 * others build whole documents, read them once with scanning on and once with it off, and demand
 * equal sessions, log lines and error text. The count of scanned records shows separately that the
 * scanner did the work and did not merely leave it to the parser.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Parsers/TLMX/TLMXParser.hpp"
#include "Parsers/TLMX/TLMXScan.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TLMXDocumentRead.hpp"
#include "support/TLMXSameSessions.hpp"
#include "support/TestSupport.hpp"

// Sensor elements of the writer's shape are read without the XML parser;
// whatever a document holds, the reader must make of it exactly what the
// parser alone makes: sessions, records, warnings, errors and their lines.

namespace veltrana {
namespace {

using test::RecordingLogger;
using test::TempDir;

// Three answers appear. plain hands back attributes and a length; incomplete means that the text
// ended too soon to tell, so more bytes may settle it; doubtful leaves the element to the parser
// without calling it wrong, since valid XML such as single quotes or a letter beyond ASCII gets it
// just as a repeated attribute does.
TEST(TLMXScan, ReadsPlainElementsAndLeavesEveryOtherShapeToTheParser) {
    using tlmx::ElementShape;
    struct Case {
        std::string text;
        ElementShape shape;
        std::vector<std::pair<std::string, std::string>> attributes;  // when plain
    };
    // Character references are decoded in plain elements: number 65 gives A, hex 42 gives B and
    // hex E9 the two UTF-8 bytes C3 A9. Number 38 gives an ampersand, which is not read as the
    // start of another reference.
    const Case cases[] = {
        {"<sensor type=\"esc\" timestamp=\"12\"/>\n", ElementShape::plain, {{"type", "esc"}, {"timestamp", "12"}}},
        {"<sensor/>", ElementShape::plain, {}},
        {"<sensor  a = \"1\"\tb=\"\" />", ElementShape::plain, {{"a", "1"}, {"b", ""}}},
        {"<sensor note=\"&amp;&lt;&gt;&quot;&apos; &#65;&#x42;&#xe9;&#x1F600;\"/>", ElementShape::plain,
         {{"note", "&<>\"' AB\xC3\xA9\xF0\x9F\x98\x80"}}},
        {"<sensor a=\"&#38;\" b=\"x\" c=\"&#x3C;\"/>", ElementShape::plain, {{"a", "&"}, {"b", "x"}, {"c", "<"}}},
        {"<sensor type=\"esc\" timest", ElementShape::incomplete, {}},
        {"<sensor a=\"1\"/", ElementShape::incomplete, {}},
        {"<sens", ElementShape::incomplete, {}},
        {"<sensor a='1'/>", ElementShape::doubtful, {}},
        {"<sensor a=\"1\">text</sensor>", ElementShape::doubtful, {}},
        {"<sensor a=\"1\"b=\"2\"/>", ElementShape::doubtful, {}},
        {"<sensor a=\"1\" a=\"2\"/>", ElementShape::doubtful, {}},
        {"<sensor a=\"x>y\"/>", ElementShape::doubtful, {}},
        {"<sensor a=\"x<y\"/>", ElementShape::doubtful, {}},
        {"<sensor a=\"&nbsp;\"/>", ElementShape::doubtful, {}},
        {"<sensor a=\"&amp\"/>", ElementShape::doubtful, {}},
        {"<sensor a=\"&#0;\"/>", ElementShape::doubtful, {}},
        {"<sensor a=\"&#xD800;\"/>", ElementShape::doubtful, {}},
        {"<sensor a=\"&#X41;\"/>", ElementShape::doubtful, {}},
        {"<sensor a=\"tab\there\"/>", ElementShape::doubtful, {}},
        {"<sensor a=\"M\xC3\xB6we\"/>", ElementShape::doubtful, {}},
        {"<sensor\na=\"1\"/>", ElementShape::doubtful, {}},
        {"<sensor x:a=\"1\"/>", ElementShape::doubtful, {}},
        {"<sensors a=\"1\"/>", ElementShape::doubtful, {}},
        {"<sensor a=\"1\" / >", ElementShape::doubtful, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::size_t length = 0;
        tlmx::ScannedAttributes attributes;
        std::string decoded;
        ASSERT_EQ(tlmx::scanPlainSensor(c.text, length, attributes, decoded), c.shape);
        if (c.shape != ElementShape::plain) continue;
        // The length runs through the closing bracket and no further: 9 for the bare element, and
        // 35 in the first case, leaving its newline out.
        EXPECT_EQ(length, c.text.find("/>") + 2);
        ASSERT_EQ(attributes.size(), c.attributes.size());
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            EXPECT_EQ(attributes[i].first, c.attributes[i].first);
            EXPECT_EQ(attributes[i].second, c.attributes[i].second);
        }
    }
}

using Read = test::TLMXDocumentRead;

// With scan false the parser reads the document alone, which is the reference the other reading is
// held against.
Read readDocument(const std::string& text, bool scan) {
    return test::readTLMXDocument(text, [scan](TLMXParser& parser) { parser.scanPlainRecords(scan); });
}

// The scanned count is left out, as it is meant to differ between the two readings.
void expectSameRead(const Read& got, const Read& want) {
    EXPECT_EQ(got.error, want.error);
    EXPECT_EQ(got.log, want.log);
    test::expectSameTLMXSessions(got.sessions, want.sessions);
}

// Record i has timestamp 1000 + 10i, so times rise with the index. Odd i makes a GPS status, even
// i a location: 3 gives timestamp 1030 and speed 3.5, 4 gives timestamp 1040, latitude 47.4 and
// altitudeLow 4.5.
std::string plainRecord(int i) {
    const std::string ticks = std::to_string(1000 + i * 10);
    if (i % 2 == 1) {
        return "      <sensor type=\"gps_status\" timestamp=\"" + ticks + "\" speed=\"" + std::to_string(i % 37) +
               ".5\" timeUTC=\"10:00:0" + std::to_string(i % 10) + ".00\" numSats=\"9\" altitudeHigh=\"0\"/>\n";
    }
    return "      <sensor type=\"gps_location\" timestamp=\"" + ticks + "\" latitude=\"47." + std::to_string(i) +
           "\" longitude=\"-8.5\" altitudeLow=\"" + std::to_string(i % 1000) +
           ".5\" course=\"1.0\" HDOP=\"0.9\" flags=\"0\"/>\n";
}

// A document of one session whose records are `records` plain ones with
// `middle` among them, after a head whose length `padding` shifts.
std::string document(const std::string& middle, int records = 40, std::size_t padding = 0,
                     const std::string& head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") {
    // The padding sits in the notes, ahead of the records, so each added byte moves the records
    // one byte further on. head is replaced as a whole, which lets a case drop the declaration or
    // bring in a document type.
    std::string text = head + "<telemetry version=\"1.0\">\n  <metadata>\n    <notes>" + std::string(padding, 'x') +
                       "</notes>\n    <sessions count=\"1\">\n      <session number=\"1\" model=\"Cub\"/>\n"
                       "    </sessions>\n  </metadata>\n  <session id=\"session_1\" number=\"1\">\n"
                       "    <metadata>\n      <model>Cub</model>\n      <bindInfo>DSMX 22ms</bindInfo>\n"
                       "    </metadata>\n    <records>\n";
    for (int i = 0; i < records; ++i) {
        // For 40 records middle goes in between 19 and 20, so plain ones stand on both sides of
        // it. With no records it would not go in at all.
        if (i == records / 2) text += middle;
        text += plainRecord(i);
    }
    return text + "    </records>\n  </session>\n</telemetry>\n";
}

TEST(TLMXScan, EveryDocumentReadsAsTheParserAloneReadsIt) {
    // reads tells whether the document is free of errors. Where it is false, both readings must
    // fail with the same message.
    struct Case {
        const char* name;
        std::string text;
        bool reads;
    };
    // Six spaces of indent, then the element and its newline. The case of two records on a line
    // relies on this: substr(6, size - 7) drops indent and newline, and substr(6) puts a second
    // element right behind the first.
    const std::string esc = "      <sensor type=\"esc\" timestamp=\"5\" RPM=\"100\" voltage=\"1180\" current=\"3\"/>\n";
    const Case cases[] = {
        {"plain", document(""), true},
        {"references in values",
         document("      <sensor type=\"gps_status\" timestamp=\"7\" speed=\"&#51;.5\" timeUTC=\"10:00:00.00\" "
                  "note=\"a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos; &#xE9;\"/>\n"),
         true},
        {"odd spacing", document("  <sensor   type = \"esc\"\ttimestamp=\"5\"  RPM=\"1\"   />\n"), true},
        {"single quotes", document("      <sensor type='esc' timestamp='5' RPM='100'/>\n"), true},
        {"attributes in another order",
         document("      <sensor timestamp=\"9\" flags=\"0\" latitude=\"1.5\" type=\"gps_location\" "
                  "longitude=\"2\"/>\n"),
         true},
        {"a comment between records", document("      <!-- a note > " + esc + " -->\n"), true},
        {"records commented out", document("<!--\n" + esc + esc + "-->\n"), true},
        {"records as character data", document("<![CDATA[\n" + esc + esc + "]]>\n"), true},
        {"a record with content", document("      <sensor type=\"esc\" timestamp=\"5\">RPM</sensor>\n"), true},
        {"a record without a timestamp", document("      <sensor type=\"esc\" RPM=\"3\"/>\n"), true},
        {"a timestamp giving no time", document("      <sensor type=\"esc\" timestamp=\"soon\"/>\n"), true},
        {"a > in a value", document("      <sensor type=\"esc\" timestamp=\"5\" note=\"a>b\"/>\n"), true},
        {"a tab in a value", document("      <sensor type=\"esc\" timestamp=\"5\" note=\"a\tb\"/>\n"), true},
        {"a value beyond ASCII", document("      <sensor type=\"esc\" timestamp=\"5\" note=\"M\xC3\xB6we\"/>\n"),
         true},
        {"two records on a line", document("      " + esc.substr(6, esc.size() - 7) + esc.substr(6)), true},
        {"a record and text on a line", document("      <sensor type=\"esc\" timestamp=\"5\"/> <x/>\n"), true},
        {"a record split over lines", document("      <sensor type=\"esc\"\n        timestamp=\"5\"/>\n"), true},
        {"line ends of two bytes",
         [] {
             std::string text = document(""), crlf;
             // XML turns CR LF into a single LF, so the parser's view stays the same while the raw
             // bytes after each element differ.
             for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return crlf;
         }(),
         true},
        {"a document type giving defaults",
         document("", 40, 0,
                  "<?xml version=\"1.0\"?>\n<!DOCTYPE telemetry [<!ATTLIST sensor note CDATA \"d\">"
                  "<!ENTITY e \"x\">]>\n"),
         true},
        {"another encoding", document("", 40, 0, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"), true},
        {"no declaration", document("", 40, 0, ""), true},
        {"UTF-16 text whose bytes spell records",
         [] {
             auto utf16 = [](const std::string& ascii) {
                 std::string text;
                 // The braces list two characters, the ASCII one and a zero byte, which make one
                 // little-endian UTF-16 unit. Parentheses would take c as a repeat count.
                 for (const char c : ascii) text += std::string{c, '\0'};
                 return text;
             };
             // FF FE marks little-endian UTF-16. The sensor element is left as single bytes, 38
             // with its newline and two spaces, so it fills 19 units and what follows stays
             // aligned. A scan of bytes could find a record there, while the parser sees other
             // characters.
             return "\xFF\xFE" + utf16("<telemetry><session number=\"1\"><records>") +
                    "<sensor type=\"esc\" timestamp=\"55\"/>\n  " + utf16("</records></session></telemetry>");
         }(),
         true},
        {"a repeated attribute", document("      <sensor type=\"esc\" timestamp=\"5\" timestamp=\"6\"/>\n"), false},
        {"an undefined entity", document("      <sensor type=\"esc\" timestamp=\"5\" note=\"&nbsp;\"/>\n"), false},
        {"a reference to no character", document("      <sensor type=\"esc\" timestamp=\"5\" note=\"&#1;\"/>\n"),
         false},
        {"a < in a value", document("      <sensor type=\"esc\" timestamp=\"5\" note=\"a<b\"/>\n"), false},
        {"attributes run together", document("      <sensor type=\"esc\"timestamp=\"5\"/>\n"), false},
        {"an unclosed quote", document("      <sensor type=\"esc\" timestamp=\"5/>\n"), false},
        {"an unclosed record after the records", document("") + "<sensor type=\"esc\" timestamp=\"5\"/>\n", false},
        {"a cut document", document("").substr(0, document("").size() - 40), false},
        {"a fault after many records", document("      <bad attribute/>\n", 400), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read parsed = readDocument(c.text, false);
        const Read scanned = readDocument(c.text, true);
        EXPECT_EQ(parsed.scanned, 0u);
        EXPECT_EQ(scanned.error.empty(), c.reads) << scanned.error;
        expectSameRead(scanned, parsed);
    }
    // The writer's own shape is read by scanning, but where a document type
    // could change what its elements mean.
    EXPECT_EQ(readDocument(document(""), true).scanned, 40u);
    EXPECT_EQ(readDocument(document("", 40, 0, "<!DOCTYPE telemetry>\n"), true).scanned, 0u);
    // The fault stands before record 200, so a count above 100 shows that the scanner had been at
    // work before the reading failed.
    EXPECT_GT(readDocument(document("      <bad attribute/>\n", 400), true).scanned, 100u);
}

// Read in chunks, a document has its records cut at every place by the
// end of a chunk; a document large enough is read in halves too.
TEST(TLMXScan, RecordsCutByTheEndOfAReadReadTheSame) {
    // A location and a status together take some 250 bytes, so paddings up to 258 in steps of
    // three move a chunk's end across about one such pair.
    for (std::size_t padding = 0; padding < 260; padding += 3) {
        SCOPED_TRACE(padding);
        const std::string text = document("      <sensor type=\"esc\" timestamp=\"5\" note=\"&amp;\"/>\n", 800, padding);
        // The document is read 64 KiB at a time, so a shorter text would have no cut inside it.
        ASSERT_GT(text.size(), std::size_t{64 * 1024});
        const Read scanned = readDocument(text, true);
        // The 800 plain records and the one in the middle, whose reference does not keep it from
        // being scanned.
        EXPECT_EQ(scanned.scanned, 801u);
        expectSameRead(scanned, readDocument(text, false));
    }
    // The element inside the comment is well formed on its own, so a scanner that took any such
    // text for a record would show up in the count below.
    const std::string large = document("      <!-- " + plainRecord(3) + " -->\n", 16000);
    ASSERT_GT(large.size(), std::size_t{1} << 20);
    const Read scanned = readDocument(large, true);
    // The record after the comment is the parser's: only a tag's end tells
    // the scanner it is between elements.
    EXPECT_EQ(scanned.scanned, 15999u);
    expectSameRead(scanned, readDocument(large, false));
    // The half-way byte need not be a record's boundary, so the repeated attribute may land inside
    // another element. What is checked is that both readings report the same, whatever the error
    // is.
    const std::string broken = large.substr(0, large.size() / 2) + "<x a='1' a='2'/>\n" + large.substr(large.size() / 2);
    expectSameRead(readDocument(broken, true), readDocument(broken, false));
}

}  // namespace
}  // namespace veltrana
