// vantorctl score, as a pilot or a script runs it: a worked track of the
// contests' rules, written as a recorder writes it, scored to the hundredth.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "CliRun.h"
#include "FlightShapes.h"

namespace {

namespace fs = std::filesystem;

using vantor::test::Outcome;

Outcome score(const std::string& args) {
    return vantor::test::runShell(
        std::string(VANTORCTL_PATH) + " score " + args,
        fs::path(::testing::TempDir()) / ("score-stderr-" + std::to_string(::getpid())));
}

// On tow from 09:58, released at 10:05, a fix the receiver marked invalid at
// 11:00 (far off the course), landed at 13:20, retrieved until 14:10.
std::string workedTrack() {
    const std::string path = ::testing::TempDir() + "worked-track.igc";
    std::ofstream(path, std::ios::binary) << "AXXXABC\r\n"
                                             "HFDTEDATE:140726,01\r\n"
                                             "B0958004957600N00959400EA0070000720\r\n"
                                             "B1005005000240N01000360EA0095000970\r\n"
                                             "B1035005024000N01000600EA0180001820\r\n"
                                             "B1100005112000N01030000EV0150001520\r\n"
                                             "B1120005012000N01042000EA0190001920\r\n"
                                             "B1200005000360N01000120EA0090000920\r\n"
                                             "B1240004942000N00936000EA0170001720\r\n"
                                             "B1320004930000N00912000EA0060000620\r\n"
                                             "B1410004924000N00900000EA0025000270\r\n";
    return path;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(VantorctlScore, EveryRuleSetOfAWorkedTrack) {
    const std::string file = workedTrack();
    const Outcome r = score(file + " --release 10:05:00 --landing 13:20:00");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "scoring 10:05:00 (as given) to 13:20:00 (as given), 6 fixes\n"))
        << r.out;
    EXPECT_TRUE(contains(r.out,
                         "olc-classic: 233.11 km, 233.11 points at index 100; start "
                         "10:05:00 50.00400N 10.00600E, turnpoint 10:35:00"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "olc-fai: 151.94 km, 45.58 points at index 100;")) << r.out;
    EXPECT_TRUE(contains(r.out, "olc-plus: 233.11 km, 278.69 points at index 100;")) << r.out;
    EXPECT_TRUE(contains(r.out,
                         "weglide-free: 233.55 km, 279.22 points at index 100 (bonus 45.67 "
                         "from fai);"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "xcontest (closed-fai): 151.88 km, 243.01 points;")) << r.out;
    // The invalid fix, the tow and the retrieve are never part of a course.
    for (const char* never : {"11:00:00", "09:58:00", "14:10:00"}) {
        EXPECT_FALSE(contains(r.out, never)) << never;
    }
}

TEST(VantorctlScore, JsonForScripts) {
    if (std::system("python3 -c '' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const std::string file = workedTrack();
    const std::string json = ::testing::TempDir() + "worked-track.json";
    const Outcome r = score(file + " --index 110 --rules olc-plus --release 10:05:00 --landing " +
                            "13:20:00 --json > " + json);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The keys a script reads, and the fixes used in time order.
    const Outcome check = vantor::test::runShell(
        "python3 -c 'import json,sys; a = json.load(open(sys.argv[1])); r = a[0]; "
        "t = [c[\"time\"] for c in r[\"course\"]]; "
        "print(len(a), r[\"rules\"], r[\"points\"], r[\"distance_km\"], r[\"index\"], "
        "r[\"optimal\"], r[\"release\"], r[\"landing\"], t == sorted(t), t[0], "
        "r[\"course\"][1][\"latitude\"])' " +
            json,
        fs::path(::testing::TempDir()) / "score-json-check");
    EXPECT_EQ(check.out,
              "1 olc-plus 253.35 233.11 110 True 2026-07-14T10:05:00Z 2026-07-14T13:20:00Z True "
              "2026-07-14T10:05:00Z 50.4\n")
        << check.err;

    const Outcome x = score(file + " --rules xcontest --release 10:05:00 --landing 13:20:00 " +
                            "--json > " + json);
    ASSERT_EQ(x.exitCode, 0) << x.err;
    const Outcome xc = vantor::test::runShell(
        "python3 -c 'import json,sys; r = json.load(open(sys.argv[1]))[0]; "
        "print(r[\"rules\"], r[\"type\"], r[\"points\"], r[\"index\"])' " +
            json,
        fs::path(::testing::TempDir()) / "score-json-check");
    EXPECT_EQ(xc.out, "xcontest closed-fai 243.01 None\n") << xc.err;
}

// A fix thrown a thousand kilometres off: the contests count it, and the
// score says it is there and when.
TEST(VantorctlScore, AGpsJumpIsSaid) {
    vantor::test::FlightShape f(51.1234, 9.8765, 200, 10 * 3600);
    f.stand(120).move(6, 60, 90).move(40, 100, 90, 9).move(20, 90, 90, -1);
    f.move(300, 100, 90, -0.5);
    f.jump(1000000);  // 10:08:06
    f.move(300, 100, 90, -0.5).move(10, 40, 90).stand(300);
    const std::string path = ::testing::TempDir() + "gps-jump.igc";
    std::ofstream(path, std::ios::binary) << f.igc();
    const Outcome r = score(path + " --rules olc-classic");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "\nGPS jump at 10:08:06: 1 fix 998.4 km off the track")) << r.out;
    // Release and landing within a minute of the flight's own: said once.
    EXPECT_FALSE(contains(r.out, "\nflight: ")) << r.out;

    if (std::system("python3 -c '' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const std::string json = ::testing::TempDir() + "gps-jump.json";
    ASSERT_EQ(score(path + " --rules olc-classic --json > " + json).exitCode, 0);
    const Outcome check = vantor::test::runShell(
        "python3 -c 'import json,sys; r = json.load(open(sys.argv[1]))[0]; "
        "j = r[\"gps_jumps\"]; print(r[\"flight_takeoff\"], r[\"flights\"], len(j), "
        "j[0][\"start\"], j[0][\"fixes\"])' " +
            json,
        fs::path(::testing::TempDir()) / "score-json-check");
    EXPECT_EQ(check.out, "2024-07-16T10:02:00Z 1 1 2024-07-16T10:08:06Z 1\n") << check.err;
}

TEST(VantorctlScore, WhatCannotBeScoredIsSaid) {
    const std::string file = workedTrack();
    const struct {
        std::string args;
        int exitCode;
    } cases[] = {
        {file + " --rules olc", 2},
        {file + " --index 20", 2},
        {file + " --index 1e2", 2},
        {file + " --release 25:00:00", 2},
        {file + " --release 10:05", 2},
        {"", 2},
        {::testing::TempDir() + "no-such-flight.igc", 2},
        // A window after the last fix holds nothing to score.
        {file + " --release 15:00:00 --landing 16:00:00", 1},
    };
    for (const auto& c : cases) {
        const Outcome r = score(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.out << r.err;
        if (c.exitCode == 1) {
            EXPECT_TRUE(contains(r.err, "nothing to score")) << r.err;
        }
    }
}

// A value that an option cannot take is named with its option in one line,
// instead of the whole usage.
TEST(VantorctlScore, ABadOptionValueIsNamedInOneLine) {
    const std::string file = workedTrack();
    const std::string ctl = std::string(VANTORCTL_PATH) + " ";
    const struct {
        std::string args;
        std::string said;
    } cases[] = {
        {"score --index 0 " + file, "--index 0: the index is a whole number from 50 to 200"},
        {"score " + file + " --rules foo",
         "--rules foo: no rule set; give olc-classic, olc-fai, olc-plus, weglide-free, xcontest "
         "or all"},
        {"score " + file + " --release 25:00:00",
         "--release 25:00:00: no time of day; give HH:MM:SS (UTC)"},
        {"flight " + file + " --task --start circle", "--start circle: give line or cylinder"},
    };
    for (const auto& c : cases) {
        const Outcome r = vantor::test::runShell(
            ctl + c.args, fs::path(::testing::TempDir()) / "option-value-stderr");
        EXPECT_EQ(r.exitCode, 2) << c.args;
        EXPECT_EQ(r.err, "vantorctl: " + c.said + "\n") << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

}  // namespace
