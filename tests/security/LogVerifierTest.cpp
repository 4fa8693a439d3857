// The check of whole IGC files: simulator-made logs, each edit the check must
// see or must ignore, and input that is no log at all.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LogSigning.h"
#include "Simulator.h"
#include "security/LogVerifier.h"
#include "security/Signature.h"

namespace vantor::security {
namespace {

using sim::LogOptions;

// The three lines formatVerificationResult gives for an intact, signed log: log CRC right,
// signature block CRC right, signature valid.
constexpr char kAllOk[] = "Log Data Integrity OK\nSignature Data Integrity OK\nSecurity OK\n";
// The file's data no longer matches its signature, while the security record itself still reads
// back intact.
constexpr char kLogChanged[] =
    "Log Data Integrity Fail\nSignature Data Integrity OK\nSecurity Fail\n";
// All three checks failed; the empty input in LogVerifierInput gives this text.
constexpr char kAllFail[] =
    "Log Data Integrity Fail\nSignature Data Integrity Fail\nSecurity Fail\n";

// A saved download: the log's blocks, then its security record.
std::string logFile(const LogOptions& options = {}) {
    // The pilot and glider bytes come from fixed strings, so the HFPLT and HFGID lines hold known
    // text that the header cases below edit at fixed character positions.
    sim::InstrumentState state;
    const std::string pilot = "Jane Q Pilot";
    const std::string glider = "LS-4        D-KAZZ      ";
    state.pilotPreferences.assign(pilot.begin(), pilot.end());
    state.glider.assign(glider.begin(), glider.end());
    const sim::SimLog log = sim::generateLog(0, state, 7, options);
    // The saved file is the IGC text with the security record's raw bytes appended directly after
    // it, as the verifier reads it.
    return log.igc + std::string(log.security.begin(), log.security.end());
}

// Options differing only in the status word; the cases below show 0x00FF read as unsigned, 0x0100
// as a reported violation, and 0x0666 and 0x64A2 as old files.
LogOptions withStatus(std::uint16_t status) {
    LogOptions options;
    options.status = status;
    return options;
}

// A log whose fix the generator changes; the check reports it as changed log data with an intact
// signature block.
LogOptions tampered() {
    LogOptions options;
    options.tamperFix = true;
    return options;
}

// Views the text's bytes as a span of unsigned bytes and returns the verifier's flag word.
std::uint32_t check(const std::string& text) {
    return verifyLogData({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::string checkText(const std::string& text) {
    return formatVerificationResult(check(text));
}

// The file with the first line that starts with `prefix` passed through `edit`.
std::string withLine(std::string text, const std::string& prefix,
                     const std::function<void(std::string&)>& edit) {
    // A prefix at the very start of the file matches at 0; otherwise the line starts one past the
    // line feed that precedes the prefix.
    const std::size_t at =
        text.compare(0, prefix.size(), prefix) == 0 ? 0 : text.find('\n' + prefix) + 1;
    // The end includes the line feed, so the edited line is swapped in with its own line ending.
    const std::size_t end = text.find('\n', at) + 1;
    std::string line = text.substr(at, end - at);
    edit(line);
    return text.replace(at, end - at, line);
}

// Any character other than '1' becomes '1' and '1' becomes '2', so the character always changes
// and stays a digit.
void bump(std::string& line, std::size_t at) {
    line[at] = line[at] == '1' ? '2' : '1';
}

class LogVerifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected texts assume the simulator signs with the keys the verifier checks against;
        // without them every case would fail for another reason.
        if (!sim::testKeysInUse()) GTEST_SKIP() << "built with other key material";
        good = logFile();
    }
    std::string good;
};

TEST_F(LogVerifierTest, WhatIsSignedAndWhatIsNot) {
    // From the first G line to the end, A-F become a-f (ASCII upper case plus 32); the case
    // expects kAllOk, so the hex digits of the G lines are read in either case.
    auto lowerG = [](std::string text) {
        const std::size_t g = text.find("\nG") + 1;
        for (std::size_t i = g; i < text.size(); ++i) {
            if (text[i] >= 'A' && text[i] <= 'F') text[i] = static_cast<char>(text[i] + 32);
        }
        return text;
    };
    auto insertAfterFirstLine = [](std::string text, const std::string& what) {
        return text.insert(text.find('\n') + 1, what);
    };
    // The first B line's offset, where the over-long lines are inserted ahead of the fixes.
    const std::size_t fixes = good.find("\nB") + 1;
    // Together the cases mark what the log CRC covers: B, HFDTE, HFPLT, HFGID and LTVR lines, an
    // added CR LF line or a blank CR LF line change it; HP, HO and other L lines, lone line feeds,
    // unterminated trailing text, lower-case hex and one leading byte order mark do not. A byte of
    // the G lines the signature does not read spoils only the signature block's check, and
    // Security stays OK.
    struct Case {
        const char* name;
        std::string file;
        std::string expected;
    } cases[] = {
        {"intact", good, kAllOk},
        {"B record", withLine(good, "B", [](std::string& l) { bump(l, 20); }), kLogChanged},
        {"tampered fix", logFile(tampered()), kLogChanged},
        {"HF header", withLine(good, "HFDTE", [](std::string& l) { bump(l, 11); }), kLogChanged},
        // The pilot and the glider are the instrument's own headers: signed.
        {"HF pilot", withLine(good, "HFPLT", [](std::string& l) { l[19] = 'X'; }), kLogChanged},
        {"HF glider id", withLine(good, "HFGID", [](std::string& l) { l[14] = 'X'; }), kLogChanged},
        {"HP header", withLine(good, "HPCID", [](std::string& l) { l[19] = 'X'; }), kAllOk},
        {"HO header", withLine(good, "HOSIT", [](std::string& l) { l[10] = 'X'; }), kAllOk},
        {"L without TVR", withLine(good, "LPLT", [](std::string& l) { l[5] = 'X'; }), kAllOk},
        {"L with TVR", withLine(good, "LTVR", [](std::string& l) { bump(l, 11); }), kLogChanged},
        {"line added after the G lines", good + "B1200000000000N00000000EA0000000000000\r\n",
         kLogChanged},
        {"text after the last line feed", good + "B120000", kAllOk},
        {"lone line feeds", insertAfterFirstLine(good, "\n\n"), kAllOk},
        {"blank CR LF line", insertAfterFirstLine(good, "\r\n"), kLogChanged},
        {"lower-case hex", lowerG(good), kAllOk},
        {"unread block byte", withLine(good, "G", [](std::string& l) { bump(l, 40); }),
         "Log Data Integrity OK\nSignature Data Integrity Fail\nSecurity OK\n"},
        {"over-long B record",
         good.substr(0, fixes) + "B" + std::string(300, '1') + "\r\n" + good.substr(fixes),
         kLogChanged},
        {"over-long HP line",
         good.substr(0, fixes) + "HP" + std::string(300, 'X') + "\r\n" + good.substr(fixes),
         kAllOk},
        {"no A line", good.substr(good.find('\n') + 1), kLogChanged},
        // An editor's UTF-8 byte order mark before the log is no part of it;
        // two of its three bytes are.
        {"byte order mark", "\xEF\xBB\xBF" + good, kAllOk},
        {"part of a byte order mark", "\xEF\xBB" + good, kLogChanged},
        {"byte order mark on the second line", insertAfterFirstLine(good, "\xEF\xBB\xBF"),
         kLogChanged},
        {"unsigned", logFile(withStatus(0x00FF)),
         "Log Data Integrity OK\nSignature Data Integrity OK\nSecurity Fail\n"},
        {"violation", logFile(withStatus(0x0100)),
         "Log Data Integrity OK\nSignature Data Integrity OK\nSecurity Violation "
         "Reported\nSecurity OK\n"},
        {"old file", logFile(withStatus(0x0666)), "Old File: Security seems Bad\n"},
        {"old file 2", logFile(withStatus(0x64A2)), "Old File: Security seems Bad\n"},
    };
    // The case name goes into the failure message, so a mismatch points at its case.
    for (const auto& c : cases) {
        EXPECT_EQ(checkText(c.file), c.expected) << c.name;
    }
    // The raw flags behind the texts: the old-file cases carry no CRC flags at all, and 0x0666
    // adds VIOLATION, yet both print as "Security seems Bad".
    EXPECT_EQ(check(good), SIG_VALID | LOG_CRC_OK | SIG_CRC_OK);
    EXPECT_EQ(check(logFile(withStatus(0x00FF))), UNSIGNED | LOG_CRC_OK | SIG_CRC_OK);
    EXPECT_EQ(check(logFile(withStatus(0x0666))), OLD_FILE | VIOLATION);
    EXPECT_EQ(check(logFile(withStatus(0x64A2))), OLD_FILE);
}

TEST_F(LogVerifierTest, SignatureBlockFieldsAreCheckedWhereTheyStand) {
    // Bytes 0-91 are under the block CRC; the log CRC stays right.
    const char* expected = "Log Data Integrity OK\nSignature Data Integrity Fail\nSecurity Fail\n";
    // Second G line, characters 1-40: bytes 32-51, the signature's r.
    const std::size_t second = good.find("\nG") + 1 + 67;
    // The G lines are 67 bytes each (G, 64 hex digits, CR LF), so adding 67 steps to the next one;
    // this assertion guards that spacing.
    ASSERT_EQ(good[second], 'G');
    std::string changed = good;
    // Swapping '0' and '1' changes one nibble of r; the block CRC catches it, so the log still
    // checks while the signature block and the signature fail.
    changed[second + 5] = changed[second + 5] == '0' ? '1' : '0';
    EXPECT_EQ(checkText(changed), expected);
    // Third G line, characters 1-40: bytes 64-83, s.
    changed = good;
    changed[second + 67 + 7] = changed[second + 67 + 7] == '0' ? '1' : '0';
    EXPECT_EQ(checkText(changed), expected);
    // A digit that is no hexadecimal digit decodes as 255 and is caught.
    changed = good;
    // 'G' is no hex digit; it decodes to a byte that still differs from the original, so the block
    // CRC fails just as for a flipped digit.
    changed[second + 67 + 7] = 'G';
    EXPECT_EQ(checkText(changed), expected);
}

TEST_F(LogVerifierTest, ExactlySixtyFourSignedBytesAreTwoBlocks) {
    LogVerifier verifier;
    // 'A', 61 'B's, CR and LF make exactly 64 bytes; the streamed digest must equal logDigestOf
    // over the same bytes.
    const std::string line = "A" + std::string(61, 'B') + "\r\n";
    verifier.feed({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
    verifier.finish();
    EXPECT_EQ(verifier.computedLogCrc(), 0x798FDDA4u);
    EXPECT_EQ(verifier.digest(),
              logDigestOf({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()}));
}

TEST_F(LogVerifierTest, FilesAreReadWholeInAnyPieces) {
    const std::filesystem::path path = ::testing::TempDir() + "vantor-verify-pieces.igc";
    {
        std::ofstream out(path, std::ios::binary);
        out << good;
    }
    // The path overload wraps its result in an optional; the FILE overload returns the flags
    // directly.
    EXPECT_EQ(verifyLogFile(path), std::optional<std::uint32_t>(check(good)));
    std::FILE* f = std::fopen(path.string().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(verifyLogFile(f), check(good));
    std::fclose(f);
    std::filesystem::remove(path);
    // Once the file is removed, and for a directory, the path overload gives an empty optional
    // instead of flags.
    EXPECT_FALSE(verifyLogFile(path));
    EXPECT_FALSE(verifyLogFile(std::filesystem::temp_directory_path()));

    // Fed one byte at a time, with and without a leading byte order mark, the verifier gives the
    // intact file's flags, so a mark split across feeds is still skipped.
    for (const std::string& text : {good, "\xEF\xBB\xBF" + good}) {
        LogVerifier byBytes;
        for (const char c : text) byBytes.feed({reinterpret_cast<const std::uint8_t*>(&c), 1});
        EXPECT_EQ(byBytes.finish(), check(good));
    }
}

TEST_F(LogVerifierTest, ChecksRunSideBySide) {
    // The expected flags are computed on this thread before any worker starts.
    const std::vector<std::pair<std::string, std::uint32_t>> files = {
        {good, check(good)},
        {logFile(tampered()), check(logFile(tampered()))},
        {logFile(withStatus(0x0100)), check(logFile(withStatus(0x0100)))},
    };
    std::vector<std::thread> threads;
    std::vector<int> wrong(files.size(), 0);
    for (std::size_t t = 0; t < files.size(); ++t) {
        // t is copied into each lambda; each thread writes only its own slot of wrong, so the
        // counts need no locking.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) wrong[t] += check(files[t].first) != files[t].second;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, std::vector<int>(files.size(), 0));
}

TEST_F(LogVerifierTest, OneVerificationIsFast) {
    const auto start = std::chrono::steady_clock::now();
    constexpr int kRuns = 20;
    // ASSERT inside the loop stops timing at the first wrong result, so a recorded figure always
    // belongs to correct checks.
    for (int i = 0; i < kRuns; ++i) ASSERT_EQ(check(good), SIG_VALID | LOG_CRC_OK | SIG_CRC_OK);
    const auto perCheck =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count() /
        kRuns;
    // A figure for the test report, never a pass mark: a sanitizer build or
    // a busy machine is slower, and the check's result is what is tested.
    RecordProperty("microseconds_per_log", static_cast<int>(perCheck));
}

TEST(LogVerifierInput, AnythingGivesAResult) {
    std::mt19937 rng(3);
    std::string binary(5000, '\0');
    // Each random 32-bit value is cut down to its low byte, giving 5000 arbitrary bytes.
    for (auto& c : binary) c = static_cast<char>(rng());
    std::string manyG;
    // Forty G lines of 64 'F's after a bare A line: many well-formed G lines with no real
    // signature.
    for (int i = 0; i < 40; ++i) manyG += "G" + std::string(64, 'F') + "\r\n";
    const std::string cases[] = {
        "",
        "This is not a flight log.\r\nJust some text.\r\n",
        binary,
        std::string(1 << 20, 'B'),
        std::string(1 << 20, 'G') + "\n",
        "A\n" + manyG,
        std::string(300, '\n'),
    };
    for (const auto& text : cases) {
        // No input may come out signed, and the text stays between one and 96 characters.
        const std::uint32_t result = check(text);
        EXPECT_EQ(result & SIG_VALID, 0u);
        const std::string lines = formatVerificationResult(result);
        EXPECT_FALSE(lines.empty());
        EXPECT_LE(lines.size(), 96u);
    }
    EXPECT_EQ(checkText(""), kAllFail);
}

TEST(VerificationText, EveryFlagCombination) {
    // With no flags set, every line reports failure.
    EXPECT_EQ(formatVerificationResult(0), kAllFail);
    EXPECT_EQ(formatVerificationResult(SIG_VALID | LOG_CRC_OK | SIG_CRC_OK | VIOLATION),
              "Log Data Integrity OK\nSignature Data Integrity OK\nSecurity Violation "
              "Reported\nSecurity OK\n");
    EXPECT_EQ(formatVerificationResult(UNSIGNED | LOG_CRC_OK),
              "Log Data Integrity OK\nSignature Data Integrity Fail\nSecurity Fail\n");
    // OLD_FILE outranks every other flag: one line only, OK when SIG_VALID is set and Bad
    // otherwise, whatever VIOLATION or LOG_CRC_OK say.
    EXPECT_EQ(formatVerificationResult(OLD_FILE | SIG_VALID), "Old File: Security seems OK\n");
    EXPECT_EQ(formatVerificationResult(OLD_FILE | VIOLATION | LOG_CRC_OK),
              "Old File: Security seems Bad\n");
}

}  // namespace
}  // namespace vantor::security
