#include "app/UtilityApp.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include "app/AppSettings.h"
#include "app/LogbookAccess.h"
#include "app/MainDialog.h"
#include "flight/FlightWindow.h"
#include "logs/LogTransfer.h"
#include "ui/AppIcon.h"
#include "ui/QtPrompts.h"

namespace vantor {

UtilityApp::UtilityApp(int& argc, char** argv) : QApplication(argc, argv) {
    // Message boxes without a caption of their own show the program's file name.
    setApplicationName(QFileInfo(applicationFilePath()).completeBaseName());
    setWindowIcon(appIcon());
}

int UtilityApp::run() {
    AppSettings::loadLinkRates();
    QtPrompts prompts;
    prompts.setLastFolder(loadLastFolder());
    prompts.onLastFolderChanged(saveLastFolder);
    MainDialog dialog(prompts);
    // A log named on the command line (an .igc file opened from the desktop)
    // is shown in its flight window over the main dialog.
    const QStringList args = arguments();
    if (args.size() > 1 && !args.at(1).startsWith(QLatin1Char('-'))) {
        const std::string path = args.at(1).toStdString();
        QTimer::singleShot(0, &dialog, [path, &dialog] {
            showFlightWindow(path, verificationText(path), &dialog);
        });
    }
    // Shown, not run modally: a modal main dialog would block the windows the
    // program opens beside it (the logbook) that are not its children.
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    loop.exec();
#ifdef VANTOR_HAVE_LOGBOOK
    stopLogbookScoring();
#endif
    // No transfer runs any more: the program does not exit under one.
    AppSettings::saveLinkRates();
    return 0;
}

}  // namespace vantor
