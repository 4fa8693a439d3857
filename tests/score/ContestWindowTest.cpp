#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FlightShapes.h"
#include "score/ContestWindow.h"

namespace vantor {
namespace {

using test::FlightShape;

IgcFile parsed(const std::string& text) {
    auto r = parseIgc(text);
    EXPECT_TRUE(r.file) << r.error;
    return r.file ? *r.file : IgcFile{};
}

// The launch of the release example, fixes 2 s apart from the takeoff: the
// top, 506 m, comes 22 s after it.
const std::vector<int> kLaunch = {300, 318, 338, 360, 384, 410, 436, 460, 480,
                                  494, 502, 506, 505, 503, 501, 499, 497, 495};

struct Made {
    std::string igc;
    std::int64_t takeoff = 0;
    std::int64_t landing = 0;
    std::int64_t engine = 0;  // the first fix with the engine running, or stopped
};

enum class Engine { None, RunInGlide, SelfLaunch };

// Standing, a launch, a glide, the landing and the retrieve by car.
Made towFlight(std::int64_t start, Engine engine = Engine::None, bool pressure = true) {
    FlightShape f(50.0, 10.0, 300, start, 2);
    f.pressure = pressure;
    f.engineNoise = engine != Engine::None;
    Made m;
    if (engine == Engine::SelfLaunch) {
        f.stand(40, 0);
        f.noiseLevel = 850;  // started on the ground
        f.stand(20, 0);
        m.takeoff = f.now();
        f.move(120, 100, 0, 2.5);
        f.noiseLevel = 20;
        m.engine = f.now();
    } else {
        f.stand(60, 0);
        m.takeoff = f.now();
        f.through(90, 0, kLaunch);
    }
    f.move(100, 100, 0, -1);
    if (engine == Engine::RunInGlide) {
        f.noiseLevel = 800;
        m.engine = f.now();
        f.move(40, 100, 0, 1);
        f.noiseLevel = 20;
    }
    f.move(100, 100, 0, -1);
    // The landing is the first fix at rest, where the flight's story puts it.
    f.stand(60, 0);
    m.landing = f.now() - 60;
    f.move(120, 60, 180);
    m.igc = f.igc();
    return m;
}

// The log's text with the nth B record (from 0) changed by `change`.
template <typename Change>
std::string withFix(std::string text, int nth, Change change) {
    std::size_t at = 0;
    for (int k = 0; k <= nth; ++k) at = text.find("\r\nB", at) + 2;
    const std::size_t end = text.find("\r\n", at);
    std::string record = text.substr(at, end - at);
    change(record);
    return text.replace(at, end - at, record);
}

TEST(ContestWindow, FindsWhatTheContestsCount) {
    const std::int64_t ten = 10 * 3600;
    const Made tow = towFlight(ten);
    // An invalid fix in the glide, far up: it must not be counted.
    const std::string withInvalid = withFix(tow.igc, 60, [](std::string& b) {
        b[24] = 'V';
        b.replace(25, 5, "09999");
    });
    const Made engineRun = towFlight(ten, Engine::RunInGlide);
    const Made selfLaunch = towFlight(ten, Engine::SelfLaunch);
    // Takeoff just before midnight, release after it.
    const std::int64_t lateStart = 86400 - 70;
    const Made midnight = towFlight(lateStart);
    const Made gpsOnly = towFlight(ten, Engine::None, false);
    FlightShape ground(50.0, 10.0, 300, ten, 2);
    ground.stand(300, 2);

    const struct {
        const char* name;
        std::string igc;
        ContestWindowOptions options;
        std::int64_t start;
        WindowBound startFrom;
        std::int64_t end;
        WindowBound endFrom;
        AltitudeSource altitude;
        int firstAltitude;  // of the first fix counted
    } cases[] = {
        {"tow and retrieve left out",
         tow.igc,
         {},
         tow.takeoff + 22,
         WindowBound::Detected,
         tow.landing,
         WindowBound::Landing,
         AltitudeSource::Pressure,
         506},
        {"invalid fix",
         withInvalid,
         {},
         tow.takeoff + 22,
         WindowBound::Detected,
         tow.landing,
         WindowBound::Landing,
         AltitudeSource::Pressure,
         506},
        {"engine run ends it",
         engineRun.igc,
         {},
         engineRun.takeoff + 22,
         WindowBound::Detected,
         engineRun.engine - 2,
         WindowBound::Engine,
         AltitudeSource::Pressure,
         506},
        {"self-launcher's engine stop starts it",
         selfLaunch.igc,
         {},
         selfLaunch.engine,
         WindowBound::Detected,
         selfLaunch.landing,
         WindowBound::Landing,
         AltitudeSource::Pressure,
         600},
        {"entered times win",
         tow.igc,
         {tow.takeoff + 101, tow.landing - 51},
         tow.takeoff + 101,
         WindowBound::Entered,
         tow.landing - 51,
         WindowBound::Entered,
         AltitudeSource::Pressure,
         429},
        {"across midnight",
         midnight.igc,
         {},
         midnight.takeoff + 22,
         WindowBound::Detected,
         midnight.landing,
         WindowBound::Landing,
         AltitudeSource::Pressure,
         506},
        {"no pressure altitude",
         gpsOnly.igc,
         {},
         gpsOnly.takeoff + 22,
         WindowBound::Detected,
         gpsOnly.landing,
         WindowBound::Landing,
         AltitudeSource::Gps,
         536},
        {"never flown",
         ground.igc(),
         {},
         ten,
         WindowBound::WholeLog,
         ten + 298,
         WindowBound::WholeLog,
         AltitudeSource::Pressure,
         300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IgcFile file = parsed(c.igc);
        const ContestWindow w = contestWindow(file, c.options);
        EXPECT_EQ(w.start, c.start);
        EXPECT_EQ(w.startFrom, c.startFrom);
        EXPECT_EQ(w.end, c.end);
        EXPECT_EQ(w.endFrom, c.endFrom);
        EXPECT_EQ(w.altitude, c.altitude);
        EXPECT_EQ(w.releaseNotDetected, c.startFrom == WindowBound::WholeLog);
        ASSERT_FALSE(w.points.empty());
        EXPECT_GE(w.points.front().time, c.start);
        EXPECT_LE(w.points.back().time, c.end);
        EXPECT_EQ(w.points.front().altitude, c.firstAltitude);
        for (std::size_t k = 0; k < w.points.size(); ++k) {
            const IgcFix& f = file.fixes[w.points[k].fix];
            EXPECT_TRUE(f.valid);
            EXPECT_NE(w.points[k].altitude, 9999);
            if (k > 0) {
                EXPECT_GT(w.points[k].time, w.points[k - 1].time);
            }
        }
    }
}

// The flight's own takeoff and landing are told beside a window that differs
// from them by more than a minute, and not beside one that does not.
TEST(ContestWindow, NotesTheFlightBesideAWindowThatDiffers) {
    const Made tow = towFlight(10 * 3600);
    const IgcFile file = parsed(tow.igc);
    const auto flightLine = [](const ContestWindow& w) {
        for (const std::string& note : windowNotes(w)) {
            if (note.rfind("flight: ", 0) == 0) return note;
        }
        return std::string();
    };
    EXPECT_EQ(flightLine(contestWindow(file)), "");
    const ContestWindow entered = contestWindow(file, {tow.takeoff + 101, tow.landing - 61});
    EXPECT_EQ(flightLine(entered), "flight: takeoff " + formatTimeOfDay(tow.takeoff) +
                                       ", landing " + formatTimeOfDay(tow.landing));
}

// A motor glider whose engine runs from before the takeoff to the end of the
// log flew no engine-free stretch: nothing is counted, rather than the powered flight.
// (A level that never changes at all is the recorder's noise floor: the
// engine is heard where it rises, here after a quiet time on the ground.)
TEST(ContestWindow, EngineNeverStopped) {
    FlightShape f(50.0, 10.0, 300, 10 * 3600, 2);
    f.engineNoise = true;
    f.stand(400, 0);
    f.noiseLevel = 850;
    f.stand(60, 0).move(600, 100, 0, 1).move(600, 100, 90, -1);
    const ContestWindow w = contestWindow(parsed(f.igc()));
    EXPECT_TRUE(w.points.empty());
    EXPECT_EQ(w.endFrom, WindowBound::Engine);
    EXPECT_TRUE(w.releaseNotDetected);
}

TEST(ContestWindow, RepeatedAndBackwardTimesCountOnce) {
    FlightShape f(50.0, 10.0, 300, 10 * 3600, 2);
    f.stand(60, 0).through(90, 0, kLaunch).move(200, 100, 0, -1).stand(60, 0);
    const ContestWindow once = contestWindow(parsed(f.igc()));
    f.doubleEveryFix();
    // A fix of the launch written again after the glide.
    std::string text = f.igc();
    const std::size_t launch = text.find("\r\nB", text.find("\r\nB") + 80 * 40);
    const std::string early = text.substr(launch, text.find("\r\nB", launch + 2) - launch);
    text.insert(text.rfind("\r\nB"), early);
    const ContestWindow twice = contestWindow(parsed(text));
    ASSERT_EQ(twice.points.size(), once.points.size());
    EXPECT_EQ(twice.start, once.start);
    EXPECT_EQ(twice.end, once.end);
    for (std::size_t k = 0; k < once.points.size(); ++k) {
        EXPECT_EQ(twice.points[k].time, once.points[k].time);
    }
}

TEST(ContestWindow, ClockTimesOfALogPastMidnight) {
    FlightShape f(50.0, 10.0, 300, 86400 - 600, 60);
    f.stand(1200, 0);
    const IgcFile file = parsed(f.igc());
    EXPECT_EQ(fixTimeOfClock(file, 23 * 3600 + 55 * 60), 86400 - 300);
    EXPECT_EQ(fixTimeOfClock(file, 5 * 60), 86400 + 300);
    EXPECT_EQ(fixTimeOfClock(file, 86400), std::nullopt);
    EXPECT_EQ(fixTimeOfClock(IgcFile{}, 0), std::nullopt);
}

}  // namespace
}  // namespace vantor
