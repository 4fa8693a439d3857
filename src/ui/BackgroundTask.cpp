#include "ui/BackgroundTask.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QWidget>
#include <utility>

#include "ui/QtPrompts.h"

namespace vantor {

BackgroundTask::BackgroundTask(QWidget& dialog) : QObject(&dialog), dialog_(dialog) {
    dialog_.installEventFilter(this);
}

BackgroundTask::~BackgroundTask() {
    if (thread_.joinable()) {
        // Nobody is left to show the worker's messages or take its result:
        // stop it, and answer what it asks as declined while waiting for it.
        if (cancel_) cancel_();
        const WorkerRequestsDeclined declined;
        join();
    }
}

void BackgroundTask::join() {
    if (thread_.joinable()) thread_.join();
}

bool BackgroundTask::start(std::function<void()> job, std::function<void()> done) {
    if (running_) return false;
    join();  // the last worker has finished; collect it
    const bool usesLine = std::exchange(usesLine_, true);
    if (usesLine) {
        claim_ = LinkClaim::take(busyText_.empty() ? std::string(kLineBusyText) : busyText_);
        busyText_.clear();
        if (!claim_) return false;
    }
    running_ = true;
    setControlsEnabled(false);
    thread_ = std::thread([this, job = std::move(job), done = std::move(done)] {
        if (claim_) claim_->adopt();
        job();
        post([this, done] {
            join();
            claim_.reset();  // the line is free for what done starts
            if (done) done();
            setControlsEnabled(true);
            running_ = false;
            emit finished();
        });
    });
    return true;
}

void BackgroundTask::setControlsEnabled(bool enabled) {
    if (!keepEnabled_) {
        dialog_.setEnabled(enabled);
        return;
    }
    if (enabled) {
        for (QWidget* w : disabled_) w->setEnabled(true);
        disabled_.clear();
        keepEnabled_->setEnabled(keptWasEnabled_);
        return;
    }
    // A Cancel that only stops the job goes back to disabled; one that also
    // closes the dialog stays usable.
    keptWasEnabled_ = keepEnabled_->isEnabled();
    for (QWidget* w : dialog_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w != keepEnabled_ && w->isEnabled() && !w->isWindow()) {
            w->setEnabled(false);
            disabled_.push_back(w);
        }
    }
    keepEnabled_->setEnabled(true);
    keepEnabled_->setFocus();
}

void BackgroundTask::post(std::function<void()> f) {
    queue_.post(std::move(f));
}

void BackgroundTask::waitUntilDone() {
    if (!running_) return;
    QEventLoop loop;
    connect(this, &BackgroundTask::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

bool BackgroundTask::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &dialog_ && running_) {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            if (keepEnabled_ && keepEnabled_->isEnabled()) {
                QMetaObject::invokeMethod(keepEnabled_, "click");
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vantor
