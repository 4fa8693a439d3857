// Runs the Qt tests offscreen, with the settings and the data in scratch folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "GuiTestSupport.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // Downloads go into the logbook: never into the real one.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
#ifdef _WIN32
    qputenv("LOCALAPPDATA", data.path().toLocal8Bit());
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vantor-util"));
    vantor::test::keepTestSettings();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
