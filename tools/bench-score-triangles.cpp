// Times the triangle optimisers (not a test) on real flights: the
// igc-xc-score package's sample logs where installed, or the files named on
// the command line. Every fix counts ('V' fixes and repeated times dropped,
// no release or landing cut), as igc-xc-score scores a whole log. Prints the
// median of several runs per search and the triangles found; with node and
// the package at hand, also igc-xc-score's time and best triangle of each
// XContest type (hp=true, no trim) on the same file.
//
//   bench-score-triangles [--no-oracle] [FILE.igc ...]

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "flight/IgcFile.h"
#include "score/ContestTriangles.h"

namespace {

namespace fs = std::filesystem;
using namespace vantor;

// With five runs, medianMs returns the third-fastest time, which is a true median.
constexpr int kRuns = 5;

// VANTOR_SOURCE_DIR is set at build time. This node_modules folder supplies the sample logs, the
// igc-xc-score package and the NODE_PATH for the node script.
const fs::path kModules = fs::path(VANTOR_SOURCE_DIR) / ".cache" / "igc-oracles" / "node_modules";

std::vector<ScorePoint> usableFixes(const IgcFile& file) {
    // Pressure altitude is used for every point as soon as any fix carries a nonzero one;
    // otherwise GPS altitude is used. A missing value counts as 0.
    bool pressure = false;
    for (const IgcFix& f : file.fixes) pressure = pressure || f.pressureAltitude.value_or(0) != 0;
    std::vector<ScorePoint> points;
    for (std::size_t i = 0; i < file.fixes.size(); ++i) {
        const IgcFix& f = file.fixes[i];
        // Drops invalid fixes and any time that is not after the last kept one, so times strictly
        // rise: times 10, 10, 9, 12 keep only 10 and 12.
        if (!f.valid || (!points.empty() && f.time <= points.back().time)) continue;
        const auto alt = pressure ? f.pressureAltitude : f.gpsAltitude;
        // Keeps i, the index in file.fixes, rather than the position in points.
        points.push_back({i, f.time, f.latitude, f.longitude, alt.value_or(0)});
    }
    return points;
}

template <typename F>
double medianMs(F&& run) {
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Prints three decimals of kilometres and the triangle's three vertex indices; snprintf cuts off
// anything past 95 characters.
std::string describe(const std::optional<ClosedTriangle>& t) {
    if (!t) return "none";
    char text[96];
    std::snprintf(text, sizeof text, "%.3f km (%zu,%zu,%zu)", t->distanceKm, t->vertices[0],
                  t->vertices[1], t->vertices[2]);
    return text;
}

// igc-xc-score's result on the same file: one line, its time (ms) first,
// then its best points over all XContest types and the type.
std::string oracle(const fs::path& file) {
    // Paths are wrapped in single quotes for the shell, and 2>&1 brings node's errors into the
    // same text the caller prints.
    const std::string command =
        "NODE_PATH='" + kModules.string() + "' node '" +
        (fs::path(VANTOR_SOURCE_DIR) / "tools" / "igc-xc-score-triangles.cjs").string() + "' '" +
        file.string() + "' 2>&1";
    std::string out;
    // When popen fails the result is an empty string; otherwise all output is read before pclose,
    // and trailing newlines are stripped afterwards.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    bool withOracle = true;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-oracle") {
            withOracle = false;
        } else {
            files.emplace_back(argv[i]);
        }
    }
    // With no files named, the package's sample logs are used, sorted by path so the order is the
    // same on every run. Without them the tool prints a note and exits with 0.
    if (files.empty()) {
        const fs::path dir = kModules / "igc-xc-score" / "test";
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) {
            std::printf("(no sample logs: tools/install-deps.sh --oracles installs them)\n");
            return 0;
        }
        for (const auto& e : fs::directory_iterator(dir)) {
            if (e.path().extension() == ".igc") files.push_back(e.path());
        }
        std::sort(files.begin(), files.end());
    }
    // The comparison is dropped when the package is absent, even if --no-oracle was not given.
    withOracle = withOracle && fs::exists(kModules / "igc-xc-score");
    std::printf("median of %d runs, ms: OLC FAI (sphere), WeGlide FAI (WGS-84), XContest's four\n",
                kRuns);
    std::vector<double> totals;
    double ourTotal = 0, theirTotal = 0;
    for (const fs::path& p : files) {
        const auto r = readIgcFile(p);
        if (!r.file) {
            std::printf("%s: not read: %s\n", p.filename().string().c_str(), r.error.c_str());
            continue;
        }
        const auto points = usableFixes(*r.file);
        // Default-built rules score OLC on the sphere; the WeGlide rules differ only in the earth
        // model.
        FaiTriangleRules olc, weglide;
        weglide.earth = EarthModel::Wgs84;
        std::optional<ClosedTriangle> olcBest, weglideBest;
        // The index order is the one printed below: flat, closed flat, FAI, closed FAI.
        std::array<std::optional<XcontestTriangle>, 4> xcontest;
        const double olcMs = medianMs([&] { olcBest = bestFaiTriangle(points, olc); });
        const double weglideMs = medianMs([&] { weglideBest = bestFaiTriangle(points, weglide); });
        const double xcontestMs = medianMs([&] { xcontest = bestXcontestTriangles(points); });
        // Each file's total is the sum of three medians, not the median of summed runs.
        totals.push_back(olcMs + weglideMs + xcontestMs);
        std::printf("%s: %zu fixes\n  ours %8.1f %8.1f %8.1f  total %8.1f ms\n",
                    p.filename().string().c_str(), points.size(), olcMs, weglideMs, xcontestMs,
                    totals.back());
        std::printf("  OLC FAI %s, WeGlide FAI %s\n", describe(olcBest).c_str(),
                    describe(weglideBest).c_str());
        std::printf("  XContest flat / closed flat / FAI / closed FAI:");
        for (const auto& t : xcontest) {
            if (t) {
                std::printf(" %.2f", t->points);
            } else {
                std::printf(" -");
            }
        }
        std::printf("\n");
        double bestTriangle = 0;
        const char* bestName = "none";
        const char* names[] = {"Free Triangle", "Closed Free Triangle", "FAI Triangle",
                               "Closed FAI Triangle"};
        for (std::size_t k = 0; k < 4; ++k) {
            // The comparison is strictly greater, so a tie keeps the earlier type, and results of
            // 0 points leave the name as "none".
            if (xcontest[k] && xcontest[k]->points > bestTriangle) {
                bestTriangle = xcontest[k]->points;
                bestName = names[k];
            }
        }
        std::printf("  ours best triangle: %.2f (%s)\n", bestTriangle, bestName);
        if (withOracle) {
            const std::string line = oracle(p);
            std::printf("  igc-xc-score: %s\n", line.c_str());
            // atof reads only the leading time; an error line from node gives 0 and adds nothing.
            const double ms = std::atof(line.c_str());
            theirTotal += ms;
            // Only the XContest search is summed on our side, against igc-xc-score's time for all
            // of its types.
            ourTotal += xcontestMs;
            std::string verdict = "free flight best there: ours must not exceed it";
            char expected[32];
            // The line reads "<ms> ms, <points> ...": the time is skipped and up to 31 characters
            // of the points are taken. If that match fails, the default verdict stands.
            if (std::sscanf(line.c_str(), "%*f ms, %31s", expected) == 1) {
                const double theirs = std::atof(expected);
                // When their best is a triangle type, the two must agree within 0.005, e.g. 87.30
                // against 87.304 is "same". Otherwise their best is another kind of flight, which
                // our triangle may fall below but must not exceed by more than 0.005.
                if (line.find("Triangle") != std::string::npos) {
                    verdict = std::abs(theirs - bestTriangle) < 0.005 ? "same" : "DIFFERENT";
                } else if (bestTriangle > theirs + 0.005) {
                    verdict = "OURS HIGHER than its best";
                }
            }
            std::printf("  comparison: %s\n", verdict.c_str());
        }
        // Flushed after each file, so its lines appear at once even when stdout is a pipe.
        std::fflush(stdout);
    }
    if (!totals.empty()) {
        std::sort(totals.begin(), totals.end());
        // For an even count, the upper of the two middle totals is printed.
        std::printf("median total %.1f ms, largest %.1f ms\n", totals[totals.size() / 2],
                    totals.back());
    }
    // This stays zero when no comparison ran, and then the ratio line is left out.
    if (theirTotal > 0) {
        std::printf(
            "XContest triangles, all files: ours %.0f ms, igc-xc-score (all types) %.0f ms, "
            "ratio %.1f\n",
            ourTotal, theirTotal, theirTotal / ourTotal);
    }
    return 0;
}
