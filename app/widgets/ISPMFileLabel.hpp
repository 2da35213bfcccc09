#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace veltrana::app {

class ISPMDocument;
class ISPMManager;
class ElidedLabel;

// The open setup's file name in the status bar of every Spektrum Setup page:
// orange with " (modified)" while the document has unsaved changes. The
// whole text, suffix included, is shortened in the middle when it does not
// fit, so the start of the name and the suffix stay visible.
class ISPMFileLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool modified READ modified)

public:
    explicit ISPMFileLabel(QWidget* parent = nullptr);
    ISPMFileLabel(const QString& fileName, bool modified, QWidget* parent = nullptr);

    void setFile(const QString& fileName, bool modified);
    // Shows the document's file, or hides the label while none is open.
    void showDocument(const ISPMDocument* document);
    // The manager's document and, after a save, what the save did.
    void showManager(const ISPMManager& manager);
    QLabel* statusLabel() const { return status_; }

    bool modified() const { return modified_; }
    QString fullText() const;
    ElidedLabel* textLabel() const { return text_; }
    QLabel* symbolLabel() const { return symbol_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitStatus();

    QLabel* symbol_;
    ElidedLabel* text_;
    QLabel* status_;
    bool modified_ = false;
};

// Runs `refresh` whenever the manager announces any change (document
// replaced, edited or saved, loading, error): the pages read everything
// from the manager again then, keeping no copy of the document.
void observeISPMManager(ISPMManager& manager, QObject* context, const std::function<void()>& refresh);

}  // namespace veltrana::app
