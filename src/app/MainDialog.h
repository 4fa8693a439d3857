#pragma once

#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/SetupDialog.h"
#include "config/ConfigureInstrumentDialog.h"
#include "config/UnitsDialog.h"
#include "link/InstrumentFinder.h"
#include "link/InstrumentLink.h"
#include "logs/FlightLogsDialog.h"
#include "navpoints/NavpointsDialog.h"
#include "records/GliderDialog.h"
#include "records/PilotNameDialog.h"
#include "records/PilotPreferences.h"

namespace Ui {
class MainDialog;
}

namespace vantor {

class Logbook;
class Prompts;
class SettingsReceiver;

// The program's one window: a button per function. Every function dialog is
// built once with it and shown modally by its button, so each keeps its data
// for the whole run.
class MainDialog : public QDialog {
    Q_OBJECT
public:
    explicit MainDialog(Prompts& prompts, QWidget* parent = nullptr);
    ~MainDialog() override;

    // Hands the port name to every function dialog and the minimum flight log
    // time to the flight logs dialog.
    void distributeSettings();

    // While "Download new flights when the instrument is plugged in" is set,
    // the port list is looked at every second; a port that appears goes to
    // the flight logs dialog, which fetches the new flights where the
    // instrument answers. Tests hand in their own port list and call
    // checkForNewPorts themselves.
    void setPortNames(std::function<std::vector<std::string>()> names) {
        portNames_ = std::move(names);
    }
    // New ports wait here while the download cannot start (a dialog is open,
    // a download runs) and are fetched as soon as it can.
    void checkForNewPorts();
    bool watchingPorts() const { return portWatcher_ != nullptr; }
    const std::vector<std::string>& pendingPorts() const { return pendingPorts_; }

    // How a function dialog is shown; tests replace it to drive the dialog
    // without a nested event loop.
    std::function<void(QDialog&)> runModal = [](QDialog& d) { d.exec(); };

    // Shows a dialog that edits the pilot preferences on a copy of the master
    // record, taken back however the dialog closes. The first such opening of
    // the run fetches the record and the instrument type. The units and
    // configure dialogs also get the instrument type.
    void editWithPreferences(QDialog& dialog, PilotPreferences& working,
                             std::int32_t* dialogInstrumentType = nullptr);
    void fetchInstrumentState();
    // The port in use and, once the instrument answered on it in this run,
    // its serial number and firmware version, below the buttons.
    void updateInstrumentText();

    const std::string& portName() const { return portName_; }
    const PilotPreferences& pilotPreferences() const { return pilotPreferences_; }
    std::int32_t instrumentType() const { return instrumentType_; }
    GliderDialog& gliderDialog() { return glider_; }
    PilotNameDialog& pilotNameDialog() { return pilotName_; }
    SetupDialog& setupDialog() { return setup_; }
    FlightLogsDialog& logsDialog() { return logs_; }
    NavpointsDialog& navpointsDialog() { return navpoints_; }
    UnitsDialog& unitsDialog() { return units_; }
    ConfigureInstrumentDialog& configureDialog() { return configure_; }
    Ui::MainDialog& ui() { return *ui_; }
    // The plug-in download's progress and its Stop button.
    QProgressBar* downloadProgress() const { return downloadProgress_; }
    QPushButton* stopDownloadButton() const { return stopDownloadButton_; }
    // "Logbook", below the function buttons where the program keeps a logbook
    // (null where it does not), and the one window it opens.
    QPushButton* logbookButton() const { return logbookButton_; }
    QDialog* logbookWindow() const { return logbookWindow_.get(); }
    // Shows the logbook of the file in use; an open window is only raised.
    void openLogbook();

    // Closing while the plug-in download runs asks whether to stop it; the
    // window closes once it has stopped.
    void done(int result) override;

private:
    // Shows a function dialog, then what it learned of the instrument.
    void showModal(QDialog& dialog);
    // False, after saying what holds the line, while a worker holds it.
    bool lineIsFree();
    void startPendingDownload();
    void showDownload(bool running);
    void watchPorts(bool on);
    // An open logbook window shows what a download has just entered.
    void refreshLogbookWindow();
    // Flights of the logbook wait for their contest scores (a glider's index
    // changed elsewhere).
    void logbookScoresDue();
    // The pilot's choice on a logbook that cannot be read: true, with the
    // new logbook in `fresh`, when a new one was started beside it.
    bool offerNewLogbook(const std::string& path, const std::string& why,
                         std::unique_ptr<Logbook>& fresh);

    Prompts& prompts_;
    std::unique_ptr<Ui::MainDialog> ui_;
    GliderDialog glider_;
    ConfigureInstrumentDialog configure_;
    InstrumentLink preferencesLink_;
    FlightLogsDialog logs_;
    UnitsDialog units_;
    PilotNameDialog pilotName_;
    NavpointsDialog navpoints_;
    SetupDialog setup_;
    std::string portName_;
    // The master pilot preferences record shared by the dialogs that edit it.
    PilotPreferences pilotPreferences_;
    std::int32_t instrumentType_ = 0;
    bool preferencesFetched_ = false;
    // Every dialog that receives the settings, in the order they get them.
    std::vector<SettingsReceiver*> settingsReceivers_;
    std::function<std::vector<std::string>()> portNames_;
    std::unique_ptr<PortWatcher> portWatcher_;
    std::vector<std::string> pendingPorts_;
    QProgressBar* downloadProgress_ = nullptr;
    QPushButton* stopDownloadButton_ = nullptr;
    QPushButton* logbookButton_ = nullptr;
    std::unique_ptr<QDialog> logbookWindow_;
    QTimer portTimer_;
};

}  // namespace vantor
