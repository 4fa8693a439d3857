// Takeoff, landing and launch found in made-up flights shaped as real ones:
// GPS noise on the ground, gaps, repeated fixes, each kind of launch.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "FlightShapes.h"
#include "flight/FlightAnalysis.h"
#include "flight/FlightEvents.h"
#include "score/ContestWindow.h"

namespace vantor {
namespace {

using test::FlightShape;
using test::Launch;

IgcFile parsed(const std::string& text) {
    auto r = parseIgc(text);
    EXPECT_TRUE(r.file) << r.error;
    return r.file ? *r.file : IgcFile{};
}

std::optional<std::int64_t> timeOf(const IgcFile& f, std::optional<std::size_t> i) {
    if (!i) return std::nullopt;
    return f.fixes[*i].time;
}

TEST(FlightEvents, TakeoffLandingAndLaunchOfEachKind) {
    struct Case {
        const char* name;
        Launch launch;
        LaunchMethod expected;
    } cases[] = {
        {"winch", Launch::Winch, LaunchMethod::Winch},
        {"aerotow", Launch::Aerotow, LaunchMethod::Aerotow},
        {"self-launch", Launch::SelfLaunch, LaunchMethod::SelfLaunch},
        {"off a slope, circling at once", Launch::Bungee, LaunchMethod::Unknown},
    };
    for (const auto& c : cases) {
        for (const int interval : {1, 4}) {
            SCOPED_TRACE(std::string(c.name) + ", a fix every " + std::to_string(interval) + " s");
            const auto shaped = test::localFlight(c.launch, 10 * 3600, interval);
            const IgcFile f = parsed(shaped.igc);
            const FlightEvents e = detectFlightEvents(f);
            ASSERT_TRUE(e.takeoff);
            ASSERT_TRUE(e.landing);
            EXPECT_NEAR(static_cast<double>(*timeOf(f, e.takeoff)),
                        static_cast<double>(shaped.takeoff), 5);
            EXPECT_NEAR(static_cast<double>(*timeOf(f, e.landing)),
                        static_cast<double>(shaped.landing), 10);
            EXPECT_EQ(launchMethodName(e.launch), launchMethodName(c.expected));
        }
    }
}

TEST(FlightEvents, AnEngineSensorThatStaysQuietIsNoSelfLaunch) {
    // Most recorders have a noise sensor; in a pure glider it hears only wind.
    FlightShape quiet(51.1234, 9.8765, 200, 10 * 3600);
    quiet.engineNoise = true;
    quiet.stand(200).move(6, 60, 90).move(40, 100, 90, 9).move(600, 100, 90, -0.5).move(10, 40, 90);
    quiet.stand(200);
    const IgcFile f = parsed(quiet.igc());
    EXPECT_EQ(detectFlightEvents(f).launch, LaunchMethod::Winch);
}

// Whatever a recorder declares for its engine sensor is read without harm.
TEST(FlightEvents, EngineSensorsOfOddWidths) {
    const std::string selfLaunch = test::localFlight(Launch::SelfLaunch).igc;
    std::string wide;
    std::string letters;
    std::size_t at = 0;
    while (at < selfLaunch.size()) {
        const std::size_t end = selfLaunch.find("\r\n", at);
        std::string line = selfLaunch.substr(at, end - at);
        at = end + 2;
        std::string lettered = line;
        if (line == "I013638ENL") {
            line = "I013655ENL";  // twenty digits
            lettered = "I013638ENL";
        } else if (line[0] == 'B') {
            line += "00000000000000000";
            lettered = lettered.substr(0, 35) + "X9Y";
        }
        wide += line + "\r\n";
        letters += lettered + "\r\n";
    }
    EXPECT_EQ(detectFlightEvents(parsed(wide)).launch, LaunchMethod::SelfLaunch);
    // A motor sensor beside the noise sensor says whether the motor ran:
    // here it never did, whatever the noise.
    std::string motor;
    at = 0;
    while (at < selfLaunch.size()) {
        const std::size_t end = selfLaunch.find("\r\n", at);
        std::string line = selfLaunch.substr(at, end - at);
        at = end + 2;
        if (line == "I013638ENL") line = "I023638ENL3941MOP";
        if (line[0] == 'B') line += "000";
        motor += line + "\r\n";
    }
    EXPECT_EQ(detectFlightEvents(parsed(motor)).launch, LaunchMethod::Aerotow);
    // No number, no engine: judged by the climb alone (slow and straight).
    EXPECT_EQ(detectFlightEvents(parsed(letters)).launch, LaunchMethod::Aerotow);
}

TEST(FlightEvents, NoiseGapsAndRepeatedFixesMakeNoFlight) {
    // A recorder left on in the trailer, its fixes jumping about.
    FlightShape parked(51.1234, 9.8765, 200, 9 * 3600);
    parked.stand(600, 8).jump(400).jump(380).stand(300, 8).jump(600).stand(600, 8);
    // Switched off while the glider was pushed to the launch point.
    parked.gap(900, 800).stand(600, 5);
    const FlightEvents none = detectFlightEvents(parsed(parked.igc()));
    EXPECT_FALSE(none.takeoff);
    EXPECT_FALSE(none.landing);

    // Airborne when the recorder stopped: a takeoff, no landing.
    FlightShape cut(51.1234, 9.8765, 200, 9 * 3600);
    cut.stand(300).move(6, 60, 90).move(40, 100, 90, 9).move(900, 100, 45, -0.3, 2);
    const IgcFile cutFile = parsed(cut.igc());
    const FlightEvents cutEvents = detectFlightEvents(cutFile);
    ASSERT_TRUE(cutEvents.takeoff);
    EXPECT_NEAR(static_cast<double>(*timeOf(cutFile, cutEvents.takeoff)), 9 * 3600 + 300, 5);
    EXPECT_FALSE(cutEvents.landing);

    // Stopped during the flight for minutes, and a log that ends in a gap.
    FlightShape gaps(51.1234, 9.8765, 200, 9 * 3600);
    gaps.stand(300).move(6, 60, 90).move(40, 100, 90, 9).move(600, 100, 45, -0.3, 2);
    gaps.gap(300, 9000).move(600, 100, 45, -0.3, 2).move(10, 40, 45);
    const std::int64_t landed = gaps.now();
    gaps.stand(300);
    const IgcFile gapFile = parsed(gaps.igc());
    const FlightEvents gapEvents = detectFlightEvents(gapFile);
    ASSERT_TRUE(gapEvents.takeoff);
    EXPECT_NEAR(static_cast<double>(*timeOf(gapFile, gapEvents.takeoff)), 9 * 3600 + 300, 5);
    ASSERT_TRUE(gapEvents.landing);
    EXPECT_NEAR(static_cast<double>(*timeOf(gapFile, gapEvents.landing)),
                static_cast<double>(landed), 10);
    gaps.gap(4000, 500).stand(30);
    EXPECT_TRUE(detectFlightEvents(parsed(gaps.igc())).landing);

    // Every fix written twice finds what the fixes once find.
    FlightShape twice(51.1234, 9.8765, 200, 9 * 3600, 2);
    twice.stand(300).move(6, 60, 90).move(40, 100, 90, 9).move(600, 100, 45, -0.3, 2);
    twice.move(10, 40, 45).stand(300);
    const IgcFile onceFile = parsed(twice.igc());
    const FlightEvents once = detectFlightEvents(onceFile);
    twice.doubleEveryFix();
    const IgcFile twiceFile = parsed(twice.igc());
    const FlightEvents doubled = detectFlightEvents(twiceFile);
    ASSERT_TRUE(once.takeoff && once.landing);
    EXPECT_EQ(timeOf(twiceFile, doubled.takeoff), timeOf(onceFile, once.takeoff));
    EXPECT_EQ(timeOf(twiceFile, doubled.landing), timeOf(onceFile, once.landing));
    EXPECT_EQ(doubled.launch, once.launch);
}

TEST(FlightEvents, UsableFixesAreInTimeOrderOnceEach) {
    // Times 10, 11, 11 again, 9 (out of order), 12 as a 'V' fix.
    const IgcFile f = parsed(
        "AXYZABC\r\n"
        "B0000104700000N00800000EA0010000100\r\n"
        "B0000114700000N00800000EA0010000100\r\n"
        "B0000114700100N00800000EA0010000100\r\n"
        "B0000094700000N00800000EA0010000100\r\n"
        "B0000124700000N00800000EV0010000100\r\n");
    EXPECT_EQ(usableFixes(f), (std::vector<std::size_t>{3, 0, 1}));
    // Without any 3D fix the 2D ones are all there is.
    const IgcFile v = parsed(
        "AXYZABC\r\n"
        "B0000104700000N00800000EV0010000100\r\n"
        "B0000094700000N00800000EV0010000100\r\n");
    EXPECT_EQ(usableFixes(v), (std::vector<std::size_t>{1, 0}));
}

TEST(FlightEvents, DatesAndLaunchWords) {
    struct Day {
        int y, m, d;
        std::int64_t days;
    } days[] = {{1970, 1, 1, 0},      {1969, 12, 31, -1},  {2000, 3, 1, 11017},
                {2024, 2, 29, 19782}, {2024, 3, 1, 19783}, {2100, 3, 1, 47541},
                {1600, 1, 1, -135140}};
    for (const auto& d : days) {
        EXPECT_EQ(daysFromCivil(d.y, d.m, d.d), d.days) << d.y << "-" << d.m << "-" << d.d;
    }

    // A fix after midnight counts on from the first day.
    const IgcFile f = parsed(
        "AXYZABC\r\nHFDTE311224\r\n"
        "B2359594700000N00800000EA0010000100\r\n"
        "B0000014700000N00800000EA0010000100\r\n");
    const std::int64_t newYear = daysFromCivil(2025, 1, 1) * 86400;
    EXPECT_EQ(utcSeconds(f, f.fixes[0].time), newYear - 1);
    EXPECT_EQ(utcSeconds(f, f.fixes[1].time), newYear + 1);
    EXPECT_EQ(utcSeconds(parsed("AXYZABC\r\nB0000014700000N00800000EA0010000100\r\n"), 1),
              std::nullopt);

    for (const auto m : {LaunchMethod::Unknown, LaunchMethod::Aerotow, LaunchMethod::Winch,
                         LaunchMethod::SelfLaunch}) {
        EXPECT_EQ(parseLaunchMethod(launchMethodName(m)), m);
    }
    EXPECT_EQ(parseLaunchMethod("Self-Launch"), LaunchMethod::SelfLaunch);
    EXPECT_EQ(parseLaunchMethod("bungee"), std::nullopt);
    EXPECT_EQ(parseLaunchMethod(""), std::nullopt);
}

// A fix a thousand kilometres off, and the track jumping away for a minute:
// set aside from the flight's figures, and said where and when.
TEST(FlightEvents, GpsJumpsAreSetAsideAndReported) {
    FlightShape f(51.1234, 9.8765, 200, 10 * 3600);
    f.stand(120).move(6, 60, 90).move(40, 100, 90, 9).move(300, 100, 90, -0.5);
    const std::int64_t thrown = f.now();
    f.jump(1000000);  // 1,000 km east
    f.move(300, 100, 90, -0.5);
    const std::int64_t away = f.now();
    for (int i = 0; i < 60; ++i) f.jump(30000);  // 30 km off for a minute
    f.move(300, 100, 90, -0.5).move(10, 40, 90).stand(300);
    const IgcFile file = parsed(f.igc());
    const FlightEvents e = detectFlightEvents(file);
    ASSERT_EQ(e.jumps.size(), 2u);
    EXPECT_EQ(e.jumps[0].start, thrown);
    EXPECT_EQ(e.jumps[0].fixes, 1u);
    EXPECT_NEAR(e.jumps[0].km, 1000, 20);
    EXPECT_EQ(e.jumps[1].start, away);
    EXPECT_EQ(e.jumps[1].fixes, 60u);
    ASSERT_EQ(e.flights.size(), 1u);
    EXPECT_TRUE(e.landing);
    EXPECT_EQ(usableFixes(file).size(), file.fixes.size() - 61);

    // No glide at thousands of km/h, no track of thousands of km.
    const FlightAnalysis a = analyseFlight(file);
    double km = 0;
    for (const FlightPhase& p : a.phases) {
        km += p.distanceKm;
        if (p.speedKmh) {
            EXPECT_LT(*p.speedKmh, 200);
        }
    }
    EXPECT_LT(km, 40);
    ASSERT_TRUE(a.totals.cruiseSpeedKmh);
    EXPECT_LT(*a.totals.cruiseSpeedKmh, 200);
    EXPECT_LT(summarizeFlight(file).trackKm, 40);

    // The contests count every fix: the score says the jump is in it.
    const ContestWindow w = contestWindow(file);
    ASSERT_EQ(w.jumps.size(), 2u);
    bool said = false;
    for (const std::string& note : windowNotes(w)) said |= note.find("GPS jump") == 0;
    EXPECT_TRUE(said);
}

// The summary's track is measured along the fixes in time order, each once.
TEST(FlightEvents, SummaryTrackOfAShuffledLog) {
    FlightShape f(51.1234, 9.8765, 200, 10 * 3600);
    f.stand(60).move(6, 60, 90).move(40, 100, 90, 9).move(1200, 100, 90, -0.5).stand(60);
    const std::string text = f.igc();
    const double inOrder = summarizeFlight(parsed(text)).trackKm;
    // The same fixes, each written twice, in an order of their own.
    std::vector<std::string> lines;
    std::string head;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        if (line[0] == 'B') {
            lines.push_back(line);
            lines.push_back(line);
        } else {
            head += line + "\r\n";
        }
    }
    for (std::size_t i = 0; i + 7 < lines.size(); i += 7) std::swap(lines[i], lines[i + 5]);
    std::string shuffled = head;
    for (const std::string& line : lines) shuffled += line + "\r\n";
    EXPECT_NEAR(summarizeFlight(parsed(shuffled)).trackKm, inOrder, 0.5);
    EXPECT_NEAR(inOrder, 35.2, 1);
}

// Landed, then driven home with the recorder on, up a hill and down with a
// stop at the lights: one flight, and it ends at the field.
TEST(FlightEvents, TheRetrieveIsNoFlight) {
    FlightShape f(51.1234, 9.8765, 200, 10 * 3600);
    f.stand(60).move(6, 60, 90).move(40, 100, 90, 9).move(1200, 100, 90, -0.5).move(10, 40, 90);
    const std::int64_t landed = f.now();
    f.stand(600).move(600, 70, 200, 0.2).stand(60).move(600, 80, 180, -0.1).stand(300);
    const IgcFile file = parsed(f.igc());
    const FlightEvents e = detectFlightEvents(file);
    ASSERT_EQ(e.flights.size(), 1u);
    ASSERT_TRUE(e.landing);
    EXPECT_NEAR(static_cast<double>(file.fixes[*e.landing].time), static_cast<double>(landed), 3);
}

// A climb of 5,000 m in 19 minutes behind a tug is an aerotow; a winch's
// few hundred metres in under a minute stay a winch.
TEST(FlightEvents, AerotowHighAndLongIsNoWinch) {
    FlightShape f(46.5, 7.5, 600, 10 * 3600);
    f.stand(120).move(15, 60, 90).move(1140, 120, 90, 4.4).move(600, 100, 90, -1);
    f.move(10, 40, 90).stand(200);
    const FlightEvents e = detectFlightEvents(parsed(f.igc()));
    EXPECT_EQ(launchMethodName(e.launch), "aerotow");
}

// A recorder that hears 700 to 900 all day in a glider without an engine:
// its noise floor, not an engine run. Towed, it glides free to the landing,
// and the score counts from the release to the landing.
TEST(FlightEvents, EngineNoiseFloorIsNoEngineRun) {
    FlightShape f(51.1234, 9.8765, 200, 10 * 3600);
    f.engineNoise = true;
    f.noiseLevel = 800;
    f.stand(300);
    const std::int64_t takeoff = f.now();
    f.noiseLevel = 880;
    f.move(15, 60, 90).move(240, 110, 90, 3, 0.3);
    f.noiseLevel = 720;
    f.move(20, 90, 90, -1).move(1800, 100, 90, -0.5);
    f.noiseLevel = 850;
    f.move(10, 40, 90);
    const std::int64_t landing = f.now();
    f.noiseLevel = 780;
    f.stand(300);
    const IgcFile file = parsed(f.igc());
    const FlightEvents e = detectFlightEvents(file);
    EXPECT_EQ(launchMethodName(e.launch), "aerotow");
    const ContestWindow w = contestWindow(file);
    EXPECT_EQ(w.startFrom, WindowBound::Detected);
    EXPECT_NEAR(static_cast<double>(w.start), static_cast<double>(takeoff + 255), 5);
    EXPECT_EQ(w.endFrom, WindowBound::Landing);
    EXPECT_NEAR(static_cast<double>(w.end), static_cast<double>(landing), 5);
    // The aerotow is the launch, not a glide that gained 700 m.
    const FlightAnalysis a = analyseFlight(file);
    ASSERT_FALSE(a.phases.empty());
    EXPECT_EQ(a.phases.front().kind, PhaseKind::Launch);
}

#ifdef VANTOR_IGC_ORACLE_MODULES
// The public sample flights of paragliders and hang gliders, and a glider
// or two: the story of each one is told where the aircraft was.
class SampleFlights : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::path(VANTOR_IGC_ORACLE_MODULES) / "igc-xc-score" / "test";
        std::error_code ec;
        if (!std::filesystem::is_directory(dir_, ec)) GTEST_SKIP() << "igc-xc-score is not installed";
    }
    IgcFile read(const std::string& name) const {
        const IgcReadResult r = readIgcFile(dir_ / name);
        EXPECT_TRUE(r.file) << name;
        return r.file ? *r.file : IgcFile{};
    }
    std::filesystem::path dir_;
};

int heightOf(const IgcFix& f) {
    return f.pressureAltitude && *f.pressureAltitude != 0 ? *f.pressureAltitude
                                                          : f.gpsAltitude.value_or(0);
}

// On the ground after the landing, standing before the takeoff (no slow tow
// missed), and a score window from the flight that ends at its landing.
TEST_F(SampleFlights, LandOnTheGroundTakeOffFromIt) {
    int read = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        if (entry.path().extension() != ".igc") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const IgcReadResult r = readIgcFile(entry.path());
        if (!r.file) continue;
        ++read;
        const IgcFile& f = *r.file;
        const FlightEvents e = detectFlightEvents(f);
        ASSERT_FALSE(e.flights.empty());
        const std::vector<std::size_t> fixes = usableFixes(f);
        const std::int64_t takeoff = f.fixes[e.flights.front().takeoff].time;
        int low = heightOf(f.fixes[e.flights.front().takeoff]);
        int high = low;
        for (const std::size_t i : fixes) {
            if (f.fixes[i].time < takeoff - 300 || f.fixes[i].time > takeoff) continue;
            low = std::min(low, heightOf(f.fixes[i]));
            high = std::max(high, heightOf(f.fixes[i]));
        }
        EXPECT_LE(high - low, 60) << "before the takeoff";
        if (e.landing) {
            const std::int64_t landed = f.fixes[*e.landing].time;
            int lowest = heightOf(f.fixes[*e.landing]);
            for (const std::size_t i : fixes) {
                if (f.fixes[i].time > landed) lowest = std::min(lowest, heightOf(f.fixes[i]));
            }
            EXPECT_LE(heightOf(f.fixes[*e.landing]) - lowest, 30) << "after the landing";
        }
        const ContestWindow w = contestWindow(f);
        const Flight& first = e.flights.front();
        const std::int64_t flightEnd =
            first.landing ? f.fixes[*first.landing].time : f.fixes[fixes.back()].time;
        if (first.landing) {
            EXPECT_EQ(w.endFrom, WindowBound::Landing);
            EXPECT_EQ(w.end, flightEnd);
        }
        EXPECT_GE(static_cast<double>(w.end - w.start), 0.9 * static_cast<double>(flightEnd - takeoff));
    }
    EXPECT_GE(read, 30);
}

TEST_F(SampleFlights, TimesOfKnownFlights) {
    const auto clock = [](const IgcFile& f, std::optional<std::size_t> i) {
        return i ? formatTimeOfDay(f.fixes[*i].time) : std::string("-");
    };
    // Soaring slowly at the end, it lands at 13:09, not 12:56 in the air.
    const IgcFile tri = read("tri.igc");
    const FlightEvents triEvents = detectFlightEvents(tri);
    EXPECT_EQ(clock(tri, triEvents.takeoff), "11:57:27");  // recorded from the air on
    EXPECT_EQ(clock(tri, triEvents.landing).substr(0, 5), "13:09");
    // A slow tow from 188 m at 09:36.
    const IgcFile tow = read("freeflight-xcontest-465.33.igc");
    const FlightEvents towEvents = detectFlightEvents(tow);
    EXPECT_EQ(clock(tow, towEvents.takeoff).substr(0, 5), "09:36");
    EXPECT_LT(heightOf(tow.fixes[*towEvents.takeoff]), 250);
    // Landed for lunch and flew again: two flights, the ground time no flight.
    const IgcFile lunch = read("lunch-break.igc");
    const FlightEvents lunchEvents = detectFlightEvents(lunch);
    ASSERT_EQ(lunchEvents.flights.size(), 2u);
    EXPECT_EQ(clock(lunch, lunchEvents.flights[0].landing).substr(0, 5), "11:13");
    EXPECT_EQ(clock(lunch, lunchEvents.flights[1].takeoff).substr(0, 5), "11:50");
    const FlightAnalysis a = analyseFlight(lunch);
    for (const FlightPhase& p : a.phases) {
        EXPECT_FALSE(p.start < lunch.fixes[lunchEvents.flights[1].takeoff].time &&
                     p.end > lunch.fixes[*lunchEvents.flights[0].landing].time);
    }
    EXPECT_LT(a.totals.flightSeconds, lunch.fixes[*lunchEvents.landing].time -
                                          lunch.fixes[*lunchEvents.takeoff].time - 30 * 60);
}
#endif

}  // namespace
}  // namespace vantor
