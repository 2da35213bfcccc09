/*
 * Drives the settings pages for grid columns, map colours, model parameters, flight detection and
 * FrSky mappings, and checks both what the widgets show and what reaches the JSON files. Some
 * tests build a page directly on a TelemetryViewModel; others go through MainView or MainWindow,
 * where leaving the page or quitting is what brings about the save. The helpers open a log in a
 * temporary folder, let Qt's event queue run dry and read the files back. Signals that Qt emits
 * for user input, such as textEdited and activated, are emitted by hand, because setting a text or
 * an index from code does not raise them. Where a section is left to another level, the file is
 * expected to hold {"_inherit": true} in its place.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>

#include "FlightDetectionSettingsView.hpp"
#include "FrSkySettingsView.hpp"
#include "GridSettingsView.hpp"
#include "MainView.hpp"
#include "MainWindow.hpp"
#include "MapSettingsView.hpp"
#include "ModelParametersSettingsView.hpp"
#include "OrderedRowsList.hpp"
#include "ServoSettingsPage.hpp"
#include "SettingsPageView.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "support/AppTestEnvironment.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {
namespace {

// Runs the work that pages put off until the event loop. Tests call it after an edit or a
// navigation, before they look up rows or pages again.
void dataPagesSettle()
{
    QApplication::processEvents();
    // processEvents() does not deliver deleteLater() requests made outside a running event loop,
    // so they are sent explicitly. The second processEvents() then handles whatever the deletions
    // posted.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// grab() renders the widget into a pixmap, so the picture needs no real screen. The result of
// saving is not checked: the images are for people to look at, and no test depends on them.
void dataPagesScreenshot(QWidget& widget, const QString& name)
{
    QDir().mkpath(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots"));
    widget.grab().save(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots/") + name);
}

// A file that is missing or does not parse gives a null value instead of an exception, and
// contains() is false for every key of a null value.
OrderedJson dataPagesReadJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    try {
        return OrderedJson::parse(file.readAll().toStdString());
    } catch (const std::exception&) {
        return {};
    }
}

// Returns void because ASSERT_TRUE needs that. A failed open marks the test as failed but ends
// just this helper, and the caller carries on. The text is flushed when the QFile is destroyed on
// return, so it can be read back straight afterwards.
void dataPagesWrite(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// An open log: its per-log file in a working folder, model "Glider".
struct DataPagesLog {
    // Removes the folder and the files in it when the log goes out of scope, so file() has to be
    // called while this object is alive.
    QTemporaryDir dir;
    QString tcf;

    // The text defaults to a file with a version and no sections, so a section found later was
    // written by the code under test. Pass other text to start with sections in place.
    void open(TelemetryViewModel& model, const QByteArray& text = R"({"version": "1.0"})")
    {
        tcf = dir.filePath(QStringLiteral("flight.json"));
        // The file is on disk before its path is given to the configuration or the levels, so code
        // that reads it in response finds this text.
        dataPagesWrite(tcf, text);
        model.log().setWorkingDirectory(dir.path());
        model.levels().hierarchicalConfig().setTcfURL(tcf);
        // Gives the Current Model level a file to write to; the model page test expects its path
        // to end in Models/Glider.mcf.json.
        model.levels().hierarchicalConfig().ensureMCFExists(QStringLiteral("Glider"));
        // Lets every log category through, since tests search the console output for the
        // "[Hierarchy]" lines that tell which level a save went to.
        model.consoleLogger()->setConsoleFilter([](LogCategory) { return true; });
        model.levels().setTcfFileURL(tcf);
    }
    OrderedJson file() const { return dataPagesReadJson(tcf); }
};

// Builds a column whose id and system name are sensor and field joined by a dot: "GPS_LOC" and
// "altitude" give "GPS_LOC.altitude". The display name starts out equal to the field name, which
// the grid treats as having no friendly name.
GridColumnSpec dataPagesColumn(const char* sensor, const char* field, bool enabled)
{
    GridColumnSpec column;
    column.sensorName = QString::fromLatin1(sensor);
    column.fieldName = QString::fromLatin1(field);
    column.id = column.sensorName + QLatin1Char('.') + column.fieldName;
    column.systemName = column.id;
    column.displayName = column.fieldName;
    column.enabled = enabled;
    return column;
}

// Puts order and state into one comparable list: each id in the model's order, with "+" for
// enabled and "-" for disabled, as in "MM.c+".
QStringList dataPagesIds(const TelemetryViewModel& model)
{
    QStringList ids;
    for (const GridColumnSpec& column : model.pageSettings().gridDisplayColumns()) ids << column.id + (column.enabled ? "+" : "-");
    return ids;
}

TEST(GridSettingsPageTest, UncheckingTheOnlyEnabledColumnAndCheckingItAgain)
{
    TelemetryViewModel model;
    model.pageSettings().setGridDisplayColumns({dataPagesColumn("ZZ", "a", true), dataPagesColumn("AA", "b", false),
                                 dataPagesColumn("MM", "c", false)});
    GridSettingsView page(model);
    EXPECT_EQ(page.list()->sectionTitles(), (QStringList{"Enabled (1)", "Disabled (2)"}));

    // The only enabled column goes, so the Enabled heading is expected to disappear altogether and
    // not to stay as "Enabled (0)".
    page.list()->enabledSection()->child(0)->setCheckState(0, Qt::Unchecked);
    dataPagesSettle();
    EXPECT_EQ(page.list()->sectionTitles(), (QStringList{"Disabled (3)"}));
    EXPECT_EQ(dataPagesIds(model), (QStringList{"AA.b-", "MM.c-", "ZZ.a-"}));

    // Rows are now AA.b, MM.c, ZZ.a, so child 1 is MM.c. Once it has moved up, ZZ.a takes its
    // place as child 1, which is why the same index is checked twice. The row is fetched anew
    // after settling because the list may have been rebuilt.
    page.list()->disabledSection()->child(1)->setCheckState(0, Qt::Checked);
    dataPagesSettle();
    page.list()->disabledSection()->child(1)->setCheckState(0, Qt::Checked);
    dataPagesSettle();
    EXPECT_EQ(dataPagesIds(model), (QStringList{"MM.c+", "ZZ.a+", "AA.b-"})) << "each joins the end of Enabled";
    EXPECT_EQ(page.list()->sectionTitles(), (QStringList{"Enabled (2)", "Disabled (1)"}));
}

TEST(GridSettingsPageTest, DroppingBelowTheLastEnabledRowAndTypingANameKeepTheList)
{
    TelemetryViewModel model;
    model.pageSettings().setGridDisplayColumns({dataPagesColumn("A", "x", true), dataPagesColumn("B", "x", true),
                                 dataPagesColumn("C", "x", true), dataPagesColumn("D", "x", false),
                                 dataPagesColumn("E", "x", false)});
    GridSettingsView page(model);
    // The target counts rows as they stood before the move: 3 is the gap after C, at the end of
    // the enabled rows. Taking A out and putting it there gives B, C, A, and A stays enabled
    // although D comes right after the gap.
    emit page.list()->moved({0}, 3);
    dataPagesSettle();
    EXPECT_EQ(dataPagesIds(model), (QStringList{"B.x+", "C.x+", "A.x+", "D.x-", "E.x-"}));

    QLineEdit* field = page.displayNameField(QStringLiteral("C.x"));
    ASSERT_NE(field, nullptr);
    field->setText(QString());
    // setText() raises textChanged but not textEdited, so the keystroke has to be announced by
    // hand.
    emit field->textEdited(QString());
    EXPECT_EQ(page.displayNameField(QStringLiteral("C.x")), field) << "a keystroke does not rebuild the list";
    // Index 1 is C.x, because A.x has moved behind it. The name is stored as empty and does not
    // fall back to the field name.
    EXPECT_EQ(model.pageSettings().gridDisplayColumns()[1].displayName, QString());

    // No friendly name: an empty cell, not the internal name.
    EXPECT_EQ(page.list()->enabledSection()->child(0)->text(1), QString());
    // Child 0 is B.x since the move, and its third cell holds the sensor name.
    EXPECT_EQ(page.list()->enabledSection()->child(0)->text(2), QStringLiteral("B"));
}

TEST(GridSettingsPageTest, LeavingAtCurrentFileWritesTheColumnsAndNamesAndWithoutALogNothing)
{
    apptest::RecordingApplicationServices services;
    MainView view(services);
    view.navigation().navigate({.page = NavigationPage::settings, .settingsPage = SettingsPage::grid});
    auto* host = qobject_cast<SettingsPageView*>(view.currentPage());
    ASSERT_NE(host, nullptr);
    auto* empty = qobject_cast<GridSettingsView*>(host->page());
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->list()->sectionTitles().isEmpty());
    // Leaves the page with no log open. Giving just settingsPage moves within the settings
    // section, so the same host stays in use for the rest of the test.
    view.navigation().navigate({.settingsPage = SettingsPage::map});
    dataPagesSettle();
    EXPECT_FALSE(view.viewModel().consoleLogger()->output().contains(QStringLiteral("saveGridDisplay")));

    DataPagesLog log;
    // The log is opened while the map page is shown, so the grid page visited next is entered with
    // a log and its columns in place.
    log.open(view.viewModel());
    view.viewModel().pageSettings().setGridDisplayColumns({dataPagesColumn("GPS_LOC", "altitude", true),
                                            dataPagesColumn("RPM", "rpm", false)});
    view.navigation().navigate({.settingsPage = SettingsPage::grid});
    dataPagesSettle();
    auto* page = qobject_cast<GridSettingsView*>(host->page());
    ASSERT_NE(page, nullptr);
    QLineEdit* field = page->displayNameField(QStringLiteral("GPS_LOC.altitude"));
    field->clear();
    emit field->textEdited(QString());
    view.navigation().navigate({.settingsPage = SettingsPage::map});
    dataPagesSettle();

    const OrderedJson file = log.file();
    ASSERT_TRUE(file.contains("gridDisplay"));
    ASSERT_TRUE(file.contains("userNames"));
    // A name that was cleared is kept as an empty string. The entry is not dropped, so the cleared
    // name can be told from one that was never set.
    EXPECT_EQ(file["userNames"]["GPS_LOC.altitude"], "");
    EXPECT_TRUE(view.viewModel().consoleLogger()->output().contains(
        QStringLiteral("[Hierarchy] saveGridDisplay \u2192 Current File")));
}

// Samples the middle row at a fraction of the width, from 0 at the left to 1 at the right, and
// keeps three pixels clear of either end. For a width of 204, 0 gives x = 3, 0.5 gives 101 and 1
// gives 200. The image must be at least 7 pixels wide, because std::clamp needs its lower bound
// not to exceed its upper one.
QRgb dataPagesPixel(const QImage& image, double fraction)
{
    const int x = std::clamp(static_cast<int>(fraction * (image.width() - 1)), 3, image.width() - 4);
    return image.pixel(x, image.height() / 2);
}

// Gives the hue in degrees from 0 to 359, or -1 for a gray, which has no hue. The grayscale checks
// therefore compare red and blue values instead.
int dataPagesHue(QRgb pixel)
{
    return QColor(pixel).hsvHue();
}

TEST(MapSettingsPageTest, RampWellsAndMenuFollowThePalette)
{
    TelemetryViewModel model;
    MapSettingsView page(model);
    page.resize(700, 500);
    // isVisible() is true only for a widget whose window is shown, so the hint can be checked only
    // after this.
    page.show();
    dataPagesSettle();
    QStringList texts;
    for (int i = 0; i < page.paletteMenu()->count(); ++i) texts << page.paletteMenu()->itemText(i);
    EXPECT_EQ(texts, (QStringList{"Blue \u2192 Red", "Green \u2192 Red", "Cyan \u2192 Orange", "Blue \u2192 Green",
                                  "Grayscale", "Custom"}));
    EXPECT_FALSE(page.lowWell()->isEnabled());
    EXPECT_TRUE(page.customHint()->isVisible());
    dataPagesScreenshot(page, QStringLiteral("settings_map_default.png"));

    QImage bar = page.rampBar()->grab().toImage();
    // The default palette runs through the hues from blue at 240 to red at 0, so the middle is
    // green at 120. The tolerance of 8 allows for the sample not lying exactly on the end or the
    // centre.
    EXPECT_NEAR(dataPagesHue(dataPagesPixel(bar, 0)), 240, 8);
    EXPECT_NEAR(dataPagesHue(dataPagesPixel(bar, 0.5)), 120, 8);
    EXPECT_NEAR(dataPagesHue(dataPagesPixel(bar, 1)), 0, 8);

    page.paletteMenu()->setCurrentIndex(4);
    // setCurrentIndex() alone does not raise activated, which is the signal the page acts on.
    // Index 4 is Grayscale in the list checked above.
    emit page.paletteMenu()->activated(4);
    bar = page.rampBar()->grab().toImage();
    const QColor dark(dataPagesPixel(bar, 0));
    // The gray ramp starts at a dark gray, not at black, and ends close to white. Equal red and
    // blue show that the sample has no tint.
    EXPECT_NEAR(dark.red(), 77, 10);
    EXPECT_EQ(dark.red(), dark.blue());
    EXPECT_GE(QColor(dataPagesPixel(bar, 1)).red(), 245);

    // The model is changed directly here, and the page has to follow without being rebuilt: the
    // wells become usable and the hint goes away.
    model.pageSettings().setMapAltitudePalette(AltitudeColorPalette::custom);
    model.pageSettings().setMapAltitudeCustomLowHue(350);
    model.pageSettings().setMapAltitudeCustomHighHue(10);
    EXPECT_TRUE(page.lowWell()->isEnabled());
    EXPECT_FALSE(page.customHint()->isVisible());
    bar = page.rampBar()->grab().toImage();
    // The ramp runs straight between the two numbers and does not take the short way round through
    // 0: halfway from 350 to 10 is (350 + 10) / 2 = 180, a cyan.
    EXPECT_NEAR(dataPagesHue(dataPagesPixel(bar, 0.5)), 180, 8);

    // With both ends at 350 the ramp has no width, and every position has to give the same colour.
    model.pageSettings().setMapAltitudeCustomHighHue(350);
    bar = page.rampBar()->grab().toImage();
    EXPECT_EQ(dataPagesPixel(bar, 0.1), dataPagesPixel(bar, 0.9));

    // A gray has no hue and Qt reports -1 for it, so the well is expected to store 0.
    page.lowWell()->applyPickedColour(QColor(128, 128, 128));
    EXPECT_EQ(model.pageSettings().mapAltitudeCustomLowHue(), 0.0);
    // Of the picked colour just the hue is kept; the low saturation of 40 and the value of 230
    // play no part in what is stored.
    page.highWell()->applyPickedColour(QColor::fromHsv(200, 40, 230));
    EXPECT_NEAR(model.pageSettings().mapAltitudeCustomHighHue(), 200, 0.5);
    dataPagesScreenshot(page, QStringLiteral("settings_map.png"));
}

// A well asks the desktop's colour panel, starting at its hue; the hue of
// the colour chosen is kept, and a cancelled panel changes nothing.
TEST(MapSettingsPageTest, AWellAsksTheColourPanelAndKeepsTheChosenHue)
{
    apptest::RecordingApplicationServices services;
    TelemetryViewModel model;
    model.setApplicationServices(&services);
    model.pageSettings().setMapAltitudePalette(AltitudeColorPalette::custom);
    model.pageSettings().setMapAltitudeCustomLowHue(120);
    MapSettingsView page(model);
    page.show();
    dataPagesSettle();

    // Answers are queued before the click because the well asks for its colour during click()
    // itself, and the result is read directly afterwards.
    services.colorPanelAnswers.push_back(QStringLiteral("#0080ff"));
    page.lowWell()->click();
    const double chosen = model.pageSettings().mapAltitudeCustomLowHue();
    // For #0080ff the hue is 240 - 60 * 128 / 255, or about 209.9 degrees. hsvHueF() gives it as a
    // fraction of the full circle, hence the factor 360.
    EXPECT_NEAR(chosen, QColor(0x00, 0x80, 0xff).hsvHueF() * 360, 0.5);
    services.colorPanelAnswers.push_back(std::nullopt);  // cancelled
    page.lowWell()->click();
    EXPECT_EQ(model.pageSettings().mapAltitudeCustomLowHue(), chosen);
    const auto asked = services.callsOf(apptest::RecordingApplicationServices::CallKind::colorPanel);
    // A cancelled panel still counts as a call, so two are recorded.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].color, QStringLiteral("#00ff00"));  // the pure colour of hue 120
    // The second panel starts from the hue chosen in the first, at full saturation and value, and
    // not from the exact colour that was picked.
    EXPECT_EQ(asked[1].color, QColor::fromHsvF(static_cast<float>(chosen / 360.0), 1, 1).name());
}

TEST(MapSettingsPageTest, LeavingWritesTheCustomPaletteAndAtDefaultsNothing)
{
    apptest::RecordingApplicationServices services;
    MainView view(services);
    DataPagesLog log;
    log.open(view.viewModel());
    view.navigation().navigate({.page = NavigationPage::settings, .settingsPage = SettingsPage::map});
    auto* host = qobject_cast<SettingsPageView*>(view.currentPage());
    auto* page = qobject_cast<MapSettingsView*>(host->page());
    ASSERT_NE(page, nullptr);
    // Index 5 is Custom. The combo box itself is not moved, so the page has to take the palette
    // from the index the signal carries.
    emit page->paletteMenu()->activated(5);
    page->lowWell()->applyPickedColour(QColor::fromHsv(30, 255, 255));
    view.navigation().navigate({.settingsPage = SettingsPage::program});
    dataPagesSettle();
    const OrderedJson section = log.file()["mapSettings"];
    EXPECT_EQ(section["altitudePalette"], "Custom");
    EXPECT_EQ(section["customLowHue"], 30.0);
    // The high end was never touched, and its default of 0 is written along with the edited low
    // end.
    EXPECT_EQ(section["customHighHue"], 0.0);

    // Settings from Defaults are kept at User Preferences when the page is left.
    view.viewModel().levels().setMapSettingsSourceLevel(ConfigLevel::defaultConfig);
    // Visits the page and leaves it with no edit in between. That alone moves the settings to the
    // user preferences file, and the section in the per-log file gives way to the inherit marker.
    view.navigation().navigate({.settingsPage = SettingsPage::map});
    view.navigation().navigate({.settingsPage = SettingsPage::program});
    dataPagesSettle();
    EXPECT_EQ(log.file()["mapSettings"], (OrderedJson{{"_inherit", true}}));
    EXPECT_EQ(dataPagesReadJson(view.viewModel().levels().hierarchicalConfig().ucfURL())["mapSettings"]["altitudePalette"],
              "Custom");
}

// Map settings the per-log file holds as a text, not an object: the page
// says so above the values it took from elsewhere.
TEST(MapSettingsPageTest, AWrongTypedSectionShowsItsNotice)
{
    TelemetryViewModel model;
    DataPagesLog log;
    log.open(model, R"({"version": "1.0", "mapSettings": "Every 5s"})");
    // As the opening of a log does, which this test leaves out.
    model.levels().hierarchicalConfig().setConsoleLogger(model.consoleLogger());
    model.pageSettings().loadHierarchicalMapSettings();
    EXPECT_TRUE(model.consoleLogger()->output().contains(ConsoleLogger::consolePrefix(LogCategory::warning) +
                                                         QStringLiteral("Section 'mapSettings' ignored: ")));

    MapSettingsView page(model);
    page.resize(700, 500);
    page.show();
    dataPagesSettle();
    auto* notice = page.findChild<QLabel*>(QStringLiteral("ignoredSectionNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().startsWith(QStringLiteral("Section 'mapSettings' ignored: "))) << notice->text().toStdString();

    dataPagesWrite(log.tcf, R"({"version": "1.0", "mapSettings": {"pointDensity": "All"}})");
    model.pageSettings().loadHierarchicalMapSettings();
    // A second page is built after the file has been corrected and loaded again. Its notice label
    // still exists, so it can be looked up by name, but it has to be hidden.
    MapSettingsView mended(model);
    mended.show();
    dataPagesSettle();
    EXPECT_FALSE(mended.findChild<QLabel*>(QStringLiteral("ignoredSectionNotice"))->isVisible());
}

TEST(ModelSettingsPageTest, NothingResolvedShowsFiftyAndOnlyAnEditWritesTheModelFile)
{
    apptest::RecordingApplicationServices services;
    MainView view(services);
    DataPagesLog log;
    log.open(view.viewModel());
    view.navigation().navigate({.page = NavigationPage::settings, .settingsPage = SettingsPage::modelParams});
    auto* host = qobject_cast<SettingsPageView*>(view.currentPage());
    auto* page = qobject_cast<ModelParametersSettingsView*>(host->page());
    ASSERT_NE(page, nullptr);
    // With no ESC current resolved the form offers 50, whereas an unknown cell count stays blank.
    // The estimate line is hidden as long as no flying style is chosen.
    EXPECT_EQ(page->field(QStringLiteral("escMaxCurrentText"))->text(), QStringLiteral("50"));
    EXPECT_EQ(page->field(QStringLiteral("cellCountText"))->text(), QString());
    // isVisibleTo() asks whether the line would show if the page did. The view is never shown in
    // this test, so isVisible() would be false in either case.
    EXPECT_FALSE(page->estimateLine()->isVisibleTo(page));

    // A hidden page (a minimised window) saves nothing.
    page->hide();
    page->show();
    EXPECT_FALSE(view.viewModel().consoleLogger()->output().contains(QStringLiteral("updateModelParametersSettings")));

    // Nor does leaving it: the blank form is no edit.
    view.navigation().navigate({.settingsPage = SettingsPage::program});
    dataPagesSettle();
    const QString mcf = view.viewModel().levels().hierarchicalConfig().mcfURL().value();
    EXPECT_TRUE(mcf.endsWith(QStringLiteral("Models/Glider.mcf.json"))) << mcf.toStdString();
    EXPECT_EQ(dataPagesReadJson(mcf)["modelParameters"], (OrderedJson{{"_inherit", true}}));
    EXPECT_FALSE(view.viewModel().consoleLogger()->output().contains(QStringLiteral("updateModelParametersSettings")));

    view.navigation().navigate({.settingsPage = SettingsPage::modelParams});
    // The page is taken from the host again on this visit; the pointer from the first visit must
    // not be used once that page has been left.
    page = qobject_cast<ModelParametersSettingsView*>(host->page());
    ASSERT_NE(page, nullptr);
    QLineEdit* cells = page->field(QStringLiteral("cellCountText"));
    cells->setText(QStringLiteral("6"));
    emit cells->textEdited(QStringLiteral("6"));
    view.navigation().navigate({.settingsPage = SettingsPage::program});
    dataPagesSettle();
    const OrderedJson model = dataPagesReadJson(mcf)["modelParameters"]["defaultModel"];
    // Editing one field saves the form as a whole: the 50 on offer and a pole count of 14 go in
    // beside the 6 cells, while fields left blank are omitted.
    EXPECT_EQ(model, (OrderedJson{{"ESCMaxCurrent", 50.0}, {"batteryCellCount", 6}, {"motorPoles", 14}}));
    // A JSON comparison treats 50 and 50.0 as equal, so the check above would not notice if the
    // current were stored as an integer.
    EXPECT_TRUE(model["ESCMaxCurrent"].is_number_float());
    EXPECT_EQ(log.file()["modelParameters"], (OrderedJson{{"_inherit", true}}));
    EXPECT_TRUE(view.viewModel().consoleLogger()->output().contains(
        QStringLiteral("[Hierarchy] updateModelParametersSettings \u2192 Current Model")));
}

TEST(ModelSettingsPageTest, ReturnAndMenuChoicesSaveAndTheEstimateFollowsTyping)
{
    TelemetryViewModel model;
    DataPagesLog log;
    log.open(model);
    // Makes the per-log file the home of the model parameters, so that saves can be read back
    // through log.file().
    model.levels().setModelParametersSourceLevel(ConfigLevel::tcf);
    ModelParametersSettingsView page(model);
    QLineEdit* cells = page.field(QStringLiteral("cellCountText"));
    cells->setText(QStringLiteral("6"));
    emit cells->textEdited(QStringLiteral("6"));
    EXPECT_FALSE(log.file().contains("modelParameters")) << "typing alone saves nothing";
    emit cells->editingFinished();  // Return, or leaving the field
    EXPECT_EQ(log.file()["modelParameters"]["defaultModel"]["batteryCellCount"], 6);

    page.flyingStyleMenu()->setCurrentIndex(2);
    emit page.flyingStyleMenu()->activated(2);
    // The form still shows 50 A for the ESC. Style 2, "typical", puts the peak at 95% of it, 47.5
    // A, and the average at 35%, 17.5 A.
    EXPECT_EQ(page.estimateLine()->text(), QStringLiteral("Estimated peak: 47.5 A, avg: 17.5 A"));
    EXPECT_EQ(log.file()["modelParameters"]["defaultModel"]["flyingStyle"], "typical");
    QLineEdit* esc = page.field(QStringLiteral("escMaxCurrentText"));
    esc->setText(QStringLiteral("100"));
    emit esc->textEdited(QStringLiteral("100"));
    // The same shares of 100 A. The estimate is refreshed by textEdited, before anything has been
    // saved.
    EXPECT_EQ(page.estimateLine()->text(), QStringLiteral("Estimated peak: 95.0 A, avg: 35.0 A"));

    // The form giving way to the empty state saves what it shows.
    model.levels().setTcfFileURL(std::nullopt);
    EXPECT_FALSE(page.isFormShown());
    EXPECT_EQ(model.levels().resolvedModelParameters()->escMaxCurrent, 100.0);
}

TEST(FlightSettingsPageTest, HintsStepsAndTypedValues)
{
    TelemetryViewModel model;
    DataPagesLog log;
    log.open(model, R"({"version": "1.0", "modelParameters": {"defaultModel": {"ESCMaxCurrent": 50.0}}})");
    ResolvedModelParameters resolved;
    resolved.motorPoles = 12;
    resolved.propDiameter = 12.0;
    model.levels().setResolvedModelParameters(resolved);
    FlightDetectionSettingsView page(model);
    using F = FlightValueField;
    // Thresholds are stored as fractions of the ESC current and shown both ways: 0.20 of 50 A is
    // 10.0 A and 0.50 of it is 25.0 A.
    EXPECT_EQ(page.valueRow(F::escThreshold).trailing->text(), QStringLiteral("(20%) = 10.0A"));
    EXPECT_EQ(page.valueRow(F::escUpperThreshold).trailing->text(), QStringLiteral("(50%) = 25.0A"));
    EXPECT_FALSE(log.file().contains("flightDetection")) << "values equal to the page's defaults are not saved";

    page.valueRow(F::autoTimePadding).up->click();
    OrderedJson file = log.file();
    // One step up from the default of no padding; the model parameters are
    // not the detection section's to write.
    EXPECT_EQ(file["flightDetection"]["autoTimeRange"]["paddingSeconds"], 1.0);
    EXPECT_EQ(file["modelParameters"], (OrderedJson{{"defaultModel", {{"ESCMaxCurrent", 50.0}}}}));

    const QLocale locale;
    QLineEdit* threshold = page.valueRow(F::escThreshold).field;
    // Numbers are typed in the default locale's format, so the test also holds where the decimal
    // mark is a comma.
    threshold->setText(locale.toString(0.29));
    emit threshold->editingFinished();
    // The percentage is cut off, not rounded: 0.29 * 100 comes out just below 29 in floating point
    // and shows as 28. The amperes are worked out from the fraction itself, 0.29 * 50 = 14.5.
    EXPECT_EQ(page.valueRow(F::escThreshold).trailing->text(), QStringLiteral("(28%) = 14.5A"));
    threshold->setText(locale.toString(0.125));
    emit threshold->editingFinished();
    // Rounding concerns the display alone. The field shows 0.125 as 0.13, while the file keeps the
    // full 0.125.
    EXPECT_EQ(threshold->text(), locale.toString(0.13, 'f', 2));
    EXPECT_EQ(log.file()["flightDetection"]["esc"]["takeoffDetection"]["currentThresholdPercent"], 0.125);
    threshold->setText(QStringLiteral("abc"));
    emit threshold->editingFinished();
    // Text that is not a number is dropped and the last valid value stays.
    EXPECT_EQ(page.values().escCurrentThresholdPercent, 0.125);

    // The ESC current is kept with the model parameters, at their level
    // (Current Model), with the other parameters as resolved.
    EXPECT_EQ(page.escMaxCurrentHome()->text(),
              QStringLiteral("Saved with the model parameters, at Current Model, as on Settings \u2192 Model."));
    QLineEdit* current = page.valueRow(F::escMaxCurrent).field;
    current->setText(locale.toString(500));
    emit current->editingFinished();
    const OrderedJson stored =
        dataPagesReadJson(model.levels().hierarchicalConfig().mcfURL().value())["modelParameters"]["defaultModel"];
    // The pole count and propeller diameter come from the resolved parameters set at the start, so
    // saving the current from this page does not lose them. The per-log file gives up its own copy
    // for the inherit marker.
    EXPECT_EQ(stored, (OrderedJson{{"ESCMaxCurrent", 500.0}, {"motorPoles", 12}, {"propDiameter", 12.0}}));
    EXPECT_EQ(log.file()["modelParameters"], (OrderedJson{{"_inherit", true}}));
    model.levels().setModelParametersSourceLevel(ConfigLevel::ucf);
    EXPECT_EQ(page.escMaxCurrentHome()->text(),
              QStringLiteral("Saved with the model parameters, at User Preferences, as on Settings \u2192 Model."));

    // From Defaults a change is kept at User Preferences.
    model.consoleLogger()->clear();
    model.levels().setFlightDetectionSourceLevel(ConfigLevel::defaultConfig);
    page.escToggle()->click();
    EXPECT_FALSE(page.valueRow(F::escMaxCurrent).row->isVisibleTo(&page));
    EXPECT_TRUE(model.consoleLogger()->output().contains(
        QStringLiteral("[Hierarchy] saveFlightDetectionSettings \u2192 User Preferences")));
    EXPECT_EQ(dataPagesReadJson(model.levels().hierarchicalConfig().ucfURL())["flightDetection"]["esc"]["enabled"], false);
    EXPECT_EQ(log.file()["flightDetection"], (OrderedJson{{"_inherit", true}}));
}

TEST(FrSkySettingsPageTest, CountsMappedColumnsAndMapsAndClearsThroughTheMenu)
{
    TelemetryViewModel model;
    DataPagesLog log;
    QStringList columns{QStringLiteral("Date"), QStringLiteral("Time")};
    OrderedJson mappings = OrderedJson::object();
    const char* keys[] = {"gps_latitude", "gps_longitude", "gps_altitude", "gps_course", "gps_hdop", "gps_speed",
                          "gps_distance", "gps_num_satellites", "barometer_altitude", "gps_flags"};
    // Makes Col00 to Col17, of which the first ten get a mapping. With Date and Time that is 20
    // columns and 12 mappings, the numbers the count label is checked against.
    for (int i = 0; i < 18; ++i) {
        const QString column = QStringLiteral("Col%1").arg(i, 2, 10, QLatin1Char('0'));
        columns << column;
        if (i < 10) mappings[column.toStdString()] = keys[i];
    }
    mappings["Date"] = "gps_time_utc";
    mappings["Time"] = "gps_altitude_high";
    OrderedJson tcf{{"version", "1.0"}, {"frSkyColumnMappings", mappings}};
    log.open(model, QByteArray::fromStdString(tcf.dump()));
    FrSkySettingsView empty(model);
    // The mappings are loaded, but no column list has been set yet, so there is nothing to count
    // against and the label stays hidden.
    EXPECT_FALSE(empty.countLabel()->isVisibleTo(&empty));

    model.pageSettings().setFrSkyAllColumns(columns);
    FrSkySettingsView page(model);
    page.resize(1100, 700);
    page.show();
    dataPagesSettle();
    EXPECT_EQ(page.countLabel()->text(), QStringLiteral("12 of 20 columns mapped"));

    // Menus: only the "Veltrana Name" cell, never a date/time row.
    EXPECT_EQ(page.makeMappingMenu(0, FrSkyMappingTableModel::veltranaName, &page), nullptr);
    int unmatchedLine = -1;
    for (int i = 0; i < static_cast<int>(page.tableModel()->lines().size()); ++i) {
        // rowAt() can give null, as not every line of the table is a column row, so the result is
        // tested before use. Col15 lies beyond the ten mapped columns and starts out unmapped.
        const FrSkyCSVMappingRow* row = page.tableModel()->rowAt(i);
        if (row && row->frSkyColumn == QStringLiteral("Col15")) unmatchedLine = i;
    }
    ASSERT_GE(unmatchedLine, 0);
    EXPECT_EQ(page.makeMappingMenu(unmatchedLine, FrSkyMappingTableModel::description, &page), nullptr);
    // The menu has the page as its parent and is also owned by this pointer. That works because
    // the pointer is declared after the page and so deletes the menu first, which takes it off the
    // page's list of children.
    std::unique_ptr<QMenu> menu(page.makeMappingMenu(unmatchedLine, FrSkyMappingTableModel::veltranaName, &page));
    ASSERT_NE(menu, nullptr);
    QAction* parameter = nullptr;
    for (QAction* action : menu->actions()) {
        // The parameters sit in submenus, so top-level entries without one are skipped.
        if (!action->menu()) continue;
        for (QAction* item : action->menu()->actions()) {
            if (item->text() == QStringLiteral("gps_speed")) parameter = item;
        }
    }
    ASSERT_NE(parameter, nullptr);
    parameter->trigger();
    // A choice in the menu is written at once, without leaving the page. Col05 already maps to
    // gps_speed, and the count still rises from 12 to 13, so two columns may share a parameter.
    EXPECT_EQ(log.file()["frSkyColumnMappings"]["Col15"], "gps_speed");
    EXPECT_TRUE(model.consoleLogger()->output().contains(QStringLiteral("Updated FrSky mapping: Col15 -> gps_speed")));
    EXPECT_EQ(page.countLabel()->text(), QStringLiteral("13 of 20 columns mapped"));

    dataPagesScreenshot(page, QStringLiteral("settings_frsky.png"));
    // The mapped column has moved into another group.
    for (int i = 0; i < static_cast<int>(page.tableModel()->lines().size()); ++i) {
        const FrSkyCSVMappingRow* row = page.tableModel()->rowAt(i);
        if (row && row->frSkyColumn == QStringLiteral("Col15")) unmatchedLine = i;
    }
    menu.reset(page.makeMappingMenu(unmatchedLine, FrSkyMappingTableModel::veltranaName, &page));
    EXPECT_EQ(menu->actions().back()->text(), QStringLiteral("Clear Mapping"));
    menu->actions().back()->trigger();
    // Clearing stores an empty string and keeps the key. The count treats such an entry as not
    // mapped and goes back to 12.
    EXPECT_EQ(log.file()["frSkyColumnMappings"]["Col15"], "");
    EXPECT_TRUE(model.consoleLogger()->output().contains(QStringLiteral("Cleared FrSky mapping for column: Col15")));
    EXPECT_EQ(page.countLabel()->text(), QStringLiteral("12 of 20 columns mapped"));
}

// File → Quit (Ctrl+Q), which closes the window.
void dataPagesQuit(MainWindow& window)
{
    for (QAction* menu : window.menuBar()->actions()) {
        if (!menu->menu()) continue;
        for (QAction* action : menu->menu()->actions()) {
            // The item is found by its exact text, in the menus directly under the menu bar.
            // Renaming it makes the helper report a failure instead of silently leaving the window
            // open.
            if (action->text() == QStringLiteral("Quit")) {
                action->trigger();
                return;
            }
        }
    }
    ADD_FAILURE() << "no Quit item";
}

// An edit made on the Grid or Map settings page just before quitting is in
// the per-log file once the window has gone, as leaving the page keeps it.
TEST(SettingsQuitTest, AGridNameOrAMapPaletteChosenJustBeforeQuittingIsInTheFile)
{
    // One page to try: edit changes something on it as a user would, and check looks for the
    // result in the per-log file. Both return void, so an ASSERT inside ends just that function
    // and not the whole test.
    struct Case {
        SettingsPage page;
        std::function<void(SettingsPageView&)> edit;
        std::function<void(const OrderedJson&)> check;
    };
    const Case cases[] = {
        {SettingsPage::grid,
         [](SettingsPageView& host) {
             auto* page = qobject_cast<GridSettingsView*>(host.page());
             ASSERT_NE(page, nullptr);
             QLineEdit* field = page->displayNameField(QStringLiteral("GPS_LOC.altitude"));
             ASSERT_NE(field, nullptr);
             field->setText(QStringLiteral("Height"));
             emit field->textEdited(field->text());
         },
         [](const OrderedJson& file) {
             ASSERT_TRUE(file.contains("userNames"));
             EXPECT_EQ(file["userNames"]["GPS_LOC.altitude"], "Height");
         }},
        {SettingsPage::map,
         [](SettingsPageView& host) {
             auto* page = qobject_cast<MapSettingsView*>(host.page());
             ASSERT_NE(page, nullptr);
             emit page->paletteMenu()->activated(4);
         },
         [](const OrderedJson& file) {
             ASSERT_TRUE(file.contains("mapSettings"));
             EXPECT_EQ(file["mapSettings"]["altitudePalette"], "Grayscale");
         }},
    };
    for (const Case& c : cases) {
        // Adds the page's name to failure messages, since both cases run through the same lines.
        SCOPED_TRACE(pageText(c.page).toStdString());
        apptest::RecordingApplicationServices services;
        // Declared outside the inner block so that the folder outlives the window. The file is
        // then read after the window has been destroyed, when a save made during closing is
        // finished.
        DataPagesLog log;
        {
            MainWindow window(services);
            TelemetryViewModel& model = window.mainView().viewModel();
            log.open(model);
            model.pageSettings().setGridDisplayColumns({dataPagesColumn("GPS_LOC", "altitude", true)});
            window.mainView().navigation().navigate({.page = NavigationPage::settings, .settingsPage = c.page});
            // The window has to be visible first; otherwise the isVisible() check after quitting
            // would prove nothing.
            window.show();
            dataPagesSettle();
            auto* host = qobject_cast<SettingsPageView*>(window.mainView().currentPage());
            ASSERT_NE(host, nullptr);
            c.edit(*host);
            // Shows that the edit is still unsaved at this point, so what check finds later was
            // written by quitting.
            EXPECT_FALSE(log.file().contains(c.page == SettingsPage::grid ? "userNames" : "mapSettings"))
                << "nothing is written while the page is shown";
            dataPagesQuit(window);
            EXPECT_FALSE(window.isVisible());
        }
        c.check(log.file());
    }
}

// Covers both ways in: opening the settings section directly at Channels, and coming back to it
// from another settings page.
TEST(DataSettingsHostTest, OpeningTheSectionAtChannelsShowsTheChannelRowsPage)
{
    apptest::RecordingApplicationServices services;
    MainView view(services);
    view.navigation().navigate({.page = NavigationPage::settings, .settingsPage = SettingsPage::channels});
    auto* host = qobject_cast<SettingsPageView*>(view.currentPage());
    ASSERT_NE(host, nullptr);
    EXPECT_NE(qobject_cast<ServoSettingsPage*>(host->page()), nullptr);
    view.navigation().navigate({.settingsPage = SettingsPage::grid});
    view.navigation().navigate({.settingsPage = SettingsPage::channels});
    EXPECT_NE(qobject_cast<ServoSettingsPage*>(host->page()), nullptr);
}

// Takes pictures of three pages filled with sample values. Fixed sizes keep the pictures
// comparable from run to run, and settling before each one lets the layout finish.
TEST(DataSettingsScreenshots, GridModelAndFlightPages)
{
    TelemetryViewModel model;
    DataPagesLog log;
    log.open(model);
    model.pageSettings().setGridDisplayColumns({dataPagesColumn("GPS_LOC", "altitude", true), dataPagesColumn("RPM", "rpm", true),
                                 dataPagesColumn("FP_MAH", "current", true), dataPagesColumn("ESC", "temperature", false),
                                 dataPagesColumn("VARIO_ALTIMETER", "altitude", false)});
    GridSettingsView grid(model);
    grid.resize(1000, 420);
    grid.show();
    dataPagesSettle();
    dataPagesScreenshot(grid, QStringLiteral("settings_grid.png"));

    ResolvedModelParameters parameters;
    parameters.escMaxCurrent = 52.6;
    parameters.batteryCellCount = 6;
    parameters.batteryCapacityMAh = 3200;
    parameters.flyingStyle = QStringLiteral("typical");
    model.levels().setResolvedModelParameters(parameters);
    ModelParametersSettingsView modelPage(model);
    modelPage.resize(1000, 1100);
    modelPage.show();
    dataPagesSettle();
    // A current with a fraction is shown with its decimal, where the whole number 50 appears
    // without one.
    EXPECT_EQ(modelPage.field(QStringLiteral("escMaxCurrentText"))->text(), QStringLiteral("52.6"));
    dataPagesScreenshot(modelPage, QStringLiteral("settings_model.png"));

    FlightDetectionSettingsView flight(model);
    flight.resize(1000, 1000);
    flight.show();
    dataPagesSettle();
    dataPagesScreenshot(flight, QStringLiteral("settings_flight.png"));
}

}  // namespace
}  // namespace veltrana::app
