/*
 * Shows each contest rule set's best result for a flight and lets the pilot move the scoring
 * window and change the glider index. Any change to the window ends (typed into the time fields,
 * dragged on the barogram, or cleared with the Detected button) or to the index goes through
 * rescore(). rescore() numbers a request and passes it to the Worker, which scores a private copy
 * of the log on its own thread. Answers come back through a GuiQueue to showAnswer(), which drops
 * any answer that a newer request has overtaken. It then fills the tables, labels, barogram
 * markers and track overlay. The chosen rule set and the index are kept through the window's
 * source callbacks.
 */
#include "score/ContestScorePanel.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "flight/FlightBarogram.h"
#include "flight/FlightTrackView.h"
#include "flight/FlightWindow.h"
#include "flight/IgcFile.h"
#include "score/ContestWindow.h"
#include "ui/GuiQueue.h"

namespace vantor {
namespace {

// What the contests accept as a glider's index.
constexpr int kMinIndex = 50;
constexpr int kMaxIndex = 200;

// Columns is not a column but the count of the others, used as the loop bound when the empty cells
// are made.
enum Column { RulesColumn, DistanceColumn, PointsColumn, IndexColumn, NotesColumn, Columns };
enum CourseColumn { PointColumn, TimeColumn, LatitudeColumn, LongitudeColumn, AltitudeColumn };

// Any value the switch does not return for falls through to the XContest title.
QString rulesTitle(ContestRules rules) {
    switch (rules) {
        case ContestRules::OlcClassic:
            return QStringLiteral("OLC Classic");
        case ContestRules::OlcFai:
            return QStringLiteral("OLC FAI");
        case ContestRules::OlcPlus:
            return QStringLiteral("OLC Plus");
        case ContestRules::WeglideFree:
            return QStringLiteral("WeGlide Free");
        case ContestRules::Xcontest:
            break;
    }
    return QStringLiteral("XContest");
}

// A part's or an XContest type's name in words.
QString partTitle(const std::string& name) {
    // A name not in this table is shown unchanged by the fallback below.
    static const std::pair<const char*, const char*> kTitles[] = {
        {"classic", "Classic"},
        {"fai", "FAI triangle"},
        {"distance", "Distance"},
        {"out-and-return", "Out and return"},
        {"free", "Free flight"},
        {"flat", "Flat triangle"},
        {"closed-flat", "Closed flat triangle"},
        {"closed-fai", "Closed FAI triangle"},
    };
    for (const auto& [key, title] : kTitles) {
        if (name == key) return QString::fromLatin1(title);
    }
    return QString::fromStdString(name);
}

QString hundredths(double value) {
    return QString::number(value, 'f', 2);
}

QString timeOfDay(std::int64_t t) {
    return QString::fromStdString(formatTimeOfDay(t));
}

QString degrees(double value, char positive, char negative) {
    return QStringLiteral("%1\u00b0 %2")
        .arg(std::fabs(value), 0, 'f', 5)
        .arg(QLatin1Char(value < 0 ? negative : positive));
}

// WholeLog and any unlisted value fall through to the log's own ends, so the start and end read
// differently.
QString boundText(WindowBound bound, bool start) {
    switch (bound) {
        case WindowBound::Entered:
            return QStringLiteral("entered");
        case WindowBound::Detected:
            return QStringLiteral("detected");
        case WindowBound::Takeoff:
            return QStringLiteral("takeoff");  // the notes say the release was not found
        case WindowBound::Landing:
            return QStringLiteral("landing");
        case WindowBound::Engine:
            return QStringLiteral("engine start");
        case WindowBound::WholeLog:
            break;
    }
    return start ? QStringLiteral("first fix") : QStringLiteral("last fix");
}

// A course counts as a triangle only when its last point is the closing fix; an empty course never
// does.
bool isTriangle(const std::vector<CoursePoint>& course) {
    return !course.empty() && course.back().role == CourseRole::Closing;
}

// The courses a result is drawn with: the open distance and, where a
// triangle or an out-and-return adds to it, that part too.
struct Piece {
    QString part;  // empty for a result of one course
    const std::vector<CoursePoint>* course = nullptr;
};

// The returned pieces hold pointers into r's parts or course, so they are valid only while r is
// alive and unchanged.
std::vector<Piece> piecesOf(const ContestResult& r) {
    // A part is drawn only if it was found and has a course; otherwise it is silently left out.
    auto part = [&r](const char* name) -> const ContestPart* {
        for (const ContestPart& p : r.parts) {
            if (p.name == name && p.found && !p.course.empty()) return &p;
        }
        return nullptr;
    };
    std::vector<Piece> pieces;
    switch (r.rules) {
        case ContestRules::OlcPlus:
            // OLC Plus draws both its classic and its FAI part, in that order, with each row
            // labelled by part title.
            for (const char* name : {"classic", "fai"}) {
                if (const ContestPart* p = part(name))
                    pieces.push_back({partTitle(p->name), &p->course});
            }
            return pieces;
        case ContestRules::WeglideFree:
            // The distance, and the part its bonus came from.
            for (const std::string& name : {std::string("distance"), r.bonusFrom}) {
                if (const ContestPart* p = part(name.c_str())) {
                    pieces.push_back({partTitle(p->name), &p->course});
                }
            }
            return pieces;
        default:
            // Every other rule set draws its single course with no part title, or nothing when no
            // course was found.
            if (!r.course.empty()) pieces.push_back({QString(), &r.course});
            return pieces;
    }
}

// The names of a course's points, in its order: start, turnpoints counted, finish.
std::vector<QString> pointNames(const std::vector<CoursePoint>& course) {
    // Turnpoints are numbered from 1 in course order, e.g. Start, Turnpoint 1, Turnpoint 2,
    // Finish.
    std::vector<QString> names;
    int turnpoint = 0;
    for (const CoursePoint& c : course) {
        switch (c.role) {
            case CourseRole::Start:
                names.push_back(QStringLiteral("Start"));
                break;
            case CourseRole::Turnpoint:
                names.push_back(QStringLiteral("Turnpoint %1").arg(++turnpoint));
                break;
            case CourseRole::Finish:
                names.push_back(QStringLiteral("Finish"));
                break;
            case CourseRole::Closing:
                names.push_back(QStringLiteral("Closing fix"));
                break;
        }
    }
    return names;
}

// Only the name and position are filled; the fix's time and altitude are not carried to the track.
TaskPoint taskPoint(const CoursePoint& c, const QString& name) {
    TaskPoint t;
    t.name = name.toStdString();
    t.latitude = c.fix.latitude;
    t.longitude = c.fix.longitude;
    return t;
}

// On the track: an open course as its legs; a triangle as its three sides
// and, dashed, the pair of fixes that closes it. Points named only where
// asked, so that a second course over the first does not write over its names.
void addOverlay(std::vector<FlightTrackView::OverlayPiece>& overlay,
                const std::vector<CoursePoint>& course, bool named) {
    // The label lambda numbers turnpoints as it is called, so labels must be asked for in course
    // order for the numbers to run 1, 2, 3.
    int turnpoint = 0;
    auto label = [&turnpoint, named](const CoursePoint& c) {
        if (!named) return QString();
        switch (c.role) {
            case CourseRole::Start:
                return QStringLiteral("S");
            case CourseRole::Turnpoint:
                return QString::number(++turnpoint);
            case CourseRole::Finish:
            case CourseRole::Closing:
                break;
        }
        // Finish and closing fix both read "F".
        return QStringLiteral("F");
    };
    // Only a five-point triangle gets the split drawing, read as start, three corners, closing
    // fix; any other length is drawn as one open line.
    if (isTriangle(course) && course.size() == 5) {
        // The start's label is taken here because the start goes into the dashed piece, not the
        // triangle.
        const QString start = label(course[0]);
        FlightTrackView::OverlayPiece triangle;
        triangle.closed = true;
        for (std::size_t k = 1; k <= 3; ++k)
            triangle.points.push_back(taskPoint(course[k], label(course[k])));
        FlightTrackView::OverlayPiece closing;
        closing.dashed = true;
        closing.points = {taskPoint(course[0], start), taskPoint(course[4], label(course[4]))};
        overlay.push_back(std::move(closing));  // first, so that its start's name comes first
        overlay.push_back(std::move(triangle));
        return;
    }
    FlightTrackView::OverlayPiece open;
    for (const CoursePoint& c : course) open.points.push_back(taskPoint(c, label(c)));
    overlay.push_back(std::move(open));
}

// A time field that takes a time typed over the one shown, digit by digit
// from the cursor on ("17:50:00" or "175000"; a colon goes on to the next
// part), and hands it on once, when the pilot is done with it (Enter, or
// leaving the field). QTimeEdit alone refuses an hour typed over the one
// shown, and a scoring of each keystroke would write its answer over what
// is still being typed.
class TypedTimeEdit : public QTimeEdit {
public:
    // With keyboard tracking off, the base class does not report each keystroke; this class
    // reports a typed time through handOn() instead.
    explicit TypedTimeEdit(QWidget* parent) : QTimeEdit(parent) {
        setDisplayFormat(QStringLiteral("HH:mm:ss"));
        setKeyboardTracking(false);
    }
    // Typed over, not yet handed on.
    bool typing() const { return typing_; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QString text = event->text();
        // Digits with Ctrl, Alt or Meta are left to the base class, so shortcuts keep working.
        const bool plain =
            (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
        if (plain && text.size() == 1 && (text[0].isDigit() || text[0] == QLatin1Char(':'))) {
            typeOver(text[0]);
            event->accept();
            return;
        }
        // Enter hands the typed time on before the base class sees the key.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) handOn();
        QTimeEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        handOn();
        QTimeEdit::focusOutEvent(event);
    }

private:
    void typeOver(QChar c) {
        QLineEdit* line = lineEdit();
        QString shown = line->text();  // "HH:mm:ss"
        // With a selection, the digit lands at its start and replaces just one character, not the
        // whole selection.
        qsizetype at = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        const QChar colon(QLatin1Char(':'));
        if (c == colon) {
            // A colon moves the cursor past the next colon, or to the end when none follows; at a
            // part's start it does nothing.
            if (at > 0 && shown[at - 1] == colon) return;  // at a part's start already
            const qsizetype next = shown.indexOf(colon, at);
            line->setCursorPosition(static_cast<int>(next < 0 ? shown.size() : next + 1));
            return;
        }
        // A cursor on a colon steps over it; a digit typed at the very end is ignored.
        if (at < shown.size() && shown[at] == colon) ++at;
        if (at >= shown.size()) return;
        // The part's first digit: the second is kept where the two still
        // make a time ("2" over "17" gives "20", the "3" after it "23").
        const qsizetype first = at - at % 3;
        const int most = first == 0 ? 23 : 59;
        shown[at] = c;
        if (shown.mid(first, 2).toInt() > most) {
            // A second digit that makes the part too large is refused. So is a first digit that
            // cannot begin any valid part: "9" over minutes "50" gives 90 > 59 and is dropped.
            if (at != first || c.digitValue() * 10 > most) return;
            shown[first + 1] = QLatin1Char('0');
        }
        const QTime typed = QTime::fromString(shown, QStringLiteral("HH:mm:ss"));
        if (!typed.isValid()) return;
        {
            // The signal is held back so that no scoring starts while the pilot is still typing;
            // handOn() sends it later.
            const QSignalBlocker quiet(this);
            setTime(typed);
        }
        typing_ = true;
        ++at;
        // The cursor moves past the digit just typed and over a following colon, so "175000" fills
        // all three parts in one go.
        if (at < shown.size() && shown[at] == colon) ++at;
        line->setCursorPosition(static_cast<int>(at));
    }
    void handOn() {
        // Losing focus or pressing Enter without having typed does nothing, so no rescoring
        // happens just from tabbing through.
        if (!typing_) return;
        typing_ = false;
        emit timeChanged(time());  // as QTimeEdit tells of a time it takes
    }

    bool typing_ = false;
};

bool typing(const QTimeEdit* edit) {
    // Any other QTimeEdit has no typing state and so never counts as being typed in.
    const auto* typed = dynamic_cast<const TypedTimeEdit*>(edit);
    return typed && typed->typing();
}

// A cell for the table it is put in, which takes it.
QTableWidgetItem* cell(const QString& text, bool right = false) {
    auto* item = new QTableWidgetItem(text);
    // Without ItemIsEditable, cells can be selected but never edited in place.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (right) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// The clock time of a moment of the log, which counts on past midnight.
QTime clockOf(std::int64_t t) {
    // t is in seconds. The double modulo keeps negatives in range: 90000 becomes 3600 (01:00:00)
    // and -60 becomes 86340 (23:59:00).
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(((t % 86400) + 86400) % 86400) * 1000);
}

QTableWidget* table(QWidget* parent, const QStringList& headers, int rows, const char* name) {
    auto* t = new QTableWidget(rows, static_cast<int>(headers.size()), parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->hide();
    // Rows are just tall enough for one line of text plus a small margin, to fit the fixed-height
    // results table.
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    t->setWordWrap(false);
    t->horizontalHeader()->setStretchLastSection(true);
    // Tab goes on to the next control; the arrow keys move within the table.
    t->setTabKeyNavigation(false);
    return t;
}

}  // namespace

// What a scoring gives back to the window.
struct ContestScorePanel::Answer {
    // Answer::generation: Copied from the request and compared with asked_ in showAnswer to drop
    // answers that are stale.
    std::uint64_t generation = 0;
    std::int64_t start = 0;
    std::int64_t end = 0;
    WindowBound startFrom = WindowBound::WholeLog;
    WindowBound endFrom = WindowBound::WholeLog;
    // Answer::fixes: The number of log points inside the window; zero gets its own status message.
    std::size_t fixes = 0;
    ContestScores scores;
    std::vector<std::string> notes;  // the flight beside the window, GPS jumps
};

// One thread a panel, scoring the newest request it was given: a request
// that arrives while it scores replaces any that waits, and an answer that a
// newer request has overtaken is not handed back. Answers cross to the
// panel's thread through a GuiQueue, so the thread checker sees them handed
// over; what is still queued when the worker goes is dropped with it.
class ContestScorePanel::Worker {
public:
    struct Request {
        std::uint64_t generation = 0;
        ContestWindowOptions options;
        // Worker::Request::index: The glider index the contests are scored with, read from the
        // spin box at request time.
        int index = kDefaultGliderIndex;
    };

    // No thread is started here; the first ask() starts it.
    Worker(IgcFile file, std::function<void(const Answer&)> deliver)
        : file_(std::move(file)), deliver_(std::move(deliver)) {}

    // stop_ is set under the lock so that run() sees it either in its wait or after its current
    // scoring. Join waits out any scoring already under way.
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void ask(const Request& request) {
        {
            std::lock_guard lock(mutex_);
            // A request still waiting is replaced, so only the newest request is ever scored.
            pending_ = request;
        }
        if (!thread_.joinable()) {
            try {
                // The thread is started only on the first request and then serves all later ones.
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                // No thread to be had: scored here, the window waits this once.
                std::optional<Request> now;
                {
                    std::lock_guard lock(mutex_);
                    // The request is taken out of pending_ so that a later thread cannot score it
                    // a second time.
                    now.swap(pending_);
                }
                // Even this answer reaches the panel through the queue, not by a direct call.
                if (now) hand(score(*now));
                // thread_ stays unjoinable, so the next ask() tries again to start a thread.
                return;
            }
        }
        wake_.notify_one();
    }

private:
    // Worker::score: Reads only file_ and the request, so it runs outside the lock. It finds the
    // window first, then scores every rule set and collects the notes within that window.
    Answer score(const Request& request) const {
        const ContestWindow window = contestWindow(file_, request.options);
        Answer a;
        a.generation = request.generation;
        a.start = window.start;
        a.end = window.end;
        a.startFrom = window.startFrom;
        a.endFrom = window.endFrom;
        a.fixes = window.points.size();
        a.scores = scoreContests(window, allContestRules(), request.index);
        a.notes = windowNotes(window);
        return a;
    }

    void hand(Answer answer) {
        // The answer is moved into the posted task, and deliver_ runs on the panel's thread when
        // the queue is served.
        queue_.post([this, answer = std::move(answer)] { deliver_(answer); });
    }

    void run() {
        for (;;) {
            Request request;
            {
                std::unique_lock lock(mutex_);
                // The predicate guards against spurious wakeups and against a notify sent before
                // the wait began.
                wake_.wait(lock, [this] { return stop_ || pending_.has_value(); });
                if (stop_) return;
                // The request is copied out and pending_ cleared under the lock, so a request
                // arriving during scoring is not lost but waits for the next loop.
                request = *pending_;
                pending_.reset();
            }
            Answer answer = score(request);
            {
                std::lock_guard lock(mutex_);
                // After stop, nothing is posted, so no answer goes to a panel being destroyed.
                if (stop_) return;
                // The finished answer is thrown away, and the loop goes straight on to the newer
                // request without waiting.
                if (pending_) continue;  // overtaken while it was worked out
            }
            hand(std::move(answer));
        }
    }

    const IgcFile file_;  // a copy: the window's own goes before its tabs do
    std::function<void(const Answer&)> deliver_;
    GuiQueue queue_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> pending_;
    bool stop_ = false;
    std::thread thread_;
};

ContestScorePanel::ContestScorePanel(FlightWindow& window) : QWidget(&window), window_(window) {
    setObjectName(QStringLiteral("score"));
    const FlightWindowSources& sources = window.sources();
    if (sources.loadContestRules) {
        // A saved name that does not parse leaves the default of OLC Plus in place.
        if (const auto rules = parseContestRules(sources.loadContestRules())) chosen_ = *rules;
    }

    auto* layout = new QVBoxLayout(this);
    const std::vector<ContestRules> all = allContestRules();
    results_ = table(
        this, {tr("Rule set"), tr("Distance"), tr("Points"), tr("Index or type"), tr("Notes")},
        static_cast<int>(all.size()), "results");
    for (int row = 0; row < static_cast<int>(all.size()); ++row) {
        // Rows follow allContestRules(), but showResults and chooseRules address a row by the
        // enum's value. The list's order must therefore match the enum's.
        results_->setItem(row, RulesColumn, cell(rulesTitle(all[static_cast<std::size_t>(row)])));
        for (int c = DistanceColumn; c < Columns; ++c) {
            results_->setItem(row, c, cell(QString(), c != NotesColumn));
        }
    }
    results_->resizeColumnsToContents();
    // Every rule set in sight, without a scroll bar.
    const int height = results_->verticalHeader()->length() +
                       results_->horizontalHeader()->sizeHint().height() +
                       2 * results_->frameWidth();
    results_->setFixedHeight(height);
    // The row is selected before the signal below is connected, so the initial selection neither
    // saves the rules nor redraws anything.
    results_->selectRow(static_cast<int>(chosen_));
    connect(results_, &QTableWidget::itemSelectionChanged, this, [this] {
        const QList<QTableWidgetItem*> chosen = results_->selectedItems();
        if (chosen.isEmpty()) return;
        const int row = chosen.front()->row();
        const std::vector<ContestRules> rules = allContestRules();
        // The row is checked against the list size before it is used as an index.
        if (row >= 0 && row < static_cast<int>(rules.size())) {
            chooseRules(rules[static_cast<std::size_t>(row)]);
        }
    });
    layout->addWidget(results_);
    layout->addWidget(buildWindowRow());

    detail_ = new QLabel(this);
    detail_->setObjectName(QStringLiteral("scoreDetail"));
    detail_->setTextFormat(Qt::PlainText);
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detail_->setWordWrap(true);
    detail_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    course_ = table(
        this, {tr("Point"), tr("Time (UTC)"), tr("Latitude"), tr("Longitude"), tr("Altitude")}, 0,
        "course");
    // Course rows are for reading only and can never be selected.
    course_->setSelectionMode(QAbstractItemView::NoSelection);
    auto* chosen = new QHBoxLayout;
    chosen->addWidget(course_, 2);
    chosen->addWidget(detail_, 1);
    layout->addLayout(chosen, 1);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("scoreStatus"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    layout->addWidget(status_);

    // A file of the window's, scored where the window's own never is touched.
    worker_ = std::make_unique<Worker>(*window.file(), [this](const Answer& a) { showAnswer(a); });
    if (FlightBarogram* barogram = window_.barogram()) {
        barogram->markerMoved = [this](FlightBarogram::Marker which, std::int64_t t) {
            markerMoved(which == FlightBarogram::Marker::Release, t);
        };
    }
    // The first scoring uses the detected window, since nothing has been entered yet.
    rescore();
}

ContestScorePanel::~ContestScorePanel() {
    worker_.reset();  // waits for a scoring under way; its answer is dropped
}

QWidget* ContestScorePanel::buildWindowRow() {
    auto* row = new QWidget(this);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    auto timeEdit = [row](const char* name) {
        auto* edit = new TypedTimeEdit(row);
        edit->setObjectName(QString::fromLatin1(name));
        // The fields are disabled until the first answer fills them, so the pilot cannot type over
        // blank times.
        edit->setEnabled(false);  // until the first scoring says where the window lies
        return edit;
    };
    auto fromLabel = [row] {
        auto* label = new QLabel(row);
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    release_ = timeEdit("release");
    landing_ = timeEdit("landing");
    releaseFrom_ = fromLabel();
    releaseFrom_->setObjectName(QStringLiteral("releaseFrom"));
    landingFrom_ = fromLabel();
    landingFrom_->setObjectName(QStringLiteral("landingFrom"));
    auto* releaseLabel = new QLabel(tr("&Release (UTC):"), row);
    releaseLabel->setBuddy(release_);
    auto* landingLabel = new QLabel(tr("&Landing (UTC):"), row);
    landingLabel->setBuddy(landing_);
    detected_ = new QPushButton(tr("&Detected"), row);
    // Without auto-default, Enter in a time field does not trigger Detected.
    detected_->setAutoDefault(false);
    detected_->setToolTip(tr("Score from the release and to the landing the log shows."));
    detected_->setEnabled(false);
    index_ = new QSpinBox(row);
    index_->setObjectName(QStringLiteral("index"));
    index_->setRange(kMinIndex, kMaxIndex);
    index_->setKeyboardTracking(false);  // a value typed is kept once, when it is complete
    auto* indexLabel = new QLabel(tr("Glider &index:"), row);
    indexLabel->setBuddy(index_);
    auto* indexNote = fromLabel();
    indexNote->setObjectName(QStringLiteral("indexNote"));

    grid->addWidget(releaseLabel, 0, 0);
    grid->addWidget(release_, 0, 1);
    grid->addWidget(releaseFrom_, 0, 2);
    grid->addWidget(landingLabel, 0, 3);
    grid->addWidget(landing_, 0, 4);
    grid->addWidget(landingFrom_, 0, 5);
    grid->addWidget(detected_, 0, 6);
    grid->addWidget(indexLabel, 1, 0);
    grid->addWidget(index_, 1, 1);
    grid->addWidget(indexNote, 1, 2, 1, 5);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(5, 1);

    // The glider's index as the pilot gave it before, else the reference glider's.
    const IgcFile& file = *window_.file();
    const FlightWindowSources& sources = window_.sources();
    int index = kDefaultGliderIndex;
    if (sources.contestIndex) {
        if (const auto known = sources.contestIndex(file.gliderType, file.gliderId);
            known && std::isfinite(*known)) {
            // A stored index is rounded and clamped into the spin box's range: 97.6 gives 98 and
            // 250 gives 200. A NaN or infinity is skipped.
            index = std::clamp(static_cast<int>(std::lround(*known)), kMinIndex, kMaxIndex);
        }
    }
    // The index is set before valueChanged is connected, so loading it neither stores it back nor
    // starts an extra scoring.
    index_->setValue(index);

    connect(release_, &QTimeEdit::timeChanged, this, [this] { releaseEdited(); });
    connect(landing_, &QTimeEdit::timeChanged, this, [this] { landingEdited(); });
    connect(detected_, &QPushButton::clicked, this, [this] {
        // Clearing both entered ends sends the next request with no release or end, so the contest
        // window falls back to the detected ends.
        enteredRelease_.reset();
        enteredEnd_.reset();
        rescore();
    });
    connect(index_, &QSpinBox::valueChanged, this, [this, indexNote](int value) {
        indexChanged(value);
        // indexChanged() sets indexNote_ first, so the label shows this change's outcome or is
        // cleared.
        indexNote->setText(indexNote_);
    });
    return row;
}

void ContestScorePanel::chooseRules(ContestRules rules) {
    // The rules are saved only when they actually change, not on a repeated click.
    const bool changed = rules != chosen_;
    chosen_ = rules;
    const int row = static_cast<int>(rules);
    // The row is reselected when it is off or when nothing is selected. The blocker keeps that
    // from firing itemSelectionChanged and calling back into this method.
    if (results_->currentRow() != row || results_->selectedItems().isEmpty()) {
        const QSignalBlocker quiet(results_);
        results_->selectRow(row);
    }
    if (changed && window_.sources().saveContestRules) {
        window_.sources().saveContestRules(std::string(contestRulesName(rules)));
    }
    showChosen();
}

std::optional<std::pair<std::int64_t, std::int64_t>> ContestScorePanel::scoringWindow() const {
    return windowTimes_;
}

QString ContestScorePanel::detailText() const {
    return detail_->text();
}

QString ContestScorePanel::statusText() const {
    return status_->text();
}

void ContestScorePanel::keyPressEvent(QKeyEvent* event) {
    // Enter in a field has taken its value: the flight window stays open.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ContestScorePanel::rescore() {
    Worker::Request request;
    // asked_ moves ahead of shown_, so busy() stays true until this request's answer is shown.
    request.generation = ++asked_;
    request.options.release = enteredRelease_;
    request.options.end = enteredEnd_;
    request.index = index_->value();
    // Detected is offered only while the pilot has set at least one end.
    detected_->setEnabled(enteredRelease_ || enteredEnd_);
    // Where the ends came from is known again with the answer.
    releaseFrom_->clear();
    landingFrom_->clear();
    status_->setText(tr("Scoring..."));
    worker_->ask(request);
}

void ContestScorePanel::releaseEdited() {
    // The field's clock time is turned into seconds of the day, e.g. 17:50:00 gives 64200.
    // fixTimeOfClock then maps that to a time in the log.
    const int seconds = release_->time().msecsSinceStartOfDay() / 1000;
    const auto t = fixTimeOfClock(*window_.file(), seconds);
    // A clock time the log cannot place changes nothing and starts no scoring.
    if (!t) return;
    enteredRelease_ = t;
    rescore();
}

void ContestScorePanel::landingEdited() {
    const int seconds = landing_->time().msecsSinceStartOfDay() / 1000;
    const auto t = fixTimeOfClock(*window_.file(), seconds);
    if (!t) return;
    enteredEnd_ = t;
    rescore();
}

void ContestScorePanel::markerMoved(bool release, std::int64_t time) {
    QTimeEdit* edit = release ? release_ : landing_;
    (release ? enteredRelease_ : enteredEnd_) = time;
    {
        // Blocked so that the field's timeChanged does not start a second scoring through
        // releaseEdited or landingEdited.
        const QSignalBlocker quiet(edit);
        edit->setTime(clockOf(time));
    }
    rescore();
}

void ContestScorePanel::indexChanged(int index) {
    indexNote_.clear();
    const IgcFile& file = *window_.file();
    const FlightWindowSources& sources = window_.sources();
    // The new index is scored in any case; only keeping it for the glider can fail, and the pilot
    // is told so.
    if (!sources.setContestIndex ||
        !sources.setContestIndex(file.gliderType, file.gliderId, static_cast<double>(index))) {
        indexNote_ = tr("Counts in this window only: it could not be kept for the glider.");
    }
    rescore();
}

void ContestScorePanel::showAnswer(const Answer& answer) {
    // Checked against the newest request, so stale answers change neither the widgets nor shown_.
    if (answer.generation != asked_) return;  // a newer request is under way
    shown_ = answer.generation;
    scores_ = answer.scores;
    windowTimes_ = std::pair(answer.start, answer.end);
    for (auto [edit, t] : {std::pair{release_, answer.start}, std::pair{landing_, answer.end}}) {
        if (typing(edit)) continue;  // the pilot's typing is not written over
        const QSignalBlocker quiet(edit);
        // Blocked so that showing the scored window does not count as a pilot's edit and start
        // another scoring.
        edit->setTime(clockOf(t));
        edit->setEnabled(true);
    }
    releaseFrom_->setText(boundText(answer.startFrom, true));
    landingFrom_->setText(boundText(answer.endFrom, false));
    // The barogram's markers are moved to the window actually scored, which may differ from what
    // was asked.
    if (FlightBarogram* barogram = window_.barogram()) {
        barogram->setMarkers(std::pair(answer.start, answer.end));
    }
    // An error from scoring takes the place of the fix count; the notes are still added below.
    if (!answer.scores.error.empty()) {
        status_->setText(QString::fromStdString(answer.scores.error));
    } else if (answer.fixes == 0) {
        status_->setText(tr("No fix lies between the release and the landing: nothing to score."));
    } else {
        status_->setText(answer.fixes == 1 ? tr("1 fix scored.")
                                           : tr("%1 fixes scored.").arg(answer.fixes));
    }
    for (const std::string& note : answer.notes) {
        // Each window note goes on its own line under the status.
        status_->setText(status_->text() + QLatin1Char('\n') + QString::fromStdString(note));
    }
    showResults();
    showChosen();
}

void ContestScorePanel::showResults() {
    if (!scores_) return;
    for (const ContestResult& r : scores_->results) {
        // The row is the rule set's enum value, matching the constructor's row order.
        const int row = static_cast<int>(r.rules);
        // An empty course marks a rule set with no result: its distance reads "-" and, without
        // notes of its own, "no course found".
        const bool found = !r.course.empty();
        results_->item(row, DistanceColumn)
            ->setText(found ? tr("%1 km").arg(hundredths(r.distanceKm)) : tr("-"));
        results_->item(row, PointsColumn)->setText(hundredths(r.points));
        QString indexOrType;
        // The index column shows the index when the result has one, else the type of a found
        // course, else stays empty.
        if (r.index) {
            indexOrType = QString::number(*r.index);
        } else if (found) {
            indexOrType = partTitle(r.type);
        }
        results_->item(row, IndexColumn)->setText(indexOrType);
        QStringList notes;
        for (const std::string& note : r.notes) notes << QString::fromStdString(note);
        if (!found && r.notes.empty()) notes << tr("no course found");
        results_->item(row, NotesColumn)->setText(notes.join(QStringLiteral("; ")));
    }
    results_->resizeColumnsToContents();
}

void ContestScorePanel::showChosen() {
    const ContestResult* chosen = nullptr;
    if (scores_) {
        for (const ContestResult& r : scores_->results) {
            // The last result matching the chosen rules wins; with no scores yet, chosen stays
            // null and the tables and track are cleared.
            if (r.rules == chosen_) chosen = &r;
        }
    }
    std::vector<FlightTrackView::OverlayPiece> overlay;
    course_->setRowCount(0);
    QStringList details;
    if (chosen) {
        const std::vector<Piece> pieces = piecesOf(*chosen);
        for (const Piece& piece : pieces) {
            // Only the first piece names its points on the track, so a second course drawn over
            // the same fixes does not overwrite them.
            addOverlay(overlay, *piece.course, &piece == &pieces.front());
            const std::vector<QString> names = pointNames(*piece.course);
            for (std::size_t k = 0; k < piece.course->size(); ++k) {
                const ScorePoint& fix = (*piece.course)[k].fix;
                const int row = course_->rowCount();
                course_->insertRow(row);
                course_->setItem(
                    row, PointColumn,
                    cell(piece.part.isEmpty() ? names[k] : tr("%1: %2").arg(piece.part, names[k])));
                course_->setItem(row, TimeColumn, cell(timeOfDay(fix.time)));
                course_->setItem(row, LatitudeColumn, cell(degrees(fix.latitude, 'N', 'S'), true));
                course_->setItem(row, LongitudeColumn,
                                 cell(degrees(fix.longitude, 'E', 'W'), true));
                course_->setItem(row, AltitudeColumn, cell(tr("%1 m").arg(fix.altitude), true));
            }
        }
        // Parts that were not found are left out of the details.
        for (const ContestPart& part : chosen->parts) {
            if (!part.found) continue;
            QString line = tr("%1: %2 km, %3 points")
                               .arg(partTitle(part.name), hundredths(part.distanceKm),
                                    hundredths(part.points));
            // For XContest, the part whose name matches the result's type is marked as the best.
            if (chosen->rules == ContestRules::Xcontest && part.name == chosen->type) {
                line += tr(" (the best)");
            }
            details << line;
        }
        if (chosen->bonus) {
            details << tr("Bonus: %1 points, from the %2")
                           .arg(hundredths(*chosen->bonus), chosen->bonusFrom == "fai"
                                                                ? tr("FAI triangle")
                                                                : tr("out and return"));
        }
        if (chosen->index) details << tr("Glider index %1").arg(*chosen->index);
    }
    course_->resizeColumnsToContents();
    detail_->setText(details.join(QLatin1Char('\n')));
    // The overlay is set even when empty, which clears a course drawn for a previous choice or
    // answer.
    if (FlightTrackView* track = window_.track()) track->setOverlay(std::move(overlay));
}

QWidget* makeContestScorePanel(FlightWindow& window) {
    // No panel is made without a loaded file and a barogram; the constructor and buildWindowRow
    // dereference file() without checking it.
    if (!window.file() || !window.barogram()) return nullptr;
    return new ContestScorePanel(window);
}

}  // namespace vantor
