// Takeoff, landing and launch found in made-up flights shaped as real ones:
// GPS noise on the ground, gaps, repeated fixes, each kind of launch.

#include <gtest/gtest.h>

#include <string>

#include "FlightShapes.h"
#include "flight/FlightEvents.h"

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

}  // namespace
}  // namespace vantor
