#pragma once

#include <QPointer>
#include <QWidget>

#include "model/services/ApplicationServices.hpp"

namespace veltrana::app {

// The desktop services with real dialogs: file dialogs for the panels,
// message boxes for alerts, QDesktopServices for other applications.
class WidgetApplicationServices : public ApplicationServices {
public:
    // Dialogs are shown over the window once it is set.
    void setWindow(QWidget* window) { window_ = window; }

    QStringList runOpenPanel(const OpenPanelRequest& request) override;
    std::optional<QString> runSavePanel(const SavePanelRequest& request) override;
    int runAlert(const AlertRequest& request) override;
    bool openExternally(const QUrl& url) override;
    bool openWithApplication(const QString& filePath, const QString& applicationId) override;

private:
    QPointer<QWidget> window_;
};

}  // namespace veltrana::app
