/*
 * Pins how resolved output settings turn into table rows and how switching one message type is
 * saved. Each test that needs settings puts them into a fresh TelemetryViewModel through levels();
 * loggingSettingsRows reads them from there, and updates made through saves() show up again in
 * levels() as a changed flag, a higher tcfVersion and a stored section. The resolved settings have
 * to be set first, since without them there are no rows and an update does nothing.
 */
#include "model/settings/LoggingSettings.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

#include <gtest/gtest.h>

namespace veltrana::app {
namespace {

TEST(LoggingSettingsRows, FollowTheTypeOrderWithDescriptionsAndDrawnValues)
{
    TelemetryViewModel viewModel;
    EXPECT_TRUE(loggingSettingsRows(viewModel, loggingMessageTypeDescriptions()).empty())
        << "no rows without resolved output settings";

    ResolvedOutputSettings settings;
    // Inserted in an order that differs from the expected one, so the rows cannot pass by keeping
    // the order of insertion.
    settings.messageTypes[QStringLiteral("WARNING")] = {true, QStringLiteral("console")};
    settings.messageTypes[QStringLiteral("DATA")] = {false, QStringLiteral("output_file")};
    settings.messageTypes[QStringLiteral("CUSTOM")] = {true, QStringLiteral("console, log_file")};
    settings.messageTypes[QStringLiteral("INFO")] = {true, QStringLiteral("none")};
    viewModel.levels().setResolvedOutputSettings(settings);

    const std::vector<LoggingSettingsRowState> rows = loggingSettingsRows(viewModel, loggingMessageTypeDescriptions());
    // The three flags are the enabled state, then whether the destination names the console, then
    // whether it names a file. "console, log_file" sets both, "output_file" only the last and
    // "none" neither. CUSTOM has no description, yet keeps its row with an empty text.
    const std::vector<LoggingSettingsRowState> expected{
        {QStringLiteral("CUSTOM"), QString(), true, true, true},
        {QStringLiteral("DATA"), QStringLiteral("Raw sensor data records"), false, false, true},
        {QStringLiteral("INFO"), QStringLiteral("General informational messages"), true, false, false},
        {QStringLiteral("WARNING"), QStringLiteral("Warning messages and potential issues"), true, true, false},
    };
    EXPECT_EQ(rows, expected);
}

TEST(LoggingSettingsRows, TheSixStandardDescriptions)
{
    const std::map<QString, QString>& d = loggingMessageTypeDescriptions();
    ASSERT_EQ(d.size(), 6U);
    // The other three texts, DATA, INFO and WARNING, are compared in the row test above.
    EXPECT_EQ(d.at("DEBUG"), QStringLiteral("Debug information for troubleshooting"));
    EXPECT_EQ(d.at("ERROR"), QStringLiteral("Error messages and failures"));
    EXPECT_EQ(d.at("SUMMARY"), QStringLiteral("Session summaries and statistics"));
}

TEST(LoggingSettingsRows, EnabledUpdateChangesOnlyTheFlagSavesAndCountsOnce)
{
    TelemetryViewModel viewModel;
    viewModel.saves().updateMessageTypeEnabled(QStringLiteral("DATA"), false);
    EXPECT_EQ(viewModel.levels().tcfVersion(), 0) << "nothing happens without resolved output settings";

    ResolvedOutputSettings settings;
    settings.messageTypes[QStringLiteral("DATA")] = {true, QStringLiteral("console, log_file")};
    viewModel.levels().setResolvedOutputSettings(settings);
    viewModel.levels().setOutputSettingsSourceLevel(ConfigLevel::defaultConfig);
    viewModel.saves().updateMessageTypeEnabled(QStringLiteral("DATA"), false);
    EXPECT_FALSE(viewModel.saves().getMessageTypeEnabled(QStringLiteral("DATA")));
    EXPECT_EQ(viewModel.levels().resolvedOutputSettings()->messageTypes.at(QStringLiteral("DATA")).destination,
              QStringLiteral("console, log_file"));
    // Setting the resolved settings did not count, so the single effective update brings the
    // counter from 0 to 1.
    EXPECT_EQ(viewModel.levels().tcfVersion(), 1);

    viewModel.saves().updateMessageTypeEnabled(QStringLiteral("AUDIT"), true);
    EXPECT_EQ(viewModel.levels().tcfVersion(), 2) << "an unknown type still saves and counts";
    EXPECT_FALSE(viewModel.levels().resolvedOutputSettings()->messageTypes.contains(QStringLiteral("AUDIT")));
    // Settings from Defaults are written at User Preferences (the save's
    // line is a developer's, and the routing now in force hides those).
    EXPECT_EQ(viewModel.consoleLogger()->output().count(QStringLiteral("saveOutputSettings \u2192 User Preferences")),
              1);
    // The section must now exist at the user level itself, not merely in the merged view.
    const std::optional<OrderedJson> user =
        viewModel.levels().hierarchicalConfig().sectionAtLevel(ConfigSection::outputSettings, ConfigLevel::ucf);
    ASSERT_TRUE(user);
    EXPECT_EQ((*user)["messageTypes"]["DATA"]["enabled"], false);
}

}  // namespace
}  // namespace veltrana::app
