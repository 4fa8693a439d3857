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
// (a recorder that writes a fix twice) counted once, and the 'V' fixes left
// out where the file has 'A' (3D) ones. Indices into the file's fixes.
std::vector<std::size_t> usableFixes(const IgcFile& file);

struct FlightEvents {
    // Indices into file.fixes; nothing when the log shows no flight (a
    // recorder switched on and off on the ground) or it never came down.
    std::optional<std::size_t> takeoff;
    std::optional<std::size_t> landing;
    LaunchMethod launch = LaunchMethod::Unknown;  // a guess the pilot may correct
};

// Takeoff is the first sustained ground speed above the threshold, landing
// the last return below it for good; robust to GPS noise on the ground, gaps
// and repeated fixes.
FlightEvents detectFlightEvents(const IgcFile& file);

// Engine sensors: an I record's ENL (engine noise) or MOP (motor running).
bool hasEngineSensor(const IgcFile& file);
// The engine's level at a fix, 0 to 999 as recorders write it (more digits
// saturate): the highest of its sensors' readings, or -1 when none of them
// reads as a number.
int engineLevel(const IgcFile& file, const IgcFix& fix);

// Seconds since 1970-01-01 00:00 UTC of a fix's time, with the file's date;
// nothing without a date.
std::optional<std::int64_t> utcSeconds(const IgcFile& file, std::int64_t fixTime);

}  // namespace vantor
