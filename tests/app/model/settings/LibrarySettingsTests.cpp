/*
 * Checks the texts, file lists and table models of the library settings, and the levels offered
 * for saving. Small helpers build library files dated in May 2024 and reduce a list of files to
 * its names, so that an expected order reads as a list of strings. The table tests fill a model
 * first and then read it through headerData and data, role by role, as a Qt view would. Expected
 * dates are formed with QLocale or the tested text functions, so they do not depend on one
 * locale's date format.
 */
#include "model/settings/LibrarySettings.hpp"
#include "model/settings/SaveToLevels.hpp"

#include <QLocale>

#include <gtest/gtest.h>

namespace veltrana::app {
namespace {

// Size and source keep their defaults unless a test sets them; the file table test relies on this
// for the source of its log.
LibraryFile libSettingsFile(const QString& name, const QString& model, std::optional<QDateTime> date,
                            LibraryFileType type = LibraryFileType::tlm)
{
    LibraryFile file;
    file.url = QStringLiteral("/lib/") + name;
    file.fileName = name;
    file.modelName = model;
    file.fileType = type;
    file.fileDate = date;
    return file;
}

// The day must exist in May, 1 to 31, or the QDate is invalid. The time is the same for every day,
// so two calls with one day give equal dates, which the sorting test needs for its tie.
QDateTime libSettingsDay(int day) { return QDateTime(QDate(2024, 5, day), QTime(10, 0)); }

// Keeps the order of the files, so comparing the names also checks the sorting.
QStringList libSettingsNames(const std::vector<LibraryFile>& files)
{
    QStringList names;
    for (const LibraryFile& file : files) names << file.fileName;
    return names;
}

TEST(LibrarySettings, FilesAreFlattenedInModelOrderThenSortedNewestFirstStablyWithUndatedLast)
{
    // Flattened in model order the logs are a-undated1, a-3, a-5, b-3, b-undated2, b-9. Sorting
    // puts days 9 and 5 first; a-3 and b-3 tie on day 3 and stay in that order, and the two
    // undated files follow, again as stored.
    LibraryModel alpha{QStringLiteral("Alpha"),
                       {libSettingsFile("a-undated1", "Alpha", std::nullopt), libSettingsFile("a-3", "Alpha", libSettingsDay(3)),
                        libSettingsFile("a-5", "Alpha", libSettingsDay(5))},
                       {libSettingsFile("a.ispm", "Alpha", libSettingsDay(1), LibraryFileType::ispm)}};
    LibraryModel bravo{QStringLiteral("Bravo"),
                       {libSettingsFile("b-3", "Bravo", libSettingsDay(3)),
                        libSettingsFile("b-undated2", "Bravo", std::nullopt), libSettingsFile("b-9", "Bravo", libSettingsDay(9))},
                       {libSettingsFile("b.ispm", "Bravo", std::nullopt, LibraryFileType::ispm),
                        libSettingsFile("b2.ispm", "Bravo", libSettingsDay(2), LibraryFileType::ispm)}};

    EXPECT_EQ(libSettingsNames(flattenedLibraryFiles({alpha, bravo}, LibraryFileKind::telemetry)),
              (QStringList{"b-9", "a-5", "a-3", "b-3", "a-undated1", "b-undated2"}))
        << "equal dates keep model order; undated files end the list in stored order";
    // The setup files come from the models' other list: day 2, then day 1, then the undated one,
    // although b.ispm is stored before b2.ispm.
    EXPECT_EQ(libSettingsNames(flattenedLibraryFiles({alpha, bravo}, LibraryFileKind::setup)),
              (QStringList{"b2.ispm", "a.ispm", "b.ispm"}));
    EXPECT_TRUE(flattenedLibraryFiles({}, LibraryFileKind::telemetry).empty());
}

TEST(LibrarySettings, TextsOfCountsDatesSizesAndBadges)
{
    EXPECT_EQ(libraryCountsText(3, 7, 1), QStringLiteral("3 model(s), 7 file(s), 1 favorite(s)"));
    // A missing date is shown as an em dash, not as an empty text.
    EXPECT_EQ(libraryDateText(std::nullopt), QStringLiteral("\u2014"));
    // Only the day is shown; the 10:00 of the helper's date is dropped.
    EXPECT_EQ(libraryDateText(libSettingsDay(4)), QLocale().toString(QDate(2024, 5, 4), QLocale::ShortFormat));
    // Decimal units: 1 kB is 1000 bytes.
    EXPECT_EQ(libraryFileSizeText(1500), QLocale().formattedDataSize(1500, 1, QLocale::DataSizeSIFormat));
    // The line above compares with Qt's own formatter; this one pins the unit itself. 1500 / 1000
    // gives 1.5 kB, while a binary IEC size would read KiB.
    EXPECT_TRUE(libraryFileSizeText(1500).contains(QStringLiteral("kB")));
    // One byte below the step to kB.
    EXPECT_EQ(libraryFileSizeText(999), QLocale().formattedDataSize(999, 1, QLocale::DataSizeSIFormat));
    EXPECT_EQ(librarySourceBadgeText(LibrarySource::transmitter(QStringLiteral("1A2B"))), QStringLiteral("TX:1A2B"));
    EXPECT_EQ(librarySourceBadgeText(LibrarySource::userImport()), QStringLiteral("Imported"));
}

TEST(LibrarySettings, TabsHaveRawValuesLabelsAndNoTabForAnUnknownText)
{
    const std::vector<std::pair<LibrarySettingsTab, std::pair<const char*, const char*>>> cases{
        {LibrarySettingsTab::models, {"models", "Models"}},
        {LibrarySettingsTab::modelFiles, {"modelFiles", "Model Files"}},
        {LibrarySettingsTab::telemetryFiles, {"telemetryFiles", "Telemetry Files"}},
    };
    for (const auto& [tab, texts] : cases) {
        EXPECT_EQ(librarySettingsTabRawValue(tab), QString::fromLatin1(texts.first));
        EXPECT_EQ(librarySettingsTabLabel(tab), QString::fromLatin1(texts.second));
        // The raw value must lead back to the same tab, so the two functions have to change
        // together.
        EXPECT_EQ(librarySettingsTabFromRawValue(QString::fromLatin1(texts.first)), tab);
    }
    // "Models" is the label, the raw value is "models": the lookup minds case and does not accept
    // labels.
    EXPECT_FALSE(librarySettingsTabFromRawValue(QStringLiteral("Models")));
    EXPECT_FALSE(librarySettingsTabFromRawValue(QString()));
}

TEST(LibrarySettings, ModelsTableShowsStarsCountsAndLatestTelemetryDate)
{
    // The setup is dated day 8, later than any log in this test, so a latest date that wrongly
    // counted setups would show up in this row.
    LibraryModel setupsOnly{QStringLiteral("Setups Only"), {},
                            {libSettingsFile("s.ispm", "Setups Only", libSettingsDay(8), LibraryFileType::ispm)}};
    LibraryModel flown{QStringLiteral("Flown"),
                       {libSettingsFile("f1", "Flown", libSettingsDay(2)), libSettingsFile("f2", "Flown", libSettingsDay(6))},
                       {}};
    LibraryModelsTableModel table;
    // The second favourite has no model in the library. It must not add a row, so the table still
    // has two.
    table.setContents({flown, setupsOnly}, {QStringLiteral("Flown"), QStringLiteral("Gone From Library")});

    ASSERT_EQ(table.rowCount(), 2);
    ASSERT_EQ(table.columnCount(), 5);
    const QStringList headers{"Fav", "Model Name", "Telemetry", "Setups", "Latest File"};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(table.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), headers[c]);

    // The default role reads the text of a cell; the star and its colour come through the
    // library's own roles.
    auto cell = [&](int row, int column, int role = Qt::DisplayRole) { return table.data(table.index(row, column), role); };
    EXPECT_EQ(cell(0, LibraryModelsTableModel::favorite, librarySymbolRole).toString(), QStringLiteral("star.fill"));
    EXPECT_EQ(cell(0, LibraryModelsTableModel::favorite, libraryColorRole).toString(), QStringLiteral("yellow"));
    // A model that is no favourite gets the outlined star, not an empty cell.
    EXPECT_EQ(cell(1, LibraryModelsTableModel::favorite, librarySymbolRole).toString(), QStringLiteral("star"));
    EXPECT_EQ(cell(0, LibraryModelsTableModel::name).toString(), QStringLiteral("Flown"));
    EXPECT_EQ(cell(0, LibraryModelsTableModel::telemetry).toInt(), 2);
    EXPECT_EQ(cell(1, LibraryModelsTableModel::setups).toInt(), 1);
    // Of the logs of day 2 and day 6 the later one counts.
    EXPECT_EQ(cell(0, LibraryModelsTableModel::latestFile).toString(), libraryDateText(libSettingsDay(6)));
    EXPECT_EQ(cell(1, LibraryModelsTableModel::latestFile).toString(), QStringLiteral("\u2014"))
        << "setup files do not count for the latest date";
    EXPECT_EQ(table.modelName(1), QStringLiteral("Setups Only"));
    // A row past the end gives an empty name, so a caller with an outdated row gets no model.
    EXPECT_EQ(table.modelName(5), QString());
}

TEST(LibrarySettings, FileTablesHaveTheirColumnsAndSharedCells)
{
    // The name contains a date and time but fileDate is empty. The table goes by fileDate, so the
    // version and date cells below show no date taken from the name.
    LibraryFile setup = libSettingsFile("Foo_v20240501-140322.ispm", "Foo", std::nullopt, LibraryFileType::ispm);
    setup.source = LibrarySource::transmitter(QStringLiteral("AB12"));
    setup.fileSize = 2048;
    LibraryFile log = libSettingsFile("Foo.csv", "Foo", libSettingsDay(1), LibraryFileType::csv);

    // The kind given here decides the columns. Setups have Version as column 2, logs have Type as
    // column 0, which moves Model and Filename one to the right; Date, Size and Source are columns
    // 3, 4 and 5 in both.
    LibraryFilesTableModel setups(LibraryFileKind::setup);
    LibraryFilesTableModel logs(LibraryFileKind::telemetry);
    setups.setFiles({setup});
    logs.setFiles({log});
    auto headers = [](const LibraryFilesTableModel& model) {
        QStringList texts;
        for (int c = 0; c < model.columnCount(); ++c) texts << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        return texts;
    };
    EXPECT_EQ(headers(setups), (QStringList{"Model", "Filename", "Version", "Date", "Size", "Source"}));
    EXPECT_EQ(headers(logs), (QStringList{"Type", "Model", "Filename", "Date", "Size", "Source"}));

    EXPECT_EQ(setups.data(setups.index(0, 2), Qt::DisplayRole).toString(), QStringLiteral("Imported"))
        << "a setup without a version date";
    // The text in place of a version is marked by colour and by the caption role, which sets it
    // apart from a real version.
    EXPECT_EQ(setups.data(setups.index(0, 2), libraryColorRole).toString(), QStringLiteral("orange"));
    EXPECT_TRUE(setups.data(setups.index(0, 2), libraryCaptionRole).toBool());
    EXPECT_EQ(setups.data(setups.index(0, 3), Qt::DisplayRole).toString(), QStringLiteral("\u2014"));
    EXPECT_EQ(setups.data(setups.index(0, 4), Qt::DisplayRole).toString(), libraryFileSizeText(2048));
    EXPECT_EQ(setups.data(setups.index(0, 5), Qt::DisplayRole).toString(), QStringLiteral("TX:AB12"));
    // The badge colour follows the source: blue for a transmitter, orange for an import, as the
    // log's row shows below.
    EXPECT_EQ(setups.data(setups.index(0, 5), libraryBadgeRole).toString(), QStringLiteral("blue"));

    // The symbol and colour of the Type column are checked here for a csv log only.
    EXPECT_EQ(logs.data(logs.index(0, 0), librarySymbolRole).toString(), QStringLiteral("tablecells"));
    EXPECT_EQ(logs.data(logs.index(0, 0), libraryColorRole).toString(), QStringLiteral("green"));
    // The log's source was never set, so this also pins the default source of a LibraryFile as an
    // import.
    EXPECT_EQ(logs.data(logs.index(0, 5), Qt::DisplayRole).toString(), QStringLiteral("Imported"));
    EXPECT_EQ(logs.data(logs.index(0, 5), libraryBadgeRole).toString(), QStringLiteral("orange"));
    EXPECT_EQ(logs.data(logs.index(0, 3), Qt::DisplayRole).toString(), libraryDateText(libSettingsDay(1)));
}

TEST(SaveToLevels, OffersThreeLevelsAndNoItemForDefaults)
{
    EXPECT_EQ(saveToLevelIndex(ConfigLevel::tcf), 0);
    EXPECT_EQ(saveToLevelIndex(ConfigLevel::mcf), 1);
    EXPECT_EQ(saveToLevelIndex(ConfigLevel::ucf), 2);
    // The defaults cannot be saved to, so they share index 2 with ucf. The mapping is therefore
    // not reversible: index 2 leads back to ucf.
    EXPECT_EQ(saveToLevelIndex(ConfigLevel::defaultConfig), 2);
    EXPECT_EQ(saveToLevelAt(2), ConfigLevel::ucf);
    // Both ends are checked: -1, which Qt's combo boxes report when nothing is selected, and 3,
    // one past the last level. Neither gives a level.
    EXPECT_FALSE(saveToLevelAt(-1));
    EXPECT_FALSE(saveToLevelAt(3));
    for (ConfigLevel level : saveToLevels) EXPECT_NE(level, ConfigLevel::defaultConfig);
}

}  // namespace
}  // namespace veltrana::app
