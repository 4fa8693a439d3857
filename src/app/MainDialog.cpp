#include "app/MainDialog.h"

#include <QApplication>
#include <QLabel>
#include <algorithm>

#include "app/AppSettings.h"
#include "app/FlightWindowSetup.h"
#include "app/LogbookAccess.h"
#include "link/IdentityMemory.h"
#include "link/LinkOwner.h"
#include "link/PortName.h"
#include "navpoints/FlightReferences.h"
#include "records/PilotPreferencesTransfer.h"
#include "ui/AppIcon.h"
#include "ui/DialogUnits.h"
#include "ui/GrowingLayout.h"
#include "ui/QtPrompts.h"
#include "ui/SettingsReceiver.h"
#include "ui_MainDialog.h"
#ifdef VANTOR_HAVE_LOGBOOK
#include "logbook/LogbookWindow.h"
#include "navpoints/Airfields.h"
#endif

namespace vantor {

MainDialog::MainDialog(Prompts& prompts, QWidget* parent)
    : QDialog(parent),
      prompts_(prompts),
      ui_(std::make_unique<Ui::MainDialog>()),
      glider_(prompts),
      configure_(prompts),
      preferencesLink_(prompts),
      logs_(prompts),
      units_(prompts),
      pilotName_(prompts),
      navpoints_(prompts),
      setup_(prompts),
      settingsReceivers_{&glider_, &configure_, &logs_, &navpoints_, &units_, &pilotName_} {
    ui_->setupUi(this);
#ifdef VANTOR_HAVE_LOGBOOK
    // Last in the column, so the others keep their places and their order;
    // what is below the buttons moves down to make room (dialog units).
    constexpr int kLogbookRoom = 17;
    logbookButton_ = new QPushButton(QStringLiteral("Logbook"), this);
    logbookButton_->setObjectName(QStringLiteral("logbookButton"));
    logbookButton_->setGeometry(20, 117, 93, 14);
    for (QLabel* w : {ui_->instrumentText, ui_->versionLabel}) {
        w->move(w->x(), w->y() + kLogbookRoom);
    }
    resize(width(), height() + kLogbookRoom);
#endif
    // The plug-in download shows here, where the instrument's text is while
    // none runs (dialog units, as the template's controls).
    const int below = ui_->instrumentText->y();
    downloadProgress_ = new QProgressBar(this);
    downloadProgress_->setObjectName(QStringLiteral("downloadProgress"));
    downloadProgress_->setGeometry(4, below, 88, 12);
    downloadProgress_->setTextVisible(true);
    stopDownloadButton_ = new QPushButton(QStringLiteral("Stop"), this);
    stopDownloadButton_->setObjectName(QStringLiteral("stopDownloadButton"));
    stopDownloadButton_->setGeometry(95, below - 1, 36, 14);
    stopDownloadButton_->setAutoDefault(false);
    downloadProgress_->hide();
    stopDownloadButton_->hide();
    applyDialogUnits(this);
    new GrowingLayout(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowIcon(appIcon());

    connect(stopDownloadButton_, &QPushButton::clicked, this,
            [this] { logs_.stopPlugInDownload(false); });
    connect(&logs_, &FlightLogsDialog::progressChanged, this,
            [this](const QString& status, int value, int maximum, const QString& format) {
                if (!logs_.plugInDownloadRunning()) return;
                downloadProgress_->setRange(0, std::max(maximum, 1));
                downloadProgress_->setValue(value);
                downloadProgress_->setFormat(format);
                downloadProgress_->setToolTip(status);
            });
    // No progress stays behind the box that says how the download ended.
    connect(&logs_, &FlightLogsDialog::plugInDownloadEnded, this, [this] { showDownload(false); });
    // After the download's own box: a port that came meanwhile is fetched next.
    connect(&logs_.task(), &BackgroundTask::finished, this, [this] {
        showDownload(logs_.plugInDownloadRunning());
        refreshLogbookWindow();
        startPendingDownload();
    });
    connect(ui_->transferLogsButton, &QPushButton::clicked, this, [this] { showModal(logs_); });
    connect(ui_->gliderButton, &QPushButton::clicked, this, [this] { showModal(glider_); });
    connect(ui_->pilotNameButton, &QPushButton::clicked, this,
            [this] { editWithPreferences(pilotName_, pilotName_.preferences()); });
    connect(ui_->navpointsButton, &QPushButton::clicked, this, [this] { showModal(navpoints_); });
    connect(ui_->unitsButton, &QPushButton::clicked, this, [this] {
        editWithPreferences(units_, units_.preferences(), &units_.instrumentType());
    });
    connect(ui_->configureButton, &QPushButton::clicked, this, [this] {
        editWithPreferences(configure_, configure_.preferences(), &configure_.instrumentType());
    });
    connect(ui_->setupButton, &QPushButton::clicked, this, [this] {
        runModal(setup_);
        distributeSettings();  // however Setup was closed
        startPendingDownload();
    });

    logs_.setDownloadFolder(loadDownloadFolder());
    logs_.onDownloadFolderChanged(saveDownloadFolder);
#ifdef VANTOR_HAVE_LOGBOOK
    // Every IGC log a download saves goes into the logbook at once.
    logs_.setSavedLogsHandler(enterSavedLogs);
    connect(logbookButton_, &QPushButton::clicked, this, &MainDialog::openLogbook);
#endif

    portNames_ = [] { return presentPortNames(); };
    portTimer_.setInterval(1000);
    connect(&portTimer_, &QTimer::timeout, this, &MainDialog::checkForNewPorts);

    distributeSettings();

    // Flight windows draw the pilot's navpoints beside the track and name the
    // task after the declaration when it is the log's route.
    provideFlightWindows(
        prompts_, [this] { return referencePoints(navpoints_.table()); },
        [this] { return declarationPoints(navpoints_.declaration()); },
        [this] { logbookScoresDue(); });
}

MainDialog::~MainDialog() {
    stopProvidingFlightWindows();
}

void MainDialog::openLogbook() {
#ifdef VANTOR_HAVE_LOGBOOK
    const std::string path = logbookPath();
    auto* shown = static_cast<LogbookWindow*>(logbookWindow_.get());
    // The window shows the file in use, or is busy: raised. Another file
    // chosen in Setup meanwhile is opened in its place.
    if (shown && shown->isVisible() &&
        (shown->logbook().path() == path || shown->task().running())) {
        if (shown->isMinimized()) shown->showNormal();
        shown->raise();
        shown->activateWindow();
        return;
    }
    // A closed window is opened anew, with what downloads entered meanwhile.
    logbookWindow_.reset();
    auto logbook = std::make_unique<Logbook>();
    const LogbookOpenResult opened = openLogbookFile(*logbook, path);
    switch (opened.status) {
        case LogbookOpen::Opened:
        case LogbookOpen::Created:
            // Usable, with something to say (the day's backup was not made).
            if (!opened.message.empty()) {
                prompts_.message(opened.message, "Logbook", Buttons::Ok, Icon::Warning,
                                 ownerOf(this));
            }
            break;
        case LogbookOpen::ReadOnlyNewer:
            // Shown all the same, read-only.
            prompts_.message(opened.message.empty()
                                 ? "The logbook " + path +
                                       " was written by a newer version of the program. It is "
                                       "shown as it is and not changed."
                                 : opened.message,
                             "Logbook", Buttons::Ok, Icon::Information, ownerOf(this));
            break;
        case LogbookOpen::Damaged:
            if (!offerNewLogbook(path, opened.message, logbook)) return;
            break;
        case LogbookOpen::Failed:
            prompts_.message(opened.message.empty()
                                 ? "The logbook " + path + " could not be opened."
                                 : opened.message,
                             "Logbook", Buttons::Ok, Icon::Warning, ownerOf(this));
            return;
    }
    // A window of its own, not one kept above the main dialog: the pilot may
    // put either in front. It opens where it was left, as it was left.
    auto window = std::make_unique<LogbookWindow>(std::move(logbook), prompts_, nullptr);
    window->setAirfieldReader(readAirfields);
    const QString kept = QStringLiteral("Logbook");
    window->applyLayout({loadWindowGeometry(kept), loadColumnWidths(kept)});
    window->layoutLeft = [kept](const LogbookWindow::Layout& layout) {
        saveWindowLayout(kept, layout.geometry, layout.columnWidths);
    };
    logbookWindow_ = std::move(window);
    logbookWindow_->show();
#endif
}

void MainDialog::refreshLogbookWindow() {
#ifdef VANTOR_HAVE_LOGBOOK
    // The download entered its flights over a connection of its own. While
    // the window imports, its connection is its worker's.
    auto* window = static_cast<LogbookWindow*>(logbookWindow_.get());
    if (window && window->isVisible() && !window->task().running()) window->refresh();
#endif
}

void MainDialog::logbookScoresDue() {
#ifdef VANTOR_HAVE_LOGBOOK
    // An open window on the logbook scores them itself, its table following;
    // otherwise they are scored in the background.
    auto* window = static_cast<LogbookWindow*>(logbookWindow_.get());
    if (window && window->isVisible() && !window->task().running() &&
        window->logbook().path() == logbookPath()) {
        window->refresh();
    } else {
        scoreLogbookInBackground();
    }
#endif
}

bool MainDialog::offerNewLogbook(const std::string& path, const std::string& why,
                                 std::unique_ptr<Logbook>& fresh) {
#ifdef VANTOR_HAVE_LOGBOOK
    const std::string freshPath = Logbook::freshPathBeside(path);
    const std::string folder = logs_.downloadFolder();
    std::string text = why;
    if (text.find(path) == std::string::npos) {
        text = "The logbook " + path + " cannot be read." + (text.empty() ? "" : "\n" + text);
    }
    if (text.find("left as it is") == std::string::npos) text += " The file was left as it is.";
    text += "\n\nStart a new logbook beside it,\n" + freshPath +
            ",\nand fill it from the IGC files in\n" + folder + "?";
    if (prompts_.message(text, "Logbook", Buttons::YesNo, Icon::Warning, ownerOf(this)) !=
        Answer::Yes) {
        return false;
    }
    auto logbook = std::make_unique<Logbook>();
    const LogbookOpenResult opened = openLogbookFile(*logbook, freshPath);
    if (opened.status != LogbookOpen::Created && opened.status != LogbookOpen::Opened) {
        prompts_.message(opened.message.empty()
                             ? "The new logbook " + freshPath + " could not be created."
                             : opened.message,
                         "Logbook", Buttons::Ok, Icon::Warning, ownerOf(this));
        return false;
    }
    saveLogbookFile(freshPath);
    const ImportReport report = importWithProgress(*logbook, folder, this);
    std::string summary =
        "The new logbook " + freshPath + " holds " + std::to_string(report.added) +
        (report.added == 1 ? " flight" : " flights") + " from the IGC files in\n" + folder + ".";
    if (report.failed) summary += "\n\nThe logbook could not be written: " + logbook->lastError();
    if (report.cancelled) summary += "\n\nThe import was cancelled.";
    if (!report.problems.empty()) {
        summary += "\n\n" + std::to_string(report.problems.size()) +
                   (report.problems.size() == 1 ? " file was" : " files were") +
                   " not taken; the first, " + report.problems.front().first + ": " +
                   report.problems.front().second;
    }
    prompts_.message(summary, "Logbook", Buttons::Ok,
                     report.failed || !report.problems.empty() ? Icon::Warning : Icon::Information,
                     ownerOf(this));
    fresh = std::move(logbook);
    return true;
#else
    static_cast<void>(path);
    static_cast<void>(why);
    static_cast<void>(fresh);
    return false;
#endif
}

void MainDialog::editWithPreferences(QDialog& dialog, PilotPreferences& working,
                                     std::int32_t* dialogInstrumentType) {
    if (!lineIsFree()) return;
    // Once a run, whether or not the instrument answers.
    if (!preferencesFetched_) {
        preferencesFetched_ = true;
        fetchInstrumentState();
    }
    working = pilotPreferences_;
    if (dialogInstrumentType) *dialogInstrumentType = instrumentType_;
    showModal(dialog);
    pilotPreferences_ = working;
}

void MainDialog::showModal(QDialog& dialog) {
    if (!lineIsFree()) return;
    runModal(dialog);
    // The dialog may have heard from the instrument.
    updateInstrumentText();
    startPendingDownload();
}

bool MainDialog::lineIsFree() {
    const auto busy = linkBusyText();
    if (!busy) return true;
    prompts_.message(*busy, "Instrument Busy", Buttons::Ok, Icon::Information, ownerOf(this));
    return false;
}

void MainDialog::showDownload(bool running) {
    downloadProgress_->setVisible(running);
    stopDownloadButton_->setVisible(running);
    stopDownloadButton_->setEnabled(running);
    ui_->instrumentText->setVisible(!running);
    if (running) {
        downloadProgress_->setRange(0, 0);  // busy until the first log starts
        downloadProgress_->setFormat(QStringLiteral("Looking for the instrument"));
        downloadProgress_->setToolTip({});
    } else {
        updateInstrumentText();
    }
}

void MainDialog::done(int result) {
    if (logs_.plugInDownloadRunning()) {
        if (prompts_.message("Flight logs are being downloaded from the instrument. Stop the "
                             "download and quit?\n\nThe log being fetched is not kept; the "
                             "logs already saved stay.",
                             windowTitle().toStdString(), Buttons::YesNo, Icon::Question,
                             ownerOf(this)) != Answer::Yes) {
            return;
        }
        logs_.stopPlugInDownload(true);
        // The worker's own messages are still served meanwhile.
        logs_.task().waitUntilDone();
    }
    QDialog::done(result);
}

void MainDialog::updateInstrumentText() {
    const std::string device = openedDevice(portName_, setup_.settings().portMap);
    QString text = QStringLiteral("Port: %1").arg(QString::fromStdString(portName_));
    if (device != portName_) text += QStringLiteral(" (%1)").arg(QString::fromStdString(device));
    if (const auto id = rememberedIdentity(portName_)) {
        text += QStringLiteral("\nSerial number %1, firmware %2")
                    .arg(QString::fromLatin1(id->serial.c_str()),
                         QString::fromLatin1(id->version.c_str()));
    }
    ui_->instrumentText->setText(text);
}

void MainDialog::fetchInstrumentState() {
    {
        PilotPreferencesTransfer transfer(prompts_, portName_);
        transfer.fetch(pilotPreferences_, preferencesLink_);
    }
    // The type is asked quietly: without it the dialogs offer every control.
    InstrumentLink link(prompts_);
    if (!link.connectForUpload(portName_, true)) return;
    std::array<std::uint8_t, kIdentitySize> identity{};
    if (link.queryIdentity(identity)) instrumentType_ = identity[32];
    link.sync();
    link.close();
}

void MainDialog::distributeSettings() {
    portName_ = setup_.portName();
    for (SettingsReceiver* receiver : settingsReceivers_) {
        receiver->receiveSettings(portName_, setup_.minFlightLogTime());
    }
    updateInstrumentText();
    watchPorts(setup_.settings().downloadWhenPluggedIn);
}

void MainDialog::watchPorts(bool on) {
    if (!on) {
        portTimer_.stop();
        portWatcher_.reset();
    } else if (!portWatcher_) {
        // The ports there now are not news; only one plugged in later is.
        portWatcher_ = std::make_unique<PortWatcher>([this] { return portNames_(); });
        portTimer_.start();
    }
}

void MainDialog::checkForNewPorts() {
    if (!portWatcher_) return;
    for (const std::string& port : portWatcher_->poll()) {
        if (std::find(pendingPorts_.begin(), pendingPorts_.end(), port) == pendingPorts_.end()) {
            pendingPorts_.push_back(port);
        }
    }
    startPendingDownload();
}

void MainDialog::startPendingDownload() {
    if (!portWatcher_) pendingPorts_.clear();
    // Only while the pilot is at the main dialog: never beside an operation
    // another dialog runs on the line. The ports wait until then.
    const QWidget* modal = QApplication::activeModalWidget();
    if (pendingPorts_.empty() || !isVisible() || (modal && modal != this) ||
        logs_.task().running() || linkBusyText()) {
        return;
    }
    std::vector<std::string> ports = std::move(pendingPorts_);
    pendingPorts_.clear();
    if (logs_.downloadWhenPluggedIn(ports)) {
        showDownload(true);
    } else {
        pendingPorts_ = std::move(ports);
    }
}

}  // namespace vantor
