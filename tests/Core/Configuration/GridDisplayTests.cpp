/*
 * Covers reading and writing of the gridDisplay section, with gridOf placing a raw value in a
 * minimal configuration. Faults are contained at different levels: a bad item empties the column
 * list, a bad hidden or shown list is treated as absent, and a bad _inherit or a section that is
 * not an object drops the section. Encoding always writes columns, and the optional lists appear
 * only when they hold a value.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ConfigTestSupport.hpp"
#include "Core/Configuration/UnifiedConfig.hpp"

namespace veltrana {
namespace {

using test::expectOutcome;
using test::keysOf;
using test::Outcome;
using GridDisplay = UnifiedConfig::GridDisplay;

std::optional<GridDisplay> gridOf(const std::string& value) {
    return UnifiedConfig::decodeText(R"({"version": "1.0", "gridDisplay": )" + value + "}").gridDisplay;
}

// A valid column for splicing into a list. Tests put it beside a faulty item to show what happens
// to good neighbours.
constexpr const char* goodItem = R"({"sensor": "GPS_LOC", "fields": {"altitude": "last", "latitude": "last"},
                                     "fieldOrder": ["altitude", "latitude"]})";

TEST(GridDisplaySection, OnlyABadInheritanceMarkerDropsTheSection) {
    struct Case {
        std::string value;
        Outcome outcome;
    };
    // These rows check only that the section exists, not what it holds. The fourth one decodes
    // although its second item has no sensor; its columns are lost, as a later test shows. A null
    // _inherit is accepted, but "yes" and 1 are not taken as booleans.
    const std::vector<Case> cases{
        {R"({})", Outcome::decodes},
        {R"({"columns": "GPS_LOC"})", Outcome::decodes},
        {R"({"columns": null, "_inherit": null})", Outcome::decodes},
        {std::string(R"({"columns": [)") + goodItem + R"(, {"fields": {}}]})", Outcome::decodes},
        {std::string(R"({"columns": [)") + goodItem + R"(], "_inherit": "yes"})", Outcome::dropsSection},
        {R"({"_inherit": 1})", Outcome::dropsSection},
        {R"([])", Outcome::dropsSection},
    };
    for (const auto& c : cases) {
        expectOutcome("gridDisplay", c.value, c.outcome,
                      [](const UnifiedConfig& config) { return config.gridDisplay.has_value(); });
    }
}

TEST(GridDisplaySection, InheritanceMarkerAlone) {
    auto grid = gridOf(R"({"_inherit": true})");
    ASSERT_TRUE(grid);
    EXPECT_TRUE(grid->columns.empty());
    EXPECT_EQ(grid->_inherit, true);
}

TEST(GridDisplaySection, EmptySectionEncodesAnEmptyColumnList) {
    auto grid = gridOf("{}");
    ASSERT_TRUE(grid);
    EXPECT_TRUE(grid->columns.empty());
    // An absent marker stays absent and does not become false, so the encoder has nothing to write
    // for it.
    EXPECT_FALSE(grid->_inherit);
    EXPECT_EQ(grid->encode().dump(), R"({"columns":[]})");
}

TEST(GridDisplaySection, HiddenAndShownColumnsReadBackAndAFaultyListIsAbsent) {
    auto grid = gridOf(std::string(R"({"columns": [)") + goodItem +
                       R"(], "hidden": ["ESC.RPM"], "shown": ["GYRO.gyroX", "GYRO.gyroY"]})");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->hidden, (std::vector<std::string>{"ESC.RPM"}));
    EXPECT_EQ(grid->shown, (std::vector<std::string>{"GYRO.gyroX", "GYRO.gyroY"}));
    EXPECT_EQ(grid->columns.size(), 1u);
    EXPECT_EQ(keysOf(grid->encode()), (std::vector<std::string>{"columns", "hidden", "shown"}));
    // Both sides are optionals, so this also fails if the encoded text no longer decodes to a
    // section.
    EXPECT_EQ(gridOf(grid->encode().dump()), grid);

    // A plain list, as written before: neither key.
    auto plain = gridOf(std::string(R"({"columns": [)") + goodItem + "]}");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->hidden);
    EXPECT_FALSE(plain->shown);
    EXPECT_EQ(keysOf(plain->encode()), (std::vector<std::string>{"columns"}));

    // hidden is a string instead of a list, and shown is a list holding a number. Each is dropped
    // by itself, and the column beside them stays.
    auto faulty = gridOf(std::string(R"({"columns": [)") + goodItem + R"(], "hidden": "ESC.RPM", "shown": [1]})");
    ASSERT_TRUE(faulty);
    EXPECT_FALSE(faulty->hidden);
    EXPECT_FALSE(faulty->shown);
    EXPECT_EQ(faulty->columns.size(), 1u);
}

TEST(GridDisplaySection, OneBadItemEmptiesTheWholeList) {
    // Two good items come before the one without a sensor, so an empty list shows that items
    // already read are thrown away, not kept up to the fault.
    auto grid = gridOf(std::string(R"({"columns": [)") + goodItem + ", " + goodItem + R"(, {"fields": {}}]})");
    ASSERT_TRUE(grid);
    EXPECT_TRUE(grid->columns.empty());

    // A field's value must be a string such as "last"; the number 5 spoils the item and with it
    // the list. The marker is unaffected, and an explicit false is kept as false.
    auto badSpec = gridOf(std::string(R"({"columns": [)") + goodItem +
                          R"(, {"sensor": "ESC", "fields": {"rpm": 5}}], "_inherit": false})");
    ASSERT_TRUE(badSpec);
    EXPECT_TRUE(badSpec->columns.empty());
    EXPECT_EQ(badSpec->_inherit, false);
}

TEST(GridDisplaySection, ColumnsInFileOrderAndEncoderKeys) {
    auto grid = gridOf(std::string(R"({"columns": [)") + goodItem +
                       R"(, {"sensor": "ESC", "fields": {"current": "last"}, "fieldOrder": ["current"]}],
                          "_inherit": true})");
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->columns.size(), 2u);
    EXPECT_EQ(grid->columns[0].sensor, "GPS_LOC");
    EXPECT_EQ(grid->columns[0].fieldOrder, (std::vector<std::string>{"altitude", "latitude"}));
    EXPECT_EQ(grid->columns[1].sensor, "ESC");
    // The expected keys are an ordered list, so moving _inherit ahead of columns in the encoder
    // would fail here.
    EXPECT_EQ(keysOf(grid->encode()), (std::vector<std::string>{"columns", "_inherit"}));
    EXPECT_EQ(GridDisplay::decode(JsonNode(grid->encode())), *grid);
}

}  // namespace
}  // namespace veltrana
