/*
 * Checks how MixExtractor turns the CPCache part of a setup into a list of MixInfo, and how
 * MixInfo and MixCurve word their labels. The smaller cases build a setup with setupWithMixes, run
 * extractMixes on it and compare single fields; the larger ones read fixture setups. Programmable
 * mixes come first in the result and system mixes follow, so the tests reach a mix by its position
 * in the list.
 */
#include "model/setup/MixExtractor.hpp"

#include "support/ISPMFixtures.hpp"

#include <gtest/gtest.h>

namespace veltrana::app {
namespace {

using J = SetupJson;

// Acro and Servo default to empty, so a test that leaves them out gets no system mixes and channel
// labels that are a bare number.
J setupWithMixes(J pmix, J acro = J::object(), J servos = J::array())
{
    return J{{"CPCache", J{{"PMix", std::move(pmix)}, {"Acro", std::move(acro)}, {"Servo", std::move(servos)}}}};
}

TEST(MixExtractor, EmptyProgrammableSlotAndItsOutputChannel)
{
    struct Case {
        std::int64_t outChan;
        const char* outputChannel;
        std::optional<std::int64_t> index;
    };
    // OutChan counts from 48, the first channel: 49 gives index 49 - 48 = 1 and the label "Ch 2".
    // 47 lies below the range and has neither channel nor index. 79 is the last value with an
    // index (31); 80 still gets a label, "Ch 33", but no index.
    const Case cases[] = {{49, "Ch 2", 1}, {47, "None", std::nullopt}, {80, "Ch 33", std::nullopt}, {79, "Ch 32", 31}};
    for (const Case& c : cases) {
        // Two slots stand in front so that the empty one, AnalogId 0, is third. Its id counts from
        // zero ("pmix_2") while its shown name counts from one ("PMix 3"), and a mix-up of the two
        // would show here.
        const J setup = setupWithMixes(J::array({J{{"AnalogId", 1}}, J{{"AnalogId", 1}}, J{{"AnalogId", 0}, {"OutChan", c.outChan}}}));
        const auto mixes = MixExtractor::extractMixes(setup);
        ASSERT_EQ(mixes.size(), 3u);
        const MixInfo& mix = mixes[2];
        EXPECT_EQ(mix.id, QStringLiteral("pmix_2"));
        EXPECT_EQ(mix.name, QStringLiteral("PMix 3 (empty)"));
        EXPECT_FALSE(mix.isActive);
        EXPECT_EQ(mix.outputChannel, QString::fromLatin1(c.outputChannel)) << c.outChan;
        EXPECT_EQ(mix.outputChannelIndex, c.index) << c.outChan;
        EXPECT_EQ(mix.inputSource, QStringLiteral("None"));
    }
}

TEST(MixExtractor, ChannelLabelUsesLongNameThenFunction)
{
    struct Case {
        J servo;
        const char* label;
    };
    // NameLong wins once trimmed, and a blank one falls back to the function code in Name. Code 7
    // is a plain channel function and adds nothing to the label, whereas the unknown code 40 is
    // spelled out as "Function 40".
    const Case cases[] = {
        {J{{"NameLong", " Throttle servo "}, {"Name", 2}}, "Ch 1 — Throttle servo"},
        {J{{"NameLong", "  "}, {"Name", 2}}, "Ch 1 — Aileron"},
        {J{{"Name", 7}}, "Ch 1"},
        {J{{"Name", 1}}, "Ch 1 — Throttle"},
        {J{{"Name", 40}}, "Ch 1 — Function 40"},
        {J::object(), "Ch 1"},
    };
    for (const Case& c : cases) {
        // OutChan 48 is channel index 0, which picks the only element of the Servo list, the one
        // under test.
        const J setup = setupWithMixes(J::array({J{{"AnalogId", 97}, {"OutChan", 48}}}), J::object(), J::array({c.servo}));
        EXPECT_EQ(MixExtractor::extractMixes(setup).at(0).outputChannel, QString::fromUtf8(c.label)) << c.servo.dump();
    }
}

TEST(MixExtractor, FullSetupGivesProgrammableThenSystemMixes)
{
    const auto mixes = MixExtractor::extractMixes(apptest::ispmFixtureJson(apptest::ISPMFixture::full));
    QStringList ids;
    for (const MixInfo& mix : mixes) ids << mix.id;
    // The indexes 0 to 6 used below rest on this order: the three PMix slots, the empty one
    // included, then the system mixes.
    EXPECT_EQ(ids, (QStringList{"pmix_0", "pmix_1", "pmix_2", "acro_FlapSys", "acro_AilRudMix", "acro_EleFlpMix",
                                "acro_RaeMix"}));

    const MixInfo& first = mixes[0];
    EXPECT_EQ(first.name, QStringLiteral("Ail→Rud"));
    EXPECT_TRUE(first.isActive);
    EXPECT_EQ(first.inputSource, QStringLiteral("Aileron Stick"));
    EXPECT_EQ(first.outputChannel, QStringLiteral("Ch 4"));  // servo 3 has the plain function "Ch 9"
    EXPECT_EQ(first.conditionSwitch, QStringLiteral("Flight Mode"));
    EXPECT_EQ(first.curves.size(), 3u);
    EXPECT_EQ(first.curves[1].curveModeLabel(), QStringLiteral("Custom"));
    EXPECT_EQ(first.speeds, (std::vector<std::int64_t>{0, 5, 10}));
    EXPECT_EQ(first.properties, (std::vector<std::pair<QString, QString>>{{"Trim", "Aileron Stick"}}));
    EXPECT_EQ(mixes[2].name, QStringLiteral("PMix 3 (empty)"));

    const MixInfo& flap = mixes[3];
    EXPECT_EQ(flap.category, MixInfo::MixCategory::flapSystem);
    EXPECT_EQ(flap.inputSource, QStringLiteral("Flaperon System"));
    EXPECT_EQ(flap.outputChannel, QStringLiteral("SourceId 130 → Flap channels"));
    EXPECT_TRUE(flap.isActive);
    ASSERT_EQ(flap.curves.size(), 2u);
    EXPECT_EQ(flap.curves[1].id, 2);  // "CurveFlap" missing leaves a gap
    EXPECT_EQ(flap.properties, (std::vector<std::pair<QString, QString>>{{"Flap Positions", "FM2: 50.0%, FM4: 100.0%"},
                                                                         {"Elevator Comp.", "FM2: -10.0%"}}));

    EXPECT_EQ(mixes[4].name, QStringLiteral("Aileron → Rudder"));
    EXPECT_EQ(mixes[4].inputSource, QStringLiteral("System"));
    EXPECT_TRUE(mixes[4].isActive);
    EXPECT_EQ(mixes[5].name, QStringLiteral("Snap flap"));
    EXPECT_FALSE(mixes[5].isActive);

    const MixInfo& roll = mixes[6];
    EXPECT_EQ(roll.name, QStringLiteral("Rudder-Ail-Ele Mix"));
    EXPECT_EQ(roll.inputSourceId, 178);
    EXPECT_TRUE(roll.isActive);
    EXPECT_EQ(roll.properties, (std::vector<std::pair<QString, QString>>{{"Aileron %", "20"}, {"Elevator %", "-15"}}));
}

TEST(MixExtractor, SystemMixIsActiveOnlyWhenADeclaredPointMoves)
{
    struct Case {
        std::int64_t activePositions;
        std::int64_t points;
        J yValues;
        bool active;
    };
    // A mix is active when ActivePositions is not 0 and a point moves among the first Points
    // values. Points is not trusted as a length: -4 counts as no points at all, and 9 is cut to
    // the two values present, so the 7 in the last row is still found.
    const Case cases[] = {
        {3, 2, J::array({0, 410}), true},
        {0, 2, J::array({0, 410}), false},
        {3, 1, J::array({0, 410}), false},  // the moving point lies beyond the declared ones
        {3, -4, J::array({5, 5}), false},
        {3, 9, J::array({0, 7}), true},
    };
    for (const Case& c : cases) {
        // With an empty PMix list the single Acro entry is the first mix, which is why at(0)
        // reaches it.
        const J acro{{"AilRudMix", J{{"ActivePositions", c.activePositions},
                                     {"Curve", J::array({J{{"Points", c.points}, {"YValues", c.yValues}}})}}}};
        EXPECT_EQ(MixExtractor::extractMixes(setupWithMixes(J::array(), acro)).at(0).isActive, c.active)
            << c.activePositions << " " << c.points << " " << c.yValues.dump();
    }
}

TEST(MixExtractor, MissingOrMistypedCacheGivesNoMixes)
{
    // Each broken shape must end in an empty list and not in an exception: no cache, an empty
    // cache, a cache that is an array, and members of the wrong type.
    EXPECT_TRUE(MixExtractor::extractMixes(J::object()).empty());
    EXPECT_TRUE(MixExtractor::extractMixes(J{{"CPCache", J::object()}}).empty());
    EXPECT_TRUE(MixExtractor::extractMixes(apptest::ispmFixtureJson(apptest::ISPMFixture::cpCacheArray)).empty());
    EXPECT_TRUE(MixExtractor::extractMixes(apptest::ispmFixtureJson(apptest::ISPMFixture::wrongTypes)).empty());
    // One element that is no object makes the programmable list unreadable.
    EXPECT_TRUE(MixExtractor::extractMixes(setupWithMixes(J::array({J{{"AnalogId", 97}}, 5}))).empty());
}

TEST(MixInfo, SlotLabelsAndCurveModeLabels)
{
    const QStringList names{"Normal", "Idle Up", "Hold"};
    MixInfo mix;
    mix.conditionId = 149;
    // Under the flight mode condition (149) the slot is an index into the names. Slot 5 is past
    // the three names and falls back to a number counted from one, hence 6.
    EXPECT_EQ(mix.slotLabel(5, names), QStringLiteral("Flight Mode 6"));
    EXPECT_EQ(mix.slotLabel(1, names), QStringLiteral("Idle Up"));
    // Without a condition the names are ignored, and so they are for a switch such as 121, where
    // slot 1 becomes "Position 2".
    mix.conditionId = 0;
    EXPECT_EQ(mix.slotLabel(1, names), QStringLiteral("Default"));
    mix.conditionId = 121;
    EXPECT_EQ(mix.slotLabel(1, names), QStringLiteral("Position 2"));

    // A mode without a name of its own keeps its number in the label, as 1 does.
    const std::pair<std::int64_t, const char*> modes[] = {{0, "Off"}, {16, "Standard"}, {80, "Custom"}, {1, "Mode 1"}};
    for (const auto& [mode, label] : modes) {
        MixCurve curve;
        curve.curveMode = mode;
        EXPECT_EQ(curve.curveModeLabel(), QString::fromLatin1(label));
    }
    // The text must match to the character: the arrow sign is accepted, its ASCII spelling is not.
    EXPECT_EQ(mixCategoryFromRawValue(QStringLiteral("Aileron → Rudder")), MixInfo::MixCategory::ailRudMix);
    EXPECT_FALSE(mixCategoryFromRawValue(QStringLiteral("Aileron -> Rudder")).has_value());
}

}  // namespace
}  // namespace veltrana::app
