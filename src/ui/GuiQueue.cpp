#include "ui/GuiQueue.h"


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
    // Made on first use, which is on the application's thread (QtPrompts
    // makes sure), so that its mutex is seen made before any worker uses it.
    static GuiQueue queue;
    return queue;
}

}  // namespace vantor
