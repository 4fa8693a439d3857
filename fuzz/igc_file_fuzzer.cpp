// The IGC reader on any bytes: from memory and from a file it reads the same,
// what it returns holds together, and the summary and its text are sound, as
// is the analysis: its phases join and add up, and its figures are numbers.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "FuzzSupport.h"
#include "flight/FlightAnalysis.h"
#include "flight/FlightEvents.h"
#include "flight/IgcFile.h"
#include "flight/TaskAnalysis.h"
#ifdef VANTOR_HAVE_LOGBOOK
#include "logbook/LogbookImport.h"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const vantor::IgcReadResult read = vantor::parseIgc(text);

    static vantor::fuzz::MemoryFile file("igc");
    file.assign(data, size);
    const vantor::IgcReadResult fromFile = vantor::readIgcFile(std::filesystem::path(file.path()));
    FUZZ_CHECK(fromFile.file.has_value() == read.file.has_value());
    FUZZ_CHECK(fromFile.error == read.error);

    if (!read.file) {
        FUZZ_CHECK(!read.error.empty());
        return 0;
    }
    const vantor::IgcFile& igc = *read.file;
    FUZZ_CHECK(!igc.fixes.empty() && igc.manufacturer.size() == 3 && igc.serial.size() <= 3);
    FUZZ_CHECK(fromFile.file->fixes.size() == igc.fixes.size());
    std::int64_t previous = igc.fixes.front().time;
    for (const vantor::IgcFix& fix : igc.fixes) {
        FUZZ_CHECK(fix.latitude >= -90 && fix.latitude <= 90);
        FUZZ_CHECK(fix.longitude >= -180 && fix.longitude <= 180);
        FUZZ_CHECK(fix.time >= 0 && fix.time > previous - 86400 / 2 - 1);
        FUZZ_CHECK(!fix.pressureAltitude || *fix.pressureAltitude != 0);
        FUZZ_CHECK(fix.record.size() >= 35 && fix.record[0] == 'B');
        for (const auto& extension : igc.extensions) {
            const auto value = igc.extensionValue(fix, extension);
            FUZZ_CHECK(value.empty() || value.size() == static_cast<std::size_t>(
                                                            extension.last - extension.first + 1));
        }
        previous = fix.time;
    }
    for (const auto& extension : igc.extensions) {
        FUZZ_CHECK(extension.first > 35 && extension.last >= extension.first);
        FUZZ_CHECK(extension.code.size() == 3);
    }
    const vantor::FlightSummary summary = vantor::summarizeFlight(igc);
    FUZZ_CHECK(summary.fixes == igc.fixes.size() && summary.duration >= 0);
    FUZZ_CHECK(std::isfinite(summary.trackKm) && summary.trackKm >= 0);
    const std::string lines = vantor::formatFlightSummary(summary);
    std::size_t count = 0;
    for (char c : lines) count += c == '\n';
    FUZZ_CHECK(count == 8 && lines.back() == '\n');

    // Takeoff before landing, both fixes of the file.
    const vantor::FlightEvents events = vantor::detectFlightEvents(igc);
    FUZZ_CHECK(!events.takeoff || *events.takeoff < igc.fixes.size());
    FUZZ_CHECK(!events.landing ||
               (events.takeoff && *events.landing < igc.fixes.size() &&
                igc.fixes[*events.landing].time > igc.fixes[*events.takeoff].time));

    const vantor::FlightAnalysis analysis = vantor::analyseFlight(igc);
    FUZZ_CHECK(analysis.heights.size() == analysis.fixes.size());
    FUZZ_CHECK(analysis.phases.empty() || analysis.events.takeoff);
    std::int64_t seconds = 0;
    for (std::size_t i = 0; i < analysis.phases.size(); ++i) {
        const vantor::FlightPhase& p = analysis.phases[i];
        FUZZ_CHECK(p.first < igc.fixes.size() && p.last < igc.fixes.size() && p.start < p.end);
        // The phases of one flight join; the next flight's begin at its takeoff.
        bool startsAFlight = false;
        for (const vantor::Flight& f : analysis.events.flights) startsAFlight |= p.first == f.takeoff;
        FUZZ_CHECK(i == 0 || p.first == analysis.phases[i - 1].last ||
                   (startsAFlight && p.first > analysis.phases[i - 1].last));
        FUZZ_CHECK(std::isfinite(p.distanceKm) && p.distanceKm >= 0);
        FUZZ_CHECK(!p.averageClimb || std::isfinite(*p.averageClimb));
        FUZZ_CHECK(!p.glideRatio || (std::isfinite(*p.glideRatio) && *p.glideRatio >= 0));
        FUZZ_CHECK(!p.speedKmh || std::isfinite(*p.speedKmh));
        FUZZ_CHECK(!p.drift || (std::isfinite(p.drift->speedKmh) && p.drift->towardsDegrees >= 0 &&
                                p.drift->towardsDegrees < 360));
        seconds += p.duration();
    }
    FUZZ_CHECK(seconds == (analysis.phases.empty() ? 0 : analysis.totals.flightSeconds));
    FUZZ_CHECK(std::isfinite(analysis.totals.circlingPercent) &&
               analysis.totals.circlingPercent >= 0 && analysis.totals.circlingPercent <= 100);

    // A declared task is whole or none, and the task as flown holds together:
    // points reached in order, a distance within the task's.
    if (const auto task = vantor::declaredTask(igc)) {
        FUZZ_CHECK(task->points.size() >= 2);
        // Names from the file bounded, with no control character left.
        const auto bounded = [](std::string_view name) {
            return name.size() <= 120 && std::none_of(name.begin(), name.end(), [](char c) {
                       return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
                   });
        };
        FUZZ_CHECK(bounded(task->description));
        for (const vantor::TaskPoint& p : task->points) {
            FUZZ_CHECK(std::fabs(p.latitude) <= 90 && std::fabs(p.longitude) <= 180);
            FUZZ_CHECK(bounded(p.name));
        }
        const vantor::TaskResult flown = vantor::analyseTask(igc, *task);
        FUZZ_CHECK(flown.points.size() == task->points.size());
        FUZZ_CHECK(std::isfinite(flown.distanceKm) && flown.distanceKm >= 0 &&
                   flown.distanceKm <= flown.taskKm + 1e-6);
        // A start not crossed leaves the turnpoints after it to be reached;
        // a turnpoint missed ends the course.
        bool missed = false;
        for (std::size_t i = 0; i < flown.points.size(); ++i) {
            const vantor::TaskPointResult& p = flown.points[i];
            FUZZ_CHECK(p.reached == p.time.has_value() && !(missed && p.reached));
            FUZZ_CHECK(!p.fix || *p.fix < igc.fixes.size());
            if (i > 0) missed = missed || !p.reached;
        }
    }
    return 0;
}
