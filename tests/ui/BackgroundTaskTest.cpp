#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "ui/BackgroundTask.h"
#include "ui/QtPrompts.h"

namespace vantor::test {
namespace {

TEST(BackgroundTask, DialogIsDisabledAndStaysOpenWhileTheWorkerRuns) {
    QDialog dialog;
    auto* status = new QLabel(&dialog);
    dialog.show();
    BackgroundTask task(dialog);
    std::atomic<bool> release{false};
    QThread* doneThread = nullptr;

    ASSERT_TRUE(task.start(
        [&] {
            task.post([&] { status->setText("1 of 2"); });
            while (!release) std::this_thread::yield();
        },
        [&] { doneThread = QThread::currentThread(); }));
    EXPECT_FALSE(task.start([] {}));  // one at a time
    EXPECT_TRUE(task.running());
    EXPECT_FALSE(dialog.isEnabled());
    EXPECT_FALSE(dialog.close());  // refused while the worker runs
    EXPECT_TRUE(dialog.isVisible());

    release = true;
    task.waitUntilDone();
    EXPECT_FALSE(task.running());
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_EQ(status->text(), "1 of 2");
    EXPECT_EQ(doneThread, QApplication::instance()->thread());
    EXPECT_TRUE(dialog.close());

    ASSERT_TRUE(task.start([] {}));  // it can run again
    task.waitUntilDone();
}

TEST(BackgroundTask, DestroyingWaitsForTheWorker) {
    std::atomic<bool> finished{false};
    {
        QDialog dialog;
        BackgroundTask task(dialog);
        task.start([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        });
    }
    EXPECT_TRUE(finished);
}

// Destroying a task whose worker waits for a message box (the window is going
// away, nobody will show it) answers the box as declined instead of waiting
// for ever, with the real prompts.
TEST(BackgroundTask, DestroyingAnswersAWorkersPendingMessage) {
    std::atomic<bool> ended{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 3000 && !ended; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            std::fprintf(stderr, "a worker's message kept the task from ending\n");
            std::abort();
        }
    });
    QtPrompts prompts;
    std::atomic<bool> asking{false};
    Answer answer = Answer::Yes;
    {
        QDialog dialog;
        BackgroundTask task(dialog);
        ASSERT_TRUE(task.start([&] {
            asking = true;
            answer = prompts.message("Keep the log?", "", Buttons::YesNo, Icon::None, nullptr);
        }));
        while (!asking) std::this_thread::yield();
    }
    ended = true;
    watchdog.join();
    EXPECT_EQ(answer, Answer::No);
}

// The same once the box is showing: the dialog goes away from within the
// box's own event loop (as the program closes a window while a question is
// up). The worker takes the declined answer, so the wait for it ends, and
// the box closes.
TEST(BackgroundTask, DestroyingAnswersAQuestionItsBoxIsShowing) {
    std::atomic<bool> ended{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 3000 && !ended; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            std::fprintf(stderr, "a question on the screen kept the task from ending\n");
            std::abort();
        }
    });
    QtPrompts prompts;
    std::atomic<bool> answered{false};
    Answer answer = Answer::Yes;
    auto* dialog = new QDialog;
    auto* task = new BackgroundTask(*dialog);
    ASSERT_TRUE(task->start([&] {
        answer = prompts.message("Keep the log?", "", Buttons::YesNo, Icon::None, nullptr);
        answered = true;
    }));
    QPointer<QMessageBox> shown;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!dialog) return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible()) shown = box;
        }
        // Deleted once the list is done with: the deletion closes widgets
        // the list still names.
        if (shown) {
            delete dialog;  // and its task with it
            dialog = nullptr;
        }
    });
    look.start(10);
    while (!answered || shown) QApplication::processEvents(QEventLoop::AllEvents, 10);
    ended = true;
    watchdog.join();
    EXPECT_EQ(answer, Answer::No);
    EXPECT_EQ(dialog, nullptr);
}

}  // namespace
}  // namespace vantor::test
