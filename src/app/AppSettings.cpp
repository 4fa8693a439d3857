/*
 * Reads and writes the program's settings through QSettings, with two possible stores: a
 * machine-wide one and a per-user one. openSettings reads the user store when it exists and holds
 * any key, and the machine store otherwise. Every save goes through editSettings, which writes to
 * the store being read. When that write fails and the user store exists but is still empty,
 * editSettings copies the machine store's keys there, repeats the edit there, and from then on
 * reads find that store first. Each call opens a fresh QSettings, so nothing is cached except the
 * INI paths that keepSettingsInFiles sets for tests.
 */
#include "app/AppSettings.h"

#include <QByteArray>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "link/CommTrace.h"
#include "link/RateMemory.h"

namespace vantor {

namespace {

// The names values are stored under; renaming one leaves values saved under the old name unread.
const QString kComPort = QStringLiteral("COMPORT");
const QString kMinTime = QStringLiteral("MIN_FLIGHT_LOG_TIME");
const QString kPortMap = QStringLiteral("PortMap");
const QString kDownloadFolder = QStringLiteral("DownloadFolder");
const QString kLastFolder = QStringLiteral("LastFolder");
const QString kLinkRates = QStringLiteral("LinkRates");
const QString kPortDevice = QStringLiteral("PortDevice");
const QString kCommLog = QStringLiteral("CommLog");
const QString kDownloadWhenPluggedIn = QStringLiteral("DownloadWhenPluggedIn");
const QString kLogbookFile = QStringLiteral("LogbookFile");
const QString kContestRules = QStringLiteral("ContestRules");
// How many communication logs the data folder keeps.
constexpr int kCommLogsKept = 5;

// A choice that is off is not written, so the stored values stay as they
// were for whoever never turns it on.
void setOrRemove(QSettings& settings, const QString& key, const QVariant& value, bool keep) {
    if (keep) {
        settings.setValue(key, value);
    } else {
        settings.remove(key);
    }
}

// Port names may be paths: their slashes would open groups of their own.
QString rateKey(const std::string& portName) {
    // Percent-encoding turns "/dev/ttyUSB0" into "%2Fdev%2FttyUSB0", a single key, and
    // portOfRateKey decodes it back. The encoded text is ASCII, so the Latin-1 conversion keeps it
    // intact.
    return QString::fromLatin1(QByteArray::fromStdString(portName).toPercentEncoding());
}

std::string portOfRateKey(const QString& key) {
    return QByteArray::fromPercentEncoding(key.toLatin1()).toStdString();
}

// INI files in place of the registry or the configuration file, for tests.
struct SettingsFiles {
    QString machine;
    QString user;
};
// A function-local static, created on first use; while it is empty, the platform's own stores are
// used.
std::optional<SettingsFiles>& settingsFiles() {
    static std::optional<SettingsFiles> files;
    return files;
}

std::unique_ptr<QSettings> machineSettings() {
    if (const auto& files = settingsFiles()) {
        return std::make_unique<QSettings>(files->machine, QSettings::IniFormat);
    }
#ifdef _WIN32
    return std::make_unique<QSettings>(
        QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvek\\VantorUtil"),
        QSettings::NativeFormat);
#else
    // On other platforms this "machine" store is already the user's own configuration, which is
    // why userSettings returns null there.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Tarvek"), QStringLiteral("VantorUtil"));
#endif
}

// Where the settings go when the machine's place cannot be written; none
// where the machine's place is the user's own.
std::unique_ptr<QSettings> userSettings() {
    if (const auto& files = settingsFiles()) {
        if (files->user.isEmpty()) return nullptr;
        return std::make_unique<QSettings>(files->user, QSettings::IniFormat);
    }
#ifdef _WIN32
    return std::make_unique<QSettings>(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Tarvek\\VantorUtil"),
        QSettings::NativeFormat);
#else
    return nullptr;
#endif
}

std::unique_ptr<QSettings> openSettings() {
    // A user store with no keys has never received anything, so the machine store is still the one
    // in use.
    if (auto user = userSettings(); user && !user->allKeys().isEmpty()) return user;
    return machineSettings();
}

// Applies edit where the settings are read from. When the machine's place
// refuses it, everything kept there and the edit go to the user's place, so
// that the pilot's choice lasts.
bool editSettings(const std::function<void(QSettings&)>& edit) {
    auto settings = openSettings();
    // edit may run twice, here and again on the user store, so it should only set or remove
    // values.
    edit(*settings);
    settings->sync();
    if (settings->status() == QSettings::NoError) return true;
    auto user = userSettings();
    // Falls back only when a user store exists and is still empty. If it already holds keys,
    // openSettings returned it, and its failure is final.
    if (!user || !user->allKeys().isEmpty()) return false;
    const auto machine = machineSettings();
    // The machine store's keys are copied first because the user store is read alone from then on,
    // so every earlier setting has to be there and not only this edit.
    for (const QString& key : machine->allKeys()) user->setValue(key, machine->value(key));
    edit(*user);
    user->sync();
    return user->status() == QSettings::NoError;
}

// A stored value as its 32 bits, or nothing when it is missing, not a
// number or does not fit in 32 bits.
std::optional<std::uint32_t> read32(const QSettings& settings, const QString& key) {
    // Accepts -2147483648 through 4294967295, so a signed value and an unsigned one both read
    // back; "-1" becomes 0xFFFFFFFF. The text is trimmed first, so " 5" reads as 5.
    const QVariant value = settings.value(key);
    if (!value.isValid()) return std::nullopt;
    bool ok = false;
    const qlonglong n = value.toString().trimmed().toLongLong(&ok);
    if (!ok || n < std::numeric_limits<std::int32_t>::min() ||
        n > static_cast<qlonglong>(std::numeric_limits<std::uint32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(n);
}

}  // namespace

std::unique_ptr<QSettings> openProgramSettings() {
    return openSettings();
}

void keepSettingsInFiles(const QString& machineFile, const QString& userFile) {
    if (machineFile.isEmpty()) {
        // An empty machine file returns to the platform stores. An empty user file alongside a
        // machine file means there is no second place.
        settingsFiles().reset();
    } else {
        settingsFiles() = SettingsFiles{machineFile, userFile};
    }
}

std::string loadDownloadFolder() {
    return openSettings()->value(kDownloadFolder).toString().toStdString();
}

void saveDownloadFolder(const std::string& folder) {
    editSettings([&](QSettings& settings) {
        settings.setValue(kDownloadFolder, QString::fromStdString(folder));
    });
}

std::string loadLastFolder() {
    return openSettings()->value(kLastFolder).toString().toStdString();
}

void saveLastFolder(const std::string& folder) {
    editSettings([&](QSettings& settings) {
        settings.setValue(kLastFolder, QString::fromStdString(folder));
    });
}

std::string loadLogbookFile() {
    return openSettings()->value(kLogbookFile).toString().toStdString();
}

void saveLogbookFile(const std::string& path) {
    editSettings([&](QSettings& settings) {
        // An empty path removes the key, so loadLogbookFile returns empty afterwards.
        setOrRemove(settings, kLogbookFile, QString::fromStdString(path), !path.empty());
    });
}

std::string loadContestRules() {
    return openSettings()->value(kContestRules).toString().toStdString();
}

void saveContestRules(const std::string& name) {
    editSettings([&](QSettings& settings) {
        settings.setValue(kContestRules, QString::fromStdString(name));
    });
}

namespace {
QString windowKey(const QString& window, const char* what) {
    // windowKey("Main", "Geometry") gives "Windows/Main/Geometry"; the slashes make nested
    // QSettings groups.
    return QStringLiteral("Windows/%1/%2").arg(window, QLatin1String(what));
}
}  // namespace

QByteArray loadWindowGeometry(const QString& window) {
    return openSettings()->value(windowKey(window, "Geometry")).toByteArray();
}

QList<int> loadColumnWidths(const QString& window) {
    QList<int> widths;
    const QString text = openSettings()->value(windowKey(window, "ColumnWidths")).toString();
    for (const QString& part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int width = part.toInt(&ok);
        // One part that is not an integer discards the whole list: "100 abc" gives an empty list,
        // so callers get every width or none.
        if (!ok) return {};
        widths << width;
    }
    return widths;
}

void saveWindowLayout(const QString& window, const QByteArray& geometry,
                      const QList<int>& columnWidths) {
    // The widths as one line of numbers, readable in the registry or the file.
    QStringList widths;
    for (int width : columnWidths) widths << QString::number(width);
    editSettings([&](QSettings& settings) {
        settings.setValue(windowKey(window, "Geometry"), geometry);
        settings.setValue(windowKey(window, "ColumnWidths"), widths.join(QLatin1Char(' ')));
    });
}

std::string portNameFor(std::int32_t comPort) {
    // portNameFor(3) gives "COM3:".
    return "COM" + std::to_string(comPort) + ":";
}

bool AppSettings::load() {
    const auto settings = openSettings();
    // The map is rebuilt from scratch. Keys are upper-cased, so "com1" and "COM1" collapse into
    // one entry, and whichever is read later wins.
    portMap.clear();
    settings->beginGroup(kPortMap);
    for (const QString& key : settings->childKeys()) {
        portMap[key.toUpper().toStdString()] = settings->value(key).toString().toStdString();
    }
    settings->endGroup();

    portDevice = settings->value(kPortDevice).toString().toStdString();
    commLog = settings->value(kCommLog).toBool();
    downloadWhenPluggedIn = settings->value(kDownloadWhenPluggedIn).toBool();
    logbookFile = settings->value(kLogbookFile).toString().toStdString();

    // Success depends only on COMPORT; the fields above are filled even when the load then fails.
    // A missing or unreadable minimum time becomes 5.
    const auto port = read32(*settings, kComPort);
    if (!port) return false;
    comPort = static_cast<std::int32_t>(*port);
    minFlightLogTime = read32(*settings, kMinTime).value_or(5);
    return true;
}

bool AppSettings::save() const {
    // Whole numbers, so that the registry holds them as DWORDs.
    return editSettings([this](QSettings& settings) {
        // comPort is written as a signed int and the minimum time as unsigned, and both fall
        // within the range read32 accepts.
        settings.setValue(kComPort, static_cast<int>(comPort));
        settings.setValue(kMinTime, static_cast<unsigned>(minFlightLogTime));
        setOrRemove(settings, kPortDevice, QString::fromStdString(portDevice),
                    !portDevice.empty());
        // Booleans are stored only when true; false removes the key, which reads back as false.
        setOrRemove(settings, kCommLog, true, commLog);
        setOrRemove(settings, kDownloadWhenPluggedIn, true, downloadWhenPluggedIn);
        setOrRemove(settings, kLogbookFile, QString::fromStdString(logbookFile),
                    !logbookFile.empty());
    });
}

void AppSettings::loadLinkRates() {
    const auto settings = openSettings();
    RateMemoryMap rates;
    settings->beginGroup(kLinkRates);
    for (const QString& key : settings->childKeys()) {
        // Entries that do not read as 32-bit numbers are skipped, and the rest are handed to the
        // link code as one map.
        if (const auto baud = read32(*settings, key)) {
            rates[portOfRateKey(key)] = static_cast<int>(*baud);
        }
    }
    settings->endGroup();
    setRememberedRates(rates);
}

bool AppSettings::saveLinkRates() {
    const RateMemoryMap rates = rememberedRates();
    return editSettings([&rates](QSettings& settings) {
        // The group is cleared first, so ports no longer remembered do not linger in the store.
        settings.remove(kLinkRates);
        settings.beginGroup(kLinkRates);
        for (const auto& [port, baud] : rates) settings.setValue(rateKey(port), baud);
        settings.endGroup();
    });
}

void AppSettings::applyCommLog(bool wanted) {
    if (!wanted) {
        stopCommTrace();
    } else if (!commTraceActive()) {
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        startCommTraceIn(folder.toStdString(), kCommLogsKept);
    }
}

void AppSettings::loadOrDefault() {
    // After a failed load the defaults are written so that the next run loads them; save's result
    // is not checked.
    if (!load()) {
        comPort = 1;
        minFlightLogTime = 5;
        save();
    }
    // The map is passed on in both cases; after a failed load it holds whatever load had already
    // read.
    setPortMap(portMap);
}

}  // namespace vantor
