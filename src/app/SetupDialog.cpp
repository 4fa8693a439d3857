/*
 * Runs the Setup dialog, which edits working copies (pendingComPort_, pendingDevice_,
 * pendingMinFlightLogTime_) of the AppSettings held in settings_ and writes them back only in
 * accept(). Each non-spontaneous show calls initialise(), which reloads the stored settings,
 * refills the port list and makes the radios, list and edits agree through synchronisePorts(). A
 * port is picked in one of three ways: a COM1–COM4 radio, a number typed into the Other edit and
 * taken when that edit loses focus, or an entry of the port list, which overrides the COM number
 * while pendingDevice_ is non-empty. Find Instrument runs on a BackgroundTask, and Cancel stops it
 * before closing.
 */
#include "app/SetupDialog.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "base/PathText.h"
#include "base/Prompts.h"
#include "link/InstrumentFinder.h"
#include "link/LinkOwner.h"
#include "link/PortName.h"
#ifdef VANTOR_HAVE_LOGBOOK
#include "logbook/Logbook.h"
#endif
#include "ui/BackgroundTask.h"
#include "ui/DialogUnits.h"
#include "ui/GrowingLayout.h"
#include "ui/QtPrompts.h"
#include "ui_SetupDialog.h"

namespace vantor {

namespace {

const char* const kPositiveInteger = "Please enter a positive integer.";
const char* const kMinTimeRange = "Please enter an integer between 0 and 30.";
constexpr std::uint32_t kMaxMinFlightLogTime = 30;

// The four COM radios in order, so index i stands for COM port i + 1.
std::array<QRadioButton*, 4> portRadios(Ui::SetupDialog& ui) {
    return {ui.com1Radio, ui.com2Radio, ui.com3Radio, ui.com4Radio};
}

// "FTDI FT232R USB UART (ttyUSB0)": what it is and the device it leads to.
QString portLabel(const SerialPortInfo& port) {
    const std::string device = std::filesystem::path(port.device).filename().string();
    std::string label = port.description;
    // Example: description "USB Serial Port" with device "/dev/ttyACM0" gives "USB Serial Port
    // (ttyACM0)"; the name is appended only when the description does not already contain it.
    if (label.find(device) == std::string::npos) label += " (" + device + ")";
    return QString::fromStdString(label);
}

}  // namespace

SetupDialog::SetupDialog(Prompts& prompts, QWidget* parent)
    : QDialog(parent), prompts_(prompts), ui_(std::make_unique<Ui::SetupDialog>()) {
    ui_->setupUi(this);
    // Runs after setupUi because it moves the template's OK and Cancel buttons, and before
    // applyDialogUnits so the added controls already exist when that runs.
    addLogbookControls();
    applyDialogUnits(this);
    new GrowingLayout(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    ui_->minTimeEdit->setValidator(digits);
    ui_->otherEdit->setValidator(digits);
    // The filter lets eventFilter see the edit's FocusOut, which is when a typed Other port number
    // is taken.
    ui_->otherEdit->installEventFilter(this);

    const auto radios = portRadios(*ui_);
    for (int i = 0; i < 4; ++i) {
        connect(radios[static_cast<std::size_t>(i)], &QRadioButton::clicked, this,
                [this, i] { onPortClicked(i + 1); });
    }
    // "Other" only unlocks the number; the port changes when the number is left.
    connect(ui_->otherRadio, &QRadioButton::clicked, this,
            [this] { ui_->otherEdit->setEnabled(true); });
    ui_->minTimeUpDown->takeArrowKeysFrom(ui_->minTimeEdit);
    connect(ui_->minTimeUpDown, &UpDownControl::deltaPos, this, &SetupDialog::onDeltaPos);
    connect(ui_->okButton, &QPushButton::clicked, this, &SetupDialog::accept);
    connect(ui_->cancelButton, &QPushButton::clicked, this, &SetupDialog::reject);
    connect(ui_->portList, &QComboBox::activated, this, &SetupDialog::choosePortFromList);
    connect(ui_->findButton, &QPushButton::clicked, this, &SetupDialog::findInstrument);
    ui_->plugInLabel->installEventFilter(this);
    ui_->plugInLabel->setBuddy(ui_->plugInCheck);
    // The default source lists the real serial ports; setPortSource can replace it before
    // initialise fills the list.
    portSource_ = [] { return listSerialPorts(); };
    findTask_ = std::make_unique<BackgroundTask>(*this);
    // Cancel stays live while the ports are searched.
    findTask_->keepEnabled(ui_->cancelButton);
    // The cancel hook only raises findCancel_, which the search reads through a pointer; it does
    // not stop the worker itself.
    findTask_->setCancel([this] { findCancel_ = true; });

    // Loaded once here so settings() is filled before the first show, and the stored
    // communication-log choice is applied at startup.
    settings_.loadOrDefault();
    settings_.formPortName();
    AppSettings::applyCommLog(settings_.commLog);
}

SetupDialog::~SetupDialog() = default;

void SetupDialog::addLogbookControls() {
#ifdef VANTOR_HAVE_LOGBOOK
    // Below the template's controls (dialog units, as they are): OK and
    // Cancel move down to stay the last row.
    constexpr int kGrowth = 36;
    // The group spans y 200 to 231; OK and Cancel are pushed down kGrowth (36) units below it and
    // the dialog grows by as much.
    logbookGroup_ = new QGroupBox(QStringLiteral("Logbook File"), this);
    logbookGroup_->setObjectName(QStringLiteral("logbookGroup"));
    logbookGroup_->setGeometry(7, 200, 121, 31);
    logbookEdit_ = new QLineEdit(this);
    logbookEdit_->setObjectName(QStringLiteral("logbookEdit"));
    logbookEdit_->setGeometry(15, 212, 74, 12);
    logbookBrowse_ = new QPushButton(QStringLiteral("Browse..."), this);
    logbookBrowse_->setObjectName(QStringLiteral("logbookBrowseButton"));
    logbookBrowse_->setGeometry(92, 211, 30, 14);
    logbookBrowse_->setAutoDefault(false);
    for (QPushButton* button : {ui_->okButton, ui_->cancelButton}) {
        button->move(button->x(), button->y() + kGrowth);
    }
    resize(width(), height() + kGrowth);
    setTabOrder(ui_->plugInCheck, logbookEdit_);
    setTabOrder(logbookEdit_, logbookBrowse_);
    setTabOrder(logbookBrowse_, ui_->okButton);
    // An empty edit shows the default path as its placeholder, and accept stores the empty text,
    // which stands for the default file.
    const QString defaultPath = QString::fromStdString(Logbook::defaultPath());
    logbookEdit_->setPlaceholderText(defaultPath);
    logbookEdit_->setToolTip(QStringLiteral("Empty for %1").arg(defaultPath));
    connect(logbookBrowse_, &QPushButton::clicked, this, &SetupDialog::browseLogbook);
#endif
}

void SetupDialog::browseLogbook() {
#ifdef VANTOR_HAVE_LOGBOOK
    // logbookEdit_ stays null when addLogbookControls added nothing.
    if (!logbookEdit_) return;
    const QString typed = logbookEdit_->text().trimmed();
    // The file dialog opens on the typed path, or on the default logbook when the edit is blank,
    // split into folder and file name.
    const std::filesystem::path current =
        pathFromUtf8(typed.isEmpty() ? Logbook::defaultPath() : typed.toStdString());
    FileChoice choice;
    choice.title = "Logbook File";
    choice.filter = "Logbook Files (*.sqlite)|*.sqlite|All Files (*.*)|*.*||";
    choice.defaultExtension = "sqlite";
    choice.initialName = utf8FromPath(current.filename());
    choice.initialFolder = utf8FromPath(current.parent_path());
    // An existing logbook is opened, a new name makes a new one: neither replaces a file.
    choice.promptOverwrite = false;
    choice.owner = ownerOf(this);
    if (const auto path = prompts_.chooseSaveFile(choice)) {
        logbookEdit_->setText(QString::fromStdString(*path));
    }
#endif
}

void SetupDialog::showEvent(QShowEvent* event) {
    // Every opening starts again from what is stored.
    if (!event->spontaneous()) initialise();
    QDialog::showEvent(event);
}

void SetupDialog::initialise() {
    settings_.loadOrDefault();
    // The pending values start as the stored ones; Cancel simply discards them.
    pendingComPort_ = settings_.comPort;
    pendingMinFlightLogTime_ = settings_.minFlightLogTime;
    pendingDevice_ = settings_.portDevice;
    ui_->commLogCheck->setChecked(settings_.commLog);
    ui_->plugInCheck->setChecked(settings_.downloadWhenPluggedIn);
    if (logbookEdit_) logbookEdit_->setText(QString::fromStdString(settings_.logbookFile));
    // The list must be filled before synchronisePorts, which looks pendingDevice_ up in it by item
    // data.
    fillPortList();
    synchronisePorts();
    ui_->findStatus->clear();
    settings_.formPortName();
    ui_->minTimeEdit->setText(QString::number(pendingMinFlightLogTime_));
    otherPortNumber_ = static_cast<std::uint32_t>(settings_.comPort);
    writeOtherPort();
    updateTooltips();
}

void SetupDialog::synchronisePorts() {
    ui_->otherEdit->setEnabled(false);
    // findData yields -1 when the device is not in the list, which leaves nothing selected.
    const int listed = ui_->portList->findData(QString::fromStdString(pendingDevice_));
    ui_->portList->setCurrentIndex(pendingDevice_.empty() ? -1 : listed);
    if (!pendingDevice_.empty()) {
        // A port from the list: no COM choice is checked.
        for (QRadioButton* r :
             {ui_->com1Radio, ui_->com2Radio, ui_->com3Radio, ui_->com4Radio, ui_->otherRadio}) {
            // With auto-exclusive on, Qt will not let the checked radio of a group be unchecked,
            // so exclusivity is switched off around each setChecked(false).
            r->setAutoExclusive(false);
            r->setChecked(false);
            r->setAutoExclusive(true);
        }
    } else if (pendingComPort_ >= 1 && pendingComPort_ <= 4) {
        portRadios(*ui_)[static_cast<std::size_t>(pendingComPort_ - 1)]->setChecked(true);
    } else {
        ui_->otherRadio->setChecked(true);
        ui_->otherEdit->setEnabled(true);
    }
    // The Other edit always shows the current COM number, whichever radio is checked.
    otherPortNumber_ = static_cast<std::uint32_t>(pendingComPort_);
    writeOtherPort();
}

void SetupDialog::writeOtherPort() {
    ui_->otherEdit->setText(QString::number(otherPortNumber_));
}

void SetupDialog::updateTooltips() {
    // Each COM radio's tooltip names the device its COM name opens through the settings' port map;
    // Other's uses the pending number.
    const PortMap map = settings_.portMap;
    const auto radios = portRadios(*ui_);
    for (int i = 0; i < 4; ++i) {
        radios[static_cast<std::size_t>(i)]->setToolTip(
            QString::fromStdString(openedDevice(portNameFor(i + 1), map)));
    }
    ui_->otherRadio->setToolTip(
        QString::fromStdString(openedDevice(portNameFor(pendingComPort_), map)));
}

void SetupDialog::fillPortList() {
    ui_->portList->clear();
    // Starts true when no device is chosen, so no placeholder entry is added in that case.
    bool chosenListed = pendingDevice_.empty();
    for (const SerialPortInfo& port : portSource_()) {
        const QString name = QString::fromStdString(port.name);
        ui_->portList->addItem(portLabel(port), name);
        // The tooltip holds the port name and its device path on two lines; the item data holds
        // the name, which is what pendingDevice_ stores.
        ui_->portList->setItemData(ui_->portList->count() - 1,
                                   QString::fromStdString(port.name + "\n" + port.device),
                                   Qt::ToolTipRole);
        chosenListed = chosenListed || port.name == pendingDevice_;
    }
    // The chosen port stays choosable while its adapter is unplugged.
    if (!chosenListed) {
        const std::string device = std::filesystem::path(pendingDevice_).filename().string();
        ui_->portList->addItem(QString::fromStdString(device + " (not connected)"),
                               QString::fromStdString(pendingDevice_));
    }
    // Nothing is shown chosen here; synchronisePorts selects the pending device afterwards.
    ui_->portList->setCurrentIndex(-1);
}

void SetupDialog::choosePortFromList(int index) {
    if (index < 0) return;
    pendingDevice_ = ui_->portList->itemData(index).toString().toStdString();
    synchronisePorts();
}

void SetupDialog::findInstrument() {
    if (findTask_->running()) return;
    // Never beside a download that holds the line.
    if (const auto busy = linkBusyText()) {
        prompts_.message(*busy, "Find Instrument", Buttons::Ok, Icon::Information, ownerOf(this));
        return;
    }
    std::vector<std::string> ports;
    // Ports are tried in list order, without repeats or empty names.
    auto addPort = [&ports](const std::string& port) {
        if (!port.empty() && std::find(ports.begin(), ports.end(), port) == ports.end()) {
            ports.push_back(port);
        }
    };
    for (int i = 0; i < ui_->portList->count(); ++i) {
        addPort(ui_->portList->itemData(i).toString().toStdString());
    }
    // A device the settings give a COM name is tried too, listed or not.
    for (const auto& [com, device] : settings_.portMap) addPort(device);
    struct Outcome {
        std::optional<FoundInstrument> found;
        std::string skipped;
    };
    // Shared because both the worker lambda and the completion lambda use it after findInstrument
    // has returned.
    auto outcome = std::make_shared<Outcome>();
    // Reset before start, so a stop from an earlier search does not end this one at once.
    findCancel_ = false;
    ui_->findStatus->setText(QStringLiteral("Looking for the instrument..."));
    findTask_->setBusyText(
        "Setup is looking for the instrument on the ports. Wait until it has ended, or press "
        "Cancel in Setup.");
    findTask_->start(
        [this, ports, outcome] {
            // The worker records each skipped port with its reason and reports each attempt; the
            // status text for an attempt is set through findTask_->post rather than directly from
            // the worker lambda.
            outcome->found = vantor::findInstrument(
                ports, prompts_,
                [outcome](const std::string& port, const std::string& reason) {
                    outcome->skipped += "\n\n" + port + ": " + reason;
                },
                &findCancel_,
                [this](const std::string& port, int baud) {
                    findTask_->post(
                        [this, text = QStringLiteral("Trying %1 at %2 baud")
                                          .arg(QString::fromStdString(port))
                                          .arg(baud)] { ui_->findStatus->setText(text); });
                });
        },
        [this, ports, outcome] {
            std::string tried;
            // Example: ports {"COM3", "/dev/ttyUSB0"} give "COM3, /dev/ttyUSB0".
            for (const std::string& port : ports) tried += (tried.empty() ? "" : ", ") + port;
            if (outcome->found) {
                // The found port becomes the pending device, as if picked from the list; only OK
                // commits it.
                pendingDevice_ = outcome->found->port;
                synchronisePorts();
                ui_->findStatus->setText(QStringLiteral("Found on %1 at %2 baud.")
                                             .arg(QString::fromStdString(outcome->found->port))
                                             .arg(outcome->found->baud));
                return;
            }
            // A found instrument wins over a stop that came too late.
            if (findCancel_) {
                ui_->findStatus->setText(QStringLiteral("The search was stopped."));
                return;
            }
            ui_->findStatus->clear();
            const std::string text =
                ports.empty()
                    ? "No serial ports were found on this computer."
                    : "The instrument answered on none of the ports.\n\nPorts tried: " + tried +
                          ".";
            // The skipped reasons, each after a blank line, follow the main text.
            prompts_.message(text + outcome->skipped, "Find Instrument", Buttons::Ok, Icon::Warning,
                             ownerOf(this));
        });
}

void SetupDialog::reject() {
    // Cancel stops a search first; the dialog closes once it has stopped.
    if (findTask_->running()) {
        // QDialog::reject runs only after waitUntilDone returns.
        findCancel_ = true;
        findTask_->waitUntilDone();
    }
    QDialog::reject();
}

void SetupDialog::onPortClicked(int port) {
    // A COM radio clears the list choice, because a non-empty pendingDevice_ overrides the COM
    // number.
    pendingDevice_.clear();
    pendingComPort_ = port;
    synchronisePorts();
    updateTooltips();
}

bool SetupDialog::readControls() {
    bool ok = false;
    // Accepts 0 to 4294967295; empty text or a larger number fails.
    const qulonglong n = ui_->otherEdit->text().trimmed().toULongLong(&ok);
    if (!ok || n > 0xFFFFFFFFull) {
        // The message box takes focus from the Other edit, and its FocusOut would re-enter here
        // through onOtherLostFocus; validating_ blocks that and keeps to one message at a time.
        if (!validating_) {
            validating_ = true;
            prompts_.message(kPositiveInteger, "", Buttons::Ok, Icon::Warning, ownerOf(this));
            ui_->otherEdit->setFocus();
            ui_->otherEdit->selectAll();
            validating_ = false;
        }
        return false;
    }
    otherPortNumber_ = static_cast<std::uint32_t>(n);
    return true;
}

void SetupDialog::onOtherLostFocus() {
    if (validating_ || !readControls()) return;
    // The list choice is dropped only when Other is the checked radio; the typed number becomes
    // pendingComPort_ either way.
    if (ui_->otherRadio->isChecked()) pendingDevice_.clear();
    pendingComPort_ = static_cast<std::int32_t>(otherPortNumber_);
    synchronisePorts();
    updateTooltips();
}

bool SetupDialog::readMinTime(bool quiet) {
    // A stored value outside 0..30 stays as it is until the pilot changes it.
    const QString text = ui_->minTimeEdit->text().trimmed();
    // Example: a stored 45 still shown as "45" passes untouched; typing "31" gives the range
    // message, and "abc" or "" the integer one.
    if (text == QString::number(pendingMinFlightLogTime_)) return true;
    bool ok = false;
    const qulonglong n = text.toULongLong(&ok);
    if (!ok || n > kMaxMinFlightLogTime) {
        if (!quiet) {
            prompts_.message(ok ? kMinTimeRange : kPositiveInteger, "", Buttons::Ok, Icon::Warning,
                             ownerOf(this));
            ui_->minTimeEdit->setFocus();
            ui_->minTimeEdit->selectAll();
        }
        return false;
    }
    pendingMinFlightLogTime_ = static_cast<std::uint32_t>(n);
    return true;
}

void SetupDialog::onDeltaPos(int delta) {
    // The arrows step from what was typed, when it is a time.
    readMinTime(true);
    // The delta is subtracted, so -1 raises the time. Example: at 0 with delta 1 the unsigned
    // difference wraps to 4294967295, which is over 10000 and becomes 0; at 30 with delta -1 it
    // gives 31, which is capped to 30.
    std::uint32_t v = pendingMinFlightLogTime_ - static_cast<std::uint32_t>(delta);
    if (v > 10000) v = 0;  // below zero wraps round
    if (v > 30) v = 30;
    pendingMinFlightLogTime_ = v;
    ui_->minTimeEdit->setText(QString::number(v));
}

bool SetupDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->otherEdit && event->type() == QEvent::FocusOut && isVisible()) {
        onOtherLostFocus();
    }
    // The option's text wraps in a label of its own; a click on it ticks the box.
    if (watched == ui_->plugInLabel && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ui_->plugInCheck->toggle();
    }
    // The base filter's result is returned, so the label and edit still receive their events.
    return QDialog::eventFilter(watched, event);
}

void SetupDialog::accept() {
    // A typed time is checked before anything is committed.
    if (!readMinTime(false)) return;
    settings_.comPort = pendingComPort_;
    settings_.minFlightLogTime = pendingMinFlightLogTime_;
    settings_.portDevice = pendingDevice_;
    settings_.formPortName();
    settings_.commLog = ui_->commLogCheck->isChecked();
    settings_.downloadWhenPluggedIn = ui_->plugInCheck->isChecked();
    if (logbookEdit_) settings_.logbookFile = logbookEdit_->text().trimmed().toStdString();
    settings_.save();
    AppSettings::applyCommLog(settings_.commLog);
    // As committed; the exchange that follows can still keep the dialog open.
    if (readControls()) QDialog::accept();
}

}  // namespace vantor
