#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "link/PortName.h"

class QSettings;

namespace vantor {

// The program's settings as they are read now. On Windows they live under
// HKEY_LOCAL_MACHINE\SOFTWARE\Tarvek\VantorUtil; a standard user cannot write
// there, so once a write there fails, they are kept under the same names in
// HKEY_CURRENT_USER\Software\Tarvek\VantorUtil, which is read first from
// then on. Elsewhere they are the user's configuration file.
std::unique_ptr<QSettings> openProgramSettings();
// For tests: the two places as INI files (userFile empty: no second place;
// machineFile empty: the usual places again).
void keepSettingsInFiles(const QString& machineFile, const QString& userFile);

// The folder "Download New" fills ("DownloadFolder"), empty when none was chosen.
std::string loadDownloadFolder();
void saveDownloadFolder(const std::string& folder);
// The folder file dialogs start in once the pilot has chosen a file ("LastFolder").
std::string loadLastFolder();
void saveLastFolder(const std::string& folder);
// The logbook file the pilot chose ("LogbookFile"), empty for the default one.
std::string loadLogbookFile();
void saveLogbookFile(const std::string& path);
// The contest rule set last chosen in a flight window ("ContestRules"), by its
// name ("olc-plus"); empty when none was chosen.
std::string loadContestRules();
void saveContestRules(const std::string& name);

// Where a window of the program was left and how wide its table's columns
// were ("Windows/<name>/Geometry", "Windows/<name>/ColumnWidths"); empty
// when it was never kept.
QByteArray loadWindowGeometry(const QString& window);
QList<int> loadColumnWidths(const QString& window);
void saveWindowLayout(const QString& window, const QByteArray& geometry,
                      const QList<int>& columnWidths);

// The port name for a port number: "COM1:" … and "COM%d:" for any other number.
std::string portNameFor(std::int32_t comPort);

// The settings kept between runs: on Windows in the registry key
// HKEY_LOCAL_MACHINE\SOFTWARE\Tarvek\VantorUtil, elsewhere in the user's
// configuration for Tarvek/VantorUtil, which also holds the port map
// ("PortMap/COM1=/dev/ttyUSB0") that resolves port names to devices.
class AppSettings {
public:
    // True when "COMPORT" was read; a missing minimum time then reads as 5.
    bool load();
    // True when both values were written.
    bool save() const;
    // Loads; when that fails, takes port 1 and 5 minutes and saves them.
    void loadOrDefault();
    // The port a device choice names, else "COMn:" of the port number.
    void formPortName() { portName = portDevice.empty() ? portNameFor(comPort) : portDevice; }

    // Starts the communication log in the program's data folder (a file a
    // run, the newest few kept) when it is wanted and not yet running, and
    // stops it when it is not wanted.
    static void applyCommLog(bool wanted);

    // The rate the instrument last answered at on each port (link/RateMemory.h),
    // kept under "LinkRates" so that the next run looks there first. Loaded
    // once at start and saved at exit; a value that is no searched rate is
    // dropped on loading.
    static void loadLinkRates();
    static bool saveLinkRates();

    std::int32_t comPort = 1;
    std::uint32_t minFlightLogTime = 5;
    std::string portName = "COM1:";
    PortMap portMap;
    // A serial port chosen from those present ("PortDevice"); empty for a COM
    // choice. "COMPORT" keeps the last COM choice meanwhile.
    std::string portDevice;
    bool commLog = false;                // "CommLog"
    bool downloadWhenPluggedIn = false;  // "DownloadWhenPluggedIn"
    std::string logbookFile;             // "LogbookFile", empty for the default one
};

}  // namespace vantor
