#pragma once

// The flight understood: where the launch ended, where the pilot circled and
// where he cruised, with each phase's figures and the flight's totals. A pure
// function of the log's fixes; the thresholds are named, with their reasons,
// at the top of the .cpp. Plain structs, for the command line's JSON and the
// flight window alike.
//
// Fix indices are into IgcFile::fixes, as in FlightEvents; times are seconds
// as IgcFix::time (utcSeconds() turns them into calendar time).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "flight/FlightEvents.h"
#include "flight/IgcFile.h"

namespace vantor {

// Which altitude the figures use: pressure where the recorder has a sensor
// that reads, else GPS; one of them for the whole flight, never mixed.
enum class AltitudeSource { Pressure, Gps };
std::string_view altitudeSourceName(AltitudeSource source);  // "pressure", "gps"

// The recorder wrote nothing for longer than a minute: no straight line is
// drawn or measured between these two fixes.
struct FlightGap {
    std::size_t before = 0;  // the last fix before the silence
    std::size_t after = 0;   // the first fix after it
    std::int64_t start = 0;  // their times
    std::int64_t end = 0;
};

enum class PhaseKind { Launch, Thermal, Glide };
std::string_view phaseKindName(PhaseKind kind);  // "launch", "thermal", "glide"

enum class TurnDirection { Left, Right, Mixed };
std::string_view turnDirectionName(TurnDirection turn);  // "left", "right", "mixed"

// How a thermal moved with the wind while the pilot circled in it.
struct ThermalDrift {
    double speedKmh = 0;
    double towardsDegrees =
        0;  // true bearing the thermal drifted to; the wind came from the opposite
};

struct FlightPhase {
    PhaseKind kind = PhaseKind::Glide;
    // One phase ends at the fix where the next begins, so their times join
    // without holes or overlaps and their height changes add up.
    std::size_t first = 0;
    std::size_t last = 0;
    std::int64_t start = 0;  // time of `first`
    std::int64_t end = 0;    // time of `last`
    int heightChange = 0;    // metres, at `last` less at `first`
    double distanceKm = 0;   // along the track, gaps left out
    // A thermal's figures.
    std::optional<double> averageClimb;  // m/s, height change over the phase's time
    std::optional<ThermalDrift> drift;   // nothing for a thermal too short to show it
    std::optional<TurnDirection> turn;
    // A glide's figures, over the time actually recorded (gaps left out).
    std::optional<double> speedKmh;
    std::optional<double> glideRatio;  // distance per height lost; nothing when level or climbing

    std::int64_t duration() const { return end - start; }
};

// The steepest climb over half a minute of free flight.
struct BestClimb {
    double climb = 0;  // m/s
    std::size_t first = 0;
    std::size_t last = 0;
    std::int64_t start = 0;
    std::int64_t end = 0;
};

struct FlightTotals {
    std::int64_t flightSeconds = 0;          // takeoff to landing (or to the last fix)
    std::int64_t freeSeconds = 0;            // the same after the launch
    std::int64_t circlingSeconds = 0;        // in thermals
    double circlingPercent = 0;              // of the free flight
    std::optional<double> averageClimb;      // m/s: the thermals' height change over their time
    int heightGainedCircling = 0;            // m, over the thermals that ended higher
    int heightLostCircling = 0;              // m, over the thermals that ended lower (positive)
    std::optional<double> cruiseSpeedKmh;    // over all glides
    std::optional<double> cruiseGlideRatio;  // over all glides; nothing when they lost no height
    std::optional<BestClimb> bestClimb;
};

struct FlightAnalysis {
    std::vector<std::size_t> fixes;  // usableFixes(): in time order, each time once
    AltitudeSource altitude = AltitudeSource::Gps;
    std::vector<int>
        heights;          // metres, per usable fix; a fix without a value holds its neighbour's
    FlightEvents events;  // takeoff, landing, launch method
    // The end of the launch: the top of a winch launch or an aerotow, or where
    // a self-launcher's engine stopped; nothing when not found.
    std::optional<std::size_t> release;
    std::vector<FlightGap> gaps;      // over the whole log, in time order
    std::vector<FlightPhase> phases;  // takeoff to landing; empty without a takeoff
    FlightTotals totals;
};

// Phases run from takeoff to landing, or to the last fix when the log ends in
// the air, for each flight of the log in turn (the ground time between two
// flights is no phase): first the launch (when a release was found), then
// thermals and glides in turn. A glide that lost next to no height has no
// glide ratio (it was level or climbing); circling down fast is a spiral
// descent, part of a glide, not a thermal. Circling is turning a full circle one way within 45 s;
// a straight bit of up to 20 s inside a thermal keeps it one thermal.
// The launch method is the guess from the fixes unless the pilot has said
// how the glider was launched (the logbook keeps that), which then counts.
FlightAnalysis analyseFlight(const IgcFile& file,
                             std::optional<LaunchMethod> launch = std::nullopt);

}  // namespace vantor
