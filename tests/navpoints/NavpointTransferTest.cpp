/*
 * Drives NavpointTransfer against the simulator from SimFixture, both for downloads into a
 * NavpointTable and for uploads from one. Each test creates a transfer over the fixture's link,
 * prompts and a Statuses observer, and runs it. It then checks the table, the simulator's stored
 * navpoints and received command lines, the messages shown and the status texts, and that the rate
 * is back at 4800 with the link closed. Trouble is arranged on the simulator beforehand, through
 * silent or damaged replies, rewritten reply frames, withheld acknowledgements and failing
 * records. The parameterised failure rows share one check of message, closing statuses and
 * unchanged table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

#include "SimFixture.h"
#include "navpoints/NavpointTransfer.h"

namespace vantor::test {
namespace {

using sim::ReplyFault;
using Shown = std::vector<std::pair<std::string, std::string>>;

// Records everything the transfer reports: each status text in order, the last progress pair, and
// how many times navpointsReceived was called. onStatus lets a test react in the middle of a
// transfer, as the cancel test does.
class Statuses : public NavpointTransferObserver {
public:
    void setStatus(const std::string& text) override {
        seen.push_back(text);
        if (onStatus) onStatus(text);
    }
    void setProgress(int done, int total) override { progress = {done, total}; }
    void navpointsReceived() override { ++received; }
    std::function<void(const std::string&)> onStatus;
    std::vector<std::string> seen;
    // Stays −1, −1 until the first setProgress call.
    std::pair<int, int> progress{-1, -1};
    int received = 0;
};

// The upload's closing line, the same as withSum("c,-1"): 99 + 44 + 45 + 49 gives ~237.
const std::string kEndLine = "c,-1,~" + std::to_string('c' + ',' + '-' + '1');

// Appends ",~" and the plain sum of the text's bytes, taken as unsigned and not reduced. This is
// the form every record line of the upload is compared against.
std::string withSum(const std::string& text) {
    unsigned sum = 0;
    for (char c : text) sum += static_cast<unsigned char>(c);
    return text + ",~" + std::to_string(sum);
}

// Navpoint i gets number i + 1 and a position stepping 37 and 53 units away from 46N 7W. Its
// altitude is 3i for even i and −i for odd i, and its attributes are 0x040 when i is a multiple of
// 3, otherwise 0x603. For i = 0 this gives number 1, altitude 0 and attributes 64, matching the
// expected line "c,0,4600.0000N,00700.0000W,0,1,64,…".
Navpoint makeNavpoint(int i) {
    Navpoint p;
    p.number = static_cast<std::uint16_t>(i + 1);
    p.latitude = kEquator + 46 * kUnitsPerDegree + static_cast<std::uint32_t>(i) * 37;
    p.longitude = kPrimeMeridian - 7 * kUnitsPerDegree - static_cast<std::uint32_t>(i) * 53;
    p.altitude = static_cast<std::int16_t>(i % 2 ? -i : i * 3);
    p.attributes = static_cast<std::uint16_t>(i % 3 ? 0x603 : 0x040);
    std::string name = "WP" + std::to_string(i);
    name.resize(12, ' ');  // as read from a file
    p.setName(name);
    p.setComment("NOTE " + std::to_string(i));
    return p;
}

// Compares every field, attributes in full, so the W and R bits must survive the transfer too.
void expectSame(const Navpoint& got, const Navpoint& want) {
    EXPECT_EQ(got.latitude, want.latitude);
    EXPECT_EQ(got.longitude, want.longitude);
    EXPECT_EQ(got.altitude, want.altitude);
    EXPECT_EQ(got.number, want.number);
    EXPECT_EQ(got.attributes, want.attributes);
    EXPECT_EQ(got.nameText(), want.nameText());
    EXPECT_EQ(got.commentText(), want.commentText());
}

class NavpointTransferTest : public SimFixture {
protected:
    void SetUp() override {
        sim::SimulatorOptions options;
        // Forty stored navpoints for the download tests. Tests that call startSim again replace
        // this simulator.
        options.navpoints = 40;
        startSim(options);
        table = std::make_unique<NavpointTable>();
    }
    // An empty port means the simulator's own device. Each transfer object lives for a single
    // call.
    bool download(const std::string& port = {}) {
        NavpointTransfer t(*link, prompts, statuses);
        return t.download(port.empty() ? device() : port, *table);
    }
    bool upload(const std::string& port = {}) {
        NavpointTransfer t(*link, prompts, statuses);
        return t.upload(port.empty() ? device() : port, *table);
    }
    // Replaces the table with makeNavpoint(0) through makeNavpoint(count − 1).
    void fill(int count) {
        table->count = count;
        for (int i = 0; i < count; ++i)
            table->entries[static_cast<std::size_t>(i)] = makeNavpoint(i);
    }
    Shown shown() const {
        Shown out;
        for (const auto& m : prompts.messages) out.emplace_back(m.text, m.caption);
        return out;
    }
    // Reads the simulator's i-th stored record through decodeNavpointRecord, so comparisons are
    // made field by field.
    Navpoint simNavpoint(std::size_t i) const {
        return decodeNavpointRecord(sim->state().navpoints.at(i));
    }

    std::unique_ptr<NavpointTable> table;
    Statuses statuses;
};

TEST_F(NavpointTransferTest, DownloadReplacesTheTable) {
    // 3000 stale entries must be replaced by exactly the 40 the simulator holds.
    table->count = 3000;
    ASSERT_TRUE(download());
    ASSERT_EQ(table->count, 40);
    for (std::size_t i = 0; i < 40; ++i) expectSame(table->entries[i], simNavpoint(i));
    EXPECT_EQ(table->entries[4].attributes, 0x209);  // the instrument's W survives
    EXPECT_EQ(statuses.received, 1);
    EXPECT_EQ(statuses.seen.front(), "Getting Waypoints");
    // end()[-3] is the third status from the end: the count line comes before "Finishing..." and
    // the closing "Success".
    EXPECT_EQ(statuses.seen.end()[-3], "40 of 40 Received");
    EXPECT_EQ(statuses.seen.end()[-2], "Finishing...");
    EXPECT_EQ(statuses.seen.back(), "Success");
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(sim->rate(), 4800);
    EXPECT_FALSE(link->isOpen());
    EXPECT_EQ(linesEqual("upl 0"), 1);
}

TEST_F(NavpointTransferTest, DownloadOfNoNavpointsSucceedsEmpty) {
    // A default simulator holds no navpoints. The five filled entries must still be discarded, and
    // navpointsReceived must still be called once.
    startSim({});
    fill(5);
    ASSERT_TRUE(download());
    EXPECT_EQ(table->count, 0);
    EXPECT_EQ(statuses.received, 1);
    EXPECT_EQ(statuses.seen.back(), "Success");
}

TEST_F(NavpointTransferTest, UploadSendsTheFirst1500ThenTheEnd) {
    fill(1600);
    ASSERT_TRUE(upload());
    // Only 1500 of the 1600 entries are sent, and the status names both numbers, as in "1500 of
    // 1600 Loaded...".
    const auto state = sim->state();
    ASSERT_EQ(state.navpoints.size(), 1500u);
    for (std::size_t i : {0u, 1u, 2u, 777u, 1499u}) {
        expectSame(simNavpoint(i), table->entries[i]);
    }
    // The end follows the last navpoint sent.
    const auto lines = sim->lines();
    // The closing line must exist and must not be the first line. The line before it must be
    // record index 1499, so nothing comes between the last record and the end.
    const auto end = std::find(lines.begin(), lines.end(), kEndLine);
    ASSERT_NE(end, lines.end());
    ASSERT_NE(end, lines.begin());
    EXPECT_EQ(end[-1].rfind("c,1499,", 0), 0u);
    EXPECT_EQ(linesEqual("cle poi"), 1);
    EXPECT_EQ(linesEqual("upl 1"), 1);
    EXPECT_EQ(linesEqual("dow 1"), 1);
    // Names go as stored, trailing blanks and all.
    EXPECT_EQ(linesEqual(withSum("c,0,4600.0000N,00700.0000W,0,1,64,WP0         ,NOTE 0")), 1);
    EXPECT_EQ(statuses.seen.front(), "Loading Waypoints");
    EXPECT_EQ(statuses.seen.end()[-3], "1500 of 1600 Loaded...");
    EXPECT_EQ(statuses.seen.back(), "Success");
    EXPECT_EQ(sim->rate(), 4800);
    EXPECT_FALSE(link->isOpen());
}

// With a count of 0 the upload still sends "cle poi", so the instrument ends empty.
TEST_F(NavpointTransferTest, EmptyTableStillClearsTheInstrument) {
    ASSERT_TRUE(upload());
    EXPECT_TRUE(sim->state().navpoints.empty());
    EXPECT_EQ(linesEqual("cle poi"), 1);
    EXPECT_EQ(statuses.seen.back(), "Success");
}

// Versions compare by major digit, then minor: 2.3 and 1.9 are refused, while 2.4, 2.9 and 3.0 are
// accepted.
TEST_F(NavpointTransferTest, UploadNeedsVersion24OrLater) {
    struct Case {
        char major;
        char minor;
        bool accepted;
    } cases[] = {
        {'2', '3', false}, {'1', '9', false}, {'2', '4', true}, {'2', '9', true}, {'3', '0', true}};
    fill(2);
    for (const auto& c : cases) {
        SCOPED_TRACE((std::string{c.major, '.', c.minor}));
        sim::SimulatorOptions options;
        options.version = {c.major, c.minor};
        // Each case starts a fresh simulator reporting the given version. The messages are cleared
        // so that only this case's are compared.
        startSim(options);
        prompts.messages.clear();
        EXPECT_EQ(upload(), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(prompts.messages.empty());
            EXPECT_EQ(sim->state().navpoints.size(), 2u);
        } else {
            EXPECT_EQ(shown(), (Shown{{"Vantor 2 Version too old!!!", "Error"}}));
            EXPECT_EQ(linesEqual("cle poi"), 0);
            EXPECT_EQ(sim->rate(), 4800);  // switched back all the same
        }
    }
}

// The first record is never acknowledged, so its padded name is shown first. A summary then says 0
// of 3 were stored and that the instrument was already cleared, and the closing line is never
// sent.
TEST_F(NavpointTransferTest, RecordNeverAcknowledgedNamesTheNavpoint) {
    fill(3);
    sim->withholdAcks(9);  // three sends of three tries each
    EXPECT_FALSE(upload());
    const std::string held =
        "The instrument stopped answering after 0 of the 3 navpoints.\nIts navpoints were "
        "cleared before the upload, so it holds none now.\nCheck the cable and send the "
        "navpoints again.";
    EXPECT_EQ(shown(), (Shown{{"WP0         ", "Waypoint Transfer Failure"}, {held, "Error"}}));
    EXPECT_EQ(statuses.seen.end()[-2], "Failure");
    EXPECT_EQ(sim->rate(), 4800);
    // Three sends of three tries each, then nothing more.
    EXPECT_EQ(linesEqual(withSum("c,0,4600.0000N,00700.0000W,0,1,64,WP0         ,NOTE 0")), 9);
    EXPECT_EQ(linesEqual(kEndLine), 0);
}

// One failure row: which direction to run, how to disturb the simulator beforehand, the single
// message expected, and the rate the instrument must be left at.
struct FailureCase {
    const char* name;
    bool download;
    std::function<void(sim::Simulator&)> arrange;
    const char* message;
    int rateAfter;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class TransferFailure : public NavpointTransferTest,
                        public ::testing::WithParamInterface<FailureCase> {};

TEST_P(TransferFailure, ShowsItsMessageAndFinishes) {
    const FailureCase& c = GetParam();
    // Gives a failed download contents that it must leave alone; for an upload these are simply
    // what is sent.
    fill(4);
    c.arrange(*sim);
    EXPECT_FALSE(c.download ? download() : upload());
    EXPECT_EQ(shown(), (Shown{{c.message, "Error"}}));
    EXPECT_EQ(statuses.seen.end()[-2], "Finishing...");
    EXPECT_EQ(statuses.seen.back(), "Failure");
    EXPECT_EQ(statuses.received, 0);
    EXPECT_EQ(table->count, 4);  // a failed download changes nothing
    EXPECT_EQ(sim->rate(), c.rateAfter);
    EXPECT_FALSE(link->isOpen());
}

// The switch's check at the new rate takes two syncs before the transfer's own.
INSTANTIATE_TEST_SUITE_P(
    Rows, TransferFailure,
    ::testing::Values(
        FailureCase{"DownloadSilent", true, [](sim::Simulator& s) { s.setSilent(true); },
                    "Failed to connect.", 4800},
        FailureCase{"DownloadNoAnswerAt57600", true,
                    [](sim::Simulator& s) {
                        s.failRepliesAfterCommand("bau 10", "sync", ReplyFault::Silent, 3, 2);
                    },
                    "Failed to connect.", 4800},
        FailureCase{"DownloadNoAnswerAfterTheTimeOut", true,
                    [](sim::Simulator& s) {
                        s.failRepliesAfterCommand("bau 10", "sync", ReplyFault::Silent, 3, 3);
                    },
                    "Failed to connect.", 4800},
        FailureCase{"DownloadUploadModeRefused", true,
                    [](sim::Simulator& s) { s.failReplies("upl 0", ReplyFault::Silent, -1); },
                    "Could not upload.", 4800},
        FailureCase{"DownloadNoCount", true,
                    [](sim::Simulator& s) { s.failReplies("c", ReplyFault::Damaged, 3); },
                    "No points found.", 4800},
        // Records of another size are no navpoints this program can read.
        FailureCase{"DownloadOtherRecordSize", true,
                    [](sim::Simulator& s) {
                        // XOR with 38 ^ 40 turns a byte of 38 into 40 and one of 40 into 38.
                        // Applying the same XOR to the check byte keeps an XOR-over-bytes check
                        // valid, so the frame is accepted and only the size is wrong.
                        s.rewriteReplies(
                            "c",
                            [](std::vector<std::uint8_t>& r) {
                                r.at(5) ^= 38 ^ 40;  // the record size
                                r.at(2) ^= 38 ^ 40;  // the frame's check
                            },
                            -1);
                    },
                    "No points found.", 4800},
        FailureCase{"DownloadRecordNeverArrives", true,
                    [](sim::Simulator& s) { s.failReplies("c 3", ReplyFault::Damaged, -1); },
                    "Transfer Error.", 4800},
        FailureCase{"UploadNoAnswerAt19200", false,
                    [](sim::Simulator& s) {
                        s.failRepliesAfterCommand("bau 8", "sync", ReplyFault::Silent, 3, 2);
                    },
                    "Failed to connect..", 4800},
        FailureCase{"UploadModeRefused", false,
                    [](sim::Simulator& s) { s.failReplies("upl 1", ReplyFault::Silent, -1); },
                    "Communication Failure.", 4800},
        // Without an identity there is no version to judge.
        FailureCase{"UploadNoIdentity", false,
                    [](sim::Simulator& s) { s.failReplies("w", ReplyFault::Damaged, -1); },
                    "Communication Failure.", 4800},
        FailureCase{"UploadNoAnswerAfterTheVersion", false,
                    [](sim::Simulator& s) {
                        s.failRepliesAfterCommand("w", "sync", ReplyFault::Silent, 3);
                    },
                    "Failed to connect.", 4800},
        FailureCase{"UploadDownloadModeRefused", false,
                    [](sim::Simulator& s) { s.failReplies("dow 1", ReplyFault::Silent, -1); },
                    "Failed to clear waypoints.", 4800}),
    [](const ::testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

// An unopenable path shows noDeviceText for that path. The download still reports "Finishing..."
// and "Failure", while the upload reports no status at all.
TEST_F(NavpointTransferTest, PortThatCannotBeOpened) {
    EXPECT_FALSE(download("/nonexistent/tty"));
    EXPECT_EQ(shown(), (Shown{{noDeviceText("/nonexistent/tty"), "Error"}}));
    EXPECT_EQ(statuses.seen,
              (std::vector<std::string>{"Getting Waypoints", "Finishing...", "Failure"}));
    // The upload has no finishing step for it.
    prompts.messages.clear();
    statuses.seen.clear();
    EXPECT_FALSE(upload("/nonexistent/tty"));
    EXPECT_EQ(shown(), (Shown{{noDeviceText("/nonexistent/tty"), "Error"}}));
    EXPECT_TRUE(statuses.seen.empty());
#ifndef _WIN32  // Wine does not refuse a second opening
    // A port that another program holds keeps the message it always had.
    InstrumentLink holder(prompts);
    // The holder keeps the device open while the upload tries to open it a second time.
    ASSERT_TRUE(holder.open(device(), 4800, 10));
    prompts.messages.clear();
    EXPECT_FALSE(upload(device()));
    EXPECT_EQ(shown(), (Shown{{"Can't open ComPort", "Error"}}));
#endif
}

// An instrument may announce more than the table holds; the table takes its
// size and no more is asked for.
TEST_F(NavpointTransferTest, DownloadStopsWhenTheTableIsFull) {
    startSim({});
    // One record as the simulator stores it, taken from a one-navpoint initial state, served below
    // for every index asked for.
    const auto record = sim::initialState([] {
                            sim::SimulatorOptions o;
                            o.navpoints = 1;
                            return o;
                        }())
                            .navpoints[0];
    sim->rewriteReplies(
        "c",
        [](std::vector<std::uint8_t>& r) {
            // The count sits in bytes 3 and 4, high byte first. 6001 is 0x1771, so they become
            // 0x17 and 0x71, and the check byte at index 2 has the old pair XORed out and the new
            // pair XORed in.
            const int before = r.at(3) ^ r.at(4);
            r.at(3) = 6001 >> 8;
            r.at(4) = 6001 & 0xFF;
            r.at(2) = static_cast<std::uint8_t>(r[2] ^ before ^ r[3] ^ r[4]);
        },
        -1);
    // Every record the simulator does not hold is served as that one.
    for (int i = 0; i <= 6000; ++i) {
        sim->rewriteReplies(
            "c " + std::to_string(i),
            [record](std::vector<std::uint8_t>& r) {
                // Keeps the command's check at byte 1 and sets byte 0 to 3 plus the record length.
                // It then places the record from byte 3 on and XORs each record byte into byte 2,
                // over a buffer of zeros.
                const std::uint8_t commandCheck = r.at(1);
                r.assign(9 + record.size(), 0);  // as long as the program reads
                r[0] = static_cast<std::uint8_t>(3 + record.size());
                r[1] = commandCheck;
                for (std::size_t k = 0; k < record.size(); ++k) {
                    r[3 + k] = record[k];
                    r[2] = static_cast<std::uint8_t>(r[2] ^ record[k]);
                }
            },
            1);
    }
    ASSERT_TRUE(download());
    // The table's 6000 entries cap the download: index 5999 is requested and 6000 never is, while
    // the status still names the announced 6001.
    EXPECT_EQ(table->count, 6000);
    EXPECT_EQ(linesEqual("c 5999"), 1);
    EXPECT_EQ(linesEqual("c 6000"), 0);
    EXPECT_EQ(statuses.seen.end()[-3], "6000 of 6001 Received");
}

// A download that fails part way leaves the pilot's table exactly as it was:
// nothing partial can then be saved to a file or sent back.
TEST_F(NavpointTransferTest, FailedDownloadKeepsThePilotsTable) {
    fill(5);
    // Records 0 to 2 arrive and the fourth never does; none of what arrived may reach the table.
    sim->failReplies("c 3", ReplyFault::Silent, -1);
    EXPECT_FALSE(download());
    ASSERT_EQ(table->count, 5);
    for (int i = 0; i < 5; ++i)
        expectSame(table->entries[static_cast<std::size_t>(i)], makeNavpoint(i));
}

// A stop between navpoints: a download keeps the table, an upload ends the
// instrument's list after what was sent; the instrument is back at 4800.
TEST_F(NavpointTransferTest, CancelStopsBetweenNavpoints) {
    std::atomic<bool> cancel{false};
    // Runs inside the transfer's own status call, so the flag is set right after the status for
    // the second navpoint. It is seen before a third is fetched or sent.
    statuses.onStatus = [&](const std::string& text) {
        if (text.rfind("2 of ", 0) == 0) cancel = true;
    };
    fill(5);
    {
        NavpointTransfer t(*link, prompts, statuses);
        t.setCancelFlag(&cancel);
        EXPECT_FALSE(t.download(device(), *table));
        EXPECT_TRUE(t.wasCancelled());
    }
    EXPECT_EQ(table->count, 5);
    expectSame(table->entries[0], makeNavpoint(0));
    EXPECT_EQ(linesEqual("c 2"), 0);
    EXPECT_EQ(sim->rate(), 4800);

    cancel = false;
    sim->clearHistory();
    {
        NavpointTransfer t(*link, prompts, statuses);
        t.setCancelFlag(&cancel);
        EXPECT_FALSE(t.upload(device(), *table));
        EXPECT_TRUE(t.wasCancelled());
    }
    // The upload stopped after two records and then sent the closing line once, so the instrument
    // keeps those two.
    EXPECT_EQ(sim->state().navpoints.size(), 2u);
    EXPECT_EQ(linesEqual(kEndLine), 1);
    const std::string said =
        "The upload was cancelled after 2 of the 5 navpoints.\nThe instrument's earlier "
        "navpoints were cleared before the upload, so it now holds only the 2 navpoints sent.";
    EXPECT_EQ(shown(), (Shown{{said, "Transfer Cancelled"}}));
    std::string oneLine = said;
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    // The last status repeats the shown message, with its line breaks turned into spaces.
    EXPECT_EQ(statuses.seen.back(), oneLine);
    EXPECT_EQ(statuses.progress, (std::pair{2, 5}));
    EXPECT_EQ(sim->rate(), 4800);
    EXPECT_FALSE(link->isOpen());

    // Stopped before the records start: nothing is cleared.
    prompts.messages.clear();
    sim->clearHistory();
    // With the flag already set, the upload stops before "cle poi", so the two navpoints from the
    // previous upload remain.
    cancel = true;
    {
        NavpointTransfer t(*link, prompts, statuses);
        t.setCancelFlag(&cancel);
        EXPECT_FALSE(t.upload(device(), *table));
        EXPECT_TRUE(t.wasCancelled());
    }
    EXPECT_EQ(linesEqual("cle poi"), 0);
    EXPECT_EQ(sim->state().navpoints.size(), 2u);
    EXPECT_EQ(shown(), (Shown{{kUploadCancelledBeforeClearing, "Transfer Cancelled"}}));
    EXPECT_EQ(sim->rate(), 4800);
    EXPECT_FALSE(link->isOpen());
}

// A cable pulled part way through an upload: the navpoint that did not go is
// named as always, then the pilot learns what the cleared instrument holds.
// Nothing more is sent, and the instrument is brought back to 4800.
TEST_F(NavpointTransferTest, BrokenUploadSaysWhatTheInstrumentHolds) {
    fill(1500);
    // Damages records so that the upload breaks once 582 have been stored, as the counts below
    // show.
    sim->failRecords(ReplyFault::Damaged, -1, 582);
    EXPECT_FALSE(upload());
    const std::string held =
        "The instrument stopped answering after 582 of the 1500 navpoints.\nIts navpoints were "
        "cleared before the upload, so it holds at most those 582 now (it may keep none until "
        "it gets the upload's closing record).\nCheck the cable and send the navpoints "
        "again.";
    // The first record that did not go, index 582, is named by its padded name before the summary
    // of what the instrument holds.
    EXPECT_EQ(shown(), (Shown{{"WP582       ", "Waypoint Transfer Failure"}, {held, "Error"}}));
    std::string oneLine = held;
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    // At the end come the last count, "Finishing..." and "Failure", then the summary as a single
    // line.
    EXPECT_EQ(statuses.seen.end()[-4], "582 of 1500 Loaded...");
    EXPECT_EQ(statuses.seen.end()[-3], "Finishing...");
    EXPECT_EQ(statuses.seen.end()[-2], "Failure");
    EXPECT_EQ(statuses.seen.back(), oneLine);
    EXPECT_EQ(statuses.progress, (std::pair{582, 1500}));
    EXPECT_EQ(sim->state().navpoints.size(), 582u);
    EXPECT_EQ(linesEqual(kEndLine), 0);
    EXPECT_EQ(sim->rate(), 4800);
    EXPECT_FALSE(link->isOpen());
}

}  // namespace
}  // namespace vantor::test
