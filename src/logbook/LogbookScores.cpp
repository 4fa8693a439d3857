#include "logbook/LogbookScores.h"

#include <cmath>
#include <utility>

#include "base/PathText.h"
#include "flight/FlightEvents.h"
#include "logbook/Logbook.h"
#include "score/ContestScore.h"
#include "score/ContestWindow.h"

namespace vantor {
namespace {

constexpr std::int64_t kDay = 86400;

// A moment (seconds since 1970, UTC) as the log counts its fixes' times.
std::optional<std::int64_t> fixTimeOf(const IgcFile& file, std::int64_t utc) {
    if (const auto midnight = utcSeconds(file, 0)) return utc - *midnight;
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
    const int wholeIndex = static_cast<int>(std::lround(index));
    const ContestScores scores =
        scoreContests(window, {ContestRules::OlcPlus, ContestRules::WeglideFree},
                      wholeIndex > 0 ? wholeIndex : 100);
    if (!scores.error.empty()) return out;
    out.scorable = true;
    for (const ContestResult& r : scores.results) {
        (r.rules == ContestRules::OlcPlus ? out.olcPlus : out.weglideFree) = r.points;
    }
    return out;
}

ScorePassReport scoreDueFlights(Logbook& logbook, const ScorePassOptions& options) {
    ScorePassReport report;
    // A few at a time: the pilot's changes meanwhile are seen by the next few.
    constexpr std::size_t kBatch = 8;
    std::size_t left = options.limit;
    while (left > 0) {
        const auto due = logbook.dueScores(std::min(left, kBatch));
        if (due.empty()) {
            if (!logbook.lastError().empty()) {
                report.failed = true;
                report.error = logbook.lastError();
            }
            break;
        }
        for (const ScoreTask& task : due) {
            if (options.cancel && options.cancel->load()) {
                report.cancelled = true;
                return report;
            }
            --left;
            const IgcReadResult read =
                task.path.empty() ? IgcReadResult{} : readIgcFile(pathFromUtf8(task.path));
            const LogbookPoints points = read.file ? logbookPoints(*read.file, task.scoringStart,
                                                                   task.scoringEnd, task.index)
                                                   : LogbookPoints{};
            if (logbook.setScores(task, points.olcPlus, points.weglideFree, points.scorable)) {
                ++(points.scorable ? report.scored : report.unscorable);
                if (options.progress) options.progress(report.scored);
            } else if (logbook.isReadOnly() || !logbook.isOpen()) {
                report.failed = true;
                report.error = logbook.lastError();
                return report;
            }
            // Otherwise the flight changed while it was scored: it stays due.
        }
        if (due.size() < kBatch) break;
    }
    return report;
}

LogbookScorer::LogbookScorer(std::string path, std::function<void()> scored)
    : path_(std::move(path)), scored_(std::move(scored)) {
    thread_ = std::thread([this] { run(); });
}

LogbookScorer::~LogbookScorer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    cancel_ = true;
    wake_.notify_all();
    thread_.join();
}

void LogbookScorer::kick() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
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
        lock.unlock();
        {
            Logbook own;
            if (own.open(path_).usable() && !own.isReadOnly()) {
                ScorePassOptions options;
                options.cancel = &cancel_;
                options.progress = [this](int) {
                    if (scored_) scored_();
                };
                scoreDueFlights(own, options);
            }
        }
        lock.lock();
        busy_ = false;
        idle_.notify_all();
    }
    busy_ = false;
    idle_.notify_all();
}

}  // namespace vantor
