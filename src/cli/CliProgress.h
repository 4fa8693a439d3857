#pragma once

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <string>

namespace vantor::cli {

// What a command shows of its progress, on standard error. On a terminal it
// is one line rewritten in place: the status, and while records or blocks go
// a count, a bar, the rate and the time left. To a pipe or a file nothing is
// shown, so that only results and errors arrive there; with --verbose every
// status is a line of its own wherever standard error goes.
class CliProgress {
public:
    enum class Mode { Quiet, Lines, InPlace };

    CliProgress(std::ostream& err, Mode mode) : err_(err), mode_(mode) {}
    // Lines when asked to be verbose, in place on a terminal, else quiet.
    static Mode modeFor(bool verbose, bool terminal);
    static bool standardErrorIsTerminal();

    Mode mode() const { return mode_; }
    // A passing state ("Getting Waypoints", "12 of 40 Received").
    void status(const std::string& text);
    // An event worth keeping ("COM3 appeared"): a line of its own on a
    // terminal too.
    void note(const std::string& text);
    // Put before the status on the terminal's line ("Log 2 of 3"); empty for none.
    void setHeading(const std::string& heading);
    // How far the current run of records or blocks has come, in units ("navpoints").
    void progress(long long done, long long total, const std::string& unit);
    // Takes the line away, before anything else is written to the terminal.
    void clear();

private:
    using Clock = std::chrono::steady_clock;
    void draw(bool force);
    std::string barText(Clock::time_point now) const;

    std::ostream& err_;
    Mode mode_;
    std::string heading_;
    std::string label_;
    bool barActive_ = false;
    bool countedSinceStatus_ = false;
    long long done_ = 0;
    long long total_ = 0;
    long long startDone_ = 0;
    std::string unit_;
    Clock::time_point started_{};
    Clock::time_point lastDraw_{};
    std::size_t drawn_ = 0;  // characters on the terminal's line now
};

}  // namespace vantor::cli
