/*
 * Renders the setup pages and audio tabs without a file, on the full fixture and on the
 * audio-cases fixture, and saves a PNG of each state. Every shot goes through shootSetupPage,
 * which shows the page and settles events before grabbing it. The harness is declared before the
 * pages because they work on its manager and must be destroyed first.
 */
#include <gtest/gtest.h>

#include <QLineEdit>

#include "AudioPage.hpp"
#include "AudioSwitchChangeView.hpp"
#include "AudioTabView.hpp"
#include "RadioSetupHomePage.hpp"
#include "TimersPage.hpp"
#include "widgets/SetupPageTestSupport.hpp"

namespace veltrana::app {
namespace {

using apptest::ISPMFixture;
using apptest::SetupPageHarness;

// Pictures of every Spektrum Setup page and audio tab for looking at; each
// check only makes sure a picture was taken.
void shootSetupPage(QWidget& page, const QString& name)
{
    page.resize(1100, 720);
    page.show();
    // Queued work and deferred deletions have to run before the grab, or it could catch a page
    // halfway through a tab change.
    apptest::settleSetupPageEvents();
    apptest::saveSetupPageScreenshot(page, name);
    EXPECT_FALSE(page.grab().isNull()) << name.toStdString();
}

TEST(SetupPageScreenshots, HomeTimersAndAudioWithoutAFile)
{
    SetupPageHarness harness;
    RadioSetupHomePage home(harness.manager);
    shootSetupPage(home, QStringLiteral("setup-home-no-file"));
    TimersPage timers(harness.manager);
    shootSetupPage(timers, QStringLiteral("setup-timers-no-file"));
    AudioPage audio(harness.manager);
    shootSetupPage(audio, QStringLiteral("audio-no-file"));
}

TEST(SetupPageScreenshots, EveryPageAndTabOnTheFullSetup)
{
    SetupPageHarness harness;
    const QString path = harness.open(ISPMFixture::full);
    harness.manager.saveWithHistory(path);
    RadioSetupHomePage home(harness.manager);
    shootSetupPage(home, QStringLiteral("setup-home-full"));
    TimersPage timers(harness.manager);
    shootSetupPage(timers, QStringLiteral("setup-timers-full"));
    home.hide();
    timers.hide();

    AudioPage audio(harness.manager);
    for (AudioTab tab : allAudioTabs()) {
        audio.selectTab(tab);
        shootSetupPage(audio, QStringLiteral("audio-%1").arg(audioTabRawValue(tab)));
    }

    audio.selectTab(AudioTab::switchChange);
    auto* view = dynamic_cast<AudioSwitchChangeView*>(audio.tabView());
    // A null view would be dereferenced next, so this check ends the test instead of only
    // recording a failure.
    ASSERT_NE(view, nullptr);
    view->toggle(130);
    QLineEdit* field = view->field(130, 1);
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("Gear up"));
    // setText does not emit editingFinished, so the signal is sent by hand to commit the text.
    emit field->editingFinished();
    shootSetupPage(audio, QStringLiteral("audio-switchChange-edited"));

    harness.open(ISPMFixture::audioCases);
    for (AudioTab tab : allAudioTabs()) {
        if (tab == AudioTab::switchChange) continue;
        audio.selectTab(tab);
        shootSetupPage(audio, QStringLiteral("audio-cases-%1").arg(audioTabRawValue(tab)));
    }
}

}  // namespace
}  // namespace veltrana::app
