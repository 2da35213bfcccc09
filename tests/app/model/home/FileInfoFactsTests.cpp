/*
 * Checks the label and value facts that describe one library file. Each test fills in a
 * LibraryFile by hand, turns it into facts and then looks at the order of the labels or picks
 * single facts by label. The central rule is that a fact without data is left out of the list,
 * while a size of zero counts as data.
 */
#include "model/home/FileInfoFacts.hpp"

#include "model/settings/LibrarySettings.hpp"

#include <QStringList>

#include <gtest/gtest.h>

namespace veltrana::app {
namespace {

QStringList fileInfoFactLabels(const std::vector<FileInfoFact>& facts)
{
    QStringList labels;
    for (const FileInfoFact& fact : facts) labels << fact.label;
    return labels;
}

// Returns a pointer into the given vector, or null when no fact has the label. The pointer lasts
// as long as the vector does; where a test passes a temporary, the value has to be read within the
// same statement.
const FileInfoFact* fileInfoFactNamed(const std::vector<FileInfoFact>& facts, const QString& label)
{
    for (const FileInfoFact& fact : facts) {
        if (fact.label == label) return &fact;
    }
    return nullptr;
}

// Leaves the dates, the import path and the source at their defaults. The tests rely on that
// default source being shown as "Imported".
LibraryFile fileInfoImportedLog()
{
    LibraryFile file;
    file.url = QStringLiteral("/lib/UserImports/Telemetry/POST_429.TLM");
    file.fileName = QStringLiteral("POST_429.TLM");
    file.modelName = QStringLiteral("POST_429");
    file.fileType = LibraryFileType::tlm;
    file.fileSize = 1123180;
    return file;
}

// The missing dates and import path must give no row, not an empty one, which is why the whole
// label list is compared.
TEST(FileInfoFacts, ImportedLogWithoutDatesOrOrigin)
{
    const std::vector<FileInfoFact> facts = fileInfoFacts(fileInfoImportedLog());

    EXPECT_EQ(fileInfoFactLabels(facts),
              (QStringList{"File Name", "Model Name", "File Type", "Full Path", "File Size", "Source"}));
    // Comparing the whole fact also covers its two trailing flags: the file name has just the
    // first one set, the full path both.
    EXPECT_EQ(*fileInfoFactNamed(facts, "File Name"), (FileInfoFact{"File Name", "POST_429.TLM", true, false}));
    EXPECT_EQ(fileInfoFactNamed(facts, "Model Name")->value, QStringLiteral("POST_429"));
    EXPECT_EQ(fileInfoFactNamed(facts, "File Type")->value, QStringLiteral("TLM"));
    EXPECT_EQ(*fileInfoFactNamed(facts, "Full Path"),
              (FileInfoFact{"Full Path", "/lib/UserImports/Telemetry/POST_429.TLM", true, true}));
    // Decimal units, as the library's other size texts.
    EXPECT_EQ(fileInfoFactNamed(facts, "File Size")->value, libraryFileSizeText(1123180));
    EXPECT_EQ(fileInfoFactNamed(facts, "Source")->value, QStringLiteral("Imported"));
    EXPECT_FALSE(fileInfoFactNamed(facts, "Model Name")->selectable);
}

TEST(FileInfoFacts, TypeTextIsTheUpperCasedKind)
{
    const std::pair<LibraryFileType, QString> cases[] = {
        {LibraryFileType::tlm, "TLM"}, {LibraryFileType::csv, "CSV"},
        {LibraryFileType::tlmx, "TLMX"}, {LibraryFileType::ispm, "ISPM"}};
    for (const auto& [type, text] : cases) {
        LibraryFile file = fileInfoImportedLog();
        file.fileType = type;
        EXPECT_EQ(fileInfoFactNamed(fileInfoFacts(file), "File Type")->value, text);
    }
}

// With the optional fields set, the two dates appear between size and source, and the origin comes
// last.
TEST(FileInfoFacts, TransmitterSetupWithBothDatesAndAnOrigin)
{
    LibraryFile file;
    file.url = QStringLiteral("/lib/Transmitters/ABC123/Setups/001_Cub_v20240501-140322.ispm");
    file.fileName = QStringLiteral("001_Cub_v20240501-140322.ispm");
    file.modelName = QStringLiteral("Cub");
    file.fileType = LibraryFileType::ispm;
    file.source = LibrarySource::transmitter(QStringLiteral("ABC123"));
    // The file date is one day after the version date, so showing the same date in both rows would
    // be noticed.
    file.fileDate = QDateTime(QDate(2024, 5, 2), QTime(9, 30));
    file.versionDate = QDateTime(QDate(2024, 5, 1), QTime(14, 3, 22));
    file.importSourcePath = QStringLiteral("/media/card/001_Cub.ispm");

    const std::vector<FileInfoFact> facts = fileInfoFacts(file);

    EXPECT_EQ(fileInfoFactLabels(facts), (QStringList{"File Name", "Model Name", "File Type", "Full Path", "File Size",
                                                      "File Date", "Version Date", "Source", "Imported From"}));
    EXPECT_EQ(fileInfoFactNamed(facts, "Source")->value, QStringLiteral("TX:ABC123"));
    EXPECT_EQ(*fileInfoFactNamed(facts, "Imported From"),
              (FileInfoFact{"Imported From", "/media/card/001_Cub.ispm", true, true}));
    // Date and time in the user's locale; the two dates differ.
    const QString fileDate = fileInfoFactNamed(facts, "File Date")->value;
    const QString versionDate = fileInfoFactNamed(facts, "Version Date")->value;
    // The exact text depends on the locale of the machine running the test, so it is checked for
    // being present and different, not for its wording.
    EXPECT_FALSE(fileDate.isEmpty());
    EXPECT_NE(fileDate, versionDate);
    EXPECT_FALSE(fileInfoFactNamed(facts, "File Date")->selectable);
}

TEST(FileInfoFacts, ZeroBytesStillShowASize)
{
    LibraryFile file = fileInfoImportedLog();
    file.fileSize = 0;
    EXPECT_FALSE(fileInfoFactNamed(fileInfoFacts(file), "File Size")->value.isEmpty());
}

}  // namespace
}  // namespace veltrana::app
