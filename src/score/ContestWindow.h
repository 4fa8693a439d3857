#pragma once

// The fixes a contest counts: from the release (or a self-launcher's engine
// stop) to the landing or the next engine start, with invalid fixes and
// repeated times left out and one altitude for the whole flight.
//
// These are the contests' own rules for the window (release, engine stop and
// start), cut at the flight's first landing on the ground as FlightEvents
// finds it: a contest preview must cut where the contests cut, and never
// in the air.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flight/FlightAnalysis.h"
#include "flight/FlightEvents.h"
#include "flight/IgcFile.h"
#include "score/ContestGeometry.h"

namespace vantor {

// Where an end of the window came from.
enum class WindowBound {
    Entered,   // the pilot's time
    Detected,  // the release from tow or winch, or a self-launcher's engine stop
    Takeoff,   // no release found: the takeoff
    Landing,
    Engine,   // the next engine start: the last fix before it
    WholeLog  // nothing found: the first or last fix
};
// "entered", "detected", "takeoff", "landing", "engine", "whole-log".
std::string_view windowBoundName(WindowBound bound);

struct ContestWindowOptions {
    // Times as IgcFix::time; fixTimeOfClock() reads a time of day.
    std::optional<std::int64_t> release;
    std::optional<std::int64_t> end;
};

struct ContestWindow {
    std::vector<ScorePoint> points;  // the fixes counted, in time order
    std::int64_t start = 0;          // seconds as IgcFix::time
    std::int64_t end = 0;
    WindowBound startFrom = WindowBound::WholeLog;
    WindowBound endFrom = WindowBound::WholeLog;
    AltitudeSource altitude = AltitudeSource::Gps;
    // Neither entered nor found: the window starts at the takeoff or the first fix.
    bool releaseNotDetected = false;
    // The flight as the logbook and the debrief tell it: the first takeoff and
    // landing (times as IgcFix::time), and how many flights the log holds.
    std::optional<std::int64_t> takeoff;
    std::optional<std::int64_t> landing;
    std::size_t flights = 0;
    // Fixes no aircraft could have flown to. The contests count every fix,
    // so these stay in `points`; a score that uses them says so.
    std::vector<GpsJump> jumps;
};

ContestWindow contestWindow(const IgcFile& file, const ContestWindowOptions& options = {});

// What a pilot should know beside the score, one line each: the flight's
// takeoff and landing where the window differs from them by more than a
// minute, a second flight in the log, and each GPS jump the score counted.
std::vector<std::string> windowNotes(const ContestWindow& window);

// A time of day (seconds from midnight UTC) as the log's time: the first such
// moment at or after the log's first fix, so that a flight past midnight
// reads its small hours as the next day. Nothing for a log without fixes or a
// time of day outside one day.
std::optional<std::int64_t> fixTimeOfClock(const IgcFile& file, std::int64_t secondsOfDay);

}  // namespace vantor
