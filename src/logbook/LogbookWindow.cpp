/*
 * A dialog for the pilot's logbook: a paged, sortable flight table with text, year and glider
 * filters, a lazily filled totals tab, and commands to add, edit, remove, import, export and set
 * airfields. Every change goes through the window's Logbook and then refresh(), which refills the
 * filter choices, sets the model's filter again, updates the totals line, marks the totals tree
 * stale and starts contest scoring when flights wait for it. Changing commands run only while
 * changing() holds and no task_ runs. An import runs in task_ on its own Logbook connection and
 * reports back through a shared Outcome. Scores come from a LogbookScorer thread whose notices
 * reach the table through a GuiQueue and a 500 ms single-shot timer.
 */
#include "logbook/LogbookWindow.h"

#include <QComboBox>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <ctime>
#include <filesystem>

#include "base/PathText.h"
#include "base/Prompts.h"
#include "flight/FlightWindow.h"
#include "logbook/LogbookCsv.h"
#include "logbook/LogbookEntryDialog.h"
#include "logbook/LogbookImport.h"
#include "logbook/LogbookPdf.h"
#include "logbook/LogbookTableModel.h"
#include "ui/GuiQueue.h"
#include "ui/QtPrompts.h"

namespace vantor {

namespace {

// The title of the flight messages; imports, airfields and exports use titles of their own.
constexpr const char* kCaption = "Logbook";
// Problems listed one by one in the import's summary; the rest are counted.
constexpr std::size_t kProblemsListed = 15;

// Picks the word by the count: 1 gives "1 flight", while 0 and 2 both take the plural, "0 flights"
// and "2 flights".
QString counted(std::int64_t n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(n == 1 ? one : many));
}

// For example, 2 flights with 3 launches and 3900 seconds give "2 flights, 3 launches, 1:05 flight
// time".
QString totalsText(const TotalsRow& t) {
    return counted(t.flights, "flight", "flights") + QStringLiteral(", ") +
           counted(t.launches, "launch", "launches") + QStringLiteral(", ") +
           hoursMinutes(t.flightSeconds) + QStringLiteral(" flight time");
}

// The moment handed to Logbook::totals, in seconds since 1970 like the flights' times.
std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// The local files and folders of a drag; empty when it carries none.
std::vector<std::string> localPaths(const QMimeData* data) {
    // URLs that are not local files, such as web links, add nothing, so a drag of only those
    // yields an empty list and is refused.
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
            paths.push_back(url.toLocalFile().toStdString());
        }
    }
    return paths;
}

}  // namespace

// The logbook is owned here, and the model, the scorer and the import's worker connection all work
// on it or on its path. A missing logbook becomes an empty one, so no later call has to test for
// null.
LogbookWindow::LogbookWindow(std::unique_ptr<Logbook> logbook, Prompts& prompts, QWidget* parent)
    : QDialog(parent), logbook_(std::move(logbook)), prompts_(prompts), task_(*this) {
    // No logbook at all shows as an empty one that cannot be changed.
    if (!logbook_) logbook_ = std::make_unique<Logbook>();
    // The title tells a read-only logbook apart, which is also why changing() disables the editing
    // buttons.
    setWindowTitle(logbook_->isReadOnly() ? QStringLiteral("Logbook (read-only)")
                                          : QStringLiteral("Logbook"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setModal(false);
    setSizeGripEnabled(true);
    // Dropped files and folders are imported through dragEnterEvent and dropEvent.
    setAcceptDrops(true);

    // The model is built before the table so the view can take it at once; it reads the logbook by
    // reference.
    model_ = new LogbookTableModel(*logbook_, this);

    tabs_ = new QTabWidget(this);
    auto* flightsPage = new QWidget;
    auto* filterRow = new QHBoxLayout;
    filterText_ = new QLineEdit(flightsPage);
    filterText_->setPlaceholderText(QStringLiteral("Places, glider, pilots, comment"));
    filterText_->setClearButtonEnabled(true);
    // The filter text is capped at the entry dialog's field length, so it is never longer than a
    // stored field can be.
    filterText_->setMaxLength(LogbookEntryDialog::kMaxFieldLength);
    year_ = new QComboBox(flightsPage);
    glider_ = new QComboBox(flightsPage);
    // The glider box widens to its longest type or registration rather than cutting names.
    glider_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* findLabel = new QLabel(QStringLiteral("&Find:"), flightsPage);
    findLabel->setBuddy(filterText_);
    auto* yearLabel = new QLabel(QStringLiteral("&Year:"), flightsPage);
    yearLabel->setBuddy(year_);
    auto* gliderLabel = new QLabel(QStringLiteral("&Glider:"), flightsPage);
    gliderLabel->setBuddy(glider_);
    filterRow->addWidget(findLabel);
    filterRow->addWidget(filterText_, 1);
    filterRow->addWidget(yearLabel);
    filterRow->addWidget(year_);
    filterRow->addWidget(gliderLabel);
    filterRow->addWidget(glider_);

    table_ = new QTableView(flightsPage);
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    // Tab goes on to the next control, not from cell to cell of every column.
    table_->setTabKeyNavigation(false);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Lines as close as a paper logbook's, so a screen shows many flights.
    table_->verticalHeader()->setMinimumSectionSize(0);
    // The row height is the font's height plus 6 pixels, so a 16-pixel font gives 22-pixel rows;
    // the zero minimum above lets rows be this small.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setSectionsMovable(true);
    // The last column takes the spare width, so the table fills the window whatever the widths of
    // the others.
    table_->horizontalHeader()->setStretchLastSection(true);
    totalsLine_ = new QLabel(flightsPage);
    totalsLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* flightsLayout = new QVBoxLayout(flightsPage);
    flightsLayout->addLayout(filterRow);
    flightsLayout->addWidget(table_, 1);
    flightsLayout->addWidget(totalsLine_);
    tabs_->addTab(flightsPage, QStringLiteral("&Flights"));

    totalsTree_ = new QTreeWidget;
    totalsTree_->setColumnCount(4);
    totalsTree_->setHeaderLabels({QString(), QStringLiteral("Flights"), QStringLiteral("Launches"),
                                  QStringLiteral("Flight time")});
    totalsTree_->setRootIsDecorated(true);
    totalsTree_->setUniformRowHeights(true);
    tabs_->addTab(totalsTree_, QStringLiteral("&Totals"));

    // No button is auto-default, so Enter typed in the filter box clicks no button.
    auto button = [this](const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        return b;
    };
    add_ = button(QStringLiteral("&Add..."));
    edit_ = button(QStringLiteral("&Edit..."));
    remove_ = button(QStringLiteral("&Remove"));
    importFiles_ = button(QStringLiteral("&Import Files..."));
    importFolder_ = button(QStringLiteral("Import F&older..."));
    exportCsv_ = button(QStringLiteral("Export &CSV..."));
    exportPdf_ = button(QStringLiteral("&Print to PDF..."));
    airfields_ = button(QStringLiteral("Airfiel&ds..."));
    // Hidden until setAirfieldReader gives a reader, since there is nothing to read airfields with
    // before that.
    airfields_->hide();
    auto* close = button(QStringLiteral("Close"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b :
         {add_, edit_, remove_, importFiles_, importFolder_, exportCsv_, exportPdf_, airfields_})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(close);

    progress_ = new QProgressBar(this);
    // A range of 0 to 1 at value 0 until an import sets it; importPaths switches it to busy mode.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    stop_ = button(QStringLiteral("&Stop"));
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(progress_, 1);
    progressRow->addWidget(stop_);
    progress_->hide();
    stop_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 1);
    layout->addLayout(progressRow);
    layout->addLayout(buttons);

    // Each keystroke queries the model and the totals line again; the filter runs in the database.
    connect(filterText_, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    connect(year_, &QComboBox::currentIndexChanged, this, [this] { applyFilter(); });
    connect(glider_, &QComboBox::currentIndexChanged, this, [this] { applyFilter(); });
    connect(table_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { openRow(index.row()); });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateButtons(); });
    // A reset of the model clears the selection without a selection signal, so edit and remove are
    // checked again here as well.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { updateButtons(); });
    // The totals tree is built only when its tab is shown and something changed since the last
    // fill.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        if (tabs_->currentWidget() == totalsTree_ && totalsStale_) fillTotalsTree();
    });
    connect(add_, &QPushButton::clicked, this, [this] { addFlight(); });
    connect(edit_, &QPushButton::clicked, this, [this] { editFlight(); });
    connect(remove_, &QPushButton::clicked, this, [this] { removeFlights(); });
    connect(importFiles_, &QPushButton::clicked, this, [this] { importFiles(); });
    connect(importFolder_, &QPushButton::clicked, this, [this] { importFolder(); });
    connect(exportCsv_, &QPushButton::clicked, this, [this] { exportCsv(); });
    connect(exportPdf_, &QPushButton::clicked, this, [this] { exportPdf(); });
    connect(airfields_, &QPushButton::clicked, this, [this] { chooseAirfields(); });
    // Sets the flag the import's ImportOptions.cancel points at; the worker reads it between
    // files.
    connect(stop_, &QPushButton::clicked, this, [this] { cancel_ = true; });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // Stop is handed to task_.keepEnabled, and task_'s own cancel sets the same flag as the Stop
    // button.
    task_.keepEnabled(stop_);
    task_.setCancel([this] { cancel_ = true; });

    // Newest first, until the pilot clicks another column's header.
    table_->horizontalHeader()->setSortIndicator(static_cast<int>(FlightColumn::Date),
                                                 Qt::DescendingOrder);
    // The combo boxes get their items before currentFilter reads them, or the first query would
    // see empty choices.
    fillFilterChoices();
    model_->setFilter(currentFilter());
    table_->setSortingEnabled(true);  // sorts by the indicator: the rows are read now
    // The widths follow the first page of rows, which setSortingEnabled has just read.
    table_->resizeColumnsToContents();
    updateTotalsLine();
    updateButtons();
    resize(1100, 600);
    // Flights entered elsewhere (a download, the command line) or scored by
    // an older program may wait for their contest scores.
    if (changing() && !logbook_->dueScores(1).empty()) scoreDueFlights();
}

// If the window is still visible, hideEvent has not reported its layout, so it is reported here
// before the window goes.
LogbookWindow::~LogbookWindow() {
    if (isVisible() && layoutLeft) layoutLeft(layout());
    // The scorer's thread ends before the queue it posts to goes.
    scorer_.reset();
}

// The first call creates the queue, the timer and the scorer, and later calls only kick the
// scorer. The scorer's callback runs on its own thread and posts to the GUI queue. There the timer
// coalesces notices: ten flights scored within 300 ms start it once, giving a single refreshScores
// 500 ms after the first.
void LogbookWindow::scoreDueFlights() {
    if (!changing()) return;
    if (!scorer_) {
        scored_ = new GuiQueue(this);
        scoresChanged_ = new QTimer(this);
        scoresChanged_->setSingleShot(true);
        scoresChanged_->setInterval(500);
        // Scores are read again in place, so the view keeps its scroll position. The totals are
        // refilled now only when their tab is showing.
        connect(scoresChanged_, &QTimer::timeout, this, [this] {
            model_->refreshScores();
            totalsStale_ = true;
            if (tabs_->currentWidget() == totalsTree_) fillTotalsTree();
        });
        // The scorer gets the logbook's path, not the window's Logbook object, and so opens a
        // connection of its own.
        scorer_ = std::make_unique<LogbookScorer>(logbook_->path(), [this] {
            scored_->post([this] {
                if (!scoresChanged_->isActive()) scoresChanged_->start();
            });
        });
    }
    scorer_->kick();
}

// True only for an open, writable logbook; it gates every command that writes.
bool LogbookWindow::changing() const {
    return logbook_->isOpen() && !logbook_->isReadOnly();
}

// Index 0 of each box is "All years" or "All gliders" and carries no data, so it leaves that part
// of the filter empty. The text is trimmed, so a filter of spaces matches everything.
FlightFilter LogbookWindow::currentFilter() const {
    FlightFilter filter;
    filter.text = filterText_->text().trimmed().toStdString();
    if (year_->currentIndex() > 0) filter.year = year_->currentData().toInt();
    if (glider_->currentIndex() > 0)
        filter.glider = glider_->currentData().toString().toStdString();
    return filter;
}

void LogbookWindow::applyFilter() {
    model_->setFilter(currentFilter());
    updateTotalsLine();
}

// The signals are blocked so clearing and refilling the boxes do not call applyFilter for each
// item; the caller sets the filter once afterwards.
void LogbookWindow::fillFilterChoices() {
    // The choice stays where it was while its year or glider is still there.
    const QVariant year = year_->currentData();
    const QVariant glider = glider_->currentData();
    const QSignalBlocker yearBlock(year_);
    const QSignalBlocker gliderBlock(glider_);
    year_->clear();
    year_->addItem(QStringLiteral("All years"));
    for (int y : logbook_->years()) year_->addItem(QString::number(y), y);
    glider_->clear();
    glider_->addItem(QStringLiteral("All gliders"));
    for (const std::string& g : logbook_->gliders()) {
        glider_->addItem(shownText(g), QString::fromStdString(g));
    }
    // A year or glider that has gone makes findData return -1, and std::max turns that into 0,
    // "All". The "All" entry itself has no data, so it maps to 0 directly.
    year_->setCurrentIndex(std::max(year.isValid() ? year_->findData(year) : 0, 0));
    glider_->setCurrentIndex(std::max(glider.isValid() ? glider_->findData(glider) : 0, 0));
}

// The choices are refilled before the filter is read, so a filter for a year or glider that no
// longer exists falls back to "All" before the model queries.
void LogbookWindow::refresh() {
    fillFilterChoices();
    model_->setFilter(currentFilter());
    updateTotalsLine();
    totalsStale_ = true;
    if (tabs_->currentWidget() == totalsTree_) fillTotalsTree();
    // Flights entered or changed elsewhere may wait for their scores.
    if (changing() && !logbook_->dueScores(1).empty()) scoreDueFlights();
}

// The totals are computed in the database for every flight the filter matches, not only for the
// rows read so far.
void LogbookWindow::updateTotalsLine() {
    const LogbookTotals totals = logbook_->totals(currentFilter(), now());
    QString text = totalsText(totals.all);
    const FlightFilter filter = currentFilter();
    // The note appears whenever any part of the filter is set, so a total is not taken for the
    // whole logbook.
    if (!filter.text.empty() || filter.year || !filter.glider.empty()) {
        text += QStringLiteral(" (shown by the filter)");
    }
    totalsLine_->setText(text);
}

// The tree always shows the whole logbook, whatever the filter. The stale flag is cleared first,
// and the tree is rebuilt from scratch.
void LogbookWindow::fillTotalsTree() {
    totalsStale_ = false;
    totalsTree_->clear();
    const LogbookTotals totals = logbook_->totals({}, now());
    auto item = [](QTreeWidgetItem* parent, const QString& label, const TotalsRow& t) {
        auto* i = new QTreeWidgetItem(
            parent, {label, QString::number(t.flights), QString::number(t.launches),
                     hoursMinutes(t.flightSeconds)});
        // Columns 1 to 3 hold numbers and times, so they are right-aligned for comparison.
        for (int c = 1; c < 4; ++c) i->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        return i;
    };
    auto top = [&](const QString& label, const TotalsRow& t) {
        auto* i = item(nullptr, label, t);
        totalsTree_->addTopLevelItem(i);
        return i;
    };
    top(QStringLiteral("All time"), totals.all);
    top(QStringLiteral("As pilot in command"), totals.asPilotInCommand);
    top(QStringLiteral("As second pilot"), totals.asSecondPilot);
    top(QStringLiteral("Last 24 months"), totals.last24Months);
    // Each group row comes under one heading. An empty group name, such as flights without a
    // registration, shows as "(none)".
    auto groups = [&](const QString& label, const std::vector<TotalsRow>& rows, bool expand) {
        auto* head = new QTreeWidgetItem(QStringList{label});
        totalsTree_->addTopLevelItem(head);
        for (const TotalsRow& r : rows) {
            item(head, r.group.empty() ? QStringLiteral("(none)") : shownText(r.group), r);
        }
        head->setExpanded(expand);
    };
    groups(QStringLiteral("Each year"), totals.byYear, true);
    groups(QStringLiteral("Each month"), totals.byMonth, false);
    groups(QStringLiteral("Each glider type"), totals.byGliderType, true);
    groups(QStringLiteral("Each registration"), totals.byRegistration, true);
    // The seasons heading appears only when some year has scored flights.
    if (!totals.seasons.empty()) {
        auto* head = new QTreeWidgetItem(QStringList{
            QStringLiteral("Contest seasons (the best %1 flights)").arg(kSeasonFlights)});
        totalsTree_->addTopLevelItem(head);
        for (const SeasonScore& season : totals.seasons) {
            // Points are shown with two decimals, for example "2025: OLC Plus 512.40 points (6
            // flights), WeGlide Free 498.10 points (5 flights)".
            new QTreeWidgetItem(
                head, {QStringLiteral("%1: OLC Plus %2 points (%3 flights), WeGlide Free %4 points "
                                      "(%5 flights)")
                           .arg(season.year)
                           .arg(season.olcPlus, 0, 'f', 2)
                           .arg(season.olcPlusFlights)
                           .arg(season.weglideFree, 0, 'f', 2)
                           .arg(season.weglideFreeFlights)});
        }
        head->setExpanded(true);
    }
    totalsTree_->resizeColumnToContents(0);
}

// The export buttons are left alone, so a read-only logbook can still be exported.
void LogbookWindow::updateButtons() {
    const bool selected = table_->selectionModel()->hasSelection();
    add_->setEnabled(changing());
    edit_->setEnabled(changing() && selected);
    remove_->setEnabled(changing() && selected);
    importFiles_->setEnabled(changing());
    importFolder_->setEnabled(changing());
    airfields_->setEnabled(changing());
}

// An empty reader hides the button again.
void LogbookWindow::setAirfieldReader(AirfieldReader reader) {
    airfieldReader_ = std::move(reader);
    airfields_->setVisible(static_cast<bool>(airfieldReader_));
}

// Every chosen file is read before anything is stored. One unreadable file stops the whole choice,
// and the logbook's airfields stay as they were. The airfields of all files are joined, so files
// with 12 and 30 airfields give 42.
void LogbookWindow::chooseAirfields() {
    if (!changing() || !airfieldReader_ || task_.running()) return;
    FileChoice choice;
    choice.title = "Airfields of Navpoint or CUP Files";
    choice.filter =
        "Navpoint and CUP Files (*.dat *.txt *.cup)|*.dat;*.txt;*.cup|All Files (*.*)|*.*||";
    choice.initialFolder = "\\My Documents\\";
    choice.mustExist = true;
    choice.owner = ownerOf(this);
    const std::vector<std::string> files = prompts_.chooseOpenFiles(choice);
    if (files.empty()) return;
    const char* kept = "the logbook's airfields were left as they are.";
    std::vector<Airfield> found;
    for (const std::string& path : files) {
        const auto read = airfieldReader_(path);
        if (!read) {
            prompts_.message("The file " + path + " could not be read; " + kept, "Airfields",
                             Buttons::Ok, Icon::Warning, ownerOf(this));
            return;
        }
        found.insert(found.end(), read->begin(), read->end());
    }
    // Turnpoints alone would leave the logbook no airfield at all.
    if (found.empty()) {
        prompts_.message(std::string("No navpoint of the chosen files is an airfield or "
                                     "landable; ") +
                             kept,
                         "Airfields", Buttons::Ok, Icon::Warning, ownerOf(this));
        return;
    }
    if (!logbook_->setAirfields(found)) {
        prompts_.message("The airfields could not be stored: " + logbook_->lastError(), "Airfields",
                         Buttons::Ok, Icon::Error, ownerOf(this));
        return;
    }
    prompts_.message(std::to_string(found.size()) +
                         (found.size() == 1 ? " airfield is" : " airfields are") +
                         " stored. The places of the flights, entered before or from now on, are "
                         "named after them.",
                     "Airfields", Buttons::Ok, Icon::Information, ownerOf(this));
}

// Only the rows read so far are searched. A flight further down stays unselected, and no error is
// shown.
void LogbookWindow::selectFlight(std::int64_t id) {
    // Among the rows read: a flight further down is not worth reading them all for.
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (model_->entry(row)->id == id) {
            table_->selectRow(row);
            table_->scrollTo(model_->index(row, 0));
            return;
        }
    }
}

// Rows without an entry are skipped, so the list can be shorter than the selection.
std::vector<std::int64_t> LogbookWindow::selectedIds() const {
    std::vector<std::int64_t> ids;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
        if (const FlightEntry* e = model_->entry(index.row())) ids.push_back(e->id);
    }
    return ids;
}

// The row is read again from the logbook. A flight without files opens its entry. Otherwise the
// first of its files that exists is opened in a flight window, together with its verification
// word.
void LogbookWindow::openRow(int row) {
    const FlightEntry* e = model_->entry(row);
    if (!e) return;
    // Read afresh: the row may be older than the logbook.
    const std::optional<FlightEntry> entry = logbook_->flight(e->id);
    if (!entry) {
        refresh();  // removed meanwhile, by another program
        return;
    }
    if (entry->files.empty()) {
        openEntry(*entry);
        return;
    }
    // The launch as the pilot corrected it is the one the window's phases
    // start from.
    const std::optional<LaunchMethod> launch =
        (entry->corrected & kFieldLaunch) != 0 ? std::optional(entry->launch) : std::nullopt;
    std::error_code error;
    for (const LogbookFile& file : entry->files) {
        // The error_code overload keeps a failed check, such as an unreachable drive, from
        // throwing; such a file just counts as missing.
        if (std::filesystem::is_regular_file(pathFromUtf8(file.path), error)) {
            showFlightWindow(
                file.path,
                file.verification.empty() ? std::string() : "Verification: " + file.verification,
                this, launch);
            return;
        }
    }
    // No file was found, so the message names the first file's path.
    prompts_.message("The IGC file of this flight is no longer at\n" + entry->files.front().path +
                         "\n\nIts entry stays in the logbook; an import of the folder it "
                         "was moved to finds it again.",
                     kCaption, Buttons::Ok, Icon::Warning, ownerOf(this));
}

// The dialog deletes itself on close and opens read-only when the logbook cannot change. An id
// above 0 updates the flight, and 0 adds a new one.
void LogbookWindow::openEntry(const FlightEntry& entry) {
    auto* dialog = new LogbookEntryDialog(entry, prompts_, !changing(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setContestIndex(logbook_->contestIndex(entry.gliderType, entry.registration)
                                .value_or(Logbook::kDefaultContestIndex));
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const std::optional<FlightEntry> edited = dialog->edited();
        // changing() is checked again because the dialog is not application-modal and the state
        // may differ by the time it is accepted.
        if (!edited || !changing()) return;
        std::optional<std::int64_t> stored;
        if (edited->id > 0) {
            if (logbook_->updateFlight(*edited)) stored = edited->id;
        } else {
            stored = logbook_->addFlight(*edited);
        }
        // The glider's index, where the pilot changed it (or gave it first).
        const auto index = dialog->contestIndex();
        const auto known = logbook_->contestIndex(edited->gliderType, edited->registration);
        if (stored && index && index != known.value_or(Logbook::kDefaultContestIndex) &&
            !logbook_->setContestIndex(edited->gliderType, edited->registration, *index)) {
            // A failed index write counts as a failed save, so the pilot sees the error even
            // though the flight itself may be stored.
            stored.reset();
        }
        if (!stored) {
            prompts_.message(
                "The flight could not be saved in the logbook:\n" + logbook_->lastError(), kCaption,
                Buttons::Ok, Icon::Error, ownerOf(this));
        }
        // The refresh runs on failure too, so the table shows what the logbook really holds.
        refresh();
        if (stored) {
            selectFlight(*stored);
            scoreDueFlights();  // a new window, glider or index
        }
    });
    // The dialog opens without blocking; the accepted handler above does the saving.
    dialog->open();
}

void LogbookWindow::addFlight() {
    if (!changing() || task_.running()) return;
    FlightEntry entry;
    // The date is today's UTC date, matching FlightEntry::date, which is the UTC date of the
    // takeoff.
    entry.date = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate).toStdString();
    // A pilot mostly logs their own flights: the name of their last one.
    const auto newest = logbook_->flights({}, {}, 0, 1);
    // The pilot's name is taken over only from a flight the owner flew as pilot in command, not as
    // second pilot.
    if (!newest.empty() && !newest.front().asSecondPilot) entry.pilot = newest.front().pilot;
    openEntry(entry);
}

// The row with keyboard focus comes first. Without a current row, the first selected flight is
// edited.
void LogbookWindow::editFlight() {
    if (!changing() || task_.running()) return;
    const QModelIndex current = table_->currentIndex();
    const FlightEntry* e = model_->entry(current.isValid() ? current.row() : -1);
    if (!e) {
        const auto ids = selectedIds();
        if (ids.empty()) return;
        if (const auto entry = logbook_->flight(ids.front())) openEntry(*entry);
        return;
    }
    if (const auto entry = logbook_->flight(e->id)) openEntry(*entry);
}

void LogbookWindow::removeFlights() {
    if (!changing() || task_.running()) return;
    const std::vector<std::int64_t> ids = selectedIds();
    if (ids.empty()) return;
    // The question names the date and the registration, else the glider type, for a single flight,
    // and only a count for several.
    std::string what;
    if (ids.size() == 1) {
        const auto entry = logbook_->flight(ids.front());
        if (!entry) return;
        what = "the flight of " + entry->date;
        if (!entry->registration.empty() || !entry->gliderType.empty()) {
            what +=
                " in " + (entry->registration.empty() ? entry->gliderType : entry->registration);
        }
    } else {
        what = std::to_string(ids.size()) + " flights";
    }
    const std::string text = "Remove " + what +
                             " from the logbook?\n\nOnly the entries are removed; their IGC files "
                             "stay where they are.";
    if (prompts_.ask(text, "Remove", Buttons::YesNo, Icon::Question, ownerOf(this), Answer::No) !=
        Answer::Yes) {
        return;
    }
    // All or none.
    bool removed = logbook_->begin();
    // The && stops at the first failure, so no later flight is removed and the commit is skipped.
    for (std::int64_t id : ids) removed = removed && logbook_->removeFlight(id);
    removed = removed && logbook_->commit();
    if (!removed) {
        // The error is taken before the rollback, so the message shows the failure that stopped
        // the removal.
        const std::string error = logbook_->lastError();
        logbook_->rollback();
        prompts_.message("The logbook could not be changed:\n" + error, kCaption, Buttons::Ok,
                         Icon::Error, ownerOf(this));
    }
    // The table is refreshed after success and failure alike.
    refresh();
}

void LogbookWindow::importFiles() {
    if (!changing() || task_.running()) return;
    FileChoice choice;
    choice.title = "Import IGC Files";
    choice.filter = "IGC Flight Log Files (*.igc)|*.igc|All Files (*.*)|*.*||";
    choice.initialFolder = "\\My Documents\\";
    choice.mustExist = true;
    choice.owner = ownerOf(this);
    const std::vector<std::string> files = prompts_.chooseOpenFiles(choice);
    if (!files.empty()) importPaths(files);
}

void LogbookWindow::importFolder() {
    if (!changing() || task_.running()) return;
    FileChoice choice;
    choice.title = "Import the IGC Files of a Folder";
    choice.initialFolder = "\\My Documents\\";
    choice.owner = ownerOf(this);
    const auto folder = prompts_.chooseFolder(choice);
    if (folder) importPaths({*folder});
}

// Returns false when the import cannot start: the logbook is not writable, a task already runs, or
// there are no paths. outcome is shared by the worker and the finishing closure, which reads it
// only after the worker ends. The worker captures the path by value.
bool LogbookWindow::importPaths(const std::vector<std::string>& paths) {
    if (!changing() || task_.running() || paths.empty()) return false;
    struct Outcome {
        ImportReport report;
        std::string openError;
    };
    auto outcome = std::make_shared<Outcome>();
    cancel_ = false;
    // A range of 0 to 0 shows a busy bar until the first progress call gives a total.
    progress_->setRange(0, 0);  // busy until the files are counted
    progress_->setFormat(QStringLiteral("%v of %m files"));
    progress_->show();
    stop_->show();
    // Files only: a transfer may hold the instrument's line meanwhile.
    task_.setUsesLine(false);
    const bool started = task_.start(
        [this, outcome, paths, path = logbook_->path()] {
            // A connection of its own: one is never shared between threads.
            Logbook own;
            const LogbookOpenResult opened = own.open(path);
            // The worker refuses a connection that opened read-only. The open result's message is
            // preferred over lastError for the report.
            if (!opened.usable() || own.isReadOnly()) {
                outcome->openError = opened.message.empty() ? own.lastError() : opened.message;
                outcome->report.failed = true;
                return;
            }
            ImportOptions options;
            options.cancel = &cancel_;
            options.progress = [this](std::size_t done, std::size_t total) {
                task_.post([this, done, total] {
                    // The maximum is at least 1, so zero files give a 0-of-1 bar instead of busy
                    // mode again. Progress is posted to the GUI thread because this runs on the
                    // worker.
                    progress_->setRange(0, static_cast<int>(std::max<std::size_t>(total, 1)));
                    progress_->setValue(static_cast<int>(done));
                });
            };
            outcome->report = importIgcFiles(own, paths, options);
        },
        [this, outcome] {
            progress_->hide();
            stop_->hide();
            refresh();
            scoreDueFlights();
            showImportReport(outcome->report, outcome->openError);
        });
    if (!started) {
        progress_->hide();
        stop_->hide();
    }
    return started;
}

// An open error replaces the whole report, since nothing was imported. The added and known lines
// always appear, and the others only when their count is above 0.
void LogbookWindow::showImportReport(const ImportReport& report, const std::string& openError) {
    std::string text;
    if (!openError.empty()) {
        text = "The logbook could not be opened for the import:\n" + openError;
        prompts_.message(text, "Import", Buttons::Ok, Icon::Error, ownerOf(this));
        return;
    }
    auto line = [&text](int n, const std::string& what) {
        text += "\n" + std::to_string(n) + " " + what;
    };
    text = "Imported into the logbook:";
    line(report.added, report.added == 1 ? "new flight" : "new flights");
    if (report.merged > 0) line(report.merged, "files of another recorder added to their flight");
    line(report.known,
         report.known == 1 ? "file already in the logbook" : "files already in the logbook");
    if (report.moved > 0) line(report.moved, "known files found at a new place");
    if (report.reread > 0) line(report.reread, "flights read again from their files");
    if (!report.problems.empty()) {
        text += "\n\nNot imported:";
        // At most kProblemsListed problems are listed: 20 problems give 15 lines and then "and 5
        // more".
        for (std::size_t i = 0; i < report.problems.size() && i < kProblemsListed; ++i) {
            text += "\n" + report.problems[i].first + ": " + report.problems[i].second;
        }
        if (report.problems.size() > kProblemsListed) {
            text += "\nand " + std::to_string(report.problems.size() - kProblemsListed) + " more";
        }
    }
    if (report.failed) {
        text +=
            "\n\nThe logbook could not be written; the flights of the files not counted "
            "above were not added. The IGC files are untouched.";
    }
    if (report.cancelled) text += "\n\nThe import was stopped.";
    // The warning icon marks a failed write or any file that was not imported.
    const bool trouble = report.failed || !report.problems.empty();
    prompts_.message(text, "Import", Buttons::Ok, trouble ? Icon::Warning : Icon::Information,
                     ownerOf(this));
}

// Writes every flight the table's filter matches, not only the rows read, in the table's sort
// order. It runs on a read-only logbook too.
void LogbookWindow::exportCsv() {
    if (task_.running()) return;
    FileChoice choice;
    choice.title = "Export the Logbook as CSV";
    choice.filter = "CSV Files (*.csv)|*.csv||";
    choice.defaultExtension = "csv";
    choice.initialName = "logbook.csv";
    choice.initialFolder = "\\My Documents\\";
    choice.promptOverwrite = true;
    choice.owner = ownerOf(this);
    const auto path = prompts_.chooseSaveFile(choice);
    if (!path) return;
    // What the table shows, in its order.
    const std::vector<FlightEntry> flights =
        logbook_->flights(model_->filter(), model_->flightSort());
    std::string error;
    if (!writeLogbookCsv(*path, flights, error)) {
        prompts_.message(error, "Export", Buttons::Ok, Icon::Error, ownerOf(this));
    }
}

void LogbookWindow::exportPdf() {
    if (task_.running()) return;
    FileChoice choice;
    choice.title = "Print the Logbook to PDF";
    choice.filter = "PDF Files (*.pdf)|*.pdf||";
    choice.defaultExtension = "pdf";
    choice.initialName = "logbook.pdf";
    choice.initialFolder = "\\My Documents\\";
    choice.promptOverwrite = true;
    choice.owner = ownerOf(this);
    const auto path = prompts_.chooseSaveFile(choice);
    if (!path) return;
    // The filtered flights, oldest first as they are written in a paper logbook.
    const std::vector<FlightEntry> flights =
        logbook_->flights(model_->filter(), FlightSort{FlightColumn::Date, true});
    // The wait cursor stays for the whole synchronous write.
    WaitCursor wait(prompts_);
    std::string error;
    if (!writeLogbookPdf(*path, flights, error)) {
        prompts_.message(error, "Export", Buttons::Ok, Icon::Error, ownerOf(this));
    }
}

// sectionSize takes logical indexes, so the widths are kept per model column even after the pilot
// moves columns.
LogbookWindow::Layout LogbookWindow::layout() const {
    Layout kept;
    kept.geometry = saveGeometry();
    for (int c = 0; c < model_->columnCount(); ++c) {
        kept.columnWidths << table_->horizontalHeader()->sectionSize(c);
    }
    return kept;
}

// Saved widths beyond the model's column count are ignored. A width outside the range from the
// header's minimum to 4000 pixels is not applied.
void LogbookWindow::applyLayout(const Layout& layout) {
    if (!layout.geometry.isEmpty()) restoreGeometry(layout.geometry);
    // A column too narrow to be found again is left as the window makes it.
    const int least = table_->horizontalHeader()->minimumSectionSize();
    for (int c = 0; c < model_->columnCount() && c < layout.columnWidths.size(); ++c) {
        const int width = layout.columnWidths[c];
        if (width >= least && width <= 4000) table_->horizontalHeader()->resizeSection(c, width);
    }
}

void LogbookWindow::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (layoutLeft) layoutLeft(layout());
}

// The drag is accepted only when dropEvent would import it, so the cursor shows whether a drop
// will work.
void LogbookWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (changing() && !task_.running() && !localPaths(event->mimeData()).empty()) {
        event->acceptProposedAction();
    }
}

// Everything is checked again on drop, since a task may have started or the logbook changed since
// the drag entered.
void LogbookWindow::dropEvent(QDropEvent* event) {
    const std::vector<std::string> paths = localPaths(event->mimeData());
    if (!changing() || task_.running() || paths.empty()) return;
    event->acceptProposedAction();
    importPaths(paths);
}

}  // namespace vantor
