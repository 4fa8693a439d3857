#pragma once

#include <QSettings>
#include <QString>
#include <QtGlobal>
#include <map>
#include <memory>
#include <string>

#include "app/AppSettings.h"
#include "link/PortName.h"

namespace vantor::test {

// The program's stored settings, key by key ("COMPORT", "PortMap/COM1"). They
// go through QSettings, as the program's own reads do, so no cached copy of
// the file can be stale.
using StoredSettings = std::map<std::string, std::string>;

// Where the tests keep the program's settings: the configuration file in the
// scratch XDG_CONFIG_HOME; on Windows a file there too, in place of the
// registry that every test program under one Wine prefix would share.
inline void keepTestSettings() {
#ifdef _WIN32
    keepSettingsInFiles(
        qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Tarvek/VantorUtil.conf"),
        QString());
#else
    keepSettingsInFiles(QString(), QString());
#endif
}

// The stored port that reaches a simulator's device: COM1 mapped to it; on
// Windows, which opens COM ports by name, the COM port the bridge lends it.
inline StoredSettings instrumentPort(const std::string& device) {
#ifdef _WIN32
    return {{"COMPORT", std::to_string(comPortNumber(device))}};
#else
    return {{"COMPORT", "1"}, {"PortMap/COM1", device}};
#endif
}

// A stored port with nothing behind it (on Windows one the machine lacks).
inline StoredSettings absentPort() {
#ifdef _WIN32
    return {{"COMPORT", "77"}};
#else
    return {{"COMPORT", "1"}, {"PortMap/COM1", "/nonexistent/tty"}};
#endif
}

inline std::unique_ptr<QSettings> programSettings() {
    return openProgramSettings();
}

inline void writeSettings(const StoredSettings& values) {
    const auto s = programSettings();
    s->clear();
    for (const auto& [key, value] : values) {
        s->setValue(QString::fromStdString(key), QString::fromStdString(value));
    }
    s->sync();
}

inline StoredSettings readSettings() {
    const auto s = programSettings();
    StoredSettings out;
    for (const QString& key : s->allKeys()) {
        out[key.toStdString()] = s->value(key).toString().toStdString();
    }
    return out;
}

}  // namespace vantor::test
