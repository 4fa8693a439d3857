// Times the flight window (not a test), offscreen, on a made-up log of
// 40,000 fixes at one a second (a winch launch, then glides and thermals in
// turn, with a wind; B records carrying six extensions, about 2.4 MB) and a
// declared task. Prints the median of several runs of: reading the file to
// the window's first paint, and a cursor move (the mouse over the barogram)
// to its repaint. The aims: under 300 ms, and under 16 ms (no visible lag).
//
//   QT_QPA_PLATFORM=offscreen bench-flight-window [--png FILE]

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FlightShapes.h"
#include "flight/FlightBarogram.h"
#include "flight/FlightTrackView.h"
#include "flight/FlightWindow.h"

namespace {

constexpr int kOpenRuns = 7;
constexpr int kCursorMoves = 300;

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Ten hours at one fix a second, as bench-flight-analysis flies it, with the
// extensions a modern recorder writes and a task over three of its fixes.
std::string tenHourLog() {
    const std::string plain = vantor::test::tenHourFlight();
    const auto read = vantor::parseIgc(plain);
    const auto& fixes = read.file->fixes;
    const auto& a = fixes[fixes.size() / 10];
    const auto& b = fixes[fixes.size() * 4 / 10];
    const auto& c = fixes[fixes.size() * 7 / 10];
    std::string text;
    std::size_t from = 0;
    bool declared = false;
    while (from < plain.size()) {
        const std::size_t end = plain.find("\r\n", from);
        std::string line = plain.substr(from, end - from);
        from = end + 2;
        if (line[0] == 'B' && !declared) {
            text += "I063638FXA3940SIU4143ENL4448TAS4953VAT5458OAT\r\n";
            text += "C160724075500160724000101TRIANGLE\r\nC0000000N00000000E\r\n";
            for (const auto& [fix, name] :
                 {std::pair{&a, "START"}, std::pair{&b, "TURN"}, std::pair{&c, "FINISH"}}) {
                text += vantor::test::declaredPoint(fix->latitude, fix->longitude, name);
                text += "\r\n";
            }
            text += "C0000000N00000000E\r\n";
            declared = true;
        }
        if (line[0] == 'B') line += "0250801200012345-0012-0150";
        text += line + "\r\n";
    }
    return text;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::string png;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--png") png = argv[i + 1];
    }
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "bench-flight-window.igc";
    {
        std::ofstream out(path, std::ios::binary);
        out << tenHourLog();
    }
    const auto size = std::filesystem::file_size(path);

    std::vector<double> opens;
    std::vector<double> moves;
    std::vector<double> made;
    std::size_t fixes = 0;
    int paints = 0;
    for (int run = 0; run < kOpenRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        // As showFlightWindow opens it, with the time to the window's making kept.
        auto* window =
            new vantor::FlightWindow(vantor::readIgcFile(path), QStringLiteral("bench"), QString());
        window->setAttribute(Qt::WA_DeleteOnClose);
        made.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        window->show();
        PaintCounter baro, track;
        window->barogram()->installEventFilter(&baro);
        window->track()->installEventFilter(&track);
        window->resize(1280, 900);
        // Until both drawings have been painted once.
        while (baro.paints == 0 || track.paints == 0) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        opens.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        fixes = window->series().size();

        // The mouse across the barogram, seven pixel columns a step.
        vantor::FlightBarogram* barogram = window->barogram();
        const QRectF plot = barogram->altitudePlot();
        const int before = baro.paints + track.paints;
        for (int i = 0; i < kCursorMoves; ++i) {
            const QPointF at(plot.left() + 1 + (i * 7) % static_cast<int>(plot.width() - 2),
                             plot.center().y());
            clock.restart();
            QMouseEvent move(QEvent::MouseMove, at, barogram->mapToGlobal(at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(barogram, &move);
            barogram->repaint();
            window->track()->repaint();
            moves.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
        paints += baro.paints + track.paints - before;
        if (run == kOpenRuns - 1 && !png.empty()) window->grab().save(QString::fromStdString(png));
        window->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("flight window, %zu fixes, %.1f MB, offscreen\n", fixes,
                static_cast<double>(size) / 1e6);
    std::printf("open (read, analyse, first paint), median of %d: %8.1f ms  (aim < 300 ms)\n",
                kOpenRuns, median(opens));
    std::printf("  of which reading, analysing and making the window:   %8.1f ms\n", median(made));
    std::printf("cursor move and repaint, median of %zu: %8.2f ms  (aim < 16 ms; %d paints)\n",
                moves.size(), median(moves), paints);
    std::filesystem::remove(path);
    return 0;
}
