#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace veltrana::apptest {

// Answers the next modal window once it is shown, whenever that is: the
// dialog's own event loop runs the check, so a slow machine only makes it
// come later. Call before the code that shows the window; `answer` gets the
// window and must close it. Nothing is answered once `context` is gone.
inline void answerModalWhenShown(QObject* context, std::function<void(QWidget*)> answer)
{
    auto* check = new QTimer(context);
    check->setInterval(5);
    QObject::connect(check, &QTimer::timeout, check, [check, answer = std::move(answer)] {
        QWidget* shown = QApplication::activeModalWidget();
        if (!shown || !shown->isVisible()) return;
        check->stop();
        check->deleteLater();
        answer(shown);
    });
    check->start();
}

}  // namespace veltrana::apptest
