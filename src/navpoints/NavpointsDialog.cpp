/*
 * Runs the navpoints dialog. Its buttons read navpoint and CUP files into the shared NavpointTable
 * and write them back out. They also start a download or upload of that table on the
 * BackgroundTask worker, and edit, send or fetch the task declaration over the InstrumentLink.
 * While the worker runs, the file, transfer, send and fetch handlers return at once. StatusLine
 * posts the worker's status, progress and table-complete notices back to the user-interface
 * thread. The Cancel button sets the atomic flag that each NavpointTransfer polls, and
 * fillNavpointList and fillTaskList rebuild the two lists after each change.
 */
#include "navpoints/NavpointsDialog.h"

#include <QListWidget>
#include <QProgressBar>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "base/PathText.h"
#include "base/Prompts.h"
#include "navpoints/CupFile.h"
#include "navpoints/NavpointFile.h"
#include "navpoints/NavpointTransfer.h"
#include "ui/DialogUnits.h"
#include "ui/GrowingLayout.h"
#include "ui/QtPrompts.h"
#include "ui_NavpointsDialog.h"

namespace vantor {

namespace {

// Names are single-byte text; Latin-1 takes every byte there and back.
QString listText(std::string_view name) {
    // Each byte becomes the code point of the same value, so toLatin1 in selectedName gives back
    // exactly the name bytes that table_.find compares.
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// Message boxes read their text as UTF-8; the navpoint texts in it are Latin-1.
std::string utf8FromLatin1(std::string_view latin1) {
    // Going through QString turns each byte above 127 into its two-byte UTF-8 form; ASCII bytes
    // pass unchanged.
    return listText(latin1).toUtf8().toStdString();
}

}  // namespace

// What the worker shows, carried out on the user-interface thread.
class NavpointsDialog::StatusLine : public NavpointTransferObserver {
public:
    // The dialog owns this object through status_, so the reference held here lasts as long as the
    // object does.
    explicit StatusLine(NavpointsDialog& dialog) : dialog_(dialog) {}
    // Called on the worker thread; the text is copied into a QString inside the posted lambda
    // because the caller's string may be gone by the time the user-interface thread runs it.
    void setStatus(const std::string& text) override {
        // A long text (where a broken upload leaves the instrument) is
        // read whole in the tooltip.
        dialog_.background_.post([d = &dialog_, t = QString::fromStdString(text)] {
            d->ui_->statusText->setText(t);
            d->ui_->statusText->setToolTip(t);
        });
    }
    void setProgress(int done, int total) override {
        dialog_.background_.post([d = &dialog_, done, total] {
            // A total of 0 would give an empty range; taking the maximum with 1 keeps a range, and
            // the value 1 then shows the bar full. E.g. done 3, total 10 shows 3 of 10; done 0,
            // total 0 shows 1 of 1.
            d->ui_->progressBar->setRange(0, std::max(total, 1));
            d->ui_->progressBar->setValue(total > 0 ? done : 1);
        });
    }
    // The table is whole and the worker no longer writes it.
    void navpointsReceived() override {
        // Posted so the list is rebuilt on the user-interface thread, reading table_ only after
        // the worker has finished writing it.
        dialog_.background_.post([d = &dialog_] { d->fillNavpointList(); });
    }

private:
    NavpointsDialog& dialog_;
};

// The initialisers follow the member order of the header, so link_ and status_ exist before
// background_ is built with the dialog.
NavpointsDialog::NavpointsDialog(Prompts& prompts, NavpointTable& table, QWidget* parent)
    : QDialog(parent),
      prompts_(prompts),
      table_(table),
      ui_(std::make_unique<Ui::NavpointsDialog>()),
      link_(prompts),
      status_(std::make_unique<StatusLine>(*this)),
      background_(*this) {
    // Creates every widget that the connects and anchors below reach through ui_, so it has to run
    // first.
    ui_->setupUi(this);
    applyDialogUnits(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui_->fromFileButton, &QPushButton::clicked, this, [this] { readFile(); });
    connect(ui_->toFileButton, &QPushButton::clicked, this, [this] { writeFile(); });
    connect(ui_->fromVantorButton, &QPushButton::clicked, this, [this] { startDownload(); });
    connect(ui_->toVantorButton, &QPushButton::clicked, this, [this] { startUpload(); });
    connect(ui_->addButton, &QPushButton::clicked, this, [this] { addPoint(); });
    connect(ui_->deleteButton, &QPushButton::clicked, this, [this] { removePoint(); });
    connect(ui_->taskToVantorButton, &QPushButton::clicked, this, [this] { sendDeclaration(); });
    connect(ui_->taskFromVantorButton, &QPushButton::clicked, this, [this] { fetchDeclaration(); });
    connect(ui_->dudeButton, &QPushButton::clicked, this, [this] { sendSelected(); });
    connect(ui_->navpointList, &QListWidget::itemDoubleClicked, this, [this] { showNavpoint(); });
    connect(ui_->taskList, &QListWidget::itemDoubleClicked, this, [this] { showTaskPoint(); });
    connect(ui_->upButton, &QPushButton::clicked, this, [this] { movePoint(-1); });
    connect(ui_->downButton, &QPushButton::clicked, this, [this] { movePoint(1); });
    // A navpoint transfer stops at the next navpoint; Escape presses Cancel.
    connect(ui_->cancelButton, &QPushButton::clicked, this, [this] {
        // The flag is set only while a transfer runs; the worker reads it through setCancelFlag.
        if (background_.running()) cancel_ = true;
    });
    // With autoDefault off, the button does not become the dialog's default when it takes focus.
    ui_->cancelButton->setAutoDefault(false);
    background_.keepEnabled(ui_->cancelButton);

    // The two lists share what the window grows by; buttons keep their size.
    using A = GrowingLayout::Anchor;
    auto* layout = new GrowingLayout(this);
    for (QWidget* w : {ui_->fromVantorButton, ui_->toVantorButton})
        layout->setAnchor(w, {0, 1, 0, 0});
    layout->setAnchor(ui_->navpointsLabel, A{});
    layout->setAnchor(ui_->fromFileButton, A{});
    layout->setAnchor(ui_->toFileButton, A{});
    layout->setAnchor(ui_->navpointList, {0, 0, 0.5, 1});
    for (QWidget* w :
         {static_cast<QWidget*>(ui_->addButton), static_cast<QWidget*>(ui_->deleteButton),
          static_cast<QWidget*>(ui_->upButton), static_cast<QWidget*>(ui_->downButton),
          static_cast<QWidget*>(ui_->dudeButton)}) {
        layout->setAnchor(w, {0.5, 0.5, 0, 0});
    }
    layout->setAnchor(ui_->taskLabel, {0.5, 0, 0, 0});
    layout->setAnchor(ui_->taskList, {0.5, 0, 0.5, 1});
    for (QWidget* w : {ui_->taskFromVantorButton, ui_->taskToVantorButton}) {
        layout->setAnchor(w, {0.5, 1, 0, 0});
    }
    layout->setAnchor(ui_->statusText, {0, 1, 1, 0});
    layout->setAnchor(ui_->progressBar, {0, 1, 1, 0});
    layout->setAnchor(ui_->cancelButton, {1, 1, 0, 0});
}

NavpointsDialog::~NavpointsDialog() = default;

// The refill runs only on a change from hidden to shown, so setVisible(true) on an open dialog
// keeps the task. The navpoint list then shows the table as it is at opening.
void NavpointsDialog::setVisible(bool visible) {
    if (visible && !isVisible()) {
        // Each opening starts a new task; the navpoints stay.
        declaration_.count = 0;
        fillNavpointList();
        fillTaskList();
    }
    QDialog::setVisible(visible);
}

// Rebuilds the list in table order, one item per entry below table_.count. The item text is the
// name alone, which selectedName and table_.find later use to get back to the entry.
void NavpointsDialog::fillNavpointList() {
    ui_->navpointList->clear();
    for (int i = 0; i < table_.count; ++i) {
        const Navpoint& p = table_.entries[static_cast<std::size_t>(i)];
        auto* item = new QListWidgetItem(listText(p.nameText()));
        // Where it is, at a glance, without opening its details.
        item->setToolTip(QStringLiteral("%1 %2, %3 m")
                             .arg(QString::fromStdString(
                                      formatCoordinate(p.latitude, true, CoordinateForm::File)),
                                  QString::fromStdString(
                                      formatCoordinate(p.longitude, false, CoordinateForm::File)))
                             .arg(p.altitude));
        // The tooltip reads the latitude, then a comma and the longitude, then the altitude
        // followed by " m".
        ui_->navpointList->addItem(item);
    }
}

// Only the first declaration_.count points are listed, each by name.
void NavpointsDialog::fillTaskList() {
    ui_->taskList->clear();
    for (int i = 0; i < declaration_.count; ++i) {
        ui_->taskList->addItem(
            listText(declaration_.points[static_cast<std::size_t>(i)].nameText()));
    }
}

// Gives back the bytes listText was given; with no current item the name is empty.
std::string NavpointsDialog::selectedName() const {
    const QListWidgetItem* item = ui_->navpointList->currentItem();
    return item ? item->text().toLatin1().toStdString() : std::string();
}

namespace {

// The entries of the file filter, in its order.
enum FilterEntry { kNavpointFilter = 0, kCupFilter = 1, kAllFilesFilter = 2 };

// The filter entry that shows a file of this name.
int filterOf(const std::string& path) {
    // With no file read or written yet, the dialog opens on navpoint files.
    if (path.empty()) return kNavpointFilter;
    if (isCupPath(path)) return kCupFilter;
    std::string extension = utf8FromPath(pathFromUtf8(path).extension());
    // Lowercased so that ".TXT" and ".Dat" match too. E.g. "Route.TXT" gives ".txt" and the
    // navpoint filter, while "a.gpx" gives all files.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".dat" || extension == ".txt" ? kNavpointFilter : kAllFilesFilter;
}

}  // namespace

// Reads the chosen file into table_. CUP files go to readCup and any other file to
// readNavpointFile.
void NavpointsDialog::readFile() {
    if (background_.running()) return;
    FileChoice choice;
    choice.filter = kFileFilter;
    // The dialog opens on the kind of file read or written last.
    choice.filterIndex = filterOf(lastFile_);
    choice.initialFolder = fileFolder_;
    choice.mustExist = true;
    choice.owner = ownerOf(this);
    const auto path = prompts_.chooseOpenFile(choice);
    if (!path) return;
    // fileFolder_ takes the whole chosen path, not just its folder, and is where the next open
    // dialog starts.
    fileFolder_ = *path;
    lastFile_ = *path;
    if (isCupPath(*path)) {
        readCup(*path);
        return;
    }
    NavpointFileRead read;
    {
        WaitCursor wait(prompts_);
        // The reader fills table_ itself; its result says whether the read worked and how many
        // lines it skipped. The wait cursor lasts only for the read.
        read = readNavpointFile(*path, table_);
    }
    if (!read) {
        // The table is as it was, and so is the list.
        prompts_.message("Error retrieving file.", "", Buttons::Ok, Icon::None, ownerOf(this));
        return;
    }
    fillNavpointList();
    // Said for this file only; a good file clears what an earlier one left.
    ui_->statusText->setText(
        read.skipped > 0 ? QString::fromStdString(skippedLinesText(read.skipped)) : QString());
}

// A CUP file's waypoints replace the table only when there are some; its
// first task, if it has one, is offered for the task list.
void NavpointsDialog::readCup(const std::string& path) {
    CupFileRead read;
    {
        WaitCursor wait(prompts_);
        read = readCupFile(path, table_);
    }
    if (!read) {
        prompts_.message("Error retrieving file.", "", Buttons::Ok, Icon::None, ownerOf(this));
        return;
    }
    // A file that opened but gave no waypoint is reported as an error, and the list is not
    // refilled.
    if (read.waypoints == 0) {
        prompts_.message(
            "This CUP file holds no waypoint that could be read.\nThe navpoints are "
            "as they were.",
            "Error", Buttons::Ok, Icon::None, ownerOf(this));
        return;
    }
    fillNavpointList();
    ui_->statusText->setText(
        read.skipped > 0 ? QString::fromStdString(skippedLinesText(read.skipped)) : QString());
    // Only the first task is offered; any further tasks are not used.
    if (read.tasks.empty()) return;
    const CupTask& first = read.tasks.front();
    const std::size_t points = first.names.size();
    // E.g. a task described as "Out and back" with 2 names asks: Take the file's task "Out and
    // back" (2 points) into the task list?
    const std::string question = "Take the file's task \"" + first.description + "\" (" +
                                 std::to_string(points) + (points == 1 ? " point" : " points") +
                                 ") into the task list?";
    if (prompts_.message(question, "Task", Buttons::YesNo, Icon::Question, ownerOf(this)) !=
        Answer::Yes) {
        return;
    }
    std::string problem;
    // The task's points are looked up in the table just read. On failure the problem text is shown
    // and the previous task stays.
    if (const auto task = cupTaskDeclaration(first, table_, problem)) {
        declaration_ = *task;
        fillTaskList();
    } else {
        prompts_.message(problem, "Error", Buttons::Ok, Icon::None, ownerOf(this));
    }
}

// Writes table_ as CUP or as a navpoint file, chosen by the extension of the final path.
void NavpointsDialog::writeFile() {
    if (background_.running()) return;
    FileChoice choice;
    choice.initialName = lastFile_;
    choice.filter = kFileFilter;
    choice.defaultExtension = "dat";
    choice.promptOverwrite = true;
    choice.owner = ownerOf(this);
    choice.filterIndex = filterOf(lastFile_);
    int filter = choice.filterIndex;
    // The filter the pilot ends on comes back through this pointer into filter, which picks the
    // extension below.
    choice.chosenFilter = &filter;
    const auto chosen = prompts_.chooseSaveFile(choice);
    if (!chosen) return;
    // A name without an extension gets that of the chosen kind of file
    // (".dat" unless CUP was chosen), so "From File" lists it.
    std::string path = *chosen;
    // E.g. "flight" with the CUP filter becomes "flight.cup" and is written as CUP, while
    // "flight.txt" keeps its extension and goes through writeNavpointFile.
    if (!pathFromUtf8(path).has_extension()) path += filter == kCupFilter ? ".cup" : ".dat";
    const bool written =
        isCupPath(path) ? writeCupFile(path, table_) : writeNavpointFile(path, table_);
    if (!written) {
        prompts_.message("Could not open file for writing.", "Error", Buttons::Ok, Icon::None,
                         ownerOf(this));
        return;
    }
    // Both change only after a successful write.
    fileFolder_ = path;
    lastFile_ = path;
}

// The wait cursor lives only until this function returns, that is while the worker is started, not
// for the transfer itself.
void NavpointsDialog::startDownload() {
    if (background_.running()) return;
    WaitCursor wait(prompts_);
    // Cleared before the worker starts, so a Cancel pressed during an earlier transfer does not
    // stop this one.
    cancel_ = false;
    ui_->progressBar->setValue(0);
    // The port name is copied into the lambda, so a port change made during the transfer does not
    // reach the worker.
    background_.start([this, port = portName_] {
        // The transfer lives on the worker's stack and reports through *status_, which posts back
        // to this thread.
        NavpointTransfer transfer(link_, prompts_, *status_, ownerOf(this));
        transfer.setCancelFlag(&cancel_);
        transfer.download(port, table_);
    });
}

void NavpointsDialog::startUpload() {
    if (background_.running()) return;
    // The header says an upload sends only the first 1500 entries, so the pilot is warned first
    // when the table holds more than kInstrumentNavpoints.
    if (table_.count > kInstrumentNavpoints) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "The Vantor Series only holds %d Navpoints.\nNot all navpoints will be "
                      "loaded.\nWould you like to continue?",
                      kInstrumentNavpoints);
        // Only an explicit No stops here, while the question below goes on only on Yes.
        if (prompts_.message(text, "Warning!!!", Buttons::YesNo, Icon::Warning, ownerOf(this)) ==
            Answer::No) {
            return;
        }
    }
    // The upload clears the instrument's navpoints first.
    const std::string question = "Replace the navpoints in the instrument with the " +
                                 std::to_string(table_.count) + " in the list?";
    if (prompts_.message(question, "To Vantor", Buttons::YesNo, Icon::Question, ownerOf(this)) !=
        Answer::Yes) {
        return;
    }
    WaitCursor wait(prompts_);
    cancel_ = false;
    ui_->progressBar->setValue(0);
    background_.start([this, port = portName_] {
        NavpointTransfer transfer(link_, prompts_, *status_, ownerOf(this));
        transfer.setCancelFlag(&cancel_);
        transfer.upload(port, table_);
    });
}

// Adds the navpoint selected in the left list to the task by its name; the task list is refilled
// only when add reports a change.
void NavpointsDialog::addPoint() {
    if (!ui_->navpointList->currentItem()) return;
    if (declaration_.add(table_, selectedName(), prompts_, ownerOf(this))) fillTaskList();
}

void NavpointsDialog::removePoint() {
    if (declaration_.remove(ui_->taskList->currentRow())) fillTaskList();
}

// When move returns false nothing changes; after a move the selection follows the point to row +
// step.
void NavpointsDialog::movePoint(int step) {
    const int row = ui_->taskList->currentRow();
    if (!declaration_.move(row, step)) return;
    fillTaskList();
    ui_->taskList->setCurrentRow(row + step);
}

void NavpointsDialog::sendDeclaration() {
    if (background_.running()) return;
    declaration_.send(link_, prompts_, portName_, ownerOf(this));
}

void NavpointsDialog::fetchDeclaration() {
    if (background_.running()) return;
    declaration_.fetch(link_, prompts_, portName_, ownerOf(this));
    // Refilled after every fetch, whatever fetch did.
    fillTaskList();
}

void NavpointsDialog::showNavpoint() {
    if (background_.running() || !ui_->navpointList->currentItem()) return;
    // The entry is found again by its shown name; a name the table does not find shows nothing.
    const int index = table_.find(selectedName());
    if (index < 0) return;
    const Navpoint& p = table_.entries[static_cast<std::size_t>(index)];
    const std::string text = std::to_string(p.number) + " " + std::string(p.nameText()) + "\n" +
                             formatCoordinate(p.latitude, true, CoordinateForm::File) + "\n" +
                             formatCoordinate(p.longitude, false, CoordinateForm::File) + "\n" +
                             std::to_string(p.altitude) + "\n" + std::string(p.commentText());
    // The text is built from raw Latin-1 name and comment bytes and turned into UTF-8 only for the
    // message box.
    prompts_.message(utf8FromLatin1(text), "Waypoint", Buttons::Ok, Icon::None, ownerOf(this));
}

void NavpointsDialog::showTaskPoint() {
    const int row = ui_->taskList->currentRow();
    // The check against declaration_.count also turns away -1, which currentRow gives when no row
    // is current.
    if (row < 0 || row >= declaration_.count) return;
    const Navpoint& p = declaration_.points[static_cast<std::size_t>(row)];
    const std::string text = std::string(p.nameText()) + "\n" +
                             formatCoordinate(p.latitude, true, CoordinateForm::File) + "\n" +
                             formatCoordinate(p.longitude, false, CoordinateForm::File);
    prompts_.message(utf8FromLatin1(text), "Declaration", Buttons::Ok, Icon::None, ownerOf(this));
}

// Sends the selected navpoint as one "!n" sentence with index 0 over a link opened at 4800 baud,
// then closes the link.
void NavpointsDialog::sendSelected() {
    if (background_.running()) return;
    if (!ui_->navpointList->currentItem()) {
        prompts_.message("That sucks", "Nothing Selected", Buttons::Ok, Icon::None, ownerOf(this));
        return;
    }
    const int index = table_.find(selectedName());
    if (index < 0) return;
    std::string line =
        navpointCommandLine("!n", 0, table_.entries[static_cast<std::size_t>(index)]);
    // If the port does not open, nothing is sent.
    if (!link_.open(portName_, 4800, 100)) {
        prompts_.message("No Com", "Error", Buttons::Ok, Icon::None, ownerOf(this));
        return;
    }
    link_.sendNmeaSentence(line);
    link_.close();
}

}  // namespace vantor
