#pragma once

#include "Core/Configuration/LogCategory.hpp"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

namespace veltrana::app {

class ApplicationServices;
class ConsoleLogger;
class ISPMDocument;

// Owns the one open model setup and does all file work on it: open, save
// under a new versioned name beside the file, save as another file (keeping
// a History copy of what it replaces), close, and list the History copies.
// Reports to the console ("[ISPM]" lines) and through errorMessage; no call
// throws. Main thread only; file work is synchronous.
class ISPMManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(veltrana::app::ISPMDocument* document READ document NOTIFY documentChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool hasUnsavedChanges READ hasUnsavedChanges NOTIFY hasUnsavedChangesChanged)

public:
    ISPMManager(ConsoleLogger* consoleLogger, ApplicationServices* services, QObject* parent = nullptr);
    ~ISPMManager() override;

    // The open setup, or nullptr. Owned by the manager; a replaced or closed
    // document is deleted once control returns to the event loop.
    ISPMDocument* document() const { return document_; }
    // The last failure for the pages; empty (null) when there is none.
    QString errorMessage() const { return errorMessage_; }
    void setErrorMessage(const QString& message);
    bool isLoading() const { return isLoading_; }
    void setIsLoading(bool loading);
    bool hasUnsavedChanges() const;
    // What the last save did, for the status strip of the setup pages
    // ("Saved as <file>; the previous version is in History"); empty once
    // the document is edited again, replaced or closed.
    QString statusMessage() const { return statusMessage_; }

    void replaceLogger(ConsoleLogger* consoleLogger);

    // With unsaved changes, asks "Save changes to …?" (Save, Don't Save,
    // Cancel) and saves when told to. True when the caller may go on and
    // drop the open document: no changes, Don't Save, or a save that
    // succeeded; false on Cancel or a failed save, with everything kept.
    bool confirmUnsavedChanges();
    // Asks for a setup file and loads it, after the unsaved-changes question.
    void openFile();
    // Makes the file the open document; on failure the open one stays.
    void loadFile(const QString& path);
    void updateSpeechText(std::int64_t eventId, std::int64_t positionIndex, const QString& newText);
    // Writes the document to `destination` (its own file when none), first
    // copying a file already there into History beside it.
    void saveWithHistory(const std::optional<QString>& destination = std::nullopt);
    // Writes the document under a new versioned name in its folder (the
    // folder above History for a History copy), never over another file;
    // the file it replaces is first copied into History, then removed, and
    // the new file becomes the document's.
    void save();
    void saveAs();
    void closeFile();
    // The History copies of every version of the open setup, newest first.
    QStringList historyFiles() const;
    // The clock that stamps saved versions and History copies (the local
    // time by default); tests give their own.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

signals:
    void documentChanged();
    void errorMessageChanged();
    void isLoadingChanged();
    void hasUnsavedChangesChanged();
    // The open document's content or file changed in a way its properties
    // do not announce (a save, a speech-text edit): views read it again.
    void documentContentChanged();
    void statusMessageChanged();

private:
    void log(const QString& message, LogCategory category) const;
    void setDocument(ISPMDocument* document);
    void failSave(const QString& description);
    void setStatusMessage(const QString& message);
    // Copies an existing file into History beside it, tagged with `time`.
    void archive(const QString& path, const QDateTime& time);
    void logArchived(const std::string& historyCopy);
    // "Name" of the setup follows the model name of the file about to be written.
    void applyModelNameOf(const QString& fileName);

    QPointer<ConsoleLogger> consoleLogger_;
    ApplicationServices* services_ = nullptr;
    ISPMDocument* document_ = nullptr;
    QString errorMessage_;
    QString statusMessage_;
    std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTime(); };
    bool isLoading_ = false;
};

}  // namespace veltrana::app
