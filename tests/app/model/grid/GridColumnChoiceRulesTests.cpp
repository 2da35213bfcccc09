/*
 * Checks how a stored choice of grid columns is applied to a log and how an edit is turned back
 * into a stored choice. The stored JSON is decoded into a choice, which is laid over the full
 * catalogue together with the ids that have values in the log, and the enabled columns of the
 * result are compared in order. The second test goes the other way, from an edited list to a
 * choice and its JSON, and then reads that back.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Core/Configuration/UnifiedConfig.hpp"
#include "model/gridrows/GridColumns.hpp"

using namespace veltrana;
using namespace veltrana::app;

namespace {

// The section is wrapped in a minimal document so that it passes through the ordinary
// configuration decoder. The text must be a complete JSON value.
std::optional<config::GridDisplay> choiceSection(const std::string& json)
{
    return UnifiedConfig::decodeText(R"({"version": "1.0", "gridDisplay": )" + json + "}").gridDisplay;
}

// Keeps the list's order, so comparing the ids checks the arrangement as well as which columns are
// on.
std::vector<QString> choiceEnabledIds(const GridColumnList& columns)
{
    std::vector<QString> ids;
    for (const GridColumnSpec& column : columns)
        if (column.enabled) ids.push_back(column.id);
    return ids;
}

// Both tests start from this list, and it decides the place of a column that the stored order does
// not mention.
const GridColumnList kChoiceCatalogue = buildGridColumns(std::nullopt, {}, {});

}  // namespace

// What each log shows under one stored choice: its own columns and those
// shown, less those hidden, the arranged ones in their order and the rest in
// the catalogue's among them.
TEST(GridColumnChoiceRules, EachLogShowsItsOwnColumnsUnderTheChoice)
{
    // These are the columns with values in each log. They are written in the catalogue's order,
    // since the case with nothing stored expects them back unchanged.
    const std::vector<QString> gps = {"GPS_LOC.latitude", "GPS_LOC.longitude", "ESC.current", "RX_TELEM.rxVoltage"};
    const std::vector<QString> noGps = {"ESC.current", "RX_TELEM.rxVoltage", "RX_TELEM.holds"};
    struct Case {
        const char* name;
        std::string stored;
        std::vector<QString> withValues;
        std::vector<QString> shown;
    };
    const Case cases[] = {
        {"nothing stored", "{}", gps, gps},
        {"hidden on a log without GPS", R"({"columns": [{"sensor": "RX_TELEM", "fields": {"rxVoltage": "last", "holds": "last"}, "fieldOrder": ["rxVoltage", "holds"]}],
            "hidden": ["ESC.current"], "shown": []})",
         gps, {"GPS_LOC.latitude", "GPS_LOC.longitude", "RX_TELEM.rxVoltage"}},
        {"the same on the log it was made on", R"({"columns": [{"sensor": "RX_TELEM", "fields": {"rxVoltage": "last", "holds": "last"}, "fieldOrder": ["rxVoltage", "holds"]}],
            "hidden": ["ESC.current"], "shown": []})",
         noGps, {"RX_TELEM.rxVoltage", "RX_TELEM.holds"}},
        {"the arranged order kept, the log's own at their places", R"({"columns": [{"sensor": "RX_TELEM", "fields": {"rxVoltage": "last"}, "fieldOrder": ["rxVoltage"]},
            {"sensor": "ESC", "fields": {"current": "last"}, "fieldOrder": ["current"]}], "hidden": [], "shown": []})",
         gps, {"GPS_LOC.latitude", "GPS_LOC.longitude", "RX_TELEM.rxVoltage", "ESC.current"}},
        {"shown without values", R"({"columns": [], "hidden": [], "shown": ["GYRO.gyroX"]})", noGps,
         {"ESC.current", "RX_TELEM.rxVoltage", "RX_TELEM.holds", "GYRO.gyroX"}},
        {"an older plain list hides nothing", R"({"columns": [{"sensor": "RX_TELEM", "fields": {"holds": "last"}, "fieldOrder": ["holds"]},
            {"sensor": "GYRO", "fields": {"gyroX": "last"}, "fieldOrder": ["gyroX"]}]})",
         gps, {"GPS_LOC.latitude", "GPS_LOC.longitude", "ESC.current", "RX_TELEM.rxVoltage", "RX_TELEM.holds", "GYRO.gyroX"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // When "hidden" and "shown" are present, "columns" gives the order only: the second case
        // lists holds, yet the GPS log has no values for it and does not show it. Without those
        // keys the listed columns are switched on too, so the last case has the log's four plus
        // holds and gyroX.
        const GridColumnChoice choice = gridColumnChoiceOf(choiceSection(c.stored));
        EXPECT_EQ(choiceEnabledIds(applyGridColumnChoice(kChoiceCatalogue, choice, c.withValues)), c.shown);
    }
}

TEST(GridColumnChoiceRules, EditsStoreOnlyWhatChangedAndKeepTheRest)
{
    const std::vector<QString> noGps = {"ESC.current", "RX_TELEM.rxVoltage", "RX_TELEM.holds"};
    GridColumnChoice stored;
    // This log has no such column; the entry is there to show that an edit made here does not lose
    // it.
    stored.hidden = {"GPS_LOC.course"};
    stored.order = {"GPS_LOC.latitude", "ESC.current", "RX_TELEM.rxVoltage"};
    const GridColumnList loaded = applyGridColumnChoice(kChoiceCatalogue, stored, noGps);
    // The edit is worked out as a difference from this list, so a wrong start would make the
    // results below meaningless.
    ASSERT_EQ(choiceEnabledIds(loaded), noGps);

    GridColumnList edited = gridColumnsEnabling(loaded, {"RX_TELEM.rxVoltage", "RX_TELEM.holds", "GYRO.gyroZ"});
    // Only differences between the loaded and the edited list are recorded. ESC.current was on and
    // is now off, so it joins the hidden ones; gyroZ was off and has no values here, so it must be
    // named as shown. The two RX_TELEM columns are on through their own values and are stored in
    // neither list.
    const GridColumnChoice after = gridColumnChoiceAfterEdits(stored, loaded, edited, noGps);
    EXPECT_EQ(after.hidden, (std::vector<QString>{"GPS_LOC.course", "ESC.current"}));
    EXPECT_EQ(after.shown, (std::vector<QString>{"GYRO.gyroZ"}));
    // The latitude this log lacks keeps its place before what followed it.
    EXPECT_EQ(after.order, (std::vector<QString>{"GPS_LOC.latitude", "RX_TELEM.rxVoltage", "RX_TELEM.holds", "GYRO.gyroZ"}));

    const OrderedJson json = gridDisplayJSON(after);
    EXPECT_EQ(json["hidden"], OrderedJson::parse(R"(["GPS_LOC.course", "ESC.current"])"));
    EXPECT_EQ(json["shown"], OrderedJson::parse(R"(["GYRO.gyroZ"])"));
    // Compares the whole choice, so the order, which is written under "columns", has to survive
    // the round trip as well.
    EXPECT_EQ(gridColumnChoiceOf(choiceSection(json.dump())), after) << "reads back as written";
}
