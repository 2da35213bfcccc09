/*
 * Builds the configuration files a user starts from and puts them on disk. The program template is
 * assembled here, while the per-log one comes from ConfigurationFiles as text and is parsed,
 * marked as inherited and given the log's identity. Both then go through
 * ConfigurationFiles::replaceWithBackup, so an existing file gets its History copy first. A
 * standard exception on the way ends as a logged line and a false return.
 */
#include "CLI/TemplateGeneration.hpp"

#include <exception>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "Core/Configuration/ConfigurationFiles.hpp"
#include "Core/Configuration/InheritedSections.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Parsers/LogIdentity.hpp"

namespace fs = std::filesystem;

namespace veltrana::cli {

namespace {

OrderedJson route(bool enabled, const char* destination) {
    return OrderedJson{{"enabled", enabled}, {"destination", destination}};
}

// The field names are given twice, as keys of the map and in the order list, so a field added to
// one has to be added to the other as well.
OrderedJson summaryItem(const char* sensor, OrderedJson fields, OrderedJson fieldOrder) {
    return OrderedJson{{"sensor", sensor}, {"fields", std::move(fields)}, {"fieldOrder", std::move(fieldOrder)}};
}

}  // namespace

OrderedJson programConfigurationTemplate() {
    OrderedJson messageTypes = OrderedJson::object();
    // A disabled type still carries its destination, so turning DEBUG on takes a change of one
    // value.
    messageTypes["DEBUG"] = route(false, "console");
    messageTypes["INFO"] = route(true, "console");
    messageTypes["WARNING"] = route(true, "console");
    messageTypes["ERROR"] = route(true, "console");
    messageTypes["DATA"] = route(true, "console");
    messageTypes["SUMMARY"] = route(true, "console");

    // A field takes either one statistic as plain text or several as an array: RPM gets both min
    // and max, Current just "max".
    const OrderedJson minMax = OrderedJson::array({"min", "max"});
    OrderedJson finalSummary = {
        {"items",
         OrderedJson::array(
             {summaryItem("ESC",
                          {{"RPM", minMax}, {"Voltage", minMax}, {"Current", "max"}, {"TempFET", "max"}},
                          OrderedJson::array({"RPM", "Voltage", "Current", "TempFET"})),
              summaryItem("RX_TELEM", {{"RXVoltage", minMax}, {"Holds", "last"}},
                          OrderedJson::array({"RXVoltage", "Holds"})),
              summaryItem("GPS_LOC", {{"altitude", minMax}}, OrderedJson::array({"altitude"}))})}};

    // The keys of columnNames join sensor and field with a dot, so "ESC.RPM" titles the RPM column
    // of the ESC item. They repeat the spelling used in the column list, letter case included.
    OrderedJson csvSummary = {
        {"timeBucketSeconds", 1.0},
        {"columns",
         OrderedJson::array({summaryItem("ESC", {{"RPM", "last"}, {"voltage", "last"}, {"current", "last"}},
                                         OrderedJson::array({"RPM", "voltage", "current"})),
                             summaryItem("GPS_LOC", {{"latitude", "last"}, {"longitude", "last"}, {"altitude", "last"}},
                                         OrderedJson::array({"latitude", "longitude", "altitude"}))})},
        {"columnNames",
         {{"ESC.RPM", "ESC RPM"},
          {"ESC.voltage", "ESC Voltage"},
          {"ESC.current", "ESC Current"},
          {"GPS_LOC.latitude", "Latitude"},
          {"GPS_LOC.longitude", "Longitude"},
          {"GPS_LOC.altitude", "GPS Altitude"}}}};

    OrderedJson document = OrderedJson::object();
    document["version"] = "1.0";
    document["outputSettings"] = {{"messageTypes", std::move(messageTypes)}, {"format", "text"}};
    // A lone enabled "default" entry lets sensors through, because
    // ConfigurationManager::isSensorEnabled falls back to it when a sensor has no entry of its
    // own.
    document["sensorFilter"] = {{"default", {{"enabled", true}, {"fields", OrderedJson::array()}}}};
    document["finalSummary"] = std::move(finalSummary);
    document["csvSummary"] = std::move(csvSummary);
    return document;
}

bool generateProgramTemplate(const std::string& path, OutputLogger& output) {
    try {
        ConfigurationFiles::replaceWithBackup(path, AtomicFileWriter::jsonText(programConfigurationTemplate()));
    } catch (const std::exception& error) {
        output.log("Failed to write program configuration template " + path + ": " + error.what(), LogCategory::error);
        return false;
    }
    output.log("Generated program configuration template: " + path, LogCategory::success);
    return true;
}

bool generateTLMTemplate(const std::string& logPath, const std::string& tcfPath, std::int64_t sessionCount,
                         OutputLogger& output) {
    // Having no sessions is not a failure: the reason is printed, no file is written and the
    // answer is true.
    if (sessionCount < 1) {
        ConfigurationFiles::writeTCF(sessionCount, tcfPath);  // prints why nothing is written
        return true;
    }
    // A log whose own name ends in ".json" would be replaced by its configuration.
    std::error_code ec;
    // This compares the files themselves and not the path texts, so a link to the log or another
    // spelling of its path is caught too. The overload with an error code does not throw; for a
    // target that does not exist yet the answer is false and the work goes on.
    if (fs::equivalent(logPath, tcfPath, ec)) {
        output.log("Not writing TLM configuration over the log itself: " + tcfPath, LogCategory::error);
        return false;
    }
    try {
        // Marked before the one write, so the file never exists without
        // its inherited sections.
        OrderedJson document = parseJsonDocument(ConfigurationFiles::generateTCF(sessionCount));
        markSectionsAsInherited(document);
        // Another log later put under the name then never takes this
        // one's verdicts and trims (Parsers/LogIdentity.hpp).
        document[kLogIdentityKey] = logIdentityRecord(logPath);
        // Parsing, marking and reading the log's identity are finished by now, so a throw from one
        // of them leaves an existing file untouched.
        ConfigurationFiles::replaceWithBackup(tcfPath, AtomicFileWriter::jsonText(document));
    } catch (const std::exception& error) {
        output.log("Failed to write TLM configuration template " + tcfPath + ": " + error.what(), LogCategory::error);
        return false;
    }
    output.log("Generated TLM configuration template: " + tcfPath + " (" + std::to_string(sessionCount) +
                   (sessionCount == 1 ? " session)" : " sessions)"),
               LogCategory::success);
    return true;
}

}  // namespace veltrana::cli
