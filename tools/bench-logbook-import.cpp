// The logbook import benchmark's files, and an import without the command
// line around it (tools/bench-logbook-import.sh uses the first):
//   vantor-bench-import generate DIR COUNT   COUNT IGC files of 300-500 kB
//   vantor-bench-import import LOGBOOK DIR   imports DIR and prints the time
//   vantor-bench-import fill LOGBOOK COUNT   a logbook of COUNT earlier flights
//                                            (2000 to 2009), none of them the files' ones
// The files are flights of two to three hours at a fix a second, half of
// them with this instrument's maker code (so that the security check runs as
// it does on a pilot's own logs, though they are unsigned), half of others.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "logbook/Logbook.h"
#include "logbook/LogbookImport.h"

namespace {

namespace fs = std::filesystem;
constexpr double kPi = 3.14159265358979323846;

std::string angle(double v, int degreeDigits, char pos, char neg) {
    const char h = v >= 0 ? pos : neg;
    v = std::fabs(v);
    const int deg = static_cast<int>(v);
    const int thousandths = std::min(59999, static_cast<int>(std::lround((v - deg) * 60000)));
    char text[40];
    std::snprintf(text, sizeof text, "%0*d%05d%c", degreeDigits, deg, thousandths, h);
    return text;
}

std::string flight(int index, std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0, 1);
    const bool ours = index % 2 == 0;
    const int day = 1 + index % 28;
    const int month = 1 + index / 28 % 12;
    const int year = 10 + index / 336;
    char line[160];
    std::string text;
    std::snprintf(line, sizeof line, "A%s%03X\r\n", ours ? "TVR" : "XYZ", index % 4096);
    text += line;
    std::snprintf(line, sizeof line, "HFDTEDATE:%02d%02d%02d,01\r\n", day, month, year);
    text += line;
    text += "HFPLTPILOTINCHARGE:Bench Pilot\r\nHFCM2CREW2:NIL\r\n";
    std::snprintf(line, sizeof line, "HFGTYGLIDERTYPE:LS-%d\r\nHFGIDGLIDERID:D-%04d\r\n",
                  1 + index % 8, index % 10000);
    text += line;
    text += "HFDTMGPSDATUM:WGS84\r\nI023638FXA3941ENL\r\n";

    // Ground, a tow, a flight of thermals and glides, a landing, ground.
    const int fixes = 7000 + static_cast<int>(unit(rng) * 4000);
    double lat = 47 + unit(rng) * 5;
    double lon = 7 + unit(rng) * 8;
    double alt = 300 + unit(rng) * 300;
    double heading = unit(rng) * 2 * kPi;
    const int towStart = 600;
    const int landing = fixes - 600;
    std::int64_t t = 9 * 3600 + static_cast<int>(unit(rng) * 3600);
    for (int i = 0; i < fixes; ++i, ++t) {
        double speed = 0;
        double climb = 0;
        double turn = 0;
        if (i >= towStart && i < landing) {
            const int into = i - towStart;
            speed = into < 20 ? 3.0 * into : 28 + 5 * std::sin(into / 300.0);
            climb = into < 20 ? 0 : into < 240 ? 3 : (into / 400) % 2 ? 1.5 : -1.2;
            turn = into >= 240 && (into / 400) % 2 ? 0.2 : 0.002;
        }
        heading += turn;
        lat += speed * std::cos(heading) / 111195;
        lon += speed * std::sin(heading) / (111195 * std::cos(lat * kPi / 180));
        alt = std::max(200.0, alt + climb);
        const double jitter = i < towStart || i >= landing ? (unit(rng) - 0.5) * 0.00003 : 0;
        const int a = static_cast<int>(alt);
        const std::int64_t s = t % 86400;
        std::snprintf(line, sizeof line, "B%02d%02d%02d%s%sA%05d%05d%03d%03d\r\n",
                      static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                      static_cast<int>(s % 60), angle(lat + jitter, 2, 'N', 'S').c_str(),
                      angle(lon, 3, 'E', 'W').c_str(), a, a + 25,
                      5 + static_cast<int>(unit(rng) * 9), static_cast<int>(unit(rng) * 80));
        text += line;
    }
    text += "LXYZBENCH\r\n";
    for (int g = 0; g < 3; ++g) text += "G0123456789ABCDEF0123456789ABCDEF\r\n";
    return text;
}

int generate(const fs::path& dir, int count) {
    std::error_code ec;
    fs::create_directories(dir / "ours", ec);
    fs::create_directories(dir / "others", ec);
    std::mt19937 rng(23);
    std::uintmax_t bytes = 0;
    for (int i = 0; i < count; ++i) {
        const std::string text = flight(i, rng);
        char name[32];
        std::snprintf(name, sizeof name, "%04d.igc", i);
        std::ofstream(dir / (i % 2 ? "others" : "ours") / name, std::ios::binary) << text;
        bytes += text.size();
    }
    std::printf("generated %d files, %.0f MB\n", count, static_cast<double>(bytes) / 1e6);
    return 0;
}

int import(const std::string& logbookPath, const std::string& dir) {
    vantor::Logbook logbook;
    const auto opened = logbook.open(logbookPath);
    if (!opened.usable()) {
        std::fprintf(stderr, "%s\n", opened.message.c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const vantor::ImportReport r = vantor::importIgcFiles(logbook, {dir});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f s: added %d, merged %d, known %d, moved %d, problems %zu%s\n", seconds,
                r.added, r.merged, r.known, r.moved, r.problems.size(), r.failed ? ", FAILED" : "");
    return r.failed ? 1 : 0;
}

// A logbook as a pilot's of many years: flights with times, places and
// gliders, typed in, so that every lookup of the import meets them.
int fill(const std::string& logbookPath, int count) {
    vantor::Logbook logbook;
    const auto opened = logbook.open(logbookPath);
    if (!opened.usable() || !logbook.begin()) {
        std::fprintf(stderr, "%s\n", logbook.lastError().c_str());
        return 1;
    }
    const std::int64_t start = 946684800;  // 2000-01-01
    for (int i = 0; i < count; ++i) {
        vantor::FlightEntry e;
        e.takeoff =
            start + static_cast<std::int64_t>(i) * 86400 * 3650 / std::max(count, 1) + 10 * 3600;
        e.landing = *e.takeoff + 3 * 3600;
        e.takeoffPlace = e.landingPlace = "48.6300N 9.4300E";
        e.gliderType = "LS-" + std::to_string(1 + i % 8);
        e.pilot = "Bench Pilot";
        if (!logbook.addFlight(e)) {
            std::fprintf(stderr, "%s\n", logbook.lastError().c_str());
            return 1;
        }
    }
    if (!logbook.commit()) return 1;
    std::printf("%d flights in %s\n", count, logbookPath.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 4) return generate(argv[2], std::atoi(argv[3]));
    if (mode == "import" && argc == 4) return import(argv[2], argv[3]);
    if (mode == "fill" && argc == 4) return fill(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr,
                 "usage: vantor-bench-import generate DIR COUNT\n"
                 "       vantor-bench-import import LOGBOOK DIR\n"
                 "       vantor-bench-import fill LOGBOOK COUNT\n");
    return 2;
}
