// Times analyseFlight (not a test): on the largest real logs of other
// recorders (the igc-xc-score package's, where installed, or the files named
// on the command line) and on a made-up ten-hour flight of 40,000 fixes at
// one a second. Prints the median of several runs; the aim is under 50 ms for
// the 40,000 fixes.
//
//   bench-flight-analysis [FILE.igc ...]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FlightShapes.h"
#include "flight/FlightAnalysis.h"

namespace {

namespace fs = std::filesystem;
using vantor::FlightAnalysis;
using vantor::IgcFile;

// Odd, so the median is a single middle run: with nine sorted times it is ms[4].
constexpr int kRuns = 9;
// Only applies to the sample logs found when no files are named on the command line.
constexpr std::size_t kLargest = 5;

// Each run overwrites *last, so the caller reports phases and totals from the final run.
double medianMs(const IgcFile& file, FlightAnalysis* last) {
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        *last = vantor::analyseFlight(file);
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

void report(const std::string& name, const IgcFile& file) {
    FlightAnalysis a;
    const double ms = medianMs(file, &a);
    std::size_t thermals = 0;
    // Counts only the thermal phases among all the phases found.
    for (const auto& p : a.phases) thermals += p.kind == vantor::PhaseKind::Thermal ? 1 : 0;
    std::printf("%-40s %7zu fixes %8.2f ms  %3zu phases %3zu thermals %5.1f %% circling\n",
                name.c_str(), file.fixes.size(), ms, a.phases.size(), thermals,
                a.totals.circlingPercent);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);
    // The sample directory is searched only when no files were given.
    if (files.empty()) {
        const fs::path dir = fs::path(VANTOR_SOURCE_DIR) / ".cache" / "igc-oracles" /
                             "node_modules" / "igc-xc-score" / "test";
        // The error_code form of is_directory returns false for a missing directory instead of
        // throwing.
        std::error_code ec;
        if (fs::is_directory(dir, ec)) {
            for (const auto& e : fs::directory_iterator(dir)) {
                if (e.path().extension() == ".igc") files.push_back(e.path());
            }
            // Sorted largest first by file size, then cut to the five largest.
            std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
                return fs::file_size(a) > fs::file_size(b);
            });
            if (files.size() > kLargest) files.resize(kLargest);
        } else {
            std::printf("(no sample logs: tools/install-deps.sh --oracles installs them)\n");
        }
    }
    std::printf("analyseFlight, median of %d runs\n", kRuns);
    for (const fs::path& p : files) {
        const auto r = vantor::readIgcFile(p);
        // A file that cannot be read is reported with its error and skipped, and the other files
        // are still timed.
        if (!r.file) {
            std::printf("%-40s not read: %s\n", p.filename().string().c_str(), r.error.c_str());
            continue;
        }
        report(p.filename().string(), *r.file);
    }
    // The ten-hour flight is parsed from text in memory, not read from disk; if that fails, the
    // program exits with status 1.
    const auto generated = vantor::parseIgc(vantor::test::tenHourFlight());
    if (!generated.file) {
        std::fprintf(stderr, "the made-up flight did not read: %s\n", generated.error.c_str());
        return 1;
    }
    report("made-up ten hours at 1 s", *generated.file);
    return 0;
}
