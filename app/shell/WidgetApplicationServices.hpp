#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "model/services/ApplicationServices.hpp"

class QColorDialog;

namespace veltrana::app {

// The desktop services with real dialogs: file and colour dialogs for the
// panels, message boxes for alerts, QDesktopServices for other applications.
class WidgetApplicationServices : public ApplicationServices {
public:
    ~WidgetApplicationServices() override;
    // Dialogs are shown over the window once it is set.
    void setWindow(QWidget* window) { window_ = window; }

    QStringList runOpenPanel(const OpenPanelRequest& request) override;
    std::optional<QString> runSavePanel(const SavePanelRequest& request) override;
    int runAlert(const AlertRequest& request) override;
    bool openExternally(const QUrl& url) override;
    bool openWithApplication(const QString& filePath, const QString& applicationId) override;
    std::optional<QString> runColorPanel(const QString& color) override;
    void showColorPanel(const QString& color, std::function<void(const QString& color)> changed,
                        std::function<void()> closed) override;
    void closeColorPanel() override;

private:
    // Ends the open panel's link: its caller hears no more colours and is
    // told it closed.
    void endColorLink();

    QPointer<QWidget> window_;
    QPointer<QColorDialog> colorPanel_;
    std::function<void(const QString& color)> colorChanged_;
    std::function<void()> colorClosed_;
};

}  // namespace veltrana::app
