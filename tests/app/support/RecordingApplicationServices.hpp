#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "model/services/ApplicationServices.hpp"

namespace veltrana::apptest {

// The desktop of the application tests: records every request in order and
// answers from scripted answers, taken first in first out. With no answer
// scripted, panels are cancelled, alerts answered with their first button,
// and files open only in the applications listed as installed (any opens
// externally unless openExternallySucceeds is false). A colour panel shown
// beside a page stays open until the test picks colours in it
// (pickColor) or closes it.
class RecordingApplicationServices : public app::ApplicationServices {
public:
    enum class CallKind { openPanel, savePanel, alert, openExternally, openWithApplication, colorPanel, showColorPanel };
    struct Call {
        CallKind kind;
        app::OpenPanelRequest openPanel;  // for openPanel
        app::SavePanelRequest savePanel;  // for savePanel
        app::AlertRequest alert;          // for alert
        QUrl url;                         // for openExternally
        QString filePath;                 // for openWithApplication
        QString applicationId;            // for openWithApplication
        QString color;                    // for colorPanel and showColorPanel: the colour it starts at
    };

    QStringList runOpenPanel(const app::OpenPanelRequest& request) override;
    std::optional<QString> runSavePanel(const app::SavePanelRequest& request) override;
    int runAlert(const app::AlertRequest& request) override;
    bool openExternally(const QUrl& url) override;
    bool openWithApplication(const QString& filePath, const QString& applicationId) override;
    // Answers from installedApplications.
    bool isApplicationInstalled(const QString& applicationId) override { return installedApplications.contains(applicationId); }
    std::optional<QString> runColorPanel(const QString& color) override;
    void showColorPanel(const QString& color, std::function<void(const QString& color)> changed,
                        std::function<void()> closed) override;
    void closeColorPanel() override;

    // Whether a panel shown beside a page is open; picking a colour in it
    // tells its caller.
    bool isColorPanelOpen() const { return static_cast<bool>(colorClosed_); }
    void pickColor(const QString& color) const
    {
        if (colorChanged_) colorChanged_(color);
    }

    // The recorded calls of one kind, in order.
    std::vector<Call> callsOf(CallKind kind) const;

    std::vector<Call> calls;
    std::deque<QStringList> openPanelAnswers;
    std::deque<std::optional<QString>> savePanelAnswers;
    std::deque<int> alertAnswers;
    std::deque<std::optional<QString>> colorPanelAnswers;
    bool openExternallySucceeds = true;
    QStringList installedApplications;

private:
    std::function<void(const QString& color)> colorChanged_;
    std::function<void()> colorClosed_;
};

}  // namespace veltrana::apptest
