#include "model/setup/ISPMManager.hpp"

#include "model/library/LibraryNameText.hpp"
#include "model/library/ModelLibraryManager.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/services/ApplicationServices.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "model/support/PropertyChange.hpp"

#include "Core/Support/AtomicFileWriter.hpp"
#include "model/support/NameCase.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <exception>

#include <nlohmann/json.hpp>

namespace veltrana::app {

namespace {

QString describe(const std::exception& error) { return QString::fromUtf8(error.what()); }

QString editRefusalMessage(const QString& reason)
{
    return QStringLiteral("This setup is open for reading only: it holds %1, which saving would change").arg(reason);
}

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

QString pathOf(const QUrl& url) { return url.isLocalFile() ? url.toLocalFile() : url.toString(); }

bool isInHistory(const QFileInfo& file) { return file.dir().dirName() == QLatin1String("History"); }

// The name a History copy was made from: without the time tag ("_yyyyMMdd_HHmmss",
// maybe numbered) or the plain number ("_N") the copy got in History.
QString withoutHistoryTag(const QString& fileName)
{
    thread_local const QRegularExpression historyTag(QStringLiteral(R"((?:_\d{8}_\d{6}(?:_\d+)?|_\d+)$)"));
    QString base = library_names::withoutExtension(fileName);
    base.remove(historyTag);
    const QString extension = library_names::extensionOf(fileName);
    return extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
}

// The setup's name without any version stamp, so that every version of one
// setup (and every History copy of them) compares equal.
QString setupBaseName(const QString& fileName)
{
    thread_local const QRegularExpression versionStamp(QStringLiteral(R"(_v\d{8}-\d{6}$)"));
    QString base = library_names::withoutExtension(fileName);
    base.remove(versionStamp);
    return base;
}

QString historyTagOf(const QDateTime& time) { return time.toString(QStringLiteral("yyyyMMdd_HHmmss")); }

}  // namespace

ISPMManager::ISPMManager(ConsoleLogger* consoleLogger, ApplicationServices* services, QObject* parent)
    : QObject(parent), consoleLogger_(consoleLogger), services_(services)
{
}

ISPMManager::~ISPMManager() = default;

void ISPMManager::setErrorMessage(const QString& message)
{
    // Null and empty both mean "no error"; only a visible change notifies.
    if (message.isEmpty() && errorMessage_.isEmpty()) return;
    if (assignIfChanged(errorMessage_, message)) emit errorMessageChanged();
}

void ISPMManager::setIsLoading(bool loading)
{
    if (assignIfChanged(isLoading_, loading)) emit isLoadingChanged();
}

bool ISPMManager::hasUnsavedChanges() const { return document_ && document_->hasUnsavedChanges(); }

void ISPMManager::replaceLogger(ConsoleLogger* consoleLogger) { consoleLogger_ = consoleLogger; }

void ISPMManager::log(const QString& message, LogCategory category) const
{
    if (consoleLogger_) consoleLogger_->log(message, category);
}

void ISPMManager::setDocument(ISPMDocument* document)
{
    if (document == document_) return;
    const bool wasChanged = hasUnsavedChanges();
    ISPMDocument* previous = document_;
    document_ = document;
    if (document_) {
        document_->setParent(this);
        connect(document_, &ISPMDocument::hasUnsavedChangesChanged, this, &ISPMManager::hasUnsavedChangesChanged);
        // A new edit makes the last save's word stale.
        connect(document_, &ISPMDocument::hasUnsavedChangesChanged, this, [this] {
            if (hasUnsavedChanges()) setStatusMessage(QString());
        });
    }
    setStatusMessage(QString());
    if (previous) {
        disconnect(previous, nullptr, this, nullptr);
        // A page may be inside a slot of the old document right now.
        previous->deleteLater();
    }
    emit documentChanged();
    if (wasChanged != hasUnsavedChanges()) emit hasUnsavedChangesChanged();
}

bool ISPMManager::confirmUnsavedChanges()
{
    if (!hasUnsavedChanges()) return true;
    if (!services_) return false;
    enum Answer { saveAnswer, dontSaveAnswer, cancelAnswer };
    AlertRequest request;
    request.message = QStringLiteral("Save changes to \"%1\"?").arg(document_->fileName());
    request.informativeText = QStringLiteral("Your changes will be lost if you don't save them.");
    request.buttons = {QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")};
    request.style = AlertRequest::Style::warning;
    request.cancelButton = cancelAnswer;
    switch (services_->runAlert(request)) {
    case saveAnswer:
        save();
        // A failed save leaves the edits in place and the banner says why.
        return !hasUnsavedChanges();
    case dontSaveAnswer: return true;
    default: return false;
    }
}

void ISPMManager::openFile()
{
    if (!services_) return;
    if (!confirmUnsavedChanges()) return;
    OpenPanelRequest request;
    request.title = QStringLiteral("Open Spektrum Model Setup");
    request.message = QStringLiteral("Choose an .ispm file from your Spektrum transmitter");
    request.chooseFiles = true;
    request.chooseFolders = false;
    request.allowsMultipleSelection = false;
    request.allowedExtensions = {QStringLiteral("ispm"), QStringLiteral("ISPM")};
    const QStringList chosen = services_->runOpenPanel(request);
    if (!chosen.isEmpty()) loadFile(chosen.first());
}

void ISPMManager::loadFile(const QString& path)
{
    setIsLoading(true);
    setErrorMessage(QString());
    log(QStringLiteral("[ISPM] Loading: ") + fileNameOf(path), LogCategory::info);
    try {
        auto* document = new ISPMDocument(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        setDocument(document);
        if (const std::optional<QString>& refusal = document->editRefusal()) {
            setErrorMessage(editRefusalMessage(*refusal));
            log(QStringLiteral("[ISPM] ") + editRefusalMessage(*refusal), LogCategory::warning);
        }
        log(QStringLiteral("[ISPM] Loaded \"%1\" — %2, v%3, %4")
                .arg(document->modelName(), document->generator())
                .arg(document->version())
                .arg(document->categoryName()),
            LogCategory::info);
        log(QStringLiteral("[ISPM]   Servos: %1, Mixes: %2, Flight Modes: %3, Sensors: %4")
                .arg(document->servoCount())
                .arg(document->mixCount())
                .arg(document->flightModeCount())
                .arg(document->sensorCount()),
            LogCategory::info);
    } catch (const std::exception& error) {
        setErrorMessage(describe(error));
        log(QStringLiteral("[ISPM] Error: ") + describe(error), LogCategory::error);
    }
    setIsLoading(false);
}

void ISPMManager::updateSpeechText(std::int64_t eventId, std::int64_t positionIndex, const QString& newText)
{
    if (document_) document_->updateSpeechText(eventId, positionIndex, newText);
    // The edit changes the tree only; the pages that read it learn of it here.
    emit documentContentChanged();
}

void ISPMManager::applyModelNameOf(const QString& fileName)
{
    const std::optional<QString> modelName = ModelLibraryManager::extractModelName(fileName);
    if (!modelName) return;
    SetupJson json = document_->rawJSON();
    json["Name"] = modelName->toStdString();
    document_->setRawJSON(std::move(json));
}

void ISPMManager::failSave(const QString& description)
{
    setErrorMessage(QStringLiteral("Save failed: ") + description);
    log(QStringLiteral("[ISPM] Save error: ") + description, LogCategory::error);
}

void ISPMManager::save()
{
    if (!document_) {
        setErrorMessage(QStringLiteral("No .ispm file is open"));
        return;
    }
    if (const std::optional<QString>& refusal = document_->editRefusal()) return failSave(editRefusalMessage(*refusal));
    const QFileInfo sourceInfo(pathOf(document_->sourceURL()));
    // A History copy is saved as the newest version of the setup it came
    // from, beside that setup; the History copy itself stays.
    const bool fromHistory = isInHistory(sourceInfo);
    const QString folder = fromHistory ? QFileInfo(sourceInfo.absolutePath()).absolutePath() : sourceInfo.absolutePath();
    const QString sourceName = fromHistory ? withoutHistoryTag(sourceInfo.fileName()) : sourceInfo.fileName();
    // The file the new version takes the place of: the document's own file,
    // or for a History copy the setup file it was copied from.
    const QString replaced = QDir::cleanPath(folder + QLatin1Char('/') + sourceName);
    const QFileInfo replacedInfo(replaced);

    const QDateTime now = clock_();
    auto versionPath = [&](unsigned step) {
        return QDir::cleanPath(folder + QLatin1Char('/') +
                               ModelLibraryManager::versionedISPMFilename(sourceName, now.addSecs(step)));
    };
    // Every stamp names the same model, so the text is the same whichever
    // name the save ends up with.
    applyModelNameOf(QFileInfo(versionPath(0)).fileName());
    QString target;
    const bool keepsPrevious = replacedInfo.isFile();
    try {
        // The previous version is kept before anything replaces or removes it.
        if (keepsPrevious) archive(replaced, now);
        // A name already held by another file (a copy, another save of the
        // same setup in the same second, from this window or another
        // program) is never written over: the name is claimed in one step
        // that fails when it is taken, and the next free stamp is tried, so
        // two saves racing for one name both keep their edits.
        target = QFile::decodeName(QByteArray::fromStdString(AtomicFileWriter::createUnderFreeName(
            [&](unsigned step) { return QFile::encodeName(versionPath(step)).toStdString(); },
            document_->jsonText())));
    } catch (const std::exception& error) {
        failSave(describe(error));
        return;
    }
    const QString name = QFileInfo(target).fileName();

    if (target != replaced && (replacedInfo.exists() || replacedInfo.isSymLink())) {
        QFile old(replaced);
        // The new version is on disk whatever happens here: the document
        // follows it, and the old file left behind is only reported.
        if (!old.remove()) {
            log(QStringLiteral("[ISPM] Could not delete previous version %1: %2")
                    .arg(replacedInfo.fileName(), old.errorString()),
                LogCategory::warning);
        }
    }

    document_->setSourceURL(QUrl::fromLocalFile(target));
    document_->setHasUnsavedChanges(false);
    setErrorMessage(QString());
    log(QStringLiteral("[ISPM] Saved: ") + name, LogCategory::info);
    // Without a word the pilot sees only the "(modified)" mark go.
    setStatusMessage(QStringLiteral("Saved as ") + name +
                     (keepsPrevious ? QStringLiteral("; the previous version is in History") : QString()));
    // The tree (its "Name") may have changed without any property saying so.
    emit documentContentChanged();
}

void ISPMManager::setStatusMessage(const QString& message)
{
    if (message == statusMessage_) return;
    statusMessage_ = message;
    emit statusMessageChanged();
}

void ISPMManager::archive(const QString& path, const QDateTime& time)
{
    const std::optional<std::string> copy =
        AtomicFileWriter::copyToHistory(QFile::encodeName(path).toStdString(), historyTagOf(time).toStdString());
    if (copy) logArchived(*copy);
}

void ISPMManager::logArchived(const std::string& historyCopy)
{
    log(QStringLiteral("[ISPM] Archived previous version to History/") +
            QFileInfo(QFile::decodeName(QByteArray::fromStdString(historyCopy))).fileName(),
        LogCategory::info);
}

void ISPMManager::saveWithHistory(const std::optional<QString>& destination)
{
    if (!document_) {
        setErrorMessage(QStringLiteral("No .ispm file is open"));
        return;
    }
    if (const std::optional<QString>& refusal = document_->editRefusal()) return failSave(editRefusalMessage(*refusal));
    const QString target = QFileInfo(destination.value_or(pathOf(document_->sourceURL()))).absoluteFilePath();
    const QFileInfo targetInfo(target);
    const QString history = targetInfo.absolutePath() + QStringLiteral("/History");
    if (!QDir().mkpath(history)) {
        failSave(QStringLiteral("Cannot create ") + history);
        return;
    }
    try {
        applyModelNameOf(targetInfo.fileName());
        // The version replaced is kept in History in the same step as the
        // new one takes its name: a save landing on the file an instant
        // earlier (another window, another program) is kept, not lost.
        const std::optional<std::string> kept = AtomicFileWriter::replaceKeepingPrevious(
            QFile::encodeName(target).toStdString(), document_->jsonText(),
            historyTagOf(clock_()).toStdString());
        if (kept) logArchived(*kept);
    } catch (const std::exception& error) {
        failSave(describe(error));
        return;
    }
    setErrorMessage(QString());
    log(QStringLiteral("[ISPM] Saved: ") + targetInfo.fileName(), LogCategory::info);
}

void ISPMManager::saveAs()
{
    if (!document_) {
        setErrorMessage(QStringLiteral("No .ispm file is open"));
        return;
    }
    if (!services_) return;
    SavePanelRequest request;
    request.title = QStringLiteral("Save Model Setup As");
    request.suggestedName = document_->fileName();
    request.allowedExtensions = {QStringLiteral("ispm")};
    if (const std::optional<QString> chosen = services_->runSavePanel(request)) saveWithHistory(*chosen);
}

void ISPMManager::closeFile()
{
    if (document_) log(QStringLiteral("[ISPM] Closed: ") + document_->fileName(), LogCategory::info);
    setDocument(nullptr);
    setErrorMessage(QString());
}

QStringList ISPMManager::historyFiles() const
{
    if (!document_) return {};
    const QFileInfo source(pathOf(document_->sourceURL()));
    const bool fromHistory = isInHistory(source);
    const QDir history(fromHistory ? source.absolutePath() : source.absolutePath() + QStringLiteral("/History"));
    if (!history.exists() || !history.isReadable()) return {};
    // Every earlier copy of the setup, whichever version it was saved as.
    const QString base = setupBaseName(fromHistory ? withoutHistoryTag(source.fileName()) : source.fileName());

    struct Copy {
        QString path;
        QDateTime modified;
    };
    std::vector<Copy> copies;
    for (const QFileInfo& entry : history.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::System)) {
        if (!sameNameIgnoringCase(entry.suffix(), QStringLiteral("ispm"))) continue;
        if (!sameNameIgnoringCase(setupBaseName(withoutHistoryTag(entry.fileName())), base)) continue;
        copies.push_back({entry.absoluteFilePath(), entry.lastModified()});
    }
    std::stable_sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
        if (!b.modified.isValid()) return a.modified.isValid();
        return a.modified.isValid() && a.modified > b.modified;
    });
    QStringList result;
    for (const Copy& copy : copies) result << copy.path;
    return result;
}

}  // namespace veltrana::app
