#include "ui/GuiQueue.h"

#include <QCoreApplication>

namespace vantor {

// While the queue holds work, one drain is always waiting in Qt's event queue:
// a post into an empty queue sends it, and each drain that leaves work behind
// sends the next before it runs its own, so work queued behind a piece that
// runs a nested event loop (a message box) still runs in that loop.
void GuiQueue::post(std::function<void()> f) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        wake = work_.empty();
        work_.push_back(std::move(f));
    }
    if (wake) QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
}

void GuiQueue::drain() {
    std::function<void()> f;
    bool more = false;
    {
        std::lock_guard lock(mutex_);
        if (work_.empty()) return;
        f = std::move(work_.front());
        work_.pop_front();
        more = !work_.empty();
    }
    if (more) QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
    f();
}

GuiQueue& GuiQueue::application() {
    static GuiQueue queue;
    return queue;
}

namespace {

// The application's queue is made as the application object is, on its
// thread: a worker that used it first would own it, and its mutex would not
// be seen made before the user-interface thread takes it.
void makeApplicationQueue() {
    GuiQueue::application();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(makeApplicationQueue)

}  // namespace vantor
