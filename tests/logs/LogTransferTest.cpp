/*
 * Drives LogTransfer against the simulated instrument from SimFixture, downloading into a
 * temporary folder made fresh for each test. Each test then checks the saved bytes, the message
 * boxes collected by prompts, the status lines and progress recorded by Statuses, and the rate the
 * simulator is left at. Faults are armed by command text with failReplies or
 * failRepliesAfterCommand before a transfer starts. A single download goes through prepare and
 * then run, a batch through runBatch, and the helpers hand over the fixture's cancel flag first.
 * One separate test checks how verification results are judged fully OK.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "SimFixture.h"
#include "logs/LogTransfer.h"
#include "security/LogVerifier.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vantor::test {
namespace {

namespace fs = std::filesystem;
using sim::ReplyFault;

// Reads the whole file as raw bytes, so line endings and zero bytes are compared exactly.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Observer that records, in order, every status text, every (done, total) progress pair and the
// (number, count) of each log started. When onProgress is set, a test can act in the middle of a
// transfer, such as raising the cancel flag at a chosen block.
class Statuses : public LogTransferObserver {
public:
    void setStatus(const std::string& text) override { seen.push_back(text); }
    void setProgress(long long done, long long total) override {
        progress.emplace_back(done, total);
        if (onProgress) onProgress(done);
    }
    void startLog(int number, int count, const LogTransferRequest&) override {
        started.emplace_back(number, count);
    }
    std::vector<std::string> seen;
    std::vector<std::pair<long long, long long>> progress;
    std::vector<std::pair<int, int>> started;
    std::function<void(long long)> onProgress;
};

class LogTransferTest : public SimFixture {
protected:
    // The simulator holds two logs, so tests use log numbers 0 and 1. The folder name carries the
    // process id and the test name so that tests and parallel runs do not share files. It is
    // removed before it is created in case an earlier run left it behind.
    void SetUp() override {
        sim::SimulatorOptions options;
        options.logs = 2;
        startSim(options);
        dir = fs::temp_directory_path() /
              ("vantor-logs-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // True only for Saved; Cancelled and Failed both give false.
    bool transfer(int log, bool binary, const std::string& port = {}) {
        return transferOutcome(log, binary, port) == TransferOutcome::Saved;
    }
    // The request is kept in the fixture so expectNoNewFile and later assertions can find its
    // path. A failed prepare returns Failed without run being called, and an empty port means the
    // fixture's device. The verifier lambda returns "checked " plus the path it was given, so a
    // test can see that it ran and on which file.
    TransferOutcome transferOutcome(int log, bool binary, const std::string& port = {}) {
        request = {log, binary, (dir / "57ETA1B1.IGC").string()};
        LogTransfer t(*link, prompts, statuses);
        t.setCancelFlag(&cancel);
        if (!t.prepare(request)) return TransferOutcome::Failed;
        return t.run(request, port.empty() ? device() : port,
                     [](const std::string& path) { return "checked " + path; });
    }
    // Each log goes to its own file in the test folder, "log" plus its number, and all requests go
    // through one LogTransfer.
    LogBatchResult batch(const std::vector<int>& logs) {
        std::vector<LogTransferRequest> requests;
        for (int n : logs) {
            requests.push_back({n, false, (dir / ("log" + std::to_string(n))).string()});
        }
        LogTransfer t(*link, prompts, statuses);
        t.setCancelFlag(&cancel);
        return t.runBatch(requests, device(),
                          [](const std::string& path) { return "checked " + path; });
    }
    // The bytes an IGC download is expected to save: the log's IGC text followed by its security
    // record.
    std::string igcOf(std::size_t n) const {
        const auto log = sim->state().logs[n];
        return log.igc + std::string(log.security.begin(), log.security.end());
    }
    // Reduces the collected messages to (text, caption) pairs so that whole sequences compare at
    // once; the icon is checked separately where it matters.
    std::vector<std::pair<std::string, std::string>> shown() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& m : prompts.messages) out.emplace_back(m.text, m.caption);
        return out;
    }
    // The download never leaves a half file, and a failure keeps what was there.
    void expectNoNewFile(const std::string& before) {
        // Besides the part file, the loop fails on any entry other than the requested name, which
        // catches a stale or kept part file under another name.
        EXPECT_FALSE(fs::exists(LogTransfer::partPath(request.path)));
        for (const auto& entry : fs::directory_iterator(dir)) {
            EXPECT_EQ(entry.path(), fs::path(request.path)) << "left behind";
        }
        if (before.empty()) {
            EXPECT_FALSE(fs::exists(request.path));
        } else {
            EXPECT_EQ(readFile(request.path), before);
        }
    }

    fs::path dir;
    LogTransferRequest request;
    Statuses statuses;
    // Atomic because LogTransfer reads it through the pointer given to setCancelFlag, while the
    // onProgress callbacks are what set it.
    std::atomic<bool> cancel{false};
};

// Downloads IGC log 1 and checks the bytes, the verification box, the status sequence, the
// restored rate and that the link is closed afterwards.
TEST_F(LogTransferTest, IgcLogArrivesWholeAndIsChecked) {
    ASSERT_TRUE(transfer(1, false));
    const auto state = sim->state();
    const auto& log = state.logs[1];
    EXPECT_EQ(readFile(request.path),
              log.igc + std::string(log.security.begin(), log.security.end()));
    // The box names the file; a result that is not fully OK carries the warning icon.
    EXPECT_EQ(shown(), (std::vector<std::pair<std::string, std::string>>{
                           {"checked " + request.path + "\n" + request.path, "Verification"}}));
    EXPECT_EQ(prompts.messages[0].icon, Icon::Warning);
    EXPECT_EQ(statuses.seen.front(), "Attempting to Transfer");
    EXPECT_EQ(statuses.seen.back(), "Transfer Complete");
    EXPECT_EQ(statuses.seen[statuses.seen.size() - 2], "Finishing...");
    // The first block line reads "0 of N", where N is the IGC size divided by the block size and
    // rounded up: 600 bytes in 256-byte blocks gives (600 + 255) / 256 = 3.
    EXPECT_NE(
        std::find(statuses.seen.begin(), statuses.seen.end(),
                  "0 of " +
                      std::to_string((log.igc.size() + state.blockSize - 1) / state.blockSize) +
                      " Blocks Transferred (0 0)"),
        statuses.seen.end());
    // The simulator started at 4800, and a successful transfer leaves it there with the port
    // closed.
    EXPECT_EQ(sim->rate(), 4800);
    EXPECT_FALSE(link->isOpen());
}

// Only a log that is whole, signed and free of a reported violation is fully OK.
TEST(Verification, FullyOkOnlyWhenEveryCheckPasses) {
    using namespace security;
    // good joins the three passing flags. Each following case clears one of them or adds
    // VIOLATION, and OLD_FILE with SIG_VALID alone lacks both CRC flags. verificationIsFullyOk
    // judges the formatted text of each result, and an empty text never counts as OK.
    const std::uint32_t good = SIG_VALID | LOG_CRC_OK | SIG_CRC_OK;
    const struct {
        std::uint32_t result;
        bool ok;
    } cases[] = {{good, true},
                 {good & ~SIG_VALID, false},
                 {good & ~LOG_CRC_OK, false},
                 {good & ~SIG_CRC_OK, false},
                 {good | VIOLATION, false},
                 {OLD_FILE | SIG_VALID, false}};
    for (const auto& c : cases) {
        // Attaches the raw result value to any failure inside the loop.
        SCOPED_TRACE(c.result);
        EXPECT_EQ(verificationIsFullyOk(formatVerificationResult(c.result)), c.ok);
    }
    EXPECT_FALSE(verificationIsFullyOk(""));
}

TEST_F(LogTransferTest, BinaryLogHasItsHeader) {
    // A binary download starts with a text header giving the binary size, two header values from
    // the log and 128. After it come 128 zero bytes, then the binary data and the security record.
    ASSERT_TRUE(transfer(0, true));
    const auto log = sim->state().logs[0];
    const std::string header = "TVKBINARYFILE:" + std::to_string(log.binary.size()) + "," +
                               std::to_string(log.binaryHeaderA) + "," +
                               std::to_string(log.binaryHeaderB) + ",128;";
    EXPECT_EQ(readFile(request.path), header + std::string(128, '\0') +
                                          std::string(log.binary.begin(), log.binary.end()) +
                                          std::string(log.security.begin(), log.security.end()));
    // The verifier is not called for a binary file; the box says so in place of a "checked" text.
    EXPECT_EQ(shown(), (std::vector<std::pair<std::string, std::string>>{
                           {"Did not try to verify binary file", "Verification"}}));
}

TEST_F(LogTransferTest, DamagedBlockIsRecoveredAndCounted) {
    // One damaged reply to "b N" is armed. The saved file must still match exactly, and a status
    // line starting "1 of " must show the counts "(0 1)", so the recovery is both done and
    // reported.
    sim->failReplies("b N", ReplyFault::Damaged, 1, 1);
    ASSERT_TRUE(transfer(0, false));
    const auto log = sim->state().logs[0];
    EXPECT_EQ(readFile(request.path),
              log.igc + std::string(log.security.begin(), log.security.end()));
    EXPECT_NE(std::find_if(statuses.seen.begin(), statuses.seen.end(),
                           [](const std::string& s) {
                               return s.rfind("1 of ", 0) == 0 && s.find("(0 1)") != s.npos;
                           }),
              statuses.seen.end());
}

// "Transfer Error" gives only the retry counts of the block; the status line
// and the result say what happened, and at which block.
TEST_F(LogTransferTest, AFailedBlockIsToldInWords) {
    // Each case arms its faults and runs log 0 without a verifier. It then compares the message
    // pair, failureDetail() and the last status line, which must end with the same words.
    struct Case {
        const char* name;
        std::function<void(sim::Simulator&)> arrange;
        const char* message;
        std::string said;  // before " of <count>" or after it
        std::string after;
    };
    const Case cases[] = {
        // Silence after block 2, long enough for the block's read and its
        // three syncs to go unanswered (the line then comes back, so that
        // the rate is restored without a longer wait).
        {"silent",
         [](sim::Simulator& s) {
             s.failRepliesAfterCommand("b 64", "b N", ReplyFault::Silent, -1, 2);
             s.failRepliesAfterCommand("b 64", "sync", ReplyFault::Silent, 3);
         },
         "Transfer Error (0 0)", "the instrument stopped answering at block 3", ""},
        {"damaged",
         [](sim::Simulator& s) {
             s.failRepliesAfterCommand("b 64", "b N", ReplyFault::Damaged, -1, 2);
             s.failRepliesAfterCommand("b 64", "b R", ReplyFault::Damaged, -1);
         },
         "Transfer Error (0 6)", "block 3", " kept arriving damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share the fixture, so faults, rate, messages and statuses are reset before
        // each one.
        sim->clearFaults();
        sim->setRate(4800);
        prompts.messages.clear();
        statuses.seen.clear();
        c.arrange(*sim);
        LogTransfer t(*link, prompts, statuses);
        request = {0, false, (dir / "57ETA1B1.IGC").string()};
        ASSERT_TRUE(t.prepare(request));
        EXPECT_EQ(t.run(request, device(), nullptr), TransferOutcome::Failed);
        EXPECT_EQ(shown(), (std::vector<std::pair<std::string, std::string>>{
                               {c.message, "Error"}, {"Transfer Failed.", "Error!"}}));
        // The count of blocks, as the status line gave it.
        const std::string& counted = statuses.seen.at(statuses.seen.size() - 3);
        const std::size_t of = counted.find(" of ");
        ASSERT_NE(of, std::string::npos) << counted;
        // Takes the word between " of " and the next blank. From "2 of 7 Blocks Transferred" it
        // gives "7", so the damaged case expects "block 3 of 7 kept arriving damaged".
        const std::string count = counted.substr(of + 4, counted.find(' ', of + 4) - of - 4);
        const std::string words = c.said + " of " + count + c.after;
        EXPECT_EQ(t.failureDetail(), words);
        EXPECT_EQ(statuses.seen.back(), "Transfer Failed: " + words);
    }
}

// The bar moves by blocks for an IGC log and by bytes for a binary one, and
// ends full.
TEST_F(LogTransferTest, ProgressAdvancesToItsEnd) {
    // Runs twice on the same fixture, IGC and then binary, clearing the recorded progress between
    // passes.
    for (const bool binary : {false, true}) {
        statuses.progress.clear();
        ASSERT_TRUE(transfer(1, binary));
        const auto log = sim->state().logs[1];
        // The IGC total is the block count with 256-byte blocks, rounded up: a 1000-byte log gives
        // (1000 + 255) / 256 = 4.
        const long long total = binary ? static_cast<long long>(log.binary.size())
                                       : static_cast<long long>((log.igc.size() + 255) / 256);
        // At least the opening zero, one step and the final full pair.
        ASSERT_GE(statuses.progress.size(), 3u);
        EXPECT_EQ(statuses.progress.front(), std::make_pair(0LL, total));
        EXPECT_EQ(statuses.progress.back(), std::make_pair(total, total));
        // Pairs sort by done first and the total stays the same, so a sorted list means the count
        // never goes back.
        EXPECT_TRUE(std::is_sorted(statuses.progress.begin(), statuses.progress.end()));
    }
}

// A cancel stops at the next block: nothing further is asked for, the line is
// brought back, no part file is left and an earlier file stays as it was.
TEST_F(LogTransferTest, CancelStopsAtTheNextBlockAndKeepsTheEarlierFile) {
    // An earlier download of the same name must survive the cancel untouched.
    std::ofstream(dir / "57ETA1B1.IGC", std::ios::binary) << "an earlier download\n";
    // Raising the flag once two units are done should stop the transfer before it asks for a third
    // block.
    statuses.onProgress = [this](long long done) {
        if (done == 2) cancel = true;
    };
    EXPECT_EQ(transferOutcome(1, false), TransferOutcome::Cancelled);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(statuses.seen.back(), "Transfer Cancelled");
    // Only two block requests reach the simulator, and the security record ("b s") is never asked
    // for.
    EXPECT_EQ(linesEqual("b N"), 2);
    EXPECT_EQ(linesEqual("b s"), 0);
    expectNoNewFile("an earlier download\n");
    EXPECT_EQ(sim->rate(), 4800);
    EXPECT_FALSE(link->isOpen());
}

// Several logs share one connection: one switch to 57600 and one back, a
// failed log passed over, the rest saved and checked.
TEST_F(LogTransferTest, SeveralLogsInOneConnection) {
    // The first "b 64" is refused, so log 0 fails at its start while log 1 still goes through on
    // the same connection.
    sim->failReplies("b 64", ReplyFault::Refuse, 1);
    const LogBatchResult result = batch({0, 1});
    ASSERT_EQ(result.items.size(), 2u);
    EXPECT_TRUE(result.connected);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.items[0].outcome, TransferOutcome::Failed);
    EXPECT_EQ(result.items[0].problem, "Could not initiate transfer. (A)");
    EXPECT_FALSE(fs::exists(dir / "log0"));
    EXPECT_FALSE(fs::exists(LogTransfer::partPath((dir / "log0").string())));
    EXPECT_EQ(result.items[1].outcome, TransferOutcome::Saved);
    EXPECT_EQ(readFile(dir / "log1"), igcOf(1));
    EXPECT_EQ(result.items[1].verification, "checked " + (dir / "log1").string());
    EXPECT_EQ(result.savedCount(), 1);
    EXPECT_EQ(result.failedCount(), 1);
    // A batch shows no boxes; each item carries its own problem text.
    EXPECT_TRUE(prompts.messages.empty());
    // Each of the two rate commands appears exactly once across both logs.
    EXPECT_EQ(linesEqual("bau 10"), 1);
    EXPECT_EQ(linesEqual("bau 6"), 1);
    // Logs are numbered from 1 as they start, each with the batch count of 2.
    EXPECT_EQ(statuses.started, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    // The batch ends on "Transfer Failed" even though one log was saved.
    EXPECT_EQ(statuses.seen.back(), "Transfer Failed");
    EXPECT_EQ(sim->rate(), 4800);
    EXPECT_FALSE(link->isOpen());
}

TEST_F(LogTransferTest, CancelledBatchKeepsWhatWasSaved) {
    // The flag goes up after the first block of the second log, so log 0 is already saved when the
    // cancel takes effect.
    statuses.onProgress = [this](long long done) {
        if (done == 1 && statuses.started.size() == 2) cancel = true;
    };
    const LogBatchResult result = batch({0, 1});
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.items[0].outcome, TransferOutcome::Saved);
    EXPECT_EQ(readFile(dir / "log0"), igcOf(0));
    EXPECT_EQ(result.items[1].outcome, TransferOutcome::Cancelled);
    EXPECT_FALSE(fs::exists(dir / "log1"));
    EXPECT_FALSE(fs::exists(LogTransfer::partPath((dir / "log1").string())));
    EXPECT_EQ(statuses.seen.back(), "Transfer Cancelled");
    EXPECT_EQ(sim->rate(), 4800);
}

// An instrument that stops answering in the middle is not asked for the rest.
TEST_F(LogTransferTest, BatchGivesUpWhenTheLineIsGone) {
    // After "b 64", every block reply and retry arrives damaged and every sync goes unanswered, so
    // the first log fails and the line counts as gone.
    sim->failRepliesAfterCommand("b 64", "b N", ReplyFault::Damaged, -1);
    sim->failRepliesAfterCommand("b 64", "b R", ReplyFault::Damaged, -1);
    sim->failRepliesAfterCommand("b 64", "sync", ReplyFault::Silent, -1);
    const LogBatchResult result = batch({0, 1});
    EXPECT_EQ(result.items[0].outcome, TransferOutcome::Failed);
    EXPECT_EQ(result.items[1].outcome, TransferOutcome::Failed);
    EXPECT_EQ(result.items[1].problem, "The instrument stopped answering.");
    // No "b 65" line is ever sent; the second log is not asked for.
    EXPECT_EQ(linesEqual("b 65"), 0);
    EXPECT_FALSE(link->isOpen());
}

TEST_F(LogTransferTest, InstrumentFoundAt19200IsSetBackThere) {
    // An instrument found at 19200 is left at 19200 after a successful transfer, not at 4800.
    sim->setRate(19200);
    ASSERT_TRUE(transfer(0, false));
    EXPECT_EQ(sim->rate(), 19200);
}

// One row of the failure table: how the simulator is armed, which kind of log, the first box text,
// and the rates before and after.
struct FailureCase {
    const char* name;
    std::function<void(sim::Simulator&)> arrange;
    bool binary;
    const char* first;     // the first message
    int rateAfter;         // where the instrument is left
    bool fileBefore;       // a file of that name was there already
    int startRate = 4800;  // where the instrument is found
};

// Gives each row its name in test output in place of a byte dump.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class TransferFailure : public LogTransferTest,
                        public ::testing::WithParamInterface<FailureCase> {};

TEST_P(TransferFailure, ShowsItsMessagesAndLosesNoFile) {
    const FailureCase& c = GetParam();
    // When the row asks for an earlier file, that file must come through the failure unchanged.
    const std::string before = c.fileBefore ? "an earlier download\n" : "";
    if (c.fileBefore) std::ofstream(dir / "57ETA1B1.IGC", std::ios::binary) << before;
    // The rate is set before the faults are armed, so the transfer finds the instrument where the
    // row puts it.
    sim->setRate(c.startRate);
    c.arrange(*sim);
    EXPECT_FALSE(transfer(0, c.binary));
    EXPECT_EQ(shown(), (std::vector<std::pair<std::string, std::string>>{
                           {c.first, "Error"}, {"Transfer Failed.", "Error!"}}));
    // Followed by what happened, where the message is only a code.
    EXPECT_EQ(statuses.seen.back().rfind("Transfer Failed", 0), 0u) << statuses.seen.back();
    // For every row, rateAfter equals startRate.
    EXPECT_EQ(sim->rate(), c.rateAfter);
    expectNoNewFile(before);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TransferFailure,
    ::testing::Values(
        // The switch's check at 57600 takes two syncs; then the transfer's own.
        FailureCase{"NoAnswerAt57600",
                    [](sim::Simulator& s) {
                        s.failRepliesAfterCommand("bau 10", "sync", ReplyFault::Silent, 3, 2);
                    },
                    false, "Failed to connect.", 4800, false},
        FailureCase{"NoAnswerAfterTheTimeOutChange",
                    [](sim::Simulator& s) {
                        // The same silence armed one sync later, with an earlier file that must
                        // survive.
                        s.failRepliesAfterCommand("bau 10", "sync", ReplyFault::Silent, 3, 3);
                    },
                    false, "Failed to connect.", 4800, true},
        FailureCase{"UploadRefused",
                    [](sim::Simulator& s) { s.failReplies("upl 0", ReplyFault::Silent, -1); },
                    false, "Could not upload.", 4800, false},
        FailureCase{"BinaryRequestRefused",
                    [](sim::Simulator& s) { s.failReplies("b 256", ReplyFault::Refuse, 1); }, true,
                    "Could not initiate transfer.", 4800, true},
        FailureCase{"IgcRequestRefused",
                    [](sim::Simulator& s) { s.failReplies("b 64", ReplyFault::Refuse, 1); }, false,
                    "Could not initiate transfer. (A)", 4800, false},
        FailureCase{"BlockNeverArrives",
                    [](sim::Simulator& s) {
                        // Every block reply and every retry arrives damaged, so no block is ever
                        // received.
                        s.failReplies("b N", ReplyFault::Damaged, -1);
                        s.failReplies("b R", ReplyFault::Damaged, -1);
                    },
                    false, "Transfer Error (0 6)", 4800, true},
        FailureCase{"NoSecurityRecord",
                    [](sim::Simulator& s) { s.failReplies("b s", ReplyFault::Damaged, -1); }, false,
                    "Transfer error.", 4800, true},
        // Found at 19200, the instrument goes back there whatever went wrong.
        FailureCase{"NoAnswerAt57600From19200",
                    [](sim::Simulator& s) {
                        s.failRepliesAfterCommand("bau 10", "sync", ReplyFault::Silent, 3, 2);
                    },
                    false, "Failed to connect.", 19200, false, 19200},
        FailureCase{"BlockNeverArrivesFrom19200",
                    [](sim::Simulator& s) {
                        s.failReplies("b N", ReplyFault::Damaged, -1);
                        s.failReplies("b R", ReplyFault::Damaged, -1);
                    },
                    false, "Transfer Error (0 6)", 19200, true, 19200},
        FailureCase{"UploadRefusedFrom19200",
                    [](sim::Simulator& s) { s.failReplies("upl 0", ReplyFault::Silent, -1); },
                    false, "Could not upload.", 19200, false, 19200}),
    [](const ::testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

TEST_F(LogTransferTest, PortThatCannotBeOpenedLeavesNoFile) {
    std::ofstream(dir / "57ETA1B1.IGC") << "kept";
    // A device path that does not exist gives the noDeviceText box and nothing else.
    EXPECT_FALSE(transfer(0, false, "/nonexistent/tty"));
    EXPECT_EQ(shown(), (std::vector<std::pair<std::string, std::string>>{
                           {noDeviceText("/nonexistent/tty"), "Error"}}));
#ifndef _WIN32  // Wine does not refuse a second opening
    prompts.messages.clear();
    // A port that another program holds keeps the message it always had.
    InstrumentLink holder(prompts);
    // The holder keeps the device open, so the transfer's own attempt to open it fails.
    ASSERT_TRUE(holder.open(device(), 4800, 10));
    EXPECT_FALSE(transfer(0, false, device()));
    EXPECT_EQ(shown(),
              (std::vector<std::pair<std::string, std::string>>{{"Can't open ComPort", "Error"}}));
#endif
    // No status is set when the port does not open, in either case.
    EXPECT_TRUE(statuses.seen.empty());
    expectNoNewFile("kept");
}

// A whole download that cannot take the chosen name (here a folder of that
// name is in the way) is kept as its part file, and the pilot is told where.
TEST_F(LogTransferTest, DownloadThatCannotTakeItsNameIsKept) {
    // A folder with a file inside stands where the log should go, so the finished download cannot
    // take that name.
    fs::create_directories(dir / "57ETA1B1.IGC" / "inside");
    EXPECT_FALSE(transfer(1, false));
    const std::string part = LogTransfer::partPath(request.path);
    EXPECT_EQ(shown(), (std::vector<std::pair<std::string, std::string>>{
                           {"The log was downloaded but could not be saved as\n" + request.path +
                                "\nIt is kept as\n" + part,
                            "Error"}}));
    EXPECT_EQ(statuses.seen.back(), "Transfer Failed");
    const auto log = sim->state().logs[1];
    // The part file holds the whole download, and the folder in the way is left as it was.
    EXPECT_EQ(readFile(part), log.igc + std::string(log.security.begin(), log.security.end()));
    EXPECT_TRUE(fs::is_directory(dir / "57ETA1B1.IGC" / "inside"));
    EXPECT_EQ(sim->rate(), 4800);
}

TEST_F(LogTransferTest, FileThatCannotBeCreatedStartsNothing) {
    // The parent folder does not exist, so prepare fails and no transfer is started.
    request = {0, false, (dir / "no-such-folder" / "x.IGC").string()};
    LogTransfer t(*link, prompts, statuses);
    EXPECT_FALSE(t.prepare(request));
    EXPECT_EQ(shown(), (std::vector<std::pair<std::string, std::string>>{
                           {"Could not open file for writing.", "Error"}}));
}

// A download kept because it could not take its name is the pilot's only
// copy of that log: a later try never writes over it or removes it.
TEST_F(LogTransferTest, KeptDownloadIsNeverTakenByALaterTry) {
    fs::create_directories(dir / "57ETA1B1.IGC" / "inside");
    // The first attempt leaves a kept part file for log 1.
    EXPECT_FALSE(transfer(1, false));
    const std::string first = LogTransfer::partPath(request.path);
    ASSERT_EQ(readFile(first), igcOf(1));
    prompts.messages.clear();
    EXPECT_FALSE(transfer(0, false));
    // The second kept download is named with ".2.part" because the first part name is taken.
    const std::string second = (dir / "57ETA1B1.IGC.2.part").string();
    EXPECT_EQ(shown(), (std::vector<std::pair<std::string, std::string>>{
                           {"The log was downloaded but could not be saved as\n" + request.path +
                                "\nIt is kept as\n" + second,
                            "Error"}}));
    EXPECT_EQ(readFile(first), igcOf(1));
    EXPECT_EQ(readFile(second), igcOf(0));
}

#ifndef _WIN32
// A process killed in the middle of a download leaves its unfinished file;
// the next download of that log removes it, and nothing takes it for a log.
TEST_F(LogTransferTest, UnfinishedFileOfAKilledProcessIsRemoved) {
    // A child that exits at once and is reaped supplies a process id that is no longer running,
    // which is used to name the stale file.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    // The unfinished file's name carries that process id and a sequence number.
    const fs::path stale = dir / ("57ETA1B1.IGC.~" + std::to_string(child) + "-1.part");
    std::ofstream(stale, std::ios::binary) << "half a log";
    ASSERT_TRUE(transfer(1, false));
    EXPECT_EQ(readFile(request.path), igcOf(1));
    // Passing the log's content checks that the stale file was removed and that only the log
    // remains.
    expectNoNewFile(igcOf(1));
}
#endif

// A batch into a folder that takes no files says so before the instrument is
// switched to the fast rate, or even the port opened.
TEST_F(LogTransferTest, BatchIntoAFolderThatTakesNoFilesLeavesTheLineAlone) {
    std::ofstream(dir / "file") << "a file, no folder";
    // Both a missing folder and a path that is a regular file are tried.
    for (const fs::path& folder : {dir / "missing", dir / "file"}) {
        prompts.messages.clear();
        std::vector<LogTransferRequest> requests = {{0, false, (folder / "a.IGC").string()},
                                                    {1, false, (folder / "b.IGC").string()}};
        LogTransfer t(*link, prompts, statuses);
        const LogBatchResult result = t.runBatch(requests, device(), nullptr);
        const std::string problem =
            "No flight log was downloaded: nothing can be saved in the folder\n" + folder.string();
        EXPECT_EQ(shown(), (std::vector<std::pair<std::string, std::string>>{{problem, "Error"}}));
        // connected stays false because the port was never opened.
        EXPECT_FALSE(result.connected);
        ASSERT_EQ(result.items.size(), 2u);
        // Both logs fail, and each carries the same folder problem.
        EXPECT_EQ(result.failedCount(), 2);
        EXPECT_EQ(result.items[1].problem, problem);
    }
    // The simulator received no command at all.
    EXPECT_TRUE(sim->lines().empty());
    EXPECT_EQ(linesEqual("bau 10"), 0);
    EXPECT_EQ(sim->rate(), 4800);
}

}  // namespace
}  // namespace vantor::test
