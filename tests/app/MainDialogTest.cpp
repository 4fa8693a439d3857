#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "GuiTestSupport.h"
#include "RecordingPrompts.h"
#include "Simulator.h"
#include "app/MainDialog.h"
#include "flight/FlightWindowSources.h"
#include "link/IdentityMemory.h"
#include "link/SerialPort.h"
#include "navpoints/Navpoint.h"
#include "ui/DialogUnits.h"
#include "ui/GrowingLayout.h"
#include "ui/QtPrompts.h"
#include "ui_MainDialog.h"
#include "ui_SetupDialog.h"

namespace vantor::test {
namespace {

TEST(MainDialog, SetupOpensAgainWithItsDataAndSettingsAreHandedOn) {
    writeSettings({});
    RecordingPrompts prompts;
    MainDialog main(prompts);
    EXPECT_EQ(main.portName(), "COM1:");
    EXPECT_EQ(main.windowTitle(), "Vantor Series Utility");

    int shown = 0;
    main.runModal = [&](QDialog& d) {
        ASSERT_EQ(&d, &main.setupDialog());
        d.show();
        ++shown;
        auto& ui = main.setupDialog().ui();
        if (shown == 1) {
            ui.com3Radio->click();
            ui.okButton->click();
        } else {
            EXPECT_TRUE(ui.com3Radio->isChecked());  // what the last closing left
            ui.com2Radio->click();
            ui.cancelButton->click();
        }
    };
    main.ui().setupButton->click();
    EXPECT_EQ(main.portName(), "COM3:");
    main.ui().setupButton->click();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(main.portName(), "COM3:");  // handed on again after Cancel too
}

TEST(MainDialog, TransferFlightLogsOpensTheLogsDialogWithTheSettings) {
    writeSettings(
        {{"COMPORT", "2"}, {"MIN_FLIGHT_LOG_TIME", "7"}, {"PortMap/COM2", "/nonexistent/tty"}});
    RecordingPrompts prompts;
    MainDialog main(prompts);
    std::vector<QDialog*> opened;
    main.runModal = [&](QDialog& d) {
        opened.push_back(&d);
        d.show();
        d.reject();
    };
    main.ui().transferLogsButton->click();
    main.ui().transferLogsButton->click();
    EXPECT_EQ(opened, (std::vector<QDialog*>{&main.logsDialog(), &main.logsDialog()}));
    EXPECT_EQ(main.logsDialog().minLogSeconds(), 7 * 60);
    ASSERT_EQ(prompts.messages.size(), 2u);  // each opening reads the directory
    EXPECT_EQ(prompts.messages[0].caption, "Can't open comm port");
    setPortMap({});
}

// Below the buttons: the port, and once the instrument answered, what it is.
TEST(MainDialog, ShowsThePortAndTheInstrumentThatAnswered) {
    forgetRememberedIdentities();
    sim::Simulator instrument;
    ASSERT_TRUE(instrument.start());
    writeSettings(instrumentPort(instrument.devicePath()));
    RecordingPrompts prompts;
    MainDialog main(prompts);
#ifdef _WIN32
    const QString port = QStringLiteral("Port: COM%1:").arg(comPortNumber(instrument.devicePath()));
#else
    const QString port =
        QStringLiteral("Port: COM1: (%1)").arg(QString::fromStdString(instrument.devicePath()));
#endif
    EXPECT_EQ(main.ui().instrumentText->text(), port);
    // The version shown is the program's one version (packages, --version).
    EXPECT_EQ(main.ui().versionLabel->text(), QStringLiteral("Version " VANTOR_VERSION));
    main.runModal = [](QDialog& d) {
        d.show();
        d.reject();
    };
    main.ui().transferLogsButton->click();  // reads the identity with the directory
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(main.ui().instrumentText->text(),
              port + QStringLiteral("\nSerial number A1B, firmware 2.4"));
    setPortMap({});
    forgetRememberedIdentities();
}

// Each dialog opens at its template size, wide enough for its caption, and
// grows: lists take the growth, buttons keep their size, nothing leaves it.
TEST(DialogLayout, EveryDialogGrowsFromItsTemplateSize) {
    sim::Simulator instrument;
    ASSERT_TRUE(instrument.start());
    writeSettings(instrumentPort(instrument.devicePath()));
    RecordingPrompts prompts;
    MainDialog main(prompts);
    for (QDialog* dialog : std::initializer_list<QDialog*>{
             &main, &main.setupDialog(), &main.logsDialog(), &main.navpointsDialog(),
             &main.gliderDialog(), &main.pilotNameDialog(), &main.unitsDialog(),
             &main.configureDialog()}) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        dialog->show();
        QApplication::processEvents();
        EXPECT_EQ(dialog->size(), dialog->minimumSize());
        EXPECT_GE(dialog->minimumWidth(), GrowingLayout::captionWidth(dialog));
        std::map<QWidget*, QSize> before;
        for (QWidget* w : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            before[w] = w->size();
        }
        dialog->resize(dialog->size() + QSize(200, 150));
        QApplication::processEvents();
        const QRect inside(QPoint(0, 0), dialog->size());
        for (const auto& [w, size] : before) {
            if (w->isWindow()) continue;
            SCOPED_TRACE(w->objectName().toStdString());
            EXPECT_TRUE(inside.contains(w->geometry()));
            if (qobject_cast<QListWidget*>(w)) {
                EXPECT_EQ(w->height(), size.height() + 150);
                EXPECT_GE(w->width(), size.width() + 100);
            } else if (qobject_cast<QPushButton*>(w)) {
                EXPECT_EQ(w->size(), size);
            }
        }
        dialog->hide();
    }
    setPortMap({});
}

TEST(MainDialog, ClosingLeavesNoPortOpen) {
    sim::Simulator instrument;
    ASSERT_TRUE(instrument.start());
    writeSettings(instrumentPort(instrument.devicePath()));
    {
        RecordingPrompts prompts;
        MainDialog main(prompts);
        main.runModal = [](QDialog& d) {
            d.show();
            d.reject();
        };
        main.show();
        main.ui().setupButton->click();
        main.reject();
    }
    SerialPort port;
    EXPECT_TRUE(port.open("COM1:", 4800, 10));
    setPortMap({});
}

TEST(DialogLayout, EveryTextIsWholeAndInsideItsDialog) {
    writeSettings({});
    RecordingPrompts prompts;
    MainDialog main(prompts);
    for (QDialog* dialog : std::initializer_list<QDialog*>{&main, &main.setupDialog()}) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        dialog->show();
        QApplication::processEvents();
        const QRect inside(QPoint(0, 0), dialog->size());
        for (QWidget* w : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            SCOPED_TRACE(w->objectName().toStdString());
            EXPECT_FALSE(textIsClipped(w));
            EXPECT_TRUE(inside.contains(w->geometry()));
        }
        dialog->hide();
    }
    // The buttons keep the template's places: one column, top to bottom.
    const auto& ui = main.ui();
    EXPECT_LT(ui.transferLogsButton->y(), ui.pilotNameButton->y());
    EXPECT_LT(ui.configureButton->y(), ui.setupButton->y());
    EXPECT_EQ(ui.transferLogsButton->x(), ui.setupButton->x());
    EXPECT_EQ(ui.navpointsButton->text(), "Transfer Navpoints &&Tasks");  // shows one "&"
}

TEST(DialogUnits, ConvertLikeTheDialogManager) {
    QFont font = QApplication::font();
    const DialogBaseUnits base = dialogBaseUnits(font);
    EXPECT_GT(base.x, 3);
    EXPECT_GT(base.y, 8);
    QDialog d;
    d.resize(135, 156);
    auto* label = new QLabel(QStringLiteral("x"), &d);
    label->setGeometry(20, 16, 40, 8);
    applyDialogUnits(&d);
    EXPECT_EQ(label->x(), (20 * base.x + 2) / 4);
    EXPECT_EQ(label->y(), (16 * base.y + 4) / 8);
    EXPECT_EQ(d.width(), (135 * base.x + 2) / 4);
    EXPECT_EQ(d.height(), (156 * base.y + 4) / 8);
}

TEST(FileFilters, ProgramFiltersBecomeQtFilters) {
    EXPECT_EQ(qtNameFilters("IGC Flight Log Files (*.igc)|*.igc||"),
              QStringList{"IGC Flight Log Files (*.igc)"});
    EXPECT_EQ(qtNameFilters("Navpoint Files|*.dat;*.txt|All Files (*.*)|*.*||"),
              (QStringList{"Navpoint Files (*.dat *.txt)", "All Files (*.*)"}));
    EXPECT_TRUE(qtNameFilters("").isEmpty());
    EXPECT_EQ(qtNameFilters("Broken|"), QStringList{});
    EXPECT_EQ(initialFolder("\\My Documents\\"),
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));

    // Once a folder was used, dialogs that would start in the documents
    // folder, or in none, start there; a folder of their own is kept.
    QtPrompts prompts;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(prompts.startFolder(""), documents);
    prompts.setLastFolder("/tmp/flights");
    EXPECT_EQ(prompts.startFolder(""), "/tmp/flights");
    EXPECT_EQ(prompts.startFolder("\\My Documents\\"), "/tmp/flights");
    EXPECT_EQ(prompts.startFolder("/srv/logs"), "/srv/logs");
}

// With the plug-in option set, a port that appears while the main dialog is
// open brings the flights not yet in the download folder home, in one
// connection, and one box says what was saved; a port without the
// instrument does nothing.
TEST(MainDialog, PluggingInTheInstrumentDownloadsTheNewFlights) {
    writeSettings({{"COMPORT", "1"}, {"DownloadWhenPluggedIn", "true"}});
    sim::SimulatorOptions options;
    options.logs = 2;
    sim::Simulator instrument(options);
    ASSERT_TRUE(instrument.start());
    QTemporaryDir folder;
    // Whether the download's progress still shows when its box comes.
    struct Watching : RecordingPrompts {
        std::function<void()> before;
        Answer message(const std::string& text, const std::string& caption, Buttons buttons,
                       Icon icon, const void* owner) override {
            if (before) before();
            return RecordingPrompts::message(text, caption, buttons, icon, owner);
        }
    } prompts;
    MainDialog main(prompts);
    std::vector<bool> progressWithBox;
    prompts.before = [&] { progressWithBox.push_back(main.downloadProgress()->isVisible()); };
    QStringList shown;  // the progress's texts
    QObject::connect(
        &main.logsDialog(), &FlightLogsDialog::progressChanged,
        [&shown](const QString&, int, int, const QString& format) { shown << format; });
    ASSERT_TRUE(main.watchingPorts());
    std::vector<std::string> present;
    main.setPortNames([&] { return present; });
    main.checkForNewPorts();  // the machine's own ports are gone from the list: no news
    main.logsDialog().setDownloadFolder(folder.path().toStdString());
    main.show();

    present = {"/dev/vantor-no-such-device"};
    main.checkForNewPorts();
    main.logsDialog().task().waitUntilDone();
    EXPECT_TRUE(prompts.messages.empty());

    present = {"/dev/vantor-no-such-device", instrument.devicePath()};
    main.checkForNewPorts();
    main.logsDialog().task().waitUntilDone();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Download New");
    EXPECT_EQ(prompts.messages[0].text.rfind(
                  "Saved 2 of 2 flight logs in\n" + folder.path().toStdString() +
                      ".\nFrom the instrument on " + instrument.devicePath() + ".",
                  0),
              0u)
        << prompts.messages[0].text;
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(shown.contains(
        QString::fromStdString("Looking for the instrument on " + instrument.devicePath())))
        << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(progressWithBox, std::vector<bool>{false});

    main.checkForNewPorts();  // still there: not new
    main.logsDialog().task().waitUntilDone();
    EXPECT_EQ(prompts.messages.size(), 1u);

    writeSettings({{"COMPORT", "1"}});
    main.setupDialog().initialise();
    main.distributeSettings();
    EXPECT_FALSE(main.watchingPorts());
    writeSettings({});
}

// Answers every message box the real prompts show, as the pilot would: Yes
// where it asks, else its only button. Notes each one; `onBox` hears it first.
class BoxAnswerer {
public:
    BoxAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            const std::string text = box->text().toStdString();
            if (ready && !ready(text)) return;
            texts.push_back(text);
            if (onBox) onBox(text);
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            QAbstractButton* press = yes ? yes : box->buttons().value(0);
            if (press) press->click();
        });
        timer_.start(10);
    }
    bool saw(const std::string& part) const {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& t) { return t.find(part) != std::string::npos; });
    }
    std::vector<std::string> texts;
    std::function<void(const std::string&)> onBox;
    // When given, a box is left open until this says it may be answered.
    std::function<bool(const std::string&)> ready;

private:
    QTimer timer_;
};

// Ends the test program when a test hangs, so a deadlock fails instead of
// waiting for the suite's time-out.
class Watchdog {
public:
    Watchdog()
        : thread_([this] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, std::chrono::seconds(45), [this] { return done_; })) {
                  std::fprintf(stderr, "the test did not end: a wait that never returns\n");
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

// Holds the instrument's reply to the n-th block request until released (or
// a few seconds passed), so a test can act while a download is under way.
struct HeldBlock {
    std::atomic<bool> held{false};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool releasedOnce = false;
    void hold(sim::Simulator& instrument, int skip) {
        auto count = std::make_shared<int>(0);
        instrument.rewriteReplies(
            "b N",
            [this, count, skip](std::vector<std::uint8_t>&) {
                if ((*count)++ != skip) return;
                held = true;
                released.wait_for(std::chrono::seconds(10));
            },
            skip + 1);
    }
    void letGo() {
        if (!releasedOnce) release.set_value();
        releasedOnce = true;
    }
};

void pumpUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000 && !condition(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// While the plug-in download holds the line, the flight logs dialog, Find
// Instrument and a second plug-in event never open a port under it: the
// first two are refused in words, the port waits and is fetched afterwards.
// The download itself saves every log.
TEST(MainDialog, NothingOpensThePortThePlugInDownloadHolds) {
    Watchdog watchdog;
    writeSettings({{"COMPORT", "1"}, {"DownloadWhenPluggedIn", "true"}});
    sim::SimulatorOptions options;
    options.logs = 4;
    sim::Simulator instrument(options);
    ASSERT_TRUE(instrument.start());
    QTemporaryDir folder;
    QtPrompts prompts;
    BoxAnswerer boxes;
    HeldBlock block;
    block.hold(instrument, 1);
    {
        MainDialog main(prompts);
        int opened = 0;
        main.runModal = [&](QDialog&) { ++opened; };
        std::vector<std::string> present;
        main.setPortNames([&] { return present; });
        main.checkForNewPorts();
        main.logsDialog().setDownloadFolder(folder.path().toStdString());
        main.show();

        present = {instrument.devicePath()};
        main.checkForNewPorts();
        pumpUntil([&] { return block.held.load(); });
        ASSERT_TRUE(block.held);
        EXPECT_TRUE(main.stopDownloadButton()->isVisible());
        pumpUntil([&] { return main.downloadProgress()->format().startsWith("Log 1 of 4"); });
        EXPECT_EQ(main.downloadProgress()->format(), "Log 1 of 4: %p%");
        EXPECT_FALSE(main.ui().instrumentText->isVisible());

        main.ui().transferLogsButton->click();
        EXPECT_EQ(opened, 0);
        main.setupDialog().findInstrument();
        EXPECT_FALSE(main.setupDialog().findTask().running());
        EXPECT_EQ(boxes.texts.size(), 2u);
        for (const auto& text : boxes.texts) {
            EXPECT_NE(text.find("being downloaded"), std::string::npos) << text;
            EXPECT_NE(text.find("\"Stop\""), std::string::npos) << text;
        }

        present = {instrument.devicePath(), "/dev/vantor-no-such-device"};
        main.checkForNewPorts();
        EXPECT_EQ(main.pendingPorts(), std::vector<std::string>{"/dev/vantor-no-such-device"});

        block.letGo();
        pumpUntil([&] { return boxes.saw("Saved"); });
        EXPECT_TRUE(boxes.saw("Saved 4 of 4 flight logs")) << boxes.texts.back();
        // The waiting port is tried next; nothing answers there.
        pumpUntil(
            [&] { return main.pendingPorts().empty() && !main.logsDialog().task().running(); });
        EXPECT_TRUE(main.pendingPorts().empty());
        EXPECT_FALSE(main.stopDownloadButton()->isVisible());
        EXPECT_EQ(boxes.texts.size(), 3u);
        EXPECT_EQ(instrument.rate(), 4800);
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 4);
    writeSettings({});
}

// Closing the window while the plug-in download runs asks first; Yes stops
// the download, which brings the line back to its rate and leaves no part
// file, and the window closes.
TEST(MainDialog, ClosingDuringThePlugInDownloadStopsItFirst) {
    Watchdog watchdog;
    writeSettings({{"COMPORT", "1"}, {"DownloadWhenPluggedIn", "true"}});
    sim::SimulatorOptions options;
    options.logs = 2;
    sim::Simulator instrument(options);
    ASSERT_TRUE(instrument.start());
    QTemporaryDir folder;
    QtPrompts prompts;
    BoxAnswerer boxes;
    HeldBlock block;
    block.hold(instrument, 1);
    boxes.onBox = [&](const std::string&) { block.letGo(); };
    {
        MainDialog main(prompts);
        std::vector<std::string> present;
        main.setPortNames([&] { return present; });
        main.checkForNewPorts();
        main.logsDialog().setDownloadFolder(folder.path().toStdString());
        main.show();
        present = {instrument.devicePath()};
        main.checkForNewPorts();
        pumpUntil([&] { return block.held.load(); });
        ASSERT_TRUE(block.held);

        main.close();
        block.letGo();
        EXPECT_FALSE(main.isVisible());
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find("Stop the download and quit?"), std::string::npos);
        EXPECT_FALSE(main.logsDialog().task().running());
    }
    EXPECT_EQ(instrument.rate(), 4800);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 0);
    writeSettings({});
}

// Closing while the download's worker waits for a message box of its own (a
// garbled log directory): both boxes are shown and answered, the download
// ends and the window closes, with the line as it was.
TEST(MainDialog, ClosingWhileTheWorkerWaitsOnAMessageEnds) {
    Watchdog watchdog;
    writeSettings({{"COMPORT", "1"}, {"DownloadWhenPluggedIn", "true"}});
    sim::Simulator instrument;
    ASSERT_TRUE(instrument.start());
    // Damaged, and followed by as much again, so no try waits for a time-out.
    instrument.rewriteReplies(
        "b 196",
        [](std::vector<std::uint8_t>& frame) {
            frame[10] ^= 0xFF;
            frame.resize(frame.size() + 300, 0);
        },
        3);
    QTemporaryDir folder;
    QtPrompts prompts;
    BoxAnswerer boxes;
    // The question waits for the worker's box, which comes on top of it.
    boxes.ready = [&](const std::string& text) {
        return text.find("quit?") == std::string::npos || boxes.saw("Could not get FAT.(A)");
    };
    {
        MainDialog main(prompts);
        std::vector<std::string> present;
        main.setPortNames([&] { return present; });
        main.checkForNewPorts();
        main.logsDialog().setDownloadFolder(folder.path().toStdString());
        main.show();
        present = {instrument.devicePath()};
        main.checkForNewPorts();
        // No events are served between the start and the close: the worker's
        // box can only be shown once the window is closing.
        main.close();
        EXPECT_FALSE(main.isVisible());
        EXPECT_FALSE(main.logsDialog().task().running());
    }
    EXPECT_TRUE(boxes.saw("Stop the download and quit?"));
    EXPECT_TRUE(boxes.saw("Could not get FAT.(A)"));
    EXPECT_EQ(instrument.rate(), 4800);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 0);
    writeSettings({});
}

// Every port that appears is tried, not only the first; one that appears
// while a dialog is open is fetched when it closes.
TEST(MainDialog, EveryNewPortIsTriedAndNoneIsForgottenBehindADialog) {
    writeSettings({{"COMPORT", "1"}, {"DownloadWhenPluggedIn", "true"}});
    sim::SimulatorOptions options;
    options.logs = 2;
    sim::Simulator instrument(options);
    ASSERT_TRUE(instrument.start());
    QTemporaryDir first;
    QTemporaryDir second;
    RecordingPrompts prompts;
    MainDialog main(prompts);
    std::vector<std::string> present;
    main.setPortNames([&] { return present; });
    main.checkForNewPorts();
    main.logsDialog().setDownloadFolder(first.path().toStdString());
    main.show();

    present = {"/dev/vantor-no-such-device", instrument.devicePath()};
    main.checkForNewPorts();
    main.logsDialog().task().waitUntilDone();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text.rfind("Saved 2 of 2", 0), 0u) << prompts.messages[0].text;

    present = {};
    main.checkForNewPorts();
    main.logsDialog().setDownloadFolder(second.path().toStdString());
    // A stand-in for the function dialog, which would talk to the instrument itself.
    main.runModal = [&](QDialog&) {
        QDialog modal;
        modal.setWindowModality(Qt::ApplicationModal);
        modal.show();
        present = {instrument.devicePath()};
        main.checkForNewPorts();
        EXPECT_FALSE(main.logsDialog().task().running());
    };
    main.ui().gliderButton->click();
    main.logsDialog().task().waitUntilDone();
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[1].text.rfind("Saved 2 of 2", 0), 0u) << prompts.messages[1].text;
    EXPECT_EQ(QDir(second.path()).entryList(QDir::Files).size(), 2);
    writeSettings({});
}

// Stop in the main window ends the plug-in download at the next block: the
// line goes back to its rate, no part file stays and the box says so.
TEST(MainDialog, StopEndsThePlugInDownload) {
    writeSettings({{"COMPORT", "1"}, {"DownloadWhenPluggedIn", "true"}});
    sim::SimulatorOptions options;
    options.logs = 2;
    sim::Simulator instrument(options);
    ASSERT_TRUE(instrument.start());
    QTemporaryDir folder;
    RecordingPrompts prompts;
    HeldBlock block;
    block.hold(instrument, 1);
    MainDialog main(prompts);
    std::vector<std::string> present;
    main.setPortNames([&] { return present; });
    main.checkForNewPorts();
    main.logsDialog().setDownloadFolder(folder.path().toStdString());
    main.show();
    present = {instrument.devicePath()};
    main.checkForNewPorts();
    pumpUntil([&] { return block.held.load(); });
    ASSERT_TRUE(block.held);
    main.stopDownloadButton()->click();
    block.letGo();
    main.logsDialog().task().waitUntilDone();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].text.find("The download was cancelled."), std::string::npos);
    EXPECT_FALSE(main.stopDownloadButton()->isVisible());
    EXPECT_EQ(instrument.rate(), 4800);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 0);
    writeSettings({});
}

// The main dialog destroyed under a running plug-in download (the program
// told to quit) stops it, and ends with the line restored and no part file.
TEST(MainDialog, DestroyedUnderThePlugInDownloadStopsIt) {
    Watchdog watchdog;
    writeSettings({{"COMPORT", "1"}, {"DownloadWhenPluggedIn", "true"}});
    sim::SimulatorOptions options;
    options.logs = 2;
    sim::Simulator instrument(options);
    ASSERT_TRUE(instrument.start());
    QTemporaryDir folder;
    QtPrompts prompts;
    BoxAnswerer boxes;
    HeldBlock block;
    block.hold(instrument, 1);
    {
        MainDialog main(prompts);
        std::vector<std::string> present;
        main.setPortNames([&] { return present; });
        main.checkForNewPorts();
        main.logsDialog().setDownloadFolder(folder.path().toStdString());
        main.show();
        present = {instrument.devicePath()};
        main.checkForNewPorts();
        pumpUntil([&] { return block.held.load(); });
        ASSERT_TRUE(block.held);
        // The held block comes once the download was told to stop.
        main.logsDialog().task().setCancel([&] {
            main.logsDialog().stopPlugInDownload(true);
            block.letGo();
        });
    }
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(instrument.rate(), 4800);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 0);
    writeSettings({});
}

// Flight windows opened while the main dialog lives get its prompts, the
// navpoint table (airfields marked), the file reader and the declaration;
// none once it is gone.
TEST(MainDialog, HandsFlightWindowsTheNavpointsAndTheDeclaration) {
    auto saved = std::make_unique<NavpointTable>(navpointTable());
    NavpointTable& table = navpointTable();
    table.count = 2;
    table.entries[0] = {};
    table.entries[0].latitude = kEquator + kUnitsPerDegree / 2;     // 0.5 N
    table.entries[0].longitude = kPrimeMeridian - kUnitsPerDegree;  // 1 W
    table.entries[0].attributes = kAttributeA;
    table.entries[0].setName("HOME FIELD  ");
    table.entries[1] = {};
    table.entries[1].attributes = kAttributeT;
    table.entries[1].setName("HILL");
    {
        RecordingPrompts prompts;
        MainDialog main(prompts);
        const FlightWindowSources& sources = flightWindowSources();
        EXPECT_EQ(sources.prompts, &prompts);
        ASSERT_TRUE(sources.navpoints);
        const std::vector<ReferencePoint> points = sources.navpoints();
        ASSERT_EQ(points.size(), 2u);
        EXPECT_EQ(points[0].name, "HOME FIELD");
        EXPECT_NEAR(points[0].latitude, 0.5, 1e-9);
        EXPECT_NEAR(points[0].longitude, -1.0, 1e-9);
        EXPECT_TRUE(points[0].airfield);
        EXPECT_FALSE(points[1].airfield);
        EXPECT_TRUE(sources.readNavpointFile);
        ASSERT_TRUE(sources.declaration);
        EXPECT_TRUE(sources.declaration().empty());  // nothing declared yet
    }
    EXPECT_FALSE(flightWindowSources().navpoints);
    EXPECT_EQ(flightWindowSources().prompts, nullptr);
    navpointTable() = *saved;
}

}  // namespace
}  // namespace vantor::test
