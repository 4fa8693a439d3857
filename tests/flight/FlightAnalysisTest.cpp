// The flight's phases and figures, on made-up tracks with known answers and
// on real logs of other recorders (where installed).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "FlightShapes.h"
#include "flight/FlightAnalysis.h"

namespace vantor {
namespace {

using test::FlightShape;
using test::Launch;

IgcFile parsed(const std::string& text) {
    auto r = parseIgc(text);
    EXPECT_TRUE(r.file) << r.error;
    return r.file ? *r.file : IgcFile{};
}

std::string kinds(const FlightAnalysis& a) {
    std::string k;
    for (const FlightPhase& p : a.phases)
        k += std::string(k.empty() ? "" : " ") + std::string(phaseKindName(p.kind));
    return k;
}

int heightAt(const FlightAnalysis& a, const IgcFile& f, std::size_t fileIndex) {
    for (std::size_t k = 0; k < a.fixes.size(); ++k) {
        if (f.fixes[a.fixes[k]].time == f.fixes[fileIndex].time) return a.heights[k];
    }
    ADD_FAILURE() << "not a usable fix";
    return 0;
}

// What holds for every flight: the phases join from takeoff to landing, and
// their times and heights add up to the flight's.
void expectPhasesAddUp(const IgcFile& f, const FlightAnalysis& a) {
    if (!a.events.takeoff) {
        EXPECT_TRUE(a.phases.empty());
        return;
    }
    ASSERT_FALSE(a.phases.empty());
    const std::size_t end = a.events.landing ? *a.events.landing : a.fixes.back();
    EXPECT_EQ(a.phases.front().first, *a.events.takeoff);
    EXPECT_EQ(a.phases.back().last, end);
    std::int64_t seconds = 0;
    int height = 0;
    std::int64_t circling = 0;
    // The phases of each flight join; between two flights lies the ground.
    std::int64_t flown = 0;
    int climbed = 0;
    std::size_t flight = 0;
    const auto flightEnd = [&](std::size_t k) {
        const Flight& fl = a.events.flights[k];
        return fl.landing ? *fl.landing : a.fixes.back();
    };
    for (std::size_t k = 0; k < a.events.flights.size(); ++k) {
        flown += f.fixes[flightEnd(k)].time - f.fixes[a.events.flights[k].takeoff].time;
        climbed += heightAt(a, f, flightEnd(k)) - heightAt(a, f, a.events.flights[k].takeoff);
    }
    for (std::size_t i = 0; i < a.phases.size(); ++i) {
        const FlightPhase& p = a.phases[i];
        SCOPED_TRACE("phase " + std::to_string(i));
        EXPECT_LT(p.start, p.end);
        EXPECT_EQ(p.start, f.fixes[p.first].time);
        EXPECT_EQ(p.end, f.fixes[p.last].time);
        EXPECT_GE(p.distanceKm, 0);
        const bool nextFlight = i > 0 && a.phases[i - 1].last == flightEnd(flight) &&
                                flight + 1 < a.events.flights.size();
        if (nextFlight) {
            ++flight;
            EXPECT_EQ(p.first, a.events.flights[flight].takeoff);
        } else if (i > 0) {
            EXPECT_EQ(p.first, a.phases[i - 1].last);
            EXPECT_NE(p.kind, a.phases[i - 1].kind);
        }
        EXPECT_EQ(p.kind == PhaseKind::Launch, i == 0 && a.release.has_value());
        EXPECT_EQ(p.heightChange, heightAt(a, f, p.last) - heightAt(a, f, p.first));
        if (p.kind == PhaseKind::Thermal) {
            circling += p.duration();
            ASSERT_TRUE(p.averageClimb && p.turn);
            EXPECT_DOUBLE_EQ(*p.averageClimb, static_cast<double>(p.heightChange) /
                                                  static_cast<double>(p.duration()));
        }
        if (p.glideRatio) {
            EXPECT_GT(*p.glideRatio, 0);
        }
        seconds += p.duration();
        height += p.heightChange;
    }
    EXPECT_EQ(flight + 1, a.events.flights.size());
    EXPECT_EQ(seconds, flown);
    EXPECT_EQ(seconds, a.totals.flightSeconds);
    EXPECT_EQ(height, climbed);
    EXPECT_EQ(circling, a.totals.circlingSeconds);
}

// A flight with no launch to speak of (level from the first moment, so no
// release), gliding north, then `middle`, then gliding on and landing.
struct Framed {
    std::string igc;
    std::int64_t from = 0;  // when `middle` began and ended
    std::int64_t to = 0;
};

Framed framed(const std::function<void(FlightShape&)>& middle, std::int64_t start = 10 * 3600,
              double jitter = 0) {
    FlightShape f(51.1234, 9.8765, 1500, start);
    f.flightJitter = jitter;
    f.stand(120).move(200, 100, 0, -1);
    Framed out;
    out.from = f.now();
    middle(f);
    out.to = f.now();
    f.carryOn(200, 100, -1).move(15, 70, 0, -0.5).move(10, 40, 0).stand(200);
    out.igc = f.igc();
    return out;
}

const FlightPhase* onlyThermal(const FlightAnalysis& a) {
    const FlightPhase* found = nullptr;
    for (const FlightPhase& p : a.phases) {
        if (p.kind != PhaseKind::Thermal) continue;
        EXPECT_EQ(found, nullptr) << "more than one thermal";
        found = &p;
    }
    return found;
}

TEST(FlightAnalysis, CirclingAndCruiseInMadeUpTracks) {
    struct Case {
        const char* name;
        std::function<void(FlightShape&)> middle;
        const char* kinds;
        // The thermal, when there is one: from the middle's start to its end.
        int gained = 0;
        TurnDirection turn = TurnDirection::Right;
        bool stillCentre = false;  // circling on one spot all along
    } cases[] = {
        {"five turns right", [](FlightShape& f) { f.carryOn(100, 90, 2, 18); },
         "glide thermal glide", 200, TurnDirection::Right, true},
        {"three slow turns left", [](FlightShape& f) { f.carryOn(90, 85, 1.5, -12); },
         "glide thermal glide", 135, TurnDirection::Left, true},
        {"an S-turn: 270 degrees left, 270 right",
         [](FlightShape& f) { f.carryOn(15, 90, -1, -18).carryOn(15, 90, -1, 18); }, "glide"},
        {"a slow full turn, 400 degrees in 80 s", [](FlightShape& f) { f.carryOn(80, 100, -1, 5); },
         "glide"},
        {"a thermal with 10 s straight in it",
         [](FlightShape& f) {
             f.carryOn(60, 90, 2, 18).carryOn(10, 100, 0).carryOn(60, 90, 2, 18);
         },
         "glide thermal glide", 240, TurnDirection::Right},
        {"turning the other way after 10 s straight",
         [](FlightShape& f) {
             f.carryOn(60, 90, 2, 18).carryOn(10, 100, 0).carryOn(60, 90, 2, -18);
         },
         "glide thermal glide", 240, TurnDirection::Mixed},
        {"two thermals 40 s apart",
         [](FlightShape& f) {
             f.carryOn(60, 90, 2, 18).carryOn(40, 100, -1).carryOn(60, 90, 2, 18);
         },
         "glide thermal glide thermal glide"},
    };
    // Clean, and with a GPS's few metres of noise on every fix.
    for (const auto& [c, jitter] : [&] {
             std::vector<std::pair<const Case&, double>> both;
             for (const Case& c : cases) {
                 both.emplace_back(c, 0);
                 both.emplace_back(c, 3);
             }
             return both;
         }()) {
        SCOPED_TRACE(std::string(c.name) + ", noise " + std::to_string(jitter) + " m");
        const Framed fr = framed(c.middle, 10 * 3600, jitter);
        const IgcFile f = parsed(fr.igc);
        const FlightAnalysis a = analyseFlight(f);
        ASSERT_TRUE(a.events.takeoff && a.events.landing);
        EXPECT_FALSE(a.release);
        EXPECT_EQ(kinds(a), c.kinds);
        expectPhasesAddUp(f, a);
        if (c.gained == 0) continue;
        const FlightPhase* th = onlyThermal(a);
        ASSERT_NE(th, nullptr);
        EXPECT_NEAR(static_cast<double>(th->start), static_cast<double>(fr.from), 3);
        EXPECT_NEAR(static_cast<double>(th->end), static_cast<double>(fr.to), 3);
        EXPECT_NEAR(th->heightChange, c.gained, 6);
        EXPECT_NEAR(*th->averageClimb, c.gained / static_cast<double>(fr.to - fr.from), 0.1);
        EXPECT_EQ(turnDirectionName(*th->turn), turnDirectionName(c.turn));
        // No wind: the circles stay where they are.
        if (!c.stillCentre) continue;
        ASSERT_TRUE(th->drift);
        EXPECT_LT(th->drift->speedKmh, 2);
    }
}

TEST(FlightAnalysis, ThermalDriftShowsTheWind) {
    for (const double towards : {90.0, 225.0}) {
        SCOPED_TRACE(towards);
        const Framed fr = framed([&](FlightShape& f) {
            f.windKmh = 20;
            f.windTowards = towards;
            f.carryOn(120, 90, 2, -18);
            f.windKmh = 0;
        });
        const IgcFile f = parsed(fr.igc);
        const FlightAnalysis a = analyseFlight(f);
        const FlightPhase* th = onlyThermal(a);
        ASSERT_NE(th, nullptr);
        ASSERT_TRUE(th->drift);
        EXPECT_NEAR(th->drift->speedKmh, 20, 1);
        EXPECT_NEAR(th->drift->towardsDegrees, towards, 3);
        EXPECT_EQ(*th->turn, TurnDirection::Left);
    }
}

TEST(FlightAnalysis, GlideFiguresAndTotals) {
    // Between two thermals 100 km/h losing 1 m/s: 27.8 to one.
    const Framed fr = framed([](FlightShape& f) {
        f.carryOn(100, 90, 2, 18).carryOn(300, 100, -1).carryOn(100, 90, 2, 18);
    });
    const IgcFile f = parsed(fr.igc);
    const FlightAnalysis a = analyseFlight(f);
    ASSERT_EQ(kinds(a), "glide thermal glide thermal glide");
    const FlightPhase& glide = a.phases[2];
    ASSERT_TRUE(glide.speedKmh && glide.glideRatio);
    EXPECT_NEAR(*glide.speedKmh, 100, 1);
    // A thermal's ends are found to a second or two.
    EXPECT_NEAR(*glide.glideRatio, 100 / 3.6, 1);
    EXPECT_NEAR(glide.distanceKm, 100 / 3.6 * static_cast<double>(glide.duration()) / 1000, 0.05);
    EXPECT_FALSE(glide.averageClimb);
    EXPECT_FALSE(a.phases[1].glideRatio);

    const FlightTotals& t = a.totals;
    EXPECT_EQ(t.freeSeconds, t.flightSeconds);
    EXPECT_NEAR(t.circlingPercent,
                100.0 * static_cast<double>(a.phases[1].duration() + a.phases[3].duration()) /
                    static_cast<double>(t.flightSeconds),
                1e-9);
    ASSERT_TRUE(t.averageClimb && t.cruiseSpeedKmh && t.cruiseGlideRatio && t.bestClimb);
    EXPECT_NEAR(*t.averageClimb, 2, 0.1);
    EXPECT_EQ(t.heightGainedCircling, a.phases[1].heightChange + a.phases[3].heightChange);
    EXPECT_EQ(t.heightLostCircling, 0);
    // The takeoff and landing rolls slow the first and last glides a little.
    EXPECT_NEAR(*t.cruiseSpeedKmh, 100, 3);
    EXPECT_NEAR(*t.cruiseGlideRatio, 100 / 3.6, 1);
    EXPECT_NEAR(t.bestClimb->climb, 2, 0.05);
    EXPECT_EQ(t.bestClimb->end - t.bestClimb->start, 30);
    EXPECT_GE(t.bestClimb->start, fr.from - 1);
    EXPECT_LE(t.bestClimb->end, fr.to + 1);
}

// What a pilot reads: a level glide has no glide ratio (not thousands to
// one), circling down fast is a spiral descent and no thermal, the best
// climb of a flight that only sank is none, a drift is 0 to 359 degrees.
TEST(FlightAnalysis, FiguresAPilotReads) {
    const Framed level = framed([](FlightShape& f) {
        f.carryOn(100, 90, 2, 18).carryOn(300, 100, -0.01).carryOn(100, 90, 2, 18);
    });
    FlightAnalysis a = analyseFlight(parsed(level.igc));
    ASSERT_EQ(kinds(a), "glide thermal glide thermal glide");
    EXPECT_FALSE(a.phases[2].glideRatio);
    EXPECT_TRUE(a.phases[0].glideRatio);

    const Framed spiral = framed([](FlightShape& f) { f.carryOn(60, 90, -8, 24); });
    a = analyseFlight(parsed(spiral.igc));
    EXPECT_EQ(kinds(a), "glide");
    EXPECT_FALSE(a.totals.bestClimb);  // it only ever sank

    const Framed north = framed([](FlightShape& f) {
        f.windKmh = 20;
        f.windTowards = 359.8;
        f.carryOn(120, 90, 2, -18);
        f.windKmh = 0;
    });
    a = analyseFlight(parsed(north.igc));
    const FlightPhase* th = onlyThermal(a);
    ASSERT_TRUE(th && th->drift);
    EXPECT_GE(th->drift->towardsDegrees, 0);
    EXPECT_LT(th->drift->towardsDegrees, 360);
    EXPECT_EQ(th->drift->towardsDegrees, std::round(th->drift->towardsDegrees));
}

TEST(FlightAnalysis, CirclingInSinkIsHeightLostCircling) {
    const Framed fr = framed([](FlightShape& f) {
        f.carryOn(60, 90, -1.5, 18).carryOn(60, 100, -1).carryOn(60, 90, 2.5, 18);
    });
    const IgcFile f = parsed(fr.igc);
    const FlightAnalysis a = analyseFlight(f);
    ASSERT_EQ(kinds(a), "glide thermal glide thermal glide");
    EXPECT_NEAR(a.totals.heightLostCircling, 90, 6);
    EXPECT_NEAR(a.totals.heightGainedCircling, 150, 6);
    ASSERT_TRUE(a.totals.averageClimb);
    EXPECT_NEAR(*a.totals.averageClimb, 60.0 / 120, 0.1);
}

TEST(FlightAnalysis, ReleaseAtTheTopOfTheLaunch) {
    // 2 s fixes from the takeoff. The top-of-launch rule's worked example: the
    // fix at 22 s is the first that no fix of the next 10 s climbs above.
    struct Top {
        const char* name;
        std::vector<int> altitudes;
        std::int64_t at;  // s after the takeoff
        int height;
    } tops[] = {
        {"aerotow, the worked example",
         {300, 318, 338, 360, 384, 410, 436, 460, 480, 494, 502, 506, 505, 503, 501, 499, 497, 495},
         22,
         506},
        // Level for a while at the top: the last of the level fixes, since
        // the fix after each earlier one is not lower.
        {"level at the top",
         {300, 340, 380, 420, 450, 470, 470, 470, 468, 466, 464, 462, 460},
         14,
         470},
        // A dip of a few seconds on the way up is no top: the climb goes on
        // within 10 s.
        {"a dip on the way up",
         {300, 340, 380, 420, 418, 416, 414, 430, 460, 480, 478, 476, 474, 472, 470},
         18,
         480},
    };
    for (const Top& c : tops) {
        SCOPED_TRACE(c.name);
        FlightShape f(51.1234, 9.8765, 300, 10 * 3600, 2);
        f.stand(120);
        const std::int64_t takeoff = f.now();
        f.through(100, 90, c.altitudes);
        f.carryOn(300, 95, -1).move(16, 70, 90, -0.5).move(10, 40, 90).stand(200);
        const IgcFile file = parsed(f.igc());
        const FlightAnalysis a = analyseFlight(file);
        ASSERT_TRUE(a.events.takeoff && a.release);
        // The logbook's takeoff may come a fix or two early: its speed is
        // measured over 5 s.
        const std::int64_t takeoffTime = file.fixes[*a.events.takeoff].time;
        EXPECT_NEAR(static_cast<double>(takeoffTime), static_cast<double>(takeoff), 5);
        EXPECT_EQ(file.fixes[*a.release].time, takeoff + c.at);
        EXPECT_EQ(heightAt(a, file, *a.release), c.height);
        ASSERT_FALSE(a.phases.empty());
        EXPECT_EQ(a.phases[0].kind, PhaseKind::Launch);
        EXPECT_EQ(a.phases[0].heightChange, c.height - 300);
        EXPECT_EQ(a.totals.freeSeconds, a.totals.flightSeconds - (takeoff + c.at - takeoffTime));
        expectPhasesAddUp(file, a);
    }
    struct Case {
        const char* name;
        Launch launch;
        std::int64_t releaseAfter;  // s after the takeoff
        int interval;
    } cases[] = {
        // 6 s roll, 40 s climbing at 9 m/s: the top is the fix after them.
        {"winch", Launch::Winch, 46, 1},
        {"winch, 2 s fixes", Launch::Winch, 46, 2},
        // 15 s roll, 240 s of tow: the top likewise.
        {"aerotow", Launch::Aerotow, 255, 1},
        // The engine runs from the roll for 255 s: the first quiet fix.
        {"self-launch", Launch::SelfLaunch, 255, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shaped = test::localFlight(c.launch, 10 * 3600, c.interval);
        const IgcFile f = parsed(shaped.igc);
        const FlightAnalysis a = analyseFlight(f);
        ASSERT_TRUE(a.events.takeoff && a.release);
        EXPECT_EQ(f.fixes[*a.release].time, shaped.takeoff + c.releaseAfter);
        ASSERT_FALSE(a.phases.empty());
        EXPECT_EQ(a.phases[0].kind, PhaseKind::Launch);
        EXPECT_EQ(a.phases[0].last, *a.release);
        expectPhasesAddUp(f, a);
    }
}

TEST(FlightAnalysis, NoReleaseWhereNoneShows) {
    // Off a slope into a thermal: no launch phase, circling from the start.
    const auto bungee = test::localFlight(Launch::Bungee);
    IgcFile f = parsed(bungee.igc);
    FlightAnalysis a = analyseFlight(f);
    EXPECT_FALSE(a.release);
    ASSERT_FALSE(a.phases.empty());
    EXPECT_NE(a.phases[0].kind, PhaseKind::Launch);
    expectPhasesAddUp(f, a);

    // A tow that turned too much to be guessed one: none, unless the pilot
    // says it was an aerotow.
    FlightShape tow(51.1234, 9.8765, 200, 10 * 3600);
    tow.stand(120).move(15, 60, 90).move(240, 110, 90, 3, 3).move(300, 100, 90, -1);
    tow.move(10, 40, 90).stand(200);
    f = parsed(tow.igc());
    a = analyseFlight(f);
    EXPECT_EQ(a.events.launch, LaunchMethod::Unknown);
    EXPECT_FALSE(a.release);
    a = analyseFlight(f, LaunchMethod::Aerotow);
    EXPECT_EQ(a.events.launch, LaunchMethod::Aerotow);
    ASSERT_TRUE(a.release);
    EXPECT_EQ(f.fixes[*a.release].time, 10 * 3600 + 120 + 255);
    expectPhasesAddUp(f, a);

    // A motor glider that flew on its engine to the landing: no engine stop.
    FlightShape motor(51.1234, 9.8765, 200, 10 * 3600);
    motor.engineNoise = true;
    motor.stand(120);
    motor.noiseLevel = 850;
    motor.move(15, 60, 90).move(240, 100, 90, 2.5).move(600, 150, 90).move(10, 40, 90);
    motor.stand(10);  // switched off as it stopped
    motor.noiseLevel = 20;
    motor.stand(200);
    f = parsed(motor.igc());
    a = analyseFlight(f);
    EXPECT_EQ(a.events.launch, LaunchMethod::SelfLaunch);
    EXPECT_FALSE(a.release);
    expectPhasesAddUp(f, a);

    // A winch cable that broke at 30 m: no top worth the name.
    FlightShape broken(51.1234, 9.8765, 200, 10 * 3600);
    broken.stand(120).move(6, 60, 90).move(4, 100, 90, 8).move(300, 100, 90, -0.1);
    broken.move(10, 40, 90).stand(200);
    f = parsed(broken.igc());
    a = analyseFlight(f);
    EXPECT_FALSE(a.release);
    expectPhasesAddUp(f, a);
}

TEST(FlightAnalysis, GapsAreReportedAndNotFlown) {
    std::int64_t gapStart = 0;
    std::int64_t gapEnd = 0;
    const auto glide = [&](bool silent) {
        return framed([&](FlightShape& f) {
            f.carryOn(100, 100, -1);
            gapStart = f.now() - 1;
            if (silent) f.gap(120, 5000);  // 5 km north unseen
            gapEnd = f.now();
            f.carryOn(100, 100, -1);
        });
    };
    const IgcFile recorded = parsed(glide(false).igc);
    const FlightAnalysis whole = analyseFlight(recorded);
    ASSERT_EQ(kinds(whole), "glide");
    EXPECT_TRUE(whole.gaps.empty());

    const IgcFile f = parsed(glide(true).igc);
    const FlightAnalysis a = analyseFlight(f);
    ASSERT_EQ(a.gaps.size(), 1u);
    EXPECT_EQ(a.gaps[0].start, gapStart);
    EXPECT_EQ(a.gaps[0].end, gapEnd);
    EXPECT_EQ(f.fixes[a.gaps[0].before].time, gapStart);
    EXPECT_EQ(f.fixes[a.gaps[0].after].time, gapEnd);
    ASSERT_EQ(kinds(a), "glide");
    // Only what was recorded counts: the same as without the silence, less
    // the one second's step that the silence took the place of.
    const FlightPhase& g = a.phases[0];
    EXPECT_EQ(g.duration(), whole.phases[0].duration() + 120);
    EXPECT_NEAR(g.distanceKm, whole.phases[0].distanceKm - 100 / 3.6 / 1000, 0.002);
    ASSERT_TRUE(g.speedKmh && g.glideRatio);
    EXPECT_NEAR(*g.speedKmh, *whole.phases[0].speedKmh, 0.1);
    EXPECT_NEAR(*g.glideRatio, *whole.phases[0].glideRatio, 0.1);
    expectPhasesAddUp(f, a);
}

TEST(FlightAnalysis, RepeatedFixesAndMidnightChangeNothing) {
    const auto thermal = [](FlightShape& f) { f.carryOn(100, 90, 2, 18); };
    const Framed plain = framed(thermal);
    const IgcFile reference = parsed(plain.igc);
    const FlightAnalysis expected = analyseFlight(reference);
    ASSERT_EQ(kinds(expected), "glide thermal glide");

    FlightShape twice(51.1234, 9.8765, 1500, 10 * 3600);
    twice.stand(120).move(200, 100, 0, -1);
    thermal(twice);
    twice.carryOn(200, 100, -1).move(15, 70, 0, -0.5).move(10, 40, 0).stand(200).doubleEveryFix();
    // Late in the day, so that the thermal runs over midnight UTC.
    const std::int64_t late = 86400 - 400;
    struct Case {
        const char* name;
        std::string igc;
        std::int64_t shift;
    } cases[] = {
        {"every fix twice", twice.igc(), 0},
        {"over midnight", framed(thermal, late).igc, late - 10 * 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IgcFile f = parsed(c.igc);
        const FlightAnalysis a = analyseFlight(f);
        EXPECT_EQ(kinds(a), kinds(expected));
        ASSERT_EQ(a.phases.size(), expected.phases.size());
        for (std::size_t i = 0; i < a.phases.size(); ++i) {
            EXPECT_EQ(a.phases[i].start, expected.phases[i].start + c.shift);
            EXPECT_EQ(a.phases[i].end, expected.phases[i].end + c.shift);
            EXPECT_EQ(a.phases[i].heightChange, expected.phases[i].heightChange);
            EXPECT_NEAR(a.phases[i].distanceKm, expected.phases[i].distanceKm, 0.01);
        }
        EXPECT_TRUE(a.gaps.empty());
        expectPhasesAddUp(f, a);
    }
}

TEST(FlightAnalysis, OneAltitudeForTheWholeFlight) {
    struct Case {
        const char* name;
        std::function<void(std::string&)> edit;
        AltitudeSource expected;
    } cases[] = {
        {"pressure", [](std::string&) {}, AltitudeSource::Pressure},
        // A sensor reading far below the sea: the GPS for all of it.
        {"a pressure sensor out of order",
         [](std::string& igc) {
             const auto at = igc.find("\r\nB") + 2;
             igc.replace(at + 25, 5, "-1500");
         },
         AltitudeSource::Gps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string igc = framed([](FlightShape& f) { f.carryOn(100, 90, 2, 18); }).igc;
        c.edit(igc);
        const IgcFile f = parsed(igc);
        const FlightAnalysis a = analyseFlight(f);
        EXPECT_EQ(a.altitude, c.expected);
        const auto& fix = f.fixes[a.fixes[200]];
        EXPECT_EQ(a.heights[200], c.expected == AltitudeSource::Pressure ? *fix.pressureAltitude
                                                                         : *fix.gpsAltitude);
    }
    FlightShape noSensor(51.1234, 9.8765, 1500, 10 * 3600);
    noSensor.pressure = false;
    noSensor.stand(120).move(200, 100, 0, -1).stand(100);
    const IgcFile f = parsed(noSensor.igc());
    EXPECT_EQ(analyseFlight(f).altitude, AltitudeSource::Gps);
}

TEST(FlightAnalysis, ALogEndingInTheAirRunsToItsLastFix) {
    // The recorder's battery gave out in a thermal.
    FlightShape f(51.1234, 9.8765, 1500, 10 * 3600);
    f.stand(120).move(200, 100, 0, -1).carryOn(100, 90, 2, 18);
    const IgcFile file = parsed(f.igc());
    const FlightAnalysis a = analyseFlight(file);
    EXPECT_FALSE(a.events.landing);
    EXPECT_EQ(kinds(a), "glide thermal");
    ASSERT_FALSE(a.phases.empty());
    EXPECT_EQ(a.phases.back().last, file.fixes.size() - 1);
    expectPhasesAddUp(file, a);
}

TEST(FlightAnalysis, NoFlightNoPhases) {
    FlightShape ground(51.1234, 9.8765, 200, 10 * 3600);
    ground.stand(600).jump(300).stand(600);
    const IgcFile f = parsed(ground.igc());
    const FlightAnalysis a = analyseFlight(f);
    EXPECT_FALSE(a.events.takeoff);
    EXPECT_TRUE(a.phases.empty());
    EXPECT_FALSE(a.release);
    EXPECT_FALSE(a.totals.bestClimb);
}

#ifdef VANTOR_IGC_ORACLE_MODULES
// Real flights of other recorders: paragliders, gliders, a log with fixes
// repeated. Whatever their shape, the phases add up.
TEST(FlightAnalysis, RealLogsOfOtherRecordersAddUp) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(VANTOR_IGC_ORACLE_MODULES) / "igc-xc-score" / "test";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) GTEST_SKIP() << "igc-xc-score is not installed: " << dir;
    int read = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".igc") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const IgcReadResult r = readIgcFile(entry.path());
        if (!r.file) continue;  // some are broken on purpose
        ++read;
        const FlightAnalysis a = analyseFlight(*r.file);
        expectPhasesAddUp(*r.file, a);
        for (const FlightGap& g : a.gaps) EXPECT_GT(g.end - g.start, 60);
    }
    EXPECT_GT(read, 10);
}
#endif

}  // namespace
}  // namespace vantor
