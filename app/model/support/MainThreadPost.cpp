#include "model/support/MainThreadPost.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThread>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace veltrana::app {
namespace {

const QEvent::Type kPostedWork = static_cast<QEvent::Type>(QEvent::registerEventType());

class PostedWork final : public QEvent {
public:
    explicit PostedWork(std::function<void()> work) : QEvent(kPostedWork), work_(std::move(work)) {}
    // Work still queued when the application ends is deleted by Qt without
    // being delivered, so without passing the receiver's announcement: what
    // the poster built is taken over here before it is destroyed.
    ~PostedWork() override
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(this);
#endif
    }
    void run() { work_(); }

private:
    std::function<void()> work_;
};

// The receiver of posted work; it lives on the main thread.
class MainThreadReceiver final : public QObject {
public:
    bool event(QEvent* event) override
    {
#if defined(__SANITIZE_THREAD__)
        // Before the event is read at all: its fields were written by the poster.
        __tsan_acquire(event);
#endif
        if (event->type() != kPostedWork) return QObject::event(event);
        static_cast<PostedWork*>(event)->run();
        return true;
    }
};

QObject* mainThreadReceiver()
{
    static QMutex mutex;
    static QPointer<QObject> receiver;
    QMutexLocker locker(&mutex);
    if (!receiver) {
        QCoreApplication* app = QCoreApplication::instance();
        // Work finishing on a pool thread after the application ended (a
        // test's or the window's last background free) has nowhere to go.
        if (!app) return nullptr;
        auto* made = new MainThreadReceiver;
        // Made on another thread, it is handed to the main one (an object can
        // only be pushed from the thread it lives in) and then has no parent.
        if (QThread::currentThread() == app->thread()) {
            made->setParent(app);
        } else {
            made->moveToThread(app->thread());
        }
        receiver = made;
    }
    return receiver.data();
}

}  // namespace

void postToMainThread(std::function<void()> work)
{
    QObject* receiver = mainThreadReceiver();
    if (!receiver) return;  // no event loop will ever run it
    auto* event = new PostedWork(std::move(work));
#if defined(__SANITIZE_THREAD__)
    __tsan_release(event);
#endif
    QCoreApplication::postEvent(receiver, event);
}

}  // namespace veltrana::app
