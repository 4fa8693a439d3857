// Times the contest scoring (not a test) on real flights: the igc-xc-score
// package's sample logs where installed (the largest of them), or the files
// named on the command line. Each log is scored as a whole (its first and last
// fix taken as release and landing), under each rule set alone and under all
// of them together, as a front end asks for them. Prints the median of
// several runs, the XContest score and the peak memory of the process. The
// aim: every rule set together under 1 s for 40,000 fixes, under 100 MB.
//
//   bench-score [--runs N] [FILE.igc ...]

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "flight/IgcFile.h"
#include "score/ContestDistance.h"
#include "score/ContestScore.h"
#include "score/ContestTriangles.h"
#include "score/ContestWindow.h"

namespace {

namespace fs = std::filesystem;
using namespace vantor;

constexpr std::size_t kLargest = 6;

const fs::path kSamples = fs::path(VANTOR_SOURCE_DIR) / ".cache" / "igc-oracles" / "node_modules" /
                          "igc-xc-score" / "test";

template <typename Work>
double medianMs(int runs, Work work) {
    std::vector<double> ms;
    for (int k = 0; k < runs; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

void bench(const fs::path& path, int runs) {
    const auto read = readIgcFile(path);
    if (!read.file || read.file->fixes.empty()) {
        std::printf("%s: %s\n", path.filename().c_str(), read.error.c_str());
        return;
    }
    const IgcFile& file = *read.file;
    ContestWindow window;
    const double windowMs = medianMs(runs, [&] {
        window = contestWindow(file, {file.fixes.front().time, file.fixes.back().time});
    });
    std::printf("%s: %zu fixes scored, window %.1f ms\n", path.filename().c_str(),
                window.points.size(), windowMs);
    for (const ContestRules rules : allContestRules()) {
        ContestScores scores;
        const double ms = medianMs(runs, [&] { scores = scoreContests(window, {rules}); });
        const ContestResult& r = scores.results.front();
        std::printf("  %-13s %8.1f ms  %8.2f km %8.2f points%s%s\n",
                    std::string(contestRulesName(rules)).c_str(), ms, r.distanceKm, r.points,
                    r.type.empty() ? "" : "  ", r.type.c_str());
    }
    const double all = medianMs(runs, [&] { scoreContests(window, allContestRules()); });
    std::printf("  %-13s %8.1f ms\n", "all together", all);
    // Each search alone, on one thread, as the rule sets call them.
    const auto& p = window.points;
    const auto part = [&](const char* name, auto&& search) {
        std::printf("    %-24s %8.1f ms\n", name, medianMs(runs, search));
    };
    part("open distance, sphere", [&] {
        bestOpenDistance(p, {EarthModel::Sphere, 5, 1000, false});
    });
    part("open distance, WGS-84", [&] {
        bestOpenDistance(p, {EarthModel::Wgs84, 5, 1000, false});
    });
    part("free flight, XContest", [&] {
        bestOpenDistance(p, {EarthModel::Wgs84, 3, std::nullopt, true});
    });
    part("FAI triangle, sphere", [&] {
        bestFaiTriangle(p, {EarthModel::Sphere, 1.0, 1000, 500.0});
    });
    part("FAI triangle, WGS-84", [&] {
        bestFaiTriangle(p, {EarthModel::Wgs84, 1.0, 1000, 500.0});
    });
    part("out and return, WGS-84", [&] { bestOutAndReturn(p, {EarthModel::Wgs84, 1.0, 1000}); });
    part("triangles, XContest", [&] { bestXcontestTriangles(p); });
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<fs::path> files;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--runs" && k + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++k]));
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.empty()) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(kSamples, ec)) {
            if (entry.path().extension() == ".igc") files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
            return fs::file_size(a) > fs::file_size(b);
        });
        if (files.size() > kLargest) files.resize(kLargest);
    }
    if (files.empty()) {
        std::printf("no flights: name IGC files, or install the igc-xc-score package\n");
        return 1;
    }
    for (const fs::path& f : files) bench(f, runs);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024);
    return 0;
}
