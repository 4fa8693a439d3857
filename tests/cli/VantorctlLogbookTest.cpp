// vantorctl's logbook: the real program, against the simulator where a
// download is wanted, each test with a logbook file of its own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CliRun.h"
#include "LogSigning.h"
#include "Simulator.h"
#include "base/Utf8.h"

namespace {

namespace fs = std::filesystem;

// A download without --logbook goes into the default logbook: here one in a
// data folder of this test run's own, never the pilot's.
struct OwnDataFolder {
    OwnDataFolder()
        : path(fs::temp_directory_path() / ("vantorctl-data-" + std::to_string(::getpid()))) {
        fs::create_directories(path);
        ::setenv("XDG_DATA_HOME", path.c_str(), 1);
    }
    // The error_code overload of remove_all does not throw, so a folder that cannot be removed at
    // program exit does not end the run with an exception from a static destructor.
    ~OwnDataFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};
// A namespace-scope object, built before main and so before any test starts a vantorctl. It sits
// outside the #ifdef, so every build of this program points the default logbook into the scratch
// data folder.
const OwnDataFolder ownDataFolder;

}  // namespace

#ifdef VANTOR_HAVE_LOGBOOK

#include <sqlite3.h>

#include "base/Sha256.h"
#include "logbook/Logbook.h"
#include "logbook/LogbookCsv.h"

namespace {

using vantor::test::Outcome;
using vantor::test::readText;

// The temporary ofstream is closed at the end of the statement, so the whole text is on disk
// before the next command reads the file; binary mode keeps CRLF and arbitrary bytes unchanged.
void writeText(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// A scratch folder of the test's own, with its logbook.
struct Scratch {
    // The name joins the process id with the running test's name, so each test gets its own
    // folder; it must be built inside a test body, where current_test_info() names that test.
    Scratch()
        : path(fs::temp_directory_path() /
               ("vantorctl-lb-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        // Clears whatever an earlier run with the same process id and test name left behind, so no
        // test starts with an old logbook.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Scratch() { fs::remove_all(path); }
    // The logbook lives inside the scratch folder, so the destructor removes it along with the
    // logs and the captured standard error.
    fs::path logbook() const { return path / "logbook.sqlite"; }
    fs::path path;
};

// Runs vantorctl through the shell: args are shell words as written.
Outcome run(const std::string& args, const Scratch& scratch) {
    // Each run's standard error goes to the same file in the scratch folder; the shell's 2>
    // truncates it, so Outcome::err holds only this run's messages.
    return vantor::test::runShell(std::string(VANTORCTL_PATH) + " " + args,
                                  scratch.path / "stderr");
}

// The same with the test's logbook.
Outcome logbook(const std::string& args, const Scratch& scratch) {
    // --logbook comes before the rest of the words, as a global option ahead of the subcommand.
    return run("--logbook " + scratch.logbook().string() + " " + args, scratch);
}

// ---- A small JSON reader: what a script's parser would take, strictly ----

struct Json {
    // Only the fields of the value's kind are filled: text for String, items for Array, keys and
    // values for Object. A default Json is Null with everything empty.
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    // An object's keys and values side by side: a pair would need Json whole
    // before it is declared.
    std::vector<std::string> keys;
    std::vector<Json> values;

    // Linear search in document order; with a duplicate key the first one wins. A missing key
    // yields a shared Null value, so chains such as f["max_altitude"].kind read Null both for a
    // JSON null and for an absent key, with empty text and number 0.
    const Json& operator[](const std::string& key) const {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == key) return values[i];
        }
        static const Json missing;
        return missing;
    }
    // at() throws std::out_of_range for an index past the end, which gtest reports as a failure of
    // the test rather than a read past the vector.
    const Json& operator[](std::size_t i) const { return items.at(i); }
    // Tells an absent key from one whose value is null, which operator[] cannot.
    bool has(const std::string& key) const {
        for (const auto& k : keys) {
            if (k == key) return true;
        }
        return false;
    }
};

// Recursive descent over a string_view with one cursor, at_. The reader holds only a view, so the
// text must outlive it; each parse method starts with at_ on its opening character and leaves at_
// just past what it read.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : s_(text) {}
    // One value, then only whitespace up to the end: "[1] x" or two documents in a row give
    // nullopt, as a strict script parser would.
    std::optional<Json> document() {
        Json v;
        if (!value(v)) return std::nullopt;
        space();
        if (at_ != s_.size()) return std::nullopt;
        return v;
    }

private:
    // Only the four whitespace characters JSON allows; a form feed or a vertical tab stops here
    // and then fails as an unexpected character.
    void space() {
        while (at_ < s_.size() &&
               (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t')) {
            ++at_;
        }
    }
    bool literal(std::string_view word) {
        // substr clamps at the end of the text, so a short tail such as "nu" just compares
        // unequal; at_ moves only on a match.
        if (s_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }
    bool value(Json& v) {
        space();
        if (at_ >= s_.size()) return false;
        const char c = s_[at_];
        if (c == '{') return object(v);
        if (c == '[') return array(v);
        if (c == '"') {
            v.kind = Json::String;
            return string(v.text);
        }
        // A null keeps the kind Null that the value already has.
        if (literal("null")) return true;
        if (literal("true") || literal("false")) {
            v.kind = Json::Bool;
            // After literal() at_ is just past the word, so at_ - 1 and at_ - 2 are its last two
            // letters: "true" ends in "ue", "false" in "se".
            v.boolean = s_[at_ - 1] == 'e' && s_[at_ - 2] == 'u';
            return true;
        }
        // A number is an optional minus and then the run of digits, '.', 'e', 'E', '+' and '-';
        // std::stod converts that run.
        const std::size_t from = at_;
        if (s_[at_] == '-') ++at_;
        while (at_ < s_.size() &&
               std::string_view("0123456789.eE+-").find(s_[at_]) != std::string_view::npos) {
            ++at_;
        }
        // No character taken means the text here starts none of the forms, for example a bare
        // word, and the value fails.
        if (at_ == from) return false;
        v.kind = Json::Number;
        v.number = std::stod(std::string(s_.substr(from, at_ - from)));
        return true;
    }
    // Members are kept in the order read, duplicates included. After a comma the loop demands a
    // quoted key, so a trailing comma as in {"a":1,} fails.
    bool object(Json& v) {
        v.kind = Json::Object;
        ++at_;
        space();
        // The comma operator steps past the closing brace and then yields true.
        if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
        while (true) {
            space();
            std::string key;
            if (at_ >= s_.size() || s_[at_] != '"' || !string(key)) return false;
            space();
            // at_++ takes the colon within the comparison; on a mismatch the object fails anyway.
            if (at_ >= s_.size() || s_[at_++] != ':') return false;
            Json member;
            if (!value(member)) return false;
            v.keys.push_back(std::move(key));
            v.values.push_back(std::move(member));
            space();
            if (at_ >= s_.size()) return false;
            if (s_[at_] == '}') return ++at_, true;
            if (s_[at_++] != ',') return false;
        }
    }
    bool array(Json& v) {
        v.kind = Json::Array;
        ++at_;
        space();
        // An empty array is handled before the loop; a trailing comma as in [1,] fails because
        // value() finds no form starting with ']'.
        if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
        while (true) {
            Json item;
            if (!value(item)) return false;
            v.items.push_back(std::move(item));
            space();
            if (at_ >= s_.size()) return false;
            if (s_[at_] == ']') return ++at_, true;
            if (s_[at_++] != ',') return false;
        }
    }
    // Reads exactly four hex digits, either case, most significant first: "00fc" gives 0xFC. The
    // cursor moves past each digit read, even when a later one fails.
    bool hex4(unsigned& cp) {
        if (at_ + 4 > s_.size()) return false;
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[at_++];
            cp <<= 4;
            if (c >= '0' && c <= '9') {
                cp |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                cp |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                cp |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }
    // A string: no raw control character, known escapes only, valid UTF-8.
    bool string(std::string& out) {
        // Steps past the opening quote; decoded text is appended to out until the closing quote.
        ++at_;
        while (at_ < s_.size()) {
            const auto c = static_cast<unsigned char>(s_[at_]);
            if (c == '"') return ++at_, true;
            // A raw byte below 0x20, such as a newline inside the quotes, is refused, as JSON
            // demands; the program must escape such characters.
            if (c < 0x20) return false;
            if (c == '\\') {
                if (++at_ >= s_.size()) return false;
                const char e = s_[at_++];
                // simple and meant are parallel: the escape letter's position in the first picks
                // the character at the same position in the second, so 'n' at index 5 gives '\n'.
                const std::string_view simple = "\"\\/bfnrt";
                const std::string_view meant = "\"\\/\b\f\n\r\t";
                if (const auto k = simple.find(e); k != std::string_view::npos) {
                    out += meant[k];
                } else if (e == 'u') {
                    unsigned cp = 0;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        unsigned low = 0;
                        if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                            return false;
                        }
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return false;
                    }
                    vantor::appendUtf8(out, cp);
                } else {
                    return false;
                }
                continue;
            }
            // The lead byte gives the length: below 0x80 one byte, 0xC2 to 0xDF two, 0xE0 to 0xEF
            // three, 0xF0 and up four. 0x80 to 0xC1, continuation bytes and the leads of overlong
            // two-byte forms, give 0 and fail.
            std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            // Leads above 0xF4 are refused, as is a sequence cut off by the end of the text.
            if (n == 0 || c > 0xF4 || at_ + n > s_.size()) return false;
            for (std::size_t i = 1; i < n; ++i) {
                // Each following byte must have the form 10xxxxxx; the sequence is then copied
                // unchanged.
                if ((static_cast<unsigned char>(s_[at_ + i]) & 0xC0) != 0x80) return false;
            }
            out.append(s_.substr(at_, n));
            at_ += n;
        }
        // The text ended before a closing quote.
        return false;
    }

    std::string_view s_;
    std::size_t at_ = 0;
};

std::optional<Json> parseJson(const std::string& text) {
    // The string argument lives until the end of this full expression, so the reader's view stays
    // valid for the parse; the Json returned owns its own copies.
    return JsonReader(text).document();
}

// The logbook's flights as a script sees them.
Json listed(const Scratch& scratch, const std::string& filter = {}) {
    // filter is appended as it stands, so callers begin it with a space, as " --year 2025".
    const Outcome r = logbook("logbook list --json" + filter, scratch);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto json = parseJson(r.out);
    EXPECT_TRUE(json && json->kind == Json::Array) << r.out;
    // The EXPECTs record a failure but go on, and a failed parse returns a Null Json with no
    // items, so the caller's size assertion fails rather than the test crashing.
    return json ? *json : Json{};
}

// Saves a simulator log as a download does: its blocks, then its security record.
fs::path saveLog(const vantor::sim::SimLog& log, const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    // security is turned into a string of bytes and written straight after the IGC text, making
    // one file that holds the security record at its end.
    out << log.igc << std::string(log.security.begin(), log.security.end());
    return path;
}

std::string todayUtc(int daysBack = 0) {
    // daysBack whole days of 86400 s before now, read in UTC. "YYYY-MM-DD" is ten characters plus
    // the terminating NUL, within the 16 of the buffer.
    const std::time_t t = std::time(nullptr) - static_cast<std::time_t>(daysBack) * 86400;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

// ---- Downloads into the logbook ----

// Every IGC log that a download saves is entered at once, with its file,
// hash and check; binary logs and --no-logbook are not. What the command
// says stays as it was unless --verbose.
TEST(VantorctlLogbook, SavedLogsAreEnteredAtOnce) {
    // Four simulated logs: 0 is saved twice, once as a copy, 1 and 2 go into a folder in one
    // batch, and 3 is saved as binary, with --no-logbook and into the default logbook.
    vantor::sim::SimulatorOptions options;
    options.logs = 4;
    vantor::sim::Simulator sim(options);
    ASSERT_TRUE(sim.start());
    Scratch scratch;
    const std::string port = "--port " + sim.devicePath() + " ";
    const fs::path one = scratch.path / "one.igc";

    Outcome r = logbook(port + "logs get 0 -o " + one.string(), scratch);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The saved path alone, for a script to read: the check passed, and the
    // flight's entry and scores are said only with --verbose.
    EXPECT_EQ(r.out, one.string() + "\n");
    EXPECT_EQ(r.err, "");
    Json flights = listed(scratch);
    ASSERT_EQ(flights.items.size(), 1u);
    EXPECT_EQ(flights[0]["files"].items.size(), 1u);
    EXPECT_EQ(flights[0]["files"][0].text, one.string());
    EXPECT_EQ(flights[0]["sha256"][0].text, vantor::sha256HexOfFile(one).value_or("?"));
    // Whether verification passes depends on the keys the simulator signs with, so it is checked
    // only when the test keys are in use.
    if (vantor::sim::testKeysInUse()) {
        EXPECT_EQ(flights[0]["verification"].text, "passed");
    }

    const fs::path folder = scratch.path / "batch";
    fs::create_directories(folder);
    r = logbook("--verbose " + port + "logs get 1 2 -d " + folder.string(), scratch);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Every file in the batch folder must be named on standard error as entered, and exactly two
    // files may be there.
    int entered = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        EXPECT_NE(r.err.find(e.path().string() + " entered in the logbook\n"), std::string::npos)
            << r.err;
        ++entered;
    }
    EXPECT_EQ(entered, 2);
    EXPECT_NE(r.err.find("contest scores of 2 flights worked out\n"), std::string::npos) << r.err;
    // Standard output stays one saved path per line even with --verbose; the entries and scores go
    // to standard error.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
    EXPECT_EQ(listed(scratch).items.size(), 3u);
    // A second copy of a log is the same flight.
    const fs::path copy = scratch.path / "copy.igc";
    r = logbook("--verbose " + port + "logs get 0 -o " + copy.string(), scratch);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(copy.string() + " already in the logbook\n"), std::string::npos) << r.err;
    // The copy has a new name but the same content, and the count stays at 3.
    EXPECT_EQ(listed(scratch).items.size(), 3u);

    // Not into this logbook: a binary log, and a download told to keep out.
    r = logbook(port + "logs get 3 --binary -o " + (scratch.path / "three.bin").string(), scratch);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = run("--no-logbook " + port + "logs get 3 -o " + (scratch.path / "three.igc").string(),
            scratch);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listed(scratch).items.size(), 3u);
    // --no-logbook and --logbook together are a usage error, exit 2.
    EXPECT_EQ(run("--no-logbook --logbook x logs", scratch).exitCode, 2);

    // Without --logbook, the default logbook of the data folder.
    r = run(port + "logs get 3 -o " + (scratch.path / "three.igc").string(), scratch);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // With no --logbook the logbook file is created under XDG_DATA_HOME, which OwnDataFolder
    // pointed at its own folder.
    EXPECT_TRUE(fs::exists(ownDataFolder.path / "vantor-util" / "logbook.sqlite"));
}

// A download that fails or is stopped enters nothing, and does not even
// make a logbook.
TEST(VantorctlLogbook, FailedOrStoppedDownloadEntersNothing) {
    vantor::sim::SimulatorOptions options;
    options.logs = 3;  // the third a long one
    vantor::sim::Simulator sim(options);
    ASSERT_TRUE(sim.start());
    Scratch scratch;
    const std::string port = "--port " + sim.devicePath() + " ";
    // With this fault in place the download of log 0 must fail: exit 1, no file saved and no
    // logbook file made.
    sim.failReplies("b 64", vantor::sim::ReplyFault::Refuse, -1);
    Outcome r = logbook(port + "logs get 0 -o " + (scratch.path / "a.igc").string(), scratch);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(fs::exists(scratch.path / "a.igc"));
    EXPECT_FALSE(fs::exists(scratch.logbook()));

    // Stopped in the middle of the second log of a batch: the first stays
    // saved and entered, the second is neither.
    sim.clearFaults();
    sim.setPacing(true);
    const fs::path folder = scratch.path / "batch";
    fs::create_directories(folder);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string book = scratch.logbook().string();
    const std::string device = sim.devicePath();
    const std::string into = folder.string();
    // fork and execl instead of popen, so that pid is vantorctl itself and the SIGINT below
    // reaches it, not a shell between them.
    const pid_t pid = fork();
    // The child sends both standard output and standard error into the one pipe, so the parent
    // reads them interleaved in the order written.
    if (pid == 0) {
        dup2(fds[1], STDERR_FILENO);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(VANTORCTL_PATH, VANTORCTL_PATH, "--verbose", "--logbook", book.c_str(), "--port",
              device.c_str(), "logs", "get", "0", "2", "-d", into.c_str(),
              static_cast<char*>(nullptr));
        // _exit if execl fails: exit() would run the child's copies of the static destructors, and
        // OwnDataFolder's would remove the data folder the parent still uses.
        _exit(127);
    }
    // The parent closes its write end, so fgets sees end of file once the child exits.
    close(fds[1]);
    FILE* p = fdopen(fds[0], "r");
    ASSERT_NE(p, nullptr);
    char line[512];
    std::string all;
    bool stopped = false;
    // Reading goes on to end of file after the signal, so all output is kept for the messages and
    // the pipe never fills and blocks the child.
    while (std::fgets(line, sizeof line, p)) {
        all += line;
        // A block of the second log on its way.
        if (!stopped && all.find("Transfer Complete\n") != std::string::npos &&
            std::string(line).find(" Blocks Transferred (") != std::string::npos) {
            // The first progress line after a "Transfer Complete" belongs to the second log, so
            // the interrupt lands while it is still being fetched.
            kill(pid, SIGINT);
            stopped = true;
        }
    }
    std::fclose(p);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(stopped) << all;
    // 130 is 128 plus SIGINT's number, 2, the usual status for a program stopped by Ctrl-C.
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 130) << all;
    const Json flights = listed(scratch);
    ASSERT_EQ(flights.items.size(), 1u) << all;
    // Only the first log's file is left in the folder; its path must be the one the logbook holds.
    ASSERT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_EQ(flights[0]["files"][0].text, fs::directory_iterator(folder)->path().string());
}

// watch enters each log it brings home, as logs get does.
TEST(VantorctlLogbook, WatchEntersWhatItDownloads) {
    vantor::sim::SimulatorOptions options;
    options.logs = 2;
    vantor::sim::Simulator sim(options);
    ASSERT_TRUE(sim.start());
    Scratch scratch;
    const fs::path link = scratch.path / "usb-instrument";
    const fs::path downloads = scratch.path / "flights";
    const std::string book = scratch.logbook().string();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // As in the stopped download, fork and execl make pid the watcher itself, so the SIGTERM below
    // reaches it.
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDERR_FILENO);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(VANTORCTL_PATH, VANTORCTL_PATH, "--verbose", "--logbook", book.c_str(), "watch", "-d",
              downloads.c_str(), link.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    FILE* out = fdopen(fds[0], "r");
    ASSERT_NE(out, nullptr);
    char line[512];
    std::string all;
    bool done = false;
    while (!done && std::fgets(line, sizeof line, out)) {
        all += line;
        // rfind(x, 0) == 0 tests that the line starts with x. The link to the simulator's device
        // is made only once the watcher says it is waiting, so it finds the instrument appear
        // while running.
        if (std::string(line).rfind("watching for the instrument;", 0) == 0) {
            fs::create_symlink(sim.devicePath(), link);
        }
        // Reading stops at the first line starting "saved ". After SIGTERM the rest is drained
        // until the child closes the pipe, and both simulator logs must then be in the logbook.
        done = std::string(line).rfind("saved ", 0) == 0;
    }
    kill(pid, SIGTERM);
    while (std::fgets(line, sizeof line, out)) all += line;
    std::fclose(out);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(done) << all;
    const Json flights = listed(scratch);
    ASSERT_EQ(flights.items.size(), 2u) << all;
    for (const auto& f : flights.items) {
        EXPECT_NE(all.find(f["files"][0].text + " entered in the logbook\n"), std::string::npos)
            << all;
    }
}

// A logbook that cannot be opened or is damaged costs the download nothing:
// the log is saved, one line says it was not entered and why, and the
// damaged file is left as it was.
TEST(VantorctlLogbook, LogbookThatCannotTakeTheLogNeverFailsTheDownload) {
    vantor::sim::SimulatorOptions options;
    options.logs = 1;
    vantor::sim::Simulator sim(options);
    ASSERT_TRUE(sim.start());
    Scratch scratch;
    const std::string port = "--port " + sim.devicePath() + " ";
    // A regular file named plain-file: a logbook path under it cannot be created, since its parent
    // is not a folder.
    writeText(scratch.path / "plain-file", "not a folder");
    const std::string garbage(5000, '\x5a');
    writeText(scratch.logbook(), garbage);
    // Two logbooks that cannot take the log: one that cannot be opened, and one whose file holds
    // 5000 bytes that are no database.
    for (const fs::path& book :
         {scratch.path / "plain-file" / "logbook.sqlite", scratch.logbook()}) {
        SCOPED_TRACE(book.string());
        const fs::path saved = scratch.path / "flight.igc";
        // Removed before each run, so that the file existing afterwards shows this run saved it.
        fs::remove(saved);
        const Outcome r = run(
            "--logbook " + book.string() + " " + port + "logs get 0 -o " + saved.string(), scratch);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(fs::exists(saved));
        EXPECT_EQ(
            r.err.rfind(
                "vantorctl: " + saved.string() + " was saved but not entered in the logbook: ", 0),
            0u)
            << r.err;
        // Exactly one line on standard error: the one that names the file and the reason.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // The damaged logbook must still hold the same bytes it was given.
    EXPECT_EQ(readText(scratch.logbook()), garbage);
}

// ---- The logbook command ----

// list --json: every key, times as ISO 8601 UTC or null, and text from
// anywhere (quotes, backslashes, control characters, UTF-8, bytes that are
// no UTF-8) as valid JSON.
TEST(VantorctlLogbook, ListAsJsonForScripts) {
    Scratch scratch;
    // Bytes as a file may hold them, handed through the environment.
    ::setenv("VANTOR_TEST_COMMENT",
             "line\nnext\ttab\x01"
             "bell\x7f \xff\xc3 end",
             1);
    // The comment is passed as "$VANTOR_TEST_COMMENT", so the shell hands its bytes over as one
    // argument, with no shell quoting of its own; the popen shell inherits the variable from this
    // process.
    Outcome r = logbook(
        "logbook add --date 2026-07-14 --takeoff 10:02 --landing 01:15 --launch winch "
        "--launches 3 --glider-type 'ASK 21' --registration D-1234 --pilot 'Anna Müller' "
        "--second-pilot 'B. \"Bo\" Back\\slash' --second --takeoff-place Hilltop "
        "--landing-place Valley --comment \"$VANTOR_TEST_COMMENT\"",
        scratch);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string firstId = r.out;
    r = logbook("logbook add --date 2025-05-01", scratch);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const Json flights = listed(scratch);
    ASSERT_EQ(flights.items.size(), 2u);
    // Newest first means the 2026 flight comes before the 2025 one.
    const Json& f = flights[0];  // newest first
    for (const char* key :
         {"id",           "date",         "takeoff",       "landing",       "flight_seconds",
          "launch",       "launches",     "role",          "glider_type",   "registration",
          "pilot",        "second_pilot", "takeoff_place", "landing_place", "track_km",
          "max_altitude", "recorder",     "verification",  "files",         "sha256",
          "comment"}) {
        EXPECT_TRUE(f.has(key)) << key;
    }
    EXPECT_EQ(std::to_string(static_cast<long long>(f["id"].number)) + "\n", firstId);
    EXPECT_EQ(f["date"].text, "2026-07-14");
    EXPECT_EQ(f["takeoff"].text, "2026-07-14T10:02:00Z");
    EXPECT_EQ(f["landing"].text, "2026-07-15T01:15:00Z");  // after midnight
    EXPECT_EQ(f["flight_seconds"].number, 15 * 3600 + 13 * 60);
    EXPECT_EQ(f["launch"].text, "winch");
    EXPECT_EQ(f["launches"].number, 3);
    EXPECT_EQ(f["role"].text, "second pilot");
    EXPECT_EQ(f["glider_type"].text, "ASK 21");
    EXPECT_EQ(f["registration"].text, "D-1234");
    EXPECT_EQ(f["pilot"].text, "Anna Müller");
    EXPECT_EQ(f["second_pilot"].text, "B. \"Bo\" Back\\slash");
    EXPECT_EQ(f["takeoff_place"].text, "Hilltop");
    EXPECT_EQ(f["max_altitude"].kind, Json::Null);
    EXPECT_EQ(f["files"].kind, Json::Array);
    EXPECT_TRUE(f["files"].items.empty());
    // Only the start is compared; the rest holds bytes that are no UTF-8, and their JSON form is
    // checked below.
    EXPECT_EQ(f["comment"].text.rfind("line\nnext\ttab", 0), 0u) << f["comment"].text;

    // Whatever the file holds (here put there behind the program's back):
    // control characters escaped, bytes that are no UTF-8 as U+FFFD.
    sqlite3* db = nullptr;
    // SQLite is opened directly, so the comment is written without passing through vantorctl's
    // checks on input.
    ASSERT_EQ(sqlite3_open(scratch.logbook().c_str(), &db), SQLITE_OK);
    const std::string update =
        "UPDATE flights SET comment = CAST(x'41011b7f22ff5cc3e28220c3bc' AS TEXT) WHERE id = " +
        firstId.substr(0, firstId.size() - 1);
    ASSERT_EQ(sqlite3_exec(db, update.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    r = logbook("logbook list --json", scratch);
    EXPECT_NE(r.out.find(R"("comment": "A\u0001\u001b\u007f\"\ufffd\\\ufffd\ufffd\ufffd ü")"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(parseJson(r.out)) << r.out;
    // flights was read before the update; its second entry is the flight with only a date, which
    // has null times and the default role.
    EXPECT_EQ(flights[1]["takeoff"].kind, Json::Null);
    EXPECT_EQ(flights[1]["landing"].kind, Json::Null);
    EXPECT_EQ(flights[1]["role"].text, "pilot in command");

    // The filters, and the table for people.
    EXPECT_EQ(listed(scratch, " --year 2025").items.size(), 1u);
    // The glider filter matches the registration regardless of case.
    EXPECT_EQ(listed(scratch, " --glider d-1234").items.size(), 1u);
    // The text filter finds a name with a capital Ü from lower-case input, so the matching ignores
    // case beyond ASCII as well.
    EXPECT_EQ(listed(scratch, " --text müller").items.size(), 1u);
    r = logbook("logbook list", scratch);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("id  date", 0), 0u) << r.out;
    // Takeoff, landing and duration are HH:MM in the table for people.
    EXPECT_NE(r.out.find("10:02    01:15    15:13"), std::string::npos) << r.out;
    // The table must not carry the comment's control byte to the terminal.
    EXPECT_EQ(r.out.find('\x01'), std::string::npos);
    // A two-digit year and an unknown option are usage errors, exit 2.
    EXPECT_EQ(logbook("logbook list --year 26", scratch).exitCode, 2);
    EXPECT_EQ(logbook("logbook list --bogus", scratch).exitCode, 2);
}

// totals --json: flights, launches and flight time of the whole logbook, by
// role, of the last 24 months, and of each group asked for.
TEST(VantorctlLogbook, TotalsAsJson) {
    Scratch scratch;
    // Three flights: 2019-06-01, 90 min as pilot in command in an LS4; 2019-06-02, 10 min with 4
    // launches as second pilot in an ASK 21; yesterday, 3 h in an LS4. Only yesterday's falls
    // inside the last 24 months.
    for (const std::string& args : std::vector<std::string>{
             "--date 2019-06-01 --takeoff 10:00 --landing 11:30 --glider-type LS4",
             "--date 2019-06-02 --takeoff 10:00 --landing 10:10 --launches 4 --second "
             "--glider-type 'ASK 21'",
             "--date " + todayUtc(1) + " --takeoff 09:00 --landing 12:00 --glider-type LS4"}) {
        ASSERT_EQ(logbook("logbook add " + args, scratch).exitCode, 0) << args;
    }
    Outcome r = logbook("logbook totals --by year --json", scratch);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto json = parseJson(r.out);
    ASSERT_TRUE(json) << r.out;
    // Takes the three counts of a row; a missing key reads as 0.
    const auto figures = [](const Json& row) {
        return std::vector<double>{row["flights"].number, row["launches"].number,
                                   row["flight_seconds"].number};
    };
    // 3 flights; 1 + 4 + 1 = 6 launches, since a flight without --launches counts one; 5400 + 600
    // + 10800 s.
    EXPECT_EQ(figures((*json)["all"]), (std::vector<double>{3, 6, 5400 + 600 + 10800}));
    EXPECT_EQ(figures((*json)["pilot_in_command"]), (std::vector<double>{2, 2, 16200}));
    EXPECT_EQ(figures((*json)["second_pilot"]), (std::vector<double>{1, 4, 600}));
    EXPECT_EQ(figures((*json)["last_24_months"]), (std::vector<double>{1, 1, 10800}));
    const Json& years = (*json)["by_year"];
    ASSERT_EQ(years.items.size(), 2u) << r.out;
    EXPECT_EQ(years[0]["group"].text, "2019");
    // Only the 2019 flights: 2 of them, 1 + 4 launches, 5400 + 600 s. The second group is the year
    // of yesterday's flight.
    EXPECT_EQ(figures(years[0]), (std::vector<double>{2, 5, 6000}));

    r = logbook("logbook totals --by glider --json", scratch);
    json = parseJson(r.out);
    ASSERT_TRUE(json) << r.out;
    bool ls4 = false;
    for (const auto& row : (*json)["by_glider_type"].items) {
        if (row["group"].text == "LS4") {
            ls4 = true;
            // The two LS4 flights of different years: 2 flights, 2 launches, 5400 + 10800 = 16200
            // s.
            EXPECT_EQ(figures(row), (std::vector<double>{2, 2, 16200}));
        }
    }
    EXPECT_TRUE(ls4) << r.out;

    r = logbook("logbook totals --by month", scratch);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("all time"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  2019-06"), std::string::npos) << r.out;
    // week is no grouping the command knows, a usage error.
    EXPECT_EQ(logbook("logbook totals --by week", scratch).exitCode, 2);
}

// A flight typed in, corrected and removed; what the pilot corrected stays
// when its file is read again; removing the entry leaves its file.
TEST(VantorctlLogbook, AddEditRemoveAndCorrectionsSurviveARereading) {
    Scratch scratch;
    vantor::sim::SimulatorOptions options;
    options.logs = 1;
    const fs::path file =
        saveLog(vantor::sim::initialState(options).logs[0], scratch.path / "flight.igc");
    const std::string igc = readText(file);
    Outcome r = logbook("logbook import " + file.string(), scratch);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json flights = listed(scratch);
    ASSERT_EQ(flights.items.size(), 1u);
    const std::string id = std::to_string(static_cast<long long>(flights[0]["id"].number));
    const std::string date = flights[0]["date"].text;
    const std::string landing = flights[0]["landing"].text;
    // A minute before the takeoff found in the file.
    const std::string found = flights[0]["takeoff"].text;
    // An ISO time "YYYY-MM-DDTHH:MM:SSZ" has 20 characters, hours at 11 and minutes at 14.
    ASSERT_EQ(found.size(), 20u) << found;
    // A takeoff at "…T10:02:00Z" gives 602 - 1 = 601 minutes, written as "10:01" below.
    const int minutes = std::stoi(found.substr(11, 2)) * 60 + std::stoi(found.substr(14, 2)) - 1;
    // A takeoff at 00:00 would give -1, a minute on the previous day, which the edit of a time of
    // day cannot express.
    ASSERT_GE(minutes, 0);
    char earlier[32];
    std::snprintf(earlier, sizeof earlier, "%02d:%02d", minutes / 60, minutes % 60);

    r = logbook("logbook edit " + id + " --glider-type 'Ka 6' --comment 'first solo' --takeoff " +
                    earlier + " --launch winch",
                scratch);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Reading the file again keeps the fields the pilot corrected and takes the rest from the file
    // anew.
    r = logbook("logbook import --reread " + file.string(), scratch);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    flights = listed(scratch);
    ASSERT_EQ(flights.items.size(), 1u);
    EXPECT_EQ(flights[0]["glider_type"].text, "Ka 6");
    EXPECT_EQ(flights[0]["comment"].text, "first solo");
    EXPECT_EQ(flights[0]["launch"].text, "winch");
    EXPECT_EQ(flights[0]["takeoff"].text, date + "T" + earlier + ":00Z");
    EXPECT_EQ(flights[0]["landing"].text, landing);  // not corrected: as the file says

    // A new date takes the times of day along.
    r = logbook("logbook edit " + id + " --date 2020-02-29", scratch);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    flights = listed(scratch);
    // The date changes to a leap day and the corrected takeoff time keeps its time of day.
    EXPECT_EQ(flights[0]["takeoff"].text, "2020-02-29T" + std::string(earlier) + ":00Z");

    // Each is refused with exit 2: 2021 has no 29 February, 24:00 is past the day, balloon is no
    // launch kind, 0 launches, and a month without its leading zero.
    for (const char* bad : {"--date 2021-02-29", "--takeoff 24:00", "--launch balloon",
                            "--launches 0", "--date 2026-7-1"}) {
        EXPECT_EQ(logbook("logbook edit " + id + " " + bad, scratch).exitCode, 2) << bad;
    }
    // An edit with nothing to change is a usage error, 2; an id that does not exist is a failure
    // of the run, 1.
    EXPECT_EQ(logbook("logbook edit " + id, scratch).exitCode, 2);
    EXPECT_EQ(logbook("logbook edit 999 --comment x", scratch).exitCode, 1);
    EXPECT_EQ(logbook("logbook add --comment 'no date'", scratch).exitCode, 2);

    r = logbook("logbook remove " + id, scratch);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Removing the entry leaves the IGC file byte for byte as it was.
    EXPECT_EQ(r.out, "removed flight " + id + "; its file stays where it is\n");
    EXPECT_EQ(readText(file), igc);
    EXPECT_TRUE(listed(scratch).items.empty());
    // The id is gone, so a second removal fails with exit 1.
    EXPECT_EQ(logbook("logbook remove " + id, scratch).exitCode, 1);
}

// A day's backup that cannot be made is said on every change, never kept
// quiet, and made by the first command that can.
TEST(VantorctlLogbook, AFailedBackupIsSaid) {
    Scratch scratch;
    // The backup name carries the local date, not UTC, so the test builds it with localtime_r.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    const fs::path backup = scratch.logbook().string() + "." + day + ".bak";
    // A folder where the day's backup file would go makes the backup impossible to write.
    fs::create_directories(backup);
    for (const char* args : {"logbook add --date 2024-04-02", "logbook edit 1 --comment x"}) {
        const Outcome r = logbook(args, scratch);
        EXPECT_EQ(r.exitCode, 0) << args << ": " << r.err;
        EXPECT_NE(r.err.find("backup"), std::string::npos) << args << ": " << r.err;
    }
    // With the folder gone the next change writes the backup as a regular file and says nothing on
    // standard error.
    fs::remove(backup);
    const Outcome r = logbook("logbook edit 1 --comment y", scratch);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::is_regular_file(backup));
}

// A typed text too long for its field is refused, naming the option and its
// limit; nothing is cut and nothing changes.
TEST(VantorctlLogbook, TooLongTextIsRefused) {
    Scratch scratch;
    ASSERT_EQ(logbook("logbook add --date 2024-04-02 --pilot Anna", scratch).exitCode, 0);
    // 201 characters, one over the 200 that text fields take; the comment's limit is 65536, so
    // 65537 is one over it.
    const std::string longName(201, 'x');
    for (const std::string& args : {"logbook add --date 2024-04-03 --pilot " + longName,
                                    "logbook edit 1 --glider-type " + longName,
                                    "logbook edit 1 --comment " + std::string(65537, 'c')}) {
        const Outcome r = logbook(args, scratch);
        EXPECT_EQ(r.exitCode, 2) << args.substr(0, 40);
        // The message must name the limit of the field: 65536 for the comment, 200 for the others.
        EXPECT_NE(r.err.find(args.find("comment") != std::string::npos ? "65536" : "200"),
                  std::string::npos)
            << r.err;
    }
    const Json flights = listed(scratch);
    ASSERT_EQ(flights.items.size(), 1u);
    EXPECT_EQ(flights[0]["pilot"].text, "Anna");
    // A field never set reads as an empty string, not null, and the refused edits changed nothing.
    EXPECT_EQ(flights[0]["glider_type"].text, "");
    EXPECT_EQ(flights[0]["comment"].text, "");
    // The limit itself is kept whole.
    EXPECT_EQ(logbook("logbook edit 1 --pilot " + std::string(200, 'y'), scratch).exitCode, 0);
    // Exactly 200 characters are kept, uncut.
    EXPECT_EQ(listed(scratch)[0]["pilot"].text, std::string(200, 'y'));
}

// The CSV export is the logbook's CSV of the filtered flights, oldest first.
TEST(VantorctlLogbook, ExportWritesTheCsvOfTheFilteredFlights) {
    Scratch scratch;
    // Three flights: one in 2024 whose comment starts with '=', and two in 2025, written in an
    // order other than by date.
    for (const char* args : {"--date 2024-04-02 --comment '=1+1' --pilot 'Zoë'",
                             "--date 2025-05-03 --takeoff 12:00 --landing 13:00",
                             "--date 2025-05-01 --glider-type 'Duo Discus'"}) {
        ASSERT_EQ(logbook(std::string("logbook add ") + args, scratch).exitCode, 0) << args;
    }
    const fs::path csv = scratch.path / "flights.csv";
    // --year 2025 leaves the two 2025 flights.
    Outcome r = logbook("logbook export --csv " + csv.string() + " --year 2025", scratch);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "2 flights written to " + csv.string() + "\n");
    vantor::Logbook book;
    ASSERT_TRUE(book.open(scratch.logbook().string()).usable());
    vantor::FlightFilter filter;
    filter.year = 2025;
    // The flights as the library gives them, filtered the same way and in date order; their first
    // being 2025-05-01 shows the order runs oldest first.
    auto flights = book.flights(filter, {vantor::FlightColumn::Date, true});
    ASSERT_EQ(flights.size(), 2u);
    EXPECT_EQ(flights[0].date, "2025-05-01");
    // The export file must equal the library's CSV of those flights byte for byte.
    EXPECT_EQ(readText(csv), vantor::logbookCsv(flights));

    r = logbook("logbook export --csv " + csv.string(), scratch);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string all = readText(csv);
    // A comment starting with '=' is written with a leading apostrophe.
    EXPECT_NE(all.find("'=1+1"), std::string::npos) << all;
    EXPECT_NE(all.find("Zoë"), std::string::npos) << all;
    EXPECT_EQ(logbook("logbook export", scratch).exitCode, 2);
    // --csv without a path is a usage error, 2; a folder that is not there is a failure of the
    // run, 1.
    EXPECT_EQ(logbook("logbook export --csv /nonexistent/folder/x.csv", scratch).exitCode, 1);
}

// A folder imported twice: the second time adds nothing; a file moved is
// found again; what is not a flight log is named on standard error.
TEST(VantorctlLogbook, ImportOfAFolderTwice) {
    Scratch scratch;
    vantor::sim::SimulatorOptions options;
    options.logs = 3;
    const auto state = vantor::sim::initialState(options);
    const fs::path folder = scratch.path / "downloads";
    fs::create_directories(folder / "2025");
    // Log 0 goes into the 2025 subfolder, the others into the folder itself, all with the
    // upper-case extension .IGC, so both the walk into subfolders and the extension's case are
    // exercised.
    for (std::size_t i = 0; i < state.logs.size(); ++i) {
        saveLog(state.logs[i],
                folder / (i == 0 ? "2025" : "") / ("log" + std::to_string(i) + ".IGC"));
    }
    // A file not named as a log is passed over without a word: standard error stays empty.
    writeText(folder / "notes.txt", "not a log, and not named as one");

    Outcome r = logbook("logbook import " + folder.string(), scratch);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "added 3, merged 0, known 0, moved 0, problems 0\n"
              "contest scores of 3 flights worked out\n");
    EXPECT_EQ(r.err, "");
    r = logbook("logbook import " + folder.string(), scratch);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The same files a second time are all known, and nothing is added.
    EXPECT_EQ(r.out, "added 0, merged 0, known 3, moved 0, problems 0\n");
    Json flights = listed(scratch);
    ASSERT_EQ(flights.items.size(), 3u);
    // Each with its points at the default index; a new index for the glider
    // scores its flights again.
    EXPECT_GT(flights[0]["olc_plus"].number, 0);
    EXPECT_GT(flights[0]["weglide_free"].number, 0);
    EXPECT_EQ(flights[0]["contest_index"].number, 100);
    EXPECT_EQ(logbook("logbook score", scratch).out,
              "Every flight's contest scores are worked out.\n");
    const std::string registration = flights[0]["registration"].text;
    ASSERT_FALSE(registration.empty());
    // Setting the index for the registration scores its flights again; reading it back prints the
    // index.
    r = logbook("logbook index --registration " + registration + " 125", scratch);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(logbook("logbook index --registration " + registration, scratch).out, "125\n");
    // An index of 7 is refused as a usage error.
    EXPECT_EQ(logbook("logbook index --registration " + registration + " 7", scratch).exitCode, 2);
    const Json rescored = listed(scratch);
    EXPECT_EQ(rescored[0]["contest_index"].number, 125);
    // Points scale inversely with the index: a score of 80 at index 100 becomes 80 × 100 / 125 =
    // 64 at index 125, compared within 0.011.
    EXPECT_NEAR(rescored[0]["olc_plus"].number, flights[0]["olc_plus"].number * 100 / 125, 0.011);

    // A file moved into the subfolder is found again as moved; broken.igc is counted as a problem,
    // named on standard error, and makes the exit 1.
    fs::rename(folder / "log1.IGC", folder / "2025" / "log1.IGC");
    writeText(folder / "broken.igc", "AXXX not much of a log\r\n");
    r = logbook("logbook import " + folder.string(), scratch);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "added 0, merged 0, known 2, moved 1, problems 1\n");
    EXPECT_EQ(r.err.rfind("vantorctl: " + (folder / "broken.igc").string() + ": ", 0), 0u) << r.err;
    EXPECT_EQ(logbook("logbook import", scratch).exitCode, 2);
}

// "47:31.3620N" of a place name such as "47.5227N 8.2878E".
std::string navpointCoordinate(const std::string& place, bool latitude) {
    // The place name is latitude, a blank, then longitude, each ending in its hemisphere letter.
    const std::size_t blank = place.find(' ');
    const std::string part = latitude ? place.substr(0, blank) : place.substr(blank + 1);
    // Drops the hemisphere letter; the degrees are read as a non-negative decimal.
    const double value = std::stod(part.substr(0, part.size() - 1));
    const int whole = static_cast<int>(value);
    char text[32];
    // Whole degrees, two digits for latitude and three for longitude, then minutes with four
    // decimals padded to 7 characters: "47.5227N" gives 47 and 0.5227 × 60 = 31.362, so
    // "47:31.3620N"; "8.2878E" gives "008:17.2680E".
    std::snprintf(text, sizeof text, latitude ? "%02d:%07.4f%c" : "%03d:%07.4f%c", whole,
                  (value - whole) * 60, part.back());
    return text;
}

// The airfields and landable navpoints of navpoint and CUP files name the
// places of the flights read from then on; a file without any leaves the
// airfields as they were.
TEST(VantorctlLogbook, AirfieldsNameThePlaces) {
    Scratch scratch;
    vantor::sim::SimulatorOptions options;
    options.logs = 1;
    const fs::path file =
        saveLog(vantor::sim::initialState(options).logs[0], scratch.path / "flight.igc");
    ASSERT_EQ(logbook("logbook import " + file.string(), scratch).exitCode, 0);
    Json flights = listed(scratch);
    ASSERT_EQ(flights.items.size(), 1u);
    const std::string from = flights[0]["takeoff_place"].text;
    const std::string to = flights[0]["landing_place"].text;

    // The takeoff place gets a point of kind AL named HOME FIELD, the landing place one of kind T
    // named TURN; only the first is stored as an airfield.
    const fs::path points = scratch.path / "points.dat";
    writeText(points, "1," + navpointCoordinate(from, true) + "," +
                          navpointCoordinate(from, false) + ",400M,AL,HOME FIELD  ,GRASS\r\n" +
                          "2," + navpointCoordinate(to, true) + "," +
                          navpointCoordinate(to, false) + ",400M,T,TURN        ,\r\n");
    const fs::path cup = scratch.path / "fields.cup";
    // In the CUP file the landing place is an outlanding. erase(2, 1) and erase(3, 1) remove the
    // colon from latitude and longitude, giving forms such as "4731.3620N".
    writeText(cup,
              "name,code,country,lat,lon,elev,style,rwdir,rwlen,freq,desc\r\n\"Outlanding\",\"O\","
              "CH," +
                  navpointCoordinate(to, true).erase(2, 1) + "," +
                  navpointCoordinate(to, false).erase(3, 1) + ",400.0m,3,,,,\r\n");
    Outcome r = logbook("logbook airfields " + points.string() + " " + cup.string(), scratch);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Two airfields: HOME FIELD from the navpoint file and the outlanding from the CUP file. The
    // landing is named OUTLANDING, in capitals, and not TURN.
    EXPECT_EQ(r.out,
              "2 airfields stored; the places of the flights, entered before or from now on, are "
              "named after them\n");
    // The flight entered before them is named after them at once.
    flights = listed(scratch);
    EXPECT_EQ(flights[0]["takeoff_place"].text, "HOME FIELD");
    EXPECT_EQ(flights[0]["landing_place"].text, "OUTLANDING");
    ASSERT_EQ(logbook("logbook import --reread " + file.string(), scratch).exitCode, 0);
    flights = listed(scratch);
    EXPECT_EQ(flights[0]["takeoff_place"].text, "HOME FIELD");
    EXPECT_EQ(flights[0]["landing_place"].text, "OUTLANDING");

    const fs::path turnpoints = scratch.path / "turnpoints.dat";
    writeText(turnpoints, "1,47:30.0000N,008:15.0000E,400M,T,TURN        ,\r\n");
    r = logbook("logbook airfields " + turnpoints.string(), scratch);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(
        logbook("logbook airfields " + (scratch.path / "none.dat").string(), scratch).exitCode, 2);
    ASSERT_EQ(logbook("logbook import --reread " + file.string(), scratch).exitCode, 0);
    EXPECT_EQ(listed(scratch)[0]["takeoff_place"].text, "HOME FIELD");
}

// A small IGC log of its own date for each n.
std::string tinyLog(int n) {
    char text[512];
    // The date is day 1 + n % 28, month 1 + n / 28 % 12, year 10 + n / 336: n = 1499 gives day 16,
    // month 6, year 14. Each n below 4032 gives a different date and registration, so all 1500
    // logs are different flights.
    std::snprintf(text, sizeof text,
                  "AXYZABC\r\nHFDTEDATE:%02d%02d%02d,01\r\nHFGIDGLIDERID:D-%04d\r\n"
                  "B1000004730000N00815000EA0040000400\r\n"
                  "B1000014730000N00815000EA0040000400\r\n"
                  "B1000024730000N00815000EA0040000400\r\n",
                  1 + n % 28, 1 + n / 28 % 12, 10 + n / 336, n);
    return text;
}

// Ctrl-C stops an import between files: the flights entered until then
// stay, each whole, the summary says how many, and the exit is 130.
TEST(VantorctlLogbook, InterruptedImportKeepsWholeFlights) {
    Scratch scratch;
    const fs::path folder = scratch.path / "logs";
    fs::create_directories(folder);
    constexpr int kFiles = 1500;
    for (int n = 0; n < kFiles; ++n) {
        writeText(folder / ("log" + std::to_string(n) + ".igc"), tinyLog(n));
    }
    // Standard error on a terminal, where the import shows its progress. The
    // terminal is read only until the first count: a program that fills its
    // buffer waits, so that it cannot be done before the signal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // The other side is the terminal the child gets as standard error.
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    const fs::path out = scratch.path / "out";
    const std::string book = scratch.logbook().string();
    const pid_t pid = fork();
    if (pid == 0) {
        // Standard output goes to a file, so the summary can be read whole after the child exits.
        const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(terminal, STDERR_FILENO);
        dup2(file, STDOUT_FILENO);
        execl(VANTORCTL_PATH, VANTORCTL_PATH, "--logbook", book.c_str(), "logbook", "import",
              folder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent closes its copy of the terminal side, so that a read on the master fails once the
    // child has closed its own.
    close(terminal);
    std::string shown;
    bool interrupted = false;
    int status = 0;
    bool exited = false;
    // Reads whenever there is output. Only after 100 ms with none is the child reaped without
    // blocking, and after it has exited one more quiet poll ends the loop, so nothing it wrote is
    // lost.
    while (true) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) shown.append(buffer, static_cast<std::size_t>(n));
            // A read of 0 or an error means the terminal side is closed: the child has gone.
            if (n <= 0) break;
            if (!interrupted && shown.find(" of 1500 files") != std::string::npos) {
                kill(pid, SIGINT);
                interrupted = true;
            }
            continue;
        }
        // The child was reaped in the round before and the terminal has since been quiet for 100
        // ms.
        if (exited) break;
        exited = waitpid(pid, &status, WNOHANG) == pid;
    }
    // When the loop ended on a failed read the child has not been reaped yet, so this waits for
    // it.
    if (!exited) waitpid(pid, &status, 0);
    close(master);
    ASSERT_TRUE(interrupted) << shown;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130) << shown;
    EXPECT_NE(shown.find("vantorctl: stopped; the flights entered until then stay, each whole"),
              std::string::npos)
        << shown;
    // The summary line on standard output must still be written after the interrupt.
    const std::string summary = readText(out);
    int added = -1;
    ASSERT_EQ(
        std::sscanf(summary.c_str(), "added %d, merged 0, known 0, moved 0, problems 0\n", &added),
        1)
        << summary;
    // Fewer than all files entered shows the import stopped early; the logbook must hold exactly
    // the flights the summary counts.
    EXPECT_LT(added, kFiles);
    EXPECT_EQ(listed(scratch).items.size(), static_cast<std::size_t>(added));
}

// A damaged logbook is named, left as it is, and the way to a new one is
// shown; a newer one is read but never changed.
TEST(VantorctlLogbook, DamagedOrNewerLogbook) {
    Scratch scratch;
    // 3000 NUL bytes and some text: a file that is no SQLite database.
    const std::string garbage = std::string(3000, '\x00') + "not a database at all";
    writeText(scratch.logbook(), garbage);
    // The path of a new logbook beside the damaged one, which the message must suggest in a ready
    // import command.
    const std::string fresh = vantor::Logbook::freshPathBeside(scratch.logbook().string());
    for (const char* command : {"logbook list", "logbook add --date 2025-01-01"}) {
        SCOPED_TRACE(command);
        const Outcome r = logbook(command, scratch);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(scratch.logbook().string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("left as it is"), std::string::npos) << r.err;
        // The suggestion is an indented line of its own, with the new path as the --logbook
        // argument.
        EXPECT_NE(
            r.err.find("\n  vantorctl --logbook " + fresh + " logbook import DOWNLOAD-FOLDER\n"),
            std::string::npos)
            << r.err;
    }
    // Neither command changed the damaged file or created the suggested new one.
    EXPECT_EQ(readText(scratch.logbook()), garbage);
    EXPECT_FALSE(fs::exists(fresh));

    fs::remove(scratch.logbook());
    ASSERT_EQ(logbook("logbook add --date 2025-01-01", scratch).exitCode, 0);
    sqlite3* db = nullptr;
    // SQLite is opened directly to set user_version to 999, a schema number above the one the
    // program writes.
    ASSERT_EQ(sqlite3_open(scratch.logbook().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 999", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // Listing still reads the newer logbook; adding and removing fail with exit 1, and the flight
    // count stays 1.
    EXPECT_EQ(listed(scratch).items.size(), 1u);
    for (const char* command : {"logbook add --date 2025-01-02", "logbook remove 1"}) {
        const Outcome r = logbook(command, scratch);
        EXPECT_EQ(r.exitCode, 1) << command;
        EXPECT_NE(r.err.find("newer version"), std::string::npos) << r.err;
    }
    EXPECT_EQ(listed(scratch).items.size(), 1u);
    // logbook list with --no-logbook exits 1.
    EXPECT_EQ(run("--no-logbook logbook list", scratch).exitCode, 1);
}

}  // namespace

#endif
