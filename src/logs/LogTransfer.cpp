/*
 * Downloads flight logs from the instrument into files: one log per connection with run, several
 * in one connection with runBatch. Both follow one path. connect opens the port at 4800, moves the
 * instrument to 57600 and enters upload mode. receive asks for a log and writes its blocks and
 * security record through a SafeFileWriter with kPartSuffix. endLine puts the instrument back on
 * its earlier rate and closes the port, and commit then gives the file its name. The observer gets
 * status and progress throughout, and cancellation is checked before each block; run tells the
 * pilot each outcome itself, while runBatch records outcomes in a LogBatchResult for its caller.
 */
#include "logs/LogTransfer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "base/PathText.h"
#include "base/Prompts.h"
#include "base/SafeFileWriter.h"
#include "link/InstrumentLink.h"
#include "logs/LogDirectory.h"

namespace vantor {

namespace {
constexpr const char* kCantOpen = "Can't open ComPort";

constexpr const char* kOpenForWritingText = "Could not open file for writing.";

// Each target folder is tested through this; a bare file name gives ".", the current folder.
std::string folderOf(const std::string& path) {
    const std::string folder = utf8FromPath(pathFromUtf8(path).parent_path());
    return folder.empty() ? std::string(".") : folder;
}

// The tries a block read makes before it gives up.
constexpr int kBlockTries = 6;

}  // namespace

std::string blockFailureText(int index, int blockCount, int shortRetries, int badRetries) {
    const std::string block =
        "block " + std::to_string(index + 1) + " of " + std::to_string(blockCount);
    // Fewer retries than kBlockTries means the read ended before its tries ran out, which is taken
    // as silence. Example: index 2 of 10 with one short retry gives "the instrument stopped
    // answering at block 3 of 10". With six retries, one of them bad, it gives "block 3 of 10 kept
    // arriving damaged".
    if (shortRetries + badRetries < kBlockTries) {
        return "the instrument stopped answering at " + block;
    }
    if (badRetries > 0) return block + " kept arriving damaged";
    return block + " never arrived whole";
}

int LogBatchResult::savedCount() const {
    int n = 0;
    // Cancelled items count in neither savedCount nor failedCount.
    for (const Item& item : items) n += item.outcome == TransferOutcome::Saved ? 1 : 0;
    return n;
}

int LogBatchResult::failedCount() const {
    int n = 0;
    for (const Item& item : items) n += item.outcome == TransferOutcome::Failed ? 1 : 0;
    return n;
}

void LogTransfer::say(const std::string& text, const char* caption) {
    prompts_.message(text, caption, Buttons::Ok, Icon::None, owner_);
}

bool LogTransfer::prepare(const LogTransferRequest& request) {
    // The probe only checks that the part file can be opened. It goes out of scope uncommitted,
    // just as receive's writer does on failure.
    SafeFileWriter probe(request.path, kPartSuffix);
    if (!probe.open()) {
        say(kOpenForWritingText, "Error");
        return false;
    }
    return true;
}

LogTransfer::Connection LogTransfer::connect(const std::string& portName) {
    Connection c;
    // opened stays false only when the port itself cannot be opened. Every later failure comes
    // back with opened true, so the caller still ends the line.
    if (!link_.open(portName, 4800, 1000)) return c;
    c.opened = true;
    observer_.setStatus("Attempting to Transfer");
    c.baudToRestore = link_.detectBaudRate();
    // A cancel here returns with no problem; run and runBatch notice it through their own
    // cancelled() checks.
    if (cancelled()) return c;
    link_.setInstrumentBaudRate(57600);
    // If the first sync after the switch fails, the line is marked lost, so endLine searches for
    // the instrument's rate instead of setting it.
    if (!link_.sync()) {
        c.problem = "Failed to connect.";
        c.lineLost = true;
        return c;
    }
    link_.setReadTimeout(2000);
    // This second sync runs with a 2000 ms timeout. Its failure, like a refused upload mode,
    // leaves lineLost false.
    if (!link_.sync()) {
        c.problem = "Failed to connect.";
    } else if (!link_.enterUploadMode(true)) {
        c.problem = "Could not upload.";
    }
    return c;
}

LogTransfer::Received LogTransfer::receive(const LogTransferRequest& request) {
    Received r;
    // The writer lives in Received so that commit can name the file later; dropping it uncommitted
    // removes the part file.
    r.file = std::make_unique<SafeFileWriter>(request.path, kPartSuffix);
    SafeFileWriter* out = r.file.get();
    if (!out->open()) {
        r.file.reset();
        r.problem = kOpenForWritingText;
        return r;
    }
    // Every failure path goes through fail, which drops the file first. It moves r out, so r is
    // not touched after a call.
    auto fail = [&](std::string problem, bool lineLost = false, std::string detail = {}) {
        r.file.reset();  // removes what was written
        r.problem = std::move(problem);
        r.detail = std::move(detail);
        r.lineLost = lineLost;
        return std::move(r);
    };

    int blockSize = 0;
    int blockCount = 0;
    long long total = 0;
    // A binary log gets the header "TVKBINARYFILE:length,a,b,128;" and 128 zero bytes before its
    // blocks, and its progress counts bytes against length. IGC progress counts blocks against
    // blockCount.
    if (request.binary) {
        int length = 0;
        std::uint8_t a = 0;
        std::uint8_t b = 0;
        if (!link_.requestBinaryLog(request.logNumber, blockSize, blockCount, &length, &a, &b)) {
            return fail("Could not initiate transfer.");
        }
        char header[64];
        const int n =
            std::snprintf(header, sizeof header, "TVKBINARYFILE:%d,%d,%d,%d;", length, a, b, 128);
        const std::array<std::uint8_t, 128> reserved{};
        out->write(header, static_cast<std::size_t>(n));
        out->write(reserved.data(), reserved.size());
        total = length;
    } else if (!link_.requestIgcLog(request.logNumber, blockSize, blockCount)) {
        return fail("Could not initiate transfer. (A)");
    } else {
        total = blockCount;
    }
    long long done = 0;
    observer_.setProgress(0, total);

    std::vector<std::uint8_t> block(static_cast<std::size_t>(blockSize));
    int shortTotal = 0;
    int badTotal = 0;
    // Blocks come until one is shorter than blockSize. Example: with blockSize 512, blocks of 512,
    // 512 and 100 bytes are all written, and the third ends the loop; a last block of 0 bytes ends
    // it too.
    for (int index = 0;; ++index) {
        if (cancelled()) {
            r.outcome = TransferOutcome::Cancelled;
            r.file.reset();
            return r;
        }
        int shortRetries = 0;
        int badRetries = 0;
        const int length = link_.readBlock('N', blockSize, block, shortRetries, badRetries);
        shortTotal += shortRetries;
        badTotal += badRetries;
        // A failed block counts as a lost line, so the caller checks whether the instrument still
        // answers.
        if (length < 0) {
            char text[64];
            std::snprintf(text, sizeof text, "Transfer Error (%d %d)", shortRetries, badRetries);
            return fail(text, true, blockFailureText(index, blockCount, shortRetries, badRetries));
        }
        out->write(block.data(), static_cast<std::size_t>(length));
        char status[96];
        std::snprintf(status, sizeof status, "%d of %d Blocks Transferred (%d %d)", index,
                      blockCount, shortTotal, badTotal);
        observer_.setStatus(status);
        done += request.binary ? length : 1;
        // Clamped, because the blocks may bring more than the announced count or length.
        observer_.setProgress(std::min(done, total), total);
        if (length != blockSize) break;
    }

    // Checked again after the last block, so a cancel during that block skips the security record
    // read.
    if (cancelled()) {
        r.outcome = TransferOutcome::Cancelled;
        r.file.reset();
        return r;
    }
    observer_.setStatus("Finishing...");
    link_.setReadTimeout(5000);
    // The security record follows the blocks and is appended at the end of the file.
    std::array<std::uint8_t, kSecurityRecordRead> security{};
    const int securityLength = link_.readSecurityRecord(security);
    if (securityLength < 0) {
        return fail("Transfer error.", false,
                    "the log's blocks came, but its security record did not arrive");
    }
    out->write(security.data(), static_cast<std::size_t>(securityLength));
    // A file that could not be written whole is no download.
    if (out->failed()) return fail(notWrittenText(request));
    observer_.setProgress(total, total);
    r.outcome = TransferOutcome::Saved;
    return r;
}

void LogTransfer::endLine(int baud, bool lineLost) {
    link_.sync();
    // A rate of -1 from detectBaudRate gives 4800, the rate the port was opened at.
    const int target = baud == -1 ? 4800 : baud;
    if (lineLost) {
        // The line stopped answering at 57600: the instrument may be there or
        // still at its old rate. Look for it, and give up quietly when it is
        // gone, so that no later operation finds it off its rate.
        link_.restoreBaudRate(target);
    } else {
        link_.setInstrumentBaudRate(target);
    }
    link_.close();
}

std::string LogTransfer::notWrittenText(const LogTransferRequest& request) {
    return "The log could not be written whole to " + request.path;
}

// Takes the writer out of Received in every case. Empty text means the log now stands under
// request.path; any other text is the message for the pilot.
std::string LogTransfer::commit(const LogTransferRequest& request, Received& received) {
    std::string kept;
    const SafeFileWriter::Outcome outcome =
        received.file ? received.file->commitOrKeep(kept) : SafeFileWriter::Outcome::Failed;
    received.file.reset();
    switch (outcome) {
        case SafeFileWriter::Outcome::Committed:
            return {};
        case SafeFileWriter::Outcome::Kept:
            // The log arrived whole: it is never thrown away for want of a
            // name, and no later try takes the name it is kept under.
            return "The log was downloaded but could not be saved as\n" + request.path +
                   "\nIt is kept as\n" + kept;
        case SafeFileWriter::Outcome::Failed:
            break;
    }
    return notWrittenText(request);
}

std::vector<LogTransferRequest> newLogRequests(const LogDirectory& directory, const char* serial,
                                               std::int32_t minLogSeconds,
                                               const std::string& folder, bool binary) {
    std::vector<LogTransferRequest> requests;
    // Only logs the list would show are requested, each under its logShortFileName, and only when
    // no such file is in `folder` yet. exists() with an error code gives false on error, so a file
    // that cannot be checked is requested too.
    for (int index : buildListing(directory, minLogSeconds).listMap) {
        const std::filesystem::path path =
            pathFromUtf8(folder) /
            pathFromUtf8(logShortFileName(directory, index, serial, minLogSeconds, binary));
        std::error_code error;
        if (!std::filesystem::exists(path, error))
            requests.push_back({index, binary, utf8FromPath(path)});
    }
    return requests;
}

TransferOutcome LogTransfer::run(const LogTransferRequest& request, const std::string& portName,
                                 const LogVerifierFunction& verify) {
    WaitCursor wait(prompts_);
    const Connection c = connect(portName);
    if (!c.opened) {
        say(link_.openFailureText(kCantOpen), "Error");
        return TransferOutcome::Failed;
    }
    Received r;
    if (!c.problem.empty()) {
        r.problem = c.problem;
        r.lineLost = c.lineLost;
    } else if (cancelled()) {
        r.outcome = TransferOutcome::Cancelled;
    } else {
        r = receive(request);
    }
    // Overwritten on every run, so after a failure without detail it is empty.
    failureDetail_ = r.detail;
    // The pilot sees the problem first. Then the line is put back, and then the general "Transfer
    // Failed." box appears.
    if (r.outcome == TransferOutcome::Failed) {
        r.file.reset();
        if (!r.problem.empty()) say(r.problem, "Error");
        endLine(c.baudToRestore, r.lineLost);
        // The message gives the retry counts; the status line says what they mean.
        observer_.setStatus(r.detail.empty() ? std::string("Transfer Failed")
                                             : "Transfer Failed: " + r.detail);
        say("Transfer Failed.", "Error!");
        return TransferOutcome::Failed;
    }
    if (r.outcome == TransferOutcome::Cancelled) {
        r.file.reset();
        endLine(c.baudToRestore, false);
        observer_.setStatus(kTransferCancelled);
        return TransferOutcome::Cancelled;
    }
    // The line is ended before commit, so the port is released even when the file cannot be named.
    endLine(c.baudToRestore, false);
    const std::string problem = commit(request, r);
    if (!problem.empty()) {
        observer_.setStatus("Transfer Failed");
        say(problem, "Error");
        return TransferOutcome::Failed;
    }
    observer_.setStatus("Transfer Complete");
    // A binary log is never verified. An IGC log is verified only when a verifier was given, and
    // an empty answer shows no box.
    const std::string text = request.binary ? std::string("Did not try to verify binary file")
                             : verify       ? verify(request.path)
                                            : std::string();
    if (request.binary) {
        say(text, "Verification");
    } else if (!text.empty()) {
        // A pilot must not take a doubtful log for a good one.
        prompts_.message(verificationMessage(text, request.path), "Verification", Buttons::Ok,
                         verificationIsFullyOk(text) ? Icon::Information : Icon::Warning, owner_);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return TransferOutcome::Saved;
}

LogBatchResult LogTransfer::runBatch(const std::vector<LogTransferRequest>& requests,
                                     const std::string& portName,
                                     const LogVerifierFunction& verify) {
    LogBatchResult result;
    // Every request gets its item first, so each request has exactly one item, whatever happens
    // later.
    for (const LogTransferRequest& request : requests) {
        LogBatchResult::Item item;
        item.request = request;
        result.items.push_back(std::move(item));
    }
    auto markRest = [&](std::size_t from, TransferOutcome outcome, const std::string& problem) {
        for (std::size_t i = from; i < result.items.size(); ++i) {
            result.items[i].outcome = outcome;
            result.items[i].problem = problem;
        }
    };
    // With no requests the result is empty, not connected, and the line is never touched.
    if (requests.empty()) return result;
    // A folder that cannot take the logs is found out before the line is
    // touched, not after the instrument has been switched up and back.
    std::vector<std::string> folders;
    // Each distinct folder is tested once; one unusable folder fails the whole batch.
    for (const LogTransferRequest& request : requests) {
        const std::string folder = folderOf(request.path);
        if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
        folders.push_back(folder);
        if (!canCreateFilesIn(folder)) {
            const std::string problem =
                "No flight log was downloaded: nothing can be saved in the folder\n" + folder;
            say(problem, "Error");
            markRest(0, TransferOutcome::Failed, problem);
            return result;
        }
    }

    WaitCursor wait(prompts_);
    const Connection c = connect(portName);
    if (!c.opened) {
        const std::string problem = link_.openFailureText(kCantOpen);
        say(problem, "Error");
        markRest(0, TransferOutcome::Failed, problem);
        return result;
    }
    if (!c.problem.empty()) {
        say(c.problem, "Error");
        markRest(0, TransferOutcome::Failed, c.problem);
        endLine(c.baudToRestore, c.lineLost);
        observer_.setStatus("Transfer Failed");
        return result;
    }
    // connected is true only once the instrument has entered upload mode.
    result.connected = true;

    bool lineLost = false;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (cancelled()) {
            markRest(i, TransferOutcome::Cancelled, {});
            break;
        }
        LogBatchResult::Item& item = result.items[i];
        observer_.startLog(static_cast<int>(i + 1), static_cast<int>(requests.size()),
                           item.request);
        // Each further log is asked for as the first was, in upload mode.
        Received r;
        // A refusal here is treated as a lost line, which leads to the sync check below.
        if (i > 0 && !link_.enterUploadMode(true)) {
            r.problem = "Could not upload.";
            r.lineLost = true;
        } else {
            r = receive(item.request);
        }
        item.outcome = r.outcome;
        item.problem = r.problem;
        item.detail = r.detail;
        // Keeps the latest non-empty detail; a log without one leaves it unchanged.
        if (!r.detail.empty()) failureDetail_ = r.detail;
        if (r.outcome == TransferOutcome::Saved) {
            // A log that arrived but could not be named becomes Failed with commit's message. Only
            // logs saved under their own name are verified.
            item.problem = commit(item.request, r);
            if (!item.problem.empty()) {
                item.outcome = TransferOutcome::Failed;
            } else if (!item.request.binary && verify) {
                item.verification = verify(item.request.path);
            }
        }
        observer_.setStatus(item.outcome == TransferOutcome::Saved       ? "Transfer Complete"
                            : item.outcome == TransferOutcome::Cancelled ? kTransferCancelled
                                                                         : "Transfer Failed");
        // A cancel inside receive marks every later log Cancelled too.
        if (r.outcome == TransferOutcome::Cancelled) {
            markRest(i + 1, TransferOutcome::Cancelled, {});
            break;
        }
        // If the line was lost but the instrument still answers the sync, the batch goes on. Only
        // a silent one ends it and makes endLine search for the rate.
        if (r.lineLost && !link_.sync()) {
            // Nobody answers any more: the rest is not asked for.
            lineLost = true;
            markRest(i + 1, TransferOutcome::Failed, "The instrument stopped answering.");
            break;
        }
    }
    // cancelled is true when any item was cancelled, including those set by markRest.
    for (const LogBatchResult::Item& item : result.items) {
        result.cancelled |= item.outcome == TransferOutcome::Cancelled;
    }
    endLine(c.baudToRestore, lineLost);
    if (result.cancelled) {
        observer_.setStatus(kTransferCancelled);
    } else {
        observer_.setStatus(result.failedCount() == 0 ? "Transfer Complete" : "Transfer Failed");
    }
    return result;
}

}  // namespace vantor
