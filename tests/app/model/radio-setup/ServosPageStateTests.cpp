/*
 * Checks how raw servo entries become the channel table, its CSV text and its export. Row
 * definitions read a cell out of one servo's JSON, the page state selects which servos are
 * displayed, and the same selection and row list then go to both the table and the CSV builder.
 * The export tests pass ready CSV text through a recorder in place of the desktop: its scripted
 * answers decide what a panel returns, and its call list shows what was requested. That list keeps
 * growing during a test, so later counts include earlier calls.
 */
#include "model/radio-setup/ServoRowConfig.hpp"
#include "model/radio-setup/ServosPageState.hpp"

#include "model/logging/ConsoleLogger.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "support/ISPMFixtures.hpp"
#include "support/RecordingApplicationServices.hpp"

#include "Core/Support/AtomicFileWriter.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace veltrana::app {
namespace {

using apptest::ISPMFixture;
using J = apptest::ISPMFixtureJson;
using Recorder = apptest::RecordingApplicationServices;

// Finds the row by id and runs its own extraction, so the tests cover the row definitions without
// building a table. The index is zero-based and matters where a cell's text depends on the
// channel's position.
QString servoCell(const QString& rowId, const J& servo, std::int64_t index = 0, const J& raw = J::object())
{
    for (const ServoRowDef& def : ServoRowDef::allRows()) {
        if (def.id == rowId) return def.extract(servo, index, raw);
    }
    // An unknown id is reported as a failure but does not stop the test. The empty text returned
    // afterwards could otherwise pass for a real result, since one case below expects an empty
    // cell.
    ADD_FAILURE() << "no row " << rowId.toStdString();
    return {};
}

// Returns the raw bytes, so a byte order mark or a changed line ending would show in a comparison.
// A file that cannot be opened gives the same empty array as an empty file, so compare with
// non-empty text.
QByteArray servoReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ServoRowDef, CellRules)
{
    struct Case {
        const char* row;
        J servo;
        const char* text;
    };
    const char* dash = "\u2014";
    // Blank names count as missing and fall back: two spaces in the short name with function 2
    // give "AIL". A source of 0 changes that fallback, so function 9 reads "Ch 9", while source
    // 195 supplies the gear names. Names are trimmed, but plain values such as Speed keep their
    // spaces. Null, arrays and absent plain values show the dash, whereas a servo without any name
    // gives empty text. A dotted row id reaches into a nested object, and gives the dash when the
    // outer value is an array.
    const std::vector<Case> cases{
        {"NameShort", J{{"NameShort", "  "}, {"NameLong", ""}, {"Name", 2}}, "AIL"},
        {"NameLong", J{{"NameShort", "  "}, {"NameLong", ""}, {"Name", 2}}, "Aileron"},
        {"NameLong", J{{"NameLong", " Left flap "}}, "Left flap"},
        {"NameLong", J{{"Name", 9}, {"SourceId", 0}}, "Ch 9"},
        {"NameShort", J{{"Name", 9}, {"SourceId", 0}}, "Ch 9"},
        {"NameLong", J{{"Name", 9}, {"SourceId", 195}}, "Gear System"},
        {"NameShort", J{{"Name", 9}, {"SourceId", 195}}, "GEA"},
        {"NameLong", J{{"Name", 60}}, "Function 60"},
        {"NameLong", J::object(), ""},
        {"SubTrim", J{{"SubTrim", -100}}, "-100"},
        {"Speed", J{{"Speed", " fast "}}, " fast "},
        {"Speed", J{{"Speed", J::array({1})}}, dash},
        {"Speed", J{{"Speed", nullptr}}, dash},
        {"Speed", J::object(), dash},
        {"Name", J{{"Name", 37}}, "Flap"},
        {"Name", J{{"Name", "Custom"}}, "Custom"},
        {"Name", J{{"Name", true}}, dash},
        {"SourceId", J{{"SourceId", "manual"}}, "manual"},
        {"SourceId", J{{"SourceId", 0}}, "None"},
        {"SourceId", J::object(), dash},
        {"Balance.Points", J{{"Balance", J{{"Points", J::array({3})}, {"CurveMode", 2}}}}, dash},
        {"Balance.CurveMode", J{{"Balance", J{{"Points", J::array({3})}, {"CurveMode", 2}}}}, "2"},
        {"Balance.Points", J{{"Balance", J::array({1, 2})}}, dash},
        {"Balance.Points", J{{"Balance", J{{"Points", "5"}}}}, dash},
    };
    // Streams the row id and the servo JSON on a mismatch, because the cases share one assertion.
    for (const Case& c : cases) EXPECT_EQ(servoCell(c.row, c.servo), QString::fromUtf8(c.text)) << c.row << c.servo;
}

TEST(ServoRowDef, FactorySettings)
{
    // The index is zero-based and the factory function is the channel number, so function 3 is the
    // default at index 2 and function 4 in the last case below is a change.
    EXPECT_TRUE(ServoRowDef::isDefault(J{{"Name", 3}}, 2));
    // A name of white space and a source of 0 carry no setting, so their presence alone does not
    // make a channel count as changed.
    EXPECT_TRUE(ServoRowDef::isDefault(J{{"Name", 3}, {"NameShort", " \t"}, {"SourceId", 0}}, 2));
    // These servos depart from the factory state in one field apiece, so a field dropped from the
    // comparison makes its own case fail.
    for (const J& changed : {J{{"Name", 3}, {"Reverse", 1}}, J{{"Name", 3}, {"SubTrim", -20}},
                             J{{"Name", 3}, {"NameLong", "Flap"}}, J{{"Name", 3}, {"SourceId", 195}}, J{{"Name", 4}}}) {
        EXPECT_FALSE(ServoRowDef::isDefault(changed, 2)) << changed;
    }
}

TEST(ServosPageState, SmallFixtureCounterColumnsAndCsvByteForByte)
{
    const auto document = apptest::ispmFixtureDocument(ISPMFixture::channelsSmall);
    const auto servos = ServosPageState::servos(document.get());
    ASSERT_EQ(servos.size(), 3u);
    EXPECT_EQ(ServosPageState::counterText(servos), "1 of 3 channels active");
    // With false, the channels that are not active are left out; with true, all three come back,
    // as checked further down.
    const auto displayed = ServosPageState::displayedServos(servos, false);
    ASSERT_EQ(displayed.size(), 1u);
    const auto rows = ServoRowConfig().activeRowDefs();
    const ServoTableState table = ServosPageState::table(displayed, rows, document->rawJSON());
    // The servo keeps its place in the file: it is the sole column shown, yet it is headed "Ch 2"
    // because it is the second channel. Numbering by column would give "Ch 1".
    EXPECT_EQ(table.columnHeaders, QStringList({"Ch 2\nAIL"}));
    EXPECT_EQ(table.rowLabels.size(), 20);
    // The flag is false for a cell with a real value and true for one that shows the dash in place
    // of a missing value.
    EXPECT_EQ(table.cells[0][0], (ServoTableCell{"Aileron", false}));
    EXPECT_EQ(ServosPageState::displayedServos(servos, true).size(), 3u);
    EXPECT_EQ(ServosPageState::counterText(servos), "1 of 3 channels active");

    // The CSV header holds just the channel number, without the name line that the table header
    // adds. A line break inside a header cell would also upset the newline count below.
    const QString csv = ServosPageState::buildCSV(displayed, rows, document->rawJSON());
    const QString expected = QStringLiteral(
        "\"Property\",\"Ch 2\"\n\"Name (Long)\",\"Aileron\"\n\"Name (Short)\",\"AIL\"\n\"Source\",\"\u2014\"\n"
        "\"Condition ID\",\"\u2014\"\n\"Active Positions\",\"\u2014\"\n\"Speed\",\"\u2014\"\n"
        "\"Speed Down\",\"\u2014\"\n\"Sub Trim\",\"\u2014\"\n\"Inh Position\",\"\u2014\"\n"
        "\"Travel Limit High\",\"\u2014\"\n\"Travel Limit Low\",\"\u2014\"\n\"Reverse\",\"1\"\n"
        "\"Function\",\"Aileron\"\n\"Abs Limit High\",\"\u2014\"\n\"Abs Limit Low\",\"\u2014\"\n"
        "\"V Source\",\"\u2014\"\n\"Trim ID\",\"\u2014\"\n\"Use Manual Name\",\"\u2014\"\n"
        "\"Balance Points\",\"\u2014\"\n\"Balance Curve Mode\",\"\u2014\"");
    EXPECT_EQ(csv, expected);
    // One header and 20 property rows make 21 lines, joined by 20 breaks, so the text does not end
    // with a newline.
    EXPECT_EQ(csv.count('\n'), 20);
    EXPECT_EQ(ServosPageState::exportFileName(*document), "MyModel.ispm_channels.csv");
}

TEST(ServosPageState, ChannelFixtureHeadersAndMissingCells)
{
    const auto document = apptest::ispmFixtureDocument(ISPMFixture::channels);
    const auto servos = ServosPageState::servos(document.get());
    EXPECT_EQ(ServosPageState::counterText(servos), "3 of 6 channels active");
    const auto displayed = ServosPageState::displayedServos(servos, true);
    const ServoTableState table = ServosPageState::table(
        displayed, {ServoRowDef::allRows()[0], ServoRowDef::allRows()[18]}, document->rawJSON());
    // A channel without a usable name repeats its number on the second header line, as in "Ch
    // 6\nCh 6".
    EXPECT_EQ(table.columnHeaders,
              QStringList({"Ch 1\nTHR", "Ch 2\nAIL", "Ch 3\nELE", "Ch 4\nFLP", "Ch 5\nGEA", "Ch 6\nCh 6"}));
    EXPECT_EQ(table.cells[0][3].text, "Flap \"left\"");
    EXPECT_EQ(table.cells[1][4], (ServoTableCell{"\u2014", true}));
    // An empty cell text shows the dash in the table but stays empty in the CSV.
    const std::vector<DisplayedServo> blank{{0, J{{"Name", 0}}}};
    // When the short name comes out empty, the header drops its second line altogether instead of
    // ending in a line break.
    EXPECT_EQ(ServosPageState::columnHeader(blank[0]), "Ch 1");
    EXPECT_EQ(ServosPageState::table(blank, {ServoRowDef::allRows()[0]}, J::object()).cells[0][0],
              (ServoTableCell{"\u2014", true}));
    EXPECT_EQ(ServosPageState::buildCSV(blank, {ServoRowDef::allRows()[0]}, J::object()),
              "\"Property\",\"Ch 1\"\n\"Name (Long)\",\"\"");
    // A name with double quotes cannot break the columns.
    const std::vector<DisplayedServo> quoted{{0, J{{"NameLong", "Say \"hi\""}}}};
    // Quotes inside a value are doubled before the value is wrapped in quotes, so the text ends in
    // three: two for the quote after hi and one that closes the cell.
    EXPECT_EQ(ServosPageState::buildCSV(quoted, {ServoRowDef::allRows()[0]}, J::object()),
              "\"Property\",\"Ch 1\"\n\"Name (Long)\",\"Say \"\"hi\"\"\"");
    // Without rows or without servos the result is empty text, not a lone header line.
    EXPECT_EQ(ServosPageState::buildCSV(quoted, {}, J::object()), "");
    EXPECT_EQ(ServosPageState::buildCSV({}, ServoRowDef::allRows(), J::object()), "");
}

TEST(ServosPageState, ContentAndBadForms)
{
    // A null document is a valid argument and has its own state, so the page can tell "nothing
    // loaded" from "loaded, but without channels".
    EXPECT_EQ(ServosPageState::content(nullptr), ServosPageState::Content::noDocument);
    EXPECT_EQ(ServosPageState::placeholder(ServosPageState::Content::noDocument).title, "No Setup File Loaded");
    for (ISPMFixture fixture : {ISPMFixture::channelsNonObject, ISPMFixture::cpCacheWithoutServo,
                                ISPMFixture::cpCacheArray, ISPMFixture::emptyObject}) {
        const auto document = apptest::ispmFixtureDocument(fixture);
        EXPECT_EQ(ServosPageState::content(document.get()), ServosPageState::Content::noChannels);
        // The counter is empty for these forms, not "0 of 0 channels active".
        EXPECT_EQ(ServosPageState::counterText(ServosPageState::servos(document.get())), "");
    }
    EXPECT_EQ(ServosPageState::placeholder(ServosPageState::Content::noChannels).title, "No channel data in this file.");
    // Reading never marks the document changed.
    const auto document = apptest::ispmFixtureDocument(ISPMFixture::channels);
    const auto servos = ServosPageState::servos(document.get());
    // The returned text is dropped on purpose: the call is here to read every row of every channel
    // before the document is checked for changes.
    ServosPageState::buildCSV(ServosPageState::displayedServos(servos, true), ServoRowDef::allRows(),
                              document->rawJSON());
    EXPECT_FALSE(document->hasUnsavedChanges());
    // Comparing with a fresh parse also catches a key added while reading, which the
    // unsaved-changes flag alone might miss.
    EXPECT_EQ(document->rawJSON(), J::parse(apptest::ispmFixtureText(apptest::ispmFixtureJson(ISPMFixture::channels))));
}

TEST(ServosPageState, ExportsWriteUtf8WithoutBomOrReportTheFailure)
{
    QTemporaryDir folder;
    ConsoleLogger console;
    Recorder desktop;
    const QString csv = QStringLiteral("\"Property\",\"Ch 1\"\n\"Source\",\"\u2014\"");
    const QString target = QDir(folder.path()).filePath("MyModel.ispm_channels.csv");
    // One answer is queued, and the first export uses it up. The second export therefore finds
    // none, which the recorder treats as a cancelled panel.
    desktop.savePanelAnswers.push_back(target);
    EXPECT_TRUE(ServosPageState::exportCSV(csv, "MyModel.ispm_channels.csv", desktop, &console));
    const auto panels = desktop.callsOf(Recorder::CallKind::savePanel);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].savePanel.message, "Save Channel Data to CSV");
    EXPECT_EQ(panels[0].savePanel.suggestedName, "MyModel.ispm_channels.csv");
    EXPECT_EQ(panels[0].savePanel.allowedExtensions, QStringList({"csv"}));
    EXPECT_EQ(servoReadFile(target), csv.toUtf8());

    // Cancelled: nothing written, nothing reported.
    EXPECT_FALSE(ServosPageState::exportCSV(csv, "x.csv", desktop, &console));
    EXPECT_TRUE(desktop.callsOf(Recorder::CallKind::alert).empty());

    // An unwritable target: the alert names the file, no partial file stays.
    const QString blocked = QDir(folder.path()).filePath("missing-folder/out.csv");
    // The parent folder does not exist and the export does not create it, so writing fails
    // although the user picked a path.
    desktop.savePanelAnswers.push_back(blocked);
    EXPECT_FALSE(ServosPageState::exportCSV(csv, "out.csv", desktop, &console));
    const auto alerts = desktop.callsOf(Recorder::CallKind::alert);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].alert.informativeText.contains(blocked));
    EXPECT_FALSE(QFile::exists(blocked));
    EXPECT_TRUE(console.output().contains(blocked));
}

TEST(ServosPageState, SpreadsheetHandOff)
{
    // The CSV entry is offered in both cases; the second argument adds the spreadsheet entry after
    // it.
    EXPECT_EQ(ServosPageState::exportMenuItems(false, false).size(), 1u);
    const auto items = ServosPageState::exportMenuItems(false, true);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "Save as CSV File");
    EXPECT_EQ(items[1].title, "Open in Excel");
    EXPECT_EQ(items[1].applicationId, "com.microsoft.Excel");

    ConsoleLogger console;
    Recorder desktop;
    desktop.installedApplications = {ServosPageState::excelApplicationId()};
    const QString name = QStringLiteral("HandOffTest.ispm_channels.csv");
    EXPECT_TRUE(ServosPageState::exportToApp("\"Property\"", name, ServosPageState::excelApplicationId(), desktop,
                                             &console));
    const auto opened = desktop.callsOf(Recorder::CallKind::openWithApplication);
    ASSERT_EQ(opened.size(), 1u);
    // The file goes to the system's temporary folder under the suggested name, which is why the
    // test removes it by hand.
    EXPECT_EQ(opened[0].filePath, QDir(QDir::tempPath()).filePath(name));
    EXPECT_EQ(servoReadFile(opened[0].filePath), "\"Property\"");
    QFile::remove(opened[0].filePath);

    // The temporary file cannot be written: reported, and no application is
    // handed an older file.
    AtomicFileWriter::FailureInjection failing([](FileWriteStage stage, const std::string&) {
        // Only the data stage fails. Returning no value for the other stages lets them run
        // normally, so the error text can come from this one place.
        return stage == FileWriteStage::data ? std::optional<std::string>("disk full") : std::nullopt;
    });
    EXPECT_FALSE(ServosPageState::exportToApp("\"Property\"", name, ServosPageState::excelApplicationId(), desktop,
                                              &console));
    // The count of one is the earlier successful hand-off, so the failed write did not add
    // another.
    EXPECT_EQ(desktop.callsOf(Recorder::CallKind::openWithApplication).size(), 1u);
    ASSERT_EQ(desktop.callsOf(Recorder::CallKind::alert).size(), 1u);
    EXPECT_TRUE(desktop.callsOf(Recorder::CallKind::alert)[0].alert.informativeText.contains("disk full"));
}

}  // namespace
}  // namespace veltrana::app
