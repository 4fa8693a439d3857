#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

namespace vantor {

// Carries work from a worker thread to the thread this object lives in (the
// user-interface thread). The work waits in a queue of our own, guarded by a
// standard mutex, and only a call without arguments crosses Qt's event queue:
// so what a worker did before posting visibly happens before the work runs,
// also to the thread checker, which cannot see into Qt's own locks. Work still
// queued when the object is destroyed is dropped, as Qt drops queued calls.
class GuiQueue : public QObject {
    Q_OBJECT
public:
    explicit GuiQueue(QObject* parent = nullptr) : QObject(parent) {}

    // Queues f and returns at once.
    void post(std::function<void()> f);

    // The queue of the user-interface thread, for work that belongs to no
    // particular object; made with the application object.
    static GuiQueue& application();

private:
    Q_INVOKABLE void drain();

    std::mutex mutex_;
    std::deque<std::function<void()>> work_;
};

}  // namespace vantor
