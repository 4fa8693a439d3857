/*
 * Drives the real Qt prompts by finding the dialog each call opens and acting on it as a user
 * would. A repeating timer looks for the active modal widget while the prompt's own event loop
 * runs, records what it shows and then presses a button or accepts the dialog. The tests check the
 * box's text, title, icon, buttons and parent, the save dialog's filter and extension, the
 * multi-file open mode and the paths it returns, answers sent to a worker thread, and the parent
 * chosen when the owner is hidden.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <thread>

#include "ui/QtPrompts.h"

namespace vantor::test {
namespace {

// What the timer read off the box before pressing a button; tests compare it after the prompt
// returns.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QWidget* parent = nullptr;
};

// Waits for the next message box, notes what it shows and presses `press`.
void answerNextBox(SeenBox& seen, QMessageBox::StandardButton press) {
    // Heap-allocated because the timer must outlive this function; it deletes itself once it has
    // answered a box.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, &seen, press] {
        // Nothing to do until a message box is the active modal widget, so the timer keeps firing
        // every 5 ms until the prompt opens one.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                box->parentWidget()};
        // Clicking ends the box's modal loop, which lets the prompt call return with that answer.
        box->button(press)->click();
        timer->deleteLater();
    });
    timer->start(5);
}

TEST(QtPrompts, MessageBoxShowsExactlyWhatIsAsked) {
    QtPrompts prompts;
    SeenBox seen;
    answerNextBox(seen, QMessageBox::Ok);
    EXPECT_EQ(prompts.message("Failed to connect.", "Error, check connections", Buttons::Ok,
                              Icon::None, nullptr),
              Answer::Ok);
    EXPECT_EQ(seen.title, "Error, check connections");
    EXPECT_EQ(seen.text, "Failed to connect.");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);

    QWidget owner;
    owner.show();
    answerNextBox(seen, QMessageBox::No);
    EXPECT_EQ(prompts.message("Overwrite?", "", Buttons::YesNo, Icon::Warning, ownerOf(&owner)),
              Answer::No);
    // An empty caption falls back to the application name as the title.
    EXPECT_EQ(seen.title, QApplication::applicationName());  // no caption of its own
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(seen.parent, &owner);
}

// The save dialog opens on the filter asked for; a name without an extension
// takes that of the filter the pilot leaves chosen, which is reported back.
TEST(QtPrompts, SaveDialogFollowsTheChosenFilter) {
    // Three entries in label|pattern pairs: 0 is the Naypoint entry, 1 the CUP entry and 2 All
    // Files.
    const char* filter =
        "Naypoint Files (*.dat *.txt)|*.dat;*.txt|CUP Files (*.cup)|*.cup|All Files (*.*)|*.*||";
    const struct {
        int switchTo;  // -1: left as shown
        const char* saved;
        int chosen;
    } cases[] = {{-1, "route.cup", 1}, {0, "route.dat", 0}, {2, "route.dat", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        QtPrompts prompts;
        FileChoice choice;
        choice.filter = filter;
        choice.defaultExtension = "dat";
        choice.initialFolder = QDir::tempPath().toStdString();
        choice.filterIndex = 1;
        // Starts at -1 so the test can tell when the prompt never wrote the chosen filter.
        int chosen = -1;
        choice.chosenFilter = &chosen;
        QString shownFilter;
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [&, timer] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            // Scheduled for deletion at once, so only the first dialog found is handled.
            timer->deleteLater();
            // Read before any switch, so it shows the filter the dialog opened on.
            shownFilter = dialog->selectedNameFilter();
            if (c.switchTo >= 0) {
                auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                ASSERT_NE(combo, nullptr);
                // What a click in the list of types does.
                combo->setCurrentIndex(c.switchTo);
                // setCurrentIndex alone does not emit the activated signals, and the dialog
                // changes its type only in response to them.
                emit combo->activated(c.switchTo);
                emit combo->textActivated(combo->itemText(c.switchTo));
            }
            // Given without an extension, so the extension comes from whichever filter is left
            // selected.
            dialog->selectFile(QDir::temp().filePath(QStringLiteral("route")));
            // accept is called by name through the meta-object system, the same way a pressed Save
            // button closes the dialog.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        timer->start(5);
        const auto path = prompts.chooseSaveFile(choice);
        EXPECT_EQ(shownFilter, QStringLiteral("CUP Files (*.cup)"));
        ASSERT_TRUE(path);
        EXPECT_EQ(*path,
                  QDir::toNativeSeparators(QDir::temp().filePath(QString::fromLatin1(c.saved)))
                      .toStdString());
        // Checks the filter index written back through chosenFilter.
        EXPECT_EQ(chosen, c.chosen);
    }
}

TEST(QtPrompts, OpenDialogForSeveralFilesGivesEveryFileChosen) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"a.igc", "b.igc", "c.igc"}) {
        QFile file(QDir(folder.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QtPrompts prompts;
    FileChoice choice;
    choice.filter = "IGC Flight Log Files (*.igc)|*.igc||";
    choice.initialFolder = folder.path().toStdString();
    choice.mustExist = true;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        timer->deleteLater();
        // Records the mode the prompt set for a multi-file open with mustExist.
        mode = dialog->fileMode();
        // What the pilot's picking of two files writes into the name box.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // Both names are quoted and separated by a space, the form the name box takes for several
        // chosen files.
        name->setText(QStringLiteral("\"a.igc\" \"c.igc\""));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    timer->start(5);
    auto files = prompts.chooseOpenFiles(choice);
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);
    // Sorted so the comparison does not depend on the order the dialog returns the files.
    std::sort(files.begin(), files.end());
    // In the platform's separators, as the pilot sees paths.
    const auto inFolder = [&](const char* name) {
        return QDir::toNativeSeparators(QDir(folder.path()).filePath(QString::fromLatin1(name)))
            .toStdString();
    };
    EXPECT_EQ(files, (std::vector<std::string>{inFolder("a.igc"), inFolder("c.igc")}));
}

TEST(QtPrompts, AWorkerWaitsForTheAnswerFromTheGuiThread) {
    QtPrompts prompts;
    SeenBox seen;
    answerNextBox(seen, QMessageBox::Yes);
    std::atomic<bool> done{false};
    Answer answer = Answer::Cancel;
    // The worker asks off the GUI thread and blocks until the box shown on the GUI thread is
    // answered.
    std::thread worker([&] {
        answer = prompts.message("Transfer Complete", "", Buttons::YesNo, Icon::None, nullptr);
        done = true;
    });
    // The GUI thread runs its own loop so the box and answerNextBox's timer get processed; the
    // poll ends the loop once the worker has its answer.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done) loop.quit();
    });
    poll.start(5);
    loop.exec();
    // Joined before answer is read, so the worker's write is complete.
    worker.join();
    EXPECT_EQ(answer, Answer::Yes);
    EXPECT_EQ(seen.text, "Transfer Complete");
}

// A box whose owner is hidden (a dialog closed while its worker still talks)
// is centred on the program's visible window, not on the screen's corner.
TEST(QtPrompts, AHiddenOwnerGivesWayToTheVisibleWindow) {
    QtPrompts prompts;
    QWidget main;
    main.show();
    main.activateWindow();
    QWidget hidden;
    SeenBox seen;
    // Both a hidden owner and no owner at all are expected to end up parented to the visible main
    // window.
    for (const QWidget* owner :
         {static_cast<const QWidget*>(&hidden), static_cast<const QWidget*>(nullptr)}) {
        answerNextBox(seen, QMessageBox::Ok);
        prompts.message("Transfer Complete", "", Buttons::Ok, Icon::None, ownerOf(owner));
        EXPECT_EQ(seen.parent, &main);
    }
}

}  // namespace
}  // namespace vantor::test
