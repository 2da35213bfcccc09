#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Parsers/TLMX/TLMXParser.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TLMXDocumentRead.hpp"
#include "support/TLMXSameSessions.hpp"
#include "support/TestSupport.hpp"

// A large document is read as two halves side by side when it is plain
// enough; whatever the halves make of it, the sessions (or the error) must
// be those the one read gives. The one read is forced by a document type
// declaration, which a half read on its own would miss and so never splits.

namespace veltrana {
namespace {

using test::RecordingLogger;
using test::TempDir;

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

std::string halvesSensor(int session, int i) {
    const std::string ticks = std::to_string(session * 1'000'000 + i);
    if (i % 3 == 2) {
        // Character references and an entity in values, as another writer may put them.
        return "      <sensor type=\"gps_status\" timestamp=\"" + ticks + "\" speed=\"&#51;.5\" timeUTC=\"10:0" +
               std::to_string(i % 10) + ":00.00\" numSats=\"9\" altitudeHigh=\"0\" note=\"a &amp; b\"/>\n";
    }
    return "      <sensor type=\"gps_location\" timestamp=\"" + ticks + "\" latitude=\"47." + std::to_string(i) +
           "\" longitude=\"-8.5\" altitudeLow=\"" + std::to_string(i % 1000) +
           ".5\" course=\"1.0\" HDOP=\"0.9\" flags=\"0\"/>\n";
}

std::string halvesSession(int number, int records, const std::string& recordsTag = "records",
                          const std::string& middle = "") {
    std::string text = "  <session id=\"session_" + std::to_string(number) + "\" number=\"" +
                       std::to_string(number) +
                       "\">\n    <metadata>\n      <model>Cub " + std::to_string(number) +
                       "</model>\n      <modelType>Fixed Wing</modelType>\n"
                       "      <bindInfo>DSMX 22ms</bindInfo>\n    </metadata>\n";
    if (!recordsTag.empty()) text += "    <" + recordsTag + ">\n";
    for (int i = 0; i < records; ++i) {
        if (i == records / 2) text += middle;
        text += halvesSensor(number, i);
    }
    if (!recordsTag.empty()) text += "    </" + recordsTag + ">\n";
    return text + "  </session>\n";
}

// Records of other kinds: with their log's bytes (and a text, as the writer
// puts it), with value attributes, of no known kind.
std::string mixedSession(int records) {
    std::string text = "  <session id=\"session_7\" number=\"7\">\n    <records>\n";
    for (int i = 0; i < records; ++i) {
        const std::string ticks = std::to_string(1000 + i * 4);
        switch (i % 4) {
            case 0:
                text += "      <sensor type=\"rx_telemetry\" timestamp=\"" + ticks +
                        "\" sensorId=\"0x7F\" rawData=\"00 00 00 00 00 00 00 00 00 00 00 00 02 " +
                        std::to_string(10 + i % 90) + "\">RX1=0, RX Voltage=6.03V</sensor>\n";
                break;
            case 1:
                text += "      <sensor type=\"null_sensor\" timestamp=\"" + ticks +
                        "\" sensorId=\"0x0A\" rawData=\"00 00 00 00 00 03 02 D2 00 00 00 00 00 00\"/>\n";
                break;
            case 2:
                text += "      <sensor type=\"esc\" timestamp=\"" + ticks + "\" RPM=\"" + std::to_string(i % 9000) +
                        "\" voltage=\"1180\" temperatureFET=\"250\" current=\"" + std::to_string(i % 700) +
                        "\" throttle=\"200\" powerOut=\"50\"/>\n";
                break;
            default:
                text += "      <sensor type=\"mystery\" timestamp=\"" + ticks + "\" sensorId=\"0x7C\" value=\"3\"/>\n";
        }
    }
    return text + "    </records>\n  </session>\n";
}

// The document after its declaration (and, when given, document type).
std::string halvesBody(const std::string& sessions) {
    return "\n<telemetry version=\"1.0\">\n  <metadata>\n    <sessions count=\"1\">\n"
           "      <session number=\"1\" model=\"Cub\"/>\n    </sessions>\n  </metadata>\n" +
           sessions + "</telemetry>\n";
}

using HalvesRead = test::TLMXDocumentRead;

// A reader keeping the elements' texts, unless `keepTexts` is false.
HalvesRead readHalvesDocument(const std::string& text, bool keepTexts = true) {
    return test::readTLMXDocument(text, [keepTexts](TLMXParser& parser) { parser.keepElementTexts(keepTexts); });
}

using test::expectSameTLMXSessions;

// Every document of the table read in halves where it can be, and as the
// one read reads it, keeping the elements' texts or not (the second half's
// records are handed over differently). One test per way: each is long, and
// a slice of the test program then holds one of them, not both.
void expectEveryDocumentReadsAsTheOneRead(bool keepTexts) {
    // Record lines in a comment, and in a section of character data, from a
    // fifth to four fifths of the document, wherever it is split.
    std::string recordLines;
    for (int i = 0; i < 8000; ++i) recordLines += halvesSensor(9, i);
    const std::string commentedRecords = "<!--\n" + recordLines + "-->\n";
    std::string outsideRecords = "  <records>\n";
    for (int i = 0; i < 2000; ++i) outsideRecords += halvesSensor(8, i);
    outsideRecords += "  </records>\n";
    const std::string textRecords = "<![CDATA[\n" + recordLines + "]]>\n";
    struct Case {
        const char* name;
        std::string body;  // after the declaration
        bool halves;       // whether the halves can read it
        bool reads;
    };
    const Case cases[] = {
        {"one long session", halvesBody(halvesSession(1, 12000)), true, true},
        {"several sessions", halvesBody(halvesSession(1, 3000) + halvesSession(2, 5000) + halvesSession(3, 4000)),
         true, true},
        {"records of other kinds", halvesBody(halvesSession(1, 3000) + mixedSession(12000)), true, true},
        {"records commented out at the split", halvesBody(halvesSession(1, 6000, "records", commentedRecords)),
         false, true},
        {"records as text at the split", halvesBody(halvesSession(1, 6000, "records", textRecords)), false, true},
        {"sensors outside any session after the split", halvesBody(halvesSession(1, 10000) + outsideRecords), true,
         true},
        {"sensors outside records past the middle", halvesBody(halvesSession(1, 1000) + halvesSession(2, 11000, "")),
         false, true},
        {"a fault in the second half",
         halvesBody(halvesSession(1, 6000) + halvesSession(2, 6000, "records", "      <sensor type=\"esc\">\n")),
         false, false},
        {"a fault in the first half",
         halvesBody(halvesSession(1, 6000, "records", "      <sensor timestamp=\"1\" timestamp=\"2\"/>\n") +
                    halvesSession(2, 6000)),
         false, false},
        {"text after the root", halvesBody(halvesSession(1, 12000)) + "trailing", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (keepTexts ? ", texts kept" : ""));
        ASSERT_GT(c.body.size(), std::size_t{1} << 20);
        // The document type goes on the declaration's line: every other line keeps its number.
        const HalvesRead one =
            readHalvesDocument(std::string(kDeclaration) + "<!DOCTYPE telemetry>" + c.body, keepTexts);
        EXPECT_FALSE(one.inHalves);
        const HalvesRead read = readHalvesDocument(kDeclaration + c.body, keepTexts);
        EXPECT_EQ(read.inHalves, c.halves);
        EXPECT_EQ(read.error.empty(), c.reads) << read.error;
        EXPECT_EQ(read.error, one.error);
        expectSameTLMXSessions(read.sessions, one.sessions);
        if (c.reads) {
            ASSERT_FALSE(one.sessions.empty());
            EXPECT_GT(one.sessions[0].compactRecords.size(), 0u);
            // The records compared hold payloads (from bytes, from values), but for one of no known kind.
            const TLMXRecords& last = one.sessions.back().compactRecords;
            for (std::size_t i = 0; i < std::min<std::size_t>(last.size(), 4); ++i) {
                EXPECT_NE(last.payload(i).has_value(), last.sensorType(i) == static_cast<SensorType>(0x7C)) << i;
            }
        }
    }
}

}  // namespace

TEST(TLMXHalves, EveryDocumentReadsAsTheOneReadReadsItKeepingTexts) { expectEveryDocumentReadsAsTheOneRead(true); }

TEST(TLMXHalves, EveryDocumentReadsAsTheOneReadReadsItWithoutTexts) { expectEveryDocumentReadsAsTheOneRead(false); }

TEST(TLMXHalves, DocumentsWithoutADeclarationOrBehindAByteOrderMarkReadInHalves) {
    // Without a declaration, or behind a byte order mark, a document is as plain.
    const std::string bom = "\xEF\xBB\xBF";
    const std::string body = halvesBody(halvesSession(1, 12000));
    const HalvesRead one = readHalvesDocument("<!DOCTYPE telemetry>" + body);
    for (const std::string& text : {body, bom + body, bom + kDeclaration + body}) {
        const HalvesRead read = readHalvesDocument(text);
        EXPECT_TRUE(read.inHalves);
        EXPECT_EQ(read.error, "");
        expectSameTLMXSessions(read.sessions, one.sessions);
    }
}

TEST(TLMXHalves, OtherEncodingsAndSmallDocumentsAreReadWhole) {
    const std::string body = halvesBody(halvesSession(1, 12000, "records", "<!-- M\xF6we -->\n"));
    const HalvesRead latin = readHalvesDocument("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body);
    EXPECT_FALSE(latin.inHalves);
    EXPECT_EQ(latin.error, "");
    const HalvesRead one = readHalvesDocument("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!DOCTYPE telemetry>" +
                                              body);
    expectSameTLMXSessions(latin.sessions, one.sessions);

    const HalvesRead small = readHalvesDocument(kDeclaration + halvesBody(halvesSession(1, 200)));
    EXPECT_FALSE(small.inHalves);
    EXPECT_EQ(small.error, "");
    ASSERT_EQ(small.sessions.size(), 1u);
    EXPECT_EQ(small.sessions[0].compactRecords.size(), 200u);
}

// A reader that read one document in halves reads the next (and a broken
// one after it) as it would have anyway, and a failed read leaves the
// sessions of the earlier ones.
TEST(TLMXHalves, ReadsAfterOneAnotherAddUpAndAFailureRollsBack) {
    TempDir dir;
    const std::string big = dir.file("big.tlmx");
    const std::string broken = dir.file("broken.tlmx");
    test::writeText(big, kDeclaration + halvesBody(halvesSession(1, 6000) + halvesSession(2, 6000)));
    test::writeText(broken, kDeclaration + halvesBody(halvesSession(3, 6000) + halvesSession(4, 6000)) + "<x/>");
    TLMXParser parser(std::make_shared<RecordingLogger>(), nullptr);
    parser.parse(big);
    EXPECT_TRUE(parser.lastReadInHalves());
    EXPECT_THROW(parser.parse(broken), TLMXError);
    ASSERT_EQ(parser.sessions().size(), 2u);
    parser.parse(big);
    ASSERT_EQ(parser.sessions().size(), 4u);
    EXPECT_EQ(parser.sessions()[3].number, 2);
    EXPECT_EQ(parser.sessions()[3].compactRecords.size(), 6000u);
}

}  // namespace veltrana
