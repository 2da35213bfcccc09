/*
 * Appends a Call to `calls` for each request made of the desktop, then replies from the front of
 * that kind's answer queue or, for opening things outside, from a plain setting. A cancelled or
 * refused request is therefore recorded too. The colour panel beside a page has no window: it is
 * just two stored callbacks, and closing it is not recorded.
 */
#include "RecordingApplicationServices.hpp"

#include <utility>

namespace veltrana::apptest {
namespace {

// The first scripted answer of a panel, taken; a cancelled panel's without one.
std::optional<QString> takeScriptedPanelAnswer(std::deque<std::optional<QString>>& answers)
{
    if (answers.empty()) return std::nullopt;
    std::optional<QString> answer;
    // The swap takes the text out without copying it. A scripted nullopt also cancels but uses up
    // its place: with {nullopt, "a"} the first panel is cancelled and the second returns "a".
    answer.swap(answers.front());
    answers.pop_front();
    return answer;
}

}  // namespace

QStringList RecordingApplicationServices::runOpenPanel(const app::OpenPanelRequest& request)
{
    Call call{CallKind::openPanel, {}, {}, {}, {}, {}, {}, {}};
    call.openPanel = request;
    calls.push_back(call);
    if (openPanelAnswers.empty()) return {};
    QStringList answer = openPanelAnswers.front();
    openPanelAnswers.pop_front();
    return answer;
}

std::optional<QString> RecordingApplicationServices::runSavePanel(const app::SavePanelRequest& request)
{
    Call call{CallKind::savePanel, {}, {}, {}, {}, {}, {}, {}};
    call.savePanel = request;
    calls.push_back(call);
    return takeScriptedPanelAnswer(savePanelAnswers);
}

int RecordingApplicationServices::runAlert(const app::AlertRequest& request)
{
    Call call{CallKind::alert, {}, {}, {}, {}, {}, {}, {}};
    call.alert = request;
    calls.push_back(call);
    if (alertAnswers.empty()) return 0;
    const int answer = alertAnswers.front();
    alertAnswers.pop_front();
    return answer;
}

bool RecordingApplicationServices::openExternally(const QUrl& url)
{
    Call call{CallKind::openExternally, {}, {}, {}, {}, {}, {}, {}};
    call.url = url;
    calls.push_back(call);
    return openExternallySucceeds;
}

bool RecordingApplicationServices::openWithApplication(const QString& filePath, const QString& applicationId)
{
    Call call{CallKind::openWithApplication, {}, {}, {}, {}, {}, {}, {}};
    call.filePath = filePath;
    call.applicationId = applicationId;
    calls.push_back(call);
    return installedApplications.contains(applicationId);
}

std::optional<QString> RecordingApplicationServices::runColorPanel(const QString& color)
{
    Call call{CallKind::colorPanel, {}, {}, {}, {}, {}, {}, {}};
    call.color = color;
    calls.push_back(call);
    return takeScriptedPanelAnswer(colorPanelAnswers);
}

void RecordingApplicationServices::showColorPanel(const QString& color,
                                                  std::function<void(const QString& color)> changed,
                                                  std::function<void()> closed)
{
    Call call{CallKind::showColorPanel, {}, {}, {}, {}, {}, {}, {}};
    call.color = color;
    calls.push_back(call);
    // Must come before the new callbacks are stored: it tells the previous panel's caller that its
    // panel is gone. Called afterwards, it would close the new panel at once.
    closeColorPanel();
    colorChanged_ = std::move(changed);
    colorClosed_ = std::move(closed);
}

void RecordingApplicationServices::closeColorPanel()
{
    colorChanged_ = nullptr;
    // Both callbacks are emptied before `closed` runs, so a callback that asks isColorPanelOpen or
    // closes again finds no panel and is not called twice. Closing with no panel open does
    // nothing.
    if (std::function<void()> closed = std::exchange(colorClosed_, nullptr)) closed();
}

std::vector<RecordingApplicationServices::Call> RecordingApplicationServices::callsOf(CallKind kind) const
{
    std::vector<Call> matching;
    for (const Call& call : calls) {
        if (call.kind == kind) matching.push_back(call);
    }
    return matching;
}

}  // namespace veltrana::apptest
