// The contest score in the flight window, offscreen: every rule set's result
// for the worked track, the chosen course on the track, the scoring window
// moved by its time fields and by the barogram's lines, the glider index read
// and kept, the rule set kept for the next window, and a window closed while
// it scores.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "RecordingPrompts.h"
#include "app/AppSettings.h"
#include "app/FlightWindowSetup.h"
#include "flight/FlightBarogram.h"
#include "flight/FlightTrackView.h"
#include "flight/FlightWindow.h"
#include "score/ContestScorePanel.h"
#include "score/ContestWindow.h"

#ifdef VANTOR_HAVE_LOGBOOK
#include "app/LogbookAccess.h"
#include "logbook/Logbook.h"
#endif

namespace vantor::test {
namespace {

// One fix of the worked track. The first three fields become the six time digits of its B record,
// `valid` becomes the A or V flag, and `alt` is written as both altitudes, the second one 20 m
// higher.
struct Fix {
    int h, m, s;
    double lat, lon;
    bool valid;
    int alt;
};

// The worked track T1 with its tow (F0), an invalid fix (F3) and the retrieve
// (F8); scored from 10:05:00 to 13:20:00 it uses F1, F2, F4, F5, F6 and F7.
const Fix kT1[] = {
    {9, 58, 0, 49.9600, 9.9900, true, 700},    {10, 5, 0, 50.0040, 10.0060, true, 950},
    {10, 35, 0, 50.4000, 10.0100, true, 1800}, {11, 0, 0, 51.2000, 10.5000, false, 1500},
    {11, 20, 0, 50.2000, 10.7000, true, 1900}, {12, 0, 0, 50.0060, 10.0020, true, 900},
    {12, 40, 0, 49.7000, 9.6000, true, 1700},  {13, 20, 0, 49.5000, 9.2000, true, 600},
    {14, 10, 0, 49.4000, 9.0000, true, 250},
};

// Builds one IGC B record ending in CRLF. It holds the time, the latitude (2 degree digits) and
// longitude (3 degree digits), each as degrees plus five digits of thousandths of a minute with a
// hemisphere letter, then A or V, then the two five-digit altitudes. For F1 this gives B100500,
// 5000240N, 01000360E, A, 00950, 00970.
std::string bRecord(const Fix& f) {
    // Works on the magnitude and writes the sign as the hemisphere letter. For 50.0040: 50.0040 *
    // 60000 = 3000240, which splits into 50 degrees and 240 thousandths of a minute, written
    // "5000240N".
    auto angle = [](double value, int degreeDigits, char positive, char negative) {
        // Rounding to nearest, not truncating, keeps a product such as 600359.9999 from losing a
        // thousandth and moving the fix off the place the tests compare with.
        const long thousandths = std::lround(std::fabs(value) * 60000);
        char text[32];
        // The width of the degree field comes from degreeDigits and is zero padded. The remainder
        // is always 0 to 59999, so five digits always hold it.
        std::snprintf(text, sizeof text, "%0*ld%05ld%c", degreeDigits, thousandths / 60000,
                      thousandths % 60000, value < 0 ? negative : positive);
        return std::string(text);
    };
    // The longest record is 37 characters plus the terminator: B, 6 time digits, 8 latitude, 9
    // longitude, the flag, two 5-digit altitudes and CRLF.
    char text[96];
    std::snprintf(text, sizeof text, "B%02d%02d%02d%s%s%c%05d%05d\r\n", f.h, f.m, f.s,
                  angle(f.lat, 2, 'N', 'S').c_str(), angle(f.lon, 3, 'E', 'W').c_str(),
                  f.valid ? 'A' : 'V', f.alt, f.alt + 20);
    return text;
}

// The whole T1 log: an A record, the date and the glider's type and registration headers, then
// every fix of kT1 in order. The index tests expect the panel to ask about exactly "LS-4" and
// "D-KAZZ" from these headers.
std::string trackT1() {
    std::string text =
        "AXYZ001\r\nHFDTEDATE:160724,01\r\nHFGTYGLIDERTYPE:LS-4\r\nHFGIDGLIDERID:D-KAZZ\r\n";
    for (const Fix& f : kT1) text += bRecord(f);
    return text;
}

// Seconds since midnight, the unit in which the panel's scoring window and the barogram's markers
// are compared. For example, hms(10, 5, 0) = 36300.
constexpr std::int64_t hms(int h, int m, int s) {
    return h * 3600 + m * 60 + s;
}

// Finds the child widget named "score". It yields nullptr both when there is none and when that
// widget is not a ContestScorePanel, so callers check before use.
ContestScorePanel* panelOf(QWidget* window) {
    return dynamic_cast<ContestScorePanel*>(window->findChild<QWidget*>(QStringLiteral("score")));
}

// Scoring runs on a worker: the event loop turns until its answer is shown.
bool settled(ContestScorePanel* panel) {
    // qWaitFor keeps the event loop running, so the worker's answer can be delivered, until busy()
    // turns false. It returns false after 60 s, which is why callers assert on it.
    return QTest::qWaitFor([panel] { return !panel->busy(); }, 60000);
}

// The panel pointer is borrowed from the window and is only usable while `window` is alive.
struct Opened {
    std::unique_ptr<FlightWindow> window;
    ContestScorePanel* panel = nullptr;
};

// Installs the panel factory so the window builds a score tab, opens T1 from memory, and waits for
// the first scoring, on the detected window, to finish. Each test therefore starts with the panel
// idle.
Opened open(FlightWindowSources sources = {}) {
    sources.scorePanel = makeContestScorePanel;
    Opened o;
    o.window = std::make_unique<FlightWindow>(parseIgc(trackT1()), QStringLiteral("t1.igc"),
                                              QString(), nullptr, std::move(sources));
    o.window->resize(1100, 800);
    o.window->show();
    o.panel = panelOf(o.window.get());
    EXPECT_NE(o.panel, nullptr);
    // Without a panel only the failure is recorded; the tests then stop at their own ASSERT_NE.
    if (o.panel) {
        EXPECT_TRUE(settled(o.panel));
    }
    return o;
}

// Scored from 10:05:00 to 13:20:00, typed into the time fields.
void enterT1Window(ContestScorePanel* panel) {
    // Each field change asks for a new scoring; settled waits until the answer for the last one is
    // shown.
    panel->releaseEdit()->setTime(QTime(10, 5, 0));
    panel->landingEdit()->setTime(QTime(13, 20, 0));
    ASSERT_TRUE(settled(panel));
}

// The table's rows follow the order of ContestRules' enumerators. The columns checked here are 1
// distance, 2 points, 3 index or type and 4 notes.
QString resultCell(ContestScorePanel* panel, ContestRules rules, int column) {
    return panel->resultTable()->item(static_cast<int>(rules), column)->text();
}

// Keeps only the coordinates, so an overlay piece can be compared with places taken from kT1.
std::vector<std::pair<double, double>> placesOf(const std::vector<TaskPoint>& points) {
    std::vector<std::pair<double, double>> places;
    for (const TaskPoint& p : points) places.emplace_back(p.latitude, p.longitude);
    return places;
}

// The index counts the tow fix too, so place(1) is F1 and place(7) is F7.
std::pair<double, double> place(int fix) {
    return {kT1[fix].lat, kT1[fix].lon};
}

TEST(ContestScorePanelTest, ShowsEveryRuleSetAndDrawsTheChosenCourse) {
    const Opened o = open();
    ContestScorePanel* panel = o.panel;
    ASSERT_NE(panel, nullptr);
    // In 10:05:00 to 13:20:00, F0 and F8 lie outside and F3 is invalid. That leaves the six fixes
    // F1, F2, F4, F5, F6 and F7 that the status line counts.
    enterT1Window(panel);
    EXPECT_EQ(panel->scoringWindow(),
              (std::pair<std::int64_t, std::int64_t>(hms(10, 5, 0), hms(13, 20, 0))));
    // OLC-plus adds the FAI figure to the classic one: 233.11 + 45.58 = 278.69, and 45.58 is 0.3
    // of 151.94. WeGlide's 279.22 is 233.55 plus the 45.67 bonus. XContest's 243.01 is 151.88 *
    // 1.6.
    EXPECT_EQ(panel->statusText(), QStringLiteral("6 fixes scored."));

    // Distance, points, index or type, notes.
    const struct {
        ContestRules rules;
        const char* distance;
        const char* points;
        const char* indexOrType;
    } expected[] = {
        {ContestRules::OlcClassic, "233.11 km", "233.11", "100"},
        {ContestRules::OlcFai, "151.94 km", "45.58", "100"},
        {ContestRules::OlcPlus, "233.11 km", "278.69", "100"},
        {ContestRules::WeglideFree, "233.55 km", "279.22", "100"},
        {ContestRules::Xcontest, "151.88 km", "243.01", "Closed FAI triangle"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(static_cast<int>(e.rules));
        EXPECT_EQ(resultCell(panel, e.rules, 1), QString::fromLatin1(e.distance));
        EXPECT_EQ(resultCell(panel, e.rules, 2), QString::fromLatin1(e.points));
        EXPECT_EQ(resultCell(panel, e.rules, 3), QString::fromLatin1(e.indexOrType));
        EXPECT_EQ(resultCell(panel, e.rules, 4), QString());
    }

    // Each rule set's course on the track: open legs; a triangle's three
    // sides with its closing pair dashed; a composite's parts each.
    using Places = std::vector<std::pair<double, double>>;
    const struct {
        ContestRules rules;
        std::vector<std::tuple<Places, bool, bool>> pieces;  // places, closed, dashed
        int rows;
        const char* detail;
    } courses[] = {
        {ContestRules::OlcClassic,
         {{{place(1), place(2), place(4), place(5), place(6), place(7)}, false, false}},
         6,
         "Glider index 100"},
        {ContestRules::Xcontest,
         {{{place(1), place(5)}, false, true}, {{place(1), place(2), place(4)}, true, false}},
         5,
         "Free flight: 233.08 km, 233.08 points\nFlat triangle: 189.07 km, 226.88 points\n"
         "Closed flat triangle: 151.88 km, 212.63 points\nFAI triangle: 151.88 km, 212.63 "
         "points\nClosed FAI triangle: 151.88 km, 243.01 points (the best)"},
        {ContestRules::WeglideFree,
         {{{place(1), place(2), place(4), place(5), place(6), place(7)}, false, false},
          {{place(1), place(5)}, false, true},
          {{place(1), place(2), place(4)}, true, false}},
         11,
         "Distance: 233.55 km, 233.55 points\nFAI triangle: 152.24 km, 152.24 points\n"
         "Out and return: 108.80 km, 108.80 points\nBonus: 45.67 points, from the FAI "
         "triangle\nGlider index 100"},
    };
    // Selecting a row must redraw the overlay on the track, fill the course table and replace the
    // detail text with that rule set's breakdown.
    for (const auto& c : courses) {
        SCOPED_TRACE(static_cast<int>(c.rules));
        // selectRow stands for a click on the row; chosenRules must follow the selection.
        panel->resultTable()->selectRow(static_cast<int>(c.rules));  // as a click on its row
        EXPECT_EQ(panel->chosenRules(), c.rules);
        const auto& overlay = o.window->track()->overlay();
        ASSERT_EQ(overlay.size(), c.pieces.size());
        for (std::size_t k = 0; k < overlay.size(); ++k) {
            EXPECT_EQ(placesOf(overlay[k].points), std::get<0>(c.pieces[k])) << k;
            EXPECT_EQ(overlay[k].closed, std::get<1>(c.pieces[k])) << k;
            EXPECT_EQ(overlay[k].dashed, std::get<2>(c.pieces[k])) << k;
        }
        EXPECT_EQ(panel->courseTable()->rowCount(), c.rows);
        EXPECT_EQ(panel->detailText().toStdString(), c.detail);
    }
    // The fixes used, time and place: XContest's closed FAI triangle.
    panel->chooseRules(ContestRules::Xcontest);
    QTableWidget* fixes = panel->courseTable();
    const QString rows[][5] = {
        {"Start", "10:05:00", "50.00400\u00b0 N", "10.00600\u00b0 E", "950 m"},
        {"Turnpoint 1", "10:05:00", "50.00400\u00b0 N", "10.00600\u00b0 E", "950 m"},
        {"Turnpoint 2", "10:35:00", "50.40000\u00b0 N", "10.01000\u00b0 E", "1800 m"},
        {"Turnpoint 3", "11:20:00", "50.20000\u00b0 N", "10.70000\u00b0 E", "1900 m"},
        {"Closing fix", "12:00:00", "50.00600\u00b0 N", "10.00200\u00b0 E", "900 m"},
    };
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 5; ++column) {
            EXPECT_EQ(fixes->item(row, column)->text(), rows[row][column]) << row << column;
        }
    }
}

TEST(ContestScorePanelTest, TheScoringWindowMovesByTimeFieldOrBarogramAndTheScoreFollows) {
    const Opened o = open();
    ContestScorePanel* panel = o.panel;
    ASSERT_NE(panel, nullptr);
    const IgcFile& file = *o.window->file();
    // What the contests' rules give for a window, as the panel must show it.
    auto olcClassic = [&file](ContestWindowOptions options) {
        const ContestWindow w = contestWindow(file, options);
        return QString::number(scoreContests(w, {ContestRules::OlcClassic}).results[0].points, 'f',
                               2);
    };
    // The default options give the window found in the log itself. The panel starts there, so
    // "Detected" has nothing to go back to and is disabled.
    const auto detected = contestWindow(file);
    EXPECT_EQ(panel->scoringWindow(),
              (std::pair<std::int64_t, std::int64_t>(detected.start, detected.end)));
    EXPECT_FALSE(panel->detectedButton()->isEnabled());
    // Whether the log shows its release is said beside every score.
    EXPECT_EQ(resultCell(panel, ContestRules::Xcontest, 4).contains("release not detected"),
              detected.releaseNotDetected);

    enterT1Window(panel);
    EXPECT_EQ(resultCell(panel, ContestRules::OlcClassic, 2), QStringLiteral("233.11"));
    EXPECT_TRUE(panel->detectedButton()->isEnabled());

    // Asked again before the last answer came: only the newest request's
    // score is shown, whichever finishes first.
    panel->releaseEdit()->setTime(QTime(11, 20, 0));
    panel->releaseEdit()->setTime(QTime(10, 35, 0));
    ASSERT_TRUE(settled(panel));
    EXPECT_EQ(panel->scoringWindow()->first, hms(10, 35, 0));
    const QString fromF2 = olcClassic({hms(10, 35, 0), hms(13, 20, 0)});
    // Makes sure the next check could fail: a score that stayed at 233.11 would otherwise pass.
    EXPECT_NE(fromF2, QStringLiteral("233.11"));
    EXPECT_EQ(resultCell(panel, ContestRules::OlcClassic, 2), fromF2);

    // The barogram's lines stand at the window; dragging the release back to
    // F1 scores T1 again, and the time field follows.
    FlightBarogram* barogram = o.window->barogram();
    EXPECT_EQ(barogram->markers(),
              (std::pair<std::int64_t, std::int64_t>(hms(10, 35, 0), hms(13, 20, 0))));
    const double y = barogram->altitudePlot().center().y();
    // Sends press, move and release at the x of the given times, on the middle of the altitude
    // plot. `off` shifts only the press, in pixels, to pick one of two lines that stand at the
    // same time.
    auto drag = [barogram, y](std::int64_t from, std::int64_t to, double off = 0) {
        const QPointF a(barogram->xOfTime(static_cast<double>(from)) + off, y);
        const QPointF b(barogram->xOfTime(static_cast<double>(to)), y);
        QMouseEvent press(QEvent::MouseButtonPress, a, barogram->mapToGlobal(a), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(barogram, &press);
        QMouseEvent move(QEvent::MouseMove, b, barogram->mapToGlobal(b), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(barogram, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, b, barogram->mapToGlobal(b), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(barogram, &release);
    };
    const auto range = barogram->range();
    drag(hms(10, 35, 0), hms(10, 5, 0));
    // An unchanged range shows the press grabbed a window line instead of starting a range
    // selection.
    EXPECT_EQ(barogram->range(), range);  // a line dragged, not a range chosen
    EXPECT_EQ(panel->releaseEdit()->time(), QTime(10, 5, 0));
    ASSERT_TRUE(settled(panel));
    EXPECT_EQ(resultCell(panel, ContestRules::OlcClassic, 2), QStringLiteral("233.11"));

    // The landing's line stops at the release's: never a window turned round.
    drag(hms(13, 20, 0), hms(9, 58, 0));
    ASSERT_TRUE(settled(panel));
    EXPECT_EQ(panel->scoringWindow(),
              (std::pair<std::int64_t, std::int64_t>(hms(10, 5, 0), hms(10, 5, 0))));
    EXPECT_EQ(panel->landingEdit()->time(), QTime(10, 5, 0));
    EXPECT_EQ(resultCell(panel, ContestRules::OlcClassic, 2), QStringLiteral("0.00"));
    // Both lines at one place: taken left of it, the release comes out.
    drag(hms(10, 5, 0), hms(9, 58, 0), -1);
    ASSERT_TRUE(settled(panel));
    EXPECT_EQ(panel->scoringWindow(),
              (std::pair<std::int64_t, std::int64_t>(hms(9, 58, 0), hms(10, 5, 0))));
    // The landing moves out first. With the release then alone at 9:58, the second drag surely
    // grabs it and T1's window comes back.
    drag(hms(10, 5, 0), hms(13, 20, 0));
    drag(hms(9, 58, 0), hms(10, 5, 0));
    ASSERT_TRUE(settled(panel));
    EXPECT_EQ(panel->scoringWindow(),
              (std::pair<std::int64_t, std::int64_t>(hms(10, 5, 0), hms(13, 20, 0))));
    EXPECT_EQ(resultCell(panel, ContestRules::OlcClassic, 2), QStringLiteral("233.11"));

    // A release typed after the landing leaves no fix to score, and says so.
    panel->releaseEdit()->setTime(QTime(13, 30, 0));
    ASSERT_TRUE(settled(panel));
    EXPECT_EQ(panel->statusText(),
              QStringLiteral("No fix lies between the release and the landing: nothing to score."));
    EXPECT_EQ(resultCell(panel, ContestRules::OlcClassic, 4),
              QStringLiteral("no fixes in the scoring window"));

    // "Detected" goes back to the log's own window.
    panel->detectedButton()->click();
    ASSERT_TRUE(settled(panel));
    EXPECT_EQ(panel->scoringWindow(),
              (std::pair<std::int64_t, std::int64_t>(detected.start, detected.end)));
    EXPECT_EQ(resultCell(panel, ContestRules::OlcClassic, 2), olcClassic({}));
    EXPECT_FALSE(panel->detectedButton()->isEnabled());
}

// Typed as a pilot types, ended with Enter: the value is taken and scored,
// and the flight window stays open.
TEST(ContestScorePanelTest, EnterTakesATypedValueAndLeavesTheWindowOpen) {
    const Opened o = open();
    ContestScorePanel* panel = o.panel;
    ASSERT_NE(panel, nullptr);
    enterT1Window(panel);
    // Select-all makes the typed text replace the field's value. Return must commit it, and the
    // window's visibility is checked after each entry.
    auto type = [](QAbstractSpinBox* field, const char* text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(text));
        QTest::keyClick(field, Qt::Key_Return);
    };
    const struct {
        const char* text;
        std::int64_t release, landing;
    } times[] = {
        {"12:40:00", hms(12, 40, 0), hms(13, 20, 0)},  // release
        {"10:35:00", hms(10, 35, 0), hms(13, 20, 0)},
        {"13:20:00", hms(10, 35, 0), hms(13, 20, 0)},  // landing
        {"14:10:00", hms(10, 35, 0), hms(14, 10, 0)},
    };
    // The first two entries go to the release field and the last two to the landing field. Typing
    // the landing's current 13:20:00 must leave the window as it was.
    int k = 0;
    for (const auto& t : times) {
        SCOPED_TRACE(t.text);
        QTimeEdit* field = k++ < 2 ? panel->releaseEdit() : panel->landingEdit();
        type(field, t.text);
        EXPECT_TRUE(o.window->isVisible());
        ASSERT_TRUE(settled(panel));
        EXPECT_EQ(panel->scoringWindow(),
                  (std::pair<std::int64_t, std::int64_t>(t.release, t.landing)));
        EXPECT_EQ(field->time().toString(QStringLiteral("HH:mm:ss")), QString::fromLatin1(t.text));
    }
    // The index typed here is shown in WeGlide's index column once rescored.
    type(panel->indexBox(), "110");
    EXPECT_TRUE(o.window->isVisible());
    ASSERT_TRUE(settled(panel));
    EXPECT_EQ(resultCell(panel, ContestRules::WeglideFree, 3), QStringLiteral("110"));
}

// Tab goes on from the rule sets to the next control, and chooses none of
// them on the way; where the ends came from is not claimed while scoring.
TEST(ContestScorePanelTest, TabLeavesTheRuleSetsAndTheEndsSayTheirSourceOnceScored) {
    // Collects every rule-set name handed over to be kept. An empty list later shows that Tab
    // chose and saved nothing.
    std::vector<std::string> saved;
    FlightWindowSources sources;
    sources.saveContestRules = [&saved](const std::string& name) { saved.push_back(name); };
    const Opened o = open(std::move(sources));
    ContestScorePanel* panel = o.panel;
    ASSERT_NE(panel, nullptr);
    const ContestRules chosen = panel->chosenRules();
    QTableWidget* results = panel->resultTable();
    // Twice the column count of Tabs would cross a whole row and more if Tab moved between cells.
    // The current row staying on the chosen rules shows focus left the table instead.
    for (int k = 0; k < 2 * results->columnCount(); ++k) QTest::keyClick(results, Qt::Key_Tab);
    EXPECT_EQ(panel->chosenRules(), chosen);
    EXPECT_EQ(results->currentRow(), static_cast<int>(chosen));
    EXPECT_TRUE(saved.empty());

    auto from = [&o](const char* name) {
        return o.window->findChild<QLabel*>(QString::fromLatin1(name))->text();
    };
    // After the first scoring the release has a stated source. A new request clears both sources
    // until its answer comes, and then says "entered" for a typed time.
    EXPECT_FALSE(from("releaseFrom").isEmpty());
    panel->releaseEdit()->setTime(QTime(10, 5, 0));
    EXPECT_TRUE(panel->busy());
    EXPECT_EQ(from("releaseFrom"), QString());
    EXPECT_EQ(from("landingFrom"), QString());
    ASSERT_TRUE(settled(panel));
    EXPECT_EQ(from("releaseFrom"), QStringLiteral("entered"));
}

// Opening the Score tab and what it shows there take nothing from the barogram.
TEST(ContestScorePanelTest, TheBarogramKeepsItsSizeWhenTheScoreTabOpens) {
    const Opened o = open();
    ASSERT_NE(o.panel, nullptr);
    // Lets the layout settle before the barogram's size is taken as the reference.
    QApplication::processEvents();
    const QSize before = o.window->barogram()->size();
    auto* tabs = o.window->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentWidget(o.panel);
    QApplication::processEvents();
    EXPECT_EQ(o.window->barogram()->size(), before);
    enterT1Window(o.panel);
    for (ContestRules rules : allContestRules()) {
        o.panel->chooseRules(rules);
        QApplication::processEvents();
        EXPECT_EQ(o.window->barogram()->size(), before) << static_cast<int>(rules);
    }
}

TEST(ContestScorePanelTest, TheGliderIndexIsReadAndKeptThroughTheWindowsSources) {
    struct Kept {
        std::string type, registration;
        double index;
    };
    // The three cases are: an index already kept, none kept (100 is shown), and a kept index whose
    // new value can't be stored. OLC-plus scales with 100 over the index: 278.69 at 100 becomes
    // 253.35 at 110.
    const struct {
        std::optional<double> known;
        bool keeps;
        int shown;
        const char* olcPlus;  // at the index shown
        const char* note;     // once the pilot sets 100
    } cases[] = {
        {110, true, 110, "253.35", ""},
        {std::nullopt, true, 100, "278.69", ""},
        {110, false, 110, "253.35",
         "Counts in this window only: it could not be kept for the glider."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        std::vector<std::pair<std::string, std::string>> asked;
        std::vector<Kept> kept;
        FlightWindowSources sources;
        sources.contestIndex = [&](const std::string& type, const std::string& registration) {
            asked.emplace_back(type, registration);
            return c.known;
        };
        sources.setContestIndex = [&](const std::string& type, const std::string& registration,
                                      double index) {
            kept.push_back({type, registration, index});
            return c.keeps;
        };
        const Opened o = open(std::move(sources));
        ContestScorePanel* panel = o.panel;
        ASSERT_NE(panel, nullptr);
        enterT1Window(panel);
        // The index is asked for once, with the glider type and registration from the log's
        // headers.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], (std::pair<std::string, std::string>("LS-4", "D-KAZZ")));
        EXPECT_EQ(panel->indexBox()->value(), c.shown);
        EXPECT_EQ(resultCell(panel, ContestRules::OlcPlus, 2), QString::fromLatin1(c.olcPlus));
        EXPECT_TRUE(kept.empty());  // read, not written, on opening

        // Switches between 100 and 110, so the new value always differs from the shown one and
        // must be stored and rescored.
        panel->indexBox()->setValue(c.shown == 100 ? 110 : 100);
        ASSERT_TRUE(settled(panel));
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].type, "LS-4");
        EXPECT_EQ(kept[0].registration, "D-KAZZ");
        EXPECT_EQ(kept[0].index, static_cast<double>(panel->indexBox()->value()));
        EXPECT_EQ(resultCell(panel, ContestRules::OlcPlus, 2),
                  QString::fromLatin1(c.shown == 100 ? "253.35" : "278.69"));
        EXPECT_EQ(resultCell(panel, ContestRules::WeglideFree, 3),
                  QString::number(panel->indexBox()->value()));
        EXPECT_EQ(o.window->findChild<QLabel*>(QStringLiteral("indexNote"))->text(),
                  QString::fromLatin1(c.note));
    }
}

TEST(ContestScorePanelTest, TheProgramKeepsTheRuleSetAndTheIndexForTheNextWindow) {
    RecordingPrompts prompts;
    provideFlightWindows(prompts, {}, {});
    const std::string path = ::testing::TempDir() + "t1-kept.igc";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string text = trackT1();
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    {
        QPointer<FlightWindow> first = showFlightWindow(path, "", nullptr);
        ASSERT_TRUE(first);
        ContestScorePanel* panel = panelOf(first);
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(settled(panel));
        panel->chooseRules(ContestRules::WeglideFree);
        panel->indexBox()->setValue(107);
        ASSERT_TRUE(settled(panel));
        // The choice of rules and the index must be stored by the time this window is deleted, for
        // the settings check below to pass.
        delete first.data();
    }
    EXPECT_EQ(openProgramSettings()->value(QStringLiteral("ContestRules")).toString(),
              QStringLiteral("weglide-free"));
    QPointer<FlightWindow> second = showFlightWindow(path, "", nullptr);
    ASSERT_TRUE(second);
    ContestScorePanel* panel = panelOf(second);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->chosenRules(), ContestRules::WeglideFree);
    EXPECT_EQ(panel->resultTable()->currentRow(), static_cast<int>(ContestRules::WeglideFree));
#ifdef VANTOR_HAVE_LOGBOOK
    EXPECT_EQ(panel->indexBox()->value(), 107);
    Logbook logbook;
    ASSERT_TRUE(logbook.open(logbookPath()).usable());
    EXPECT_EQ(logbook.contestIndex("LS-4", "D-KAZZ"), 107.0);
#endif
    // Waits for the opening scoring so that deleting the window is not the close-while-scoring
    // case tested below.
    ASSERT_TRUE(settled(panel));
    delete second.data();
    stopProvidingFlightWindows();
}

// busy() right after the change shows that each close lands while a scoring is pending.
// processEvents then delivers anything queued for the deleted window, which must reach nothing.
TEST(ContestScorePanelTest, AWindowClosedWhileItScoresGoesAtOnce) {
    // Each close comes while a scoring is asked for or under way: the worker
    // is stopped and its answer dropped, nothing reaches the gone window.
    for (int round = 0; round < 3; ++round) {
        Opened o = open();
        ASSERT_NE(o.panel, nullptr);
        o.panel->releaseEdit()->setTime(QTime(10, 6, round));
        EXPECT_TRUE(o.panel->busy());
        o.window.reset();
        QApplication::processEvents();
    }
}

}  // namespace
}  // namespace vantor::test
