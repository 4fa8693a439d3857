#pragma once

// IGC text of made-up flights, fix by fix: standing with GPS noise, ground
// rolls, launches, circling, gaps. Small, readable shapes for the finders of
// takeoff and landing and for the import.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vantor::test {

class FlightShape {
public:
    // Starts standing at the place and time (seconds from midnight UTC).
    FlightShape(double latitude, double longitude, int altitude, std::int64_t start,
                int interval = 1)
        : lat_(latitude), lon_(longitude), alt_(altitude), t_(start), interval_(interval) {}

    // Headers before the fixes (after the A record); "I" records included.
    std::vector<std::string> headers = {"HFDTEDATE:160724,01", "HFGTYGLIDERTYPE:LS-4",
                                        "HFGIDGLIDERID:D-KAZZ", "HFPLTPILOTINCHARGE:Jane Doe"};
    std::string manufacturer = "XYZ";
    std::string serial = "ABC";
    // An engine noise column (ENL) after the fixed part, as "I013638ENL".
    bool engineNoise = false;
    int noiseLevel = 20;   // what the next fixes carry there
    bool pressure = true;  // pressure altitude written, else 00000
    // The air moving the glider along, km/h towards a bearing, for the moves
    // that follow.
    double windKmh = 0;
    double windTowards = 0;
    // GPS noise in flight: each moving fix off by up to this many metres.
    double flightJitter = 0;

    // Standing, each fix off by up to `jitter` metres.
    FlightShape& stand(int seconds, double jitter = 3) {
        for (int s = 0; s < seconds; s += interval_) {
            addFix(jitterOf(jitter));
            t_ += interval_;
        }
        return *this;
    }
    // Moving at a speed (km/h) and heading, climbing (m/s), turning (deg/s).
    FlightShape& move(int seconds, double kmh, double heading, double climb = 0, double turn = 0) {
        heading_ = heading;
        for (int s = 0; s < seconds; s += interval_) {
            addFix(jitterOf(flightJitter));
            step(kmh / 3.6 * interval_, climb * interval_);
            heading_ += turn * interval_;
            t_ += interval_;
        }
        return *this;
    }
    // On from the heading reached, e.g. out of a turn or into one.
    FlightShape& carryOn(int seconds, double kmh, double climb = 0, double turn = 0) {
        return move(seconds, kmh, heading_, climb, turn);
    }
    // One fix at each of the altitudes, moving at a speed and heading.
    FlightShape& through(double kmh, double heading, const std::vector<int>& altitudes) {
        heading_ = heading;
        for (const int a : altitudes) {
            alt_ = a;
            addFix({0, 0});
            step(kmh / 3.6 * interval_, 0);
            t_ += interval_;
        }
        return *this;
    }
    // One fix thrown `metres` to the east, as GPS noise on the ground does.
    FlightShape& jump(double metres) {
        addFix({0, metres});
        t_ += interval_;
        return *this;
    }
    // The recorder writes nothing for a while; the glider may have moved.
    FlightShape& gap(int seconds, double metresNorth = 0) {
        t_ += seconds;
        step(0, 0);
        lat_ += metresNorth / kMetresPerDegree;
        return *this;
    }
    // Each fix written so far, written once more right after itself.
    FlightShape& doubleEveryFix() {
        std::vector<std::string> twice;
        for (const auto& f : fixes_) {
            twice.push_back(f);
            twice.push_back(f);
        }
        fixes_ = twice;
        return *this;
    }
    std::int64_t now() const { return t_; }

    std::string igc() const {
        std::string text = "A" + manufacturer + serial + "\r\n";
        for (const auto& h : headers) text += h + "\r\n";
        if (engineNoise) text += "I013638ENL\r\n";
        for (const auto& f : fixes_) text += f + "\r\n";
        return text;
    }

private:
    static constexpr double kMetresPerDegree = 111195.0;

    struct Offset {
        double north = 0;
        double east = 0;
    };

    Offset jitterOf(double metres) {
        if (metres <= 0) return {};
        std::uniform_real_distribution<double> d(-metres, metres);
        return {d(rng_), d(rng_)};
    }
    void step(double metres, double climb) {
        const double h = heading_ * 3.14159265358979323846 / 180;
        const double w = windTowards * 3.14159265358979323846 / 180;
        const double drift = windKmh / 3.6 * (metres > 0 ? interval_ : 0);
        const double north = metres * std::cos(h) + drift * std::cos(w);
        const double east = metres * std::sin(h) + drift * std::sin(w);
        lat_ += north / kMetresPerDegree;
        lon_ += east / (kMetresPerDegree * std::cos(lat_ * 3.14159265358979323846 / 180));
        alt_ += climb;
    }
    void addFix(Offset off) {
        const double lat = lat_ + off.north / kMetresPerDegree;
        const double lon =
            lon_ + off.east / (kMetresPerDegree * std::cos(lat_ * 3.14159265358979323846 / 180));
        const std::int64_t day = ((t_ % 86400) + 86400) % 86400;
        char b[128];
        const auto angle = [](double v, int degreeDigits, char pos, char neg, char* out) {
            const char h = v >= 0 ? pos : neg;
            v = std::fabs(v);
            int deg = static_cast<int>(v);
            int thousandths = static_cast<int>(std::lround((v - deg) * 60000));
            if (thousandths >= 60000) {
                ++deg;
                thousandths -= 60000;
            }
            std::snprintf(out, 40, "%0*d%05d%c", degreeDigits, deg, thousandths, h);
        };
        char la[40], lo[40];
        angle(lat, 2, 'N', 'S', la);
        angle(lon, 3, 'E', 'W', lo);
        const int a = static_cast<int>(std::lround(alt_));
        std::snprintf(b, sizeof b, "B%02d%02d%02d%s%sA%05d%05d", static_cast<int>(day / 3600),
                      static_cast<int>(day / 60 % 60), static_cast<int>(day % 60), la, lo,
                      pressure ? a : 0, a + 30);
        std::string fix = b;
        if (engineNoise) {
            std::snprintf(b, sizeof b, "%03d", noiseLevel);
            fix += b;
        }
        fixes_.push_back(fix);
    }

    double lat_;
    double lon_;
    double alt_;
    std::int64_t t_;
    int interval_;
    double heading_ = 0;
    std::mt19937 rng_{7};
    std::vector<std::string> fixes_;
};

// A launch, a local flight and a landing at one field: the phases used by
// most tests, with the takeoff and landing times they make.
struct Shaped {
    std::string igc;
    std::int64_t takeoff = 0;
    std::int64_t landing = 0;
};

enum class Launch { Winch, Aerotow, SelfLaunch, Bungee };

inline Shaped localFlight(Launch launch, std::int64_t start = 10 * 3600, int interval = 1) {
    FlightShape f(51.1234, 9.8765, 200, start, interval);
    f.engineNoise = launch == Launch::SelfLaunch;
    f.stand(300).jump(350).stand(120).jump(250).stand(60);
    Shaped s;
    s.takeoff = f.now();
    switch (launch) {
        case Launch::Winch:
            f.move(6, 60, 90).move(40, 100, 90, 9).move(20, 90, 90, -1);
            break;
        case Launch::Aerotow:
            f.move(15, 60, 90).move(240, 110, 90, 3, 0.3).move(20, 90, 90, -1);
            break;
        case Launch::SelfLaunch:
            f.noiseLevel = 850;
            f.move(15, 60, 90).move(240, 100, 90, 2.5, 0.5);
            f.noiseLevel = 20;
            break;
        case Launch::Bungee:
            // Off a slope into a thermal: circling from the first minute.
            f.move(10, 45, 90, -0.5).move(300, 85, 90, 1.5, 6);
            break;
    }
    f.move(900, 95, 180, -0.3, 1).move(600, 100, 0, 0.2, 2).move(60, 100, 270, -1);
    f.move(15, 70, 270, -0.5).move(10, 40, 270);
    s.landing = f.now();
    f.stand(200).jump(300).stand(300);
    s.igc = f.igc();
    return s;
}

// Ten hours at one fix a second, the benchmarks' long flight: a winch
// launch, then glides and thermals in turn, with a wind to drift in.
inline std::string tenHourFlight() {
    FlightShape f(47.5, 8.2, 400, 8 * 3600);
    f.windKmh = 15;
    f.windTowards = 60;
    f.stand(120).move(6, 60, 90).move(40, 100, 90, 9).move(20, 90, 90, -1);
    double heading = 0;
    while (f.now() < 8 * 3600 + 40000 - 1200) {
        f.move(480, 120, heading, -1.2).carryOn(360, 90, 1.6, heading < 180 ? 18 : -18);
        heading = heading + 73 > 360 ? heading + 73 - 360 : heading + 73;
    }
    f.move(600, 110, heading, -0.8).move(15, 70, heading, -0.5).move(10, 40, heading).stand(120);
    return f.igc();
}

// A C record's point line without its line end: "C" DDMMmmm N|S DDDMMmmm E|W
// and the name, the minutes in thousandths as recorders write them.
inline std::string declaredPoint(double latitude, double longitude, const std::string& name) {
    auto part = [](double v, int digits, char pos, char neg) {
        const char h = v >= 0 ? pos : neg;
        v = std::abs(v);
        int deg = static_cast<int>(v);
        int milli = static_cast<int>(std::lround((v - deg) * 60000));
        if (milli >= 60000) {
            ++deg;
            milli -= 60000;
        }
        char b[24];
        std::snprintf(b, sizeof b, "%0*d%05d%c", digits, deg, milli, h);
        return std::string(b);
    };
    std::string line = "C";
    line += part(latitude, 2, 'N', 'S');
    line += part(longitude, 3, 'E', 'W');
    line += name;
    return line;
}

}  // namespace vantor::test
