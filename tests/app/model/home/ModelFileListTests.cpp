/*
 * Checks the rules behind the home page's lists: which models are offered, how a model's files are
 * sorted, filtered, counted and given space, and what a file row shows. Most tests build models
 * and files in memory with the helpers below and compare lists of names, so order counts as well
 * as content. The usual path is sort, then filter, then count or lay out. The instruction links
 * are checked in both directions, from title to address and from address to action. The last test
 * drives a Qt item model and watches its signals.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include "model/home/LibraryFileRow.hpp"
#include "model/home/ModelFileList.hpp"

using namespace veltrana::app;

namespace {

// The path is "/library/" plus the name, which the list model test relies on when it names the
// active file. Without a date argument the file counts as undated.
LibraryFile homeListFile(const QString& name, LibraryFileType type, std::optional<QDateTime> date = std::nullopt)
{
    LibraryFile file;
    file.url = QStringLiteral("/library/") + name;
    file.fileName = name;
    file.modelName = QStringLiteral("Cub");
    file.fileType = type;
    file.fileDate = std::move(date);
    return file;
}

// The time of day is fixed, so two files given the same month and day carry exactly equal dates
// and leave the order to the next rule.
QDateTime homeListDay(int month, int day) { return QDateTime(QDate(2025, month, day), QTime(10, 0)); }

LibraryModel homeListModel(const QString& name) { return LibraryModel{name, {}, {}}; }

QStringList homeListNames(const QList<LibraryModel>& models)
{
    QStringList names;
    for (const LibraryModel& model : models) names << model.name;
    return names;
}

QStringList homeListFileNames(const std::vector<LibraryFile>& files)
{
    QStringList names;
    for (const LibraryFile& file : files) names << file.fileName;
    return names;
}

}  // namespace

// The loop checks that converting to text and back gives the same filter. Reading is exact: "all"
// fails on case, and "TLMX" fails because the full text is "Veltrana TLMX".
TEST(ModelFileListRules, FilterRawValuesAreTheIdentity)
{
    EXPECT_EQ(telemetryFileFilterRawValue(TelemetryFileFilter::all), QStringLiteral("All"));
    EXPECT_EQ(telemetryFileFilterRawValue(TelemetryFileFilter::transmitter), QStringLiteral("Transmitter"));
    EXPECT_EQ(telemetryFileFilterRawValue(TelemetryFileFilter::tlmx), QStringLiteral("Veltrana TLMX"));
    for (TelemetryFileFilter filter : allTelemetryFileFilters) {
        EXPECT_EQ(telemetryFileFilterFromRawValue(telemetryFileFilterRawValue(filter)), filter);
    }
    EXPECT_FALSE(telemetryFileFilterFromRawValue(QStringLiteral("all")));
    EXPECT_FALSE(telemetryFileFilterFromRawValue(QStringLiteral("TLMX")));
    EXPECT_FALSE(telemetryFileFilterFromRawValue(QString()));
}

// The fallback depends on what is left after matching, not on whether the set is empty: {"Gone"}
// has an entry but matches no model, so the list would be empty and the whole library is shown
// instead.
TEST(ModelFileListRules, FavouritesPickerFallsBackToAllModels)
{
    const QList<LibraryModel> models{homeListModel("A"), homeListModel("B"), homeListModel("C")};
    struct Case {
        QSet<QString> favorites;
        bool showAll;
        QStringList expected;
    } cases[] = {
        {{"B"}, false, {"B"}},
        {{"B"}, true, {"A", "B", "C"}},
        {{}, false, {"A", "B", "C"}},
        {{"Gone"}, false, {"A", "B", "C"}},  // favourites naming no model
        {{"C", "A"}, false, {"A", "C"}},     // library order, not the set's
        {{"b"}, false, {"A", "B", "C"}},     // names are exact
    };
    for (const Case& c : cases) {
        EXPECT_EQ(homeListNames(displayedModels(models, c.favorites, c.showAll)), c.expected);
    }
}

// The favourites menu offers favourites only: without any it offers no
// model at all (and says so) rather than the whole library again.
TEST(ModelFileListRules, FavouritesMenuListsOnlyFavourites)
{
    // The same library as in the picker test, but with no fallback: {"Gone"} gives three models
    // there and none here.
    const QList<LibraryModel> models{homeListModel("A"), homeListModel("B"), homeListModel("C")};
    const struct {
        QSet<QString> favorites;
        QStringList expected;
    } cases[] = {
        {{"B"}, {"B"}},
        {{"C", "A"}, {"A", "C"}},  // library order
        {{}, {}},
        {{"Gone"}, {}},  // favourites naming no model
        {{"b"}, {}},     // names are exact
    };
    for (const auto& c : cases) EXPECT_EQ(homeListNames(favoriteModels(models, c.favorites)), c.expected);
    EXPECT_FALSE(noFavoritesText().isEmpty());
}

// "foo" stands before "Foo" in the list, so a search that ignored case would return the wrong one
// for "Foo". A name that matches nothing and a missing name both give no model.
TEST(ModelFileListRules, ChosenModelIsFoundByExactNameInTheWholeLibrary)
{
    const QList<LibraryModel> models{homeListModel("foo"), homeListModel("Foo"), homeListModel("Bar")};
    EXPECT_EQ(modelNamed(models, QStringLiteral("Foo"))->name, QStringLiteral("Foo"));
    EXPECT_EQ(modelNamed(models, QStringLiteral("foo"))->name, QStringLiteral("foo"));
    EXPECT_FALSE(modelNamed(models, QStringLiteral("FOO")));
    EXPECT_FALSE(modelNamed(models, std::nullopt));

    // Only favourites shown: a name outside them needs the full library,
    // a favourite or no name does not.
    const QList<LibraryModel> favourites = displayedModels(models, {QStringLiteral("Bar")}, false);
    // "Foo" exists in the library but not in the shortened list, so showing it as the choice
    // requires switching to the full one.
    EXPECT_TRUE(needsFullLibraryFor(QStringLiteral("Foo"), favourites));
    EXPECT_FALSE(needsFullLibraryFor(QStringLiteral("Bar"), favourites));
    EXPECT_FALSE(needsFullLibraryFor(std::nullopt, favourites));
}

TEST(ModelFileListRules, FilesOfEqualDateGoByNameWithNumbersByValue)
{
    // A log's TLMX files, all written at one instant, found in the folder's order.
    std::vector<LibraryFile> files;
    // The numbers are shuffled so that the input order cannot pass as the result. Number 10
    // matters most: compared as plain text, Session10 would come before Session2.
    for (int n : {3, 6, 1, 10, 4, 5, 7, 2})
        files.push_back(homeListFile(QStringLiteral("Cub_Session%1.tlmx").arg(n), LibraryFileType::tlmx,
                                     homeListDay(5, 1)));
    // The lower-case name must land between 7 and 10. A comparison by character code would put it
    // after the names that start with a capital.
    files.push_back(homeListFile("cub_session9.tlmx", LibraryFileType::tlmx, homeListDay(5, 1)));
    EXPECT_EQ(homeListFileNames(sortedNewestFirst(files)),
              (QStringList{"Cub_Session1.tlmx", "Cub_Session2.tlmx", "Cub_Session3.tlmx", "Cub_Session4.tlmx",
                           "Cub_Session5.tlmx", "Cub_Session6.tlmx", "Cub_Session7.tlmx", "cub_session9.tlmx",
                           "Cub_Session10.tlmx"}));
}

// Files with a date come first, newest at the top, and those without one follow. Filtering keeps
// that order. The transmitter filter takes TLM and CSV files together, three here, and the other
// two are TLMX, which adds up to the five under no filter.
TEST(ModelFileListRules, TelemetryIsNewestFirstStableWithUndatedLast)
{
    const std::vector<LibraryFile> files{
        homeListFile("undated-1.TLM", LibraryFileType::tlm),
        homeListFile("may1-a.TLM", LibraryFileType::tlm, homeListDay(5, 1)),
        homeListFile("may3.csv", LibraryFileType::csv, homeListDay(5, 3)),
        homeListFile("undated-2.tlmx", LibraryFileType::tlmx),
        homeListFile("may1-b.tlmx", LibraryFileType::tlmx, homeListDay(5, 1)),
    };
    const std::vector<LibraryFile> sorted = sortedNewestFirst(files);
    EXPECT_EQ(homeListFileNames(sorted),
              (QStringList{"may3.csv", "may1-a.TLM", "may1-b.tlmx", "undated-1.TLM", "undated-2.tlmx"}));
    EXPECT_EQ(homeListFileNames(filteredTelemetryFiles(sorted, TelemetryFileFilter::transmitter)),
              (QStringList{"may3.csv", "may1-a.TLM", "undated-1.TLM"}));
    EXPECT_EQ(homeListFileNames(filteredTelemetryFiles(sorted, TelemetryFileFilter::tlmx)),
              (QStringList{"may1-b.tlmx", "undated-2.tlmx"}));
    EXPECT_EQ(filteredTelemetryFiles(sorted, TelemetryFileFilter::all).size(), 5u);
}

// When both lists have rows, one unit goes to the divider and the rest is split by row count: 401
// - 1 = 400, and 30 of 40 rows take 300 while 10 take 100. A list that stands alone gets the full
// height and no divider. At height 0.5 the rest would be -0.5, so both heights are held at 0
// although the divider stays.
TEST(ModelFileListRules, ListsShareTheHeightByRowCount)
{
    struct Case {
        double height;
        qsizetype nT, nS;
        double telemetry, setup;
        bool divider;
    } cases[] = {
        {401, 30, 10, 300, 100, true},
        {401, 1, 1, 200, 200, true},
        {300, 5, 0, 300, 0, false},
        {300, 0, 7, 0, 300, false},
        {300, 0, 0, 0, 0, false},
        {0.5, 3, 3, 0, 0, true},  // never a negative height
    };
    for (const Case& c : cases) {
        const FileListHeights heights = fileListHeights(c.height, c.nT, c.nS);
        EXPECT_DOUBLE_EQ(heights.telemetry, c.telemetry) << c.height << " " << c.nT << "/" << c.nS;
        EXPECT_DOUBLE_EQ(heights.setup, c.setup);
        EXPECT_EQ(heights.divider, c.divider);
    }
}

TEST(ModelFileListRules, ContentCountsEveryFileWhateverTheFilterHides)
{
    LibraryModel model{QStringLiteral("Cub"),
                       {homeListFile("a.TLM", LibraryFileType::tlm, homeListDay(4, 12)),
                        homeListFile("b_session1.tlmx", LibraryFileType::tlmx, homeListDay(4, 14)),
                        homeListFile("c.csv", LibraryFileType::csv)},
                       {homeListFile("001_Cub.ispm", LibraryFileType::ispm)}};
    // Three logs and one setup make the 4 in the count text. The latest date comes from the TLMX
    // log of 14 April; the undated CSV file does not get in the way.
    const ModelFileListContent all = modelFileListContent(model, TelemetryFileFilter::all);
    EXPECT_EQ(all.fileCountText, QStringLiteral("4 file(s)"));
    EXPECT_EQ(all.telemetryTitle, QStringLiteral("Telemetry Files (3)"));
    EXPECT_EQ(all.setupTitle, QStringLiteral("Setup Files (1)"));
    ASSERT_TRUE(all.latestText);
    // The expected date is formatted with the same default locale, so the check holds whatever
    // language the machine uses.
    EXPECT_EQ(*all.latestText,
              QStringLiteral("Latest: ") + QLocale().toString(QDate(2025, 4, 14), QLocale::ShortFormat));

    const ModelFileListContent transmitter = modelFileListContent(model, TelemetryFileFilter::transmitter);
    EXPECT_EQ(transmitter.fileCountText, QStringLiteral("4 file(s)"));
    // The TLMX log drops out of the section title, 3 becoming 2, while the count for the model
    // stays at 4.
    EXPECT_EQ(transmitter.telemetryTitle, QStringLiteral("Telemetry Files (2)"));

    // A model without TLMX logs under the TLMX filter: no telemetry section;
    // without setups either, nothing at all.
    model.telemetryFiles.erase(model.telemetryFiles.begin() + 1);
    // With the single TLMX log erased, two logs remain in the model but none passes the filter.
    const ModelFileListContent none = modelFileListContent(model, TelemetryFileFilter::tlmx);
    EXPECT_FALSE(none.showsTelemetrySection());
    EXPECT_TRUE(none.showsSetupSection());
    model.setupFiles.clear();
    // Empty here means that nothing is visible, not that the model has no files: the TLM and CSV
    // logs are still in it.
    EXPECT_TRUE(modelFileListContent(model, TelemetryFileFilter::tlmx).isEmpty());
    // Setup files alone give no date.
    EXPECT_FALSE(modelFileListContent(LibraryModel{"S", {}, {homeListFile("001_S.ispm", LibraryFileType::ispm,
                                                                          homeListDay(1, 1))}},
                                      TelemetryFileFilter::all)
                     .latestText);
}

TEST(ModelFileListRules, InstructionLinksActOnlyOnTheirExactAddresses)
{
    EXPECT_EQ(instructionLinkURL(QStringLiteral("File Transfer")), QStringLiteral("action://fileTransfer"));
    EXPECT_EQ(instructionLinkURL(QStringLiteral("Model")), QStringLiteral("action://model"));
    EXPECT_EQ(instructionLinkURL(QStringLiteral("Telemetry")), QStringLiteral("action://telemetry"));
    EXPECT_EQ(instructionLinkURL(QStringLiteral("Spektrum Setup")), QStringLiteral("action://radioSetup"));
    EXPECT_EQ(instructionLinkURL(QStringLiteral("Elsewhere")), QStringLiteral("action://"));

    EXPECT_EQ(instructionLinkAction(QStringLiteral("action://telemetry")), InstructionLinkAction::telemetry);
    EXPECT_EQ(instructionLinkAction(QStringLiteral("action://model")), InstructionLinkAction::model);
    // Near misses on purpose: wrong case, a trailing slash, a leading space, an unknown action and
    // other schemes. The match must therefore be on the whole string, not on a prefix.
    for (const char* other : {"action://", "action://Telemetry", "action://telemetry/", "https://example.com",
                              "file:///etc/passwd", "action://settings", " action://model"}) {
        EXPECT_FALSE(instructionLinkAction(QString::fromLatin1(other))) << other;
    }

    // The text around the link is plain text and has to be escaped for HTML, while the address is
    // derived from the link title.
    const QString line = instructionLine(QStringLiteral("Go to <the> "), QStringLiteral("Telemetry"),
                                         QStringLiteral(" page & more"), QStringLiteral("#777777"),
                                         QStringLiteral("#0055ff"));
    EXPECT_TRUE(line.contains(QStringLiteral("href=\"action://telemetry\"")));
    EXPECT_TRUE(line.contains(QStringLiteral("Go to &lt;the&gt; ")));
    EXPECT_TRUE(line.contains(QStringLiteral(" page &amp; more")));
    EXPECT_TRUE(line.contains(QStringLiteral("text-decoration:underline")));

    // The size is asserted first because the lines after it index into the list.
    ASSERT_EQ(homeInstructionLines().size(), 5u);
    EXPECT_FALSE(homeInstructionLines()[2].link);
    EXPECT_EQ(homeInstructionLines()[3].link, QStringLiteral("Telemetry"));
}

// One row per kind of file. The title is the date and time when there is a date and the file name
// otherwise, except for setups, which show their version label.
TEST(LibraryFileRowTexts, TitleAndBadgeFollowTheFileKind)
{
    const QLocale locale;
    const QDateTime when(QDate(2025, 4, 12), QTime(13, 46));
    const QStringList dated{locale.toString(when.date(), QLocale::ShortFormat),
                            locale.toString(when.time(), QLocale::ShortFormat)};

    // The date is set on purpose, to show that it stays out of a setup's title.
    LibraryFile setup = homeListFile("001_Cub.ispm", LibraryFileType::ispm, when);
    LibraryFileRow row = LibraryFileRow::make(setup, false);
    EXPECT_EQ(row.titleTexts, QStringList{QStringLiteral("Imported")}) << "a setup shows its version label only";
    EXPECT_FALSE(row.badge);
    EXPECT_EQ(row.formatLabel, QStringLiteral("Setup (ISPM)"));
    EXPECT_EQ(row.symbolColor, QStringLiteral("orange"));

    // The same name as the dated log after it, so the missing date alone accounts for the
    // different title and the missing badge.
    LibraryFile undated = homeListFile("Cub_session3.tlmx", LibraryFileType::tlmx);
    row = LibraryFileRow::make(undated, false);
    EXPECT_EQ(row.titleTexts, QStringList{QStringLiteral("Cub_session3.tlmx")});
    EXPECT_FALSE(row.badge) << "an undated log shows no badge";

    LibraryFile session = homeListFile("Cub_session3.tlmx", LibraryFileType::tlmx, when);
    row = LibraryFileRow::make(session, true);
    EXPECT_EQ(row.titleTexts, dated);
    // The number is taken from the "_session3" part of the file name.
    EXPECT_EQ(row.badge, QStringLiteral("Session 3"));
    EXPECT_EQ(row.formatLabel, QStringLiteral("Veltrana"));
    EXPECT_TRUE(row.isActive);

    LibraryFile multi = homeListFile("Cub.tlmx", LibraryFileType::tlmx, when);
    // This name holds no session number, so the badge depends on the count: 2 gives
    // "Multi-Session", while 1 gives none.
    multi.tlmxSessionCount = 2;
    EXPECT_EQ(LibraryFileRow::make(multi, false).badge, QStringLiteral("Multi-Session"));
    multi.tlmxSessionCount = 1;
    EXPECT_FALSE(LibraryFileRow::make(multi, false).badge);

    LibraryFile tlm = homeListFile("POST_429.TLM", LibraryFileType::tlm, when);
    // A size of zero must still produce a size text rather than a blank.
    tlm.fileSize = 0;
    row = LibraryFileRow::make(tlm, false);
    EXPECT_EQ(row.formatLabel, QStringLiteral("Spektrum TLM"));
    EXPECT_EQ(row.symbol, QStringLiteral("waveform.path"));
    EXPECT_EQ(row.sizeText, locale.formattedDataSize(0, 1, QLocale::DataSizeSIFormat));
    EXPECT_EQ(LibraryFileRow::make(homeListFile("f.csv", LibraryFileType::csv), false).formatLabel,
              QStringLiteral("FrSky CSV"));
}

// Moving the mark has to report the changed rows instead of resetting the model, because a reset
// makes an attached view drop its selection and scroll state.
TEST(LibraryFileRowTexts, ListModelMovesTheActiveMarkWithoutRebuilding)
{
    LibraryFileListModel rows;
    rows.setFiles({homeListFile("a.TLM", LibraryFileType::tlm), homeListFile("b.TLM", LibraryFileType::tlm)},
                  QStringLiteral("/library/a.TLM"));
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_TRUE(rows.fileRow(0).isActive);
    EXPECT_FALSE(rows.fileRow(1).isActive);

    // The signals are connected after setFiles, so filling the list does not count as a reset.
    int resets = 0;
    std::vector<int> changedRows;
    QObject::connect(&rows, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&rows, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex&) { changedRows.push_back(from.row()); });
    rows.setActivePath(QStringLiteral("/library/b.TLM"));
    EXPECT_EQ(resets, 0);
    // Two rows change: row 0 loses the mark and row 1 gains it, reported in that order.
    EXPECT_EQ(changedRows, (std::vector<int>{0, 1}));
    EXPECT_TRUE(rows.fileRow(1).isActive);
    // No active path clears the mark without giving it to another row.
    rows.setActivePath(std::nullopt);
    EXPECT_FALSE(rows.fileRow(1).isActive);
    EXPECT_EQ(rows.data(rows.index(0), Qt::ToolTipRole).toString(), QStringLiteral("a.TLM"));
}
