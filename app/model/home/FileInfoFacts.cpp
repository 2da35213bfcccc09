/*
 * Turns one library file into the label and value rows of an info sheet, appended in display order
 * with each value already formatted as text, so that a date or import origin the file lacks leaves
 * no row behind.
 */
#include "model/home/FileInfoFacts.hpp"

#include "model/settings/LibrarySettings.hpp"

#include <QLocale>

namespace veltrana::app {
namespace {

QString dateAndTimeText(const QDateTime& date) { return QLocale().toString(date, QLocale::ShortFormat); }

}  // namespace

std::vector<FileInfoFact> fileInfoFacts(const LibraryFile& file)
{
    std::vector<FileInfoFact> facts;
    facts.push_back({QStringLiteral("File Name"), file.fileName, true, false});
    facts.push_back({QStringLiteral("Model Name"), file.modelName});
    facts.push_back({QStringLiteral("File Type"), libraryFileTypeRawValue(file.fileType).toUpper()});
    facts.push_back({QStringLiteral("Full Path"), file.url, true, true});
    facts.push_back({QStringLiteral("File Size"), libraryFileSizeText(file.fileSize)});
    // A date can be present yet invalid, and QLocale turns an invalid one into empty text, so both
    // tests are needed to avoid a blank row.
    if (file.fileDate && file.fileDate->isValid()) {
        facts.push_back({QStringLiteral("File Date"), dateAndTimeText(*file.fileDate)});
    }
    if (file.versionDate && file.versionDate->isValid()) {
        facts.push_back({QStringLiteral("Version Date"), dateAndTimeText(*file.versionDate)});
    }
    facts.push_back({QStringLiteral("Source"), librarySourceBadgeText(file.source)});
    if (file.importSourcePath) facts.push_back({QStringLiteral("Imported From"), *file.importSourcePath, true, true});
    return facts;
}

}  // namespace veltrana::app
