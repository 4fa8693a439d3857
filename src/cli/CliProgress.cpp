#include "cli/CliProgress.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace vantor::cli {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// The rate is a guess until the transfer has run this long.
constexpr auto kRateAfter = std::chrono::milliseconds(500);
constexpr std::size_t kBarWidth = 20;

std::size_t terminalColumns() {
#ifndef _WIN32
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20) return size.ws_col;
#endif
    return 80;
}

std::string rateText(double perSecond, const std::string& unit) {
    char text[48];
    std::snprintf(text, sizeof text, perSecond < 10 ? "%.1f" : "%.0f", perSecond);
    return text + (" " + unit + "/s");
}

std::string timeText(long long seconds) {
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    }
    return text;
}

}  // namespace

CliProgress::Mode CliProgress::modeFor(bool verbose, bool terminal) {
    if (verbose) return Mode::Lines;
    return terminal ? Mode::InPlace : Mode::Quiet;
}

bool CliProgress::standardErrorIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

void CliProgress::status(const std::string& text) {
    if (mode_ == Mode::Lines) {
        err_ << text << '\n' << std::flush;
        return;
    }
    if (mode_ != Mode::InPlace) return;
    label_ = text;
    // A run's statuses alternate with its counts; a finished run's bar, or
    // one whose counts stopped (a cancel), gives way to what comes after it.
    if (done_ >= total_ || !countedSinceStatus_) barActive_ = false;
    countedSinceStatus_ = false;
    // Every status is drawn, so that the line never shows a stale one while
    // a slow step (the rate brought back) runs; only the bar is throttled.
    draw(true);
}

void CliProgress::note(const std::string& text) {
    if (mode_ == Mode::Quiet) return;
    clear();
    err_ << text << '\n' << std::flush;
}

void CliProgress::setHeading(const std::string& heading) {
    heading_ = heading;
}

void CliProgress::progress(long long done, long long total, const std::string& unit) {
    if (mode_ != Mode::InPlace) return;
    const bool fresh = !barActive_ || total != total_ || done < done_ || unit != unit_;
    if (fresh) {
        barActive_ = true;
        started_ = Clock::now();
        startDone_ = done;
        total_ = total;
        unit_ = unit;
    }
    done_ = done;
    countedSinceStatus_ = true;
    draw(fresh || done >= total);
}

void CliProgress::clear() {
    if (mode_ != Mode::InPlace || drawn_ == 0) return;
    err_ << '\r' << std::string(drawn_, ' ') << '\r' << std::flush;
    drawn_ = 0;
}

std::string CliProgress::barText(Clock::time_point now) const {
    const long long total = std::max(total_, 1LL);
    const long long done = std::clamp(done_, 0LL, total);
    const auto filled = static_cast<std::size_t>(done * static_cast<long long>(kBarWidth) / total);
    // Appended piece by piece: GCC's Release build takes "text" + a string
    // made on the spot for an overlapping copy.
    std::string text = "  [";
    text.append(filled, '#');
    text.append(kBarWidth - filled, '-');
    text += ']';
    const double seconds = std::chrono::duration<double>(now - started_).count();
    const long long moved = done_ - startDone_;
    if (now - started_ >= kRateAfter && moved > 0) {
        const double rate = static_cast<double>(moved) / seconds;
        text += ' ';
        text += rateText(rate, unit_);
        const auto left = static_cast<long long>(static_cast<double>(total_ - done) / rate + 0.999);
        if (done < total_) {
            text += "  ";
            text += timeText(left);
            text += " left";
        }
    }
    return text;
}

void CliProgress::draw(bool force) {
    const auto now = Clock::now();
    if (!force && now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    std::string line = heading_.empty() ? label_ : heading_ + ": " + label_;
    const std::string bar = barActive_ ? barText(now) : std::string();
    // One line, never wrapped: the status gives way to the bar.
    const std::size_t width = terminalColumns() - 1;
    if (line.size() + bar.size() > width) {
        line.resize(width > bar.size() ? width - bar.size() : 0);
    }
    line += bar;
    if (line.size() > width) line.resize(width);
    err_ << '\r' << line;
    if (drawn_ > line.size()) err_ << std::string(drawn_ - line.size(), ' ');
    err_ << std::flush;
    drawn_ = std::max(drawn_, line.size());
}

}  // namespace vantor::cli
