/*
 * Checks how a configuration manager loads documents, reports load errors and answers queries
 * about sensors, message output, graphs and sessions. Most tests hand the manager a parsed
 * document and then compare single query answers, including the defaults given when a section or
 * the whole configuration is absent. The loading tests work with real files and check that a
 * failed load leaves the previous document and path in place. Snapshots obtained from the manager
 * must keep their values through later loads and clears, and the last test relies on this while a
 * second thread keeps replacing the configuration.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Support/DomainError.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;

namespace {

using Dest = OutputDestination;

// Loads an already parsed document, so the path is only recorded and no such file has to exist. A
// document that fails to decode throws out of this helper and fails the test.
std::shared_ptr<ConfigurationManager> managerWith(const std::string& text) {
    auto manager = std::make_shared<ConfigurationManager>();
    manager->loadConfigurationDocument(parseJsonDocument(text), "/x/flight.json");
    return manager;
}

// The extra text is inserted directly after the messageTypes object, so it must begin with its own
// comma, as in: , "logFile": "run.txt". The messageTypes argument has to be a complete JSON
// object.
std::string withOutputSettings(const std::string& messageTypes, const std::string& extra = "") {
    return R"({"version": "1.0", "outputSettings": {"messageTypes": )" + messageTypes + extra +
           R"(, "format": "text"}})";
}

}  // namespace

// Every query's answer with nothing to answer from: no configuration at all,
// and a configuration that lacks every section.
TEST(ConfigurationManager, QueriesAnswerTheirDefaultsWhenNothingIsConfigured) {
    // Each predicate returns true when the answer is the default, which lets queries with
    // different result types share one table and run against both managers.
    struct Query {
        const char* name;
        std::function<bool(const ConfigurationManager&)> isDefault;
    };
    // The defaults lean towards showing data: sensors, message types, sessions and their output
    // count as enabled, messages go to the console, and a timestamp is in range from 0 up to the
    // largest 32-bit value. GPX output is the exception and is off. Unknown names such as "nope"
    // or an empty message type get the same defaults.
    const Query queries[] = {
        {"isSensorEnabled", [](const auto& m) {
             for (int id = 0; id < 256; ++id) {
                 if (!m.isSensorEnabled(static_cast<std::uint8_t>(id))) return false;
             }
             return true;
         }},
        {"isMessageTypeEnabled", [](const auto& m) { return m.isMessageTypeEnabled("DEBUG") && m.isMessageTypeEnabled("nope"); }},
        {"getDestinations", [](const auto& m) {
             return m.getDestinations("ERROR") == std::vector<Dest>{Dest::console} &&
                    m.getDestinations("") == std::vector<Dest>{Dest::console};
         }},
        {"getLogFile", [](const auto& m) { return !m.getLogFile(); }},
        {"isLogFileUsed", [](const auto& m) { return !m.isLogFileUsed(); }},
        {"getOutputFormat", [](const auto& m) { return m.getOutputFormat() == "text"; }},
        {"getFinalSummaryConfig", [](const auto& m) { return !m.getFinalSummaryConfig(); }},
        {"getCSVSummaryConfig", [](const auto& m) { return !m.getCSVSummaryConfig(); }},
        {"getGridDisplayConfig", [](const auto& m) { return !m.getGridDisplayConfig(); }},
        {"getGraphConfig", [](const auto& m) { return !m.getGraphConfig(); }},
        {"getGraphSets", [](const auto& m) { return m.getGraphSets().empty(); }},
        {"getDefaultGraphSetId", [](const auto& m) { return !m.getDefaultGraphSetId(); }},
        {"getGraphSet", [](const auto& m) { return !m.getGraphSet("a"); }},
        {"getLastSelectedSession", [](const auto& m) { return !m.getLastSelectedSession(); }},
        {"getColumnNames", [](const auto& m) { return !m.getColumnNames(); }},
        {"getUserNames", [](const auto& m) { return !m.getUserNames(); }},
        {"getSessionTimeRange", [](const auto& m) { return !m.getSessionTimeRange(1); }},
        {"isTimestampInRange", [](const auto& m) { return m.isTimestampInRange(1, 0) && m.isTimestampInRange(1, UINT32_MAX); }},
        {"isSessionEnabled", [](const auto& m) { return m.isSessionEnabled(1); }},
        {"isSessionOutputEnabled", [](const auto& m) { return m.isSessionOutputEnabled(1); }},
        {"isGPXOutputEnabled", [](const auto& m) { return !m.isGPXOutputEnabled(1); }},
        {"getFlightDetectionStatus", [](const auto& m) { return m.getFlightDetectionStatus(1) == "\u2014"; }},
    };
    // The two managers differ in one respect: fresh has no document, while bare has one that holds
    // just the required version. A query has to cope with both a missing configuration and a
    // missing section.
    ConfigurationManager fresh;
    EXPECT_FALSE(fresh.hasConfiguration());
    EXPECT_FALSE(fresh.configPath());
    auto bare = managerWith(R"({"version": "1.0"})");
    EXPECT_TRUE(bare->hasTLMConfiguration());
    EXPECT_EQ(bare->programConfigPath(), "/x/flight.json");
    for (const Query& query : queries) {
        EXPECT_TRUE(query.isDefault(fresh)) << query.name << " without configuration";
        EXPECT_TRUE(query.isDefault(*bare)) << query.name << " without the section";
    }
}

TEST(ConfigurationManager, LoadErrorsCarryDomainCodeAndText) {
    struct Case {
        // The code tells the kind of fault: 1 for a missing key, 2 for a wrong type, 3 for a null
        // value and 4 for text that is not JSON. The description names the place, with nested keys
        // joined by arrows, as in sessionControl -> 2.
        const char* text;
        int code;
        std::string description;  // exact, or the leading part when `prefixOnly`
        // Set for the row whose message ends in detail from the JSON parser, whose wording is not
        // fixed here.
        bool prefixOnly;
    };
    const Case cases[] = {
        {"this is not json", 4, "Invalid data at '': ", true},
        {R"({"sessionControl": {}})", 1, "Missing required key 'version' at: ", false},
        {R"({"version": 1})", 2, "Type mismatch for 'version': expected String", false},
        {R"({"version": null})", 3, "Missing value for 'version': expected String", false},
        {R"({"version": "1", "sessionControl": {"2": {"sessionEnable": true}}})", 1,
         "Missing required key 'outputEnable' at: sessionControl -> 2", false},
        {R"({"version": "1", "sensorFilter": {"ESC": {"enabled": "yes", "fields": []}}})", 2,
         "Type mismatch for 'sensorFilter -> ESC -> enabled': expected Bool", false},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        test::writeText(dir.file("c.json"), c.text);
        // A new manager for each row, so that the check after the catch block shows that this very
        // load left nothing behind.
        ConfigurationManager manager;
        try {
            manager.loadConfiguration(dir.file("c.json"));
            // Reached only when the load did not throw. Without it, a document that is wrongly
            // accepted would skip the checks in the catch block.
            ADD_FAILURE() << "loaded";
        } catch (const DomainError& error) {
            EXPECT_EQ(error.domain(), "UnifiedConfig");
            EXPECT_EQ(error.code(), c.code);
            if (c.prefixOnly) {
                EXPECT_EQ(error.message().rfind(c.description, 0), 0u) << error.message();
                EXPECT_GT(error.message().size(), c.description.size());  // the decoder's detail follows
            } else {
                EXPECT_EQ(error.message(), c.description);
            }
        }
        // A failed first load must leave the manager empty and not with a partly filled
        // configuration.
        EXPECT_FALSE(manager.hasConfiguration());
    }
}

TEST(ConfigurationManager, FailedLoadKeepsThePreviousConfiguration) {
    test::TempDir dir;
    test::writeText(dir.file("good.json"), R"({"version": "1", "lastSelectedSession": 4})");
    test::writeText(dir.file("bad.json"), R"({"version": "1", "lastSelectedSession": "four"})");
    ConfigurationManager manager;
    manager.loadTLMConfiguration(dir.file("good.json"));
    // Kept to compare with the manager's configuration after the failed loads.
    auto before = manager.config();
    // Three ways to fail: a value of the wrong type, a file that does not exist, and a root that
    // is not an object. The missing file surfaces as a FileSystemError, the other two as a
    // DomainError.
    EXPECT_THROW(manager.loadConfiguration(dir.file("bad.json")), DomainError);
    EXPECT_THROW(manager.loadConfiguration(dir.file("missing.json")), FileSystemError);
    EXPECT_THROW(manager.loadConfigurationDocument(OrderedJson::array(), "/elsewhere"), DomainError);
    // The path must stay with the document it belongs to. If a load stored the path before
    // decoding, this would show bad.json or /elsewhere instead.
    EXPECT_EQ(manager.configPath(), dir.file("good.json"));
    EXPECT_EQ(manager.getLastSelectedSession(), 4);
    EXPECT_EQ(manager.config(), before);

    // A snapshot taken earlier stays as it was after a successful reload.
    test::writeText(dir.file("good.json"), R"({"version": "1", "lastSelectedSession": 9})");
    // Loads through a different entry point than the first load, and the new value is visible
    // through the same query.
    manager.loadProgramConfiguration(dir.file("good.json"));
    EXPECT_EQ(manager.getLastSelectedSession(), 9);
    EXPECT_EQ(before->lastSelectedSession, 4);
}

// Clearing forgets the document and its path, answers every query as a new
// manager does, keeps the logger, and leaves snapshots handed out intact.
TEST(ConfigurationManager, ClearConfigurationReturnsToTheEmptyState) {
    auto logger = std::make_shared<OutputLogger>();
    auto manager = managerWith(R"({"version": "1", "lastSelectedSession": 3,
        "sessionControl": {"1": {"sessionEnable": false, "outputEnable": true,
                                 "startTime": "0:10.00", "endTime": null, "flightDetection": "false"}}})");
    manager->setOutputLogger(logger);
    // Taken before clearing, so that the check on it below shows that the old document outlives
    // its removal from the manager.
    auto held = manager->config();
    manager->clearConfiguration();
    EXPECT_FALSE(manager->hasConfiguration());
    EXPECT_FALSE(manager->configPath());
    EXPECT_FALSE(manager->getLastSelectedSession());
    // The cleared document had disabled session 1, so true can only be the default. In the same
    // way, its start time of 0:10.00 would have produced a range.
    EXPECT_TRUE(manager->isSessionEnabled(1));
    EXPECT_FALSE(manager->getSessionTimeRange(1));
    EXPECT_EQ(manager->outputLogger(), logger);
    EXPECT_EQ(held->lastSelectedSession, 3);
    manager->clearConfiguration();  // clearing an empty manager changes nothing
    EXPECT_FALSE(manager->hasConfiguration());
}

TEST(ConfigurationManager, SensorNameTable) {
    // The ids have gaps, and 0x7F and 0xFF share the name RX_TELEM, so a name does not always lead
    // back to a single id. Configuration files use these names as sensorFilter keys, which means
    // that renaming one changes which filter entry applies.
    const std::pair<int, const char*> named[] = {
        {0x00, "NULL_SENSOR"}, {0x01, "TEMPERATURE"}, {0x02, "CURRENT"}, {0x03, "POWER_BOX"},
        {0x04, "VOLTAGE"}, {0x05, "FLIGHT_CTRL_STATUS"}, {0x06, "RPM"}, {0x07, "QOS"},
        {0x08, "CAPACITY"}, {0x09, "VARIO_SIMPLE"}, {0x0A, "CROSSFIRE_LINK"}, {0x0B, "LAP_TIMER"},
        {0x0C, "TEXT_GEN"}, {0x0D, "VTX"}, {0x11, "AIRSPEED"}, {0x12, "ALTITUDE"},
        {0x13, "GFORCE"}, {0x14, "ACCELEROMETER"}, {0x15, "JETCAT"}, {0x16, "GPS_LOC"},
        {0x17, "GPS_STATS"}, {0x18, "RX_MAH"}, {0x19, "AS6X_GAIN"}, {0x1A, "GYRO"},
        {0x1B, "ATTMAG"}, {0x1C, "AS3X_LEGACY"}, {0x20, "ESC"}, {0x21, "ESC_V2"},
        {0x22, "FUEL"}, {0x24, "MAH"}, {0x26, "GPS_BINARY"}, {0x27, "SKYID"},
        {0x28, "ALPHA6_CHAN"}, {0x2A, "BETA6_CHAN"}, {0x34, "FP_MAH"}, {0x35, "ESC_V2_HS"},
        {0x38, "G2_AIRSPEED"}, {0x3A, "LIPOMON"}, {0x3B, "LIPOMON_6"}, {0x3F, "LIPOMON_HS"},
        {0x40, "VARIO_ALTIMETER"}, {0x41, "SIMPLE_VARIO_VELO"}, {0x42, "SMART_BATTERY"}, {0x44, "SMARTBAT_LIMITS"},
        {0x50, "USER_16SU"}, {0x52, "USER_16SU_52"}, {0x53, "USER_16SU_53"}, {0x54, "USER_16SU_54"},
        {0x55, "USER_16SU_55"}, {0x56, "USER_16SU_56"}, {0x7A, "RADIO_INPUT"}, {0x7B, "ALT_ZERO"},
        {0x7C, "SESSION_START"}, {0x7E, "STANDARD_TELEM"}, {0x7F, "RX_TELEM"}, {0xFF, "RX_TELEM"},
    };
    // Guards the table itself: a row dropped by accident would otherwise show up only as a
    // mismatch for that id further down.
    ASSERT_EQ(std::size(named), 56u);
    std::map<int, std::string> expected;
    for (const auto& [id, name] : named) expected[id] = name;
    // Runs over the whole range of a byte and not just the table. The 56 listed ids must give
    // their names and the remaining 200 must give UNKNOWN.
    for (int id = 0; id < 256; ++id) {
        auto it = expected.find(id);
        EXPECT_EQ(sensorFilterName(static_cast<std::uint8_t>(id)), it == expected.end() ? "UNKNOWN" : it->second)
            << "id " << id;
    }
}

TEST(ConfigurationManager, SensorFilterByNameThenDefault) {
    auto filtered = managerWith(R"({"version": "1", "sensorFilter": {
        "default": {"enabled": false, "fields": []},
        "GPS_LOC": {"enabled": true, "fields": []},
        "RX_TELEM": {"enabled": true, "fields": ["holds"]}}})");
    // An entry under the sensor's own name takes precedence: 0x16 is GPS_LOC and enabled, although
    // the default entry is disabled. 0x20 is ESC, which has no entry, so the default decides.
    EXPECT_TRUE(filtered->isSensorEnabled(0x16));
    EXPECT_FALSE(filtered->isSensorEnabled(0x20));
    EXPECT_FALSE(filtered->isSensorEnabled(0x51));  // "UNKNOWN" falls to the default
    // One RX_TELEM entry governs both ids that carry the name.
    EXPECT_TRUE(filtered->isSensorEnabled(0x7F));
    EXPECT_TRUE(filtered->isSensorEnabled(0xFF));

    // Without a default entry, a sensor that is not listed stays enabled, so 0x20 passes while
    // both RX_TELEM ids are blocked.
    auto noDefault = managerWith(R"({"version": "1", "sensorFilter": {"RX_TELEM": {"enabled": false, "fields": []}}})");
    EXPECT_FALSE(noDefault->isSensorEnabled(0x7F));
    EXPECT_FALSE(noDefault->isSensorEnabled(0xFF));
    EXPECT_TRUE(noDefault->isSensorEnabled(0x20));

    // An empty section filters nothing, the same as having no section.
    auto empty = managerWith(R"({"version": "1", "sensorFilter": {}})");
    for (int id = 0; id < 256; ++id) EXPECT_TRUE(empty->isSensorEnabled(static_cast<std::uint8_t>(id)));
}

TEST(ConfigurationManager, DestinationWords) {
    struct Case {
        std::string destination;
        std::vector<Dest> expected;
    };
    // The text is split at commas, and each word is trimmed and compared without regard to case.
    // Empty and unknown words are dropped, and the console is used if nothing remains. The word
    // all expands to three destinations in place without removing duplicates, so "console, all"
    // gives the console twice.
    const Case cases[] = {
        {" Console , LOG_FILE ,,", {Dest::console, Dest::logFile}},
        {"all", {Dest::console, Dest::outputFile, Dest::logFile}},
        {"console, all", {Dest::console, Dest::console, Dest::outputFile, Dest::logFile}},
        {"output_file", {Dest::outputFile}},
        {"printer", {Dest::console}},
        {"", {Dest::console}},
        {",,, ,", {Dest::console}},
        {"\tlog_file\u00A0,\u3000console", {Dest::logFile, Dest::console}},  // Unicode space separators trim
        {"log_file\n", {Dest::console}},                                        // line breaks do not
        {"log file", {Dest::console}},
    };
    for (const Case& c : cases) {
        // The entry is disabled, yet its destinations are still expected, so getDestinations does
        // not depend on the enabled flag.
        OrderedJson doc = parseJsonDocument(withOutputSettings(R"({"ERROR": {"enabled": false, "destination": ""}})"));
        // The value is set on the parsed document instead of being pasted into the JSON text,
        // where the tab and line break in some rows would need escaping.
        doc["outputSettings"]["messageTypes"]["ERROR"]["destination"] = c.destination;
        ConfigurationManager manager;
        manager.loadConfigurationDocument(doc, std::nullopt);
        EXPECT_EQ(manager.getDestinations("ERROR"), c.expected) << "'" << c.destination << "'";
        // The lower-case name finds no entry and gets the console default, even where ERROR itself
        // goes to a file.
        EXPECT_EQ(manager.getDestinations("error"), std::vector<Dest>{Dest::console});  // keys are case-sensitive
    }
}

TEST(ConfigurationManager, LogFileUseAndOutputSettingsQueries) {
    struct Case {
        std::string messageTypes;
        bool used;
    };
    // An enabled type counts when its destination is output_file or includes everything. The first
    // row is not counted because the type is disabled, the fourth because logfile without the
    // underscore is not a known word. In the third row one matching type is enough, and ALL shows
    // that case is ignored here too.
    const Case cases[] = {
        {R"({"INFO": {"enabled": false, "destination": "log_file"}})", false},
        {R"({"INFO": {"enabled": true, "destination": "output_file"}})", true},
        {R"({"INFO": {"enabled": true, "destination": "console"}, "DATA": {"enabled": true, "destination": "ALL"}})", true},
        {R"({"INFO": {"enabled": true, "destination": "logfile"}})", false},
        {R"({})", false},
    };
    for (const Case& c : cases) {
        auto manager = managerWith(withOutputSettings(c.messageTypes));
        EXPECT_EQ(manager->isLogFileUsed(), c.used) << c.messageTypes;
    }

    // DEBUG is listed and disabled, while INFO is not listed at all. The section being present
    // does not switch off the types it leaves out.
    auto manager = managerWith(withOutputSettings(R"({"DEBUG": {"enabled": false, "destination": "console"}})",
                                                  R"(, "logFile": "run.txt")"));
    EXPECT_FALSE(manager->isMessageTypeEnabled("DEBUG"));
    EXPECT_TRUE(manager->isMessageTypeEnabled("INFO"));
    EXPECT_EQ(manager->getLogFile(), "run.txt");
    EXPECT_EQ(manager->getOutputFormat(), "text");
}

TEST(ConfigurationManager, SectionQueries) {
    // Two graph sets share the id "a" on purpose, with different names, so that the lookup shows
    // which of them it returns.
    auto manager = managerWith(R"({"version": "1", "lastSelectedSession": 2,
        "graphConfig": {"defaultSetId": "b", "graphSets": [
            {"id": "a", "name": "First", "xAxis": "timestamp_time", "yAxisParameters": []},
            {"id": "b", "name": "Second", "xAxis": "gps_distance", "yAxisParameters": []},
            {"id": "a", "name": "Third", "xAxis": "timestamp_time", "yAxisParameters": []}]},
        "gridDisplay": {"columns": []},
        "finalSummary": {"items": []},
        "csvSummary": {"timeBucketSeconds": 1.5, "columns": [], "columnNames": {"ESC.RPM": "Motor"}}})");
    EXPECT_EQ(manager->getLastSelectedSession(), 2);
    EXPECT_EQ(manager->getDefaultGraphSetId(), "b");
    // Both sets with the id "a" stay in the list; only the lookup by id settles on the first one.
    ASSERT_EQ(manager->getGraphSets().size(), 3u);
    ASSERT_TRUE(manager->getGraphSet("a"));
    EXPECT_EQ(manager->getGraphSet("a")->name, "First");
    EXPECT_EQ(manager->getGraphSet("b")->xAxis, "gps_distance");
    // Graph set ids are case-sensitive.
    EXPECT_FALSE(manager->getGraphSet("A"));
    EXPECT_TRUE(manager->getGridDisplayConfig());
    EXPECT_TRUE(manager->getFinalSummaryConfig());
    ASSERT_TRUE(manager->getCSVSummaryConfig());
    EXPECT_EQ(manager->getCSVSummaryConfig()->timeBucketSeconds, 1.5);
    // No root column names: the CSV summary's are the answer ...
    EXPECT_EQ(manager->getColumnNames(), (std::map<std::string, std::string>{{"ESC.RPM", "Motor"}}));
    // ... but an empty root map wins over them.
    auto rootWins = managerWith(R"({"version": "1", "columnNames": {},
        "csvSummary": {"timeBucketSeconds": 1, "columns": [], "columnNames": {"ESC.RPM": "Motor"}}})");
    EXPECT_EQ(rootWins->getColumnNames(), (std::map<std::string, std::string>{}));
}

// Reloading on one thread while another queries: every answer comes from
// one whole configuration, never from a mix of two.
TEST(ConfigurationManager, QueriesNeverSeeAHalfReplacedConfiguration) {
    // Each document agrees with itself in ways a mixture would not: the times in "a" both start
    // with 0 and its flags are both true, while the times in "b" both start with 1 and its flags
    // are both false.
    const OrderedJson a = parseJsonDocument(R"({"version": "a", "sessionControl": {"1":
        {"sessionEnable": true, "outputEnable": true, "startTime": "0:10", "endTime": "0:20"}}})");
    const OrderedJson b = parseJsonDocument(R"({"version": "b", "sessionControl": {"1":
        {"sessionEnable": false, "outputEnable": false, "startTime": "1:10", "endTime": "1:20"}}})");
    ConfigurationManager manager;
    // Loaded before the thread starts, so there is a configuration from the first query on and an
    // absent range counts as an error.
    manager.loadConfigurationDocument(a, "a");
    std::atomic<bool> stop{false};
    // Even passes load "b" and odd ones load "a", so each of the 2000 loads changes the content.
    std::thread reloader([&] {
        for (int i = 0; i < 2000; ++i) manager.loadConfigurationDocument(i % 2 ? a : b, i % 2 ? "a" : "b");
        // Set after the last load, so the querying loop goes on for as long as configurations are
        // being replaced. It is atomic because the other thread reads it while this one runs.
        stop = true;
    });
    // Plain integers suffice because only the querying thread touches them.
    int mixed = 0;
    int checked = 0;
    // At least one round even when the reloader finishes first on a busy machine.
    do {
        auto range = manager.getSessionTimeRange(1);
        // Comparing the first characters is enough: 0:10 with 0:20 comes from one document,
        // whereas 0:10 with 1:20 would be a mixture. The presence checks come first so that no
        // empty optional is dereferenced.
        if (!range || !range->start || !range->end || range->start->substr(0, 1) != range->end->substr(0, 1)) ++mixed;
        // The snapshot is kept in a variable because entry refers into it. It also makes the three
        // values compared below come from one configuration, which separate queries could not
        // promise, as a reload may fall between them.
        auto snapshot = manager.config();
        const auto& entry = snapshot->sessionControl->at("1");
        // For "a" the flags are true and the version test is true; for "b" all of them are false.
        // Any disagreement means that parts of both documents were seen.
        if (entry.sessionEnable != entry.outputEnable || (snapshot->version == "a") != entry.sessionEnable) ++mixed;
        ++checked;
    } while (!stop);
    // Must come before the end of the test: destroying a thread that is still joinable terminates
    // the program, and the thread uses manager and stop by reference.
    reloader.join();
    EXPECT_GT(checked, 0);
    EXPECT_EQ(mixed, 0);
}
