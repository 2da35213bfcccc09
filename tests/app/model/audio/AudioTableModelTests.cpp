/*
 * Checks the table model that shows the rows of the various audio tabs. A test parses a section,
 * hands the rows to setRows together with that tab's column description, and then reads headers
 * and cells through the roles a view would use. Captions, widths, alignment and indents come from
 * the columns, whereas texts, symbols and row tint depend on the row. Shared helpers compare the
 * headers and fetch cell text, so each test can concentrate on what sets its table apart.
 */
#include "model/audio/AudioTableModel.hpp"

#include "model/audio/AudioAlertTabs.hpp"
#include "model/audio/AudioListTabs.hpp"
#include "model/audio/AudioReportTabs.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "support/ISPMFixtures.hpp"

#include <gtest/gtest.h>

namespace veltrana::app {
namespace {

using apptest::ISPMFixture;
using apptest::ispmFixtureDocument;

// What one header must report through its roles. Vertical centring is left out of the alignment,
// because the helper below adds it to each column.
struct AudioHeaderExpectation {
    const char* caption;
    int width;  // 0: stretches
    Qt::Alignment alignment;
    int indent;
};

void expectAudioHeaders(const AudioTableModel& model, const std::vector<AudioHeaderExpectation>& expected)
{
    // Guards the indexing of the expected list. An ASSERT in a helper returns only from the
    // helper, so the calling test goes on after a failure here.
    ASSERT_EQ(model.columnCount(), static_cast<int>(expected.size()));
    for (int c = 0; c < model.columnCount(); ++c) {
        const AudioHeaderExpectation& e = expected[static_cast<std::size_t>(c)];
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(e.caption)) << c;
        // A stretching column answers with an invalid QVariant rather than a number; it is mapped
        // to 0 to match the expectation.
        const QVariant width = model.headerData(c, Qt::Horizontal, AudioTableModel::ColumnWidthRole);
        EXPECT_EQ(width.isValid() ? width.toInt() : 0, e.width) << e.caption;
        EXPECT_EQ(model.headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
                  static_cast<int>(e.alignment | Qt::AlignVCenter))
            << e.caption;
        EXPECT_EQ(model.headerData(c, Qt::Horizontal, AudioTableModel::IndentRole).toInt(), e.indent) << e.caption;
    }
}

QString audioCellText(const AudioTableModel& model, int row, int column)
{
    return model.data(model.index(row, column)).toString();
}

TEST(AudioTableModel, TouchTableShowsNumberIconAndSpeech)
{
    AudioTableModel model;
    // The pointer to the document is a temporary that ends with this statement, so the later reads
    // must depend on nothing but what the model was given.
    model.setRows(parseTouchReports(*ispmFixtureDocument(ISPMFixture::audioCases)), touchReportColumns());
    expectAudioHeaders(model, {{"#", 30, Qt::AlignHCenter, 0},
                               {"Enabled", 60, Qt::AlignHCenter, 0},
                               {"Speech Text", 0, Qt::AlignLeading, 8}});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(audioCellText(model, 0, 0), "1");
    EXPECT_EQ(audioCellText(model, 0, 2), "A; B");
    EXPECT_FALSE(model.data(model.index(0, 1)).isValid());  // an icon cell has no text
    EXPECT_TRUE(model.data(model.index(0, 1), AudioTableModel::EnabledRole).toBool());
    EXPECT_EQ(model.data(model.index(0, 1), AudioTableModel::SymbolNameRole).toString(), "checkmark.circle.fill");
    EXPECT_EQ(model.data(model.index(1, 1), AudioTableModel::SymbolNameRole).toString(), "circle");
    // The enabled state is tied to the icon cell and not to the whole row: the speech cell of the
    // same row has no such value.
    EXPECT_FALSE(model.data(model.index(0, 2), AudioTableModel::EnabledRole).isValid());
    EXPECT_EQ(model.data(model.index(0, 2), AudioTableModel::IndentRole).toInt(), 8);
    // Row 0 is enabled and still has a clear background, unlike an enabled row in the warnings
    // table.
    EXPECT_EQ(model.data(model.index(0, 2), AudioTableModel::RowBackgroundRole).toInt(),
              static_cast<int>(AudioRowBackground::clear));
}

TEST(AudioTableModel, SteppingAndCustomTables)
{
    AudioTableModel stepping;
    // The first two columns match the touch table, and an input column of fixed width is placed
    // before the speech text.
    stepping.setRows(parseSteppingReports(*ispmFixtureDocument(ISPMFixture::audioCases)), steppingColumns());
    expectAudioHeaders(stepping, {{"#", 30, Qt::AlignHCenter, 0},
                                  {"Enabled", 60, Qt::AlignHCenter, 0},
                                  {"Input", 120, Qt::AlignLeading, 0},
                                  {"Speech Text", 0, Qt::AlignLeading, 8}});
    EXPECT_EQ(audioCellText(stepping, 0, 2), "EventId 999");
    EXPECT_EQ(audioCellText(stepping, 1, 2), "EventId 0");

    AudioTableModel custom;
    custom.setRows(parseCustomReports(*ispmFixtureDocument(ISPMFixture::audioCases)), customReportColumns());
    expectAudioHeaders(custom, {{"#", 30, Qt::AlignHCenter, 0},
                                {"Enabled", 60, Qt::AlignHCenter, 0},
                                {"Switch", 100, Qt::AlignLeading, 0},
                                {"Repeat", 50, Qt::AlignTrailing, 0},
                                {"Speech Text", 0, Qt::AlignLeading, 8}});
    // Custom entries carry no number of their own, unlike touch and stepping entries, so the model
    // has to count: row 0 shows "1" and row 1 shows "2".
    EXPECT_EQ(audioCellText(custom, 0, 0), "1");
    EXPECT_EQ(audioCellText(custom, 1, 0), "2");
    // The interval is shown in seconds with its unit, and 0 still prints as "0s" instead of
    // leaving the cell blank.
    EXPECT_EQ(audioCellText(custom, 0, 3), "30s");
    EXPECT_EQ(audioCellText(custom, 1, 3), "0s");
    // The cell repeats the alignment of its header; otherwise the trailing figures would not line
    // up under the caption.
    EXPECT_EQ(custom.data(custom.index(0, 3), Qt::TextAlignmentRole).toInt(),
              static_cast<int>(Qt::AlignTrailing | Qt::AlignVCenter));
    EXPECT_EQ(custom.data(custom.index(0, 3), AudioTableModel::CellStyleRole).toInt(),
              static_cast<int>(AudioCellStyle::captionMonospacedDigitsSecondary));
}

TEST(AudioTableModel, ReportRowColumnsTakeTheTabsFirstWidth)
{
    const auto document = ispmFixtureDocument(ISPMFixture::audioCases);
    AudioTableModel trim;
    trim.setRows(parseTrimReports(*document), trimReportColumns());
    expectAudioHeaders(trim, {{"Trim", 120, Qt::AlignLeading, 0},
                              {"Enabled", 60, Qt::AlignHCenter, 0},
                              {"Type", 56, Qt::AlignLeading, 0},
                              {"Voice Report", 0, Qt::AlignLeading, 8}});
    // Three joined labels are passed on in full although the column is only 56 wide; fitting them
    // is left to the view.
    EXPECT_EQ(audioCellText(trim, 1, 2), "Voice/Voice/Tone");
    EXPECT_EQ(trim.data(trim.index(1, 2), AudioTableModel::CellStyleRole).toInt(),
              static_cast<int>(AudioCellStyle::captionSecondary));

    AudioTableModel centre;
    centre.setRows(parseCenterTones(*document), centerToneColumns());
    // These tables differ from the trim table in the caption and width of their first column, 140
    // here against 120, so those are the values checked.
    EXPECT_EQ(centre.headerData(0, Qt::Horizontal).toString(), "Input");
    EXPECT_EQ(centre.headerData(0, Qt::Horizontal, AudioTableModel::ColumnWidthRole).toInt(), 140);
    AudioTableModel modes;
    modes.setRows(parseFlightModes(*document), flightModeColumns());
    EXPECT_EQ(modes.headerData(0, Qt::Horizontal).toString(), "Flight Mode");
    EXPECT_EQ(modes.headerData(0, Qt::Horizontal, AudioTableModel::ColumnWidthRole).toInt(), 160);
    AudioTableModel binding;
    binding.setRows(parseBindingAlerts(*document), bindingAlertColumns());
    EXPECT_EQ(binding.headerData(0, Qt::Horizontal).toString(), "Alert");
    EXPECT_EQ(audioCellText(binding, 5, 0), "Alert 6");
    AudioTableModel trainer;
    // The optional is dereferenced without a check, which holds because this fixture has a trainer
    // section that is an object. The three rows counted below are the fixed set that such a
    // section yields.
    trainer.setRows(parseTrainerState(*document)->rows, trainerStateColumns());
    EXPECT_EQ(trainer.headerData(0, Qt::Horizontal).toString(), "State");
    EXPECT_EQ(trainer.headerData(0, Qt::Horizontal, AudioTableModel::ColumnWidthRole).toInt(), 140);
    EXPECT_EQ(trainer.rowCount(), 3);
}

TEST(AudioTableModel, WarningsTintOnlyEnabledRowsAndKeepSensorAndSpeechOnOneLine)
{
    AudioTableModel model;
    model.setRows(parseWarnings(*ispmFixtureDocument(ISPMFixture::audioCases)), telemetryWarningColumns());
    expectAudioHeaders(model, {{"Sensor", 160, Qt::AlignLeading, 0},
                               {"Enabled", 60, Qt::AlignHCenter, 0},
                               {"Condition", 50, Qt::AlignHCenter, 0},
                               {"Threshold", 72, Qt::AlignTrailing, 0},
                               {"\u0394", 24, Qt::AlignHCenter, 0},
                               {"Repeat", 50, Qt::AlignTrailing, 0},
                               {"Speech Text", 0, Qt::AlignLeading, 8}});
    // The roles deliver the enum as an int, so the expected values are converted once here.
    const int tinted = static_cast<int>(AudioRowBackground::accentTint);
    const int clear = static_cast<int>(AudioRowBackground::clear);
    // Rows 0 and 2 are the tinted ones. The loop reads the tint from the threshold column, which
    // shows that it is not limited to the first cell or the icon.
    const int expected[] = {tinted, clear, tinted, clear, clear, clear, clear, clear};
    ASSERT_EQ(model.rowCount(), 8);
    for (int row = 0; row < model.rowCount(); ++row) {
        EXPECT_EQ(model.data(model.index(row, 3), AudioTableModel::RowBackgroundRole).toInt(), expected[row]) << row;
    }
    // The delta mark appears only in rows whose warning is a delta: row 1 is one and row 0 is not,
    // so row 0 leaves the cell empty.
    EXPECT_EQ(audioCellText(model, 1, 4), QStringLiteral("\u0394"));
    EXPECT_EQ(audioCellText(model, 0, 4), "");
    EXPECT_EQ(audioCellText(model, 0, 5), "5s");
    for (int column = 0; column < model.columnCount(); ++column) {
        // Columns 0 and 6 are the sensor and the speech text. The others may return false or no
        // value at all, as toBool() reads both as false.
        EXPECT_EQ(model.data(model.index(0, column), AudioTableModel::SingleLineRole).toBool(),
                  column == 0 || column == 6)
            << column;
    }
}

TEST(AudioTableModel, ModelStartIndentsTypeAndChecklistSpeechIsNotIndented)
{
    AudioTableModel start;
    start.setRows(parseModelStartAlerts(*ispmFixtureDocument(ISPMFixture::audioCases)), modelStartColumns());
    // The type column is indented by 8 here, after a right-aligned threshold, but by 0 in the trim
    // table, so the indent has to be set per table.
    expectAudioHeaders(start, {{"Category", 100, Qt::AlignLeading, 0},
                               {"Input", 120, Qt::AlignLeading, 0},
                               {"Enabled", 60, Qt::AlignHCenter, 0},
                               {"Threshold", 72, Qt::AlignTrailing, 0},
                               {"Type", 56, Qt::AlignLeading, 8},
                               {"Speech Text", 0, Qt::AlignLeading, 8}});
    // The indent must reach the cells as well as the header, or the values would not sit under
    // their caption.
    EXPECT_EQ(start.data(start.index(0, 4), AudioTableModel::IndentRole).toInt(), 8);

    AudioTableModel checklist;
    // Kept in a variable because begin() and end() below must come from the same list; two
    // separate parses would give iterators into different ones.
    const QStringList items = parsePreflight(*ispmFixtureDocument(ISPMFixture::audioCases))->items;
    checklist.setRows(std::vector<QString>(items.begin(), items.end()), preflightItemColumns());
    expectAudioHeaders(checklist, {{"#", 30, Qt::AlignHCenter, 0}, {"Speech Text", 0, Qt::AlignLeading, 0}});
    // Checklist items are bare strings, so the number in front can only come from the row: row 1
    // shows "2".
    EXPECT_EQ(audioCellText(checklist, 1, 0), "2");
    EXPECT_EQ(audioCellText(checklist, 1, 1), "Range test");

    AudioTableModel timer;
    // Only the first timer's events are shown, as a table holds one timer. front() requires at
    // least one timer report, which this fixture provides.
    timer.setRows(parseTimerReports(*ispmFixtureDocument(ISPMFixture::audioCases)).front().events,
                  timerEventColumns());
    expectAudioHeaders(timer, {{"Event", 160, Qt::AlignLeading, 0},
                               {"Type", 56, Qt::AlignLeading, 0},
                               {"Speech Text", 0, Qt::AlignLeading, 8}});
    EXPECT_EQ(audioCellText(timer, 0, 0), "Timer Start");
}

TEST(AudioTableModel, NewRowsResetTheModel)
{
    AudioTableModel model;
    int resets = 0;
    // Counting the signal shows that setRows announces a full reset, which is what makes a view
    // drop its old indexes.
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    model.setRows(std::vector<TouchReportEntry>{{1, true, "A"}}, touchReportColumns());
    model.setRows(std::vector<TouchReportEntry>{}, touchReportColumns());
    // The second call passes no rows and must still reset, or a view would go on showing the old
    // row.
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(model.rowCount(), 0);
    // The columns do not depend on the rows, so the header remains when the table is empty.
    EXPECT_EQ(model.columnCount(), 3);
    // Row 0 no longer exists, so asking for it must give an invalid value instead of reading past
    // the end of the empty rows.
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
}

}  // namespace
}  // namespace veltrana::app
