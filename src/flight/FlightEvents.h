#pragma once

// Takeoff, landing and the kind of launch, found in a log's fixes. Pure
// functions of the fixes; the thresholds are named at the top of the .cpp.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/CivilTime.h"
#include "flight/IgcFile.h"

namespace vantor {

enum class LaunchMethod { Unknown, Aerotow, Winch, SelfLaunch };

// "unknown", "aerotow", "winch", "self-launch": the words files and scripts use.
std::string_view launchMethodName(LaunchMethod method);
std::optional<LaunchMethod> parseLaunchMethod(std::string_view name);

// A longer silence between two fixes is a gap: nothing is known of the way
// flown, so no speed is measured across it, no line drawn or measured, no
// turn or climb taken from it, no zone crossed. One limit for every reader
// of the fixes, so that a gap is the same gap everywhere.
inline constexpr std::int64_t kMaxFixGapSeconds = 60;

// The fixes as analysis sees them: in time order, a time that comes again
// (a recorder that writes a fix twice) counted once, the 'V' fixes left out
// where the file has 'A' (3D) ones, and the GPS jumps (gpsJumps) set aside.
// Indices into the file's fixes.
std::vector<std::size_t> usableFixes(const IgcFile& file);

// A position no aircraft could have flown to: a fix thrown hundreds of
// kilometres off, or the track jumping away for a while. Such fixes are set
// aside by usableFixes(); this says where and when.
struct GpsJump {
    std::int64_t start = 0;  // times of the first and the last fix set aside
    std::int64_t end = 0;
    std::size_t fixes = 0;  // how many were set aside
    double km = 0;          // how far from the track the furthest of them lay
};
std::vector<GpsJump> gpsJumps(const IgcFile& file);

// What kind of aircraft wrote the log, as far as the log tells: a
// paraglider or hang glider flies, launches and lands slowly, and says so in
// its glider type or competition class, or by its speeds.
bool slowAircraftByName(const IgcFile& file);

// One flight: from a takeoff to a landing on the ground (none when the log
// ends in the air). Indices into file.fixes.
struct Flight {
    std::size_t takeoff = 0;
    std::optional<std::size_t> landing;
    LaunchMethod launch = LaunchMethod::Unknown;  // a guess the pilot may correct
};

struct FlightEvents {
    // Indices into file.fixes: the first takeoff and the last landing of the
    // log; nothing when the log shows no flight (a recorder switched on and
    // off on the ground) or it never came down.
    std::optional<std::size_t> takeoff;
    std::optional<std::size_t> landing;
    LaunchMethod launch = LaunchMethod::Unknown;  // the first flight's
    // Each flight of the log in time order: a landing and a second takeoff
    // make two, and the time on the ground between them is no flight time.
    std::vector<Flight> flights;
    std::vector<GpsJump> jumps;  // the fixes set aside
    bool slowAircraft = false;   // judged as a paraglider or hang glider

    // Seconds in the air over all flights (a flight without a landing to
    // the last usable fix).
    std::int64_t airborneSeconds(const IgcFile& file) const;
};

// The one reading of a log's flights, for the logbook, the debrief, the task
// check and the score alike. A takeoff is sustained flight (a glider's speed,
// or a slow aircraft moving and climbing or sinking), taken back to where the
// ground roll, run or tow began; a landing is the aircraft on the ground
// (standing, its height steady) for a while, not merely slow. Robust to GPS
// noise on the ground, gaps, repeated fixes and GPS jumps.
FlightEvents detectFlightEvents(const IgcFile& file);

// Engine sensors: an I record's ENL (engine noise) or MOP (motor running).
bool hasEngineSensor(const IgcFile& file);
// The engine's level at a fix, 0 to 999 as recorders write it (more digits
// saturate): the highest of its sensors' readings, or -1 when none of them
// reads as a number.
int engineLevel(const IgcFile& file, const IgcFix& fix);

// The levels at which an engine counts as running and as stopped in this
// log. Some recorders in gliders without an engine hear 700 to 900 all day:
// that is their noise floor, and a run is a rise well above it. Where the
// log has a motor sensor (MOP) its reading is the engine level.
struct EngineThresholds {
    int on = 500;   // running above this
    int off = 350;  // stopped at or below this
};
EngineThresholds engineThresholds(const IgcFile& file, const std::vector<std::size_t>& fixes);

// Seconds since 1970-01-01 00:00 UTC of a fix's time, with the file's date;
// nothing without a date.
std::optional<std::int64_t> utcSeconds(const IgcFile& file, std::int64_t fixTime);

}  // namespace vantor
