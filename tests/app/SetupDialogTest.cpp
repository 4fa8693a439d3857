/*
 * Tests for the setup dialog and the stored application settings. Each test writes its stored
 * settings first, so the dialog opens from a known state. It then drives the widgets with clicks,
 * typed text and sent focus or mouse events. Finally it checks the committed values, what the
 * widgets show and what was written back. The Find Instrument cases use a simulated instrument and
 * an injected port list, and wait on the dialog's find task before checking.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <functional>

#include "GuiTestSupport.h"
#include "RecordingPrompts.h"
#include "SimFixture.h"
#include "Simulator.h"
#include "app/SetupDialog.h"
#include "link/CommTrace.h"
#include "link/RateMemory.h"
#include "link/SerialPort.h"
#include "ui/BackgroundTask.h"
#include "ui_SetupDialog.h"

namespace vantor::test {
namespace {

// Sends the focus-out straight to the edit, so the dialog handles leaving it without any real
// focus change; the Other box's number is taken only then, which is why "Other then OK keeps the
// port" ends on 9 and "Other 17 once the box is left" on 17.
void leave(QLineEdit* edit) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
}

// A snapshot of what the dialog shows: the checked port radio (null when none is), whether the
// Other box takes input, its text and the minutes text.
struct Shown {
    QRadioButton* checked;
    bool otherEnabled;
    QString otherText;
    QString minutesText;
};

// Keeps the last checked radio of the five; it stays null when a port from the list has cleared
// every COM choice.
Shown shown(SetupDialog& d) {
    auto& ui = d.ui();
    QRadioButton* checked = nullptr;
    for (QRadioButton* r :
         {ui.com1Radio, ui.com2Radio, ui.com3Radio, ui.com4Radio, ui.otherRadio}) {
        if (r->isChecked()) checked = r;
    }
    return {checked, ui.otherEdit->isEnabled(), ui.otherEdit->text(), ui.minTimeEdit->text()};
}

// The values a first run with nothing stored writes; kPort9 starts the editing cases on Other with
// 12 minutes, so any change to either value shows.
const StoredSettings kDefaults{{"COMPORT", "1"}, {"MIN_FLIGHT_LOG_TIME", "5"}};
const StoredSettings kPort9{{"COMPORT", "9"}, {"MIN_FLIGHT_LOG_TIME", "12"}};

TEST(SetupDialog, OpeningFromWhatIsStored) {
    struct Case {
        const char* what;
        StoredSettings stored;
        std::string portName;
        QString otherText;
        bool other;
        QString minutes;
        StoredSettings storedAfter;  // empty: unchanged
    } cases[] = {
        {"first run writes the defaults", {}, "COM1:", "1", false, "5", kDefaults},
        {"missing minutes read as 5, nothing written",
         {{"COMPORT", "2"}},
         "COM2:",
         "2",
         false,
         "5",
         {}},
        {"port 9 is Other",
         {{"COMPORT", "9"}, {"MIN_FLIGHT_LOG_TIME", "12"}},
         "COM9:",
         "9",
         true,
         "12",
         {}},
        {"a stored 100 is shown",
         {{"COMPORT", "3"}, {"MIN_FLIGHT_LOG_TIME", "100"}},
         "COM3:",
         "3",
         false,
         "100",
         {}},
        {"not a number counts as missing",
         {{"COMPORT", "abc"}, {"MIN_FLIGHT_LOG_TIME", "7"}},
         "COM1:",
         "1",
         false,
         "5",
         kDefaults},
        {"beyond 32 bits counts as missing",
         {{"COMPORT", "99999999999"}},
         "COM1:",
         "1",
         false,
         "5",
         kDefaults},
        {"port 0 is Other",
         {{"COMPORT", "0"}, {"MIN_FLIGHT_LOG_TIME", "5"}},
         "COM0:",
         "0",
         true,
         "5",
         {}},
    };
    // An empty storedAfter means the store must read back exactly as written, so opening wrote
    // nothing; a COMPORT of "abc" or one beyond 32 bits counts as missing, and then the whole
    // store becomes kDefaults, dropping even the stored 7 minutes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeSettings(c.stored);
        RecordingPrompts prompts;
        SetupDialog d(prompts);
        d.initialise();
        EXPECT_EQ(d.portName(), c.portName);
        const Shown s = shown(d);
        EXPECT_EQ(s.checked == d.ui().otherRadio, c.other);
        EXPECT_EQ(s.otherEnabled, c.other);
        EXPECT_EQ(s.otherText, c.otherText);
        EXPECT_EQ(s.minutesText, c.minutes);
        // The expected store is the case's own stored settings unless the case names what opening
        // wrote.
        EXPECT_EQ(readSettings(), c.storedAfter.empty() ? c.stored : c.storedAfter);
        EXPECT_TRUE(prompts.messages.empty());
    }
}

TEST(SetupDialog, EditingAndCommitting) {
    struct Case {
        const char* what;
        std::function<void(SetupDialog&)> act;
        bool ok;  // OK pressed, else Cancel
        std::int32_t port;
        std::uint32_t minutes;
    } cases[] = {
        {"Com 4 and one up",
         [](SetupDialog& d) {
             d.ui().com4Radio->click();
             d.ui().minTimeUpDown->upArrow()->click();
         },
         true, 4, 13},
        {"typing 3 as Other moves the check",
         [](SetupDialog& d) {
             d.ui().otherRadio->click();
             d.ui().otherEdit->setText("3");
             leave(d.ui().otherEdit);
             EXPECT_TRUE(d.ui().com3Radio->isChecked());
             EXPECT_FALSE(d.ui().otherEdit->isEnabled());
         },
         true, 3, 12},
        {"Other then OK keeps the port",
         [](SetupDialog& d) {
             d.ui().otherRadio->click();
             d.ui().otherEdit->setText("17");
         },
         true, 9, 12},
        {"Other 17 once the box is left",
         [](SetupDialog& d) {
             d.ui().otherRadio->click();
             d.ui().otherEdit->setText("17");
             leave(d.ui().otherEdit);
         },
         true, 17, 12},
        {"typed minutes are taken", [](SetupDialog& d) { d.ui().minTimeEdit->setText("25"); }, true,
         9, 25},
        {"the arrows step from typed minutes",
         [](SetupDialog& d) {
             d.ui().minTimeEdit->setText("7");
             d.ui().minTimeUpDown->upArrow()->click();
         },
         true, 9, 8},
        {"Cancel commits nothing",
         [](SetupDialog& d) {
             d.ui().com2Radio->click();
             d.ui().minTimeUpDown->downArrow()->click();
         },
         false, 9, 12},
    };
    // Every case starts from port 9 and 12 minutes; e.g. Com 4 plus one up arrow commits port 4
    // and 13 minutes, while Cancel after Com 2 and a down arrow leaves 9 and 12.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeSettings(kPort9);
        RecordingPrompts prompts;
        SetupDialog d(prompts);
        d.show();
        c.act(d);
        if (c.ok) {
            d.ui().okButton->click();
        } else {
            d.ui().cancelButton->click();
        }
        EXPECT_FALSE(d.isVisible());
        // The committed port number, its port name and the minutes must agree with each other.
        EXPECT_EQ(d.settings().comPort, c.port);
        EXPECT_EQ(d.portName(), portNameFor(c.port));
        EXPECT_EQ(d.minFlightLogTime(), c.minutes);
        // Showing the dialog again reloads the pending port and minutes from what was stored, so
        // these checks see what was committed.
        d.show();  // the next opening reads what was stored
        EXPECT_EQ(d.pendingComPort(), c.port);
        EXPECT_EQ(d.ui().minTimeEdit->text(), QString::number(c.minutes));
        d.hide();
    }
}

// A typed time outside 0..30, or none, keeps the dialog open with nothing
// committed; a stored time outside the range is kept when left alone.
TEST(SetupDialog, TypedMinutesAreValidatedBeforeAnythingIsCommitted) {
    struct Case {
        const char* stored;
        const char* typed;
        const char* message;  // empty: accepted
        std::uint32_t minutes;
    } cases[] = {
        {"12", "31", "Please enter an integer between 0 and 30.", 12},
        {"12", "", "Please enter a positive integer.", 12},
        {"12", "0", "", 0},
        {"12", "30", "", 30},
        {"100", "100", "", 100},
    };
    // The port is changed to Com 2 as well, so a refused minutes value also shows that the port
    // choice was not committed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        writeSettings({{"COMPORT", "9"}, {"MIN_FLIGHT_LOG_TIME", c.stored}});
        RecordingPrompts prompts;
        SetupDialog d(prompts);
        d.show();
        d.ui().com2Radio->click();
        d.ui().minTimeEdit->setText(QString::fromLatin1(c.typed));
        d.ui().okButton->click();
        // An empty message means the typed value must be accepted; the stored 100 is accepted only
        // because the same 100 is typed back, while 31 over a stored 12 is refused.
        if (*c.message) {
            ASSERT_EQ(prompts.messages.size(), 1u);
            EXPECT_EQ(prompts.messages[0].text, c.message);
            EXPECT_TRUE(d.isVisible());
            // Com 2 was clicked, yet the committed port is still the stored 9.
            EXPECT_EQ(d.settings().comPort, 9);  // nothing committed
            // The stored minutes string is unchanged too, not only the value in memory.
            EXPECT_EQ(readSettings().at("MIN_FLIGHT_LOG_TIME"), c.stored);
        } else {
            EXPECT_TRUE(prompts.messages.empty());
            EXPECT_FALSE(d.isVisible());
            EXPECT_EQ(d.settings().comPort, 2);
        }
        EXPECT_EQ(d.minFlightLogTime(), c.minutes);
        d.hide();
    }
}

TEST(SetupDialog, ArrowsStepWithinZeroToThirty) {
    struct Case {
        std::uint32_t stored;
        bool up;
        const char* after;
    } cases[] = {
        {0, false, "0"},   {0, true, "1"},     {30, true, "30"}, {30, false, "29"},
        {100, true, "30"}, {100, false, "30"}, {5, false, "4"},
    };
    // The arrows clamp to 0..30: at 0 down stays 0, at 30 up stays 30, and a stored 100 becomes 30
    // whichever arrow is pressed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        writeSettings({{"COMPORT", "1"}, {"MIN_FLIGHT_LOG_TIME", std::to_string(c.stored)}});
        RecordingPrompts prompts;
        SetupDialog d(prompts);
        // initialise alone loads the stored minutes into the edit; the dialog need not be shown
        // for the arrows to step.
        d.initialise();
        QToolButton* arrow =
            c.up ? d.ui().minTimeUpDown->upArrow() : d.ui().minTimeUpDown->downArrow();
        arrow->click();
        EXPECT_EQ(d.ui().minTimeEdit->text(), c.after);
    }
}

// An empty Other number is refused as soon as the box is left, and the pending port stays 9.
TEST(SetupDialog, PortNumberThatIsNoNumberIsRefused) {
    writeSettings({{"COMPORT", "9"}, {"MIN_FLIGHT_LOG_TIME", "5"}});
    RecordingPrompts prompts;
    SetupDialog d(prompts);
    d.show();
    d.ui().otherEdit->setText("");
    leave(d.ui().otherEdit);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Please enter a positive integer.");
    // The caption is left empty in the recorded message.
    EXPECT_EQ(prompts.messages[0].caption, "");  // the application's name
    EXPECT_EQ(d.pendingComPort(), 9);

    // OK checks the same box again and shows a second message; 4294967296 is one past the largest
    // 32-bit unsigned value and is refused the same way.
    d.ui().okButton->click();  // the settings are saved, the dialog stays open
    EXPECT_EQ(prompts.messages.size(), 2u);
    EXPECT_TRUE(d.isVisible());
    d.ui().otherEdit->setText("4294967296");
    d.ui().okButton->click();
    EXPECT_TRUE(d.isVisible());
    // A valid number at last lets OK close the dialog.
    d.ui().otherEdit->setText("9");
    d.ui().okButton->click();
    EXPECT_FALSE(d.isVisible());
}

TEST(SetupDialog, PortChoicesShowTheirDevices) {
    writeSettings({{"COMPORT", "1"}, {"PortMap/COM2", "/dev/ttyUSB0"}});
    RecordingPrompts prompts;
    SetupDialog d(prompts);
    d.initialise();
#ifdef _WIN32
    // Windows opens COM ports by their names: a map is of no use there.
    EXPECT_EQ(d.ui().com1Radio->toolTip(), "COM1:");
    EXPECT_EQ(d.ui().com2Radio->toolTip(), "COM2:");
#else
    // Off Windows the tooltip shows the device each COM choice opens: the unmapped COM1 gives
    // /dev/ttyS0, while COM2 gives its PortMap entry.
    EXPECT_EQ(d.ui().com1Radio->toolTip(), "/dev/ttyS0");
    EXPECT_EQ(d.ui().com2Radio->toolTip(), "/dev/ttyUSB0");
    // resolvePortName maps the name through the same port map, so the link opens the device the
    // tooltip shows.
    EXPECT_EQ(resolvePortName("COM2:", portMap()), "/dev/ttyUSB0");  // the link resolves alike
#endif
    // Clears the port map so later tests see no mapping.
    setPortMap({});
}

// The rates the links remembered outlive the run, per port, next to the
// other settings; what is no searched rate is never taken back.
TEST(AppSettings, LinkRatesAreKeptPerPortBetweenRuns) {
    // Rate keys carry the port name with its colon written as %3A.
    writeSettings({{"COMPORT", "2"}, {"LinkRates/COM2%3A", "9600"}, {"LinkRates/COM3%3A", "fast"}});
    forgetRememberedRates();
    rememberRate("COM1:", 57600);
    rememberRate("/dev/pts/7", 19200);  // a path: its slashes must not make groups
    // Saving replaces the stored rates with the remembered ones: COM2's 9600 is gone, leaving
    // COMPORT and two rates, three keys in all.
    ASSERT_TRUE(AppSettings::saveLinkRates());
    const StoredSettings stored = readSettings();
    EXPECT_EQ(stored.at("COMPORT"), "2");
    // The checked count of three also means the /dev/pts/7 key did not split into groups at its
    // slashes.
    EXPECT_EQ(stored.count("LinkRates/COM2%3A"), 0u);  // saving writes what is remembered now
    EXPECT_EQ(stored.size(), 3u);

    // The two rates saved above are read back unchanged from a cleared memory.
    forgetRememberedRates();
    AppSettings::loadLinkRates();
    EXPECT_EQ(rememberedRates(), (RateMemoryMap{{"COM1:", 57600}, {"/dev/pts/7", 19200}}));

    writeSettings({{"LinkRates/COM2%3A", "9600"},
                   {"LinkRates/COM3%3A", "fast"},
                   {"LinkRates/COM4%3A", "4800"}});
    // Loading replaces what was remembered: the earlier 57600 and 19200 are gone, "fast" and
    // COM2's 9600 are not taken back, and only COM4's 4800 is kept.
    AppSettings::loadLinkRates();
    EXPECT_EQ(rememberedRates(), (RateMemoryMap{{"COM4:", 4800}}));
    forgetRememberedRates();
}

// Where the machine's place refuses a write (on Windows: a standard user and
// HKEY_LOCAL_MACHINE), Setup's choice and everything kept before go to the
// user's place, are read from there next time, and the machine's place stays
// as it was; where it takes the write, the user's place stays empty.
TEST(AppSettings, ARefusedWriteKeepsTheChoiceInTheUsersPlace) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString user = scratch.filePath(QStringLiteral("user.ini"));
    // A folder that cannot be made (a file has its name): no write lands.
    QFile blocker(scratch.filePath(QStringLiteral("machine")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "taken");
        const QString machine = refused ? scratch.filePath(QStringLiteral("machine/settings.ini"))
                                        : scratch.filePath(QStringLiteral("machine.ini"));
        // The user file is removed at the start of each pass, so the taken pass cannot see what
        // the refused pass wrote there.
        QFile::remove(user);
        if (!refused) {
            // Only the taken pass seeds the machine file, with port 2 and 7 minutes; the refused
            // one has nothing stored before.
            QSettings seed(machine, QSettings::IniFormat);
            seed.setValue(QStringLiteral("COMPORT"), 2);
            seed.setValue(QStringLiteral("MIN_FLIGHT_LOG_TIME"), 7);
        }
        keepSettingsInFiles(machine, user);
        RecordingPrompts prompts;
        {
            // The first dialog is destroyed before the second opens, so the second reads only what
            // was stored.
            SetupDialog d(prompts);
            d.show();
            d.ui().com4Radio->click();
            d.ui().okButton->click();
        }
        SetupDialog again(prompts);
        again.show();
        EXPECT_EQ(again.pendingComPort(), 4);
        // The refused pass has nothing stored, so it opens with the default 5 minutes; the taken
        // pass keeps the seeded 7.
        EXPECT_EQ(again.ui().minTimeEdit->text(), refused ? "5" : "7");
        const QSettings userPlace(user, QSettings::IniFormat);
        const QSettings machinePlace(machine, QSettings::IniFormat);
        if (refused) {
            EXPECT_EQ(userPlace.value(QStringLiteral("COMPORT")).toInt(), 4);
            EXPECT_TRUE(machinePlace.allKeys().isEmpty());
        } else {
            EXPECT_TRUE(userPlace.allKeys().isEmpty());
            EXPECT_EQ(machinePlace.value(QStringLiteral("COMPORT")).toInt(), 4);
        }
    }
    // Points the settings back at the test's own store for the tests that follow.
    keepTestSettings();
}

// The ports present are offered beside the COM choices; a port from the
// list is stored in a value of its own and the COM choice stays as it was.
TEST(SetupDialog, PortsOnThisComputerAreOffered) {
    writeSettings(kDefaults);
    const std::string byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A6008abc-if00-port0";
    RecordingPrompts prompts;
    SetupDialog d(prompts);
    // An injected source stands for the ports present: a by-id path with its device, a device
    // listed as itself, and a Windows-style COM port.
    d.setPortSource([&] {
        return std::vector<SerialPortInfo>{{byId, "/dev/ttyUSB0", "FTDI FT232R USB UART"},
                                           {"/dev/ttyACM0", "/dev/ttyACM0", "USB modem (CDC ACM)"},
                                           {"COM7:", "COM7", "USB Serial Port (COM7)"}};
    });
    d.show();
    auto& ui = d.ui();
    ASSERT_EQ(ui.portList->count(), 3);
    // Each item shows its description and, in brackets, its device's last path part, unless the
    // description already names it.
    EXPECT_EQ(ui.portList->itemText(0), "FTDI FT232R USB UART (ttyUSB0)");
    EXPECT_EQ(ui.portList->itemText(1), "USB modem (CDC ACM) (ttyACM0)");
    EXPECT_EQ(ui.portList->itemText(2), "USB Serial Port (COM7)");  // names its device already
    // Opening selects no listed port while the stored COM choice is checked.
    EXPECT_EQ(ui.portList->currentIndex(), -1);
    EXPECT_EQ(shown(d).checked, ui.com1Radio);

    // Emitting activated behaves as the user picking the first entry.
    emit ui.portList->activated(0);
    EXPECT_EQ(shown(d).checked, nullptr);  // no COM choice any more
    EXPECT_FALSE(ui.otherEdit->isEnabled());
    ui.okButton->click();
    EXPECT_EQ(d.portName(), byId);
    StoredSettings expected = kDefaults;
    expected["PortDevice"] = byId;
    // The chosen device goes into PortDevice, and COMPORT keeps its 1.
    EXPECT_EQ(readSettings(), expected);

    // Opened again with the adapter unplugged: still chosen, and said so.
    d.setPortSource([] { return std::vector<SerialPortInfo>{}; });
    d.hide();
    d.show();
    // With the source empty, the list still holds the stored choice, named by its path's last part
    // and marked as not connected.
    ASSERT_EQ(ui.portList->count(), 1);
    EXPECT_EQ(ui.portList->currentText(),
              "usb-FTDI_FT232R_USB_UART_A6008abc-if00-port0 (not connected)");
    EXPECT_EQ(shown(d).checked, nullptr);

    // A COM choice again: the device choice is gone, COMPORT as before.
    ui.com2Radio->click();
    EXPECT_EQ(ui.portList->currentIndex(), -1);
    ui.okButton->click();
    EXPECT_EQ(d.portName(), "COM2:");
    // COMPORT is written as 2 and PortDevice is no longer stored.
    EXPECT_EQ(readSettings(), (StoredSettings{{"COMPORT", "2"}, {"MIN_FLIGHT_LOG_TIME", "5"}}));
}

// The communication log goes to the data folder while the box is ticked;
// the plug-in option is kept, and its wrapped label ticks it too.
TEST(SetupDialog, CommunicationLogAndPlugInOption) {
    writeSettings(kDefaults);
    QTemporaryDir data;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    // XDG_DATA_HOME points at a temporary folder, so on Linux the trace file lands there.
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    // Windows keeps the data in the user's own folder, where earlier runs
    // may have left their traces.
    const QStringList earlier =
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
            .entryList({QStringLiteral("vantor-comm-*.log")});
    RecordingPrompts prompts;
    SetupDialog d(prompts);
    d.show();
    auto& ui = d.ui();
    EXPECT_EQ(ui.commLogCheck->text(), "Keep a communication log");
    EXPECT_EQ(ui.plugInLabel->text(), "Download new flights when the instrument is plugged in");
    EXPECT_FALSE(commTraceActive());
    ui.commLogCheck->click();
    // A press and release at (2,2) on the wrapped label must tick the plug-in box, as a click on
    // the label text would.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(ui.plugInLabel, &press);
    QApplication::sendEvent(ui.plugInLabel, &release);
    EXPECT_TRUE(ui.plugInCheck->isChecked());
    ui.okButton->click();
    // The trace starts only when OK commits the ticked box, not when it is clicked.
    EXPECT_TRUE(commTraceActive());
    StoredSettings expected = kDefaults;
    expected["CommLog"] = "true";
    expected["DownloadWhenPluggedIn"] = "true";
    EXPECT_EQ(readSettings(), expected);
    EXPECT_TRUE(d.settings().downloadWhenPluggedIn);

    // The trace is in the data folder and writes what the line does.
    {
        // Opening a missing device puts the open attempt and its failure into the running trace.
        SerialPort port;
        port.open("/dev/vantor-no-such-device", 4800, 10);
    }
    d.hide();
    d.show();
    EXPECT_TRUE(ui.commLogCheck->isChecked());
    ui.commLogCheck->click();
    ui.okButton->click();
    EXPECT_FALSE(commTraceActive());
    const QDir folder(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    QStringList traces = folder.entryList({QStringLiteral("vantor-comm-*.log")});
    // Traces left by earlier runs are dropped, so exactly the one this test wrote remains.
    traces.removeIf([&](const QString& name) { return earlier.contains(name); });
    ASSERT_EQ(traces.size(), 1) << folder.path().toStdString();
    QFile trace(folder.filePath(traces.front()));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QByteArray written = trace.readAll();
#ifdef _WIN32
    // Windows says why by its error number.
    EXPECT_TRUE(written.contains(" 4800 open /dev/vantor-no-such-device ")) << written.data();
    EXPECT_TRUE(written.contains(" failed: error ")) << written.data();
#else
    // The line holds the rate, the open request, the name and device it opens, and the system's
    // reason for failing.
    EXPECT_TRUE(written.contains(
        " 4800 open /dev/vantor-no-such-device /dev/vantor-no-such-device failed: No such file"));
#endif
    // Restores the environment for later tests.
    qputenv("XDG_DATA_HOME", oldData);
}

// "Find Instrument" probes the listed ports on a worker and selects the
// first where the instrument answers, passing over one that will not open.
TEST(SetupDialog, FindInstrumentSelectsThePortThatAnswers) {
    writeSettings(kDefaults);
    sim::SimulatorOptions options;
    // The simulator answers at 19200 only, so the search must go past the default rate to find it.
    options.baud = 19200;
    sim::Simulator instrument(options);
    ASSERT_TRUE(instrument.start());
    RecordingPrompts prompts;
    SetupDialog d(prompts);
    // The first port listed cannot be opened and must be passed over; the simulator is the second.
    d.setPortSource([&] {
        return std::vector<SerialPortInfo>{
            {"/dev/vantor-no-such-device", "/dev/vantor-no-such-device", "USB serial adapter"},
            {instrument.devicePath(), instrument.devicePath(), "simulated instrument"}};
    });
    d.show();
    d.ui().findButton->click();
    // The search runs on a worker; waiting for it makes the results below final.
    d.findTask().waitUntilDone();
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(d.pendingDevice(), instrument.devicePath());
    // Index 1 is the simulator's entry in the list.
    EXPECT_EQ(d.ui().portList->currentIndex(), 1);
    d.ui().okButton->click();
    EXPECT_EQ(d.portName(), instrument.devicePath());

    // Nowhere an answer: the box says so, with why a port was passed over.
    writeSettings(kDefaults);
    d.setPortSource([] {
        return std::vector<SerialPortInfo>{
            {"/dev/vantor-no-such-device", "/dev/vantor-no-such-device", "USB serial adapter"}};
    });
    d.hide();
    d.show();
    d.ui().findButton->click();
    d.findTask().waitUntilDone();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Find Instrument");
    // The box names each port tried and, for each one passed over, why it failed to open.
    EXPECT_EQ(prompts.messages[0].text,
              "The instrument answered on none of the ports.\n\nPorts tried: "
              "/dev/vantor-no-such-device.\n\n/dev/vantor-no-such-device: " +
                  noDeviceText("/dev/vantor-no-such-device"));
    writeSettings({});
}

// The search also tries the devices the settings give COM names, says which
// port and rate it tries and found, and Cancel stays live meanwhile: it stops
// the search and closes the dialog.
TEST(SetupDialog, FindInstrumentTriesMappedPortsAndCanBeCancelled) {
    sim::SimulatorOptions options;
    options.baud = 19200;
    sim::Simulator instrument(options);
    ASSERT_TRUE(instrument.start());
    // The simulator is reachable only through COM3's PortMap entry, not the injected list, so
    // finding it proves mapped ports are searched.
    writeSettings({{"COMPORT", "1"}, {"PortMap/COM3", instrument.devicePath()}});
    RecordingPrompts prompts;
    SetupDialog d(prompts);
    d.setPortSource([] {
        return std::vector<SerialPortInfo>{
            {"/dev/vantor-no-such-device", "/dev/vantor-no-such-device", "USB serial adapter"}};
    });
    d.show();
    d.ui().findButton->click();
    // Cancel stays enabled while the search runs.
    EXPECT_TRUE(d.ui().cancelButton->isEnabled());
    d.findTask().waitUntilDone();
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(d.pendingDevice(), instrument.devicePath());
    // The status names the device found and the rate it answered at.
    EXPECT_EQ(d.ui().findStatus->text().toStdString(),
              "Found on " + instrument.devicePath() + " at 19200 baud.");
    EXPECT_TRUE(d.ui().cancelButton->isEnabled());
    EXPECT_TRUE(d.ui().okButton->isEnabled());

    // A second search is still running when Cancel is clicked; Cancel stops it at once and closes
    // the dialog without a message.
    d.ui().findButton->click();
    ASSERT_TRUE(d.findTask().running());
    d.ui().cancelButton->click();
    EXPECT_FALSE(d.findTask().running());
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(prompts.messages.empty());
    writeSettings({});
}

}  // namespace
}  // namespace vantor::test
