#pragma once

// The logbook's contest scores: each flight's OLC Plus and WeGlide Free
// points, worked out from its first IGC file at its glider's index, after it
// enters the logbook and again when the pilot changes what they depend on.
// Scoring takes up to a second a flight, so it never runs inside an import's
// transaction: flights enter with their scores due, and a pass scores them.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "flight/IgcFile.h"

namespace vantor {

class Logbook;

struct LogbookPoints {
    bool scorable = false;  // the log has fixes to score
    std::optional<double> olcPlus;
    std::optional<double> weglideFree;
};

// The points of one log. The scoring window is the pilot's where given
// (seconds since 1970, UTC), else as the contests detect it.
LogbookPoints logbookPoints(const IgcFile& file, const std::optional<std::int64_t>& scoringStart,
                            const std::optional<std::int64_t>& scoringEnd, double index);

struct ScorePassOptions {
    std::size_t limit = std::numeric_limits<std::size_t>::max();  // flights at most
    const std::atomic<bool>* cancel = nullptr;                    // stops between flights
    // Called after each flight stored, with the count so far and the count
    // that was due when the pass began.
    std::function<void(int done, int due)> progress;
};

struct ScorePassReport {
    int scored = 0;      // flights whose scores were stored
    int unscorable = 0;  // logs missing, unreadable or without fixes: marked, not retried
    bool cancelled = false;
    bool failed = false;  // the logbook could not be read or written
    std::string error;    // for people, when failed
};

// Scores the flights whose scores are due, newest first, a few at a time on
// a worker per core (the logbook is written from the calling thread alone):
// a flight the pilot changed meanwhile stays due for the next pass.
ScorePassReport scoreDueFlights(Logbook& logbook, const ScorePassOptions& options = {});

// A scoring pass on a thread of its own, over a connection of its own to the
// logbook at `path`: kick() whenever flights may have become due; it works
// until none is left, then waits for the next kick. `scored` is called on the
// scorer's thread after each flight stored. Destroying it stops the pass
// between two flights and waits for it.
class LogbookScorer {
public:
    explicit LogbookScorer(std::string path, std::function<void()> scored = {});
    ~LogbookScorer();
    LogbookScorer(const LogbookScorer&) = delete;
    LogbookScorer& operator=(const LogbookScorer&) = delete;

    void kick();
    // Blocks until no pass runs and none is asked for (tests, the command line).
    void waitIdle();

private:
    void run();

    std::string path_;
    std::function<void()> scored_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    bool kicked_ = false;
    bool busy_ = false;
    bool stopping_ = false;
    std::atomic<bool> cancel_{false};
    std::thread thread_;
};

}  // namespace vantor
