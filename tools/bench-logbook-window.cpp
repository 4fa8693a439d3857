// Times the logbook window over a logbook of a club's size, offscreen: the
// window from its construction to its first screen painted, a sort of a
// column (read again from the database and painted), and the totals. Each
// figure is the median of several runs.
//   bench-logbook-window [--flights N] [--runs R] [--page PNG]
// --page also draws the first printed page into a picture, to look at.
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Prompts.h"
#include "logbook/Logbook.h"
#include "logbook/LogbookPdf.h"
#include "logbook/LogbookTableModel.h"
#include "logbook/LogbookWindow.h"

using namespace vantor;

namespace {

// Takes the vector by value, so sorting leaves the caller's samples alone. An empty set gives 0,
// and an even count gives the upper of the two middle values, e.g. {3, 5, 8, 9} gives 8.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A club's flights over thirty years: many gliders, places, pilots.
FlightEntry makeFlight(int i) {
    static const char* types[] = {"ASK 21", "LS4", "Discus 2", "DG-1000", "Ka 8", "Duo Discus"};
    static const char* places[] = {"Musterfeld", "Bergheim", "Talstadt", "Oberwiese",
                                   "50.1234N 8.7654E"};
    static const char* pilots[] = {"Anna Berg", "Carl Dorn", "Eva Fink",
                                   "Gerd Hahn", "Ines Jost", "Kurt Lang"};
    FlightEntry e;
    // Flight i falls on day i*11/10, so each flight gets a day of its own and one day in ten is
    // skipped: i = 9 gives day 9 and i = 10 gives day 11. The default 10000 flights span about
    // thirty years.
    const QDate date = QDate(1996, 3, 1).addDays(i * 11 / 10);
    e.date = date.toString(Qt::ISODate).toStdString();
    // Seconds from 1970-01-01 to midnight of that date, with no time zone applied.
    const std::int64_t day = QDate(1970, 1, 1).daysTo(date) * 86400;
    // Takeoff falls between 09:00 and just under 17:00 of that day.
    e.takeoff = day + 9 * 3600 + (i * 7919) % (8 * 3600);
    // The landing follows 5 minutes to just under 6 h 5 min after takeoff.
    e.landing = *e.takeoff + 300 + (i * 104729) % (6 * 3600);
    e.takeoffPlace = places[i % 5];
    e.landingPlace = places[(i / 7) % 5];
    // Cycles through the first four LaunchMethod values in order.
    e.launch = static_cast<LaunchMethod>(i % 4);
    e.gliderType = types[i % 6];
    e.registration = "D-" + std::to_string(1000 + i % 40);
    e.pilot = pilots[i % 6];
    if (i % 5 == 0) e.secondPilot = pilots[(i + 1) % 6];
    e.asSecondPilot = i % 9 == 0;
    e.trackKm = (i * 37) % 700;
    e.maxAltitude = 800 + (i * 13) % 3000;
    e.comment = i % 3 == 0 ? "thermals to cloud base" : "";
    LogbookFile f;
    f.path = "/flights/" + std::to_string(i) + ".igc";
    f.size = 400000;
    // The digest is the index padded with zeros: i = 42 gives 62 zeros, then "42", so each
    // flight's file gets a distinct value.
    f.sha256 = std::string(64, '0');
    const std::string n = std::to_string(i);
    f.sha256.replace(64 - n.size(), n.size(), n);
    f.recorder = "TVR " + std::to_string(i % 40);
    f.verification = kVerificationNotChecked;
    e.recorder = f.recorder;
    e.verification = f.verification;
    e.files.push_back(f);
    return e;
}

}  // namespace

int main(int argc, char** argv) {
    // This is set before QApplication is built, because the platform plugin is chosen then, so the
    // benchmark needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int flights = 10000;
    int runs = 7;
    std::string page;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--flights") && i + 1 < argc) {
            // Counts below 1 become 1, and so does text atoi cannot read, which gives 0.
            flights = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--page") && i + 1 < argc) {
            page = argv[++i];
        } else {
            // An unknown argument, or an option with no value after it, ends the program with exit
            // code 2.
            std::fprintf(stderr,
                         "usage: bench-logbook-window [--flights N] [--runs R] [--page PNG]\n");
            return 2;
        }
    }

    QTemporaryDir dir;
    const std::string path =
        (std::filesystem::path(dir.path().toStdString()) / "logbook.sqlite").string();
    {
        // The store lives in its own scope, so it is closed before the timed runs open the same
        // file. All inserts go between begin and commit, and a failed insert exits before the
        // commit.
        Logbook store;
        if (!store.open(path).usable() || !store.begin()) {
            std::fprintf(stderr, "bench-logbook-window: cannot make %s\n", path.c_str());
            return 1;
        }
        for (int i = 0; i < flights; ++i) {
            if (!store.addFlight(makeFlight(i))) {
                std::fprintf(stderr, "bench-logbook-window: %s\n", store.lastError().c_str());
                return 1;
            }
        }
        store.commit();
    }

    SilentPrompts prompts;
    // Each vector gains one sample per run, except sorting, which gains two: one ascending and one
    // descending.
    std::vector<double> opening, firstScreen, sorting, totals, totalsTab;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        // Each run builds a fresh Logbook and window, so no run reuses what an earlier one loaded;
        // the window takes ownership of the logbook.
        auto logbook = std::make_unique<Logbook>();
        if (!logbook->open(path).usable()) return 1;
        opening.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);

        t.restart();
        LogbookWindow window(std::move(logbook), prompts);
        window.show();
        // processEvents lets the show and layout events run, and grab then paints the window, so
        // the time covers everything up to a painted first screen.
        QApplication::processEvents();
        (void)window.grab();  // the first screen, painted
        firstScreen.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);

        // Each run sorts another column, in both orders, and paints it.
        const int columns[] = {static_cast<int>(FlightColumn::Registration),
                               static_cast<int>(FlightColumn::FlightTime),
                               static_cast<int>(FlightColumn::TakeoffPlace),
                               static_cast<int>(FlightColumn::Pilot)};
        // Runs cycle through the four columns, so the default seven runs sort entries 0, 1, 2, 3,
        // 0, 1, 2 of this list.
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            t.restart();
            // Setting the header's sort indicator emits its change signal, which a view with
            // sorting enabled acts on; the grab puts the repaint inside the measured time.
            window.table()->horizontalHeader()->setSortIndicator(columns[run % 4], order);
            (void)window.table()->grab();
            sorting.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }

        t.restart();
        const LogbookTotals all = window.logbook().totals({}, std::time(nullptr));
        totals.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        // A count that differs from the flights inserted fails with exit 1, so the reported times
        // always cover the whole logbook.
        if (all.all.flights != flights) {
            std::fprintf(stderr, "bench-logbook-window: %lld flights counted of %d\n",
                         static_cast<long long>(all.all.flights), flights);
            return 1;
        }
        t.restart();
        // Switching to the totals tab and grabbing the tree measures filling and drawing it, apart
        // from the bare totals query timed above.
        window.tabs()->setCurrentWidget(window.totalsTree());
        (void)window.totalsTree()->grab();
        totalsTab.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }

    std::printf("logbook of %d flights, median of %d runs\n", flights, runs);
    std::printf("  open the logbook              %8.1f ms\n", median(opening));
    std::printf("  window to first screen        %8.1f ms   (goal < 300 ms)\n",
                median(firstScreen));
    std::printf("  sort a column                 %8.1f ms   (goal < 100 ms)\n", median(sorting));
    std::printf("  totals                        %8.1f ms   (goal < 50 ms)\n", median(totals));
    std::printf("  totals tab, filled and drawn  %8.1f ms\n", median(totalsTab));

    if (!page.empty()) {
        Logbook store;
        store.open(path);
        // Takes the first 30 flights by date, from a separate Logbook opened after the timing has
        // ended.
        const auto first = store.flights({}, FlightSort{FlightColumn::Date, true}, 0, 30);
        const auto pages = logbookPages(first);
        QImage image(3508, 2480, QImage::Format_RGB32);  // A4 across, at 300 dpi
        // 300 dots per inch is 300 / 0.0254 ≈ 11811 dots per metre, so fonts given in points are
        // sized as at 300 dpi.
        image.setDotsPerMeterX(11811);
        image.setDotsPerMeterY(11811);
        image.fill(Qt::white);
        QPainter painter(&image);
        // The 140-pixel margin on every side is about 12 mm at 300 dpi. pages[1] is painted with
        // page number 2 of pages.size().
        paintLogbookPage(painter, QRect(140, 140, 3508 - 280, 2480 - 280), first, pages[1], 2,
                         static_cast<int>(pages.size()));
        painter.end();
        image.save(QString::fromStdString(page));
    }
    return 0;
}
