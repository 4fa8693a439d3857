/*
 * Finds the logbook file in use, opens it with at most one backup per file and local day, enters
 * freshly saved IGC logs over a connection of its own, and turns failures into one sentence for
 * the pilot. A single shared scorer works out contest scores off the GUI thread; it sits behind
 * scorerMutex and is replaced when another file is chosen. A folder import runs on a worker thread
 * while a local event loop keeps the progress window live.
 */
#include "app/LogbookAccess.h"

#ifdef VANTOR_HAVE_LOGBOOK

#include <QEventLoop>
#include <QProgressDialog>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "app/AppSettings.h"
#include "logbook/LogbookScores.h"
#include "ui/GuiQueue.h"

namespace vantor {

namespace {

// One sentence, whatever the store's text holds.
std::string oneLine(std::string text) {
    // Line breaks become spaces and trailing spaces or dots are dropped, since callers add their
    // own colon and full stop.
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
    // It follows a colon: "The logbook ..." reads on as "the logbook ...".
    if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
        std::islower(static_cast<unsigned char>(text[1]))) {
        // Only a capital followed by a lower-case letter is lowered, so "Disk full" becomes "disk
        // full" while "IO error" keeps its capitals.
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

// With total 1 the sentence is singular; with missed 2 and total 5 it reads "...but 2 of 5 were
// not entered in the logbook: why."
std::string notEnteredText(std::size_t missed, std::size_t total, const std::string& why) {
    std::string text;
    if (total == 1) {
        text = "The flight was saved but not entered in the logbook";
    } else if (missed == total) {
        text = "The flights were saved but not entered in the logbook";
    } else {
        text = "The flights were saved but " + std::to_string(missed) + " of " +
               std::to_string(total) + " were not entered in the logbook";
    }
    const std::string reason = oneLine(why);
    // An empty reason leaves out the colon, so the sentence ends right after "logbook".
    return text + (reason.empty() ? std::string() : ": " + reason) + ".";
}

}  // namespace

std::string backupFailedText(const std::string& why) {
    return "The logbook's backup of the day could not be made: " + oneLine(why) +
           ". It is tried again the next time the logbook is opened.";
}

std::string logbookPath() {
    const std::string chosen = loadLogbookFile();
    return chosen.empty() ? Logbook::defaultPath() : chosen;
}

LogbookOpenResult openLogbookFile(Logbook& logbook, const std::string& path) {
    LogbookOpenResult opened = logbook.open(path);
    if (opened.usable() && !logbook.isReadOnly()) {
        // Downloads and the window may open it many times a run: one copy a
        // file a day is enough. One that could not be made is tried again at
        // the next opening, and said until then.
        static std::mutex mutex;
        // Static, so it outlives each Logbook object for the whole run; the mutex is needed
        // because enterSavedLogs may run on any thread.
        static std::map<std::string, std::int64_t> backedUpOn;  // file, local day
        std::lock_guard lock(mutex);
        const std::time_t now = std::time(nullptr);
        std::tm local{};
#ifdef _WIN32
        localtime_s(&local, &now);
#else
        localtime_r(&now, &local);
#endif
        // tm_yday stays below 1000, so year*1000 + yday gives each local day its own number and
        // changes when the day changes.
        const std::int64_t today = (local.tm_year + 1900) * 1000 + local.tm_yday;
        const auto done = backedUpOn.find(path);
        if (done == backedUpOn.end() || done->second != today) {
            // Only a copy that was made records the day. A failure leaves the entry as it was, so
            // the next opening tries again, and it is reported only when opening had nothing else
            // to say.
            if (logbook.backupIfDue(static_cast<std::int64_t>(now))) {
                backedUpOn[path] = today;
            } else if (opened.message.empty()) {
                opened.message = backupFailedText(logbook.lastError());
            }
        }
    }
    return opened;
}

std::string enterSavedLogs(const std::vector<std::string>& paths) {
    if (paths.empty()) return {};
    Logbook logbook;
    const LogbookOpenResult opened = openLogbookFile(logbook, logbookPath());
    if (!opened.usable()) {
        return notEnteredText(
            paths.size(), paths.size(),
            opened.message.empty() ? "the logbook could not be opened" : opened.message);
    }
    if (logbook.isReadOnly()) {
        return notEnteredText(paths.size(), paths.size(),
                              opened.message.empty()
                                  ? "the logbook was written by a newer version of the program"
                                  : opened.message);
    }
    // Open and usable, but without the day's copy: said with the rest.
    const std::string backupFailed = opened.message;
    // A failed write and a file with problems both count as missed; why keeps the reason of the
    // last such file.
    std::size_t missed = 0;
    std::string why;
    for (const std::string& path : paths) {
        const ImportReport report = addSavedLog(logbook, path);
        if (report.failed) {
            ++missed;
            why = logbook.lastError();
        } else if (!report.problems.empty()) {
            ++missed;
            why = report.problems.front().second;
        }
    }
    // Scoring starts only when at least one flight went in.
    if (missed < paths.size()) scoreLogbookInBackground();
    std::string text = missed == 0 ? std::string() : notEnteredText(missed, paths.size(), why);
    // The backup note follows the not-entered sentence, or stands alone when every log went in.
    if (!backupFailed.empty()) text += (text.empty() ? "" : " ") + backupFailed;
    return text;
}

namespace {

std::mutex scorerMutex;
std::unique_ptr<LogbookScorer> scorer;  // of scorerPath
std::string scorerPath;

}  // namespace

void scoreLogbookInBackground() {
    const std::string path = logbookPath();
    std::unique_ptr<LogbookScorer> old;
    std::lock_guard lock(scorerMutex);
    // The replaced scorer moves into old, which is declared before the lock, so it is destroyed
    // after the mutex is released.
    if (!scorer || scorerPath != path) {
        old = std::move(scorer);  // another logbook chosen meanwhile
        scorer = std::make_unique<LogbookScorer>(path);
        scorerPath = path;
    }
    scorer->kick();
}

void waitForLogbookScoring() {
    std::lock_guard lock(scorerMutex);
    if (scorer) scorer->waitIdle();
}

void stopLogbookScoring() {
    std::unique_ptr<LogbookScorer> stopping;
    {
        std::lock_guard lock(scorerMutex);
        // The scorer leaves the shared slot under the lock but is destroyed at the end of the
        // function, outside it.
        stopping = std::move(scorer);
    }
}

ImportReport importWithProgress(Logbook& logbook, const std::string& folder, QWidget* parent) {
    QProgressDialog progress(
        QStringLiteral("Reading the IGC files in %1").arg(QString::fromStdString(folder)),
        QStringLiteral("Cancel"), 0, 0, parent);
    progress.setWindowTitle(QStringLiteral("Logbook"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(0);
    std::atomic<bool> cancel{false};
    // Atomic because the worker thread reads the flag while the GUI thread sets it.
    QObject::connect(&progress, &QProgressDialog::canceled, [&cancel] { cancel = true; });
    QEventLoop loop;
    ImportReport report;
    {
        // Declared after what its work touches, so it drops what is left first.
        GuiQueue queue;
        ImportOptions options;
        options.cancel = &cancel;
        // Called on the worker, so the update is posted to the GUI thread; counts are clamped to
        // INT_MAX because the dialog takes int.
        options.progress = [&queue, &progress](std::size_t done, std::size_t total) {
            queue.post([&progress, done, total] {
                progress.setMaximum(static_cast<int>(std::min<std::size_t>(total, INT_MAX)));
                progress.setValue(static_cast<int>(std::min<std::size_t>(done, INT_MAX)));
            });
        };
        progress.show();
        std::thread worker([&] {
            report = importIgcFiles(logbook, {folder}, options);
            // Posted only after report is assigned, so the loop quits with the result complete;
            // join then waits for the thread to end.
            queue.post([&loop] { loop.quit(); });
        });
        loop.exec();
        worker.join();
    }
    progress.close();
    return report;
}

}  // namespace vantor

#endif
