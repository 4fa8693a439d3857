#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/LinkOwner.h"
#include "ui/GuiQueue.h"

class QWidget;

namespace vantor {

// Runs a long transfer on a worker thread for a dialog. While it runs the
// dialog is disabled and refuses to close; the worker touches no widget
// itself but posts what it shows to the user-interface thread. The worker
// holds the serial line for its whole run, so nothing else in the program
// opens a port under it. Destroying the task stops the worker and waits for
// it, so the program never ends under it; a message the worker is waiting to
// show then is answered as if declined, never left to block that wait.
class BackgroundTask : public QObject {
    Q_OBJECT
public:
    explicit BackgroundTask(QWidget& dialog);
    ~BackgroundTask() override;

    // Starts job on a worker thread; done, if given, runs afterwards on the
    // user-interface thread, before the dialog is enabled again. False when a
    // job is already running, or another operation holds the line.
    bool start(std::function<void()> job, std::function<void()> done = {});
    // What the pilot is told while this task holds the line and something
    // else wants it: what runs and how to stop it. Taken by the next start.
    void setBusyText(std::string text) { busyText_ = std::move(text); }
    // How to stop the job early (a cancel flag); used when the task goes away.
    void setCancel(std::function<void()> cancel) { cancel_ = std::move(cancel); }
    // A control that stays usable while a job runs (a Cancel button): the
    // dialog's other controls are disabled instead of the whole dialog, and
    // Escape clicks it.
    void keepEnabled(QWidget* control) { keepEnabled_ = control; }
    // A job that never opens a port (an import of files) leaves the line
    // free: it runs beside a transfer. Taken by the next start.
    void setUsesLine(bool uses) { usesLine_ = uses; }
    bool running() const { return running_; }
    // Queues f to run on the user-interface thread; returns at once.
    void post(std::function<void()> f);
    // Runs the event loop until the job and its done step are over.
    void waitUntilDone();

signals:
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void join();

    void setControlsEnabled(bool enabled);

    QWidget& dialog_;
    QWidget* keepEnabled_ = nullptr;
    bool keptWasEnabled_ = false;
    std::vector<QWidget*> disabled_;
    std::string busyText_;
    bool usesLine_ = true;
    std::function<void()> cancel_;
    std::optional<LinkClaim> claim_;
    GuiQueue queue_{this};
    std::thread thread_;
    std::atomic<bool> running_{false};
};

// The text for a line held by an operation that has no words of its own.
inline constexpr const char* kLineBusyText =
    "Another operation of this program is using the instrument's port. Wait until it ends.";

}  // namespace vantor
