/*
 * Covers how a registry is found, loaded and queried. Candidate files are written to a temp
 * folder, and the version string inside the loaded document tells which one won. Two search orders
 * are compared: one tries the bundle first, the other the development copy, and both move on to
 * the next candidate when a file is refused. The printed messages are checked along with the
 * result, so standard output must be captured around the load. The query tests then look up
 * entries by key, sensor and category.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Core/Metadata/MetadataTestSupport.hpp"
#include "Core/Metadata/ParameterRegistryManager.hpp"
#include "Core/Support/ResourceLocator.hpp"

using namespace veltrana;
using veltrana::test::metadataManagerFromText;
using veltrana::test::metadataParameterMember;
using veltrana::test::metadataRegistryDocument;
using veltrana::test::StdoutCapture;
using veltrana::test::TempDir;
using Order = ParameterRegistryManager::SearchOrder;

namespace {

const std::string kScaled = R"({"type": "scaled", "factor": 0.01})";

// The version is the only thing that differs between two of these documents, which makes it the
// tag for telling the candidates apart.
std::string validRegistry(const std::string& version) {
    return metadataRegistryDocument(metadataParameterMember("ESC.voltage", "ESC", "voltage", "uint16", "V", 2, kScaled),
                                    version);
}

// Sets an environment variable for the life of the object, restoring the old value.
class MetadataEnvOverride {
public:
    // Keeps the name pointer without copying the text, so the name must outlive the object. The
    // environment belongs to the whole process, so code running meanwhile sees the new value too.
    MetadataEnvOverride(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before the variable is set, because the pointer from getenv may
        // no longer be valid after setenv.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~MetadataEnvOverride() {
        // A variable that did not exist before is removed again, since an empty variable is not
        // the same as an absent one.
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

struct LoadOutcome {
    std::shared_ptr<const ParameterRegistryManager> manager;
    std::string output;
};

// The capture has to start before the load, which prints while it runs, and is finished only after
// the manager exists, so the output holds the full report of that one load.
LoadOutcome loadCapturing(Order order, const ParameterRegistryManager::Locations& locations) {
    StdoutCapture capture;
    auto manager = ParameterRegistryManager::load(order, locations);
    return {manager, capture.finish()};
}

}  // namespace

TEST(ParameterRegistryManagerLoading, NoFileAnywhereWarnsOnceAndAnswersEmpty) {
    TempDir dir;
    // Both paths are given but lead to no file. A missing file is not reported on its own: the
    // exact comparison below allows only the one closing warning.
    const ParameterRegistryManager::Locations nowhere{dir.file("missing.json"), dir.file("also-missing.json")};
    for (Order order : {Order::engine, Order::application}) {
        LoadOutcome outcome = loadCapturing(order, nowhere);
        EXPECT_EQ(outcome.output,
                  "[ParameterRegistryManager] WARNING: Could not load ParameterRegistry.json from any location\n");
        // A failed load still returns a manager, so callers can query it without a null check and
        // get empty answers.
        const ParameterRegistryManager& m = *outcome.manager;
        EXPECT_FALSE(m.isLoaded());
        EXPECT_FALSE(m.getVersion());
        EXPECT_EQ(m.getMetadata("ESC", "voltage"), nullptr);
        EXPECT_EQ(m.getMetadata("ESC.voltage"), nullptr);
        EXPECT_FALSE(m.hasParameter("ESC.voltage"));
        EXPECT_TRUE(m.getAllCategories().empty());
        EXPECT_TRUE(m.getAllSensors().empty());
        EXPECT_TRUE(m.getParametersForSensor("ESC").empty());
        EXPECT_TRUE(m.getParametersForCategory("Test").empty());
    }
    // Having no candidate paths at all ends in the same single warning as having paths without
    // files.
    EXPECT_EQ(loadCapturing(Order::engine, {}).output,
              "[ParameterRegistryManager] WARNING: Could not load ParameterRegistry.json from any location\n");
}

TEST(ParameterRegistryManagerLoading, MalformedBundleWithValidDevelopmentCopy) {
    TempDir dir;
    const std::string bundle = dir.file("bundle.json");
    const std::string development = dir.file("development.json");
    // The document stops after the colon, so it fails as JSON before any schema rule applies.
    veltrana::test::writeText(bundle, "{\"version\": \"bundle\", \"parameters\": ");
    veltrana::test::writeText(development, validRegistry("development"));

    // The locations name the development copy first and the bundle second whatever the search
    // order; the order argument alone decides which is tried first.
    LoadOutcome app = loadCapturing(Order::application, {development, bundle});
    // A result of 0 from rfind means the output starts with this text. The parser's reason after
    // the colon is left open, so its wording may change without breaking the test.
    EXPECT_EQ(app.output.rfind("[ParameterRegistryManager] Failed to load registry from bundle: ", 0), 0u) << app.output;
    EXPECT_NE(app.output.find("\n[ParameterRegistryManager] Successfully loaded registry from fallback path\n"),
              std::string::npos)
        << app.output;
    EXPECT_EQ(app.manager->getVersion(), "development");

    LoadOutcome engine = loadCapturing(Order::engine, {development, bundle});
    // The exact match holds no failure line for the broken bundle, which shows that the search
    // stops at the first candidate that loads.
    EXPECT_EQ(engine.output, "[ParameterRegistryManager] Successfully loaded registry from: " + development + "\n");
    EXPECT_EQ(engine.manager->getVersion(), "development");
}

TEST(ParameterRegistryManagerLoading, EachOrderPrefersItsOwnFirstCandidate) {
    TempDir dir;
    const std::string bundle = dir.file("bundle.json");
    const std::string development = dir.file("development.json");
    veltrana::test::writeText(bundle, validRegistry("bundle"));
    veltrana::test::writeText(development, validRegistry("development"));

    LoadOutcome app = loadCapturing(Order::application, {development, bundle});
    // The application order reports its source as the bundle or the fallback path, while the
    // engine order prints the file's full path.
    EXPECT_EQ(app.output, "[ParameterRegistryManager] Successfully loaded registry from bundle\n");
    EXPECT_EQ(app.manager->getVersion(), "bundle");

    LoadOutcome engine = loadCapturing(Order::engine, {development, bundle});
    EXPECT_EQ(engine.manager->getVersion(), "development");
}

TEST(ParameterRegistryManagerLoading, EngineFallsBackToTheBundleAfterASchemaFailure) {
    TempDir dir;
    const std::string bundle = dir.file("bundle.json");
    const std::string development = dir.file("development.json");
    veltrana::test::writeText(bundle, validRegistry("bundle"));
    // The JSON is well formed but its encoding type is unknown; a schema fault must lead to the
    // next candidate just as a syntax fault does.
    veltrana::test::writeText(
        development, metadataRegistryDocument(metadataParameterMember("ESC.voltage", "ESC", "voltage", "uint16", "V", 2,
                                                                      R"({"type": "spline"})")));
    LoadOutcome engine = loadCapturing(Order::engine, {development, bundle});
    EXPECT_EQ(engine.output, "[ParameterRegistryManager] Failed to load registry from " + development +
                                 ": Unknown encoding type: spline\n"
                                 "[ParameterRegistryManager] Successfully loaded registry from: " + bundle + "\n");
    EXPECT_EQ(engine.manager->getVersion(), "bundle");

    // Both candidates refused: nothing of either is used.
    veltrana::test::writeText(bundle, "[]");
    // The bundle is now an array and the development copy still has the unknown encoding, so both
    // are refused, and the closing warning follows the two failure lines.
    LoadOutcome none = loadCapturing(Order::application, {development, bundle});
    EXPECT_FALSE(none.manager->isLoaded());
    EXPECT_NE(none.output.find("Failed to load registry from fallback: Unknown encoding type: spline\n"),
              std::string::npos);
    EXPECT_NE(none.output.find("WARNING: Could not load"), std::string::npos);
}

TEST(ParameterRegistryManagerLoading, TwoInstancesLoadAndReportIndependently) {
    TempDir dir;
    const std::string path = dir.file("registry.json");
    veltrana::test::writeText(path, validRegistry("1"));
    // One capture spans both loads, so the comparison also fixes the order of the two messages and
    // shows that the second load reports again instead of staying silent.
    StdoutCapture capture;
    auto first = ParameterRegistryManager::load(Order::engine, {path, std::nullopt});
    auto second = ParameterRegistryManager::load(Order::application, {std::nullopt, path});
    EXPECT_EQ(capture.finish(), "[ParameterRegistryManager] Successfully loaded registry from: " + path +
                                    "\n[ParameterRegistryManager] Successfully loaded registry from bundle\n");
    // The pointers differ although the file is the same, because each manager holds its own parsed
    // entries.
    EXPECT_NE(first->getMetadata("ESC.voltage"), second->getMetadata("ESC.voltage"));
}

TEST(ParameterRegistryManagerLoading, DefaultLocationsFollowTheLocatorOverrides) {
    TempDir dir;
    {
        // The override points at a folder that holds no registry yet, so the locator finds no
        // bundle. This block must run before the file is written below.
        MetadataEnvOverride hideBundle(ResourceLocator::kOverrideVariable, dir.path().string());
        MetadataEnvOverride hideDevelopment(ResourceLocator::kDevelopmentOverrideVariable, "");
        ParameterRegistryManager::Locations l = ParameterRegistryManager::defaultLocations();
        EXPECT_FALSE(l.bundleResource);
        EXPECT_FALSE(l.developmentCopy);
    }
    {
        veltrana::test::writeText(dir.file("ParameterRegistry.json"), validRegistry("x"));
        MetadataEnvOverride bundle(ResourceLocator::kOverrideVariable, dir.path().string());
        MetadataEnvOverride development(ResourceLocator::kDevelopmentOverrideVariable, dir.path().string());
        ParameterRegistryManager::Locations l = ParameterRegistryManager::defaultLocations();
        EXPECT_EQ(l.bundleResource, dir.file("ParameterRegistry.json"));
        EXPECT_EQ(l.developmentCopy, dir.file("ParameterRegistry.json"));
    }
    // Both overrides ended with their blocks and the former environment is back, so this sees the
    // ordinary locations. A development override set outside the test run would change the result.
    ParameterRegistryManager::Locations defaults = ParameterRegistryManager::defaultLocations();
    EXPECT_EQ(defaults.developmentCopy, std::string(VELTRANA_SOURCE_DIR) + "/Sources/Resources/ParameterRegistry.json");
}

TEST(ParameterRegistryManagerLoading, SharedInstancesAreTwoLoadedSingletons) {
    // Both shared managers load from the real locations, so the test needs the registry of the
    // source tree or an installed bundle to be readable.
    auto engine = ParameterRegistryManager::engineShared();
    auto application = ParameterRegistryManager::applicationShared();
    EXPECT_NE(engine, application);
    EXPECT_EQ(engine, ParameterRegistryManager::engineShared());
    EXPECT_EQ(application, ParameterRegistryManager::applicationShared());
    EXPECT_TRUE(engine->isLoaded());
    EXPECT_TRUE(application->isLoaded());
    EXPECT_TRUE(engine->hasParameter("RX_TELEM", "A"));
}

TEST(ParameterRegistryManagerQueries, KeysAreLookedUpExactlyAsWritten) {
    TempDir dir;
    auto m = metadataManagerFromText(
        dir, metadataRegistryDocument(
                 metadataParameterMember("ESC.voltage", "ESC", "voltage", "uint16", "V", 2, kScaled) + ", " +
                 metadataParameterMember("ESC..current", "ESC", "current", "uint16", "A", 2, kScaled) + ", " +
                 // The member name, not the members, is the key.
                 metadataParameterMember("SPECIAL.volts", "ESC", "voltage", "uint16", "V", 1, kScaled)));
    // Stops the test if loading failed; otherwise the checks that expect a null pointer would pass
    // for the wrong reason.
    ASSERT_TRUE(m->isLoaded());
    // Both forms must return the same stored entry, not equal copies: the two-part form joins its
    // parts with one dot.
    EXPECT_EQ(m->getMetadata("ESC.voltage"), m->getMetadata("ESC", "voltage"));
    EXPECT_NE(m->getMetadata("ESC.voltage"), nullptr);
    // Unlike the value extractor, which drops empty pieces, the manager does not tidy a key: a
    // doubled dot matches only an entry written with one.
    EXPECT_EQ(m->getMetadata("ESC..voltage"), nullptr);
    EXPECT_NE(m->getMetadata("ESC..current"), nullptr);
    EXPECT_EQ(m->getMetadata("ESC.current"), nullptr);
    EXPECT_EQ(m->getMetadata("ESC", "Voltage"), nullptr);
    EXPECT_NE(m->getMetadata("SPECIAL", "volts"), nullptr);
    EXPECT_TRUE(m->hasParameter("SPECIAL", "volts"));
    EXPECT_FALSE(m->hasParameter("SPECIAL", "voltage"));
    // Grouping goes by the sensor member and not by the key, so SPECIAL.volts counts as an ESC
    // parameter, and no entry belongs to a sensor called SPECIAL.
    EXPECT_EQ(m->getParametersForSensor("ESC").size(), 3u);
    EXPECT_TRUE(m->getParametersForSensor("SPECIAL").empty());
    // A composed key longer than the lookup's stack buffer.
    const std::string longField(200, 'f');
    // "ESC." and 200 letters make a key of 204 characters. The lookup must miss cleanly, without
    // cutting the key short.
    EXPECT_EQ(m->getMetadata("ESC", longField), nullptr);
}

TEST(ParameterRegistryManagerQueries, CategoriesAndSensorsAreDistinctAndSorted) {
    TempDir dir;
    // Builds the entry by hand because the shared helper fixes the category to "Test". The
    // repeated id is accepted, since entries are told apart by their key.
    auto member = [](const std::string& key, const std::string& sensor, const std::string& category) {
        return "\"" + key + "\": {\"id\": \"i\", \"sensor\": \"" + sensor +
               "\", \"field\": \"f\", \"friendlyName\": \"n\", \"category\": \"" + category +
               "\", \"storageType\": \"uint8\", \"displayUnit\": \"\", \"displayPrecision\": 0, "
               "\"encoding\": {\"type\": \"raw\"}}";
    };
    auto m = metadataManagerFromText(
        dir, metadataRegistryDocument(member("a", "VARIO", "Power") + "," + member("b", "ESC", "Altitude") + "," +
                                      member("c", "ESC", "Power") + "," + member("d", "GPS", "Motion")));
    // Power and ESC occur twice and the input is unsorted, so the expected lists fail if either
    // the sorting or the removal of duplicates is lost.
    EXPECT_EQ(m->getAllCategories(), (std::vector<std::string>{"Altitude", "Motion", "Power"}));
    EXPECT_EQ(m->getAllSensors(), (std::vector<std::string>{"ESC", "GPS", "VARIO"}));
    // The two Power entries belong to different sensors, VARIO and ESC, so the category query must
    // look across sensors.
    EXPECT_EQ(m->getParametersForCategory("Power").size(), 2u);
    EXPECT_EQ(m->getVersion(), "9.9");
}
