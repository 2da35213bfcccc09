/*
 * Checks how the page settings look up parameter names, descriptions and categories in
 * UniversalMapping.json. Each test points the resource locator at a temporary folder through an
 * environment variable, writes a mapping there and asks a fresh TelemetryViewModel. Where the
 * reason for a failed lookup matters, standard output is captured and searched for the message.
 * The variable belongs to the whole process, so the folder object has to live as long as the
 * lookups do.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

#include "Core/Support/ResourceLocator.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// Points the resource locator at a folder of the test's own while it lives.
class CatalogueResourceFolder {
public:
    // Keeps the earlier value, if there was one, for the destructor. Asking whether the variable
    // is set tells an unset variable from one set to an empty value.
    CatalogueResourceFolder()
    {
        if (qEnvironmentVariableIsSet(ResourceLocator::kOverrideVariable)) saved_ = qgetenv(ResourceLocator::kOverrideVariable);
        qputenv(ResourceLocator::kOverrideVariable, QFile::encodeName(dir_.path()));
    }
    // Runs before the members are destroyed, so the variable no longer names the folder when
    // QTemporaryDir deletes it.
    ~CatalogueResourceFolder()
    {
        if (saved_) {
            qputenv(ResourceLocator::kOverrideVariable, *saved_);
        } else {
            qunsetenv(ResourceLocator::kOverrideVariable);
        }
    }
    void writeMapping(const QByteArray& text) const
    {
        writeViewModelTestFile(dir_.filePath(QStringLiteral("UniversalMapping.json")), text);
    }

private:
    QTemporaryDir dir_;
    std::optional<QByteArray> saved_;
};

// What a call printed on standard output.
class CatalogueStdoutCapture {
public:
    // GoogleTest allows one capture of standard output at a time, and take() ends it. Each object
    // therefore needs exactly one take() before the next is made; going out of scope does not end
    // the capture.
    CatalogueStdoutCapture() { testing::internal::CaptureStdout(); }
    std::string take() { return testing::internal::GetCapturedStdout(); }
};

// Three complete ESC entries, one GPS entry without a description and one empty entry, so each
// test can see what an incomplete entry does to its lookup.
const QByteArray kCatalogueMapping = R"({
  "mappings": {
    "rpm": {"internalName": "ESC.RPM", "category": "ESC", "description": "Motor speed"},
    "esc_current": {"internalName": "ESC.current", "category": "ESC", "description": "Motor current"},
    "Amps": {"internalName": "ESC.amps", "category": "ESC", "description": "Capital first"},
    "gps_alt": {"internalName": "GPS_LOC.altitude", "category": "GPS"},
    "empty": {}
  }
})";

TEST(ParameterCatalogue, FriendlyNamesIgnoreCaseDescriptionsNeedTheExactName)
{
    CatalogueResourceFolder resources;
    resources.writeMapping(kCatalogueMapping);
    TelemetryViewModel model;

    CatalogueStdoutCapture capture;
    EXPECT_EQ(model.pageSettings().getFriendlyName(QStringLiteral("esc.rpm")), QStringLiteral("rpm"));
    EXPECT_EQ(model.pageSettings().getFriendlyName(QStringLiteral("GPS_LOC.ALTITUDE")), QStringLiteral("gps_alt"));
    EXPECT_EQ(model.pageSettings().getFriendlyName(QStringLiteral("RX.none")), std::nullopt);
    const std::string printed = capture.take();
    EXPECT_NE(printed.find("\u2705 getFriendlyName: 'esc.rpm' -> 'rpm'"), std::string::npos) << printed;
    EXPECT_NE(printed.find("getFriendlyName: No mapping found for 'RX.none'"), std::string::npos) << printed;

    EXPECT_EQ(model.pageSettings().getDescription(QStringLiteral("rpm")), QStringLiteral("Motor speed"));
    // Descriptions are looked up by friendly name, and "RPM" is not "rpm", whereas the internal
    // names above matched in either case.
    EXPECT_EQ(model.pageSettings().getDescription(QStringLiteral("RPM")), std::nullopt);
    EXPECT_EQ(model.pageSettings().getDescription(QStringLiteral("gps_alt")), std::nullopt);
    EXPECT_EQ(model.pageSettings().getDescription(QStringLiteral("missing")), std::nullopt);
}

TEST(ParameterCatalogue, CategoriesHoldCompleteEntriesSortedByFriendlyName)
{
    CatalogueResourceFolder resources;
    resources.writeMapping(kCatalogueMapping);
    // The view model is a temporary that is gone after this statement; the catalogue is held by
    // value and outlives it.
    const ParameterCatalogue catalogue = TelemetryViewModel().pageSettings().getParametersByCategory();

    ASSERT_EQ(catalogue.size(), 1u);  // the GPS entry lacks a description
    const auto& esc = catalogue.at(QStringLiteral("ESC"));
    ASSERT_EQ(esc.size(), 3u);
    // The order comes from sorting: "rpm" stands first in the file and last here.
    EXPECT_EQ(esc[0], (ParameterInfo{"Amps", "ESC", "ESC.amps", "Capital first"}));
    EXPECT_EQ(esc[1].friendlyName, QStringLiteral("esc_current"));
    EXPECT_EQ(esc[2].friendlyName, QStringLiteral("rpm"));
}

TEST(ParameterCatalogue, UnusableFileGivesNothingAndTheFriendlyNameSaysWhy)
{
    struct Case {
        std::optional<QByteArray> file;
        const char* printed;
    };
    // In turn: no file, text that is not JSON, an entry that is a number instead of an object, and
    // an array at the top level. The second message stops after the colon because the rest is the
    // parser's own wording.
    const std::vector<Case> cases{
        {std::nullopt, "getFriendlyName: UniversalMapping.json not found in bundle"},
        {QByteArray("{ nope"), "getFriendlyName: Error reading UniversalMapping.json: "},
        {QByteArray(R"({"mappings": {"a": 3}})"), "getFriendlyName: Failed to parse UniversalMapping.json"},
        {QByteArray("[1]"), "getFriendlyName: Failed to parse UniversalMapping.json"},
    };
    for (const Case& c : cases) {
        CatalogueResourceFolder resources;
        if (c.file) resources.writeMapping(*c.file);
        TelemetryViewModel model;
        CatalogueStdoutCapture capture;
        EXPECT_EQ(model.pageSettings().getFriendlyName(QStringLiteral("ESC.RPM")), std::nullopt);
        const std::string printed = capture.take();
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        EXPECT_EQ(model.pageSettings().getDescription(QStringLiteral("rpm")), std::nullopt);
        EXPECT_TRUE(model.pageSettings().getParametersByCategory().empty());
    }
}

// The same model is asked before and after the rewrite, so an answer kept from the first read
// would show.
TEST(ParameterCatalogue, ChangedFileIsReadAgain)
{
    CatalogueResourceFolder resources;
    resources.writeMapping(kCatalogueMapping);
    TelemetryViewModel model;
    EXPECT_EQ(model.pageSettings().getDescription(QStringLiteral("rpm")), QStringLiteral("Motor speed"));
    // Another size: the cache must see a new file even within the same second.
    resources.writeMapping(R"({"mappings": {"rpm": {"internalName": "ESC.RPM", "category": "ESC", "description": "Revolutions per minute"}}})");
    EXPECT_EQ(model.pageSettings().getDescription(QStringLiteral("rpm")), QStringLiteral("Revolutions per minute"));
}

}  // namespace
