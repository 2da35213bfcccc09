#pragma once

#include <QString>
#include <QStringList>
#include <QRegularExpression>
#include <QUrl>

#include <functional>
#include <optional>

namespace veltrana::app {

// A file or folder chooser. Folder choice is the same panel with folders
// allowed and files not.
struct OpenPanelRequest {
    QString title;
    QString message;
    QString prompt;  // the confirm button's text; empty for the desktop's own
    bool chooseFiles = true;
    bool chooseFolders = false;
    bool allowsMultipleSelection = false;
    bool canCreateFolders = false;
    QStringList allowedExtensions;  // without the dot; empty admits every file
    QString startFolder;            // empty for the desktop's choice
    // Named choices ("Telemetry logs (*.tlm *.csv)"), the first shown at
    // first; when given they stand in for allowedExtensions in the dialog.
    QStringList fileTypes;
};

struct SavePanelRequest {
    QString title;
    QString message;
    QString prompt;
    QString suggestedName;
    QStringList allowedExtensions;
    QString startFolder;
    // Named choices with one extension each ("PNG (*.png)"). When given they
    // stand in for allowedExtensions: choosing one swaps the extension of
    // the typed name, and the path returned ends in the chosen extension.
    QStringList fileTypes;
};

// The extension of a file-type choice ("PNG (*.png)" gives "png"); empty
// when it names none.
inline QString fileTypeExtension(const QString& fileType)
{
    const qsizetype star = fileType.lastIndexOf(QStringLiteral("*."));
    if (star < 0) return {};
    QString extension = fileType.mid(star + 2);
    const qsizetype end = extension.indexOf(QRegularExpression(QStringLiteral("[\\s);]")));
    return end < 0 ? extension : extension.left(end);
}

// The name cut before the last "." of its file name (whole when that has
// none) with "." and the extension appended.
inline QString withFileExtension(const QString& name, const QString& extension)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    return (dot < 0 || dot < slash ? name : name.left(dot)) + QLatin1Char('.') + extension;
}

struct AlertRequest {
    enum class Style { informational, warning, critical };
    QString message;          // the bold first line
    QString informativeText;  // the explanation below it
    QStringList buttons;      // in order, the first the default unless named below; empty shows one "OK"
    Style style = Style::informational;
    // The button that Escape or closing the alert stands for; none (the
    // first button is answered) when negative.
    int cancelButton = -1;
    // The button Return answers; the first when negative.
    int defaultButton = -1;
    // A button that destroys something, marked as such; none when negative.
    int destructiveButton = -1;
};

// Everything the application model and the pages ask of the desktop:
// panels, alerts and handing files or addresses to other applications. The
// view model and the managers reach the desktop only through this, so they
// run headless in tests (with a recording fake) and the shell supplies the
// widgets. Every call is made on the main thread and, but for
// showColorPanel, returns when the user has answered.
class ApplicationServices {
public:
    virtual ~ApplicationServices() = default;

    // The chosen files or folders, in the panel's order; empty when cancelled.
    virtual QStringList runOpenPanel(const OpenPanelRequest& request) = 0;
    // The chosen destination; nothing when cancelled.
    virtual std::optional<QString> runSavePanel(const SavePanelRequest& request) = 0;
    // The index of the button chosen (0 for the first, also when the alert
    // is dismissed without a button).
    virtual int runAlert(const AlertRequest& request) = 0;
    // Opens a file (a file URL) in the application the desktop associates
    // with it, or a web address in the browser; false when nothing opened it.
    virtual bool openExternally(const QUrl& url) = 0;
    // Opens a file in one named application; false when it is not installed
    // or did not start.
    virtual bool openWithApplication(const QString& filePath, const QString& applicationId) = 0;

    // Whether the desktop knows an application by this identifier. No such
    // lookup exists on Linux, so nothing counts as installed unless a
    // desktop supplies one.
    virtual bool isApplicationInstalled(const QString& applicationId)
    {
        (void)applicationId;
        return false;
    }
    // The desktop's colour panel; colours are "#rrggbb" texts. Modal: the
    // colour chosen, nothing when cancelled (and where no panel exists).
    virtual std::optional<QString> runColorPanel(const QString& color)
    {
        (void)color;
        return std::nullopt;
    }
    // The same panel open beside the page: every colour picked while it is
    // open (as the pilot drags, too) goes to `changed`, and `closed` is
    // told once it is closed. Returns at once. Opened again, it first ends
    // the earlier caller's link (whose `closed` is told).
    virtual void showColorPanel(const QString& color, std::function<void(const QString& color)> changed,
                                std::function<void()> closed)
    {
        (void)color;
        (void)changed;
        if (closed) closed();
    }
    // Closes the panel showColorPanel opened, if it is open.
    virtual void closeColorPanel() {}

    // A question with a confirming and a cancelling button; true when the
    // user confirmed.
    bool confirm(const QString& message, const QString& informativeText, const QString& confirmButton,
                 const QString& cancelButton, AlertRequest::Style style = AlertRequest::Style::warning)
    {
        return runAlert({message, informativeText, {confirmButton, cancelButton}, style}) == 0;
    }
};

}  // namespace veltrana::app
