/*
 * Loads fixture setup files into a manager, opens the mixes, rates, channels and settings pages on
 * them and saves pictures of those pages as PNG files. Each test loads a file, builds the page,
 * puts it into the state of interest and calls save, which lays the page out at a fixed size and
 * grabs it. The checks cover just the writing of the images; how the pages look is left to the
 * person viewing them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QListWidget>

#include "MixesPage.hpp"
#include "RatesExpoPage.hpp"
#include "ServoSettingsPage.hpp"
#include "ServosPage.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/radio-setup/ServoRowConfig.hpp"
#include "model/setup/ISPMManager.hpp"
#include "model/shell/NavigationState.hpp"
#include "support/ISPMFixtures.hpp"
#include "support/RecordingApplicationServices.hpp"

namespace veltrana::app {
namespace {

// Renders the setup pages on the fixtures into $VELTRANA_SCREENSHOT_DIR for
// looking at; skipped when that is not set.
class CurveAndChannelPageScreenshots : public ::testing::Test {
protected:
    void SetUp() override
    {
        folderPath_ = qEnvironmentVariable("VELTRANA_SCREENSHOT_DIR");
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so no directory is
        // made and nothing is saved under an empty path.
        if (folderPath_.isEmpty()) GTEST_SKIP() << "VELTRANA_SCREENSHOT_DIR is not set";
        QDir().mkpath(folderPath_);
    }
    void save(QWidget& page, const QString& name)
    {
        page.resize(1000, 700);
        page.show();
        // Several rounds let work that one event posts for a later one, such as layout and
        // repaint, finish before the grab.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        const QString path = folderPath_ + QLatin1Char('/') + name;
        EXPECT_TRUE(page.grab().save(path)) << path.toStdString();
    }

    QString folderPath_;
    ConsoleLogger logger_;
    apptest::RecordingApplicationServices services_;
    // Declared after the logger and services whose addresses it takes, so it is built after them
    // and destroyed before them.
    ISPMManager manager_{&logger_, &services_};
    apptest::ISPMFixtureFolder folder_;
};

TEST_F(CurveAndChannelPageScreenshots, CurvePages)
{
    manager_.loadFile(folder_.write(apptest::ISPMFixture::curvesWithAcro));
    MixesPage mixes(manager_);
    save(mixes, QStringLiteral("mixes.png"));
    for (const MixInfo& mix : mixes.state().displayedMixes()) {
        // If several flap system mixes are listed, the last one stays selected for the picture.
        if (mix.category == MixInfo::MixCategory::flapSystem) mixes.selectMix(mix.id);
    }
    save(mixes, QStringLiteral("mixes-flap-system.png"));

    manager_.loadFile(folder_.write(apptest::ISPMFixture::curves));
    RatesExpoPage rates(manager_);
    save(rates, QStringLiteral("rates-aileron.png"));
    // In this fixture the throttle curve is the last row, after the axes.
    rates.list()->setCurrentRow(rates.list()->count() - 1);
    save(rates, QStringLiteral("rates-throttle.png"));
}

TEST_F(CurveAndChannelPageScreenshots, ChannelPages)
{
    manager_.loadFile(folder_.write(apptest::ISPMFixture::channels));
    ServoRowConfig config;
    NavigationState navigation;
    ServosPage channels(manager_, config, navigation, services_, &logger_);
    save(channels, QStringLiteral("channels-unused-hidden.png"));
    channels.unusedToggle()->setChecked(true);
    save(channels, QStringLiteral("channels-unused-shown.png"));
    // Two entries are switched off before the settings page is built, so the picture shows both
    // enabled and disabled ones.
    config.setEnabled(QStringLiteral("SubTrim"), false);
    config.setEnabled(QStringLiteral("VSource"), false);
    ServoSettingsPage settings(config);
    save(settings, QStringLiteral("settings-channels.png"));
}

}  // namespace
}  // namespace veltrana::app
