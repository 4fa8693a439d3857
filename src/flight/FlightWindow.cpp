/*
 * Shows one flight log in a dialog. When the log was read, the constructor builds the analysis and
 * series on this thread while the summary and a first task result are worked out beside it,
 * possibly on other threads. It then lays out a barogram over a track view, tabs of phases, task,
 * figures and an optional score, and the export buttons; a failed read gets only a message and
 * Close. The barogram and the track share one cursor and one time range: their callbacks go
 * through setCursorIndex and setTimeRange, which move both views and the readout together.
 * showFlightWindow is the entry point, and from a thread other than the GUI thread it posts itself
 * to the GUI queue and returns nullptr.
 */
#include "flight/FlightWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <future>

#include "base/PathText.h"
#include "base/Prompts.h"
#include "flight/FlightBarogram.h"
#include "flight/FlightExport.h"
#include "flight/FlightPhaseModel.h"
#include "flight/FlightTrackView.h"
#include "flight/TaskAnalysis.h"
#include "ui/GuiQueue.h"
#include "ui/QtPrompts.h"

namespace vantor {
namespace {

// Names and texts come as the recorder wrote them: UTF-8, or else Latin-1.
QString text(const std::string& bytes) {
    // Invalid UTF-8 bytes decode to the replacement character, so finding one sends the same bytes
    // through Latin-1, which gives one character per byte and cannot fail.
    const QString utf8 = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (!utf8.contains(QChar::ReplacementCharacter)) return utf8;
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString timeOfDay(std::int64_t t) {
    return QString::fromStdString(formatTimeOfDay(t));
}

}  // namespace

// declared is empty when the log declares no task; result is what the Task tab and the track show;
// first holds the result for the opening gates until analyseTheTask takes it.
struct FlightWindow::TaskState {
    std::optional<DeclaredTask> declared;
    TaskResult result;
    std::optional<TaskResult> first;  // worked out beside the analysis, with lines
};

FlightWindow::FlightWindow(IgcReadResult read, const QString& title,
                           const QString& verificationText, QWidget* parent,
                           FlightWindowSources sources, std::optional<LaunchMethod> launch)
    : QDialog(parent),
      sources_(std::move(sources)),
      flight_(std::move(read.file)),
      task_(std::make_unique<TaskState>()) {
    setWindowTitle(tr("Flight - %1").arg(title));
    setSizeGripEnabled(true);
    if (flight_) {
        // The figures and the declared task need nothing of the analysis:
        // worked out beside it, so a long flight opens at once.
        const IgcFile& file = *flight_;
        // Must run before the task future is made: its lambda copies task_->declared by value at
        // creation, and a later change would not reach it.
        takeDeclaredTask();
        // Both futures hold the file by reference; flight_ owns it and is not touched until get(),
        // which is called before the constructor returns. With the deferred policy allowed, the
        // work may instead run inside get().
        auto summary = std::async(std::launch::async | std::launch::deferred,
                                  [&file] { return summarizeFlight(file); });
        auto task = std::async(
            std::launch::async | std::launch::deferred, [&file, declared = task_->declared] {
                return declared ? std::optional<TaskResult>(analyseTask(file, *declared))
                                : std::nullopt;
            });
        // buildSeries needs the analysis, so these two run in order while the futures work.
        analysis_ = analyseFlight(file, launch);
        series_ = buildSeries(file, analysis_);
        // Both results are needed before buildFlight: buildFigures reads summary_ and buildTask's
        // first analysis takes task_->first.
        summary_ = summary.get();
        task_->first = task.get();
        buildFlight(verificationText);
    } else {
        // With no file, none of the flight widgets exist; the accessors below check for null
        // because of this path.
        buildMessage(title, read.error);
    }
}

FlightWindow::~FlightWindow() = default;

const TaskResult& FlightWindow::taskResult() const {
    return task_->result;
}

void FlightWindow::takeDeclaredTask() {
    task_->declared = declaredTask(*flight_);
    // With no declared task, or no declaration from the program, the names from the log's C
    // records stay as they are.
    if (!task_->declared || !sources_.declaration) return;
    // The log's C records may cut names short; the program's own declaration
    // of the same route has them whole.
    DeclaredTask own;
    // Only name, latitude and longitude are taken from each of the program's points.
    for (const ReferencePoint& p : sources_.declaration()) {
        own.points.push_back({p.name, p.latitude, p.longitude});
    }
    // Fewer than two points is no route. On a match only the points are replaced, the description
    // stays, and ownNames_ makes the Task tab say whose names are shown.
    if (own.points.size() >= 2 && sameRoute(*task_->declared, own)) {
        task_->declared->points = own.points;
        ownNames_ = true;
    }
}

Prompts& FlightWindow::prompts() {
    // Without a prompts source every window shares one function-local QtPrompts, made on first
    // use.
    if (sources_.prompts) return *sources_.prompts;
    static QtPrompts own;
    return own;
}

void FlightWindow::buildFlight(const QString& verificationText) {
    auto* layout = new QVBoxLayout(this);
    // The track keeps a reference to series_, which lives as long as this window.
    barogram_ = new FlightBarogram(series_, this);
    track_ = new FlightTrackView(series_, this);
    layout->addWidget(barogram_, 3);

    // This label is the readout setCursorIndex writes to.
    cursor_ = new QLabel(tr("Point at the barogram or click the track to read a moment."), this);
    cursor_->setObjectName(QStringLiteral("cursor"));
    cursor_->setTextFormat(Qt::PlainText);
    cursor_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Its text changes with every move of the mouse: that must not lay the window out anew.
    cursor_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(cursor_);

    // Thermals on both views: by time on the barogram, by entry on the track.
    std::vector<std::pair<std::int64_t, std::int64_t>> times;
    std::vector<std::pair<std::size_t, std::size_t>> entries;
    for (const FlightPhase& p : analysis_.phases) {
        if (p.kind != PhaseKind::Thermal) continue;
        times.emplace_back(p.start, p.end);
        // firstFrom and lastUntil turn a thermal's start and end times into the first and last
        // series entries inside it, which is what the track marks by.
        entries.emplace_back(series_.firstFrom(p.start), series_.lastUntil(p.end));
    }
    barogram_->setThermals(std::move(times));
    track_->setThermals(std::move(entries));
    if (sources_.navpoints) track_->setReferencePoints(sources_.navpoints());
    // The track takes whatever range the barogram starts with, so the two agree before any choice
    // is made.
    track_->setRange(barogram_->range().first, barogram_->range().second);

    // Every cursor move, from either view, goes through setCursorIndex so that both views and the
    // readout change together.
    barogram_->cursorMoved = [this](std::size_t k) { setCursorIndex(k); };
    track_->fixPicked = [this](std::size_t k) { setCursorIndex(k); };
    barogram_->rangeChosen = [this](std::int64_t a, std::int64_t b) { setTimeRange(a, b); };

    auto* lower = new QHBoxLayout;
    lower->addWidget(track_, 2);
    auto* tabs = new QTabWidget(this);

    // The phases' table the page's whole width, so that its columns are all
    // in sight; the totals under it, in two columns.
    auto* phases = new QWidget(tabs);
    auto* phasesLayout = new QVBoxLayout(phases);
    phaseModel_ = new FlightPhaseModel(analysis_.phases, this);
    phaseTable_ = new QTableView(phases);
    phaseTable_->setObjectName(QStringLiteral("phases"));
    phaseTable_->setModel(phaseModel_);
    phaseTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    phaseTable_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    phaseTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    phaseTable_->setTabKeyNavigation(false);  // Tab leaves the table
    phaseTable_->verticalHeader()->hide();
    // One text line plus six pixels of room a row.
    phaseTable_->verticalHeader()->setDefaultSectionSize(phaseTable_->fontMetrics().height() + 6);
    phaseTable_->setWordWrap(false);
    phaseTable_->horizontalHeader()->setStretchLastSection(true);
    phaseTable_->resizeColumnsToContents();
    // Selecting phases sets the time range; resetTimeRange silences this while it clears the
    // selection.
    connect(phaseTable_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { rangeFromPhases(); });
    phasesLayout->addWidget(phaseTable_, 1);
    const QStringList totalLines = totalsText(analysis_.totals).split(QLatin1Char('\n'));
    // The left column takes the larger half: 7 lines give half = 4, so 4 left and 3 right; no
    // lines leave both empty.
    const qsizetype half = (totalLines.size() + 1) / 2;
    auto* totalsRow = new QHBoxLayout;
    // Each label in totals_ is made here; totals() reads the first two.
    for (QLabel*& label : totals_) {
        label = new QLabel(phases);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        totalsRow->addWidget(label, 1);
    }
    totals_[0]->setObjectName(QStringLiteral("totals"));
    totals_[0]->setText(totalLines.mid(0, half).join(QLatin1Char('\n')));
    // Further flights in the log and GPS jumps set aside follow the totals.
    const QString story = flight_ ? storyText(*flight_, analysis_) : QString();
    // storyText is appended to the second column as it is, with no separator added.
    totals_[1]->setText(totalLines.mid(half).join(QLatin1Char('\n')) + story);
    phasesLayout->addLayout(totalsRow);
    tabs->addTab(phases, tr("Phases"));
    tabs->addTab(buildTask(), tr("Task"));
    tabs->addTab(buildFigures(verificationText), tr("Figures"));
    if (sources_.scorePanel) {
        // A panel source that returns null adds no Score tab.
        if (QWidget* score = sources_.scorePanel(*this)) {
            // Scrolled where the window is low: the score's rows never take
            // their room from the barogram.
            auto* scroll = new QScrollArea(tabs);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setWidget(score);
            tabs->addTab(scroll, tr("Score"));
        }
    }
    lower->addWidget(tabs, 3);
    // Stretch 3 matches the barogram's 3, so the barogram and this row share the spare height
    // equally.
    layout->addLayout(lower, 3);

    auto* bottom = new QHBoxLayout;
    navpointFile_ = new QPushButton(tr("Navpoints from File..."), this);
    // Dialog push buttons are auto-default, so Enter would press them; each button here has that
    // turned off.
    navpointFile_->setAutoDefault(false);
    // Hidden when there is no reader for navpoint files; chooseNavpointFile checks the same source
    // again.
    navpointFile_->setVisible(static_cast<bool>(sources_.readNavpointFile));
    connect(navpointFile_, &QPushButton::clicked, this, [this] { chooseNavpointFile(); });
    exportKml_ = new QPushButton(tr("Export KML..."), this);
    exportKml_->setAutoDefault(false);
    connect(exportKml_, &QPushButton::clicked, this, [this] { exportTo(true); });
    exportGpx_ = new QPushButton(tr("Export GPX..."), this);
    exportGpx_->setAutoDefault(false);
    connect(exportGpx_, &QPushButton::clicked, this, [this] { exportTo(false); });
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setTextFormat(Qt::PlainText);
    bottom->addWidget(navpointFile_);
    bottom->addWidget(exportKml_);
    bottom->addWidget(exportGpx_);
    bottom->addWidget(status_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
    // Roomy, but never larger than a laptop's screen.
    QSize wanted(1100, 800);
    if (const QScreen* shownOn = screen()) {
        // For example, 1366 by 728 available gives 1229 by 655, so the window asks for 1100 by
        // 655; expandedTo then keeps it at least as large as the layout's minimum.
        wanted = wanted.boundedTo(shownOn->availableGeometry().size() * 0.9);
    }
    resize(wanted.expandedTo(minimumSizeHint()));
}

QWidget* FlightWindow::buildFigures(const QString& verificationText) {
    auto* page = new QWidget(this);
    auto* right = new QVBoxLayout(page);
    auto* figures = new QFormLayout;
    // The object names given here are the ones figure() looks up with findChild, and must match
    // its list.
    auto add = [&](const char* name, const QString& label, const QString& value) {
        auto* v = new QLabel(value, page);
        v->setObjectName(QString::fromLatin1(name));
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        figures->addRow(label, v);
    };
    const FlightSummary& s = summary_;
    auto altitude = [](const std::optional<int>& a) {
        return a ? tr("%1 m").arg(*a) : tr("not recorded");
    };
    const QString utc = tr("%1 UTC");
    // Day numbers by whole division by 86400: a first fix at 86000 and a last at 87000 give days 0
    // and 1, so "(next day)".
    const std::int64_t lastDay = s.lastFix / 86400 - s.firstFix / 86400;
    QString last = utc.arg(timeOfDay(s.lastFix));
    if (lastDay == 1) last += tr(" (next day)");
    if (lastDay > 1) last += tr(" (%1 days later)").arg(lastDay);

    QString glider = text(flight_->gliderType);
    // Type and id are joined with ", " only when both are present; with neither, the row says not
    // recorded.
    if (!flight_->gliderId.empty()) {
        glider += (glider.isEmpty() ? QString() : QStringLiteral(", ")) + text(flight_->gliderId);
    }
    add("date", tr("Date:"),
        s.date ? QString::fromStdString(formatIgcDate(s.date)) : tr("not recorded"));
    add("pilot", tr("Pilot:"), flight_->pilot.empty() ? tr("not recorded") : text(flight_->pilot));
    add("glider", tr("Glider:"), glider.isEmpty() ? tr("not recorded") : glider);
    add("firstFix", tr("First fix:"), utc.arg(timeOfDay(s.firstFix)));
    add("lastFix", tr("Last fix:"), last);
    add("duration", tr("Duration:"), QString::fromStdString(formatDuration(s.duration)));
    add("fixes", tr("Fixes:"), QString::number(s.fixes));
    add("maxPressureAltitude", tr("Highest pressure altitude:"), altitude(s.maxPressureAltitude));
    add("maxGpsAltitude", tr("Highest GPS altitude:"), altitude(s.maxGpsAltitude));
    add("track", tr("Track:"), tr("%1 km").arg(s.trackKm, 0, 'f', 1));
    right->addLayout(figures);

    auto* box = new QGroupBox(tr("Verification"), page);
    auto* boxLayout = new QVBoxLayout(box);
    verification_ = new QLabel(box);
    verification_->setObjectName(QStringLiteral("verification"));
    // Shown only when there is text; an empty verification hides the whole box.
    verification_->setTextFormat(Qt::PlainText);  // as it was given, never as markup
    verification_->setText(verificationText);
    verification_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    verification_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    boxLayout->addWidget(verification_);
    box->setVisible(!verificationText.isEmpty());
    right->addWidget(box);
    right->addStretch(1);
    return page;
}

QWidget* FlightWindow::buildTask() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* gates = new QHBoxLayout;
    // Index 0 is Line and 1 is Cylinder, the order analyseTheTask reads back.
    auto combo = [&](const QString& label) {
        auto* box = new QComboBox(page);
        box->addItem(tr("Line"));
        box->addItem(tr("Cylinder"));
        auto* l = new QLabel(label, page);
        l->setBuddy(box);
        gates->addWidget(l);
        gates->addWidget(box);
        return box;
    };
    startShape_ = combo(tr("&Start:"));
    finishShape_ = combo(tr("&Finish:"));
    gates->addStretch(1);
    layout->addLayout(gates);
    taskText_ = new QLabel(page);
    taskText_->setObjectName(QStringLiteral("task"));
    taskText_->setTextFormat(Qt::PlainText);
    taskText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    taskText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(taskText_, 1);

    // Without a declared task the shapes change nothing, so both boxes are disabled.
    startShape_->setEnabled(task_->declared.has_value());
    finishShape_->setEnabled(task_->declared.has_value());
    connect(startShape_, &QComboBox::currentIndexChanged, this, [this] { analyseTheTask(); });
    connect(finishShape_, &QComboBox::currentIndexChanged, this, [this] { analyseTheTask(); });
    // The first call fills the Task tab and the track, taking the precomputed result when the
    // shapes allow it.
    analyseTheTask();
    return page;
}

void FlightWindow::analyseTheTask() {
    if (!task_->declared) {
        // The track is not given a task here and keeps the one it already has.
        task_->result = {};
        taskText_->setText(tr("The log declares no task."));
        return;
    }
    TaskRules rules;
    rules.start = startShape_->currentIndex() == 1 ? GateShape::Cylinder : GateShape::Line;
    rules.finish = finishShape_->currentIndex() == 1 ? GateShape::Cylinder : GateShape::Line;
    const TaskRules opening;  // the gates the window opens with
    // A default TaskRules stands for the opening gates; the result worked out in the constructor
    // is used only while both chosen shapes still equal those defaults.
    if (task_->first && rules.start == opening.start && rules.finish == opening.finish) {
        task_->result = std::move(*task_->first);
    } else {
        task_->result = analyseTask(*flight_, *task_->declared, rules);
    }
    // Dropped after any call, so every later change of shape analyses the task anew.
    task_->first.reset();
    track_->setTask(task_->result);

    QStringList lines;
    if (!task_->declared->description.empty()) lines << text(task_->declared->description);
    if (ownNames_) lines << tr("Names as the program declares them.");
    // Turnpoints are counted 1, 2, ... in order; the start and the finish take no number.
    int turnpoint = 0;
    for (const TaskPointResult& r : task_->result.points) {
        QString what;
        switch (r.role) {
            case TaskPointRole::Start:
                what = tr("Start");
                break;
            case TaskPointRole::Turnpoint:
                what = tr("Turnpoint %1").arg(++turnpoint);
                break;
            case TaskPointRole::Finish:
                what = tr("Finish");
                break;
        }
        QString line = tr("%1 %2: ").arg(what, text(r.point.name));
        // A point counts as reached only with a time; reached without a time still reads missed.
        if (!r.reached || !r.time) {
            line += tr("missed");
        } else {
            line += timeOfDay(*r.time);
            // Turnpoints also give the times their sector and cylinder were entered, a dash for
            // each that was not.
            if (r.role == TaskPointRole::Turnpoint) {
                auto zone = [](const std::optional<std::int64_t>& t) {
                    return t ? timeOfDay(*t) : tr("-");
                };
                line +=
                    tr(" (sector %1, cylinder %2)").arg(zone(r.sectorTime), zone(r.cylinderTime));
            }
        }
        lines << line;
    }
    // An empty list is how the analysis refuses a task it cannot fly.
    if (task_->result.points.empty()) {
        lines << tr("The declared task cannot be flown: it has too few or too many points.");
    } else if (task_->result.completed && task_->result.duration && task_->result.speedKmh) {
        lines << tr("Completed: %1 km in %2, %3 km/h")
                     .arg(task_->result.distanceKm, 0, 'f', 1)
                     .arg(QString::fromStdString(formatDuration(*task_->result.duration)))
                     .arg(*task_->result.speedKmh, 0, 'f', 1);
    } else if (task_->result.started) {
        lines << tr("Not completed: %1 km of the task's %2 km")
                     .arg(task_->result.distanceKm, 0, 'f', 1)
                     .arg(task_->result.taskKm, 0, 'f', 1);
    } else {
        lines << tr("Not started: a task of %1 km").arg(task_->result.taskKm, 0, 'f', 1);
    }
    taskText_->setText(lines.join(QLatin1Char('\n')));
}

// Null in the message-only window, where no task page was built.
QString FlightWindow::taskText() const {
    return taskText_ ? taskText_->text() : QString();
}

QString FlightWindow::totals() const {
    if (!totals_[0]) return {};
    // Both columns joined back into one text, one line break between them.
    return totals_[0]->text() + QLatin1Char('\n') + totals_[1]->text();
}

QString FlightWindow::statusText() const {
    return status_ ? status_->text() : QString();
}

void FlightWindow::setTimeRange(std::int64_t start, std::int64_t end) {
    // Null in the message-only window.
    if (!barogram_) return;
    barogram_->setRange(start, end);
    // The barogram's range is read back rather than passing start and end on, so the track shows
    // whatever range the barogram settled on.
    const auto [a, b] = barogram_->range();
    track_->setRange(a, b);
    keepCursorInRange();
}

void FlightWindow::keepCursorInRange() {
    // A cursor the new range leaves out comes to its nearest end, and the
    // readout with it: it never tells of a moment that is not shown.
    const auto k = barogram_->cursorIndex();
    if (!k || series_.empty()) return;
    const auto [a, b] = barogram_->range();
    const std::int64_t t = series_.time[*k];
    if (t >= a && t <= b) return;
    // For a range of 10:00 to 11:00 and a cursor at 09:30, the cursor moves to the first entry
    // from 10:00.
    setCursorIndex(t < a ? series_.firstFrom(a) : series_.lastUntil(b));
}

void FlightWindow::resetTimeRange() {
    if (!barogram_) return;
    // clearSelection emits selectionChanged; the flag keeps rangeFromPhases from acting during the
    // reset.
    quietSelection_ = true;
    phaseTable_->clearSelection();
    quietSelection_ = false;
    barogram_->resetRange();
    const auto [a, b] = barogram_->range();
    track_->setRange(a, b);
    keepCursorInRange();
}

std::pair<std::int64_t, std::int64_t> FlightWindow::timeRange() const {
    return barogram_ ? barogram_->range() : std::pair<std::int64_t, std::int64_t>{};
}

// The range runs from the earliest start to the latest end of the selected rows: phases 10:00 to
// 10:20 and 10:40 to 11:00 give 10:00 to 11:00, gap included. With nothing selected the range
// stays.
void FlightWindow::rangeFromPhases() {
    if (quietSelection_) return;
    std::optional<std::int64_t> start, end;
    for (const QModelIndex& row : phaseTable_->selectionModel()->selectedRows()) {
        const FlightPhase* p = phaseModel_->phase(row.row());
        if (!p) continue;
        start = start ? std::min(*start, p->start) : p->start;
        end = end ? std::max(*end, p->end) : p->end;
    }
    if (start && end) setTimeRange(*start, *end);
}

void FlightWindow::setCursorIndex(std::size_t k) {
    // An index outside the series is ignored, leaving both views and the readout as they were.
    if (!barogram_ || k >= series_.size()) return;
    barogram_->setCursorIndex(k);
    track_->setCursorIndex(k);
    // Altitude and speed are rounded to whole numbers; the climb goes through signedTenths.
    cursor_->setText(tr("%1 UTC, %2 m, %3 m/s, %4 km/h")
                         .arg(timeOfDay(series_.time[k]))
                         .arg(std::lround(series_.altitude[k]))
                         .arg(signedTenths(series_.climb[k]))
                         .arg(std::lround(series_.speedKmh[k])));
}

std::optional<std::size_t> FlightWindow::cursorFix() const {
    if (!barogram_ || !barogram_->cursorIndex()) return std::nullopt;
    // The cursor is kept as a series entry; series_.fix maps it back to its fix in the log.
    return series_.fix[*barogram_->cursorIndex()];
}

QString FlightWindow::cursorText() const {
    return cursor_ ? cursor_->text() : QString();
}

void FlightWindow::chooseNavpointFile() {
    if (!sources_.readNavpointFile) return;
    FileChoice choice;
    choice.title = "Navpoints Beside the Track";
    choice.filter =
        "Navpoint and CUP Files (*.dat;*.txt;*.cup)|*.dat;*.txt;*.cup|All Files (*.*)|*.*||";
    choice.mustExist = true;
    choice.owner = ownerOf(this);
    const std::optional<std::string> path = prompts().chooseOpenFile(choice);
    if (!path) return;
    const auto read = sources_.readNavpointFile(*path);
    // On a read failure the points already shown are kept and only a warning appears.
    if (!read) {
        prompts().message(
            "The file " + *path + " could not be read; the navpoints shown were left as they are.",
            "Navpoints", Buttons::Ok, Icon::Warning, ownerOf(this));
        return;
    }
    track_->setReferencePoints(*read);
    // With one point the single argument is the path; otherwise the count fills %1 first and the
    // path %2.
    status_->setText((read->size() == 1 ? tr("1 navpoint from %1")
                                        : tr("%1 navpoints from %2").arg(read->size()))
                         .arg(QString::fromStdString(*path)));
}

void FlightWindow::exportTo(bool kml) {
    if (!flight_) return;
    const std::string caption = kml ? "Export KML" : "Export GPX";
    const std::string extension = kml ? "kml" : "gpx";
    FileChoice choice;
    choice.title = caption;
    choice.filter = kml ? "KML Files (*.kml)|*.kml|All Files (*.*)|*.*||"
                        : "GPX Files (*.gpx)|*.gpx|All Files (*.*)|*.*||";
    choice.defaultExtension = extension;
    choice.promptOverwrite = true;
    choice.owner = ownerOf(this);
    // sourcePath_ is set by showFlightWindow; with it, the proposed name is the log's stem with
    // the new extension, in the log's folder.
    if (!sourcePath_.empty()) {
        const std::filesystem::path source = pathFromUtf8(sourcePath_);
        choice.initialName = utf8FromPath(source.stem()) + "." + extension;
        choice.initialFolder = utf8FromPath(source.parent_path());
    }
    const std::optional<std::string> path = prompts().chooseSaveFile(choice);
    if (!path) return;
    bool written = false;
    if (kml) {
        KmlLayers layers;
        int n = 0;
        for (const FlightPhase& p : analysis_.phases) {
            if (p.kind != PhaseKind::Thermal) continue;
            // At the top of the thermal, where the pilot left it.
            const IgcFix& top = flight_->fixes[p.last];
            ExportPlacemark mark;
            mark.name = "Thermal " + std::to_string(++n);
            mark.latitude = top.latitude;
            mark.longitude = top.longitude;
            // GPS altitude is preferred, then pressure altitude; with neither the placemark has no
            // altitude set.
            if (top.gpsAltitude) {
                mark.altitude = *top.gpsAltitude;
            } else if (top.pressureAltitude) {
                mark.altitude = *top.pressureAltitude;
            }
            char description[160];
            // snprintf cuts the text to fit 159 characters and its terminator.
            std::snprintf(description, sizeof description, "%+.1f m/s, %+d m in %s, from %s UTC",
                          p.averageClimb.value_or(0.0), p.heightChange,
                          formatDuration(p.duration()).c_str(), formatTimeOfDay(p.start).c_str());
            mark.description = description;
            layers.thermals.push_back(std::move(mark));
        }
        // The task layer reflects the gate shapes chosen on the Task tab at the time of export.
        for (const TaskPointResult& r : task_->result.points) {
            ExportPlacemark mark;
            mark.name = r.point.name;
            mark.latitude = r.point.latitude;
            mark.longitude = r.point.longitude;
            mark.description =
                std::string(taskPointRoleName(r.role)) +
                (r.reached && r.time ? ", reached " + formatTimeOfDay(*r.time) : ", missed");
            layers.task.push_back(std::move(mark));
        }
        written = writeKml(*path, *flight_, layers);
    } else {
        written = writeGpx(*path, *flight_);
    }
    if (!written) {
        // Cleared so that an earlier "Written" does not stay beside the warning.
        status_->clear();
        prompts().message("The file " + *path + " could not be written.", caption, Buttons::Ok,
                          Icon::Warning, ownerOf(this));
        return;
    }
    status_->setText(tr("Written: %1").arg(QString::fromStdString(*path)));
}

void FlightWindow::buildMessage(const QString& title, const std::string& error) {
    auto* layout = new QVBoxLayout(this);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("message"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    // Decoded as the log texts are, UTF-8 or else Latin-1.
    message_->setText(tr("Cannot show the flight of %1.\n\n%2").arg(title, text(error)));
    layout->addWidget(message_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumSize(360, 160);
}

QString FlightWindow::figure(const QString& name) const {
    static const QStringList kFigures = {
        QStringLiteral("date"),           QStringLiteral("pilot"),
        QStringLiteral("glider"),         QStringLiteral("firstFix"),
        QStringLiteral("lastFix"),        QStringLiteral("duration"),
        QStringLiteral("fixes"),          QStringLiteral("maxPressureAltitude"),
        QStringLiteral("maxGpsAltitude"), QStringLiteral("track")};
    // Only the figures buildFigures made are answered; the message-only window has none.
    if (!flight_ || !kFigures.contains(name)) return {};
    const auto* label = findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

QString FlightWindow::message() const {
    return message_ ? message_->text() : QString();
}

QString FlightWindow::verificationText() const {
    return verification_ ? verification_->text() : QString();
}

FlightWindow* showFlightWindow(const std::string& path, const std::string& verificationText,
                               QWidget* parent, std::optional<LaunchMethod> launch) {
    auto* app = QCoreApplication::instance();
    // Without an application there is no GUI thread to show a window on.
    if (!app) return nullptr;
    if (QThread::currentThread() != app->thread()) {
        // A worker never touches a widget: the window is made on the GUI thread.
        QPointer<QWidget> owner(parent);
        const bool hadParent = parent != nullptr;
        GuiQueue::application().post([path, verificationText, owner, hadParent, launch] {
            if (hadParent && !owner) return;  // its dialog is gone: nothing to show it over
            // Runs on the GUI thread, where the same function now takes the direct path.
            showFlightWindow(path, verificationText, owner.data(), launch);
        });
        return nullptr;
    }
    const QString name = QFileInfo(QString::fromStdString(path)).fileName();
    auto* window = new FlightWindow(
        readIgcFile(pathFromUtf8(path)), name.isEmpty() ? QString::fromStdString(path) : name,
        QString::fromStdString(verificationText), parent, flightWindowSources(), launch);
    window->setSourcePath(path);
    // The window deletes itself when closed and is shown without blocking its parent.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setModal(false);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace vantor
