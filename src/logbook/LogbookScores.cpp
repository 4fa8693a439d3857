/*
 * Works out contest points for logged flights and stores them. logbookPoints turns one IGC log
 * into OLC Plus and WeGlide Free points; scoreDueFlights asks the logbook for due flights in
 * batches, scores each batch on several threads, then stores the results from the calling thread
 * in the tasks' order. LogbookScorer runs such passes on a thread and a Logbook connection of its
 * own, started by kick() and stopped by its destructor through a shared cancel flag.
 */
#include "logbook/LogbookScores.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/PathText.h"
#include "flight/FlightEvents.h"
#include "logbook/Logbook.h"
#include "score/ContestScore.h"
#include "score/ContestWindow.h"

namespace vantor {
namespace {

constexpr std::int64_t kDay = 86400;

// A worker per core scores the logs of a pass.
unsigned scoringWorkers() {
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may give 0 when it cannot tell; the clamp makes that one worker and
    // caps a large machine at 16.
    return std::clamp(cores, 1u, 16u);
}

// A moment (seconds since 1970, UTC) as the log counts its fixes' times.
std::optional<std::int64_t> fixTimeOf(const IgcFile& file, std::int64_t utc) {
    if (const auto midnight = utcSeconds(file, 0)) return utc - *midnight;
    // Without the log's UTC midnight only the time of day is passed on; the double modulo keeps it
    // in 0..86399 even before 1970: utc -10 gives -10 % 86400 = -10, then 86390.
    return fixTimeOfClock(file, ((utc % kDay) + kDay) % kDay);
}

}  // namespace

LogbookPoints logbookPoints(const IgcFile& file, const std::optional<std::int64_t>& scoringStart,
                            const std::optional<std::int64_t>& scoringEnd, double index) {
    ContestWindowOptions options;
    if (scoringStart) options.release = fixTimeOf(file, *scoringStart);
    if (scoringEnd) options.end = fixTimeOf(file, *scoringEnd);
    const ContestWindow window = contestWindow(file, options);
    LogbookPoints out;
    if (window.points.empty()) return out;
    // An index of 98.6 scores as 99; one that rounds to 0 or below is scored at 100.
    const int wholeIndex = static_cast<int>(std::lround(index));
    const ContestScores scores =
        scoreContests(window, {ContestRules::OlcPlus, ContestRules::WeglideFree},
                      wholeIndex > 0 ? wholeIndex : 100);
    // A scoring error leaves the log unscorable with no points, as an empty window does.
    if (!scores.error.empty()) return out;
    out.scorable = true;
    for (const ContestResult& r : scores.results) {
        (r.rules == ContestRules::OlcPlus ? out.olcPlus : out.weglideFree) = r.points;
    }
    return out;
}

ScorePassReport scoreDueFlights(Logbook& logbook, const ScorePassOptions& options) {
    ScorePassReport report;
    const unsigned workers = scoringWorkers();
    // A few flights a worker at a time: the pilot's changes meanwhile are
    // seen by the next few.
    const std::size_t batch = 4 * static_cast<std::size_t>(workers);
    // The due count is capped to fit the int the progress callback takes.
    const auto due = static_cast<int>(std::min<std::int64_t>(
        logbook.countDueScores(),
        static_cast<std::int64_t>(std::min<std::size_t>(options.limit, INT32_MAX))));
    std::size_t left = options.limit;
    while (left > 0) {
        const std::size_t asked = std::min(left, batch);
        const auto tasks = logbook.dueScores(asked);
        if (tasks.empty()) {
            if (!logbook.lastError().empty()) {
                report.failed = true;
                report.error = logbook.lastError();
            }
            break;
        }
        // The logs are read and scored by a worker per core; what they find
        // is stored here, over this one connection, in the tasks' order.
        std::vector<std::optional<LogbookPoints>> points(tasks.size());
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            // Each worker takes the next unclaimed index from the shared counter, so every task is
            // scored by one thread and each thread writes only its own slots of points.
            for (std::size_t i; (i = next++) < tasks.size();) {
                if (options.cancel && options.cancel->load()) return;
                const ScoreTask& task = tasks[i];
                const IgcReadResult read =
                    task.path.empty() ? IgcReadResult{} : readIgcFile(pathFromUtf8(task.path));
                points[i] = read.file ? logbookPoints(*read.file, task.scoringStart,
                                                      task.scoringEnd, task.index)
                                      : LogbookPoints{};
            }
        };
        std::vector<std::thread> helpers;
        // tasks is not empty here, so this does not wrap below zero; the calling thread is the
        // last worker, e.g. 8 workers and 3 tasks start 2 helpers.
        const std::size_t extra = std::min<std::size_t>(workers, tasks.size()) - 1;
        try {
            for (std::size_t w = 0; w < extra; ++w) helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // No more threads to be had: those there are do it all.
        }
        // The calling thread works too, so the batch is finished even when no helper could be
        // started.
        work();
        for (std::thread& t : helpers) t.join();

        for (std::size_t i = 0; i < tasks.size(); ++i) {
            if (!points[i]) continue;  // cancelled before it was scored
            // Only flights that were scored count against the limit; those skipped by a cancel do
            // not.
            --left;
            const LogbookPoints& p = *points[i];
            if (logbook.setScores(tasks[i], p.olcPlus, p.weglideFree, p.scorable)) {
                ++(p.scorable ? report.scored : report.unscorable);
                if (options.progress) options.progress(report.scored + report.unscorable, due);
            } else if (logbook.isReadOnly() || !logbook.isOpen()) {
                report.failed = true;
                report.error = logbook.lastError();
                return report;
            }
            // Otherwise the flight changed while it was scored: it stays due.
        }
        if (options.cancel && options.cancel->load()) {
            report.cancelled = true;
            return report;
        }
        // A batch shorter than asked means no more flights were due.
        if (tasks.size() < asked) break;
    }
    return report;
}

LogbookScorer::LogbookScorer(std::string path, std::function<void()> scored)
    : path_(std::move(path)), scored_(std::move(scored)) {
    // The thread starts at once and sleeps in run() until the first kick.
    thread_ = std::thread([this] { run(); });
}

LogbookScorer::~LogbookScorer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so that run() cannot miss it between testing its wait predicate and
        // sleeping; cancel_ then stops a pass already under way between flights.
        stopping_ = true;
    }
    cancel_ = true;
    wake_.notify_all();
    thread_.join();
}

void LogbookScorer::kick() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A kick during a pass is kept: run() finds kicked_ set when the pass ends and runs
        // another.
        kicked_ = true;
    }
    wake_.notify_all();
}

void LogbookScorer::waitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return (!kicked_ && !busy_) || stopping_; });
}

void LogbookScorer::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return kicked_ || stopping_; });
        if (stopping_) break;
        kicked_ = false;
        busy_ = true;
        // The lock is dropped for the pass, so kick() and waitIdle() do not block while logs are
        // scored.
        lock.unlock();
        {
            // A connection of its own for each pass, closed at the end of this block before busy_
            // is cleared, so waitIdle returns only once it is gone.
            Logbook own;
            if (own.open(path_).usable() && !own.isReadOnly()) {
                ScorePassOptions options;
                options.cancel = &cancel_;
                options.progress = [this](int, int) {
                    if (scored_) scored_();
                };
                scoreDueFlights(own, options);
            }
        }
        lock.lock();
        busy_ = false;
        idle_.notify_all();
    }
    // Wakes any waitIdle caller, whose predicate now holds through stopping_.
    busy_ = false;
    idle_.notify_all();
}

}  // namespace vantor
