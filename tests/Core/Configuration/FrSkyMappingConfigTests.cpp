/*
 * Checks the mapping file that tells which CSV column names belong to which telemetry value. JSON
 * text is decoded into a config, a separate validate call looks for names used twice, and the find
 * functions then pick a column from a header row. Many tests change a copy of one minimal document
 * and compare either the decoded members or the error text, which is checked closely because users
 * read it. Tests of the default search redirect the resource folder through an environment
 * variable and put it back afterwards. The last test runs the same steps on the mapping file in
 * the source tree.
 */
#include "Core/Configuration/FrSkyMappingConfig.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Support/DomainError.hpp"
#include "Core/Support/ResourceLocator.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace veltrana {
namespace {

using test::TempDir;

// Starts with the quote that closes the key name and ends just before the path, so a full message
// is the fixed start, the key, this text and then the path.
const std::string kMissingFieldMiddle =
    "'\n\nThis may be an outdated mapping file. Recent changes:\n"
    "  \u2022 'altitude' was renamed to 'gps_altitude'\n"
    "  \u2022 'barometer_altitude' was added (optional)\n"
    "  \u2022 'gps_combined' was split into 'gps_combined_lat_lon' and 'gps_combined_lon_lat'\n\n"
    "Please update your FrSkyMapping.json file to the new format.\nPath: ";

// The smallest valid file: the required members only.
ordered_json minimalDocument() {
    // Braces become an object when each element is a pair that starts with a string, and an array
    // otherwise, so {"Date"} is a list of one name. The empty lists need an explicit array()
    // because empty braces would not give one. They also show that a required member must be
    // present but may list no names.
    return ordered_json{
        {"version", "1.0"},
        {"mappings",
         {{"timestamp", {{"date", {"Date"}}, {"time", {"Time"}}}},
          {"gps_altitude", {{"sources", {"GAlt"}}}},
          {"gps_latitude", {{"sources", ordered_json::array()}}},
          {"gps_longitude", {{"sources", ordered_json::array()}}},
          {"gps_combined_lat_lon", {{"sources", {"GPS"}}}}}}};
}

// Decodes from text, so "test.json" need not exist; it is the path that error messages quote. An
// exception is not caught here and fails the calling test.
FrSkyMappingConfig decoded(const ordered_json& doc) { return FrSkyMappingConfig::decode(doc.dump(), "test.json"); }

// Returns the message of the expected failure. If decoding succeeds, the test is marked as failed
// and an empty text is returned, so the caller's own checks run on without a crash. Exceptions of
// another type are not caught.
std::string decodeError(const std::string& text, const std::string& path = "test.json") {
    try {
        FrSkyMappingConfig::decode(text, path);
    } catch (const FrSkyError& e) {
        // The error case is checked here once, so the callers only need to compare texts.
        EXPECT_EQ(e.errorCase(), FrSkyError::Case::invalidMappingConfig);
        return e.what();
    }
    ADD_FAILURE() << "decoding succeeded: " << text;
    return {};
}

// Unlike decodeError, this does not treat success as a failure: a config that passes gives an
// empty text, and the caller's comparison decides.
std::string validateError(const FrSkyMappingConfig& config) {
    try {
        config.validate();
    } catch (const FrSkyError& e) {
        EXPECT_EQ(e.errorCase(), FrSkyError::Case::duplicateMappingSource);
        return e.what();
    }
    return {};
}

// Points the resource search at one folder while it lives.
class ScopedResourceDir {
public:
    explicit ScopedResourceDir(const std::string& dir) {
        // Copied into a string before the variable is changed, because the pointer from getenv may
        // no longer be valid after setenv.
        if (const char* old = std::getenv(ResourceLocator::kOverrideVariable)) previous_ = old;
        ::setenv(ResourceLocator::kOverrideVariable, dir.c_str(), 1);
    }
    // Runs on early returns from a failed assertion as well, so the redirected folder does not
    // leak into later tests. A variable that was not set before is removed again, not left behind
    // as an empty text.
    ~ScopedResourceDir() {
        if (previous_) {
            ::setenv(ResourceLocator::kOverrideVariable, previous_->c_str(), 1);
        } else {
            ::unsetenv(ResourceLocator::kOverrideVariable);
        }
    }

private:
    // Empty when the variable was not set, which is different from being set to an empty text.
    std::optional<std::string> previous_;
};

// ---------------------------------------------------------------------------

TEST(FrSkyErrorTexts, EveryCaseRendersItsDescription) {
    struct Case {
        FrSkyError error;
        FrSkyError::Case expectedCase;
        std::string text;
    };
    // A case with an optional detail appears twice: noValidRecords without one gives only the
    // sentence, and with one adds a blank line and the detail after it.
    const std::vector<Case> cases = {
        {FrSkyError::invalidMappingConfig("bad file"), FrSkyError::Case::invalidMappingConfig, "bad file"},
        {FrSkyError::duplicateMappingSource("dup"), FrSkyError::Case::duplicateMappingSource, "dup"},
        {FrSkyError::missingRequiredColumn("Date"), FrSkyError::Case::missingRequiredColumn,
         "Required column 'Date' not found in CSV header (check FrSkyMapping.json for expected column names)"},
        {FrSkyError::invalidTimestamp("x y"), FrSkyError::Case::invalidTimestamp, "Invalid timestamp: x y"},
        {FrSkyError::invalidGPSData("Invalid format: 'a'"), FrSkyError::Case::invalidGPSData,
         "Invalid GPS data: Invalid format: 'a'"},
        {FrSkyError::noValidRecords(std::nullopt), FrSkyError::Case::noValidRecords,
         "No valid records found in CSV file \u2014 all rows failed to parse"},
        {FrSkyError::noValidRecords("3 of 4 rows failed to parse.\nFirst error: x"),
         FrSkyError::Case::noValidRecords,
         "No valid records found in CSV file \u2014 all rows failed to parse\n\n3 of 4 rows failed to parse.\n"
         "First error: x"},
        {FrSkyError::timestampsOutOfOrder(11, 250), FrSkyError::Case::timestampsOutOfOrder,
         "CSV timestamps are not in chronological order (11 of 250 records out of sequence). The file may have "
         "been sorted or corrupted."},
        {FrSkyError::mappingConfigNotFound(), FrSkyError::Case::mappingConfigNotFound,
         "FrSky mapping configuration file not found!\n\nThe FrSkyMapping.json file is required to parse FrSky CSV "
         "files.\n\nExpected locations:\n  \u2022 Resources/FrSkyMapping.json (bundled with app)\n  \u2022 "
         "FrSkyMapping.json (current directory)\n\nThis file maps CSV column names to telemetry sensor types.\n"
         "Please ensure the mapping file is present before parsing CSV files."},
        {FrSkyError::invalidCSVFormat(), FrSkyError::Case::invalidCSVFormat,
         "Invalid CSV format - file must contain header row and at least one data row"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.errorCase(), c.expectedCase);
        // Converted to a string so that the characters are compared and not the addresses.
        EXPECT_EQ(std::string(c.error.what()), c.text);
        EXPECT_EQ(c.error.description(), c.text);
    }
    // The numbers and the name passed in stay readable on their own, without having to be cut out
    // of the sentence.
    EXPECT_EQ(FrSkyError::timestampsOutOfOrder(11, 250).dropped(), 11);
    EXPECT_EQ(FrSkyError::timestampsOutOfOrder(11, 250).total(), 250);
    EXPECT_EQ(FrSkyError::missingRequiredColumn("Time").payload(), std::optional<std::string>("Time"));
}

// ---------------------------------------------------------------------------
// Decoding

TEST(FrSkyMappingConfigDecoding, MinimalFileLoadsWithOptionalMembersAbsent) {
    FrSkyMappingConfig config = decoded(minimalDocument());
    EXPECT_EQ(config.version, "1.0");
    EXPECT_FALSE(config.description);
    EXPECT_FALSE(config.notes);
    EXPECT_EQ(config.mappings.timestamp.date, std::vector<std::string>{"Date"});
    EXPECT_EQ(config.mappings.gps_altitude.sources, std::vector<std::string>{"GAlt"});
    // The list is present but empty, which is not the same as the absent member checked next.
    EXPECT_TRUE(config.mappings.gps_latitude.sources.empty());
    EXPECT_FALSE(config.mappings.gps_speed);
    // An absent member gives a null pointer instead of an empty list, so callers must test it
    // before use. The column search copes with it and finds nothing, even though a fitting header
    // is offered.
    EXPECT_EQ(config.candidates(FrSkyMappingKey::gpsSpeed), nullptr);
    EXPECT_FALSE(config.findColumn({"GSpd(kmh)"}, FrSkyMappingKey::gpsSpeed));
}

TEST(FrSkyMappingConfigDecoding, OptionalMembersTextsAndUnknownKeys) {
    ordered_json doc = minimalDocument();
    doc["description"] = "people only";
    doc["notes"] = {{"a", "b"}};
    doc["extra"] = 42;
    doc["mappings"]["gps_speed"] = nullptr;                                  // null reads as absent
    // The member is called distance, but its JSON key is "gps_distance". Under the member's own
    // name it is an unknown key and is passed over without an error, as the same entry added under
    // the right key further down confirms.
    doc["mappings"]["distance"] = {{"sources", {"Dist"}}};                    // not the member's key
    doc["mappings"]["gps_course"] = {{"sources", {"Hdg"}}, {"unit", "deg"}};  // unknown key inside
    FrSkyMappingConfig config = decoded(doc);
    EXPECT_EQ(config.description, std::optional<std::string>("people only"));
    ASSERT_TRUE(config.notes);
    EXPECT_EQ(config.notes->at("a"), "b");
    EXPECT_FALSE(config.mappings.gps_speed);
    EXPECT_FALSE(config.mappings.distance);
    ASSERT_TRUE(config.mappings.gps_course);
    EXPECT_EQ(config.mappings.gps_course->sources, std::vector<std::string>{"Hdg"});

    doc["mappings"]["gps_distance"] = {{"sources", {"Dist"}}};
    ASSERT_TRUE(decoded(doc).mappings.distance);
    // The match ignores letter case and returns the header as the file spells it, "dist", not the
    // candidate "Dist". Callers can therefore use the result to look up the column.
    EXPECT_EQ(decoded(doc).findColumn({"x", "dist"}, FrSkyMappingKey::distance), std::optional<std::string>("dist"));
}

TEST(FrSkyMappingConfigDecoding, MissingRequiredFieldNamesTheKeyAndListsRecentChanges) {
    struct Case {
        std::string description;
        // Changes a fresh copy of the minimal document, so each case differs from a valid file
        // only by its own edit.
        std::function<void(ordered_json&)> edit;
        std::string key;
    };
    // The message names only the last key, for example "date" and not its full path. An optional
    // member may be left out, but once present it needs its sources, just like a required one.
    const std::vector<Case> cases = {
        {"older file with gps_combined",
         [](ordered_json& d) {
             // The old key remains in the document, but as an unknown key it does not stand in for
             // the new one, so the new name is reported as missing.
             d["mappings"].erase("gps_combined_lat_lon");
             d["mappings"]["gps_combined"] = {{"sources", {"GPS"}}};
         },
         "gps_combined_lat_lon"},
        {"older file with altitude", [](ordered_json& d) { d["mappings"].erase("gps_altitude"); }, "gps_altitude"},
        {"no date list", [](ordered_json& d) { d["mappings"]["timestamp"].erase("date"); }, "date"},
        {"optional member without sources", [](ordered_json& d) { d["mappings"]["gps_speed"] = ordered_json::object(); },
         "sources"},
        {"no version", [](ordered_json& d) { d.erase("version"); }, "version"},
    };
    for (const Case& c : cases) {
        ordered_json doc = minimalDocument();
        c.edit(doc);
        std::string message = decodeError(doc.dump(), "~/maps/FrSkyMapping.json");
        std::string expectedStart = "Invalid FrSkyMapping.json: Missing required field '" + c.key + kMissingFieldMiddle +
                                    "~/maps/FrSkyMapping.json\nContext: ";
        // Only the start is compared, since the wording of the context that follows is left open;
        // the next check merely requires that there is some.
        EXPECT_TRUE(message.starts_with(expectedStart)) << c.description << "\n" << message;
        EXPECT_GT(message.size(), expectedStart.size()) << c.description << ": context is empty";
    }
}

TEST(FrSkyMappingConfigDecoding, WrongJSONTypeIsATypeMismatch) {
    // Covers a text in place of a list, a number inside a list of names, wrong types for both
    // required and optional members, and a document that is not an object at all. An optional
    // member of the wrong type is therefore an error and is not treated as absent.
    const std::vector<std::function<void(ordered_json&)>> edits = {
        [](ordered_json& d) { d["mappings"]["gps_speed"] = {{"sources", "GSpd"}}; },
        [](ordered_json& d) { d["mappings"]["gps_altitude"]["sources"] = {"GAlt", 3}; },
        [](ordered_json& d) { d["version"] = 1; },
        [](ordered_json& d) { d["description"] = ordered_json::array(); },
        [](ordered_json& d) { d["notes"] = {{"a", 1}}; },
        [](ordered_json& d) { d["mappings"]["timestamp"] = "Date"; },
        [](ordered_json& d) { d = ordered_json::array(); },
    };
    // Runs by index because the edits have no names; the number in the output tells which one
    // failed.
    for (std::size_t i = 0; i < edits.size(); ++i) {
        ordered_json doc = minimalDocument();
        edits[i](doc);
        std::string message = decodeError(doc.dump());
        EXPECT_TRUE(message.starts_with("Invalid FrSkyMapping.json: Type mismatch for ")) << i << ": " << message;
        EXPECT_NE(message.find("\nPath: test.json\nContext: "), std::string::npos) << i << ": " << message;
    }
}

TEST(FrSkyMappingConfigDecoding, NotJSONOrRequiredNullIsAParseFailure) {
    ordered_json nullRequired = minimalDocument();
    // For a required member null is a parse failure, neither a missing field nor a type mismatch.
    // For an optional member the same null reads as absent.
    nullRequired["mappings"]["gps_altitude"] = nullptr;
    ordered_json nullElement = minimalDocument();
    // A list whose single element is null. The names in a list may not be null either.
    nullElement["mappings"]["gps_altitude"]["sources"] = {nullptr};
    for (const std::string& text : {std::string("{not json"), std::string(""), nullRequired.dump(), nullElement.dump()}) {
        std::string message = decodeError(text);
        EXPECT_TRUE(message.starts_with("Failed to parse FrSkyMapping.json\nPath: test.json\nError: ")) << message;
        // Something must follow the fixed start, so that the reader gets an actual reason and not
        // just the heading.
        EXPECT_GT(message.size(), std::string("Failed to parse FrSkyMapping.json\nPath: test.json\nError: ").size());
    }
}

// ---------------------------------------------------------------------------
// Loading and finding the file

TEST(FrSkyMappingConfigLoading, LoadExpandsTildeButQuotesThePathAsGiven) {
    TempDir home;
    // Valid JSON of the wrong type, chosen so that loading fails only after the file has been
    // found and read. The mismatch then proves that the tilde was expanded, while the message
    // shows which spelling of the path is quoted.
    test::writeText(home.file("FrSkyMapping.json"), "[1]");
    const char* oldHome = std::getenv("HOME");
    // Copied before HOME is changed, since setenv may invalidate the pointer that getenv returned.
    std::string saved = oldHome ? oldHome : "";
    ::setenv("HOME", home.path().c_str(), 1);
    std::string message;
    try {
        FrSkyMappingConfig::load("~/FrSkyMapping.json");
    } catch (const FrSkyError& e) {
        message = e.what();
    }
    // Put back before the check on the message. If HOME was not set at first, it is removed again
    // instead of being left empty.
    if (oldHome) ::setenv("HOME", saved.c_str(), 1); else ::unsetenv("HOME");
    EXPECT_TRUE(message.starts_with("Invalid FrSkyMapping.json: Type mismatch for object\nPath: ~/FrSkyMapping.json\n"))
        << message;
}

TEST(FrSkyMappingConfigLoading, UnreadableFileIsAFileErrorNotAMappingError) {
    TempDir dir;
    // A file named directly that cannot be read is reported as a file error. Only the default
    // search turns a missing file into mappingConfigNotFound.
    EXPECT_THROW(FrSkyMappingConfig::load(dir.file("absent.json")), FileSystemError);
}

TEST(FrSkyMappingConfigLoading, FileInTheGivenFolderWinsAndItsFailureIsNotPapered) {
    TempDir dir;
    test::writeText(dir.file("FrSkyMapping.json"), "{ this is not json");
    try {
        // The file exists in the given folder, so the search ends there. Its parse error has to
        // reach the caller, or a user would work with other mappings than the ones in the edited
        // file.
        FrSkyMappingConfig::loadDefault(dir.path().string());
        FAIL() << "a broken file in the folder must not fall back to the bundled copy";
    } catch (const FrSkyError& e) {
        EXPECT_EQ(e.errorCase(), FrSkyError::Case::invalidMappingConfig);
        EXPECT_TRUE(std::string(e.what()).starts_with("Failed to parse FrSkyMapping.json\nPath: ")) << e.what();
    }

    // The same folder, now with a valid file: it must be the one loaded, and the absolute path to
    // it is reported together with the config.
    test::writeText(dir.file("FrSkyMapping.json"), minimalDocument().dump());
    FrSkyMappingConfig::Located found = FrSkyMappingConfig::loadDefault(dir.path().string());
    EXPECT_EQ(fs::path(found.path), fs::absolute(dir.path() / "FrSkyMapping.json"));
    EXPECT_EQ(found.config.mappings.gps_altitude.sources, std::vector<std::string>{"GAlt"});
}

TEST(FrSkyMappingConfigLoading, FolderWithoutTheFileFallsBackToTheBundledCopy) {
    TempDir resources;
    TempDir empty;
    ordered_json doc = minimalDocument();
    // A version text of its own marks this copy, so the check below can tell which file was
    // loaded.
    doc["version"] = "bundled";
    test::writeText(resources.file("FrSkyMapping.json"), doc.dump());
    // Has to be in place before the loads below and live until they are done, because the search
    // reads the variable to find the folder.
    ScopedResourceDir scoped(resources.path().string());

    // A folder without the file and no folder at all must lead to the same place.
    for (const std::optional<std::string>& directory : {std::optional<std::string>(empty.path().string()),
                                                         std::optional<std::string>()}) {
        FrSkyMappingConfig::Located found = FrSkyMappingConfig::loadDefault(directory);
        EXPECT_EQ(found.config.version, "bundled");
        EXPECT_EQ(fs::path(found.path), resources.path() / "FrSkyMapping.json");
    }
}

TEST(FrSkyMappingConfigLoading, NoFileAnywhereIsMappingConfigNotFound) {
    TempDir nothing;
    // The same empty folder serves as the given folder and as the resource folder, so neither step
    // of the search can find a file.
    ScopedResourceDir scoped(nothing.path().string());
    try {
        FrSkyMappingConfig::loadDefault(nothing.path().string());
        FAIL() << "expected mappingConfigNotFound";
    } catch (const FrSkyError& e) {
        EXPECT_EQ(e.errorCase(), FrSkyError::Case::mappingConfigNotFound);
        EXPECT_EQ(std::string(e.what()), FrSkyError::mappingConfigNotFound().what());
    }
}

// ---------------------------------------------------------------------------
// Matching columns

TEST(FrSkyMappingConfigMatching, CandidateOrderDecidesLetterCaseIgnoredWholeTextsOnly) {
    struct Case {
        std::vector<std::string> headers;
        std::vector<std::string> candidates;
        // The header as written in the file, not the candidate's spelling: "TIME" for the
        // candidate "Time". Empty when nothing matches.
        std::optional<std::string> expected;
    };
    // Candidates are tried in their own order, each against the headers from left to right. With
    // headers Alt, GAlt and candidates GAlt, Alt, the first candidate already matches the second
    // header, so GAlt is chosen although Alt stands further left. Putting the preferred name first
    // in a list is therefore what sets the priority.
    const std::vector<Case> cases = {
        {{"date", "TIME", "Alt(m)"}, {"Date"}, "date"},
        {{"date", "TIME", "Alt(m)"}, {"Time"}, "TIME"},
        {{"date", "TIME", "Alt(m)"}, {"Alt"}, std::nullopt},       // the unit is part of the name
        {{"Alt", "GAlt"}, {"GAlt", "Alt"}, "GAlt"},                // first candidate wins
        {{"rssi", "RSSI"}, {"RSSI"}, "rssi"},                      // then the first header
        {{}, {"Date"}, std::nullopt},
        {{"Date"}, {}, std::nullopt},
        {{" Date"}, {"Date"}, std::nullopt},                       // nothing is trimmed here
        {{"HDG(\u00B0)"}, {"hdg(\u00B0)"}, "HDG(\u00B0)"},
        {{"TEMP(\u00C4)"}, {"temp(\u00E4)"}, "TEMP(\u00C4)"},      // beyond ASCII
        {{"\u0394ALT"}, {"\u03B4alt"}, "\u0394ALT"},
        {{"Hdg(@)"}, {"Hdg(\u00B0)"}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The label falls back to a fixed text because one case has no headers, and reading its
        // first element would be undefined.
        EXPECT_EQ(matchFrSkyColumn(c.headers, c.candidates), c.expected)
            << (c.headers.empty() ? std::string("(no headers)") : c.headers[0]);
    }
}

TEST(FrSkyMappingConfigMatching, DateTimeAndMemberSelectors) {
    ordered_json doc = minimalDocument();
    // The first name does not occur in the headers below, so the search has to go on to the second
    // one.
    doc["mappings"]["gps_course"] = {{"sources", {"Hdg(@)", "Hdg(\u00B0)"}}};
    doc["mappings"]["lipo_cell_3"] = {{"sources", {"Cell3(V)"}}};
    FrSkyMappingConfig config = decoded(doc);
    std::vector<std::string> headers = {"DATE", "time", "Hdg(\u00B0)", "gps", "cell3(v)"};
    EXPECT_EQ(config.findDateColumn(headers), std::optional<std::string>("DATE"));
    EXPECT_EQ(config.findTimeColumn(headers), std::optional<std::string>("time"));
    EXPECT_EQ(config.findColumn(headers, FrSkyMappingKey::gpsCourse), std::optional<std::string>("Hdg(\u00B0)"));
    // Header and mapping differ in letter case here as well: "gps" is found through the source
    // "GPS".
    EXPECT_EQ(config.findColumn(headers, FrSkyMappingKey::gpsCombinedLatLon), std::optional<std::string>("gps"));
    // The key for a cell is worked out from its number: 3 leads to the member read from
    // "lipo_cell_3".
    EXPECT_EQ(config.findColumn(headers, frSkyLipoCellKey(3)), std::optional<std::string>("cell3(v)"));
    // This optional member is not in the document, so no header can match it, not even the "gps"
    // column that the other combined member takes.
    EXPECT_FALSE(config.findColumn(headers, FrSkyMappingKey::gpsCombinedLonLat));
}

// ---------------------------------------------------------------------------
// Duplicate check

TEST(FrSkyMappingConfigValidation, DuplicatesAreListedInOrderWithBothListNames) {
    ordered_json doc = minimalDocument();
    // Both RSSI lists contain "1RSS", which is the duplicate. "RSSI" and "rssi" are not, because
    // this check compares the exact letters, unlike the column search.
    doc["mappings"]["rssi_primary"] = {{"sources", {"RSSI", "1RSS"}}};
    doc["mappings"]["rssi_secondary"] = {{"sources", {"rssi", "1RSS"}}};      // rssi is not RSSI
    doc["mappings"]["gps_distance"] = {{"sources", {"GAlt"}}};                // reported as "distance"
    doc["mappings"]["timestamp"]["time"] = {"Date"};                          // date and time share one
    // A name repeated inside a single list counts too, and the message then gives the same list
    // name on both sides.
    doc["mappings"]["vfr_primary"] = {{"sources", {"VFR", "VFR"}}};           // twice in one list
    // The whole text is compared, so the order matters. It is not the order of the document:
    // gps_distance was added before vfr_primary, yet its line comes last. Each line names the two
    // lists in the order they are checked, and a list goes by its member name, "distance", not by
    // its JSON key. Decoding itself succeeds, as duplicates are found only by validate.
    EXPECT_EQ(validateError(decoded(doc)),
              "FrSkyMapping.json contains duplicate source names \u2014 each column name must appear in at most one "
              "sensor mapping:\n"
              "  'Date' appears in both 'timestamp.date' and 'timestamp.time'\n"
              "  '1RSS' appears in both 'rssi_primary' and 'rssi_secondary'\n"
              "  'VFR' appears in both 'vfr_primary' and 'vfr_primary'\n"
              "  'GAlt' appears in both 'gps_altitude' and 'distance'");
}

TEST(FrSkyMappingConfigValidation, DistinctNamesPass) {
    ordered_json doc = minimalDocument();
    doc["mappings"]["rssi_primary"] = {{"sources", {"RSSI"}}};
    doc["mappings"]["rssi_secondary"] = {{"sources", {"rssi"}}};
    // The call must not throw even though the two names differ only in letter case.
    EXPECT_NO_THROW(decoded(doc).validate());
}

// ---------------------------------------------------------------------------
// The bundled file

TEST(BundledFrSkyMapping, LoadsValidatesAndKnowsTheNamesRealRadiosWrite) {
    // Reads the mapping file from the source tree, so a bad edit to that file makes this test
    // fail.
    FrSkyMappingConfig config = FrSkyMappingConfig::load(ResourceLocator::sourceTreePath("FrSkyMapping.json"));
    // Loading and validating are called separately, so that a duplicate in the file is reported on
    // its own and not as a decoding error.
    EXPECT_NO_THROW(config.validate());

    struct Case {
        std::vector<std::string> headers;
        FrSkyMappingKey key;
        std::string expected;
    };
    // With a single header, a case proves that the file lists this exact column name, unit
    // included, for the key. The case with two headers checks priority: RSSI(dB) is preferred to
    // 1RSS(dB), which the next case shows is used when it stands alone.
    const std::vector<Case> cases = {
        {{"Hdg(@)"}, FrSkyMappingKey::gpsCourse, "Hdg(@)"},                 // older firmware's degree sign
        {{"Hdg(\u00B0)"}, FrSkyMappingKey::gpsCourse, "Hdg(\u00B0)"},
        {{"Bat_(%)"}, FrSkyMappingKey::fuelPercent, "Bat_(%)"},
        {{"Bat%(%)"}, FrSkyMappingKey::fuelPercent, "Bat%(%)"},
        {{"Bat(%)"}, FrSkyMappingKey::fuelPercent, "Bat(%)"},
        {{"GPS"}, FrSkyMappingKey::gpsCombinedLatLon, "GPS"},
        {{"GSpd(kmh)"}, FrSkyMappingKey::gpsSpeed, "GSpd(kmh)"},
        {{"Alt(m)"}, FrSkyMappingKey::barometerAltitude, "Alt(m)"},
        {{"GAlt(m)"}, FrSkyMappingKey::gpsAltitude, "GAlt(m)"},
        {{"VSpd(m/s)"}, FrSkyMappingKey::verticalSpeed, "VSpd(m/s)"},
        {{"RSSI(dB)", "1RSS(dB)"}, FrSkyMappingKey::rssiPrimary, "RSSI(dB)"},
        {{"1RSS(dB)"}, FrSkyMappingKey::rssiPrimary, "1RSS(dB)"},
        {{"2RSS(dB)"}, FrSkyMappingKey::rssiSecondary, "2RSS(dB)"},
        {{"RQly(%)"}, FrSkyMappingKey::vfrPrimary, "RQly(%)"},
        {{"TQly(%)"}, FrSkyMappingKey::vfrSecondary, "TQly(%)"},
        {{"RxBt(V)"}, FrSkyMappingKey::rxVoltage, "RxBt(V)"},
        {{"TxBat(V)"}, FrSkyMappingKey::txVoltage, "TxBat(V)"},
        {{"Curr(A)"}, FrSkyMappingKey::current, "Curr(A)"},
        {{"VFAS(V)"}, FrSkyMappingKey::batteryVoltage, "VFAS(V)"},
        {{"TPWR(mW)"}, FrSkyMappingKey::rfPower, "TPWR(mW)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(config.findColumn(c.headers, c.key), std::optional<std::string>(c.expected)) << c.expected;
    }
    // Date and time have their own lists under timestamp and no mapping key, so they are looked up
    // through separate functions.
    EXPECT_EQ(config.findDateColumn({"Date", "Time"}), std::optional<std::string>("Date"));
    EXPECT_EQ(config.findTimeColumn({"Date", "Time"}), std::optional<std::string>("Time"));
    // A speed in another unit is not taken: values are never converted.
    EXPECT_FALSE(config.findColumn({"GSpd(kts)"}, FrSkyMappingKey::gpsSpeed));
}

}  // namespace
}  // namespace veltrana
