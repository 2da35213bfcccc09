#include "support/RecordingApplicationServices.hpp"

#include <gtest/gtest.h>

namespace veltrana::app {
namespace {

using apptest::RecordingApplicationServices;

TEST(RecordingApplicationServices, RecordsRequestsAndAnswersAsScripted)
{
    RecordingApplicationServices desktop;
    ApplicationServices& services = desktop;

    OpenPanelRequest folder;
    folder.title = QStringLiteral("Select Working Directory");
    folder.chooseFiles = false;
    folder.chooseFolders = true;
    desktop.openPanelAnswers.push_back({QStringLiteral("/w")});
    EXPECT_EQ(services.runOpenPanel(folder), QStringList{QStringLiteral("/w")});
    EXPECT_TRUE(services.runOpenPanel(folder).isEmpty());  // nothing scripted: cancelled
    EXPECT_EQ(services.runSavePanel({}), std::nullopt);

    // The answer is the index of the pressed button: 1 is Cancel, so the confirmation is false.
    // With the queue empty, the next confirmation counts as accepted, unlike the panels, which
    // count as cancelled.
    desktop.alertAnswers.push_back(1);
    EXPECT_FALSE(services.confirm(QStringLiteral("Delete?"), QStringLiteral("It goes."), QStringLiteral("Delete"),
                                  QStringLiteral("Cancel")));
    EXPECT_TRUE(services.confirm(QStringLiteral("Again?"), {}, QStringLiteral("Yes"), QStringLiteral("No")));

    desktop.installedApplications = {QStringLiteral("spreadsheet")};
    EXPECT_FALSE(services.openWithApplication(QStringLiteral("/w/grid.csv"), QStringLiteral("numbers")));
    EXPECT_TRUE(services.openWithApplication(QStringLiteral("/w/grid.csv"), QStringLiteral("spreadsheet")));

    // Two open panels, one save panel, two alerts and two application launches. The refused launch
    // is recorded too.
    ASSERT_EQ(desktop.calls.size(), 7u);
    EXPECT_EQ(desktop.calls[0].openPanel.title, QStringLiteral("Select Working Directory"));
    EXPECT_TRUE(desktop.calls[0].openPanel.chooseFolders);
    const auto alerts = desktop.callsOf(RecordingApplicationServices::CallKind::alert);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].alert.buttons, QStringList({QStringLiteral("Delete"), QStringLiteral("Cancel")}));
    EXPECT_EQ(alerts[0].alert.informativeText, QStringLiteral("It goes."));
    EXPECT_EQ(desktop.calls[6].applicationId, QStringLiteral("spreadsheet"));
}

}  // namespace
}  // namespace veltrana::app
