/*
 * Drives the radio setup home page, its file label and the timers page against a real document
 * manager working on fixture files. The harness owns the manager, and pages built on it must
 * follow what happens there: a test opens, edits, saves or closes a document through the manager
 * or a page button, then reads the widgets. Several tests build the page first and change the
 * document afterwards, which checks the updates and not just the first fill. Where layout decides
 * the result, pending events are settled before a widget is read.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include "CenteredNotice.hpp"
#include "ISPMFileLabel.hpp"
#include "ISPMInfoView.hpp"
#include "RadioSetupHomePage.hpp"
#include "StatusBarControls.hpp"
#include "TextStyles.hpp"
#include "TimersPage.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "widgets/SetupPageTestSupport.hpp"

namespace veltrana::app {
namespace {

using apptest::ISPMFixture;
using apptest::SetupPageHarness;
using apptest::shownIn;

// Finds the title labels by object name at any depth below the summary's inner widget. The order
// matters, as callers compare titles by position.
QStringList homeInfoBoxTitles(const RadioSetupHomePage& page)
{
    QStringList titles;
    for (const QLabel* label : page.infoView()->widget()->findChildren<QLabel*>(QStringLiteral("infoBoxTitle"))) {
        titles << label->text();
    }
    return titles;
}

// The texts of every label in the summary, in creation order.
QStringList homeInfoTexts(const RadioSetupHomePage& page)
{
    QStringList texts;
    for (const QLabel* label : page.infoView()->widget()->findChildren<QLabel*>()) texts << label->text();
    return texts;
}

TEST(RadioSetupHomePageTest, WithoutADocumentOnlyOpenIsOffered)
{
    SetupPageHarness harness;
    RadioSetupHomePage page(harness.manager);
    EXPECT_TRUE(shownIn(page.openButton(), &page));
    EXPECT_EQ(page.openButton()->text(), QStringLiteral("Open .ispm"));
    EXPECT_EQ(page.openButton()->property("symbolName").toString(), QStringLiteral("folder"));
    // The list type is spelled out because the getters return pointers to different widget
    // classes, from which no common element type would be deduced.
    for (QWidget* absent : std::initializer_list<QWidget*>{page.saveButton(), page.saveAsButton(), page.closeButton(),
                                                           page.fileLabel(), page.infoView(), page.errorBanner()}) {
        EXPECT_FALSE(shownIn(absent, &page)) << absent->objectName().toStdString();
    }
    ASSERT_TRUE(shownIn(page.emptyState(), &page));
    EXPECT_EQ(page.emptyState()->titleLabel()->text(), QStringLiteral("No Model Setup Loaded"));
    EXPECT_EQ(page.emptyState()->hintLabel()->text(),
              QStringLiteral("Open a Spektrum .ispm file to view and edit radio setup parameters."));
    EXPECT_EQ(page.emptyState()->symbolLabel()->property("symbolName").toString(), QStringLiteral("doc.badge.gearshape"));
    EXPECT_EQ(page.emptyStateOpenButton()->text(), QStringLiteral("Open .ispm File…"));

    // Both open buttons ask for a file; a cancel changes nothing.
    page.emptyStateOpenButton()->click();
    page.openButton()->click();
    // Asserted, not just expected, because the next line indexes the first call. Two calls means
    // that each button asked once.
    ASSERT_EQ(harness.services.calls.size(), 2u);
    EXPECT_EQ(harness.services.calls[0].openPanel.title, QStringLiteral("Open Spektrum Model Setup"));
    EXPECT_TRUE(shownIn(page.emptyState(), &page));
}

TEST(RadioSetupHomePageTest, FullSetupShowsItsSummaryAndAHistoryCopyOpensWithLoad)
{
    SetupPageHarness harness;
    const QString path = harness.open(ISPMFixture::full);
    // Done before the page is built, so the summary's first fill already has one history entry to
    // show.
    harness.manager.saveWithHistory(path);  // keeps a History copy of the file
    RadioSetupHomePage page(harness.manager);

    EXPECT_TRUE(shownIn(page.saveButton(), &page));
    // Nothing has been edited since the document was opened, so Save is visible but disabled.
    EXPECT_FALSE(page.saveButton()->isEnabled());
    EXPECT_TRUE(shownIn(page.saveAsButton(), &page));
    EXPECT_TRUE(shownIn(page.closeButton(), &page));
    EXPECT_EQ(page.saveButton()->property("symbolName").toString(), QStringLiteral("square.and.arrow.down.fill"));
    EXPECT_EQ(page.fileLabel()->fullText(), QStringLiteral("MyModel.ispm"));
    EXPECT_FALSE(shownIn(page.emptyState(), &page));
    ASSERT_TRUE(shownIn(page.infoView(), &page));

    const QStringList titles = homeInfoBoxTitles(page);
    // Stops the test on a wrong count, since the titles at positions 0, 2 and 5 are read next.
    ASSERT_EQ(titles.size(), 6);
    EXPECT_EQ(titles[0], QStringLiteral("Model Identity"));
    EXPECT_EQ(titles[2], QStringLiteral("Flight Modes (3)"));
    EXPECT_EQ(titles[5], QStringLiteral("Version History (1)"));
    const QStringList texts = homeInfoTexts(page);
    EXPECT_TRUE(texts.contains(QStringLiteral("Helicopter")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Mode 2 (Throttle Left)")));
    EXPECT_TRUE(texts.contains(QStringLiteral("1 entry")));
    // Matches a label whose whole text is 0, not one that merely contains it. The mode's name is
    // expected in the label created right after its number, so adding a label between the two, or
    // an earlier label reading 0, would break this check.
    const qsizetype firstMode = texts.indexOf(QStringLiteral("0"));
    ASSERT_GE(firstMode, 0) << "flight modes are numbered from 0";
    EXPECT_EQ(texts.value(firstMode + 1), QStringLiteral("Normal"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Switch Change")));
    const auto boxes = page.infoView()->widget()->findChildren<QWidget*>(QStringLiteral("infoBox"));
    ASSERT_EQ(boxes.size(), 6);
    EXPECT_EQ(boxes[0]->property("symbolName").toString(), QStringLiteral("airplane"));

    const auto loads = page.infoView()->widget()->findChildren<QPushButton*>(QStringLiteral("historyLoadButton"));
    ASSERT_EQ(loads.size(), 1);
    // The path is read before the click, because the click loads another document and the button
    // should not be relied on after that.
    const QString copy = loads[0]->property("historyPath").toString();
    loads[0]->click();
    apptest::settleSetupPageEvents();
    ASSERT_NE(harness.manager.document(), nullptr);
    // Load opens the history copy itself: the document's source is now the copy's path, not the
    // file opened at the start.
    EXPECT_EQ(harness.manager.document()->sourceURL().toLocalFile(), copy);
    EXPECT_EQ(page.fileLabel()->fullText(), QFileInfo(copy).fileName());
}

TEST(RadioSetupHomePageTest, EmptyObjectShowsOnlyTheFirstTwoBoxes)
{
    SetupPageHarness harness;
    harness.open(ISPMFixture::emptyObject);
    RadioSetupHomePage page(harness.manager);
    // Compares the whole list, so an extra box fails as surely as a missing one. The flight mode
    // and history boxes seen with the full setup must therefore be absent here.
    EXPECT_EQ(homeInfoBoxTitles(page),
              (QStringList{QStringLiteral("Model Identity"), QStringLiteral("Configuration Summary")}));
}

TEST(RadioSetupHomePageTest, AFailedOpenKeepsTheSummaryUnderTheRedBanner)
{
    SetupPageHarness harness;
    const QString good = harness.open(ISPMFixture::full);
    RadioSetupHomePage page(harness.manager);
    // The content is an array at the top level, so it fails for not being a dictionary, which is
    // what the banner text checked below says.
    const QString bad = harness.folder.write(ISPMFixture::topLevelArray, QStringLiteral("Broken.ispm"));
    harness.manager.loadFile(bad);

    ASSERT_TRUE(shownIn(page.errorBanner(), &page));
    EXPECT_EQ(page.errorLabel()->text(), QStringLiteral("Invalid ISPM format: File is not a JSON dictionary"));
    EXPECT_TRUE(shownIn(page.infoView(), &page));
    // The label still names the first file: a failed load must replace neither the document nor
    // the name shown for it.
    EXPECT_EQ(page.fileLabel()->fullText(), QStringLiteral("MyModel.ispm"));
    EXPECT_EQ(apptest::readSetupJsonFile(good), apptest::plainSetupJson(apptest::ispmFixtureJson(ISPMFixture::full))) << "no file changes";

    // Closing clears the message: the empty state without banner.
    page.closeButton()->click();
    EXPECT_FALSE(shownIn(page.errorBanner(), &page));
    EXPECT_TRUE(shownIn(page.emptyState(), &page));
    EXPECT_FALSE(shownIn(page.fileLabel(), &page));
}

TEST(RadioSetupHomePageTest, AnEditMarksTheLabelAndEnablesSaveUntilSaved)
{
    SetupPageHarness harness;
    harness.open(ISPMFixture::full);
    RadioSetupHomePage page(harness.manager);
    TimersPage timers(harness.manager);

    // The edit goes straight to the manager and through neither page, so both labels can only
    // learn of it from the manager.
    harness.manager.updateSpeechText(130, 1, QStringLiteral("Gear up"));
    EXPECT_TRUE(page.saveButton()->isEnabled());
    for (ISPMFileLabel* label : {page.fileLabel(), timers.fileLabel()}) {
        EXPECT_TRUE(label->modified());
        EXPECT_EQ(label->fullText(), QStringLiteral("MyModel.ispm (modified)"));
        EXPECT_EQ(label->textLabel()->palette().color(QPalette::WindowText), modifiedColor());
    }

    // Saving from the home page must also clear the mark on the timers page, which took no part in
    // the save.
    page.saveButton()->click();
    EXPECT_FALSE(page.saveButton()->isEnabled());
    // The new name is taken from the document and not written out here. The test only requires
    // that it differs from the old one and that both labels show it.
    const QString saved = harness.manager.document()->fileName();
    EXPECT_NE(saved, QStringLiteral("MyModel.ispm")) << "a save writes a versioned name";
    EXPECT_EQ(page.fileLabel()->fullText(), saved);
    EXPECT_FALSE(timers.fileLabel()->modified());
    EXPECT_EQ(timers.fileLabel()->fullText(), saved);
}

// After a save the message names the new file whole and says where the
// earlier version went, wrapping in a narrow window rather than shortening.
TEST(RadioSetupHomePageTest, TheSaveMessageNamesTheNewFileWholeAtEveryWidth)
{
    SetupPageHarness harness;
    harness.open(ISPMFixture::full);
    RadioSetupHomePage page(harness.manager);
    harness.manager.updateSpeechText(130, 1, QStringLiteral("Gear up"));
    page.saveButton()->click();
    const QString saved = harness.manager.document()->fileName();
    const QString message = QStringLiteral("Saved as ") + saved + QStringLiteral("; the previous version is in History");
    // The same page is resized from wide to narrow, so the second round also checks that a message
    // already laid out wraps again for the smaller width.
    for (const int width : {1400, 500}) {
        page.resize(width, 600);
        page.show();
        apptest::settleSetupPageEvents();
        const QLabel* status = page.fileLabel()->statusLabel();
        EXPECT_TRUE(status->isVisible()) << width;
        EXPECT_EQ(status->text(), message) << width;
        EXPECT_TRUE(status->wordWrap());
        // The label's rectangle is translated into page coordinates; if the page contains all of
        // it, no part of the message is cut off at the page's edges.
        const QRect inPage(status->mapTo(&page, QPoint(0, 0)), status->size());
        EXPECT_TRUE(page.rect().contains(inPage)) << width;
        // Every word fits its line: the label is as tall as its wrapped text.
        EXPECT_GE(status->height(), status->heightForWidth(status->width())) << width;
        QDir().mkpath(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots"));
        page.grab().save(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots/setup-save-message-%1.png").arg(width));
    }
}

TEST(RadioSetupHomePageTest, TextsFromTheFileAreShownAsTyped)
{
    SetupPageHarness harness;
    apptest::ISPMFixtureJson setup = apptest::ispmFixtureJson(ISPMFixture::full);
    // Both names hold markup that a label guessing its format could render. Shown as rich text,
    // the first would read Cruise in bold, and the second would lose its italic tags and turn the
    // entity into a plain ampersand.
    setup["FlightModeDisplayName"] = {{"0", "<b>Cruise</b>"}, {"1", "Land &amp; <i>stop</i>"}};
    const QString path = harness.folder.write(setup, QStringLiteral("<b>Glider.ispm"));
    harness.manager.loadFile(path);
    ASSERT_NE(harness.manager.document(), nullptr);
    RadioSetupHomePage page(harness.manager);

    EXPECT_EQ(page.fileLabel()->fullText(), QStringLiteral("<b>Glider.ispm"));
    EXPECT_EQ(page.fileLabel()->textLabel()->textFormat(), Qt::PlainText);
    const QStringList texts = homeInfoTexts(page);
    EXPECT_TRUE(texts.contains(QStringLiteral("<b>Cruise</b>")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Land &amp; <i>stop</i>")));
    // Counts the labels the loop really checked. Without the count, a summary showing neither name
    // would pass, since the loop would have nothing to test.
    int marked = 0;
    for (const QLabel* label : page.infoView()->widget()->findChildren<QLabel*>()) {
        // A label such as Normal is skipped, while one reading <b>Cruise</b> is counted and must
        // be plain text.
        if (!label->text().contains(u'<') && !label->text().contains(u'&')) continue;
        ++marked;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    EXPECT_GE(marked, 2);
}

TEST(ISPMFileLabelTest, ALongNameIsShortenedInTheMiddleKeepingTheSuffix)
{
    // The second argument marks the file as modified, which is why the shown text must end in that
    // suffix.
    ISPMFileLabel label(QStringLiteral("A_very_long_model_setup_file_name_that_does_not_fit_2026.ispm"), true);
    EXPECT_EQ(label.symbolLabel()->property("symbolName").toString(), QStringLiteral("doc.text.fill"));
    label.resize(180, label.sizeHint().height());
    label.show();
    // The shortening depends on the width the label really gets, so the text is read only after
    // the resize and show events have been handled.
    apptest::settleSetupPageEvents();
    const QString shown = label.textLabel()->text();
    // U+2026 is the ellipsis character. Together the three checks place the cut in the middle: the
    // start of the name and the suffix both survive.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("A_very"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" (modified)"))) << shown.toStdString();

    // Wide enough again: the whole text.
    label.resize(2000, label.height());
    apptest::settleSetupPageEvents();
    EXPECT_EQ(label.textLabel()->text(), label.fullText());
}

TEST(TimersPageTest, ShowsTheNoticeWithAndWithoutADocument)
{
    SetupPageHarness harness;
    TimersPage page(harness.manager);
    EXPECT_FALSE(shownIn(page.fileLabel(), &page));
    EXPECT_EQ(page.notice()->titleLabel()->text(), QStringLiteral("Timers"));
    EXPECT_EQ(page.notice()->hintLabel()->text(), QStringLiteral("This page will be filled in later"));
    EXPECT_EQ(page.notice()->symbolLabel()->property("symbolName").toString(), QStringLiteral("timer"));

    // The page already exists when the document opens, so its file label has to appear through the
    // manager's change. The notice stays the same.
    harness.open(ISPMFixture::full);
    EXPECT_TRUE(shownIn(page.fileLabel(), &page));
    EXPECT_EQ(page.fileLabel()->fullText(), QStringLiteral("MyModel.ispm"));
    EXPECT_EQ(page.notice()->hintLabel()->text(), QStringLiteral("This page will be filled in later"));
}

}  // namespace
}  // namespace veltrana::app
