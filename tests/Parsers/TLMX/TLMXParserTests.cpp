/*
 * Feeds TLMX documents to TLMXParser and checks the sessions, records, log lines and errors that
 * come out. A document is built as a string, by the two layout builders or spelled out in the
 * test, written to a file in a temporary folder and read by its path. Two helpers do the reading:
 * one also compares each record's two forms, so a document passed through it gets that check on
 * top of the test's own; the other returns the error text and checks that a failed read leaves no
 * session. Both make a new parser per call; tests about several reads, missing files or odd file
 * sizes build their own.
 */
#include "Parsers/TLMX/TLMXParser.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Parsers/TLMX/TLMXReconstructor.hpp"
#include "Parsers/TLMX/TLMXText.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TestSupport.hpp"

namespace veltrana {
namespace {

using test::RecordingLogger;
using test::TempDir;

// A document laid out as the TLMX writer lays it out, around the given
// session blocks.
std::string tlmxReaderDocument(const std::string& sessionBlocks, const std::string& indexLines = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<telemetry xmlns=\"urn:veltrana:tlmx:1\" version=\"1.0\" generator=\"Veltrana 1.0\" "
           "created=\"2026-05-04T13:07:09Z\">\n"
           "  <metadata>\n"
           "    <source>Cub.TLM</source>\n"
           "    <sessions count=\"2\">\n" +
           indexLines +
           "    </sessions>\n"
           "    <notes>Converted from telemetry file via universal protocol</notes>\n"
           "  </metadata>\n" +
           sessionBlocks + "</telemetry>\n";
}

// Builds one session with fixed model type and bind info. The model goes in as it stands, so a
// caller must escape it, and may use that to pass entities, CDATA or white space. The block takes
// 10 lines besides the sensors and any line breaks in the model: seven before the sensors, two
// closing tags and a blank line. Changing the layout moves the line numbers that errors report.
std::string tlmxReaderSessionBlock(int number, const std::string& model, const std::string& sensors) {
    std::string n = std::to_string(number);
    return "  <session id=\"session_" + n + "\" number=\"" + n +
           "\">\n"
           "    <metadata>\n"
           "      <model>" +
           model +
           "</model>\n"
           "      <modelType>Fixed Wing</modelType>\n"
           "      <bindInfo>DSMX 22ms</bindInfo>\n"
           "    </metadata>\n"
           "    <records>\n" +
           sensors +
           "    </records>\n"
           "  </session>\n\n";
}

// What a successful read leaves behind: the sessions taken out of the parser, and the logger's
// lines in the order they were logged, so tests can look at the first and the last.
struct TLMXReadOutcome {
    std::vector<TLMXSession> sessions;
    std::vector<std::string> lines;
};

// Reads a document that must be valid: a TLMXError is not caught here and so fails the calling
// test. The result outlives the parser and the folder object, and callers go on asking compact
// records for payloads after both are gone, so those records may not depend on either.
TLMXReadOutcome readTLMXText(const std::string& text) {
    TempDir dir;
    const std::string path = dir.file("log.tlmx");
    test::writeText(path, text);
    auto logger = std::make_shared<RecordingLogger>();
    TLMXParser parser(logger, nullptr);
    // Without the element texts there would be no records to set against the compact ones, and the
    // comparison below would have nothing to work on.
    parser.keepElementTexts(true);
    parser.parse(path);
    TLMXReadOutcome read{parser.takeSessions(), logger->lines};
    // Every document the reader is given here is read twice over: as the
    // elements' texts with payloads rebuilt at once, and as the compact
    // records a log is kept in, whose payloads are made when asked for.
    // Both must tell the same records.
    for (const TLMXSession& session : read.sessions) {
        // EXPECT, not ASSERT, because a fatal assertion needs a function returning void. The loop
        // therefore still runs after a size mismatch, and the smaller of the two sizes keeps it
        // inside both lists.
        EXPECT_EQ(session.compactRecords.size(), session.records.size());
        for (std::size_t i = 0; i < std::min(session.records.size(), session.compactRecords.size()); ++i) {
            const TLMXSensorRecord& record = session.records[i];
            // The text form keeps the timestamp as written while the compact form holds ticks, so
            // the text is converted before the two are compared.
            EXPECT_EQ(session.compactRecords.ticks(i), TLMXRecords::ticksFromText(record.timestamp)) << i;
            // Compares optionals, so a record without a payload must lack it in both forms.
            EXPECT_EQ(session.compactRecords.payload(i), record.sensorData) << i;
        }
    }
    return read;
}

// The reader's error text for a document, or "" when it reads.
std::string tlmxReadError(const std::string& text) {
    // The parser is new on each call, so a session found after a failure can only come from the
    // document that failed. The checks in the catch block run only when the read fails; a caller
    // expecting an error must test the returned text, since an empty one means the document was
    // read.
    TempDir dir;
    const std::string path = dir.file("bad.tlmx");
    test::writeText(path, text);
    TLMXParser parser(std::make_shared<RecordingLogger>(), nullptr);
    try {
        parser.parse(path);
    } catch (const TLMXError& e) {
        EXPECT_EQ(e.errorCase(), TLMXError::Case::parseError) << e.what();
        // This matters where a whole session closes before the fault, as with a second root
        // element: the session was complete, yet it must not stay.
        EXPECT_TRUE(parser.sessions().empty()) << "sessions read before the error must not stay";
        return e.what();
    }
    return "";
}

// Runs the writer's whole layout through the reader once. The index holds session elements too,
// with number and model, so a reader that took every session element for a session would give four
// here instead of two.
TEST(TLMXReader, ReadsTheWritersLayoutAndSkipsTheSessionIndex) {
    const std::string index =
        "      <session number=\"1\" model=\"Cub\" records=\"2\" source=\"Cub.TLM\"/>\n"
        "      <session number=\"2\" model=\"Cub &amp; Co\" modelType=\"Glider\" records=\"1\" source=\"Cub.TLM\"/>\n";
    const std::string doc = tlmxReaderDocument(
        tlmxReaderSessionBlock(1, "Cub",
                               "      <sensor type=\"esc\" timestamp=\"1200\" RPM=\"1200\" voltage=\"1180\" "
                               "temperatureFET=\"250\" current=\"45\" throttle=\"80\" powerOut=\"0\"/>\n"
                               "      <sensor type=\"standard_telemetry\" timestamp=\"1300\">Volts: 5.0V</sensor>\n") +
            tlmxReaderSessionBlock(2, "Cub &amp; Co",
                                   "      <sensor type=\"unknown\" timestamp=\"5\" sensorId=\"0x7F\"/>\n"),
        index);
    TLMXReadOutcome read = readTLMXText(doc);

    // Fatal, as the lines after it index into the list; a wrong size would otherwise read past its
    // end.
    ASSERT_EQ(read.sessions.size(), 2u);
    const TLMXSession& first = read.sessions[0];
    EXPECT_EQ(first.id, "session_1");
    EXPECT_EQ(first.number, 1);
    EXPECT_EQ(first.modelName, "Cub");
    EXPECT_EQ(first.modelType, "Fixed Wing");
    EXPECT_EQ(first.bindInfo, "DSMX 22ms");
    ASSERT_EQ(first.records.size(), 2u);
    EXPECT_EQ(first.records[0].type, "esc");
    EXPECT_EQ(first.records[0].timestamp, "1200");
    // Eight attributes are written. The type and timestamp move into fields of their own, which
    // leaves RPM, voltage, temperatureFET, current, throttle and powerOut.
    EXPECT_EQ(first.records[0].attributes.size(), 6u);
    EXPECT_EQ(first.records[0].attributes.find("voltage"), std::optional<std::string_view>("1180"));
    EXPECT_FALSE(first.records[0].attributes.contains("type"));
    ASSERT_TRUE(first.records[0].sensorData.has_value());
    EXPECT_EQ(std::get<ESCData>(*first.records[0].sensorData).voltage, 1180);
    // Kinds written as a description carry no values and so no payload.
    EXPECT_EQ(first.records[1].type, "standard_telemetry");
    EXPECT_FALSE(first.records[1].sensorData.has_value());

    // The entity is resolved in the value, so the ampersand arrives as a plain character.
    EXPECT_EQ(read.sessions[1].modelName, "Cub & Co");
    ASSERT_EQ(read.sessions[1].records.size(), 1u);
    EXPECT_EQ(read.sessions[1].records[0].attributes.find("sensorId"), std::optional<std::string_view>("0x7F"));

    // The opening line must be the first logged and the success line the last; a message added
    // before or after them breaks this test even when the sessions are right.
    ASSERT_GE(read.lines.size(), 2u);
    EXPECT_NE(read.lines.front().find("Opening TLMX file: "), std::string::npos) << read.lines.front();
    EXPECT_NE(read.lines.back().find("Successfully parsed 2 session(s) from TLMX"), std::string::npos)
        << read.lines.back();
}

// A number counts only when the whole attribute reads as an integer that fits an int. A sign is
// accepted, so +7 gives 7, while a leading space, a fraction, letters or an empty value give the
// default 1 and not an error. The largest int, 2147483647, is still kept, and 9223372036854775807
// falls back to 1. A session without metadata is named Unknown but has empty model type and bind
// info.
TEST(TLMXReader, SessionAttributesAndTheirDefaults) {
    struct Case {
        std::string attributes;
        std::string id;
        int number;
    };
    const std::vector<Case> cases = {
        {"", "unknown", 1},
        {" id=\"a\" number=\"+7\"", "a", 7},
        {" number=\"-2\"", "unknown", -2},
        {" number=\"abc\"", "unknown", 1},
        {" number=\" 7\"", "unknown", 1},
        {" number=\"7.0\"", "unknown", 1},
        {" number=\"\"", "unknown", 1},
        // Beyond the int session numbers of the telemetry interfaces.
        {" number=\"9223372036854775807\"", "unknown", 1},
        {" number=\"2147483647\"", "unknown", 2147483647},
    };
    for (const Case& c : cases) {
        // The session element closes itself and stands directly under the root, so neither
        // metadata nor a records element is needed for a session to count.
        TLMXReadOutcome read = readTLMXText("<t><session" + c.attributes + "/></t>");
        ASSERT_EQ(read.sessions.size(), 1u) << c.attributes;
        EXPECT_EQ(read.sessions[0].id, c.id) << c.attributes;
        EXPECT_EQ(read.sessions[0].number, c.number) << c.attributes;
        EXPECT_EQ(read.sessions[0].modelName, "Unknown");
        EXPECT_EQ(read.sessions[0].modelType, "");
        EXPECT_EQ(read.sessions[0].bindInfo, "");
    }
}

// Trimming goes beyond ASCII: the no-break space (160) and the line separator (hex 2028) around
// DSM2 go as well, while the space inside Falcon 2 stays. Text split between plain characters and
// a CDATA section is joined first, which gives Helicopter.
TEST(TLMXReader, SessionTextsAreTrimmedAndMayBeEmpty) {
    TLMXReadOutcome read = readTLMXText(
        "<t><session><metadata><model>\n   Falcon 2 \t\n</model><modelType>Heli<![CDATA[copter]]></modelType>"
        "<bindInfo>&#160;DSM2&#x2028;</bindInfo></metadata></session>"
        "<session><model/></session></t>");
    ASSERT_EQ(read.sessions.size(), 2u);
    EXPECT_EQ(read.sessions[0].modelName, "Falcon 2");
    EXPECT_EQ(read.sessions[0].modelType, "Helicopter");
    EXPECT_EQ(read.sessions[0].bindInfo, "DSM2");
    // An empty model element gives an empty name. The default Unknown is for a session with no
    // model element at all, so the reader has to tell an absent element from an empty one.
    EXPECT_EQ(read.sessions[1].modelName, "");
}

// A text longer than any a radio writes (a name of megabytes, crafted or
// damaged) is cut to the longest kept, at a character's start, with one
// warning for the read; white space around a text is no length.
TEST(TLMXReader, TextsLongerThanAnyNameAreCutWithOneWarning) {
    const std::size_t longest = tlmx::kLongestText;
    const std::string spaces(3000, ' ');
    const std::string twoByteRun = std::string(longest - 1, 'a') + "\xC3\xA9\xC3\xA9";  // "é" across the cut
    // Gives the log line as a whole, since it is compared for equality below. Any change to the
    // warning's wording has to be made here too.
    const auto warning = [&](int texts) {
        return "[WARNING] Cut " + std::to_string(texts) + " TLMX text(s) longer than " + std::to_string(longest) +
               " bytes to their first " + std::to_string(longest);
    };
    // Each case gives the model as written, the name expected from it and whether the warning is
    // due. The longest name with 3000 spaces after it is longer than the limit as written but is
    // not cut, so trimming has to come before the length is judged. With the two-byte characters,
    // the limit falls after the first byte of the first one, so that byte goes too and one byte
    // less than the limit is kept.
    struct Case {
        const char* label;
        std::string model;
        std::string kept;
        bool cut;
    };
    const std::vector<Case> cases = {
        {"a name of 3 MB", std::string(3'000'000, 'N'), std::string(longest, 'N'), true},
        {"the longest kept", std::string(longest, 'N'), std::string(longest, 'N'), false},
        {"one byte more", std::string(longest + 1, 'N'), std::string(longest, 'N'), true},
        {"a short name in much white space", spaces + "Falcon" + spaces, "Falcon", false},
        {"the longest kept and white space", std::string(longest, 'N') + spaces, std::string(longest, 'N'), false},
        {"a cut inside a character", twoByteRun, std::string(longest - 1, 'a'), true},
    };
    for (const Case& c : cases) {
        // Records after the name, so that a document of megabytes is read in halves.
        std::string sensors;
        // The records also show that reading goes on properly after a cut name: three must still
        // be found.
        for (int i = 0; i < 3; ++i) {
            sensors += "      <sensor type=\"varioaltimeter\" timestamp=\"" + std::to_string(i) + "\" altitude=\"7\"/>\n";
        }
        TLMXReadOutcome read = readTLMXText(tlmxReaderDocument(tlmxReaderSessionBlock(1, c.model, sensors)));
        ASSERT_EQ(read.sessions.size(), 1u) << c.label;
        // Compared inside EXPECT_TRUE with the size printed, so a failure does not write out a
        // name of megabytes.
        EXPECT_TRUE(read.sessions[0].modelName == c.kept) << c.label << ": " << read.sessions[0].modelName.size();
        EXPECT_EQ(read.sessions[0].records.size(), 3u) << c.label;
        EXPECT_EQ(std::count(read.lines.begin(), read.lines.end(), warning(1)), c.cut ? 1 : 0) << c.label;
    }

    // Every text a session keeps, each cut, told in one warning.
    const std::string huge(200'000, 'x');
    // The id is an attribute and the other three are element texts. All four are counted together,
    // hence one warning that tells of 4 cuts and not one warning for each.
    TLMXReadOutcome read = readTLMXText("<t><session id=\"" + huge + "\"><metadata><model>" + huge +
                                        "</model><modelType>" + huge + "</modelType><bindInfo>" + huge +
                                        "</bindInfo></metadata></session></t>");
    ASSERT_EQ(read.sessions.size(), 1u);
    for (const std::string* text : {&read.sessions[0].id, &read.sessions[0].modelName, &read.sessions[0].modelType,
                                    &read.sessions[0].bindInfo}) {
        EXPECT_EQ(*text, std::string(longest, 'x'));
    }
    // Counts by the start of the line, so a second warning with another number in it would be
    // noticed; the check after it then fixes the number at 4.
    EXPECT_EQ(std::count_if(read.lines.begin(), read.lines.end(),
                            [](const std::string& line) { return line.find("[WARNING] Cut ") == 0; }),
              1);
    EXPECT_TRUE(std::find(read.lines.begin(), read.lines.end(), warning(4)) != read.lines.end());
}

// An attribute value longer than any the reader keeps is cut as a text is,
// wherever it stands (the session index, which is otherwise skipped, a
// sensor element the scanner reads, one of megabytes left to the XML
// parser), and the cuts of a read are told in the one warning of its texts.
TEST(TLMXReader, AttributeValuesLongerThanAnyNameAreCutWithOneWarning) {
    const std::size_t longest = tlmx::kLongestText;
    const std::string twoByteRun = std::string(longest - 1, 't') + "\xC3\xA9\xC3\xA9";
    std::string list;
    while (list.size() < longest + 100) list += "1234,";
    // A value cut inside a comma-separated list loses the item the cut falls in and the comma
    // before it. With a limit of 12, for example, the first 12 bytes would be 1234,1234,12, whose
    // last comma is at offset 9, which leaves 1234,1234. A last number cut short would otherwise
    // read as a different number.
    const std::string keptList = list.substr(0, list.substr(0, longest).rfind(','));
    // The index model and the clock text of a GPS status are the two places where a long value is
    // put, and cuts is the sum over both: 0 when each is just at the limit, 2 when both are over
    // it.
    struct Case {
        const char* label;
        std::string indexModel;
        std::string timeUTC;  // of a GPS status record
        std::string keptTimeUTC;
        int cuts;
    };
    const std::vector<Case> cases = {
        {"a 3 MB model in the index", std::string(3'000'000, 'M'), "12:00:00", "12:00:00", 1},
        {"a scanned sensor's value", "Cub", std::string(longest + 500, 't'), std::string(longest, 't'), 1},
        {"a sensor's value of 2 MB", "Cub", std::string(2'000'000, 't'), std::string(longest, 't'), 1},
        {"a cut inside a character", "Cub", twoByteRun, std::string(longest - 1, 't'), 1},
        {"a list cut after its last whole item", "Cub", list, keptList, 1},
        {"the longest kept", std::string(longest, 'M'), std::string(longest, 't'), std::string(longest, 't'), 0},
        {"both", std::string(5'000'000, 'M'), std::string(4'000'000, 't'), std::string(longest, 't'), 2},
    };
    // The status record stands between two others, so a reader that lost its place after a long
    // value would give a wrong number of records or the wrong one in the middle.
    for (const Case& c : cases) {
        const std::string sensors =
            "      <sensor type=\"varioaltimeter\" timestamp=\"1\" altitude=\"7\"/>\n"
            "      <sensor type=\"gps_status\" timestamp=\"2\" timeUTC=\"" + c.timeUTC + "\" numSats=\"9\"/>\n"
            "      <sensor type=\"varioaltimeter\" timestamp=\"3\" altitude=\"8\"/>\n";
        const std::string index = "      <session number=\"1\" model=\"" + c.indexModel + "\" records=\"3\"/>\n";
        TLMXReadOutcome read = readTLMXText(tlmxReaderDocument(tlmxReaderSessionBlock(1, "Cub", sensors), index));
        ASSERT_EQ(read.sessions.size(), 1u) << c.label;
        ASSERT_EQ(read.sessions[0].records.size(), 3u) << c.label;
        const TLMXSensorRecord& status = read.sessions[0].records[1];
        EXPECT_TRUE(status.attributes.find("timeUTC") == c.keptTimeUTC) << c.label;
        ASSERT_TRUE(status.sensorData) << c.label;
        // The satellite count comes after the long value in the element, so it shows that the
        // attributes following a cut one are still read and that the payload is still rebuilt.
        EXPECT_EQ(std::get<GPSStatusData>(*status.sensorData).numSats, 9) << c.label;
        const auto warnings = std::count_if(read.lines.begin(), read.lines.end(),
                                            [](const std::string& line) { return line.find("[WARNING] Cut ") == 0; });
        // However many values were cut, a read gives one warning at most, and none when nothing
        // was cut.
        EXPECT_EQ(warnings, c.cuts == 0 ? 0 : 1) << c.label;
        if (c.cuts > 0) {
            const std::string warning = "[WARNING] Cut " + std::to_string(c.cuts) + " TLMX text(s) longer than " +
                                        std::to_string(longest) + " bytes to their first " + std::to_string(longest);
            EXPECT_TRUE(std::find(read.lines.begin(), read.lines.end(), warning) != read.lines.end()) << c.label;
        }
    }
}

// Elements nested far deeper than any document the writer makes (a crafted
// file of half a million) are refused with the depth named, before the
// parser's stack of open elements grows with them.
TEST(TLMXReader, NestingDeeperThanAnyDocumentIsRefused) {
    // Builds a document whose deepest element is at the given depth. The root is level 1 and the
    // session level 2, so the loops add depth minus 2 elements: 254 of them for a depth of 256.
    // The sensor before them closes at level 3 and does not add to the nesting.
    const auto nested = [](int depth) {
        std::string document = "<t><session number=\"1\"><sensor type=\"esc\" timestamp=\"1\"/>";
        for (int i = 2; i < depth; ++i) document += "<a>";
        for (int i = 2; i < depth; ++i) document += "</a>";
        return document + "</session></t>";
    };
    // The limit itself is allowed: 256 levels read, and 257 is the first depth refused.
    EXPECT_EQ(tlmxReadError(nested(256)), "");
    for (const int depth : {257, 500'000}) {
        const std::string error = tlmxReadError(nested(depth));
        // Checks the start of the text only. The document has no line break, so the line is always
        // 1, while the column is left open because it depends on where the reader stops.
        EXPECT_EQ(error.rfind("XML parsing error: elements nested deeper than 256 levels (line 1, column ", 0), 0u)
            << depth << ": " << error;
    }
}

// A record needs an open session, a type and a timestamp. The first sensor stands outside any
// session, and the next four lack one or both attributes; each is dropped without an error. The
// gyro has everything needed and is kept, though it carries no values.
TEST(TLMXReader, IncompleteOrMisplacedSensorsGiveNoRecord) {
    TLMXReadOutcome read = readTLMXText(
        "<t><sensor type=\"esc\" timestamp=\"1\"/>"
        "<session>"
        "<sensor type=\"esc\"/><sensor timestamp=\"3\"/><sensor/><sensor>text</sensor>"
        "<sensor type=\"gyro\" timestamp=\"4\"/>"
        "</session></t>");
    ASSERT_EQ(read.sessions.size(), 1u);
    ASSERT_EQ(read.sessions[0].records.size(), 1u);
    EXPECT_EQ(read.sessions[0].records[0].type, "gyro");
    EXPECT_TRUE(read.sessions[0].records[0].attributes.empty());
}

// Opening the inner session discards the outer one with its record at timestamp 1. Closing the
// inner one leaves no session open, so the sensor at timestamp 3 has nowhere to go and the outer
// closing tag adds nothing. The last session has the number 2 again and is still kept as a session
// of its own: numbers are not required to be unique.
TEST(TLMXReader, NestedSessionDropsTheOuterOneAndOrderFollowsClosingTags) {
    TLMXReadOutcome read = readTLMXText(
        "<t><session id=\"outer\" number=\"1\"><sensor type=\"esc\" timestamp=\"1\"/>"
        "<session id=\"inner\" number=\"2\"><sensor type=\"esc\" timestamp=\"2\"/></session>"
        "<sensor type=\"esc\" timestamp=\"3\"/></session>"
        "<session id=\"third\" number=\"2\"/></t>");
    ASSERT_EQ(read.sessions.size(), 2u);
    EXPECT_EQ(read.sessions[0].id, "inner");
    ASSERT_EQ(read.sessions[0].records.size(), 1u);
    EXPECT_EQ(read.sessions[0].records[0].timestamp, "2");
    EXPECT_EQ(read.sessions[1].id, "third");
    EXPECT_EQ(read.sessions[1].number, 2);
}

// A document without sessions is valid and is not reported as an error. In the second one the
// session element is inside the index, here directly under the root and not in metadata, and it is
// skipped there as well.
TEST(TLMXReader, DocumentWithOnlyTheRootReadsWithoutSessions) {
    for (const std::string doc : {"<telemetry/>", "<?xml version=\"1.0\"?>\n<telemetry>\n  <sessions count=\"0\">"
                                                  "<session number=\"1\"/></sessions>\n</telemetry>\n"}) {
        TLMXReadOutcome read = readTLMXText(doc);
        EXPECT_TRUE(read.sessions.empty()) << doc;
        ASSERT_FALSE(read.lines.empty());
        EXPECT_NE(read.lines.back().find("Successfully parsed 0 session(s) from TLMX"), std::string::npos);
    }
}

// The messages are those of the XML parser behind a fixed prefix, so callers can show what is
// wrong and where. Several cases hold a complete session before the fault, which the helper then
// requires to be gone.
TEST(TLMXReader, MalformedDocumentsAreParseErrorsWithTheParsersMessage) {
    const std::string session = "<session number=\"1\"><sensor type=\"esc\" timestamp=\"1\"/></session>";
    struct Case {
        std::string name;
        std::string document;
        std::string message;
    };
    // The last case names an external subset that is not read. XML lets a non-validating parser
    // pass over an unknown entity there, as the subset might declare it; the reader must still
    // refuse the document, or the name would lose text without notice.
    const std::vector<Case> cases = {
        {"empty document", "", "no element found"},
        {"white space only", "  \n", "no element found"},
        {"two root elements", "<t>" + session + "</t><t/>", "junk after document element"},
        {"text after the root", "<t>" + session + "</t>trailing", "junk after document element"},
        {"undefined entity", "<t><session><model>&nope;</model></session></t>", "undefined entity"},
        {"duplicated attribute", "<t><session number=\"1\" number=\"2\"/></t>", "duplicate attribute"},
        {"unclosed element", "<t>" + session, "no element found"},
        {"mismatched tag", "<t><session></sessio></t>", "mismatched tag"},
        {"not XML at all", "RIFF\x01\x02", "not well-formed (invalid token)"},
        {"undefined entity with an unread external subset",
         "<!DOCTYPE t SYSTEM \"t.dtd\"><t><session><model>&nope;</model></session></t>", "undefined entity"},
    };
    for (const Case& c : cases) {
        const std::string error = tlmxReadError(c.document);
        // A search from position 0 backwards can match only at the very start, so comparing with 0
        // tests for a prefix. The position in the document comes after the message and is checked
        // apart from it.
        EXPECT_EQ(error.rfind("XML parsing error: " + c.message, 0), 0u) << c.name << ": " << error;
        EXPECT_NE(error.find("(line "), std::string::npos) << c.name << ": " << error;
    }
}

// The file named by the entity exists and can be read, so the failure comes from refusing to load
// it and not from a missing file. It is named once as a plain path and once as a file URL. The
// content must not show up in the error text either.
TEST(TLMXReader, ExternalEntitiesAreNeverLoaded) {
    TempDir dir;
    const std::string secretPath = dir.file("secret.txt");
    test::writeText(secretPath, "SECRET-CONTENT");
    for (const std::string& declaration :
         {"<!ENTITY ext SYSTEM \"" + secretPath + "\">", "<!ENTITY ext SYSTEM \"file://" + secretPath + "\">"}) {
        const std::string doc = "<!DOCTYPE t [" + declaration + "]><t><session><model>&ext;</model></session></t>";
        const std::string error = tlmxReadError(doc);
        EXPECT_EQ(error.rfind("XML parsing error: error in processing external entity reference", 0), 0u) << error;
        EXPECT_EQ(error.find("SECRET"), std::string::npos);
    }
    // A parameter entity pulling in an external file is not read either.
    const std::string doc = "<!DOCTYPE t [<!ENTITY % ext SYSTEM \"" + secretPath +
                            "\"> %ext;]><t><session><model>plain</model></session></t>";
    // Unlike the general entity used in the model, the unread parameter entity is no error: the
    // document goes on and its session is read.
    TLMXReadOutcome read = readTLMXText(doc);
    ASSERT_EQ(read.sessions.size(), 1u);
    EXPECT_EQ(read.sessions[0].modelName, "plain");
}

// Entities declared in the document itself are expanded, so the limit has to stop runaway growth
// without refusing ordinary use.
TEST(TLMXReader, InternalEntitiesExpandButAnExpansionBombIsRefused) {
    TLMXReadOutcome read =
        readTLMXText("<!DOCTYPE t [<!ENTITY m \"Cub\">]><t><session><model>&m; 3</model></session></t>");
    ASSERT_EQ(read.sessions.size(), 1u);
    EXPECT_EQ(read.sessions[0].modelName, "Cub 3");

    // The first entity is 20 bytes long and each of the ten after it repeats the previous one ten
    // times, so the last would expand to 20 times 10 to the 10th, or 200,000,000,000 bytes, from a
    // document of well under a kilobyte or two. The read must fail on the ratio of output to input
    // before it gets there.
    std::string bomb = "<!DOCTYPE t [<!ENTITY a0 \"laughlaughlaughlaugh\">";
    for (int i = 1; i <= 10; ++i) {
        std::string previous = "&a" + std::to_string(i - 1) + ";";
        std::string body;
        for (int k = 0; k < 10; ++k) body += previous;
        bomb += "<!ENTITY a" + std::to_string(i) + " \"" + body + "\">";
    }
    bomb += "]><t><session><model>&a10;</model></session></t>";
    const std::string error = tlmxReadError(bomb);
    EXPECT_EQ(error.rfind("XML parsing error: limit on input amplification factor", 0), 0u) << error;
}

// A folder at the path counts as no file, with the same case and text as a missing one. The call
// to ADD_FAILURE is reached only if the parse returns, so a read that quietly succeeds fails the
// test.
TEST(TLMXReader, MissingFileOrFolderIsFileNotFound) {
    TempDir dir;
    for (const std::string& path : {dir.file("missing.tlmx"), dir.path().string()}) {
        TLMXParser parser(std::make_shared<RecordingLogger>(), nullptr);
        try {
            parser.parse(path);
            ADD_FAILURE() << path;
        } catch (const TLMXError& e) {
            EXPECT_EQ(e.errorCase(), TLMXError::Case::fileNotFound);
            EXPECT_STREQ(e.what(), "TLMX file not found");
        }
    }
}

// Fixes the texts users see. The detail passed in can also be had on its own through message,
// without the prefix that what puts before it.
TEST(TLMXReader, ErrorTexts) {
    EXPECT_STREQ(TLMXError::parseError("boom").what(), "XML parsing error: boom");
    EXPECT_STREQ(TLMXError::invalidFormat("no root").what(), "Invalid TLMX format: no root");
    EXPECT_EQ(TLMXError::invalidFormat("no root").message(), std::optional<std::string>("no root"));
    EXPECT_STREQ(TLMXError::fileNotFound().what(), "TLMX file not found");
}

TEST(TLMXReader, LongDocumentIsReadAcrossChunkBoundaries) {
    // Enough records that texts and tags straddle the reader's chunks.
    std::string sensors;
    // Each record has its own timestamp and an altitude that depends on it, so one lost, doubled
    // or damaged at a boundary shows at its index: record 4500, for example, must have altitude
    // 1500.
    for (int i = 0; i < 6000; ++i) {
        sensors += "      <sensor type=\"varioaltimeter\" timestamp=\"" + std::to_string(i) +
                   "\" altitude=\"" + std::to_string(i % 3000) +
                   "\" deltaAltitude_0250ms=\"1\" deltaAltitude_0500ms=\"2\" deltaAltitude_1000ms=\"3\" "
                   "deltaAltitude_1500ms=\"4\" deltaAltitude_2000ms=\"5\" deltaAltitude_3000ms=\"-6\"/>\n";
    }
    TLMXReadOutcome read = readTLMXText(tlmxReaderDocument(tlmxReaderSessionBlock(4, "Vario", sensors)));
    ASSERT_EQ(read.sessions.size(), 1u);
    ASSERT_EQ(read.sessions[0].records.size(), 6000u);
    for (int i = 0; i < 6000; ++i) {
        // The checks in this loop are fatal, so a shift in the records gives one failure and not
        // thousands.
        const TLMXSensorRecord& record = read.sessions[0].records[static_cast<std::size_t>(i)];
        ASSERT_EQ(record.timestamp, std::to_string(i));
        ASSERT_TRUE(record.sensorData.has_value()) << i;
        ASSERT_EQ(std::get<VariometerData>(*record.sensorData).altitude, i % 3000);
    }
}

// GPS records, which a long track is made of, written in ways other than
// the writer's own: each reads to the payload its attributes rebuild (the
// compact records and the element texts are compared by readTLMXText too).
TEST(TLMXReader, GPSRecordsWrittenOtherwiseReadToTheirRebuiltPayloads) {
    // Holds only what follows the element's name, without the closing; each case adds its own,
    // since the closing is one of the things that vary.
    const std::string writerLocation =
        "type=\"gps_location\" timestamp=\"10\" latitude=\"-1.3805616666666667\" longitude=\"-71.83760166666667\" "
        "altitudeLow=\"636.1\" course=\"136.6\" HDOP=\"0.7\" flags=\"0\"";
    // The kind and ticks must be right even where no payload can be made: such a record stays in
    // the list with its time. A location needs latitude and longitude and a status needs the
    // satellite count, while the other values may be left out or, like the speed nan, fail to read
    // without costing the payload. A timestamp with a decimal point is in seconds, at 100 ticks
    // each, so 0.14 gives 14.
    struct Case {
        const char* name;
        std::string element;  // what follows "<sensor "
        SensorType kind;
        bool hasPayload;
        std::uint32_t ticks;
    };
    const std::vector<Case> cases = {
        {"the writer's location", writerLocation + "/>", SensorType::gpsLocation, true, 10},
        {"attributes in another order",
         "flags=\"0\" HDOP=\"0.7\" course=\"136.6\" altitudeLow=\"636.1\" longitude=\"-71.83760166666667\" "
         "latitude=\"-1.3805616666666667\" timestamp=\"10\" type=\"gps_location\"/>",
         SensorType::gpsLocation, true, 10},
        {"white space and line breaks between attributes",
         "type=\"gps_location\"\n\t timestamp=\"10\"\r\n latitude=\"-1.3805616666666667\"   "
         "longitude=\"-71.83760166666667\"\naltitudeLow=\"636.1\" course=\"136.6\" HDOP=\"0.7\" flags=\"0\" />",
         SensorType::gpsLocation, true, 10},
        {"character references in values",
         "type=\"gps_location\" timestamp=\"&#49;0\" latitude=\"&#45;1&#46;5\" longitude=\"2&#x2E;25\" flags=\"3\"/>",
         SensorType::gpsLocation, true, 10},
        {"optional values left out", "type=\"gps_location\" timestamp=\"11\" latitude=\"47.5\" longitude=\"8.25\"/>",
         SensorType::gpsLocation, true, 11},
        {"a required value left out", "type=\"gps_location\" timestamp=\"12\" longitude=\"8.25\"/>",
         SensorType::gpsLocation, false, 12},
        {"a value that does not read",
         "type=\"gps_location\" timestamp=\"12\" latitude=\"north\" longitude=\"8.25\"/>", SensorType::gpsLocation,
         false, 12},
        {"the kind spelled otherwise", "type=\"GPS_LOC\" timestamp=\"13\" latitude=\"1\" longitude=\"2\"/>",
         SensorType::gpsLocation, true, 13},
        {"seconds as the timestamp", "type=\"gps_location\" timestamp=\"0.14\" latitude=\"1\" longitude=\"2\"/>",
         SensorType::gpsLocation, true, 14},
        {"the writer's status",
         "type=\"gps_status\" timestamp=\"20\" speed=\"12.5\" timeUTC=\"22:39:04.51\" numSats=\"12\" "
         "altitudeHigh=\"1\"/>",
         SensorType::gpsStatus, true, 20},
        {"a status without speed or thousands", "type=\"gps_status\" timestamp=\"21\" timeUTC=\"10:00:00\" numSats=\"4\"/>",
         SensorType::gpsStatus, true, 21},
        {"a status whose clock is a long text",
         "type=\"gps_status\" timestamp=\"22\" timeUTC=\"not a clock, and far longer than one\" numSats=\"4\"/>",
         SensorType::gpsStatus, true, 22},
        {"a status with an empty clock and an entity", "type=\"gps_status\" timestamp=\"23\" timeUTC=\"\" "
                                                       "numSats=\"&#55;\" speed=\"nan\"/>",
         SensorType::gpsStatus, true, 23},
        {"a status without satellites", "type=\"gps_status\" timestamp=\"24\" timeUTC=\"10:00:00.00\"/>",
         SensorType::gpsStatus, false, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Between two ordinary records, so that the record's place is checked too.
        TLMXReadOutcome read = readTLMXText(
            "<t><session number=\"3\"><records>\n<sensor type=\"esc\" timestamp=\"1\" RPM=\"10\"/>\n<sensor " +
            c.element + "\n<sensor type=\"gps_status\" timestamp=\"99\" timeUTC=\"12:00:00.00\" numSats=\"5\"/>\n" +
            "</records></session></t>");
        ASSERT_EQ(read.sessions.size(), 1u);
        const TLMXSession& session = read.sessions[0];
        ASSERT_EQ(session.compactRecords.size(), 3u);
        const TLMXSensorRecord& record = session.records[1];
        EXPECT_EQ(session.compactRecords.sensorType(1), c.kind);
        EXPECT_EQ(session.compactRecords.ticks(1), c.ticks);
        // The payload rebuilt from the element's texts is the reference, so the compact form may
        // take any shorter way to store a record as long as it gives the same result.
        EXPECT_EQ(session.compactRecords.payload(1), TLMXReconstructor::reconstructSensorData(record.type, record.attributes));
        EXPECT_EQ(session.compactRecords.payload(1).has_value(), c.hasPayload);
        // Starts as a status payload on purpose of the check: for a location record, payloadInto
        // has to switch the variant to the other type and not just fill in what is there. The
        // return value tells whether a payload was made, and the variant is compared only in that
        // case.
        SensorPayload into = GPSStatusData{};
        EXPECT_EQ(session.compactRecords.payloadInto(1, into), c.hasPayload);
        if (c.hasPayload) {
            EXPECT_EQ(std::optional<SensorPayload>(into), session.compactRecords.payload(1));
        }
        EXPECT_EQ(session.compactRecords.ticks(2), 99u);
        // The record after the odd one must be whole, which shows that the reader found the right
        // end of the element before it.
        EXPECT_EQ(std::get<GPSStatusData>(*session.compactRecords.payload(2)).timeUTC, "12:00:00.00");
    }
    // The values themselves, for the cases that spell them otherwise.
    TLMXReadOutcome read = readTLMXText(
        "<t><session><sensor type=\"gps_location\" timestamp=\"&#49;0\" latitude=\"&#45;1&#46;5\" "
        "longitude=\"2&#x2E;25\" flags=\"3\"/><sensor type=\"gps_status\" timestamp=\"22\" "
        "timeUTC=\"not a clock, and far longer than one\" numSats=\"4\"/></session></t>");
    ASSERT_EQ(read.sessions.size(), 1u);
    // The character references spell 10, -1.5 and 2.25. The comparison above sets two results of
    // the reader against each other, so an error common to both would pass there; these fixed
    // numbers catch it. The course was left out and reads as 0.
    const auto location = std::get<GPSLocationData>(*read.sessions[0].compactRecords.payload(0));
    EXPECT_EQ(location.latitude, -1.5);
    EXPECT_EQ(location.longitude, 2.25);
    EXPECT_EQ(location.flags, 3);
    EXPECT_EQ(location.course, 0.0);
    const auto status = std::get<GPSStatusData>(*read.sessions[0].compactRecords.payload(1));
    EXPECT_EQ(status.timeUTC, "not a clock, and far longer than one");
    EXPECT_EQ(status.numSats, 4);
}

// A document far longer than the batches the XML parser's events are handed
// over in: sessions of every shape, in order, as one thread reads them.
TEST(TLMXReader, ManySessionsAcrossManyBatchesReadInOrder) {
    // One session of the document: its number, the model as it goes into the XML, the name
    // expected back, and how many records to write. An empty session and one with a single record
    // stand between the two long ones, so a session's start and end can fall close together as
    // well as far apart.
    struct Shape {
        int number;
        std::string model;   // as written
        std::string reads;   // as read
        int records;
    };
    const std::vector<Shape> shapes = {
        {1, "Cub", "Cub", 9000},
        {2, "", "", 0},
        {3, "<![CDATA[Cub <3>]]>", "Cub <3>", 1},
        {4, "  Wing &amp; Co\n", "Wing & Co", 12000},
        {5, "Last", "Last", 7},
    };
    std::string blocks;
    for (const Shape& shape : shapes) {
        std::string sensors;
        for (int i = 0; i < shape.records; ++i) {
            // The session number times 100000 plus the index gives each record a time of its own
            // across the document, as no session has 100000 records. Record 5 of session 4 is at
            // 400005, so a record that landed in the wrong session or place is recognised by its
            // ticks.
            const std::string ticks = std::to_string(shape.number * 100000 + i);
            if (i % 2 == 0) {
                sensors += "      <sensor type=\"gps_location\" timestamp=\"" + ticks + "\" latitude=\"47." +
                           std::to_string(i) + "\" longitude=\"8.5\" altitudeLow=\"" + std::to_string(i % 1000) +
                           ".5\" course=\"1.0\" HDOP=\"0.9\" flags=\"0\"/>\n";
            } else {
                sensors += "      <sensor type=\"gps_status\" timestamp=\"" + ticks +
                           "\" speed=\"3.5\" timeUTC=\"10:00:00.00\" numSats=\"9\" altitudeHigh=\"0\"/>\n";
            }
        }
        blocks += tlmxReaderSessionBlock(shape.number, shape.model, sensors);
    }
    const std::string doc = tlmxReaderDocument(blocks);
    // Guards the test itself: if the layout or the counts shrink, it fails here and does not go on
    // passing without covering what it is for.
    ASSERT_GT(doc.size(), 2'000'000u) << "the document must span many batches";
    TLMXReadOutcome read = readTLMXText(doc);

    ASSERT_EQ(read.sessions.size(), shapes.size());
    for (std::size_t s = 0; s < shapes.size(); ++s) {
        const Shape& shape = shapes[s];
        const TLMXSession& session = read.sessions[s];
        SCOPED_TRACE(shape.number);
        EXPECT_EQ(session.number, shape.number);
        EXPECT_EQ(session.modelName, shape.reads);
        EXPECT_EQ(session.bindInfo, "DSMX 22ms");
        ASSERT_EQ(session.compactRecords.size(), static_cast<std::size_t>(shape.records));
        for (int i = 0; i < shape.records; ++i) {
            const auto at = static_cast<std::size_t>(i);
            ASSERT_EQ(session.compactRecords.ticks(at), static_cast<std::uint32_t>(shape.number * 100000 + i));
            // Locations and statuses alternate, so the kind has to match the index as well as the
            // ticks do.
            ASSERT_EQ(session.compactRecords.sensorType(at), i % 2 == 0 ? SensorType::gpsLocation : SensorType::gpsStatus);
        }
    }
}

// A fault late in a long document, once many batches have been built,
// leaves the reader as it was: the sessions of an earlier call stay, and
// none of this document's do.
TEST(TLMXReader, AFaultLateInALongDocumentLeavesTheEarlierSessions) {
    // One parser is used for all three reads, because the test is about what it keeps between
    // them. Sessions add up over calls, and a failed call must add none.
    TempDir dir;
    const std::string good = dir.file("good.tlmx");
    test::writeText(good, tlmxReaderDocument(tlmxReaderSessionBlock(
                              1, "Cub", "      <sensor type=\"esc\" timestamp=\"1\" RPM=\"1200\"/>\n")));
    std::string sensors;
    for (int i = 0; i < 20000; ++i) {
        sensors += "      <sensor type=\"gps_status\" timestamp=\"" + std::to_string(i) +
                   "\" speed=\"3.5\" timeUTC=\"10:00:00.00\" numSats=\"9\" altitudeHigh=\"0\"/>\n";
    }
    const std::string bad = dir.file("bad.tlmx");
    // Two complete sessions come before the fault, so there is something to take back. The closing
    // records tag does not match the open session, which is what ends the read.
    test::writeText(bad, tlmxReaderDocument(tlmxReaderSessionBlock(2, "Wing", sensors) +
                                            tlmxReaderSessionBlock(3, "Wing", sensors) + "<session></records>"));
    TLMXParser parser(std::make_shared<RecordingLogger>(), nullptr);
    parser.parse(good);
    try {
        parser.parse(bad);
        ADD_FAILURE() << "a mismatched tag must fail the document";
    } catch (const TLMXError& e) {
        EXPECT_EQ(e.errorCase(), TLMXError::Case::parseError);
        EXPECT_NE(std::string(e.what()).find("mismatched tag"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("(line 400"), std::string::npos) << e.what();
    }
    ASSERT_EQ(parser.sessions().size(), 1u);
    EXPECT_EQ(parser.sessions()[0].modelName, "Cub");
    // The reader still reads afterwards.
    parser.parse(good);
    // Reading the same file again appends its session a second time; the parser does not look for
    // sessions it already has.
    EXPECT_EQ(parser.sessions().size(), 2u);
}

// The single byte F6 is the letter in the declared encoding and must come out as the two bytes C3
// B6. Strings in a session are UTF-8 whatever the file was written in.
TEST(TLMXReader, OtherEncodingsAreDecodedToUTF8) {
    // "Möwe" in ISO-8859-1.
    TLMXReadOutcome read = readTLMXText(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t><session><model>M\xF6we</model></session></t>");
    ASSERT_EQ(read.sessions.size(), 1u);
    EXPECT_EQ(read.sessions[0].modelName, "M\xC3\xB6we");
}


// A document followed by a long run of one byte (a failed card copy's zeros,
// written out or sparse) is read up to where its text ends, with a warning;
// a short run is still read, and so is the error NUL bytes are in XML; a
// document whose end the filler covers is a cut document.
TEST(TLMXReader, AFillerTailIsLeftUnreadWithAWarning) {
    const std::string doc = tlmxReaderDocument(
        tlmxReaderSessionBlock(1, "Cub", "      <sensor type=\"esc\" timestamp=\"1200\" RPM=\"1200\"/>\n"));
    struct Case {
        const char* name;
        std::string text;        // written
        std::uintmax_t size;     // the file's size once written (a larger one leaves a hole)
        bool reads;
        std::string warning;     // expected when non-empty
    };
    // Builds the warning for a run of zeros, with its length and the offset of its first byte,
    // which is where the document's text ends.
    const auto skipped = [&](std::uintmax_t length, std::size_t from) {
        return "[WARNING] Skipped " + std::to_string(length) + " bytes at the end of the file (all 0x00 from offset " +
               std::to_string(from) + "): no telemetry there";
    };
    // The last 30 bytes are the 13 of the root's closing line, the 14 of the session's closing
    // line with its blank line, and 3 of the line closing the records. The text therefore stops in
    // the middle of a tag, and leaving out the filler cannot make it a complete document.
    const std::string cut = doc.substr(0, doc.size() - 30);
    const Case cases[] = {
        {"written zeros", doc + std::string(70'000, '\0'), doc.size() + 70'000, true, skipped(70'000, doc.size())},
        {"sparse zeros", doc, doc.size() + (std::uintmax_t{256} << 20), true,
         skipped(std::uintmax_t{256} << 20, doc.size())},
        {"short run", doc + std::string(1000, '\0'), doc.size() + 1000, false, ""},
        {"end covered", cut + std::string(70'000, '\0'), cut.size() + 70'000, false, skipped(70'000, cut.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("log.tlmx");
        test::writeText(path, c.text);
        // Does nothing where the size equals the text's. For the sparse case it extends the file
        // by 256 MiB that read as zeros, without the test having to write them.
        std::filesystem::resize_file(path, c.size);
        auto logger = std::make_shared<RecordingLogger>();
        TLMXParser parser(logger, nullptr);
        try {
            parser.parse(path);
            // Catches a document that reads though it should not; the matching check in the catch
            // block covers the opposite.
            EXPECT_TRUE(c.reads);
            ASSERT_EQ(parser.sessions().size(), 1u);
            EXPECT_EQ(parser.sessions()[0].modelName, "Cub");
        } catch (const TLMXError& e) {
            EXPECT_FALSE(c.reads) << e.what();
            EXPECT_EQ(e.errorCase(), TLMXError::Case::parseError);
        }
        // Checked after either outcome: with the end covered, the warning must be logged although
        // the read fails, as it tells the user why the document seems cut. The short run must log
        // no such line, because its bytes are left to the XML parser, which reports them as an
        // error.
        if (!c.warning.empty()) {
            EXPECT_TRUE(logger->has(c.warning));
        } else {
            for (const std::string& line : logger->lines) EXPECT_EQ(line.find("Skipped"), std::string::npos) << line;
        }
    }
}

}  // namespace
}  // namespace veltrana
