/*
 * Runs the whole main window against recorded application services and checks its Home page:
 * picking, importing and closing a model, the model's file list, and opening files from it. Tests
 * put files into the library folder or queue panel answers first, then open the window, which
 * waits for the first library scan so that the page already knows those files. Actions are
 * triggered by clicks or by emitting signals, and work that finishes later is awaited by spinning
 * the event loop with a time limit. Page, list and row pointers belong to the current state, so
 * they are fetched again after navigation.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>

#include <filesystem>

#include "HomePicture.hpp"
#include "HomePictureView.hpp"
#include "MainHomePageView.hpp"
#include "MainView.hpp"
#include "MainWindow.hpp"
#include "ModelFileListView.hpp"
#include "PulsingGlow.hpp"
#include "model/home/LibraryFileRow.hpp"
#include "model/library/ModelLibraryManager.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "model/setup/ISPMManager.hpp"
#include "model/shell/NavigationState.hpp"
#include "support/ISPMFixtures.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {
namespace {

using apptest::RecordingApplicationServices;

QString homePageSharedDir()
{
    // The environment variable wins over the path built in at compile time. The name inside the
    // quotes is left alone by the preprocessor, so both can share it.
    if (const char* env = std::getenv("VELTRANA_SHARED_DIR")) return QString::fromLocal8Bit(env);
    return QStringLiteral(VELTRANA_SHARED_DIR);
}

QString homePageRealLog(const QString& relative)
{
    return QDir(homePageSharedDir()).filePath(QStringLiteral("realdata/") + relative);
}

// Keeps the event loop turning until the condition holds or the time runs out, by default two
// minutes. The condition is asked once more at the end, so a change made by the last round of
// events still counts. The caller has to check the result.
bool homePageSpin(const std::function<bool()>& done, int ms = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // The short sleep gives worker threads the processor instead of letting this loop use it
        // up.
        QThread::msleep(1);
    }
    return done();
}

void homePageSettle()
{
    QApplication::processEvents();
    // homePageSpin does not flush deferred deletions, so tests call this helper afterwards when
    // replaced widgets must be gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString homePageShotPath(const QString& name)
{
    QDir().mkpath(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots"));
    return QStringLiteral(VELTRANA_BINARY_DIR "/screenshots/") + name;
}

// Creates the folder if needed, so a test can fill the library before any window has scanned it.
QString homeLibraryFolder(const QString& sub)
{
    const QString folder = ModelLibraryManager::libraryRoot() + QLatin1Char('/') + sub;
    QDir().mkpath(folder);
    return folder;
}

void homeWriteBytes(const QString& path, const QByteArray& bytes)
{
    // The ASSERT leaves only this helper, which is why it returns void. The calling test goes on,
    // though it is marked as failed.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Every setup gets the same content, so models such as Alpha and Bravo differ by file name alone.
void homeWriteSetup(const QString& fileName)
{
    homeWriteBytes(homeLibraryFolder(QStringLiteral("UserImports/Setups")) + QLatin1Char('/') + fileName,
                   QByteArray::fromStdString(apptest::ispmFixtureText(apptest::ispmFixtureJson(apptest::ISPMFixture::full))));
}

// Separators would appear here as empty texts; homeMenuItemTexts marks them instead.
QStringList homeMenuTexts(const QToolButton* button)
{
    QStringList texts;
    for (const QAction* action : button->menu()->actions()) texts << action->text();
    return texts;
}

// Writes a separator as "-", so one list comparison covers the entries, their order and their
// grouping.
QStringList homeMenuItemTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions()) texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Visibility is judged relative to the root, so hidden parts are left out whether or not the root
// itself is on screen. Labels come before buttons, not in screen order, so callers should look for
// texts and not for positions.
QStringList homeVisibleLabelTexts(const QWidget* root)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root)) texts << label->text();
    }
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(root)) texts << button->text();
    }
    return texts;
}

class MainHomePageTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Both steps are needed after a test has redirected the resources: the variable must go,
        // and so must the picture remembered under it, or the next test would start with the
        // missing picture. TearDown also runs when an ASSERT ended the test early.
        qunsetenv("VELTRANA_RESOURCE_DIR");
        forgetHomePictureForTesting();
    }

    // The window on the Home page, once its first library scan is done.
    std::unique_ptr<MainWindow> openWindow()
    {
        auto window = std::make_unique<MainWindow>(services);
        window->resize(1100, 760);
        window->show();
        ModelLibraryManager& library = window->mainView().libraryManager();
        // Not scanning would also be true before the first scan has begun. The valid date shows
        // that one has finished.
        EXPECT_TRUE(homePageSpin([&] { return library.lastScanDate().isValid() && !library.isScanning(); }));
        homePageSettle();
        return window;
    }

    // Null while another page is showing, so callers assert the result. The pointer is good only
    // as long as this page stays current.
    static MainHomePageView* homePage(MainWindow& window)
    {
        return qobject_cast<MainHomePageView*>(window.mainView().currentPage());
    }

    // Waits for the scans the page's own actions started.
    static void waitForScans(MainWindow& window)
    {
        ModelLibraryManager& library = window.mainView().libraryManager();
        // Returns at once when no scan is running, so it has to be called after the scan was
        // started.
        EXPECT_TRUE(homePageSpin([&] { return !library.isScanning(); }));
        homePageSettle();
    }

    // Stands in for the system's panels and alerts. Tests queue answers here before the click that
    // asks for them, and read the recorded calls afterwards. As a fixture member it outlives the
    // window, which is local to the test body.
    RecordingApplicationServices services;
};

TEST_F(MainHomePageTest, WithoutAModelThePickerAndThePictureShow)
{
    auto window = openWindow();
    MainHomePageView* page = homePage(*window);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->pickerRow()->isVisible());
    EXPECT_FALSE(page->modelRow()->isVisible());
    const QStringList texts = homeVisibleLabelTexts(page);
    for (const char* expected : {"Select Model From:", "Library Favorites", "Full Library", "or", "Import File",
                                 "Into the Library"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    }
    // An empty library disables both menus; Import stays.
    EXPECT_FALSE(page->favoritesMenuButton()->isEnabled());
    EXPECT_FALSE(page->fullLibraryMenuButton()->isEnabled());
    EXPECT_TRUE(page->importButton()->isEnabled());
    EXPECT_TRUE(page->heroPicture()->isVisible());
    // Compares with the picture loader instead of demanding a picture, so the test also holds
    // where the resources have none.
    EXPECT_EQ(page->heroPicture()->showsPicture(), !homePicture().isNull());
    if (page->heroPicture()->showsPicture()) {
        const QRectF frame = page->heroPicture()->pictureFrame();
        // The frame is 20 px smaller than the view in each direction: a view 600 px wide gives a
        // frame 580 px wide.
        EXPECT_DOUBLE_EQ(frame.width(), page->heroPicture()->width() - 20.0);
        EXPECT_DOUBLE_EQ(frame.height(), page->heroPicture()->height() - 20.0);
    }
    EXPECT_TRUE(window->grab().save(homePageShotPath(QStringLiteral("home-no-model.png"))));
    if (page->heroPicture()->showsPicture()) {
        // Smaller than the 20 px inset: an empty frame, never a negative one.
        HomePictureView tiny(HomePictureView::Placement::hero);
        // 12 - 20 and 8 - 20 would give -8 and -12; both sides have to stop at 0.
        tiny.resize(12, 8);
        EXPECT_EQ(tiny.pictureFrame().size(), QSizeF(0, 0));
    }
}

TEST_F(MainHomePageTest, AMissingPictureShowsTheAirplaneAndTheName)
{
    // Declared before the window, so the folder is removed only after the window is gone.
    QTemporaryDir emptyResources;
    qputenv("VELTRANA_RESOURCE_DIR", emptyResources.path().toLocal8Bit());
    // The variable alone is not enough if an earlier test has already loaded the picture. The
    // assertion below makes sure the redirect took effect.
    forgetHomePictureForTesting();
    ASSERT_TRUE(homePicture().isNull());
    auto window = openWindow();
    MainHomePageView* page = homePage(*window);
    ASSERT_TRUE(page);
    const auto* caption = page->heroPicture()->findChild<QLabel*>(QStringLiteral("homeFallbackCaption"));
    ASSERT_TRUE(caption);
    EXPECT_TRUE(caption->isVisible());
    EXPECT_EQ(caption->text(), QStringLiteral("Veltrana"));
    EXPECT_TRUE(page->heroPicture()->pictureFrame().isEmpty());
    EXPECT_TRUE(window->grab().save(homePageShotPath(QStringLiteral("home-no-picture.png"))));
}

TEST_F(MainHomePageTest, MenusOfferFavouritesAndTheFullLibraryWithStars)
{
    // Bravo and bravo are meant to be two models. Their different numbers keep the files apart
    // even on a file system that ignores case.
    for (const char* name : {"001_Alpha.ispm", "002_Bravo.ispm", "003_Charlie.ispm", "004_bravo.ispm"}) {
        homeWriteSetup(QString::fromLatin1(name));
    }
    // Stored before the window opens, so the page's menus are first built with this favourite in
    // place.
    QSettings().setValue(QStringLiteral("modelLibraryFavorites"), QStringList{QStringLiteral("Bravo")});
    auto window = openWindow();
    MainHomePageView* page = homePage(*window);
    NavigationState& navigation = window->mainView().navigation();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->favoritesMenuButton()->isEnabled());
    EXPECT_EQ(homeMenuTexts(page->favoritesMenuButton()), QStringList{QStringLiteral("Bravo")});
    const QStringList full = homeMenuTexts(page->fullLibraryMenuButton());
    EXPECT_TRUE(full.contains(QStringLiteral("Bravo \u2605")));
    EXPECT_TRUE(full.contains(QStringLiteral("bravo"))) << "models are keyed by exact name";
    EXPECT_TRUE(full.contains(QStringLiteral("Alpha")));

    // Full library choice: shows all; the model row and its list appear.
    for (QAction* action : page->fullLibraryMenuButton()->menu()->actions()) {
        // The favourite reads "Bravo" plus a star, so this exact text matches only the model in
        // lower case.
        if (action->text() == QStringLiteral("bravo")) action->trigger();
    }
    EXPECT_TRUE(navigation.showAllModels());
    EXPECT_EQ(navigation.selectedModelName(), QStringLiteral("bravo"));
    ASSERT_TRUE(page->fileList());
    EXPECT_EQ(page->fileList()->model().name, QStringLiteral("bravo"));
    EXPECT_TRUE(page->modelRow()->isVisible());
    EXPECT_EQ(page->modelNameLabel()->text(), QStringLiteral("bravo"));

    // The star on the list toggles the favourite, which is stored.
    page->fileList()->favoriteButton()->click();
    EXPECT_EQ(page->fileList()->favoriteButton()->toolTip(), QStringLiteral("Remove from favorites"));
    EXPECT_TRUE(QSettings().value(QStringLiteral("modelLibraryFavorites")).toStringList().contains("bravo"));

    // Close Model returns to the picker; a favourite's choice leaves the
    // full library for the favourites.
    page->closeModelButton()->click();
    EXPECT_FALSE(navigation.selectedModelName());
    EXPECT_FALSE(page->fileList());
    // Bravo and bravo are both favourites by now, so whichever entry comes first, choosing it must
    // leave the full library.
    page->favoritesMenuButton()->menu()->actions().first()->trigger();
    EXPECT_FALSE(navigation.showAllModels());

    // A name set from outside that the favourites do not hold switches to
    // the full library.
    navigation.setSelectedModelName(QStringLiteral("Charlie"));
    EXPECT_TRUE(navigation.showAllModels());
}

TEST_F(MainHomePageTest, AChosenModelListsItsFilesSharedByRowCount)
{
    const QString telemetry = homeLibraryFolder(QStringLiteral("UserImports/Telemetry"));
    // Three TLM logs, two TLMX files and one setup of the model "Cub".
    for (const char* name : {"Cub 2025-04-12 13-46-07.TLM", "Cub 2025-04-13 09-15-00.TLM",
                             "Cub 2025-04-14 18-30-00.TLM"}) {
        // Zero bytes name no model, so these logs can come under Cub only through their file
        // names.
        homeWriteBytes(telemetry + QLatin1Char('/') + QString::fromLatin1(name), QByteArray(2048, '\0'));
    }
    const QString tlmx = homeLibraryFolder(QStringLiteral("UserImports/TLMX"));
    for (const char* name : {"Cub 2025-04-12 13-46-07_session1.tlmx", "Cub 2025-04-12 13-46-07_session2.tlmx"}) {
        homeWriteBytes(tlmx + QLatin1Char('/') + QString::fromLatin1(name), QByteArray("<tlmx/>"));
    }
    homeWriteSetup(QStringLiteral("001_Cub.ispm"));
    auto window = openWindow();
    window->mainView().navigation().setSelectedModelName(QStringLiteral("Cub"));
    MainHomePageView* page = homePage(*window);
    ASSERT_TRUE(page && page->fileList());
    ModelFileListView* list = page->fileList();
    homePageSettle();
    // 3 TLM logs + 2 TLMX files + 1 setup.
    EXPECT_EQ(list->fileCountLabel()->text(), QStringLiteral("6 file(s)"));
    EXPECT_TRUE(list->latestLabel()->text().startsWith(QStringLiteral("Latest: ")));
    EXPECT_EQ(list->telemetryTitleLabel()->text(), QStringLiteral("Telemetry Files (5)"));
    EXPECT_EQ(list->setupTitleLabel()->text(), QStringLiteral("Setup Files (1)"));
    // The pane is both sections plus the 1 px divider. Of the rest, telemetry takes 5 of 6 parts,
    // as it holds 5 of the 6 files: a pane of 601 px gives it 500. One pixel of tolerance allows
    // for rounding.
    const int pane = list->telemetrySection()->height() + 1 + list->setupSection()->height();
    EXPECT_NEAR(list->telemetrySection()->height(), (pane - 1) * 5.0 / 6.0, 1.0);
    EXPECT_TRUE(list->listDivider()->isVisible());
    EXPECT_TRUE(homePageSpin([&] { return !page->isCrossFading(); }, 5000)) << "the layouts cross-fade, then settle";
    EXPECT_TRUE(window->grab().save(homePageShotPath(QStringLiteral("home-model.png"))));

    // The TLMX filter keeps only TLMX rows; Transmitter hides them while the
    // header still counts every file.
    list->setTelemetryFilter(TelemetryFileFilter::tlmx);
    // Fatal, because the loop below reads exactly two rows.
    ASSERT_EQ(list->telemetryRows()->rowCount(), 2);
    for (int row = 0; row < 2; ++row) EXPECT_EQ(list->telemetryRows()->file(row).fileType, LibraryFileType::tlmx);
    list->setTelemetryFilter(TelemetryFileFilter::transmitter);
    EXPECT_EQ(list->telemetryRows()->rowCount(), 3);
    // The section title counts the rows the filter lets through, 3 of 5, while the file count
    // stays at 6.
    EXPECT_EQ(list->telemetryTitleLabel()->text(), QStringLiteral("Telemetry Files (3)"));
    EXPECT_EQ(list->fileCountLabel()->text(), QStringLiteral("6 file(s)"));
    EXPECT_EQ(list->filterPicker()->currentText(), QStringLiteral("Transmitter"));

    // Menus: TLMX generation only for transmitter logs.
    std::unique_ptr<QMenu> menu(list->makeTelemetryMenu(list->telemetryRows()->file(0), nullptr));
    EXPECT_EQ(homeMenuItemTexts(menu.get()),
              (QStringList{"Get Info", "Generate Single-Session TLMX", "Generate Multi-Session TLMX", "-",
                           "Archive Telemetry File", "Delete Telemetry File"}));
    // Row 0 now has to be a TLMX file, so the filter is switched before the menu is built for it.
    list->setTelemetryFilter(TelemetryFileFilter::tlmx);
    menu.reset(list->makeTelemetryMenu(list->telemetryRows()->file(0), nullptr));
    EXPECT_EQ(homeMenuItemTexts(menu.get()),
              (QStringList{"Get Info", "-", "Archive Telemetry File", "Delete Telemetry File"}));
    menu.reset(list->makeSetupMenu(list->setupRows()->file(0), nullptr));
    EXPECT_EQ(homeMenuItemTexts(menu.get()), (QStringList{"Get Info", "-", "Duplicate Model File", "Rename Model", "-",
                                                          "Archive Model File", "Delete Model File"}));

    // A click on the setup row opens it in the setup manager and marks it.
    list->setupList()->clicked(list->setupRows()->index(0));
    ISPMDocument* document = window->mainView().ispmManager().document();
    ASSERT_TRUE(document);
    // The document holds a URL and the row a plain path, hence the conversion before comparing.
    EXPECT_EQ(document->sourceURL().toLocalFile(), list->setupRows()->file(0).url);
    EXPECT_TRUE(list->setupRows()->fileRow(0).isActive);

    // Files change on disk only through the library; after the rescan the
    // lists are rebuilt from it.
    ASSERT_TRUE(QFile::remove(telemetry + QStringLiteral("/Cub 2025-04-13 09-15-00.TLM")));
    window->mainView().libraryManager().scanLibrary();
    waitForScans(*window);
    // The list was last showing TLMX files only. With the filter off, 2 TLM and 2 TLMX files
    // remain, and the setup makes 5.
    list->setTelemetryFilter(TelemetryFileFilter::all);
    EXPECT_EQ(list->fileCountLabel()->text(), QStringLiteral("5 file(s)"));
    EXPECT_EQ(list->telemetryRows()->rowCount(), 4);

    // The gear opens the library settings, which return to Home.
    page->settingsButton()->click();
    const NavigationSelection& selection = window->mainView().navigation().selection();
    EXPECT_EQ(selection.page, NavigationPage::settings);
    EXPECT_EQ(selection.settingsPage, SettingsPage::program);
    EXPECT_EQ(selection.settingsReturnPage, NavigationPage::home);
}

// In the smallest window nothing of the Home page is cut: the picker puts
// its import half on a second line, and the instructions beside a model's
// files show every line (scrolling when the window is short).
TEST_F(MainHomePageTest, TheSmallestWindowCutsNoTextOfThePickerOrTheInstructions)
{
    homeWriteSetup(QStringLiteral("001_Cub.ispm"));
    auto window = openWindow();
    window->resize(700, 500);
    homePageSettle();
    MainHomePageView* page = homePage(*window);
    ASSERT_TRUE(page);
    // Taken from the window and not assumed to be 700 by 500, since Qt does not shrink a window
    // below its minimum size.
    const QRect shown = window->rect();
    for (const QLabel* label : page->pickerRow()->findChildren<QLabel*>()) {
        if (!label->isVisible()) continue;
        // Label positions are relative to their parents, so each is mapped into window coordinates
        // before the comparison.
        const QRect rect(label->mapTo(window.get(), QPoint(0, 0)), label->size());
        EXPECT_TRUE(shown.contains(rect)) << label->text().toStdString() << " runs out of the window";
        // Lying inside the window is not enough: a label squeezed by its layout would pass that
        // check and still lose text.
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString() << " is cut";
    }

    window->mainView().navigation().setSelectedModelName(QStringLiteral("Cub"));
    ASSERT_TRUE(page->fileList());
    // Sizes are measured after the fade and a settle, once the layout has its final geometry.
    EXPECT_TRUE(homePageSpin([&] { return !page->isCrossFading(); }, 5000));
    homePageSettle();
    // Wrapped text needs more height the narrower it gets, so the required height is asked for the
    // width the label really has. The window is no bound here, because the instructions may
    // scroll.
    for (const QLabel* label : page->fileList()->instructionLabels())
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
}

TEST_F(MainHomePageTest, TheModelLinkRaisesTheHighlightForAMomentAndOpensNothing)
{
    homeWriteSetup(QStringLiteral("001_Cub.ispm"));
    auto window = openWindow();
    NavigationState& navigation = window->mainView().navigation();
    navigation.setSelectedModelName(QStringLiteral("Cub"));
    MainHomePageView* page = homePage(*window);
    ASSERT_TRUE(page && page->fileList());
    ModelFileListView* list = page->fileList();

    // Fatal, because the labels are used by index below, up to 3.
    ASSERT_EQ(list->instructionLabels().size(), 5u);
    EXPECT_TRUE(list->instructionLabels()[0]->text().contains(QStringLiteral("action://fileTransfer")));
    // With this off, QLabel emits linkActivated for a click instead of handing the address to the
    // system, so the list decides what a link does.
    EXPECT_FALSE(list->instructionLabels()[0]->openExternalLinks());

    list->instructionLabels()[1]->linkActivated(QStringLiteral("action://model"));
    EXPECT_TRUE(page->highlightModelPicker());
    EXPECT_EQ(navigation.selection().page, NavigationPage::home) << "the Model link navigates nowhere";
    // Nothing in the test switches the highlight off; it has to end by itself within the limit.
    EXPECT_TRUE(homePageSpin([&] { return !page->highlightModelPicker(); }, 5000));

    // Neither a web address nor an unknown action may do anything: Home stays and no external open
    // is recorded.
    list->handleInstructionLink(QStringLiteral("https://example.com"));
    list->handleInstructionLink(QStringLiteral("action://settings"));
    EXPECT_EQ(navigation.selection().page, NavigationPage::home);
    EXPECT_TRUE(services.callsOf(RecordingApplicationServices::CallKind::openExternally).empty());

    // Comes last because it leaves Home. It also shows that the links before it were ignored by
    // choice, not because links do not work.
    list->instructionLabels()[3]->linkActivated(QStringLiteral("action://telemetry"));
    EXPECT_EQ(navigation.selection().page, NavigationPage::telemetry);
}

TEST_F(MainHomePageTest, TheGlowFollowsTheHighlightOnlyWhileThePickerShows)
{
    auto window = openWindow();
    MainHomePageView* page = homePage(*window);
    ASSERT_TRUE(page);
    PulsingGlow* glow = page->favoritesGlow();
    EXPECT_FALSE(glow->isGlowEnabled());
    EXPECT_FALSE(glow->isAnimating());
    page->setHighlightModelPicker(true);
    EXPECT_TRUE(glow->isAnimating());
    EXPECT_TRUE(glow->isVisible());
    EXPECT_TRUE(window->grab().save(homePageShotPath(QStringLiteral("home-glow.png"))));
    page->setHighlightModelPicker(false);
    // Switching off takes a moment, so the test waits. The limit of 3 s leaves a slow machine
    // plenty of room beyond the 0.3 s expected.
    EXPECT_TRUE(homePageSpin([&] { return !glow->isAnimating(); }, 3000)) << "off within 0.3 s";
    // Exact comparison is intended: the glow must be back at its resting values, not stopped
    // somewhere in its turn.
    EXPECT_EQ(glow->rotationAngle(), 0.0);
    EXPECT_EQ(glow->scale(), 1.0);
}

TEST_F(MainHomePageTest, ImportingTwoFilesChoosesTheSecondsModelAndOpensOnlyIt)
{
    // The sources lie in a folder of their own, so the files get into the library only through the
    // import.
    apptest::ISPMFixtureFolder sources;
    const QString first = sources.write(apptest::ISPMFixture::full, QStringLiteral("001_Alpha.ispm"));
    const QString second = sources.write(apptest::ISPMFixture::curves, QStringLiteral("002_Bravo.ispm"));
    auto window = openWindow();
    MainHomePageView* page = homePage(*window);
    ASSERT_TRUE(page);
    // One answer holding both paths, queued before the click because the import asks for it.
    services.openPanelAnswers.push_back({first, second});
    page->importButton()->click();
    NavigationState& navigation = window->mainView().navigation();
    // The import finishes after the click returns, so the test waits for its visible result, the
    // chosen model.
    EXPECT_TRUE(homePageSpin([&] { return navigation.selectedModelName().has_value(); }));
    EXPECT_EQ(navigation.selectedModelName(), QStringLiteral("Bravo"));
    ISPMDocument* document = window->mainView().ispmManager().document();
    ASSERT_TRUE(document);
    // The library keeps the copy under a versioned name.
    EXPECT_TRUE(QFileInfo(document->sourceURL().toLocalFile()).fileName().startsWith(QStringLiteral("002_Bravo")));
    EXPECT_FALSE(window->mainView().viewModel().log().selectedFileURL()) << "a setup opens in the setup manager only";
    // Both files were imported, although only the second is opened.
    ASSERT_EQ(window->mainView().libraryManager().models().size(), 2);
    homePageSettle();
    ASSERT_TRUE(page->fileList());
    EXPECT_EQ(page->fileList()->model().name, QStringLiteral("Bravo"));

    // Close Model closes no setup; a cancelled panel changes nothing.
    page->closeModel();
    EXPECT_TRUE(window->mainView().ispmManager().document());
    // No answer is queued this time, which counts as a cancelled panel. The model closed above
    // must stay closed.
    page->importButton()->click();
    homePageSettle();
    EXPECT_FALSE(navigation.selectedModelName());
}

// Several files imported at once: the last is not opened over an open
// setup without the pilot's word; declining keeps what is open.
TEST_F(MainHomePageTest, ImportingSeveralFilesAsksBeforeReplacingTheOpenSetup)
{
    apptest::ISPMFixtureFolder sources;
    const QString open = sources.write(apptest::ISPMFixture::full, QStringLiteral("000_Open.ispm"));
    const QString first = sources.write(apptest::ISPMFixture::full, QStringLiteral("001_Alpha.ispm"));
    const QString second = sources.write(apptest::ISPMFixture::curves, QStringLiteral("002_Bravo.ispm"));
    auto window = openWindow();
    ISPMManager& setups = window->mainView().ispmManager();
    setups.loadFile(open);
    ASSERT_TRUE(setups.document());
    // The order matters: declining first leaves 000_Open.ispm open, so the second round again has
    // it to replace. The other way round, the second alert would name a different setup.
    for (const int answer : {1, 0}) {  // Keep, then Open
        MainHomePageView* page = homePage(*window);
        ASSERT_TRUE(page);
        // The recorder keeps the calls of both rounds, so each round compares with its own
        // starting count and must add exactly one alert.
        const std::size_t alertsBefore = services.callsOf(RecordingApplicationServices::CallKind::alert).size();
        services.openPanelAnswers.push_back({first, second});
        services.alertAnswers.push_back(answer);
        page->importButton()->click();
        homePageSpin([&] { return !window->mainView().libraryManager().isScanning(); });
        homePageSettle();
        const auto alerts = services.callsOf(RecordingApplicationServices::CallKind::alert);
        ASSERT_EQ(alerts.size(), alertsBefore + 1);
        // Only the start of the name is checked, since the library stores its copy under a
        // versioned name.
        EXPECT_TRUE(alerts.back().alert.message.startsWith(QStringLiteral("Open \u201C002_Bravo")))
            << alerts.back().alert.message.toStdString();
        EXPECT_TRUE(alerts.back().alert.informativeText.contains(QStringLiteral("closes \u201C000_Open.ispm\u201D")))
            << alerts.back().alert.informativeText.toStdString();
        const QString shown = QFileInfo(setups.document()->sourceURL().toLocalFile()).fileName();
        if (answer == 1) EXPECT_EQ(shown, QStringLiteral("000_Open.ispm")) << "kept";
        else EXPECT_TRUE(shown.startsWith(QStringLiteral("002_Bravo"))) << shown.toStdString();
    }
}

TEST_F(MainHomePageTest, RealLogsOpenFromTheListAndAFailedReadLeavesItUsable)
{
    const QStringList logs{homePageRealLog(QStringLiteral("tlm/POST_429.TLM")),
                           homePageRealLog(QStringLiteral("tlm/POST_610.TLM")),
                           homePageRealLog(QStringLiteral("tlm/GPS-Sample.TLM")),
                           homePageRealLog(QStringLiteral("frsky/Flik-Wing-2025-04-12-134607.csv"))};
    // Asked for all four before anything is copied: one missing log skips the test instead of
    // failing it.
    for (const QString& log : logs) {
        if (!QFileInfo::exists(log)) GTEST_SKIP() << "real logs not available";
    }
    const QString telemetry = homeLibraryFolder(QStringLiteral("UserImports/Telemetry"));
    // Works on copies in the library, so the shared logs stay untouched.
    for (const QString& log : logs) ASSERT_TRUE(QFile::copy(log, telemetry + QLatin1Char('/') + QFileInfo(log).fileName()));
    // With no header to name a model, this log is listed under its file name, which is how it is
    // chosen further down.
    homeWriteBytes(telemetry + QStringLiteral("/POST_999.TLM"), QByteArray());  // an empty log
    homeWriteSetup(QStringLiteral("001_Cub.ispm"));
    auto window = openWindow();
    MainView& view = window->mainView();
    // A log is listed under the model its header names, not its file name.
    EXPECT_FALSE(modelNamed(view.libraryManager().models(), QStringLiteral("POST_429")));
    const std::optional<LibraryModel> post = modelNamed(view.libraryManager().models(), QStringLiteral("Toledo Special"));
    ASSERT_TRUE(post);
    view.navigation().setSelectedModelName(QStringLiteral("Toledo Special"));
    MainHomePageView* page = homePage(*window);
    ASSERT_TRUE(page && page->fileList());
    ModelFileListView* list = page->fileList();
    // Exactly one row, so index 0 below is certain to be POST_429.TLM.
    ASSERT_EQ(list->telemetryRows()->rowCount(), 1);
    list->telemetryList()->clicked(list->telemetryRows()->index(0));
    // Waits for the read to end as well as for the parsed state, so the test does not navigate
    // while the log is still being read.
    EXPECT_TRUE(homePageSpin([&] { return view.viewModel().log().isParsed() && !view.viewModel().log().isReadRunning(); }, 60000));
    EXPECT_EQ(view.viewModel().log().selectedFileURL(), telemetry + QStringLiteral("/POST_429.TLM"));
    // The opened log shows its Telemetry Home; back Home the row is the open one.
    EXPECT_EQ(view.navigation().selection().page, NavigationPage::telemetry);
    EXPECT_EQ(view.navigation().selection().telemetryPage, TelemetryPage::home);
    // Navigating away and back can replace the page, so the captured pointer is fetched anew. A
    // list pointer taken earlier has to be renewed by the caller.
    const auto backHome = [&] {
        view.navigation().navigate({.page = NavigationPage::home});
        homePageSettle();
        page = homePage(*window);
    };
    backHome();
    ASSERT_TRUE(page && page->fileList());
    list = page->fileList();
    EXPECT_TRUE(list->telemetryRows()->fileRow(0).isActive);
    homePageSpin([&] { return !page->isCrossFading(); }, 5000);
    EXPECT_TRUE(window->grab().save(homePageShotPath(QStringLiteral("home-model-open-log.png"))));

    // A log that cannot be read: the view model's alert; its OK drops the
    // model choice (no log is open), and the model's list works again when
    // chosen anew.
    view.navigation().setSelectedModelName(QStringLiteral("POST_999"));
    ASSERT_TRUE(page->fileList());
    page->fileList()->telemetryList()->clicked(page->fileList()->telemetryRows()->index(0));
    EXPECT_TRUE(homePageSpin(
        [&] { return !services.callsOf(RecordingApplicationServices::CallKind::alert).empty(); }, 30000));
    const auto alerts = services.callsOf(RecordingApplicationServices::CallKind::alert);
    ASSERT_FALSE(alerts.empty());
    // The first alert recorded is the one checked, so the log opened earlier must not have raised
    // any.
    EXPECT_EQ(alerts.front().alert.message, QStringLiteral("Error"));
    // The alert names the file that could not be read.
    EXPECT_EQ(alerts.front().alert.informativeText, QStringLiteral("\u201CPOST_999.TLM\u201D could not be read: File is empty"));
    // Lets the work that follows the alert's answer run before the page and the model choice are
    // examined.
    homePageSettle();
    backHome();
    ASSERT_TRUE(page);
    EXPECT_FALSE(view.navigation().selectedModelName());
    EXPECT_FALSE(page->fileList());
    // No copied file bears this name, so it too comes from the content of a log. Choosing it shows
    // that the failed read has not blocked later ones.
    view.navigation().setSelectedModelName(QStringLiteral("Macchiato"));
    ASSERT_TRUE(page->fileList());
    page->fileList()->telemetryList()->clicked(page->fileList()->telemetryRows()->index(0));
    EXPECT_TRUE(homePageSpin([&] { return view.viewModel().log().isParsed(); }, 60000));
    backHome();
    ASSERT_TRUE(page && page->fileList());
    EXPECT_TRUE(page->fileList()->telemetryRows()->fileRow(0).isActive);
}

}  // namespace
}  // namespace veltrana::app
