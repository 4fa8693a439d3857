// The flight window, offscreen: a fixture's figures and drawing, a file that
// is no IGC log, resizing, and opening from a worker thread; then the debrief
// of a made-up flight: phases, cursor, zoom, task, navpoints and exports.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "FlightShapes.h"
#include "RecordingPrompts.h"
#include "flight/FlightBarogram.h"
#include "flight/FlightPhaseModel.h"
#include "flight/FlightTrackView.h"
#include "flight/FlightWindow.h"
#include "navpoints/FlightReferences.h"

namespace vantor::test {
namespace {

// Path of the log the first tests open. Its six fixes run from 23:58:00 to 00:02:00, so its
// figures exercise the way a flight across midnight is shown.
const std::string kFixture = std::string(VANTOR_TEST_DATA_DIR) + "/midnight.igc";

// How many pixels of a widget's picture are close to a colour.
int pixelsOf(QWidget* widget, const QColor& colour) {
    // grab() paints the widget offscreen, so this works on a window that was never shown. A pixel
    // counts when the sum of its red, green and blue differences from the colour is below 40. For
    // example, (40,125,185) against (31,119,180) differs by 9+6+5=20 and is counted, so
    // antialiased edges of a line still add to the total.
    const QImage image = widget->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                40) {
                ++n;
            }
        }
    }
    return n;
}

TEST(FlightWindowTest, ShowsTheFiguresOfTheFixture) {
    // The second line holds a <b> tag so that the check on verificationText can show that markup
    // comes back unchanged and is not stripped or rendered.
    const std::string verification =
        "Log Data Integrity OK\n<b>Signature</b> Data Integrity Fail\n";
    // A QPointer goes null when the widget it watches is deleted. The check at the end of the test
    // relies on that.
    QPointer<FlightWindow> window = showFlightWindow(kFixture, verification, nullptr);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_TRUE(window->hasFlight());
    // The title takes only the file name, not the folder of the fixture.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Flight - midnight.igc"));
    // The last fix lies on the day after the first, so the lastFix figure carries "(next day)" and
    // the duration is still the four real minutes.
    const std::pair<const char*, const char*> figures[] = {
        {"date", "2024-12-31"},
        {"pilot", "Jane Doe"},
        {"glider", "LS-4, D-KAZZ"},
        {"firstFix", "23:58:00 UTC"},
        {"lastFix", "00:02:00 UTC (next day)"},
        {"duration", "00:04:00"},
        {"fixes", "6"},
        {"maxPressureAltitude", "1200 m"},
        {"maxGpsAltitude", "1150 m"},
        {"track", "10.1 km"},
    };
    for (const auto& [name, value] : figures) {
        EXPECT_EQ(window->figure(QString::fromLatin1(name)), QString::fromLatin1(value)) << name;
    }
    // An unknown figure name gives an empty string rather than an error.
    EXPECT_EQ(window->figure(QStringLiteral("nonsense")), QString());
    // As given: plain text, never markup.
    EXPECT_EQ(window->verificationText(), QString::fromStdString(verification));
    EXPECT_TRUE(window->message().isEmpty());

    // Both altitude curves and the track are drawn, in their colours.
    QApplication::processEvents();
    // A threshold of 50 pixels asks for a drawn curve, not a few stray pixels that happen to share
    // the shade.
    EXPECT_GT(pixelsOf(window->barogram(), QColor(31, 119, 180)), 50);
    EXPECT_GT(pixelsOf(window->barogram(), QColor(214, 39, 40)), 50);
    EXPECT_GT(pixelsOf(window->track(), QColor(40, 40, 40)), 50);

    // Resizable, down to a minimum that leaves the drawings room.
    const QSize minimum = window->minimumSize();
    EXPECT_GE(minimum.width(), 400);
    EXPECT_GE(minimum.height(), 300);
    // At the smallest allowed size the barogram must still get at least its own minimum width from
    // the layout.
    window->resize(minimum);
    QApplication::processEvents();
    EXPECT_GE(window->barogram()->width(), window->barogram()->minimumWidth());
    window->resize(1400, 1000);
    QApplication::processEvents();
    // A size well above the minimum is taken exactly, so nothing caps the window's size below it.
    EXPECT_EQ(window->size(), QSize(1400, 1000));

    window->close();
    // Deletion after close arrives as a posted DeferredDelete event. Flushing only those events
    // lets the QPointer see the deletion without running an event loop.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);  // deleted once closed
}

TEST(FlightWindowTest, AFileThatIsNoIgcLogGetsAMessage) {
    const std::string path = ::testing::TempDir() + "letter.igc";
    // The second line begins with B but no A record comes first, so the refusal has to come from
    // the A-record check.
    std::ofstream(path, std::ios::binary) << "Dear pilot,\nB is for barogram.\n";
    const struct {
        std::string path;
        QString message;
    } cases[] = {
        {path,
         QStringLiteral("Cannot show the flight of letter.igc.\n\nThis is not an IGC flight log: "
                        "it does not begin with an A record.")},
        {"/nonexistent/gone.igc",
         QStringLiteral("Cannot show the flight of gone.igc.\n\nCannot open the file: No such "
                        "file or directory.")},
    };
    for (const auto& c : cases) {
        // Even for an unreadable file a window is returned, and it carries the reason in
        // message().
        QPointer<FlightWindow> window = showFlightWindow(c.path, "Security OK\n", nullptr);
        ASSERT_TRUE(window);
        EXPECT_FALSE(window->hasFlight());
        EXPECT_EQ(window->message(), c.message);
        // Without a flight there is no barogram widget at all, so callers must check for null
        // before using it.
        EXPECT_EQ(window->barogram(), nullptr);
        EXPECT_EQ(window->figure(QStringLiteral("date")), QString());
        // Painting has to cope with a window that holds only a message.
        window->grab();  // draws without a flight
        delete window.data();
    }
}

TEST(FlightWindowTest, DrawsARecorderLeftOnForWeeks) {
    // Over forty midnights, with no valid fix for the track: the axis takes
    // whole days as its step and the outline says why it is empty.
    std::string text = "AXYZ001\r\n";
    // Each day adds fixes at 23:00:00 and 01:00:00, and each step back in time is read as a new
    // midnight. The last fix therefore falls at 40·86400+3600 and the first at 82800, a span of
    // 3376800 s, which is 938 hours. The V letter marks every fix as not valid, so the track stays
    // at 0.0 km.
    for (int day = 0; day < 40; ++day) {
        text += "B2300004700000N00800000EV0100001050\r\nB0100004700000N00800000EV0100001050\r\n";
    }
    // The window is built straight from the parse result and never shown; grab() still renders it.
    QPointer<FlightWindow> window(
        new FlightWindow(parseIgc(text), QStringLiteral("weeks.igc"), QString()));
    ASSERT_TRUE(window->hasFlight());
    EXPECT_EQ(window->figure(QStringLiteral("duration")), QStringLiteral("938:00:00"));
    EXPECT_EQ(window->figure(QStringLiteral("lastFix")),
              QStringLiteral("01:00:00 UTC (40 days later)"));
    EXPECT_EQ(window->figure(QStringLiteral("track")), QStringLiteral("0.0 km"));
    // The altitude curve is drawn from fixes marked V, even though the track draws none of them.
    EXPECT_GT(pixelsOf(window->barogram(), QColor(31, 119, 180)), 50);
    window->grab();
    delete window.data();
}

TEST(FlightWindowTest, FromAWorkerItOpensOnTheGuiThread) {
    // Starting from 1 rather than nullptr shows that the worker's call really returned nullptr and
    // did not just leave the value alone.
    FlightWindow* fromWorker = reinterpret_cast<FlightWindow*>(1);
    // Called off the GUI thread, showFlightWindow returns nullptr and the window is created later
    // on the GUI thread.
    std::thread worker([&] { fromWorker = showFlightWindow(kFixture, "", nullptr); });
    worker.join();
    EXPECT_EQ(fromWorker, nullptr);
    FlightWindow* shown = nullptr;
    // Up to 50 rounds of event processing are allowed for the queued window to appear among the
    // top-level widgets.
    for (int i = 0; i < 50 && !shown; ++i) {
        QApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* f = dynamic_cast<FlightWindow*>(w); f && f->isVisible()) shown = f;
        }
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->figure(QStringLiteral("fixes")), QStringLiteral("6"));
    // The empty verification text given by the worker arrives empty.
    EXPECT_TRUE(shown->verificationText().isEmpty());
    // Nothing else owns the window found here, so the test deletes it.
    delete shown;
}

// ---- The debrief ----

// Half an hour at one fix a second from 10:00:00: a winch launch, a glide
// north, a thermal of 18 circles at 2 m/s (10:08:06 to 10:14:05), a glide east
// losing 1.2 m/s at 110 km/h, three minutes without fixes, a glide south and a
// landing. Its C records declare a start on the northbound glide, turnpoints
// at the ends of the two glides, one far to the west that is never reached,
// and the finish at the landing. The glide east runs from 36846 to 37145,
// then the gap to 37326.
constexpr std::int64_t kThermalStart = 36486;

std::string flownWithoutTask() {
    // The flight starts at 36000 s, which is 10:00:00. That is why the whole time range later
    // begins at 36000.
    FlightShape f(47.5, 8.2, 400, 10 * 3600);
    f.stand(120).move(6, 60, 90).move(40, 100, 90, 9).move(20, 90, 90, -1);
    f.move(300, 100, 0, -1).carryOn(360, 90, 2.0, 18);
    f.move(300, 110, 90, -1.2).gap(180).move(300, 110, 180, -1);
    f.move(15, 70, 180, -0.5).move(10, 40, 180).stand(120);
    // The text has no C records; debrief() inserts them.
    return f.igc();
}

struct Debrief {
    std::string igc;
    // Kept in the order they are written to the C records: START, the first turnpoint, TP TWO, FAR
    // and FINISH.
    std::vector<TaskPoint> task;  // as declared
};

// tp1 only renames the first turnpoint, so the Latin-1 case can pass raw bytes through the same
// log.
Debrief debrief(const std::string& tp1 = "TP ONE") {
    const std::string plain = flownWithoutTask();
    const auto read = parseIgc(plain);
    // Returns the fix with exactly that time, or the last fix when none matches, for instance a
    // time inside the gap.
    auto at = [&](std::int64_t t) {
        for (const IgcFix& f : read.file->fixes) {
            if (f.time == t) return f;
        }
        return read.file->fixes.back();
    };
    // The times lie on the flown path: 36236 on the northbound glide, 36480 just before the
    // thermal at 36486, 37140 near the end of the glide east at 37145, and 37660 in the landing.
    const IgcFix start = at(36236), first = at(36480), tp2 = at(37140), finish = at(37660);
    Debrief d;
    // FAR lies 0.4 degrees of longitude west of the start, off every leg of the flight, so it is
    // never reached.
    d.task = {{"START", start.latitude, start.longitude},
              {tp1, first.latitude, first.longitude},
              {"TP TWO", tp2.latitude, tp2.longitude},
              {"FAR", start.latitude, start.longitude - 0.4},
              {"FINISH", finish.latitude, finish.longitude}};
    // The declaration line and the two C records with zero coordinates bracket the five points.
    // The tests expect exactly five task marks, so these bracketing records must not become
    // points.
    std::string c = "C160724095500160724000103TRIANGLE\r\nC0000000N00000000E\r\n";
    for (const TaskPoint& p : d.task) c += declaredPoint(p.latitude, p.longitude, p.name) + "\r\n";
    c += "C0000000N00000000E\r\n";
    // find locates the CR LF before the first B record, and +2 skips it, so the C records are
    // spliced in right at the start of that B line.
    const std::size_t firstFix = plain.find("\r\nB") + 2;
    d.igc = plain.substr(0, firstFix) + c + plain.substr(firstFix);
    return d;
}

void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button,
           Qt::MouseButtons buttons) {
    // The event carries both local and global positions. sendEvent delivers it at once, so the
    // result can be checked on the very next line.
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

std::unique_ptr<FlightWindow> openDebrief(FlightWindowSources sources = {},
                                          const std::string& tp1 = "TP ONE") {
    // The sources are moved into the window. Each call builds a fresh log, so windows never share
    // state.
    auto window =
        std::make_unique<FlightWindow>(parseIgc(debrief(tp1).igc), QStringLiteral("d.igc"),
                                       QString(), nullptr, std::move(sources));
    // The window is resized and shown, and events are processed, so that layout, widths and
    // xOfTime are settled before a test reads any geometry.
    window->resize(1100, 800);
    window->show();
    QApplication::processEvents();
    return window;
}

TEST(FlightWindowDebriefTest, PhaseRowsSetTheTimeRange) {
    const auto window = openDebrief();
    const auto& phases = window->analysis().phases;
    QTableView* table = window->phaseTable();
    ASSERT_EQ(table->model()->rowCount(), static_cast<int>(phases.size()));
    int thermal = -1;
    // Scans every row and keeps the last one whose phase is a thermal; the made-up flight has
    // exactly one.
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        if (phases[static_cast<std::size_t>(row)].kind == PhaseKind::Thermal) thermal = row;
    }
    // The thermal must not be the first row, because the row above it is added to the selection
    // further down.
    ASSERT_GE(thermal, 1);
    auto cell = [&](int row, int column) {
        return table->model()->index(row, column).data().toString();
    };
    EXPECT_EQ(cell(thermal, FlightPhaseModel::Kind), QStringLiteral("Thermal"));
    EXPECT_EQ(cell(thermal, FlightPhaseModel::Rate), QStringLiteral("+2.0 m/s"));
    EXPECT_TRUE(window->totals().contains(QStringLiteral("Average climb: +2.0 m/s")))
        << window->totals().toStdString();

    // One row: its phase; two rows: from the first's start to the second's end.
    const auto& p = phases[static_cast<std::size_t>(thermal)];
    // Selecting one row makes the window's time range that phase's start and end, and the track
    // view takes the same range.
    table->selectRow(thermal);
    EXPECT_EQ(window->timeRange(), std::make_pair(p.start, p.end));
    EXPECT_EQ(window->track()->range(), window->timeRange());
    // Adding the row above widens the range from the earlier phase's start to the thermal's end.
    table->selectionModel()->select(table->model()->index(thermal - 1, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(window->timeRange(),
              std::make_pair(phases[static_cast<std::size_t>(thermal) - 1].start, p.end));
    // Resetting clears the row selection as well as restoring the barogram's full range.
    window->resetTimeRange();
    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(window->timeRange(), window->barogram()->fullRange());
}

// In the window as it opens on a screen of 1280 by 1024, every column of the
// phases is in sight.
TEST(FlightWindowDebriefTest, ThePhaseColumnsFitTheWindowAsItOpens) {
    const auto window = openDebrief();  // at the size it takes there
    QTableView* table = window->phaseTable();
    // The header's length is the sum of the column widths, so fitting it in the viewport means no
    // column has to be scrolled into view.
    EXPECT_LE(table->horizontalHeader()->length(), table->viewport()->width())
        << "window " << window->width() << " wide";
}

TEST(FlightWindowDebriefTest, ClimbsReadWithTheirSignAndNeverAsMinusZero) {
    const std::pair<double, const char*> cases[] = {
        {1.54, "+1.5"}, {-1.25, "-1.3"}, {-0.04, "+0.0"}, {0.0, "+0.0"}, {-0.05, "-0.1"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(signedTenths(value), QString::fromLatin1(text)) << value;
    }
}

TEST(FlightWindowDebriefTest, TheCursorFollowsTheBarogramAndTheTrack) {
    const auto window = openDebrief();
    FlightBarogram* barogram = window->barogram();
    // Using the plot's centre line keeps every pointer event inside the altitude plot.
    const double y = barogram->altitudePlot().center().y();
    // 10:16:40 on the glide east: 1160 m less 154 s at 1.2 m/s, at 110 km/h.
    mouse(barogram, QEvent::MouseMove, QPointF(barogram->xOfTime(37000), y), Qt::NoButton,
          Qt::NoButton);
    // The readout gives the time, the altitude in whole metres, the climb in tenths and the speed
    // in km/h, separated by commas.
    EXPECT_EQ(window->cursorText(), QStringLiteral("10:16:40 UTC, 975 m, -1.2 m/s, 110 km/h"));
    ASSERT_TRUE(window->cursorFix());
    // The track's cursor index matches the barogram's, so both views show one shared cursor.
    EXPECT_EQ(window->track()->cursorIndex(), barogram->cursorIndex());
    // In the thermal: 440 m at its start, 2 m/s for 100 s.
    mouse(barogram, QEvent::MouseMove, QPointF(barogram->xOfTime(kThermalStart + 100), y),
          Qt::NoButton, Qt::NoButton);
    // 36486+100 is 36586 s, which is 10:09:46, and 440+2·100 gives the 640 m.
    EXPECT_TRUE(window->cursorText().startsWith(QStringLiteral("10:09:46 UTC, 640 m, +2.0 m/s")))
        << window->cursorText().toStdString();
    // Left of the plot the cursor stays on the first fix.
    mouse(barogram, QEvent::MouseMove, QPointF(1, y), Qt::NoButton, Qt::NoButton);
    // A pointer left of the plot does not clear the cursor; it holds it on index 0.
    EXPECT_EQ(barogram->cursorIndex(), std::optional<std::size_t>(0));

    // A click beside the glide north, 3 pixels off to the east, takes the fix
    // drawn nearest to it.
    const FlightSeries& s = window->series();
    // The index of the first fix at 36300 s or later; the check below expects exactly 36300.
    const std::size_t k = s.firstFrom(36300);
    // pointOf gives an optional screen position, so the assertion guards the dereference that
    // follows.
    const auto at = window->track()->pointOf(k);
    ASSERT_TRUE(at);
    mouse(window->track(), QEvent::MouseButtonPress, *at + QPointF(3, 0), Qt::LeftButton,
          Qt::LeftButton);
    ASSERT_TRUE(window->cursorFix());
    // 36300 s is 10:05:00, the time the readout then has to start with.
    EXPECT_EQ(window->series().time[*barogram->cursorIndex()], 36300);
    EXPECT_EQ(window->cursorFix(), s.fix[k]);
    EXPECT_TRUE(window->cursorText().startsWith(QStringLiteral("10:05:00 UTC, 626 m, -1.0 m/s")))
        << window->cursorText().toStdString();
}

TEST(FlightWindowDebriefTest, ADragZoomsAndADoubleClickShowsTheWholeFlight) {
    const auto window = openDebrief();
    FlightBarogram* barogram = window->barogram();
    const double y = barogram->altitudePlot().center().y();
    const std::pair<std::int64_t, std::int64_t> whole = window->timeRange();
    // The first fix of the flight, at 10:00:00.
    EXPECT_EQ(whole.first, 36000);
    const double from = barogram->xOfTime(36900);
    const double to = barogram->xOfTime(36600);  // dragged leftwards
    mouse(barogram, QEvent::MouseButtonPress, QPointF(from, y), Qt::LeftButton, Qt::LeftButton);
    mouse(barogram, QEvent::MouseMove, QPointF(to, y), Qt::NoButton, Qt::LeftButton);
    mouse(barogram, QEvent::MouseButtonRelease, QPointF(to, y), Qt::LeftButton, Qt::NoButton);
    // A drag made leftwards still gives the range as (earlier, later), and the track view follows
    // the new range.
    EXPECT_EQ(window->timeRange(), (std::pair<std::int64_t, std::int64_t>(36600, 36900)));
    EXPECT_EQ(window->track()->range(), window->timeRange());

    // Zoomed onto the three minutes without fixes: no altitude is drawn
    // across them.
    window->setTimeRange(37100, 37370);
    const QImage image = barogram->grab().toImage();
    const QRectF plot = barogram->altitudePlot();
    int across = 0;
    // Only the columns at least 3 pixels inside the gap are scanned, so the antialiased ends of
    // the curve on either side are not counted. The colour tolerance here is 60, looser than in
    // pixelsOf.
    for (int x = static_cast<int>(barogram->xOfTime(37145)) + 3;
         x < static_cast<int>(barogram->xOfTime(37326)) - 3; ++x) {
        for (int row = static_cast<int>(plot.top()) + 1; row < static_cast<int>(plot.bottom());
             ++row) {
            const QColor c = image.pixelColor(x, row);
            if (std::abs(c.red() - 31) + std::abs(c.green() - 119) + std::abs(c.blue() - 180) <
                60) {
                ++across;
            }
        }
    }
    // No blue pixel at all inside the gap means the curve is broken there rather than joined by a
    // straight line.
    EXPECT_EQ(across, 0);
    EXPECT_GT(pixelsOf(barogram, QColor(31, 119, 180)), 50);  // on both sides of it
    window->setTimeRange(36600, 36900);

    // A click without a drag only moves the cursor.
    mouse(barogram, QEvent::MouseButtonPress, QPointF(from, y), Qt::LeftButton, Qt::LeftButton);
    // A 2-pixel movement between press and release counts as a click, not a drag, so the range
    // stays as it was.
    mouse(barogram, QEvent::MouseButtonRelease, QPointF(from + 2, y), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(window->timeRange(), (std::pair<std::int64_t, std::int64_t>(36600, 36900)));

    // A double click restores the full range in the barogram and the track alike.
    mouse(barogram, QEvent::MouseButtonDblClick, QPointF(from, y), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(window->timeRange(), whole);
    EXPECT_EQ(window->track()->range(), whole);
}

// After a zoom the readout tells of the moment the cursor shows: the one
// under the pointer, or the nearest end of a range that leaves it out.
TEST(FlightWindowDebriefTest, TheCursorReadoutFollowsAZoom) {
    const auto window = openDebrief();
    FlightBarogram* barogram = window->barogram();
    const FlightSeries& s = window->series();
    const double y = barogram->altitudePlot().center().y();
    // Returns the time of the cursor's fix, or -1 when there is no cursor. It also checks that the
    // readout begins with that time followed by " UTC".
    const auto shown = [&]() -> std::int64_t {
        const auto k = barogram->cursorIndex();
        if (!k) return -1;
        EXPECT_TRUE(window->cursorText().startsWith(
            QString::fromStdString(formatTimeOfDay(s.time[*k])) + QStringLiteral(" UTC")))
            << window->cursorText().toStdString();
        return s.time[*k];
    };
    // Maps a pixel to a time and then to the time of the fix nearest it, which is where a pointer
    // at x would put the cursor.
    const auto under = [&](double x) {
        return s.time[s.nearest(std::llround(barogram->timeOfX(x)))];
    };
    const double from = barogram->xOfTime(36900);
    const double to = barogram->xOfTime(36600);  // dragged leftwards
    mouse(barogram, QEvent::MouseButtonPress, QPointF(from, y), Qt::LeftButton, Qt::LeftButton);
    mouse(barogram, QEvent::MouseMove, QPointF(to, y), Qt::NoButton, Qt::LeftButton);
    mouse(barogram, QEvent::MouseButtonRelease, QPointF(to, y), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(window->timeRange(), (std::pair<std::int64_t, std::int64_t>(36600, 36900)));
    // The release pixel does not land exactly on 36600, so the next check shows the cursor follows
    // the pointer, not the range's end.
    EXPECT_NE(under(to), 36600);
    EXPECT_EQ(shown(), under(to));

    // A range that leaves out the cursor's moment moves the cursor into it, on the nearest end.
    // The same holds for a range before it.
    window->setTimeRange(37400, 37600);
    EXPECT_GE(shown(), 37400);
    EXPECT_LE(shown(), 37600);
    window->setTimeRange(36100, 36300);
    EXPECT_GE(shown(), 36100);
    EXPECT_LE(shown(), 36300);

    mouse(barogram, QEvent::MouseButtonDblClick, QPointF(from, y), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(window->timeRange(), barogram->fullRange());
    // After the double click the cursor sits on the fix under the pointer again.
    EXPECT_EQ(shown(), under(from));
}

// The names of the scoring lines and of the task's points never cover each
// other, however close their places are.
TEST(FlightWindowDebriefTest, LabelsOfLinesAndTaskPointsStayApart) {
    const auto window = openDebrief();
    FlightBarogram* barogram = window->barogram();
    const auto [first, last] = barogram->fullRange();
    // The marker pairs are 20 or 30 s apart, at the start, the end and the middle of the flight,
    // close enough that labels placed without care would overlap.
    for (const auto& [release, landing] : {std::pair(first, first + 20), std::pair(last - 20, last),
                                           std::pair(first + 600, first + 630)}) {
        SCOPED_TRACE(release);
        barogram->setMarkers(std::pair(release, landing));
        // markerLabels holds the boxes of the last paint, so a grab must come first.
        barogram->grab();
        const auto& labels = barogram->markerLabels();
        ASSERT_EQ(labels.size(), 2u);
        EXPECT_FALSE(labels[0].intersects(labels[1]));
    }
    // The smaller window crowds the five task points closer together on screen.
    for (const QSize size : {QSize(1100, 800), QSize(700, 500)}) {
        window->resize(size);
        QApplication::processEvents();
        window->track()->grab();
        const auto& boxes = window->track()->taskLabels();
        ASSERT_EQ(boxes.size(), 5u);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                EXPECT_FALSE(boxes[i].intersects(boxes[j])) << i << " over " << j;
            }
        }
    }
}

TEST(FlightWindowDebriefTest, TaskPointsAreMarkedReachedOrMissed) {
    const Debrief d = debrief();
    std::vector<ReferencePoint> same, other;
    const char* full[] = {"START OF THE DAY", "TP ONE NORTH", "TP TWO EAST", "FAR WEST",
                          "FINISH AT HOME"};
    for (std::size_t i = 0; i < d.task.size(); ++i) {
        same.push_back({full[i], d.task[i].latitude, d.task[i].longitude, false});
        // Moving each point 0.01 degree north, about 1.1 km, makes a route that differs from the
        // log's. The window then keeps the log's names instead of the program's.
        other.push_back({full[i], d.task[i].latitude + 0.01, d.task[i].longitude, false});
    }
    struct Case {
        const char* what;
        std::optional<std::vector<ReferencePoint>> declaration;
        std::vector<const char*> names;
    };
    const Case cases[] = {
        {"no declaration of the program's",
         std::nullopt,
         {"START", "TP ONE", "TP TWO", "FAR", "FINISH"}},
        {"the program's declaration, the same route",
         same,
         {"START OF THE DAY", "TP ONE NORTH", "TP TWO EAST", "FAR WEST", "FINISH AT HOME"}},
        {"the program's declaration, another route",
         other,
         {"START", "TP ONE", "TP TWO", "FAR", "FINISH"}},
    };
    for (const Case& c : cases) {
        FlightWindowSources sources;
        if (c.declaration) {
            // The lambda holds its own copy of the points, so it outlives the case it was made
            // from.
            sources.declaration = [points = *c.declaration] { return points; };
        }
        const auto window = openDebrief(std::move(sources));
        const auto& marks = window->track()->taskMarks();
        ASSERT_EQ(marks.size(), 5u) << c.what;
        // FINISH counts as not reached here even though it lies on the landing fix.
        const bool reached[] = {true, true, true, false, false};
        for (std::size_t i = 0; i < marks.size(); ++i) {
            EXPECT_EQ(marks[i].name, QString::fromLatin1(c.names[i])) << c.what << i;
            EXPECT_EQ(marks[i].reached, reached[i]) << c.what << i;
        }
        // Turnpoints are numbered from 1 after the start, so number 3 is the point declared as
        // FAR.
        EXPECT_TRUE(window->taskText().contains(
            QStringLiteral("Turnpoint 3 %1: missed").arg(QString::fromLatin1(c.names[3]))))
            << window->taskText().toStdString();
        EXPECT_TRUE(window->taskText().contains(QStringLiteral("Not completed:")));
    }

    // The gates as the pilot chooses them; the result follows.
    const auto window = openDebrief();
    EXPECT_EQ(window->taskResult().startShape, GateShape::Line);
    // Index 0 is the line gate and index 1 the cylinder. The task result is recomputed as soon as
    // either box changes.
    window->startShapeBox()->setCurrentIndex(1);
    window->finishShapeBox()->setCurrentIndex(1);
    EXPECT_EQ(window->taskResult().startShape, GateShape::Cylinder);
    EXPECT_EQ(window->taskResult().finishShape, GateShape::Cylinder);
    EXPECT_TRUE(window->taskResult().points.front().reached);
    window->grab();  // draws the cylinders

    // A name in Latin-1, as many recorders write them.
    const auto latin1 = openDebrief({}, "TP \xC9T\xC9");
    ASSERT_EQ(latin1->track()->taskMarks().size(), 5u);
    EXPECT_EQ(latin1->track()->taskMarks()[1].name, QStringLiteral("TP \u00C9T\u00C9"));
    // The reached turnpoint is listed with the time it was reached, which begins with "10:".
    EXPECT_TRUE(latin1->taskText().contains(QStringLiteral("Turnpoint 1 TP \u00C9T\u00C9: 10:")))
        << latin1->taskText().toStdString();

    // A log without C records: no task, and the gates cannot be chosen.
    FlightWindow plain(parseIgc(flownWithoutTask()), QStringLiteral("p.igc"), QString(), nullptr,
                       FlightWindowSources{});
    EXPECT_TRUE(plain.taskResult().points.empty());
    EXPECT_FALSE(plain.startShapeBox()->isEnabled());
    EXPECT_EQ(plain.taskText(), QStringLiteral("The log declares no task."));
}

TEST(FlightWindowDebriefTest, NavpointsComeFromTheProgramAndFromAFile) {
    QTemporaryDir dir;
    const std::filesystem::path folder(dir.path().toStdString());
    const std::string cup = (folder / "club.cup").string();
    // Coordinates are in degrees and minutes, so 4730.000N is 47.5°. The style column decides the
    // airfield flag: 2 gives true, 1 gives false.
    std::ofstream(cup, std::ios::binary)
        << "name,code,country,lat,lon,elev,style,rwdir,rwlen,freq,desc\r\n"
           "\"Musterfeld\",MUST,DE,4730.000N,00812.000E,200.0m,2,,,,\r\n"
           "\"Kirchturm\",KIRC,DE,4735.000N,00815.000E,300.0m,1,,,,\r\n";

    RecordingPrompts prompts;
    FlightWindowSources sources;
    // Each button click below takes the next entry queued in fileAnswers as the chosen file, and
    // messages collects what the window reports.
    sources.prompts = &prompts;
    sources.navpoints = [] {
        return std::vector<ReferencePoint>{{"HOME", 47.5, 8.2, true}, {"HILL", 47.6, 8.3, false}};
    };
    // Passing a reader is what makes the navpoint-file button visible.
    sources.readNavpointFile = readReferencePoints;
    const auto window = openDebrief(sources);
    ASSERT_EQ(window->track()->referencePoints().size(), 2u);
    EXPECT_EQ(window->track()->referencePoints()[0].name, "HOME");
    EXPECT_TRUE(window->navpointFileButton()->isVisible());

    // A file that cannot be read leaves the layer as it was, and says so.
    prompts.fileAnswers.push_back((folder / "gone.cup").string());
    window->navpointFileButton()->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text,
              "The file " + (folder / "gone.cup").string() +
                  " could not be read; the navpoints shown were left as they are.");
    // The two points from the program are still the ones shown.
    EXPECT_EQ(window->track()->referencePoints().size(), 2u);

    prompts.fileAnswers.push_back(cup);
    window->navpointFileButton()->click();
    // A successful read adds no message.
    EXPECT_EQ(prompts.messages.size(), 1u);
    const auto& points = window->track()->referencePoints();
    // The file's points replace the program's rather than being added to them, so there are still
    // two.
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].name, "MUSTERFELD");  // as the navpoint table keeps names
    EXPECT_TRUE(points[0].airfield);
    EXPECT_NEAR(points[0].latitude, 47.5, 1e-6);
    EXPECT_EQ(points[1].name, "KIRCHTURM");
    EXPECT_FALSE(points[1].airfield);
    window->grab();

    // Without a reader there is no button.
    const auto bare = openDebrief();
    EXPECT_FALSE(bare->navpointFileButton()->isVisible());
    EXPECT_TRUE(bare->track()->referencePoints().empty());
}

TEST(FlightWindowDebriefTest, ExportButtonsWriteTheFilesOrSayWhichFailed) {
    QTemporaryDir dir;
    const std::filesystem::path folder(dir.path().toStdString());
    RecordingPrompts prompts;
    FlightWindowSources sources;
    sources.prompts = &prompts;
    const auto window = openDebrief(sources);
    // The suggested export names come from this path: its file name with the new extension and
    // without its folder.
    window->setSourcePath("/logs/2024-07-16 flight.igc");
    auto slurp = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };

    const auto kml = folder / "flight.kml";
    prompts.fileAnswers.push_back(kml.string());
    window->exportKmlButton()->click();
    ASSERT_EQ(prompts.fileChoices.size(), 1u);
    EXPECT_EQ(prompts.fileChoices[0].initialName, "2024-07-16 flight.kml");
    EXPECT_EQ(prompts.fileChoices[0].defaultExtension, "kml");
    const std::string k = slurp(kml);
    EXPECT_NE(k.find("<kml"), std::string::npos);
    // The KML carries the thermal phases, numbered, and the task points by their declared names.
    EXPECT_NE(k.find("<name>Thermal 1</name>"), std::string::npos);
    EXPECT_NE(k.find("<name>TP TWO</name>"), std::string::npos);

    const auto gpx = folder / "flight.gpx";
    prompts.fileAnswers.push_back(gpx.string());
    window->exportGpxButton()->click();
    EXPECT_NE(slurp(gpx).find("<gpx"), std::string::npos);
    // Successful exports report nothing.
    EXPECT_TRUE(prompts.messages.empty());

    const struct {
        QPushButton* button;
        std::string path;
        std::string caption;
    } failures[] = {
        {window->exportKmlButton(), (folder / "none" / "f.kml").string(), "Export KML"},
        {window->exportGpxButton(), (folder / "none" / "f.gpx").string(), "Export GPX"},
    };
    for (const auto& f : failures) {
        prompts.messages.clear();
        prompts.fileAnswers.push_back(f.path);
        f.button->click();
        ASSERT_EQ(prompts.messages.size(), 1u) << f.caption;
        EXPECT_EQ(prompts.messages[0].text, "The file " + f.path + " could not be written.");
        EXPECT_EQ(prompts.messages[0].caption, f.caption);
        // A failed export leaves no partial file behind.
        EXPECT_FALSE(std::filesystem::exists(f.path));
    }
}

// Course labels of points close together (a start beside a turnpoint, a
// zoomed-out triangle) never cover each other, and each stays by its point.
TEST(FlightWindowDebriefTest, CourseLabelsOfNearbyPointsDoNotOverlap) {
    const QSizeF label(60, 14);
    const struct {
        const char* what;
        std::vector<QPointF> anchors;
    } cases[] = {
        {"apart", {{10, 100}, {200, 100}}},
        {"two pixels apart", {{100, 100}, {102, 101}}},
        {"five in a heap", {{100, 100}, {101, 100}, {100, 101}, {102, 102}, {99, 99}}},
        {"a row along the labels' width", {{100, 100}, {130, 100}, {160, 100}, {190, 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<QRectF> placed =
            placeLabels(c.anchors, std::vector<QSizeF>(c.anchors.size(), label));
        ASSERT_EQ(placed.size(), c.anchors.size());
        // The first label sits where labels always sat: above right.
        EXPECT_EQ(placed[0].bottomLeft(), c.anchors[0] + QPointF(6, -6));
        for (std::size_t i = 0; i < placed.size(); ++i) {
            EXPECT_EQ(placed[i].size(), label);
            const QPointF d = placed[i].center() - c.anchors[i];
            // Each centre stays within 6 label heights, 84 pixels, of its own anchor, so a pushed
            // label still reads as belonging to its point.
            EXPECT_LT(std::hypot(d.x(), d.y()), 6 * label.height()) << i;
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_FALSE(placed[i].intersects(placed[j])) << i << " over " << j;
        }
    }
    // By the view's right edge or top a label goes to a corner inside it.
    const QRectF view(0, 0, 300, 200);
    for (const QPointF at : {QPointF(290, 100), QPointF(100, 5), QPointF(295, 3)}) {
        // At (290,100) a 60-pixel label placed above right would end at 356, past the view's right
        // edge at 300; with the view given it must stay inside.
        const std::vector<QRectF> placed = placeLabels({at}, {label}, view);
        EXPECT_TRUE(view.contains(placed[0])) << at.x() << "," << at.y();
    }
}

}  // namespace
}  // namespace vantor::test
