// vantorctl logs: list, download and clear the instrument's flight logs.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

#include "base/PathText.h"
#include "base/SafeFileWriter.h"
#include "cli/Commands.h"
#include "cli/StopSignals.h"
#include "cli/TerminalText.h"
#include "link/InstrumentLink.h"
#include "logs/LogDirectory.h"
#include "logs/LogTransfer.h"

namespace vantor::cli {

namespace {

namespace fs = std::filesystem;

// Parsed command line for `logs`: `words` holds every argument not taken as a flag or flag value,
// so `words[0]` is the subcommand and the rest are its operands.
struct LogsOptions {
    std::vector<std::string> words;
    std::uint32_t minMinutes = 0;
    bool binary = false;
    bool newOnly = false;
    bool yes = false;
    std::optional<std::string> output;
    std::optional<std::string> directory;
};

// Accepts only 1 to 6 decimal digits, so `stoul` can neither throw nor exceed 999999. That keeps
// `minMinutes * 60` (at most 59,999,940) inside both `uint32_t` and `int32_t`. `get` also reuses
// it to read log numbers.
std::optional<std::uint32_t> minutesArg(const std::string& text) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != text.npos) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(std::stoul(text));
}

// A flag that takes a value consumes the next argument. If that value is missing, the flag falls
// through to the dash check and the whole parse fails; for example `get 3 -o` returns nullopt. A
// repeated flag keeps its last value. Any argument starting with '-', a bare "-" included, is
// rejected unless listed here.
std::optional<LogsOptions> parse(const std::vector<std::string>& args) {
    LogsOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--min-time" && hasValue) {
            const auto m = minutesArg(args[++i]);
            if (!m) return std::nullopt;
            o.minMinutes = *m;
        } else if (a == "--binary") {
            o.binary = true;
        } else if (a == "--new") {
            o.newOnly = true;
        } else if (a == "--yes") {
            o.yes = true;
        } else if (a == "-o" && hasValue) {
            o.output = args[++i];
        } else if (a == "-d" && hasValue) {
            o.directory = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            return std::nullopt;
        } else {
            o.words.push_back(a);
        }
    }
    return o;
}

// A transfer's status and progress, as standard error shows them.
class StatusPrinter : public LogTransferObserver {
public:
    // Holds a reference to the shared progress display, so that display must outlive the printer.
    StatusPrinter(CliProgress& progress, bool binary) : progress_(progress), binary_(binary) {}
    // Clears the heading and the progress line when the transfer ends, so later messages do not
    // land on a stale progress line.
    ~StatusPrinter() override {
        progress_.setHeading({});
        progress_.clear();
    }
    void setStatus(const std::string& text) override { progress_.status(text); }
    void setProgress(long long done, long long total) override {
        progress_.progress(done, total, binary_ ? "bytes" : "blocks");
    }
    // Takes the unit from each request, so a batch mixing binary and block logs shows bytes or
    // blocks per log.
    void startLog(int number, int count, const LogTransferRequest& request) override {
        binary_ = request.binary;
        progress_.setHeading("Log " + std::to_string(number) + " of " + std::to_string(count));
    }

private:
    CliProgress& progress_;
    bool binary_;
};

// A stop that came before anything was downloaded; every stop ends with
// saying so.
int saidStopped() {
    std::cerr << "vantorctl: stopped\n";
    return kExitCancelled;
}

// Filled by `readLogDirectory`. The serial is passed on as a raw pointer from `data()` to the
// file-naming functions.
struct Instrument {
    LogDirectory directory;
    std::array<char, 4> serial{};
};

bool readDirectory(Context& ctx, InstrumentLink& link, Instrument& instrument) {
    // Records the prompt message count first, so a failure that reported nothing through the
    // prompts can be given a message here.
    const int said = ctx.prompts->messageCount();
    if (readLogDirectory(link, *ctx.prompts, ctx.port, instrument.directory, instrument.serial)) {
        return true;
    }
    // The one failure the sequence passes over in silence.
    if (ctx.prompts->messageCount() == said) {
        std::cerr << "vantorctl: the instrument did not answer the identity query\n";
    }
    return false;
}

// Standard output carries the saved files' paths alone, one a line, for a
// script to read. A check that found the log less than fully OK is said on
// standard error, with the file's name as `verify` gives it; a passed check,
// and what the logbook says of the saved logs (entered, their contest
// scores), only with --verbose.
void printSaved(const Context& ctx, const std::string& path, const std::string& verification) {
    // Flushed at once so each path reaches standard output before the matching stderr text and
    // before `enterInLogbook` swaps the stream buffer.
    std::cout << path << '\n' << std::flush;
    if (!verification.empty() && (ctx.verbose || !verificationIsFullyOk(verification))) {
        std::cerr << path << '\n' << verification << std::flush;
    }
}

// A stream buffer with no storage, so every character goes through `overflow`. It is reported as
// written and dropped.
class Discard : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
};

// Sends whatever `enterSavedLogs` writes to `std::cout` to standard error under --verbose, and
// discards it otherwise, so standard output still holds only paths. The earlier flush pushes
// queued paths out through the real buffer first. `redirected` is destroyed before `discard`, so
// the original buffer is back before the discarding one goes away, even if an exception is thrown.
void enterInLogbook(Context& ctx, const std::vector<std::string>& paths) {
    struct Redirected {
        explicit Redirected(std::streambuf* to) : out(std::cout.rdbuf(to)) {}
        ~Redirected() { std::cout.rdbuf(out); }
        std::streambuf* out;
    };
    Discard discard;
    std::cout << std::flush;
    const Redirected redirected(ctx.verbose ? std::cerr.rdbuf() : &discard);
    enterSavedLogs(ctx, paths);
}

// One download as the dialog does it.
int download(Context& ctx, InstrumentLink& link, int logNumber, bool binary,
             const std::string& path, const StopSignals& signals) {
    // Checked before any request goes to the instrument, so a stop that is already pending costs
    // no traffic.
    if (signals.stopped()) return saidStopped();
    StatusPrinter status(*ctx.progress, binary);
    LogTransfer transfer(link, *ctx.prompts, status);
    // The transfer keeps a pointer to the flag; `signals` outlives `transfer` in this scope.
    transfer.setCancelFlag(&signals.flag());
    const LogTransferRequest request{logNumber, binary, path};
    // A failed `prepare` is treated as a failure of the destination file, and nothing is
    // transferred.
    if (!transfer.prepare(request)) {
        saySaveFailure(path);
        return kExitFailed;
    }
    const TransferOutcome outcome = transfer.run(request, ctx.port, nullptr);
    // The progress line is cleared before any result text, so the path is printed on a clean line.
    ctx.progress->clear();
    switch (outcome) {
        case TransferOutcome::Saved:
            break;
        case TransferOutcome::Cancelled:
            std::cerr << "vantorctl: stopped; " << path << " was not written\n";
            return kExitCancelled;
        case TransferOutcome::Failed:
            if (!transfer.failureDetail().empty()) {
                std::cerr << "vantorctl: transfer failed: " << transfer.failureDetail() << '\n';
            }
            // The file's own failure: the disk, not the line.
            if (!lastSaveFailure().empty()) saySaveFailure(path);
            return kExitFailed;
    }
    // Binary downloads are not verified, so they get an empty verification text, and `printSaved`
    // then prints nothing on stderr.
    printSaved(ctx, path, binary ? std::string() : verificationText(path));
    // The whole memory is no flight of its own.
    if (!binary && logNumber != kAllLogs) enterInLogbook(ctx, {path});
    return kExitOk;
}

// Several logs in one connection: each saved file on standard output, its
// check and what failed on standard error, and a count at the end.
int downloadMany(Context& ctx, InstrumentLink& link, const std::vector<LogTransferRequest>& logs,
                 const StopSignals& signals) {
    if (signals.stopped()) return saidStopped();
    // The inner block ends the printer's life before the results are printed, so its destructor
    // clears the progress line first.
    LogBatchResult result;
    {
        // The starting unit comes from the first request; `startLog` corrects it for every log
        // after that.
        StatusPrinter status(*ctx.progress, !logs.empty() && logs.front().binary);
        LogTransfer transfer(link, *ctx.prompts, status);
        transfer.setCancelFlag(&signals.flag());
        result = transfer.runBatch(logs, ctx.port, verificationText);
    }
    std::vector<std::string> savedLogs;
    for (const auto& item : result.items) {
        if (item.outcome == TransferOutcome::Saved) {
            printSaved(ctx, item.request.path, item.verification);
            if (!item.request.binary) savedLogs.push_back(item.request.path);
        } else if (item.outcome == TransferOutcome::Failed && result.connected) {
            std::string problem = item.problem;
            if (!item.detail.empty()) problem += ": " + item.detail;
            // Newlines are turned into spaces so each failure stays on one stderr line.
            for (char& c : problem) c = c == '\n' ? ' ' : c;
            std::cerr << "vantorctl: " << item.request.path << " failed: " << problem << '\n';
        }
    }
    if (!savedLogs.empty()) enterInLogbook(ctx, savedLogs);
    // For example, 2 of 3 saved prints "saved 2 of 3 logs". This appears even when the batch was
    // stopped.
    std::cerr << "saved " << result.savedCount() << " of " << logs.size() << " logs\n";
    // A stop takes precedence over failures when choosing the exit code.
    if (result.cancelled) {
        std::cerr << "vantorctl: stopped; the log being downloaded was not written\n";
        return kExitCancelled;
    }
    return result.failedCount() == 0 ? kExitOk : kExitFailed;
}

// Lists the instrument's logs, filtered by the minimum duration given in minutes and converted to
// seconds. Each `listMap` entry is printed before its line, with the line's text converted for the
// terminal.
int list(Context& ctx, const LogsOptions& o) {
    InstrumentLink link(*ctx.prompts);
    Instrument instrument;
    if (!readDirectory(ctx, link, instrument)) return kExitFailed;
    const LogListing listing =
        buildListing(instrument.directory, static_cast<std::int32_t>(o.minMinutes * 60));
    if (listing.listMap.empty()) {
        std::cout << kNoLogFiles << '\n';
        return kExitOk;
    }
    for (std::size_t i = 0; i < listing.listMap.size(); ++i) {
        std::cout << listing.listMap[i] << "  " << terminalTextFromInstrument(listing.lines[i])
                  << '\n';
    }
    return kExitOk;
}

}  // namespace

// Fetches only the logs that `newLogRequests` selects for this instrument's serial, into
// `directory`. When none are selected, a stop that arrived during the directory read is still
// reported as a stop.
int downloadNewLogs(Context& ctx, const std::string& directory, bool binary,
                    std::uint32_t minMinutes, const StopSignals& signals) {
    const auto minSeconds = static_cast<std::int32_t>(minMinutes * 60);
    InstrumentLink link(*ctx.prompts);
    Instrument instrument;
    if (!readDirectory(ctx, link, instrument)) return kExitFailed;
    const std::vector<LogTransferRequest> fresh = newLogRequests(
        instrument.directory, instrument.serial.data(), minSeconds, directory, binary);
    if (fresh.empty()) {
        std::cerr << "no new logs\n";
        return signals.stopped() ? saidStopped() : kExitOk;
    }
    return downloadMany(ctx, link, fresh, signals);
}

namespace {

// Here `words[0]` is "get". With --new no operands or -o are allowed. With "all", -d is not
// allowed, and the whole memory goes to -o or `AllFile.All`. Otherwise each operand is a log
// number of up to 6 digits.
int get(Context& ctx, const LogsOptions& o) {
    const auto minSeconds = static_cast<std::int32_t>(o.minMinutes * 60);
    InstrumentLink link(*ctx.prompts);
    const StopSignals signals;
    if (o.newOnly) {
        if (o.words.size() != 1 || o.output) return kBadArguments;
        return downloadNewLogs(ctx, o.directory.value_or("."), o.binary, o.minMinutes, signals);
    }
    if (o.words.size() < 2) return kBadArguments;
    if (o.words[1] == "all") {
        if (o.words.size() != 2 || o.directory) return kBadArguments;
        return download(ctx, link, kAllLogs, o.binary, o.output.value_or("AllFile.All"), signals);
    }
    std::vector<int> indices;
    for (std::size_t i = 1; i < o.words.size(); ++i) {
        const auto index = minutesArg(o.words[i]);
        if (!index) return kBadArguments;
        // A log named twice is fetched once.
        if (std::find(indices.begin(), indices.end(), static_cast<int>(*index)) == indices.end()) {
            indices.push_back(static_cast<int>(*index));
        }
    }
    // Several logs go into a folder under their short names.
    if (indices.size() > 1 && o.output) return kBadArguments;
    // A single log goes to -o, not to a folder.
    if (indices.size() == 1 && o.directory) return kBadArguments;
    Instrument instrument;
    if (!readDirectory(ctx, link, instrument)) return kExitFailed;
    std::vector<LogTransferRequest> logs;
    for (int n : indices) {
        // Valid numbers run from 0 to `count - 1`, and one bad number stops the command before
        // anything is downloaded.
        if (n >= instrument.directory.count) {
            std::cerr << "vantorctl: the instrument has no log " << n << '\n';
            return kExitFailed;
        }
        const std::string name = logShortFileName(instrument.directory, n, instrument.serial.data(),
                                                  minSeconds, o.binary);
        // For a single log, -o or the short name is the path, and if -o names an existing
        // directory the short name is appended. For several logs, the short names go inside -d or
        // the current directory.
        fs::path path = indices.size() == 1
                            ? pathFromUtf8(o.output.value_or(name))
                            : pathFromUtf8(o.directory.value_or(".")) / pathFromUtf8(name);
        // The `error_code` overload keeps a failed status query from throwing; such a path is
        // treated as not being a directory.
        std::error_code error;
        if (indices.size() == 1 && fs::is_directory(path, error)) path /= pathFromUtf8(name);
        logs.push_back({n, o.binary, utf8FromPath(path)});
    }
    // Also covers one log named more than once, since duplicates were dropped above.
    if (logs.size() == 1) {
        return download(ctx, link, logs[0].logNumber, o.binary, logs[0].path, signals);
    }
    return downloadMany(ctx, link, logs, signals);
}

// Takes no operands after "clear". --yes answers the confirmation in advance; otherwise the answer
// is read from standard input.
int clear(Context& ctx, const LogsOptions& o) {
    if (o.words.size() != 1) return kBadArguments;
    ctx.prompts->setAssumeYes(o.yes);
    ctx.prompts->setInput(&std::cin);
    InstrumentLink link(*ctx.prompts);
    switch (clearAllLogs(link, *ctx.prompts, ctx.port)) {
        case ClearResult::Sent: {
            // The clear's answer says nothing; an empty directory read back
            // (as the dialog shows it) is what tells that the logs are gone.
            Instrument instrument;
            if (!readDirectory(ctx, link, instrument)) {
                std::cerr << "vantorctl: the flight logs could not be read back; they may not "
                             "have been erased\n";
                return kExitFailed;
            }
            if (instrument.directory.count > 0) {
                std::cerr << "vantorctl: the instrument still holds " << instrument.directory.count
                          << " flight logs\n";
                return kExitFailed;
            }
            return kExitOk;
        }
        case ClearResult::Declined:
            std::cerr << "vantorctl: nothing was erased\n";
            return kExitFailed;
        // Neither case prints a message here, and both end with a failed exit code.
        case ClearResult::NotConnected:
        case ClearResult::NotAnswered:
            break;
    }
    return kExitFailed;
}

}  // namespace

// Entry point: a failed parse or an unknown subcommand gives `kBadArguments`, and no subcommand
// lists the logs.
int logsCommand(Context& ctx) {
    const auto o = parse(ctx.args);
    if (!o) return kBadArguments;
    if (o->words.empty()) return list(ctx, *o);
    if (o->words[0] == "get") return get(ctx, *o);
    if (o->words[0] == "clear") return clear(ctx, *o);
    return kBadArguments;
}

}  // namespace vantor::cli
