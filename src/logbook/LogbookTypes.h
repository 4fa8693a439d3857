#pragma once

// What the logbook holds: flights, the IGC files behind them, the airfields
// that name their places, and the figures the pilot counts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flight/Airfield.h"
#include "flight/FlightEvents.h"

namespace vantor {

// An IGC file behind a flight. The logbook never changes, moves or deletes it.
struct LogbookFile {
    std::int64_t id = 0;
    std::int64_t flightId = 0;  // the flight it belongs to, once stored
    std::string path;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // seconds since 1970 (UTC), as the file system says
    std::string sha256;         // 64 lower-case hex digits
    std::string recorder;       // manufacturer and serial, "TVR A1B"
    std::string verification;   // one of the kVerification words below
    // The file at path no longer holds this log (another one was saved
    // under its name, or it is gone): the entry keeps what it had.
    bool lost = false;
};

// The longest texts the logbook keeps, in characters; a longer one is
// refused with a message that names the field, never cut.
inline constexpr std::size_t kLogbookNameLimit = 200;  // names, places, glider
inline constexpr std::size_t kLogbookCommentLimit = 65536;

inline constexpr const char* kVerificationPassed = "passed";  // this instrument's, whole
inline constexpr const char* kVerificationFailed = "failed";  // this instrument's, not whole
inline constexpr const char* kVerificationNotChecked = "not checked";  // another make

// The fields the pilot may correct: a corrected field keeps the pilot's
// value when its file is read again.
enum FlightField : unsigned {
    kFieldDate = 1u << 0,
    kFieldTakeoff = 1u << 1,
    kFieldLanding = 1u << 2,
    kFieldTakeoffPlace = 1u << 3,
    kFieldLandingPlace = 1u << 4,
    kFieldLaunch = 1u << 5,
    kFieldGliderType = 1u << 6,
    kFieldRegistration = 1u << 7,
    kFieldPilot = 1u << 8,
    kFieldSecondPilot = 1u << 9,
    kFieldComment = 1u << 10,
    kFieldRole = 1u << 11,
    kFieldLaunches = 1u << 12,
};

// A registration as painted on gliders is written "D-1234", "D 1234" or
// "d1234": the same glider, under one key.
std::string registrationKey(std::string_view registration);

struct FlightEntry {
    std::int64_t id = 0;                  // 0 until stored
    std::string date;                     // "YYYY-MM-DD", the UTC date of the takeoff
    std::optional<std::int64_t> takeoff;  // seconds since 1970 (UTC)
    std::optional<std::int64_t> landing;
    std::string takeoffPlace;  // an airfield's name, else "51.1234N 9.8765E"
    std::string landingPlace;
    LaunchMethod launch = LaunchMethod::Unknown;
    int launches = 1;  // a typed-in day of circuits may count several
    std::string gliderType;
    std::string registration;
    std::string pilot;
    std::string secondPilot;
    bool asSecondPilot = false;  // the logbook's owner flew as second pilot (P2, student)
    double trackKm = 0;
    std::optional<int> maxAltitude;  // metres, GPS else pressure
    std::string recorder;            // of the first file; empty for a typed-in flight
    std::string verification;        // of the first file; empty for a typed-in flight
    std::string comment;
    unsigned corrected = 0;  // FlightField bits the pilot set
    // The scoring window the pilot set (the release and the end of the
    // engine-free flight), seconds since 1970 (UTC); nothing: as detected in
    // the log. Changing either, or the glider, makes the scores due again.
    std::optional<std::int64_t> scoringStart;
    std::optional<std::int64_t> scoringEnd;
    // The contest points, read only: the logbook's scoring pass sets them
    // (Logbook::setScores). Nothing while due, or where a contest found no
    // course.
    std::optional<double> olcPlusPoints;
    std::optional<double> weglideFreePoints;
    std::optional<double> scoredIndex;  // the glider's index they were computed with
    std::vector<LogbookFile> files;
    // The time on the ground between two flights of one log (a landing and a
    // relaunch), left out of the flight's time.
    std::int64_t groundSeconds = 0;

    // Landing less takeoff, less the time on the ground between; 0 when
    // either end is unknown.
    std::int64_t flightSeconds() const;
};

// Which flights the window and the commands show.
struct FlightFilter {
    std::string text;         // in places, glider, pilots, comment, recorder; any case
    std::optional<int> year;  // of the date
    std::string glider;       // equal to the glider type or the registration; any case
};

enum class FlightColumn {
    Date,
    Takeoff,
    Landing,
    FlightTime,
    TakeoffPlace,
    LandingPlace,
    Launch,
    GliderType,
    Registration,
    Pilot,
    SecondPilot,
    TrackKm,
    MaxAltitude,
    Recorder,
    Verification,
    Comment,
    OlcPlus,
    WeglideFree,
};

struct FlightSort {
    FlightColumn column = FlightColumn::Date;
    bool ascending = false;  // newest first
};

struct TotalsRow {
    std::string group;  // "2026", "2026-07", a glider type or registration; "" for all
    std::int64_t flights = 0;
    std::int64_t launches = 0;
    std::int64_t flightSeconds = 0;
};

// A season's contest total as the contests rank a pilot: the sum of the
// year's best kSeasonFlights flights.
inline constexpr int kSeasonFlights = 6;
struct SeasonScore {
    int year = 0;
    double olcPlus = 0;  // the best flights' OLC Plus points
    int olcPlusFlights = 0;
    double weglideFree = 0;
    int weglideFreeFlights = 0;
};

// A flight whose contest scores are due: what the scoring pass needs.
struct ScoreTask {
    std::int64_t id = 0;
    std::int64_t generation = 0;  // hand back to setScores unchanged
    std::string path;             // the flight's first file
    std::optional<std::int64_t> scoringStart;
    std::optional<std::int64_t> scoringEnd;
    double index = 100;  // the glider's contest index
};

// A flight's stored contest scores, as the logbook's table shows them.
struct FlightScores {
    std::int64_t id = 0;
    std::optional<double> olcPlus;
    std::optional<double> weglideFree;
    std::optional<double> index;
};

struct LogbookTotals {
    TotalsRow all;
    TotalsRow asPilotInCommand;
    TotalsRow asSecondPilot;
    TotalsRow last24Months;                 // what licence currency asks
    std::vector<TotalsRow> byYear;          // oldest first
    std::vector<TotalsRow> byMonth;         // oldest first, "YYYY-MM"
    std::vector<TotalsRow> byGliderType;    // by name
    std::vector<TotalsRow> byRegistration;  // by name
    std::vector<SeasonScore> seasons;       // oldest first, years with scored flights
};

}  // namespace vantor
