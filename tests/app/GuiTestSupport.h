#pragma once

#include <QSettings>
#include <QString>
#include <QtGlobal>
#include <map>
#include <memory>
#include <string>

#include "app/AppSettings.h"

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
    keepSettingsInFiles(qEnvironmentVariable("XDG_CONFIG_HOME") +
                            QStringLiteral("/Tarvek/VantorUtil.conf"),
                        QString());
#else
    keepSettingsInFiles(QString(), QString());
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
