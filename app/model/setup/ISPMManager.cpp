#include "setup/ISPMManager.hpp"

#include "library/LibraryNameText.hpp"
#include "library/ModelLibraryManager.hpp"
#include "logging/ConsoleLogger.hpp"
#include "services/ApplicationServices.hpp"
#include "setup/ISPMDocument.hpp"
#include "support/PropertyChange.hpp"

#include "Core/Support/AtomicFileWriter.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <exception>

namespace veltrana::app {

namespace {

QString describe(const std::exception& error) { return QString::fromUtf8(error.what()); }

QString editRefusalMessage(const QString& reason)
{
    return QStringLiteral("This setup is open for reading only: it holds %1, which saving would change").arg(reason);
}

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

QString pathOf(const QUrl& url) { return url.isLocalFile() ? url.toLocalFile() : url.toString(); }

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
    }
    if (previous) {
        disconnect(previous, nullptr, this, nullptr);
        // A page may be inside a slot of the old document right now.
        previous->deleteLater();
    }
    emit documentChanged();
    if (wasChanged != hasUnsavedChanges()) emit hasUnsavedChangesChanged();
}

void ISPMManager::openFile()
{
    if (!services_) return;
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
    const QString source = pathOf(document_->sourceURL());
    const QFileInfo sourceInfo(source);
    // A History copy is saved as the newest version of the setup it came
    // from, beside that setup; the History copy itself stays.
    const bool fromHistory = sourceInfo.dir().dirName() == QLatin1String("History");
    const QString folder = fromHistory ? QFileInfo(sourceInfo.absolutePath()).absolutePath() : sourceInfo.absolutePath();
    QString sourceName = sourceInfo.fileName();
    if (fromHistory) {
        // Back to the setup's own name: without the History copy's time tag.
        thread_local const QRegularExpression historyTag(QStringLiteral(R"(_\d{8}_\d{6}(?:_\d+)?$)"));
        QString base = library_names::withoutExtension(sourceName);
        base.remove(historyTag);
        const QString extension = library_names::extensionOf(sourceName);
        sourceName = extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
    }
    const QString name = ModelLibraryManager::versionedISPMFilename(sourceName, QDateTime::currentDateTime());
    const QString target = folder + QLatin1Char('/') + name;

    applyModelNameOf(name);
    try {
        AtomicFileWriter::write(target.toStdString(), document_->jsonText());
    } catch (const std::exception& error) {
        failSave(describe(error));
        return;
    }

    const bool replacesSource = QDir::cleanPath(target) != QDir::cleanPath(sourceInfo.absoluteFilePath());
    if (!fromHistory && replacesSource && (sourceInfo.exists() || sourceInfo.isSymLink())) {
        QFile old(source);
        // The new version is on disk whatever happens here: the document
        // follows it, and the old file left behind is only reported.
        if (!old.remove()) {
            log(QStringLiteral("[ISPM] Could not delete previous version %1: %2")
                    .arg(sourceInfo.fileName(), old.errorString()),
                LogCategory::warning);
        }
    }

    document_->setSourceURL(QUrl::fromLocalFile(target));
    document_->setHasUnsavedChanges(false);
    log(QStringLiteral("[ISPM] Saved: ") + name, LogCategory::info);
    // The tree (its "Name") may have changed without any property saying so.
    emit documentContentChanged();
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
        const std::optional<std::string> copy = AtomicFileWriter::copyToHistory(
            target.toStdString(), QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")).toStdString());
        if (copy) {
            log(QStringLiteral("[ISPM] Archived previous version to History/") +
                    QFileInfo(QString::fromStdString(*copy)).fileName(),
                LogCategory::info);
        }
        applyModelNameOf(targetInfo.fileName());
        AtomicFileWriter::write(target.toStdString(), document_->jsonText());
    } catch (const std::exception& error) {
        failSave(describe(error));
        return;
    }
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
    const QDir history(source.absolutePath() + QStringLiteral("/History"));
    if (!history.exists() || !history.isReadable()) return {};
    const QString base = library_names::withoutExtension(source.fileName());

    struct Copy {
        QString path;
        QDateTime modified;
    };
    std::vector<Copy> copies;
    for (const QFileInfo& entry : history.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::System)) {
        if (entry.suffix().toLower() != QLatin1String("ispm") || !entry.fileName().startsWith(base)) continue;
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
