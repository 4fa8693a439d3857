/*
 * Lists the flight logs in a connected instrument's directory and saves chosen ones, all new ones
 * or the whole memory as files, with the transfers running on a BackgroundTask worker. Each worker
 * builds its own LogTransfer and reports through StatusLine, which posts every status text and
 * progress step back to the dialog's thread; the finishing lambda then marks saved rows and shows
 * the result. Rows map to instrument log indexes through listMap_, filled by refreshLogList from
 * directory_. Whether a log counts as saved depends on downloadFolder_ and the short file name.
 * One cancel_ flag, set by the Cancel button, the task or stopPlugInDownload and cleared at each
 * start, stops whichever worker runs.
 */
#include "logs/FlightLogsDialog.h"

#include <QIcon>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStandardPaths>
#include <QStyle>
#include <algorithm>
#include <filesystem>

#include "base/PathText.h"
#include "base/Prompts.h"
#include "flight/FlightWindow.h"
#include "link/InstrumentFinder.h"
#include "ui/DialogUnits.h"
#include "ui/GrowingLayout.h"
#include "ui/QtPrompts.h"
#include "ui_FlightLogsDialog.h"

namespace vantor {

namespace {
// File-chooser filters: the IGC one serves single saves, saveAll, viewing and verifying; the
// binary one is used only when a single log is saved with the binary box checked.
constexpr const char* kIgcFilter = "IGC Flight Log Files (*.igc)|*.igc||";
constexpr const char* kBinaryFilter = "TVK Binary Log Files (*.tvk)|*.tvk||";
}  // namespace

// The worker's status texts and progress, shown by the user-interface thread.
class FlightLogsDialog::StatusLine : public LogTransferObserver {
public:
    // The observer keeps a reference to the dialog, which owns it through status_, so the
    // reference is valid for as long as the dialog that posts to.
    explicit StatusLine(FlightLogsDialog& dialog) : dialog_(dialog) {}
    void setStatus(const std::string& text) override {
        // This runs on the worker, so the text is copied into a QString inside the posted lambda;
        // the widgets are touched only when the task runs the lambda later.
        dialog_.task_.post([d = &dialog_, t = QString::fromStdString(text)] {
            d->ui_->statusText->setText(t);
            // A failure in words may be longer than the line shows.
            d->ui_->statusText->setToolTip(t);
            d->emitProgress();
        });
    }
    void setProgress(long long done, long long total) override {
        // The bar counts in int; a long binary log is shown in kilobytes.
        const int shift = total > (1LL << 30) ? 10 : 0;
        // For example a total of 3 GiB (3 × 2^30 bytes) is over 2^30, so done and total both shift
        // by 10 and the total becomes 3,145,728; a total of 2^30 or less keeps shift 0 and already
        // fits in int.
        dialog_.task_.post([d = &dialog_, done = static_cast<int>(done >> shift),
                            total = static_cast<int>(total >> shift)] {
            // With a total of 0 the range becomes 0..1 and the value 1, so the bar shows full
            // instead of the busy animation Qt draws for a 0..0 range.
            d->ui_->progressBar->setRange(0, std::max(total, 1));
            d->ui_->progressBar->setValue(total > 0 ? done : 1);
            d->emitProgress();
        });
    }
    void startLog(int number, int count, const LogTransferRequest&) override {
        dialog_.task_.post([d = &dialog_, number, count] {
            // %p is Qt's percentage placeholder, so the third of five logs at 40 percent reads
            // "Log 3 of 5: 40%".
            d->ui_->progressBar->setFormat(
                QStringLiteral("Log %1 of %2: %p%").arg(number).arg(count));
            d->emitProgress();
        });
    }

private:
    FlightLogsDialog& dialog_;
};

FlightLogsDialog::FlightLogsDialog(Prompts& prompts, QWidget* parent)
    : QDialog(parent),
      prompts_(prompts),
      ui_(std::make_unique<Ui::FlightLogsDialog>()),
      link_(prompts),
      status_(std::make_unique<StatusLine>(*this)),
      task_(*this) {
    ui_->setupUi(this);
    applyDialogUnits(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui_->logList, &QListWidget::itemDoubleClicked, this, [this] { saveSelected(); });
    connect(ui_->transferButton, &QPushButton::clicked, this, [this] { saveSelected(); });
    connect(ui_->allButton, &QPushButton::clicked, this, [this] { saveAll(); });
    connect(ui_->verifyButton, &QPushButton::clicked, this, [this] { verifyFiles(); });
    connect(ui_->downloadNewButton, &QPushButton::clicked, this, [this] { downloadNew(); });
    connect(ui_->viewFlightButton, &QPushButton::clicked, this, [this] { viewFlight(); });
    // A click while idle is ignored; every start clears cancel_ again, and each worker reads it
    // through setCancelFlag.
    connect(ui_->cancelButton, &QPushButton::clicked, this, [this] {
        if (task_.running()) cancel_ = true;
    });
    // Cancel is disabled until a task runs; autoDefault is off so Enter does not press it.
    ui_->cancelButton->setEnabled(false);
    ui_->cancelButton->setAutoDefault(false);
    ui_->progressBar->setValue(0);
    task_.keepEnabled(ui_->cancelButton);
    // The task can raise the same flag the button raises, so every way of stopping reaches the
    // worker alike.
    task_.setCancel([this] { cancel_ = true; });
    // The default viewer opens a flight window owned by this dialog; every caller still checks
    // flightViewer_ before calling it.
    flightViewer_ = [this](const std::string& path, const std::string& verification) {
        showFlightWindow(path, verification, this);
    };

    // The list takes what the window grows by; the controls below it move
    // down, the right-hand column keeps to the right edge and the full-width
    // lines widen.
    auto* layout = new GrowingLayout(this);
    // Only direct child widgets get anchors, and child windows are skipped. A control is put in
    // the right-hand column by where it starts: with a template 400 wide, one at x 250 moves right
    // and down, one at x 150 only moves down.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isWindow()) continue;
        if (w == ui_->logList) {
            layout->setAnchor(w, GrowingLayout::kGrow);
        } else if (w == ui_->selectLabel) {
            layout->setAnchor(w, GrowingLayout::kGrowWidth);
        } else if (w == ui_->statusText || w == ui_->progressBar || w == ui_->hiddenText) {
            layout->setAnchor(w, GrowingLayout::kMoveDownWiden);
        } else if (w->x() > layout->templateSize().width() / 2) {
            layout->setAnchor(w, GrowingLayout::kMoveRightDown);
        } else {
            layout->setAnchor(w, GrowingLayout::kMoveDown);
        }
    }
    // An empty folder falls back to Documents; the list is still empty here, so marking the saved
    // logs changes nothing yet.
    setDownloadFolder({});
}

FlightLogsDialog::~FlightLogsDialog() = default;

// The values are read back from the widgets, so listeners get exactly what the dialog shows; each
// posted change ends with this call.
void FlightLogsDialog::emitProgress() {
    emit progressChanged(ui_->statusText->text(), ui_->progressBar->value(),
                         ui_->progressBar->maximum(), ui_->progressBar->format());
}

void FlightLogsDialog::setPortAndMinimumTime(const std::string& portName, std::uint32_t minutes) {
    portName_ = portName;
    // The product is taken in unsigned 32 bits before the cast; 5 minutes gives 300 seconds.
    minLogSeconds_ = static_cast<std::int32_t>(minutes * 60);
}

// The saved marks depend on the folder, so every change of folder marks the rows again.
void FlightLogsDialog::setDownloadFolder(const std::string& folder) {
    downloadFolder_ = folder;
    if (downloadFolder_.empty()) {
        downloadFolder_ =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    }
    markSavedLogs();
}

// The listener hears only of a real change to a non-empty folder, and only if one is set.
void FlightLogsDialog::useDownloadFolder(const std::string& folder) {
    if (folder.empty() || folder == downloadFolder_) return;
    setDownloadFolder(folder);
    if (downloadFolderChanged_) downloadFolderChanged_(downloadFolder_);
}

// A log counts as saved when either its IGC name or its binary name is in the folder. The
// error_code overload makes a failed check count as absent instead of throwing.
bool FlightLogsDialog::isSaved(int index) const {
    std::error_code error;
    for (bool binary : {false, true}) {
        if (std::filesystem::exists(
                pathFromUtf8(downloadFolder_) / pathFromUtf8(shortName(index, binary)), error)) {
            return true;
        }
    }
    return false;
}

// The icon side follows the list's font height, so the marks scale with the text.
void FlightLogsDialog::markSavedLogs() {
    // An icon, so the line itself reads as the instrument gives it. Lines
    // without one get an empty picture of the same size to stay aligned.
    const int side = ui_->logList->fontMetrics().height();
    ui_->logList->setIconSize(QSize(side, side));
    QPixmap blank(side, side);
    blank.fill(Qt::transparent);
    const QIcon savedIcon = style()->standardIcon(QStyle::SP_DialogApplyButton);
    const QString tip = QStringLiteral("Saved in %1").arg(QString::fromStdString(downloadFolder_));
    // Both bounds keep row a valid index into listMap_ and into the list's items; kSavedRole keeps
    // the flag on the item alongside its icon.
    for (int row = 0; row < listedCount() && row < ui_->logList->count(); ++row) {
        QListWidgetItem* item = ui_->logList->item(row);
        const bool saved = isSaved(listMap_[static_cast<std::size_t>(row)]);
        item->setData(kSavedRole, saved);
        item->setIcon(saved ? savedIcon : QIcon(blank));
        item->setToolTip(saved ? tip : QString());
    }
}

// Only a change from hidden to shown resets the controls: the binary box is unchecked and hidden
// and "All" hidden each time, and the directory is read before the dialog appears.
void FlightLogsDialog::setVisible(bool visible) {
    if (visible && !isVisible()) {
        // Each opening reads the directory before the dialog appears.
        ui_->binaryCheck->setChecked(false);
        ui_->binaryCheck->hide();
        ui_->allButton->hide();
        refreshLogList();
    }
    QDialog::setVisible(visible);
}

// listMap_ is emptied first so that no row maps to an old log while the list is rebuilt.
void FlightLogsDialog::refreshLogList() {
    listMap_.clear();
    WaitCursor wait(prompts_);
    ui_->logList->clear();
    // What an earlier download said is not about this list.
    ui_->statusText->clear();
    ui_->progressBar->setValue(0);
    ui_->hiddenText->clear();
    LogListing listing;
    // Only the NoIdentity and NoDirectory stages set the status text here; any other failure
    // leaves it empty.
    DirectoryRead stage = DirectoryRead::NotConnected;
    if (readLogDirectory(link_, prompts_, portName_, directory_, instrumentSerial_, ownerOf(this),
                         &stage)) {
        // buildListing drops logs of the minimum time or less and gives the lines shown with their
        // log indexes.
        listing = buildListing(directory_, minLogSeconds_);
    } else {
        // Nothing was listed, so nothing stands for a log.
        directory_.count = 0;
        // An empty list would read as "no flights": say the instrument was silent.
        if (stage == DirectoryRead::NoIdentity || stage == DirectoryRead::NoDirectory) {
            ui_->statusText->setText(
                QStringLiteral("The instrument on %1 did not answer; its flight logs could "
                               "not be read.")
                    .arg(QString::fromStdString(portName_)));
        }
    }
    // Logs left out by the minimum time are said, so none seems lost.
    const int hidden = directory_.count - static_cast<int>(listing.listMap.size());
    // For example 12 logs in the directory with 9 listed and a minimum of 300 seconds reads "3
    // logs of 5 minutes or less not shown". After a failed read the count is 0, so nothing is
    // said.
    if (hidden > 0) {
        ui_->hiddenText->setText(
            QStringLiteral("%1 %2 of %3 minutes or less not shown")
                .arg(hidden)
                .arg(hidden == 1 ? QStringLiteral("log") : QStringLiteral("logs"))
                .arg(minLogSeconds_ / 60));
    }
    // Labels are the instrument's single-byte text.
    for (const auto& line : listing.lines) {
        ui_->logList->addItem(
            QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
    }
    // Row i of the list now stands for log listMap_[i], which every later lookup relies on.
    listMap_ = listing.listMap;
    markSavedLogs();
}

std::vector<int> FlightLogsDialog::selectedRows() const {
    // Only lines the pilot can see selected count: the list keeps a current
    // row once it has had the focus, with nothing selected.
    std::vector<int> rows;
    for (const QListWidgetItem* item : ui_->logList->selectedItems()) {
        const int row = ui_->logList->row(item);
        if (row >= 0 && row < listedCount()) rows.push_back(row);
    }
    // Sorted, so transfers run in list order, whatever order the lines were picked in.
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::string FlightLogsDialog::shortName(int index, bool binary) const {
    // The same name is used for saving, for the saved marks, for "Download New" and for viewing,
    // so all of them agree on which file belongs to a log.
    return logShortFileName(directory_, index, instrumentSerial_.data(), minLogSeconds_, binary);
}

void FlightLogsDialog::saveSelected() {
    // Nothing happens with no listed log or while a task runs.
    if (listMap_.empty() || task_.running()) return;
    const std::vector<int> rows = selectedRows();
    if (rows.empty()) return;
    const bool binary = ui_->binaryCheck->isChecked();
    // Several rows give one folder for all, each file under its short name; a single row gives a
    // save dialog with the short name suggested.
    if (rows.size() > 1) {
        // Several logs: one folder for all, each under its short name.
        FileChoice choice;
        choice.title = "Save the Flight Logs in";
        choice.initialFolder = downloadFolder_;
        choice.owner = ownerOf(this);
        const auto folder = prompts_.chooseFolder(choice);
        if (!folder) return;
        useDownloadFolder(*folder);
        std::vector<LogTransferRequest> requests;
        for (int row : rows) {
            const int index = listMap_[static_cast<std::size_t>(row)];
            requests.push_back(
                {index, binary,
                 utf8FromPath(pathFromUtf8(*folder) / pathFromUtf8(shortName(index, binary)))});
        }
        // Draws the dialog at once, before the worker starts.
        repaint();
        startBatch(std::move(requests), "Transfer Flight Logs");
        return;
    }
    const int index = listMap_[static_cast<std::size_t>(rows.front())];
    FileChoice choice;
    choice.filter = binary ? kBinaryFilter : kIgcFilter;
    choice.defaultExtension = "igc";
    choice.initialName = shortName(index, binary);
    choice.initialFolder = downloadFolder_;
    choice.promptOverwrite = true;
    choice.owner = ownerOf(this);
    const auto path = prompts_.chooseSaveFile(choice);
    if (!path) return;
    // The chosen file's folder becomes the download folder, so the saved marks follow where the
    // pilot saves.
    useDownloadFolder(utf8FromPath(pathFromUtf8(*path).parent_path()));
    repaint();
    startTransfer(index, *path, binary);
}

// Requests are made only for listed logs without a file under their short name in the current
// format; a check that fails counts as missing, so that log is fetched.
void FlightLogsDialog::downloadNew() {
    if (task_.running()) return;
    const bool binary = ui_->binaryCheck->isChecked();
    std::vector<LogTransferRequest> requests;
    for (int index : listMap_) {
        const std::filesystem::path path =
            pathFromUtf8(downloadFolder_) / pathFromUtf8(shortName(index, binary));
        std::error_code error;
        if (!std::filesystem::exists(path, error))
            requests.push_back({index, binary, utf8FromPath(path)});
    }
    if (requests.empty()) {
        // The text tells an empty list apart from a list whose logs are all already in the folder.
        prompts_.message(listMap_.empty() ? std::string("No flight logs are listed.")
                                          : "No new flight logs: every listed log is already in\n" +
                                                downloadFolder_,
                         "Download New", Buttons::Ok, Icon::Information, ownerOf(this));
        return;
    }
    std::error_code error;
    // Any error is ignored here; a folder that cannot be made shows up as failed items in the
    // result.
    std::filesystem::create_directories(pathFromUtf8(downloadFolder_), error);
    startBatch(std::move(requests), "Download New");
}

// Returns false while a task runs or with no ports; otherwise returns what start returned, which
// is also kept in plugInRunning_.
bool FlightLogsDialog::downloadWhenPluggedIn(const std::vector<std::string>& ports) {
    if (task_.running() || ports.empty()) return false;
    struct Outcome {
        bool listed = false;
        std::string port;  // where the instrument answered
        LogBatchResult result;
        std::string note;
    };
    // Shared by the worker and the finishing lambda, which reads what the worker left.
    auto outcome = std::make_shared<Outcome>();
    cancel_ = false;
    plugInQuiet_ = false;
    ui_->progressBar->setValue(0);
    task_.setBusyText(
        "Flight logs are being downloaded from the instrument that was plugged in. Wait until "
        "the download has ended, or stop it with \"Stop\" in the main window.");
    // The folder, the minimum time and the handler are captured by value, so changes made during
    // the download do not reach the running worker.
    const bool started = task_.start(
        [this, ports, outcome, folder = downloadFolder_, minSeconds = minLogSeconds_,
         saved = savedLogsHandler_] {
            // The port being tried is shown beside the progress.
            const TryingPort trying = [this](const std::string& port, int) {
                task_.post([this, port = QString::fromStdString(port)] {
                    ui_->progressBar->setFormat(
                        QStringLiteral("Looking for the instrument on %1").arg(port));
                    emitProgress();
                });
            };
            // With no instrument found, or a cancel, the worker returns with listed still false,
            // so the end shows no box.
            const auto found = findInstrument(ports, prompts_, {}, &cancel_, trying);
            if (!found || cancel_) return;
            const std::string& port = found->port;
            outcome->port = port;
            LogDirectory directory;
            // The directory and serial are local, so the list the dialog shows and its directory_
            // stay as they were.
            std::array<char, 4> serial{};
            if (!readLogDirectory(link_, prompts_, port, directory, serial, ownerOf(this))) return;
            outcome->listed = true;
            // Only new IGC logs are requested, never binary ones.
            auto requests = newLogRequests(directory, serial.data(), minSeconds, folder, false);
            if (requests.empty()) return;
            std::error_code error;
            std::filesystem::create_directories(pathFromUtf8(folder), error);
            LogTransfer worker(link_, prompts_, *status_, ownerOf(this));
            worker.setCancelFlag(&cancel_);
            outcome->result = worker.runBatch(requests, port, verificationText);
            outcome->note = reportSaved(saved, outcome->result);
        },
        [this, outcome] {
            // Cleared first, so a stop asked after this point does nothing.
            plugInRunning_ = false;
            ui_->progressBar->setFormat(QStringLiteral("%p%"));
            // Its progress goes before any box says how it ended.
            emit plugInDownloadEnded();
            // Nothing is said when no directory was read or when a quiet stop was asked.
            if (!outcome->listed || plugInQuiet_) return;
            if (outcome->result.items.empty()) {
                prompts_.message("No new flight logs on the instrument on " + outcome->port +
                                     ": every listed log is already in\n" + downloadFolder_,
                                 "Download New", Buttons::Ok, Icon::Information, ownerOf(this));
                return;
            }
            showBatchResult(outcome->result, "Download New", outcome->note, outcome->port);
        });
    // plugInRunning_ follows whether the task started.
    plugInRunning_ = started;
    return started;
}

void FlightLogsDialog::stopPlugInDownload(bool quietly) {
    if (!plugInRunning_) return;
    // Once asked, quiet stays: stopPlugInDownload(true) then stopPlugInDownload(false) still ends
    // quietly.
    plugInQuiet_ = plugInQuiet_ || quietly;
    cancel_ = true;
}

void FlightLogsDialog::viewFlight() {
    if (task_.running()) return;
    // The chosen logs that are in the download folder are shown at once; a
    // file is asked for only where none of them is there.
    bool shown = false;
    // Only the IGC short name is looked for; a selected log that is only saved as binary is not
    // shown.
    for (int row : selectedRows()) {
        const std::filesystem::path saved =
            pathFromUtf8(downloadFolder_) /
            pathFromUtf8(shortName(listMap_[static_cast<std::size_t>(row)], false));
        std::error_code error;
        if (!flightViewer_ || !std::filesystem::is_regular_file(saved, error)) continue;
        const std::string path = utf8FromPath(saved);
        flightViewer_(path, verificationText(path));
        shown = true;
    }
    // Any log shown from the folder means no file is asked for.
    if (shown) return;
    FileChoice choice;
    choice.filter = kIgcFilter;
    choice.defaultExtension = "igc";
    choice.initialFolder = downloadFolder_;
    choice.mustExist = true;
    choice.owner = ownerOf(this);
    const auto path = prompts_.chooseOpenFile(choice);
    if (!path || !flightViewer_) return;
    flightViewer_(*path, verificationText(*path));
}

void FlightLogsDialog::saveAll() {
    if (task_.running()) return;
    FileChoice choice;
    choice.filter = kIgcFilter;
    choice.defaultExtension = "igc";
    choice.initialName = "AllFile.All";
    choice.initialFolder = downloadFolder_;
    choice.promptOverwrite = true;
    choice.owner = ownerOf(this);
    const auto path = prompts_.chooseSaveFile(choice);
    if (!path) return;
    repaint();
    // kAllLogs asks for the whole memory in one file, IGC or binary as the box says.
    startTransfer(kAllLogs, *path, ui_->binaryCheck->isChecked());
}

bool FlightLogsDialog::startTransfer(int logNumber, const std::string& path, bool binary) {
    const LogTransferRequest request{logNumber, binary, path};
    ui_->statusText->clear();
    LogTransfer transfer(link_, prompts_, *status_, ownerOf(this));
    // prepare runs on this thread before anything starts; if it fails, false is returned and no
    // worker runs.
    if (!transfer.prepare(request)) return false;
    cancel_ = false;
    ui_->progressBar->setFormat(QStringLiteral("%p%"));
    ui_->progressBar->setValue(0);
    // Starts as Failed, so a worker that ends early leaves Failed and no viewer opens.
    auto outcome = std::make_shared<TransferOutcome>(TransferOutcome::Failed);
    return task_.start(
        [this, request, outcome, port = portName_, saved = savedLogsHandler_] {
            LogTransfer worker(link_, prompts_, *status_, ownerOf(this));
            worker.setCancelFlag(&cancel_);
            *outcome = worker.run(request, port, verificationText);
            // The whole memory at once is no flight of its own.
            if (*outcome != TransferOutcome::Saved || request.binary ||
                request.logNumber == kAllLogs || !saved) {
                return;
            }
            const std::string note = saved({request.path});
            // setStatus posts the note to the dialog's thread like any other status.
            if (!note.empty()) status_->setStatus("Transfer Complete. " + note);
        },
        [this, request, outcome] {
            // The marks are refreshed after every transfer; the viewer opens only for a single IGC
            // log that was saved.
            markSavedLogs();
            if (*outcome == TransferOutcome::Saved && !request.binary &&
                request.logNumber != kAllLogs && flightViewer_) {
                flightViewer_(request.path, verificationText(request.path));
            }
        });
}

bool FlightLogsDialog::startBatch(std::vector<LogTransferRequest> requests,
                                  const std::string& caption) {
    cancel_ = false;
    ui_->statusText->clear();
    ui_->progressBar->setValue(0);
    // The result and note are filled by the worker and read by the finishing lambda.
    auto result = std::make_shared<LogBatchResult>();
    auto note = std::make_shared<std::string>();
    return task_.start(
        [this, requests = std::move(requests), result, note, port = portName_,
         saved = savedLogsHandler_] {
            LogTransfer worker(link_, prompts_, *status_, ownerOf(this));
            worker.setCancelFlag(&cancel_);
            *result = worker.runBatch(requests, port, verificationText);
            *note = reportSaved(saved, *result);
        },
        [this, result, note, caption] {
            ui_->progressBar->setFormat(QStringLiteral("%p%"));
            markSavedLogs();
            showBatchResult(*result, caption, *note);
        });
}

// Called from the worker lambdas. Only saved IGC files of single logs go to the handler; with
// none, or with no handler, the note is empty.
std::string FlightLogsDialog::reportSaved(const SavedLogsHandler& handler,
                                          const LogBatchResult& result) {
    if (!handler) return {};
    std::vector<std::string> paths;
    for (const auto& item : result.items) {
        if (item.outcome == TransferOutcome::Saved && !item.request.binary &&
            item.request.logNumber != kAllLogs) {
            paths.push_back(item.request.path);
        }
    }
    return paths.empty() ? std::string() : handler(paths);
}

void FlightLogsDialog::showBatchResult(const LogBatchResult& result, const std::string& caption,
                                       const std::string& note, const std::string& port) {
    // A connection that failed has said so already.
    if (!result.connected) return;
    auto nameOf = [](const LogTransferRequest& r) {
        return utf8FromPath(pathFromUtf8(r.path).filename());
    };
    // For example 2 saved of 3 reads "Saved 2 of 3 flight logs in" with the folder below; a single
    // request uses "flight log".
    const int saved = result.savedCount();
    std::string text = "Saved " + std::to_string(saved) + " of " +
                       std::to_string(result.items.size()) +
                       (result.items.size() == 1 ? " flight log" : " flight logs");
    if (saved > 0) {
        // The folder is taken from the first request, which in a batch shares its folder with all
        // the others.
        text +=
            " in\n" + utf8FromPath(pathFromUtf8(result.items.front().request.path).parent_path());
    }
    text += ".";
    if (!port.empty()) text += "\nFrom the instrument on " + port + ".";
    for (const auto& item : result.items) {
        if (item.outcome != TransferOutcome::Saved || item.verification.empty()) continue;
        std::string lines = item.verification;
        while (!lines.empty() && lines.back() == '\n') lines.pop_back();
        std::replace(lines.begin(), lines.end(), '\n', ',');
        text += "\n" + nameOf(item.request) + ": " + lines;
    }
    bool anyDoubtful = false;
    for (const auto& item : result.items) {
        // Only saved IGC logs can make the box a warning through their verification; binary ones
        // do not.
        if (item.outcome == TransferOutcome::Saved && !item.request.binary &&
            !verificationIsFullyOk(item.verification)) {
            anyDoubtful = true;
        }
    }
    bool anyFailed = false;
    for (const auto& item : result.items) {
        if (item.outcome != TransferOutcome::Failed) continue;
        // The heading is written once, before the first failed log.
        if (!anyFailed) text += "\n\nNot saved:";
        anyFailed = true;
        std::string problem = item.problem;
        if (!item.detail.empty()) problem += ": " + item.detail;
        std::replace(problem.begin(), problem.end(), '\n', ' ');
        text += "\n" + nameOf(item.request) + ": " + problem;
    }
    if (result.cancelled) text += "\n\nThe download was cancelled.";
    if (!note.empty()) text += "\n\n" + note;
    // Any failure, any doubtful verification or any note from the handler turns the box into a
    // warning.
    prompts_.message(text, caption, Buttons::Ok,
                     anyFailed || anyDoubtful || !note.empty() ? Icon::Warning : Icon::Information,
                     ownerOf(this));
}

void FlightLogsDialog::verifyFiles() {
    // The wait cursor lasts through the chooser, the verification and the box.
    WaitCursor wait(prompts_);
    FileChoice choice;
    choice.filter = kIgcFilter;
    choice.defaultExtension = "igc";
    choice.initialName = "*.igc";
    choice.initialFolder = downloadFolder_;
    choice.mustExist = true;
    choice.owner = ownerOf(this);
    const auto path = prompts_.chooseOpenFile(choice);
    if (!path) return;
    const std::string text = verificationText(*path);
    if (text.empty()) return;  // the file could not be read
    prompts_.message(verificationMessage(text, *path), "Verification", Buttons::Ok,
                     verificationIsFullyOk(text) ? Icon::Information : Icon::Warning,
                     ownerOf(this));
}

// Only the clear command acts, and not while a task runs; any other ClearResult leaves the list as
// it is.
void FlightLogsDialog::command(int id) {
    if (id != kClearLogsCommand || task_.running()) return;
    const ClearResult result = clearAllLogs(link_, prompts_, portName_, ownerOf(this));
    // Unanswered or not, the list shows what the instrument holds now.
    if (result == ClearResult::Sent || result == ClearResult::NotAnswered) refreshLogList();
}

}  // namespace vantor
