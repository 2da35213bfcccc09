/*
 * Checks the lookup tables that turn numeric codes from a setup into names: controls, servo
 * functions, servo sources, conditions and announcement types. Codes outside a table get a
 * fallback that shows the number, except announcement types, which fall back to none. The last
 * test covers resolvedName, which needs the whole setup because it searches the mixes for one that
 * drives the servo's channel.
 */
#include "model/setup/SetupLookups.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace veltrana::app {
namespace {

TEST(EventIdLookup, NineteenControlsSwitchesFirst)
{
    const auto& controls = EventIdLookup::allControls();
    ASSERT_EQ(controls.size(), 19u);
    EXPECT_EQ(controls.front(), (ControlDescriptor{120, QStringLiteral("Switch A"), 2, ControlCategory::digitalSwitch}));
    // Switches fill places 0 to 10 and analog inputs 11 to 18, so these two lines pin the border
    // between the groups: 11 + 8 = 19.
    EXPECT_EQ(controls[10], (ControlDescriptor{130, QStringLiteral("Switch I"), 2, ControlCategory::digitalSwitch}));
    EXPECT_EQ(controls[11], (ControlDescriptor{96, QStringLiteral("Throttle Stick"), 3, ControlCategory::analogInput}));
    EXPECT_EQ(controls.back(), (ControlDescriptor{103, QStringLiteral("Right Slider"), 3, ControlCategory::analogInput}));
    EXPECT_EQ(EventIdLookup::digitalSwitches().size(), 11u);
    EXPECT_EQ(EventIdLookup::analogInputs().size(), 8u);
}

TEST(EventIdLookup, UnknownIdGetsAFallbackDescriptor)
{
    EXPECT_EQ(EventIdLookup::control(150),
              (ControlDescriptor{150, QStringLiteral("EventId 150"), 0, ControlCategory::unknown}));
    EXPECT_EQ(EventIdLookup::control(128).name, QStringLiteral("Left Rear Lever"));
}

TEST(ServoLookups, NamesOfFunctionsAndSources)
{
    // Codes 5 and 32 read as plain channels while 33 is already past them and falls back to
    // "Function 33". Negative codes take the same fallback.
    const std::pair<std::int64_t, const char*> functions[] = {
        {0, "None"}, {1, "Throttle"}, {4, "Rudder"}, {5, "Ch 5"}, {32, "Ch 32"},
        {33, "Function 33"}, {37, "Flap"}, {52, "Inhibit"}, {-1, "Function -1"},
    };
    for (const auto& [id, name] : functions) EXPECT_EQ(ServoFunctionLookup::name(id), QString::fromLatin1(name)) << id;

    // Source names go before control names: 130 is "Switch I" among the controls but "Flap System"
    // as a source. A code found in neither reads "EventId 7".
    const std::pair<std::int64_t, const char*> sources[] = {
        {0, "None"}, {130, "Flap System"}, {195, "Gear System"}, {121, "Switch B"}, {97, "Aileron Stick"}, {7, "EventId 7"},
    };
    for (const auto& [id, name] : sources) EXPECT_EQ(ServoSourceLookup::name(id), QString::fromLatin1(name)) << id;
}

TEST(ServoSourceLookup, TheFlightModeConditionIsNamedAsSuch)
{
    // 149 has a name as a condition; its neighbour 150 has none and shows its number.
    const std::pair<std::int64_t, const char*> cases[] = {
        {149, "Flight Mode"}, {0, "None"}, {122, "Switch C"}, {130, "Flap System"}, {150, "EventId 150"}};
    for (const auto& [id, text] : cases) EXPECT_EQ(ServoSourceLookup::conditionName(id), QString::fromLatin1(text)) << id;
}

TEST(AnnouncementTypeLookup, EveryUnknownCodeMeansNone)
{
    // The known codes have gaps, so 4 and 12, right after known ones, must give none and not the
    // nearest type.
    const std::pair<std::int64_t, AnnouncementType> cases[] = {
        {1, AnnouncementType::tone},       {2, AnnouncementType::voice},          {3, AnnouncementType::vibration},
        {9, AnnouncementType::analogThreshold}, {11, AnnouncementType::alarmTone}, {12, AnnouncementType::none},
        {0, AnnouncementType::none},       {4, AnnouncementType::none},           {-2, AnnouncementType::none},
    };
    for (const auto& [raw, type] : cases) EXPECT_EQ(announcementTypeFromRawValue(raw), type) << raw;
}

TEST(ServoSourceLookup, ResolvedNameFollowsSourceThenMixesThenSystemMixes)
{
    using J = SetupJson;
    // Servo index 3 looks for OutChan 48 + 3 = 51. Slot 0 has no OutChan; slot 1 matches but has a
    // blank name and no input, so it is passed over; slot 2 is named after its input. "Late" is
    // never reached, since the first usable slot wins.
    J setup = J::parse(R"({"CPCache":{
        "PMix":[{}, {"OutChan":51,"MixName":"  \t"}, {"OutChan":51,"AnalogId":98}, {"OutChan":51,"MixName":"Late"}],
        "Acro":{"AilRudMix":{"OutChan":52},"EleFlpMix":{"OutChan":52,"MixName":"Ignored"},
                "RaeMix":{"OutChan":53,"MixName":" Roll "}}}})");
    // A set SourceId ends the search, although mixes also drive this channel.
    EXPECT_EQ(ServoSourceLookup::resolvedName(J{{"SourceId", 195}}, 3, setup), QStringLiteral("Gear System"));
    EXPECT_EQ(ServoSourceLookup::resolvedName(J{{"SourceId", 0}}, 3, setup), QStringLiteral("Mix (Elevator Stick)"));
    // Index 4 means OutChan 52, which no PMix slot drives, so the system mixes are searched.
    // AilRudMix comes before EleFlpMix and wins even though only the latter has a MixName.
    EXPECT_EQ(ServoSourceLookup::resolvedName(J::object(), 4, setup), QStringLiteral("Aileron→Rudder Mix"));
    EXPECT_EQ(ServoSourceLookup::resolvedName(J::object(), 5, setup), QStringLiteral("Mix: Roll"));
    EXPECT_EQ(ServoSourceLookup::resolvedName(J::object(), 6, setup), QStringLiteral("None"));
    EXPECT_EQ(ServoSourceLookup::resolvedName(J::object(), 3, J::object()), QStringLiteral("None"));

    // Once slot 1 has a name it is usable and, being earlier, takes over from slot 2.
    setup["CPCache"]["PMix"][1]["MixName"] = "Camber";
    EXPECT_EQ(ServoSourceLookup::resolvedName(J::object(), 3, setup), QStringLiteral("Mix: Camber"));
}

}  // namespace
}  // namespace veltrana::app
