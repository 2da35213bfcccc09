// The operations of the model library that change files on disk or the
// user's library preferences. None of them rescans.
#include "model/library/ModelLibraryManager.hpp"

#include "model/library/LibraryFileSystem.hpp"
#include "model/library/LibraryNameText.hpp"
#include "model/services/ApplicationServices.hpp"
#include "model/support/PropertyChange.hpp"
#include "model/support/JsonReads.hpp"
#include "model/support/KeepBothNames.hpp"
#include "model/support/LogFormatChoices.hpp"
#include "model/support/NameCase.hpp"

#include "model/ApplicationPaths.hpp"
#include "Core/Configuration/JsonDecoding.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/DomainError.hpp"
#include "Core/Support/FileReading.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

namespace veltrana::app {

using library_fs::writeStandardOutputLine;
using library_names::extensionOf;
using library_names::trimmedExceptLineBreaks;
using library_names::withoutExtension;

namespace {

// These keys tie the code to what users already have stored: with another text, loadFavorites
// would find nothing and the migrations would run again.
const QString favoritesKey = QStringLiteral("modelLibraryFavorites");
const QString migrationV1Key = QStringLiteral("libraryMigrationV1Done");
const QString migrationV2Key = QStringLiteral("libraryMigrationV2Done");

// Decides by the extension alone, in any letter case, whether an import is filed as a setup or as
// telemetry.
bool isSetupFileName(const QString& fileName)
{
    return sameNameIgnoringCase(extensionOf(fileName), QStringLiteral("ispm"));
}

// A model name becomes part of a file name: it must stay one name in the
// setup's own folder.
bool isUsableInFileName(const QString& name)
{
    // Both consist of harmless characters and would pass the test below, yet they name folders.
    if (name == QLatin1String(".") || name == QLatin1String("..")) return false;
    // Either kind of slash would split the name into a path. The category test adds the control
    // characters above 0x7f to those named by value.
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f ||
               c.category() == QChar::Other_Control;
    });
}

// The text leaves as UTF-8, the encoding in which the catch blocks below read what() back.
[[noreturn]] void throwFileSystemError(const QString& message) { throw FileSystemError(message.toStdString()); }

// Moves an old layout's folder into the library; false (with a line saying
// so) when the move failed, so that the next start tries again.
bool migrateFolder(const QString& from, const QString& to)
{
    if (QDir().rename(from, to)) return true;
    writeStandardOutputLine(QStringLiteral("[Library] Migration failed: could not move '%1' to '%2'").arg(from, to));
    return false;
}

// QFileInfo::exists follows links and reports a dangling one as missing. The second test counts it
// as present, so a migration does not take its name for free.
bool exists(const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

}  // namespace

namespace {

QString quotedName(const QString& name) { return QStringLiteral("\u201C") + name + QStringLiteral("\u201D"); }

// Where a log named like a different one in the library is kept beside it:
// the first "Keep Both" copy of `usual` (from " 2") that holds the same
// bytes (kept so before), else the first free one.
struct KeptBeside {
    // The native bytes of the path, not the text shown to the user.
    std::string path;
    // The count that produced `path`; importFileKeepingBoth goes on from it when that name is
    // taken in the meantime.
    unsigned number = 1;  // for numberedExportLocalPath
    // True when `path` already holds the source's bytes, false when the name is free.
    bool present = false;
};
KeptBeside keptBeside(const std::string& source, const std::string& usual)
{
    // If " 2" holds another log and " 3" holds these bytes, the result is " 3" with number 2 and
    // present set. The search ends at the first free name, so a copy numbered beyond a gap is not
    // looked at.
    for (unsigned n = 1;; ++n) {
        const std::string kept = numberedExportLocalPath(usual, n);
        if (!library_fs::entryExists(kept)) return {kept, n, false};
        if (library_fs::sameContent(source, kept)) return {kept, n, true};
    }
}

std::string usualImportPath(const QString& folder, const std::string& source)
{
    // The file's name is appended as bytes; passing it through QString would alter a name that is
    // not valid UTF-8.
    return QFile::encodeName(folder).toStdString() + '/' + library_fs::nativeFileName(source);
}

// Asks whether a log named like a different one in the library is kept
// beside it; true for Keep Both.
bool keepBothAsked(ApplicationServices& services, const QString& reason, const QString& keptName)
{
    AlertRequest question;
    question.style = AlertRequest::Style::warning;
    question.message = reason + QLatin1Char('.');
    question.informativeText = QStringLiteral("Keep Both imports it beside that one as ") + quotedName(keptName) +
                               QStringLiteral("; Skip leaves it out.");
    question.buttons = {QStringLiteral("Keep Both"), QStringLiteral("Skip")};
    // Index 1 is Skip, so cancelling the question leaves the file out; only an answer of 0 counts
    // as Keep Both.
    question.cancelButton = 1;
    return services.runAlert(question) == 0;
}

// One alert naming every file the import left out, with its reason.
void tellNotImported(ApplicationServices& services, const QStringList& notImported)
{
    if (notImported.isEmpty()) return;
    AlertRequest alert;
    alert.style = AlertRequest::Style::warning;
    alert.message = notImported.size() == 1 ? QStringLiteral("1 file was not imported")
                                            : QStringLiteral("%1 files were not imported").arg(notImported.size());
    alert.informativeText = notImported.join(u'\n');
    services.runAlert(alert);
}

}  // namespace

// Imports the chosen files one at a time, so that one failure does not stop the rest. The result
// lists the library path of each file that was imported or was already there with the same bytes;
// skipped and failed files are missing from it.
std::vector<ModelLibraryManager::ImportResult> ModelLibraryManager::importFileWithPanel(ApplicationServices& services)
{
    OpenPanelRequest request;
    request.title = QStringLiteral("Import Files to Library");
    request.message = QStringLiteral("Select telemetry or model setup files to import");
    request.chooseFiles = true;
    request.chooseFolders = false;
    request.allowsMultipleSelection = true;
    request.allowedExtensions = libraryImportExtensions();
    std::vector<ImportResult> results;
    QStringList notImported;
    for (const QString& chosen : services.runOpenPanel(request)) {
        const QString name = QFileInfo(chosen).fileName();
        QString copy;
        try {
            // The inner try handles only a taken name. The Keep Both import runs inside its
            // handler, and an exception thrown there is not caught by the same inner try but by
            // the outer one, which records it as a failed import.
            try {
                copy = importFile(chosen);
            } catch (const SameNameTaken& taken) {
                const QString reason = QString::fromUtf8(taken.what());
                const std::string source = library_fs::nativePathOf(chosen);
                // Only the telemetry branch of importFile throws SameNameTaken, hence this folder.
                // It must be the one importFileKeepingBoth uses, or the question would offer a
                // name the copy does not get.
                const KeptBeside kept =
                    keptBeside(source, usualImportPath(libraryRoot() + QStringLiteral("/UserImports/Telemetry"), source));
                const QString keptName = library_fs::displayName(library_fs::nativeFileName(kept.path));
                if (!keepBothAsked(services, reason, keptName)) {
                    writeStandardOutputLine(QStringLiteral("[Library] Import skipped: ") + reason);
                    continue;  // the pilot's own choice, said in the question
                }
                // Searches for the name again instead of taking the one found above, since the
                // folder may have changed while the question was open.
                copy = importFileKeepingBoth(chosen);
            }
        } catch (const std::exception& error) {
            // The panel's import leaves out what it cannot bring in, and says why.
            const QString reason = QString::fromUtf8(error.what());
            writeStandardOutputLine(QStringLiteral("[Library] Import failed: ") + reason);
            notImported.append(quotedName(name) + QStringLiteral(": ") + reason);
            continue;
        }
        // The model name is read from the stored copy, whose name may differ from the chosen
        // file's.
        results.push_back({copy, modelNameOfFile(copy), isSetupFileName(name)});
    }
    // Waits until the loop is done, so that several failures share one alert.
    tellNotImported(services, notImported);
    return results;
}

// Copies a file into the library's import folders and returns its path there. Setups are
// recognised by content and stored under a stamped name; telemetry files keep their name, which
// must be free or already hold the same bytes. Throws when the file cannot be brought in, with
// SameNameTaken kept apart so that importFileWithPanel can ask the user.
QString ModelLibraryManager::importFile(const QString& sourcePath)
{
    // The file's own bytes name it, also when its name is not UTF-8.
    const std::string source = library_fs::nativePathOf(sourcePath);
    const std::string nativeName = library_fs::nativeFileName(source);
    const QString sourceName = library_fs::displayName(nativeName);
    const bool isSetup = isSetupFileName(sourceName);
    // A pipe or a device has no end: reading it for its digest would wait
    // for good, and copying it would not say what it is.
    struct stat sourceInfo {};
    // stat follows links, so a link to a pipe is caught as well. A path that cannot be examined,
    // or a folder, passes this test and is left to the steps below.
    if (::stat(source.c_str(), &sourceInfo) == 0 && !S_ISREG(sourceInfo.st_mode) && !S_ISDIR(sourceInfo.st_mode)) {
        throwFileSystemError(QStringLiteral("Cannot read ") + sourcePath + QStringLiteral(": not a regular file"));
    }
    const QString root = libraryRoot();
    if (root.isEmpty()) throwFileSystemError(QStringLiteral("No Documents folder for the library"));
    const QString folder =
        root + (isSetup ? QStringLiteral("/UserImports/Setups") : QStringLiteral("/UserImports/Telemetry"));
    // mkpath also succeeds when the folder is already there, so each import can call it.
    if (!QDir().mkpath(folder)) throwFileSystemError(QStringLiteral("Cannot create folder ") + folder);
    const std::string nativeFolder = QFile::encodeName(folder).toStdString();

    std::string destination;
    if (isSetup) {
        // The whole folder is searched by digest because the stored names carry a stamp: the same
        // setup imported twice would never meet its own name. The path of the copy already there
        // is returned as the result.
        if (const std::optional<QString> existing = findDuplicateISPM(source, folder)) {
            writeStandardOutputLine(QStringLiteral("[Library] Import skipped (duplicate): ") + sourceName);
            return *existing;
        }
        // Two setups imported in one second would share a stamp: the later
        // one takes the next free second rather than being refused.
        destination = AtomicFileWriter::copyUnderFreeName(source, versionedSetupPathIn(nativeFolder, sourceName));
    } else {
        // No stamp is added here, so the name alone tells whether the log may be present already.
        destination = nativeFolder + '/' + nativeName;
        if (library_fs::entryExists(destination)) {
            // The model and the date are read from the name: a renamed copy
            // would file the log under another model, so a different file of
            // the same name is refused rather than stored beside it.
            if (!library_fs::sameContent(source, destination)) {
                // Leaves before anything is written, so the file already in the library stays as
                // it was.
                throw SameNameTaken(QStringLiteral("A different file named '%1' is already in the library")
                                        .arg(library_fs::displayName(library_fs::nativeFileName(destination)))
                                        .toStdString());
            }
        } else {
            // Reached only when the name is free. When the entry holds the same bytes nothing is
            // copied, and the source attribute below is written to the file already there.
            AtomicFileWriter::copyFile(source, destination);
        }
    }
    // Provenance is a hint for the user; a file system without extended
    // attributes still imports.
    library_fs::writeImportSourceAttribute(destination, sourcePath);
    return library_fs::displayName(destination);
}

// Stores a telemetry log under a numbered name beside a different one of the same name. It goes
// straight to the numbered names and does not check whether the usual name is free, so it belongs
// after importFile has thrown SameNameTaken.
QString ModelLibraryManager::importFileKeepingBoth(const QString& sourcePath)
{
    const std::string source = library_fs::nativePathOf(sourcePath);
    const QString root = libraryRoot();
    if (root.isEmpty()) throwFileSystemError(QStringLiteral("No Documents folder for the library"));
    const QString folder = root + QStringLiteral("/UserImports/Telemetry");
    if (!QDir().mkpath(folder)) throwFileSystemError(QStringLiteral("Cannot create folder ") + folder);
    const std::string usual = usualImportPath(folder, source);
    // A copy kept so before with these bytes is this log: no second one.
    const KeptBeside kept = keptBeside(source, usual);
    // The earlier copy is returned as it is, without a new source attribute.
    if (kept.present) return library_fs::displayName(kept.path);
    // The name is claimed when copied: one taken meanwhile passes to the next.
    const std::string destination = AtomicFileWriter::copyUnderFreeName(
        source, [&usual, &kept](unsigned step) { return numberedExportLocalPath(usual, kept.number + step); });
    library_fs::writeImportSourceAttribute(destination, sourcePath);
    return library_fs::displayName(destination);
}

std::optional<QString> ModelLibraryManager::sha256(const QString& path)
{
    return sha256OfNativePath(library_fs::nativePathOf(path));
}

// Reads in blocks of 64 KiB, so that a large file does not have to fit in memory. Gives nothing
// when the file cannot be opened or read to its end.
std::optional<QString> ModelLibraryManager::sha256OfNativePath(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> block(1 << 16);
    // The last block is usually short and makes read report failure although bytes arrived, so
    // gcount has to be asked too. A file of 100000 bytes gives 65536, then 34464, then a read of 0
    // that ends the loop.
    while (file.read(block.data(), static_cast<std::streamsize>(block.size())) || file.gcount() > 0) {
        hash.addData(QByteArrayView(block.data(), file.gcount()));
    }
    // End of file also stops the loop; only bad() marks a real read error. Without this test the
    // digest of a part would pass for that of the whole file.
    if (file.bad()) return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<QString> ModelLibraryManager::findDuplicateISPM(const QString& file, const QString& folder)
{
    return findDuplicateISPM(library_fs::nativePathOf(file), folder);
}

// Returns the first setup in the folder with the same bytes, whatever its name. An unreadable
// source or folder gives the same answer as no duplicate, so importFile then goes on to copy.
std::optional<QString> ModelLibraryManager::findDuplicateISPM(const std::string& file, const QString& folder)
{
    const std::optional<QString> digest = sha256OfNativePath(file);
    if (!digest) return std::nullopt;
    const QDir dir(folder);
    if (!dir.exists() || !dir.isReadable()) return std::nullopt;
    // Sorted by name, so that with several equal copies the same one is reported each time.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System,
                                                    QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (!sameNameIgnoringCase(entry.suffix(), QStringLiteral("ispm"))) continue;
        const std::optional<QString> entryDigest = sha256(entry.absoluteFilePath());
        // An entry without a digest could not be read and is passed over; it must not count as
        // equal.
        if (entryDigest && *entryDigest == *digest) return entry.absoluteFilePath();
    }
    return std::nullopt;
}

bool ModelLibraryManager::isDuplicateISPM(const QString& file, const QString& folder)
{
    return findDuplicateISPM(file, folder).has_value();
}

// Puts the stamp of `date` before the extension. An earlier stamp at the end is dropped first, so
// a copy of a copy carries one stamp and not a growing chain.
QString ModelLibraryManager::versionedISPMFilename(const QString& fileName, const QDateTime& date)
{
    // Anchored at the end, so the same pattern elsewhere in a name stays. One compiled expression
    // per thread is reused by later calls.
    thread_local const QRegularExpression earlierStamp(QStringLiteral(R"(_v\d{8}-\d{6}$)"));
    QString base = withoutExtension(fileName);
    base.remove(earlierStamp);
    const QString tail =
        QStringLiteral("_v") + date.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('.') + extensionOf(fileName);
    // A name the device holds may be as long as the file system allows; its
    // stamped version still has to fit, so the name gives way before the
    // stamp, a whole character at a time.
    constexpr qsizetype longestFileName = 255;
    // The limit counts encoded bytes, not characters. With the extension "ispm" the tail takes 17
    // + 5 = 22 bytes and leaves 233 for the base; a letter that encodes to two bytes uses up two
    // of them.
    while (!base.isEmpty() && QFile::encodeName(base + tail).size() > longestFileName) {
        // A character outside the basic plane takes two units; removing only one would leave half
        // a pair behind.
        base.chop(base.size() >= 2 && base.back().isLowSurrogate() ? 2 : 1);
    }
    return base + tail;
}

// Returns the candidate names for copyUnderFreeName: step 0 carries the current second, and each
// further step a second more. Everything is captured by value, so the function stays usable after
// this call returns.
std::function<std::string(unsigned)> ModelLibraryManager::versionedSetupPathIn(const std::string& nativeFolder,
                                                                            const QString& fileName)
{
    // Read once, so that the steps count from one fixed moment: from 12:00:59, step 1 gives
    // 12:01:00.
    const QDateTime now = QDateTime::currentDateTime();
    return [nativeFolder, fileName, now](unsigned step) {
        return nativeFolder + '/' + QFile::encodeName(versionedISPMFilename(fileName, now.addSecs(step))).toStdString();
    };
}

// Copies a setup beside itself, in its own folder, under a fresh stamp. Equal content is no
// obstacle here, unlike in importFile. A failure is written to standard output and returned as
// nothing, not thrown.
std::optional<QString> ModelLibraryManager::duplicateISPMFile(const LibraryFile& file)
{
    const std::string source = file.localPath();
    std::string destination;
    try {
        destination = AtomicFileWriter::copyUnderFreeName(
            source, versionedSetupPathIn(library_fs::nativeFolder(source), file.fileName));
    } catch (const std::exception& error) {
        writeStandardOutputLine(QStringLiteral("[Library] Duplicate failed: ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
    return library_fs::displayName(destination);
}

// Another type of file is refused before the disk is touched, and without a line on standard
// output.
bool ModelLibraryManager::deleteISPMFile(const LibraryFile& file)
{
    return file.fileType == LibraryFileType::ispm && deleteFile(file);
}

bool ModelLibraryManager::archiveISPMFile(const LibraryFile& file)
{
    return file.fileType == LibraryFileType::ispm && archiveFile(file);
}

bool ModelLibraryManager::deleteFile(const LibraryFile& file)
{
    // unlink removes the entry itself, so a symbolic link goes and its target stays. The file does
    // not pass through a trash folder.
    if (::unlink(file.localPath().c_str()) == 0) return true;
    writeStandardOutputLine(QStringLiteral("[Library] Delete failed: ") + QString::fromStdString(std::strerror(errno)));
    return false;
}

// Moves a file into an "Archive" folder beside it. Each check that fails sets `failure`, and the
// branches exclude one another, so the move is tried only after all of them have passed; the
// common end writes the reason.
bool ModelLibraryManager::archiveFile(const LibraryFile& file)
{
    const std::string source = file.localPath();
    const std::string archive = library_fs::nativeFolder(source) + "/Archive";
    const std::string destination = archive + '/' + library_fs::nativeFileName(source);
    const QString shownArchive = library_fs::displayName(archive);
    QString failure;
    struct stat info {};
    // The folder is created only when nothing has that name. EEXIST means that something appeared
    // between the two calls; the next branch then looks at what it is. lstat does not follow
    // links, so a link to a folder is not taken for a folder.
    if (::lstat(archive.c_str(), &info) != 0 && ::mkdir(archive.c_str(), 0777) != 0 && errno != EEXIST) {
        failure = QStringLiteral("Cannot create folder %1: %2").arg(shownArchive, QString::fromStdString(std::strerror(errno)));
    } else if (::lstat(archive.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        // A link there (planted or not) would carry the file out of the
        // library, wherever it points.
        failure = QStringLiteral("%1 is not a folder").arg(shownArchive);
    } else if (library_fs::entryExists(destination)) {
        // An entry in the archive is never replaced. Even with equal bytes the source stays where
        // it is and the result is false; the content only decides the wording.
        failure = library_fs::sameContent(source, destination)
                      ? QStringLiteral("'%1' is already archived").arg(file.fileName)
                      : QStringLiteral("a different file named '%1' is already archived").arg(file.fileName);
    } else {
        try {
            AtomicFileWriter::moveFile(source, destination);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    if (failure.isEmpty()) return true;
    writeStandardOutputLine(QStringLiteral("[Library] Archive failed: ") + failure);
    return false;
}

// Changes a setup's model name both in its file name and in its JSON, and returns the new path.
// The slot number, version stamp and extension are carried over: "007_Old.ispm" renamed to "Big
// Wing" becomes "007_Big_Wing.ispm". On failure it returns nothing and keeps the reason in
// lastRenameFailure_.
std::optional<QString> ModelLibraryManager::renameISPMFile(const LibraryFile& file, const QString& newModelName)
{
    // Without this, the reason of an earlier failure would still stand after a rename that
    // succeeds.
    lastRenameFailure_.clear();
    auto fail = [this](const QString& reason) -> std::optional<QString> {
        writeStandardOutputLine(QStringLiteral("[Library] Rename failed: ") + reason);
        lastRenameFailure_ = reason;
        return std::nullopt;
    };
    thread_local const QRegularExpression slotPrefix(QStringLiteral(R"(^(\d{3})_)"),
                                                     QRegularExpression::CaseInsensitiveOption);
    thread_local const QRegularExpression versionSuffix(QStringLiteral(R"((_v\d{8}-\d{6})$)"));
    const QRegularExpressionMatch slot = slotPrefix.match(file.fileName);
    // The name must begin with exactly three digits and an underscore; without them there is no
    // slot number to carry over.
    if (!slot.hasMatch()) {
        return fail(QStringLiteral("cannot extract slot prefix from '%1'").arg(file.fileName));
    }
    // Empty when the name has no stamp, so an unstamped setup stays unstamped.
    const QString stamp = versionSuffix.match(withoutExtension(file.fileName)).captured(1);
    const QString extension = extensionOf(file.fileName);
    const QString trimmedName = trimmedExceptLineBreaks(newModelName);
    if (trimmedName.isEmpty()) return fail(QStringLiteral("empty model name"));
    if (!isUsableInFileName(trimmedName)) {
        return fail(QStringLiteral("'%1' cannot be used in a file name").arg(trimmedName));
    }
    QString cleanName = trimmedName;
    // Only the file name gets underscores; the JSON below receives trimmedName with its spaces.
    cleanName.replace(QLatin1Char(' '), QLatin1Char('_'));

    const std::string source = file.localPath();
    QString newFileName = slot.captured(1) + QLatin1Char('_') + cleanName + stamp;
    if (!extension.isEmpty()) newFileName += QLatin1Char('.') + extension;
    const std::string newPath = library_fs::nativeFolder(source) + '/' + QFile::encodeName(newFileName).toStdString();
    // The two paths can be one file, for instance when the name is unchanged or differs only in
    // letter case on a file system that ignores case. Then the existing entry is no obstacle, and
    // the removal at the end must be skipped, or it would delete the file just written.
    const bool sameFile = library_fs::isSameFile(source, newPath);
    if (!sameFile && library_fs::entryExists(newPath)) {
        return fail(QStringLiteral("a different file named '%1' already exists").arg(newFileName));
    }

    try {
        // An exception from reading, parsing or writing ends in the catch below, before the old
        // file is removed.
        const std::string bytes = readFileBytes(source, kConfigurationFileSizeLimit);
        OrderedJson json = parseJsonDocument(bytes);
        if (json.is_object()) {
            // Setting the name rewrites the whole file; refuse rather than
            // change numbers or drop keys the user never touched.
            if (const std::optional<QString> loss = json_reads::contentChangedByRewrite(bytes)) {
                return fail(QStringLiteral("the setup holds %1, which rewriting would change").arg(*loss));
            }
            json["Name"] = trimmedName.toStdString();
            AtomicFileWriter::writeJson(newPath, json);
        } else {
            // JSON that is not an object has no "Name" to set, so its bytes go to the new name
            // unchanged.
            AtomicFileWriter::write(newPath, bytes);
        }
    } catch (const std::exception& error) {
        return fail(QString::fromUtf8(error.what()));
    }
    // The old file goes only after the new one is written, so an error on the way does not lose
    // the setup. If the removal itself fails, both files remain and the rename is reported as
    // failed.
    if (!sameFile && ::unlink(source.c_str()) != 0) return fail(QString::fromStdString(std::strerror(errno)));
    return library_fs::displayName(newPath);
}

// Announces only a real change and does not store it; toggleFavorite saves as a separate step.
void ModelLibraryManager::setFavorites(QSet<QString> favorites)
{
    if (assignIfChanged(favorites_, std::move(favorites))) emit favoritesChanged();
}

void ModelLibraryManager::loadFavorites()
{
    // The stored value can come back as a list of texts, a single text or a list of variants,
    // depending on how the settings were kept. A missing value or any other type gives an empty
    // set.
    const QVariant stored = QSettings().value(favoritesKey);
    QSet<QString> favorites;
    if (stored.typeId() == QMetaType::QStringList) {
        const QStringList names = stored.toStringList();
        favorites = QSet<QString>(names.begin(), names.end());
    } else if (stored.typeId() == QMetaType::QString) {
        // A settings file keeps a list of one name as that name alone.
        if (const QString name = stored.toString(); !name.isEmpty()) favorites.insert(name);
    } else if (stored.typeId() == QMetaType::QVariantList) {
        for (const QVariant& name : stored.toList()) {
            if (name.typeId() != QMetaType::QString) {
                // One entry that is not text discards the whole list, so half of a damaged value
                // is not shown as the user's choice.
                favorites.clear();
                break;
            }
            favorites.insert(name.toString());
        }
    }
    // Goes through the setter, so loading the same set again emits nothing.
    setFavorites(std::move(favorites));
}

void ModelLibraryManager::saveFavorites() const
{
    QStringList names(favorites_.begin(), favorites_.end());
    // A QSet has no fixed order; sorting stores the same favorites as the same list each time.
    std::sort(names.begin(), names.end());
    QSettings().setValue(favoritesKey, names);
}

void ModelLibraryManager::toggleFavorite(const QString& modelName)
{
    // Works on a copy because setFavorites compares with the member: editing favorites_ in place
    // would hide the change and its signal.
    QSet<QString> favorites = favorites_;
    // remove tells whether the name was there; if it was not, this call adds it.
    if (!favorites.remove(modelName)) favorites.insert(modelName);
    setFavorites(std::move(favorites));
    saveFavorites();
}

// Moves folders of two older layouts to where the library expects them. Each stage has its own
// flag, set only when none of its moves failed, so a failed stage is tried again on the next call.
// Without a Documents folder or library root nothing is marked as done.
void ModelLibraryManager::migrateExistingTransmittersIfNeeded()
{
    const QString documents = documentsDirectory();
    const QString root = libraryRoot();
    if (documents.isEmpty() || root.isEmpty()) return;
    QSettings settings;
    const QString oldBase = documents + QStringLiteral("/Veltrana");
    const QString transmitters = root + QStringLiteral("/Transmitters");

    if (!settings.value(migrationV1Key).toBool()) {
        // Starts true, so a user with nothing to move is marked as done as well.
        bool moved = true;
        const QString oldTransmitters = oldBase + QStringLiteral("/Transmitters");
        // A destination already there is neither merged nor replaced: the old folder stays, and
        // the stage still counts as done.
        if (exists(oldTransmitters) && !exists(transmitters)) {
            // A rename does not create missing parent folders, so the root has to exist first.
            QDir().mkpath(root);
            moved = migrateFolder(oldTransmitters, transmitters);
        }
        if (moved) settings.setValue(migrationV1Key, true);
    }

    if (!settings.value(migrationV2Key).toBool()) {
        bool moved = true;
        const QString oldLibrary = oldBase + QStringLiteral("/Library");
        // Runs after the first stage, so a Transmitters folder moved there is already in place and
        // the one in the old library is then left alone.
        if (exists(oldLibrary)) {
            for (const QString& folder : {QStringLiteral("Transmitters"), QStringLiteral("UserImports")}) {
                const QString from = oldLibrary + QLatin1Char('/') + folder;
                const QString to = root + QLatin1Char('/') + folder;
                if (exists(from) && !exists(to)) {
                    QDir().mkpath(root);
                    // The move stands before `&& moved` on purpose: the other way round, an
                    // earlier failure would short-circuit the expression and this folder would not
                    // be tried.
                    moved = migrateFolder(from, to) && moved;
                }
            }
        }
        const QString oldOutput = oldBase + QStringLiteral("/Output");
        const QString output = outputRoot();
        if (exists(oldOutput) && !exists(output)) moved = migrateFolder(oldOutput, output) && moved;
        // After a partial failure the next attempt repeats only what is left, since folders
        // already moved no longer exist at their old place.
        if (moved) settings.setValue(migrationV2Key, true);
    }
}

}  // namespace veltrana::app
