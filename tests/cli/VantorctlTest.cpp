/*
 * Runs the built vantorctl end to end against the vantor-sim simulator and checks its exit codes
 * and exact output. The simulator is used in one of two ways: as a child process, where SimProcess
 * reads the device path from its first line, or in process through vantor::sim::Simulator, whose
 * state, line rate and received command lines a test can set and inspect. Commands go through
 * popen (shell, vantorctl, vantorctlSplit), or through fork and exec where a test must signal the
 * child in mid-transfer (Running and inline forks). Scratch gives each test a fresh folder that is
 * removed afterwards. Exit codes checked are 0, 1 for a failure, 2 for a bad command line or
 * unreadable input, and 130 when stopped by a signal.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "LogSigning.h"
#include "Simulator.h"

namespace {

// vantor-sim in a child process; its first output line is the device to open.
class SimProcess {
public:
    // Starts the simulator with its standard output on a pipe and blocks until it prints its first
    // line, the device path; if pipe, fork or exec fails, device_ stays empty, which the tests
    // catch with ASSERT_FALSE(device().empty()).
    explicit SimProcess(const std::string& options) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            // "exec" makes the shell replace itself with the simulator, so pid_ is the simulator's
            // own pid and the SIGTERM in the destructor reaches it rather than a shell around it.
            const std::string command = std::string("exec ") + VANTOR_SIM_PATH + " " + options;
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails; _exit leaves without running the parent's copied atexit
            // handlers or flushing its stdio buffers a second time.
            _exit(127);
        }
        // The parent closes its copy of the write end so that the read end reports end of file
        // once the child is gone.
        close(fds[1]);
        out_ = fdopen(fds[0], "r");
        char line[256] = {};
        if (out_ && std::fgets(line, sizeof line, out_)) {
            device_ = line;
            // Strips every trailing CR and LF, so "/dev/pts/3\r\n" becomes "/dev/pts/3".
            while (!device_.empty() && (device_.back() == '\n' || device_.back() == '\r')) {
                device_.pop_back();
            }
        }
    }
    // Terminates and reaps the child before closing the pipe, so no zombie is left and the
    // simulator does not outlive the test.
    ~SimProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (out_) std::fclose(out_);
    }
    const std::string& device() const { return device_; }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    std::string device_;
};

struct Result {
    int exitCode;
    std::string out;
};

// Runs a shell command; standard error joins standard output when asked.
Result shell(const std::string& line, bool withErrors) {
    // The command runs under /bin/sh, so quoting and redirections in line are the shell's;
    // withErrors folds standard error into out, otherwise it is discarded.
    const std::string command = line + (withErrors ? " 2>&1" : " 2>/dev/null");
    Result r{-1, {}};
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buffer[512];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    const int status = pclose(p);
    // exitCode stays -1 when popen fails or the command died from a signal rather than exiting.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Standard error is dropped unless withErrors is true, so tests comparing error text must ask for
// it.
Result vantorctl(const std::string& args, bool withErrors = false) {
    return shell(std::string(VANTORCTL_PATH) + " " + args, withErrors);
}

TEST(Vantorctl, IdentityPrintsSerialVersionAndType) {
    SimProcess sim("--baud 4800");
    ASSERT_FALSE(sim.device().empty());
    // The simulator was started at 4800; the printed serial, version and type are what the
    // simulator reports.
    const Result r = vantorctl("--port " + sim.device() + " identity");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "serial A1B\nversion 24\ntype 2\n");
}

TEST(Vantorctl, FailuresAndUsage) {
    // A missing device is a runtime failure, exit 1, with a message that names the path.
    Result r = vantorctl("--port /nonexistent/tty identity", true);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out,
              "Can't open comm port: There is no device /nonexistent/tty. Plug in the "
              "instrument's cable, or choose another port.\n");

    // Each of these is a command-line error, exit 2: no command, an unknown one, a surplus
    // argument, and an option lacking its value.
    EXPECT_EQ(vantorctl("").exitCode, 2);
    EXPECT_EQ(vantorctl("frobnicate").exitCode, 2);
    EXPECT_EQ(vantorctl("identity extra").exitCode, 2);
    EXPECT_EQ(vantorctl("--port").exitCode, 2);

    // The one version of the program, as the packages and the main dialog give it.
    r = vantorctl("--version");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::string("vantorctl ") + VANTOR_VERSION + "\n");
}

// Saves a log as a download does: its blocks, then its security record.
std::string saveLog(const vantor::sim::SimLog& log, const std::string& name) {
    // Appends the name to TempDir, then writes the IGC text followed by the raw security bytes,
    // the layout verify reads.
    const std::string path = ::testing::TempDir() + name;
    std::ofstream out(path, std::ios::binary);
    out << log.igc << std::string(log.security.begin(), log.security.end());
    return path;
}

TEST(Vantorctl, VerifyPassesSimulatorLogsAndRejectsOthers) {
    // Skipped unless testKeysInUse() holds, as its message says the build's key material differs.
    if (!vantor::sim::testKeysInUse()) GTEST_SKIP() << "built with other key material";
    vantor::sim::SimulatorOptions options;
    options.logs = 6;
    options.seed = 5;
    const auto state = vantor::sim::initialState(options);
    std::string all;
    std::string expected;
    // Six logs, each expected as its path followed by three result lines; verify checks every file
    // given, in order.
    for (std::size_t i = 0; i < state.logs.size(); ++i) {
        const std::string path = saveLog(state.logs[i], "verify-" + std::to_string(i) + ".igc");
        all += " " + path;
        expected += path + "\nLog Data Integrity OK\nSignature Data Integrity OK\nSecurity OK\n";
    }
    Result r = vantorctl("verify" + all);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, expected);

    // tamperFix yields a log whose data check fails; status 0x0100 yields one where the instrument
    // reported a violation.
    vantor::sim::LogOptions tamper;
    tamper.tamperFix = true;
    vantor::sim::LogOptions violation;
    violation.status = 0x0100;
    const std::string good = saveLog(state.logs[0], "verify-good.igc");
    const std::string tampered =
        saveLog(vantor::sim::generateLog(0, state, 5, tamper), "verify-tampered.igc");
    const std::string reported =
        saveLog(vantor::sim::generateLog(0, state, 5, violation), "verify-violation.igc");
    // The tampered file comes first, so the expected output proves that a failing file does not
    // stop the check of the ones after it; any failure gives exit 1.
    r = vantorctl("verify " + tampered + " " + good);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out,
              tampered + "\nLog Data Integrity Fail\nSignature Data Integrity OK\nSecurity Fail\n" +
                  good + "\nLog Data Integrity OK\nSignature Data Integrity OK\nSecurity OK\n");
    r = vantorctl("verify " + reported);
    EXPECT_EQ(r.exitCode, 1);
    // A reported violation prints its own line but leaves Security OK, and still makes the exit 1.
    EXPECT_EQ(r.out, reported +
                         "\nLog Data Integrity OK\nSignature Data Integrity OK\nSecurity Violation "
                         "Reported\nSecurity OK\n");

    // A file that cannot be read: a message, the others still checked, exit 2.
    r = vantorctl("verify /nonexistent/log.igc " + tampered, true);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              "vantorctl: cannot read /nonexistent/log.igc: No such file or directory\n");
    EXPECT_NE(r.out.find(tampered + "\nLog Data Integrity Fail\n"), std::string::npos);
    EXPECT_EQ(vantorctl("verify").exitCode, 2);
}

// Writes text as given, under TempDir, and returns the path.
std::string writeFile(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string textOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Logs of other makes of recorder carry their own G records, which this check
// cannot read: whether they would "fail" or report a violation depended on
// one of their bytes. They are named for what they are, and exit 2, as a
// validator says it could not check; this instrument's logs read as before.
TEST(Vantorctl, VerifyNamesAnotherRecordersLogAndCannotCheckIt) {
    const std::string data = VANTOR_TEST_DATA_DIR;
    // Each maker code names a fixture file in lower case, so "XCS" reads foreign-xcs.igc.
    for (const char* maker : {"XCS", "LXN", "FLA"}) {
        SCOPED_TRACE(maker);
        std::string name(maker);
        // Lowercases by shifting the letter's code, which holds only for the capitals A to Z that
        // the maker codes use.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char c) { return static_cast<char>(c - 'A' + 'a'); });
        const std::string path = data + "/foreign-" + name + ".igc";
        const Result r = vantorctl("verify " + path);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, path +
                             "\nNot a flight log of this instrument: it was written by another "
                             "make of recorder (maker code " +
                             maker +
                             ").\nIts signature cannot be checked here; use that recorder's own "
                             "validation program.\n");
    }
    // The same with a byte order mark before it, as an editor may save it.
    const std::string marked = writeFile("foreign-marked.igc",
                                         "\xEF\xBB\xBF" + textOf(data + "/foreign-xcs.igc"));
    const Result r0 = vantorctl("verify " + marked);
    EXPECT_EQ(r0.exitCode, 2);
    EXPECT_NE(r0.out.find("another make of recorder (maker code XCS)"), std::string::npos)
        << r0.out;
    // The rest signs with the simulator's keys, so it needs the same test keys as above.
    if (!vantor::sim::testKeysInUse()) return;
    vantor::sim::SimulatorOptions options;
    options.logs = 1;
    const std::string own = saveLog(vantor::sim::initialState(options).logs[0], "verify-own.igc");
    const std::string ownMarked =
        writeFile("verify-own-marked.igc", "\xEF\xBB\xBF" + textOf(own));
    EXPECT_EQ(vantorctl("verify " + ownMarked).out,
              ownMarked + "\nLog Data Integrity OK\nSignature Data Integrity OK\nSecurity OK\n");
    // An own log followed by a foreign one: the own one checks OK first, and the foreign one still
    // makes the exit 2.
    const Result r = vantorctl("verify " + own + " " + data + "/foreign-fla.igc");
    EXPECT_EQ(r.exitCode, 2);
    // 12 is the length of "Security OK\n", so the substring runs through the end of the first
    // file's block.
    EXPECT_EQ(r.out.substr(0, r.out.find("Security OK\n") + 12),
              own + "\nLog Data Integrity OK\nSignature Data Integrity OK\nSecurity OK\n");
}

TEST(VantorctlFlight, PrintsTheFiguresOfALog) {
    // Across midnight, with fixes that lack one altitude or both, and a 2D fix
    // whose GPS altitude counts for nothing.
    Result r = vantorctl(std::string("flight ") + VANTOR_TEST_DATA_DIR + "/midnight.igc");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "date 2024-12-31\nfirst-fix 23:58:00\nlast-fix 00:02:00\nduration 00:04:00\n"
              "fixes 6\nmax-pressure-altitude 1200\nmax-gps-altitude 1150\ntrack-km 10.1\n");

    // No altitude at all and no date: a dash for each missing value.
    const std::string bare = writeFile("flight-bare.igc",
                                       "AXYZ001\nB1000004700000N00800000EA0000000000\n"
                                       "B1000404701000N00800000EA0000000000\n");
    r = vantorctl("flight " + bare);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "date -\nfirst-fix 10:00:00\nlast-fix 10:00:40\nduration 00:00:40\nfixes 2\n"
              "max-pressure-altitude -\nmax-gps-altitude -\ntrack-km 1.9\n");
}

TEST(VantorctlFlight, RefusesWhatIsNoIgcLog) {
    // One file lacks an A record, the other has an A record but no B record; each is refused with
    // its path in the message.
    const std::string text = writeFile("flight-text.igc", "Dear pilot,\nB is for barogram.\n");
    const std::string noFix = writeFile("flight-nofix.igc", "AXYZ001\r\nHFDTE010124\r\n");
    const struct {
        std::string args;
        std::string out;
    } cases[] = {
        {"flight " + text,
         "vantorctl: " + text +
             ": This is not an IGC flight log: it does not begin with an A record.\n"},
        {"flight " + noFix,
         "vantorctl: " + noFix +
             ": This is not an IGC flight log: it holds no readable B record (fix).\n"},
        {"flight /nonexistent/log.igc",
         "vantorctl: /nonexistent/log.igc: Cannot open the file: No such file or directory.\n"},
    };
    // Every refusal here is exit 2 with one line on the joined output.
    for (const auto& c : cases) {
        const Result r = vantorctl(c.args, true);
        EXPECT_EQ(r.exitCode, 2) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
    // The flight command takes exactly one file; the help text lists it with FILE.
    EXPECT_EQ(vantorctl("flight").exitCode, 2);
    EXPECT_EQ(vantorctl("flight a.igc b.igc").exitCode, 2);
    EXPECT_NE(vantorctl("--help").out.find("  flight  FILE  "), std::string::npos);
}

}  // namespace

namespace {

// A scratch folder of the test's own, the working folder of vantorctl.
struct Scratch {
    // The folder is named from the process id and the current test's name, so test binaries
    // running side by side do not share one; anything left there is removed before use.
    Scratch()
        : path(std::filesystem::temp_directory_path() /
               ("vantorctl-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    // Removes the folder and all it holds when the test ends, even after a failed assertion
    // returns from the test body.
    ~Scratch() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

// Counts every entry in the folder, files and subfolders alike, not recursing.
std::size_t filesIn(const std::filesystem::path& dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                  std::filesystem::directory_iterator()));
}

TEST(VantorctlLogs, ListDownloadAndVerify) {
    SimProcess sim("--logs 2");
    ASSERT_FALSE(sim.device().empty());
    const std::string port = "--port " + sim.device() + " ";
    // Two logs list as two lines, numbered from 0.
    Result r = vantorctl(port + "logs");
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
    EXPECT_EQ(r.out.rfind("0  ", 0), 0u);
    EXPECT_NE(r.out.find("\n1  "), std::string::npos);
    // A minimum time of 600 leaves neither simulator log listed.
    EXPECT_EQ(vantorctl(port + "logs --min-time 600").out, "No log files found.\n");

    Scratch scratch;
    // -o names a folder here, and the one file saved there gets a name chosen by vantorctl with
    // the .IGC extension; verbose progress goes to standard error, joined here.
    r = vantorctl("--verbose " + port + "logs get 1 -o " + scratch.path.string(), true);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Transfer Complete"), std::string::npos);
    EXPECT_NE(r.out.find("Security OK"), std::string::npos);
    ASSERT_EQ(filesIn(scratch.path), 1u);
    const auto saved = std::filesystem::directory_iterator(scratch.path)->path();
    EXPECT_EQ(saved.extension(), ".IGC");
    EXPECT_EQ(vantorctl("verify " + saved.string()).exitCode, 0);

    // An index the instrument does not have is a runtime failure, 1; a missing or non-numeric
    // index is a usage error, 2.
    EXPECT_EQ(vantorctl(port + "logs get 7").exitCode, 1);  // no such log
    EXPECT_EQ(vantorctl(port + "logs get").exitCode, 2);
    EXPECT_EQ(vantorctl(port + "logs get x").exitCode, 2);
}

TEST(VantorctlLogs, NewLogsOnlyOnce) {
    SimProcess sim("--logs 1");
    Scratch scratch;
    // The same command is run twice; --new must remember the first download between runs.
    const std::string get =
        "--port " + sim.device() + " logs get --new -d " + scratch.path.string();
    EXPECT_EQ(vantorctl(get).exitCode, 0);
    EXPECT_EQ(filesIn(scratch.path), 1u);
    const Result again = vantorctl(get);
    EXPECT_EQ(again.exitCode, 0);
    // The second run finds nothing new, prints nothing and adds no file.
    EXPECT_EQ(again.out, "");  // nothing new
    EXPECT_EQ(filesIn(scratch.path), 1u);
}

std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts the command lines the simulator received that equal line exactly.
long linesEqual(const vantor::sim::Simulator& sim, const std::string& line) {
    const auto lines = sim.lines();
    return std::count(lines.begin(), lines.end(), line);
}

// Several indices share one connection: one switch to 57600 and one back.
TEST(VantorctlLogs, SeveralLogsInOneConnection) {
    vantor::sim::SimulatorOptions options;
    options.logs = 3;
    vantor::sim::Simulator sim(options);
    ASSERT_TRUE(sim.start());
    Scratch scratch;
    const std::string port = "--port " + sim.devicePath() + " ";
    // Several indices with -o are refused, since they need a folder given with -d.
    EXPECT_EQ(vantorctl(port + "logs get 0 2 -o x").exitCode, 2);  // several go to a folder
    // Index 2 is given twice but saved once, so two files result.
    const Result r = vantorctl(port + "logs get 0 2 2 -d " + scratch.path.string());
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(filesIn(scratch.path), 2u);
    // Standard output is the saved paths, one a line, nothing else.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path)) {
        EXPECT_NE(("\n" + r.out).find("\n" + entry.path().string() + "\n"), std::string::npos)
            << r.out;
        EXPECT_EQ(vantorctl("verify " + entry.path().string()).exitCode, 0);
    }
    // One rate switch for the whole batch and one request for each of logs 0 and 2, then the line
    // is back at 4800.
    EXPECT_EQ(linesEqual(sim, "bau 10"), 1);
    EXPECT_EQ(linesEqual(sim, "b 64"), 1);
    EXPECT_EQ(linesEqual(sim, "b 66"), 1);
    EXPECT_EQ(sim.rate(), 4800);

    // A folder that cannot take them fails before the line is switched.
    sim.clearHistory();
    const Result missing =
        vantorctl(port + "logs get 0 2 -d " + (scratch.path / "missing").string(), true);
    // The missing folder is found before any transfer, so no rate switch is sent and the exit is
    // 1.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.out.find("Error: No flight log was downloaded: nothing can be saved in the "
                               "folder\n" +
                               (scratch.path / "missing").string() + "\n"),
              std::string::npos)
        << missing.out;
    EXPECT_EQ(linesEqual(sim, "bau 10"), 0);
}

// Ctrl-C stops a download at the next block: the instrument goes back to its
// rate, no part file is left, the earlier file stays, and the exit is 130. A
// second Ctrl-C while the line is brought back changes nothing.
TEST(VantorctlLogs, InterruptStopsTheDownloadCleanly) {
    vantor::sim::SimulatorOptions options;
    options.logs = 2;
    // pace slows the simulator so that the download is still running when the signals arrive.
    options.pace = true;
    vantor::sim::Simulator sim(options);
    ASSERT_TRUE(sim.start());
    Scratch scratch;
    const auto path = scratch.path / "flight.igc";
    // A file already at the target path; the interrupted download must leave its text as it was.
    std::ofstream(path, std::ios::binary) << "an earlier download";

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // Only standard error goes to the pipe, since the verbose progress lines are written
        // there.
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(VANTORCTL_PATH, VANTORCTL_PATH, "--verbose", "--port", sim.devicePath().c_str(),
              "logs", "get", "1", "-o", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    FILE* err = fdopen(fds[0], "r");
    char line[256];
    bool interrupted = false;
    // Reads until the pipe closes, which happens when vantorctl exits, whether or not it was
    // interrupted.
    while (std::fgets(line, sizeof line, err)) {
        // The first progress line starting "1 of " triggers the interrupt, so it lands in the
        // middle of the transfer.
        if (!interrupted && std::string(line).rfind("1 of ", 0) == 0) {
            kill(pid, SIGINT);
            interrupted = true;
            // Again, while it stops and brings the line back.
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            // The second SIGINT arrives 60 ms later, while vantorctl is restoring the line; the
            // checks below show it changes nothing.
            kill(pid, SIGINT);
        }
    }
    std::fclose(err);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(interrupted);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // The earlier file keeps its text, there is no .part beside it, and the folder holds just that
    // one file.
    EXPECT_EQ(fileText(path), "an earlier download");
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));
    EXPECT_EQ(filesIn(scratch.path), 1u);  // nothing unfinished beside it
    EXPECT_EQ(sim.rate(), 4800);
    // No line "b s" reached the simulator during the stopped download.
    EXPECT_EQ(linesEqual(sim, "b s"), 0);
}

// A real instrument lists its logs newest first, so the day's last flight
// has the highest flight number and a new flight leaves the numbers of the
// earlier ones alone: --new fetches each flight once, a new one included.
TEST(VantorctlLogs, NewFlightsOfOneDayEachOnce) {
    vantor::sim::SimulatorOptions options;
    options.logs = 4;
    vantor::sim::Simulator sim(options);
    ASSERT_TRUE(sim.start());
    auto state = sim.state();
    // Returns a copy of the log with its start and end set for the given day and hour; the log is
    // taken by value so the state's own entries are not changed.
    auto onDay = [](vantor::sim::SimLog log, std::uint8_t day, std::uint8_t hour) {
        log.start = {9, 7, day, hour, 0, 0};
        log.end = {9, 7, day, static_cast<std::uint8_t>(hour + 1), 30, 0};
        return log;
    };
    // Kept before the list is rebuilt, so it can be added later as a new flight of the same day.
    const auto spare = state.logs[3];
    // Newest first: two flights on the 14th, one on the 13th.
    state.logs = {onDay(state.logs[0], 14, 13), onDay(state.logs[1], 14, 10),
                  onDay(state.logs[2], 13, 11)};
    sim.setState(state);
    Scratch scratch;
    const std::string get =
        "--port " + sim.devicePath() + " logs get --new -d " + scratch.path.string();
    EXPECT_EQ(vantorctl(get).exitCode, 0);
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(scratch.path)) {
            out.push_back(e.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    // Three flights give three names; the two on the same day differ only in their last digit.
    EXPECT_EQ(names(), (std::vector<std::string>{"97DTA1B1.IGC", "97ETA1B1.IGC", "97ETA1B2.IGC"}));
    const std::string second = fileText(scratch.path / "97ETA1B2.IGC");

    // A third flight that day comes in at the top of the list.
    state.logs.insert(state.logs.begin(), onDay(spare, 14, 16));
    sim.setState(state);
    sim.clearHistory();
    EXPECT_EQ(vantorctl(get).exitCode, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"97DTA1B1.IGC", "97ETA1B1.IGC", "97ETA1B2.IGC",
                                                 "97ETA1B3.IGC"}));
    EXPECT_EQ(fileText(scratch.path / "97ETA1B3.IGC"),
              spare.igc + std::string(spare.security.begin(), spare.security.end()));
    // The second file is not rewritten, and only the new flight is requested: one "b 64" and none
    // of the other requests.
    EXPECT_EQ(fileText(scratch.path / "97ETA1B2.IGC"), second);
    EXPECT_EQ(linesEqual(sim, "b 64"), 1);  // the new flight only
    EXPECT_EQ(linesEqual(sim, "b 65") + linesEqual(sim, "b 66") + linesEqual(sim, "b 67"), 0);
}

TEST(VantorctlLogs, ClearAsksUnlessTold) {
    SimProcess sim("--logs 2");
    const std::string port = "--port " + sim.device() + " ";
    // "n" answers the prompt on standard input, so the clear is declined with exit 1.
    Result r = shell("echo n | " VANTORCTL_PATH " " + port + "logs clear", true);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("This will erase all flight data in your Vantor 2. [y/N]"),
              std::string::npos);
    const std::string listed = vantorctl(port + "logs").out;
    // Still two log lines, so nothing was erased.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 2);
    EXPECT_EQ(vantorctl(port + "logs clear --yes").exitCode, 0);
    EXPECT_EQ(vantorctl(port + "logs").out, "No log files found.\n");
}

// Three navpoints as the program writes them; two share a name.
const char* const kNavpointFile =
    "1,47:30.1250N,008:15.0000E,450M,TA,HILLTOP     ,GRASS STRIPS\r\n"
    "2,46:00.0000S,007:00.5000W,-20M,H,VALLEY      ,            \r\n"
    "3,45:00.0000N,006:00.0000E,100M,,HILLTOP     ,SECOND      \r\n";

TEST(VantorctlNavpoints, FileGoesUpAndComesBackAndATaskIsDeclared) {
    SimProcess sim("--navpoints 5");
    Scratch scratch;
    const std::string port = "--port " + sim.device() + " ";
    const auto file = scratch.path / "points.dat";
    // Three records, of which the first and third share the name HILLTOP.
    std::ofstream(file, std::ios::binary) << kNavpointFile;

    Result r = vantorctl("--verbose " + port + "navpoints put " + file.string(), true);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("3 of 3 Loaded..."), std::string::npos);
    const auto back = scratch.path / "back.dat";
    r = vantorctl("--verbose " + port + "navpoints get -o " + back.string(), true);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("3 of 3 Received"), std::string::npos);
    // What comes back from the instrument must match the file byte for byte, padding and CRLF
    // included.
    EXPECT_EQ(fileText(back), kNavpointFile);

    // Points are looked up by name and declared in the order given; task get prints each as name,
    // latitude and longitude.
    r = vantorctl(port + "task declare " + file.string() + " VALLEY HILLTOP", true);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Success: Declaration sent."), std::string::npos);
    // HILLTOP resolves to the first record of that name, not the third.
    const std::string declared =
        "VALLEY,46:00.0000S,007:00.5000W\n"
        "HILLTOP,47:30.1250N,008:15.0000E\n";
    EXPECT_EQ(vantorctl(port + "task get").out, declared);

    // An unknown name fails with exit 1 and is named in the message.
    r = vantorctl(port + "task declare " + file.string() + " NOWHERE", true);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("no navpoint named NOWHERE"), std::string::npos);
    std::string sixteen;
    for (int i = 0; i < 16; ++i) sixteen += " VALLEY";
    // Sixteen points are refused with the instrument program's own text, "To Many Points!".
    r = vantorctl(port + "task declare " + file.string() + sixteen, true);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Error: To Many Points!"), std::string::npos);
    // The declaration is unchanged, so neither refused declaration reached the instrument.
    EXPECT_EQ(vantorctl(port + "task get").out, declared);  // nothing was sent

    // A missing file for put, get without -o and task without a subcommand are usage errors, exit
    // 2.
    EXPECT_EQ(vantorctl(port + "navpoints put " + (scratch.path / "none.dat").string()).exitCode,
              2);
    EXPECT_EQ(vantorctl(port + "navpoints get").exitCode, 2);
    EXPECT_EQ(vantorctl(port + "task").exitCode, 2);
}

// Names are typed in the terminal's encoding and the instrument keeps Latin-1
// bytes: a UTF-8 terminal finds and shows them converted both ways, and a
// character Latin-1 has not is refused before anything is sent.
TEST(VantorctlNavpoints, NamesTypedInTheTerminalsEncodingMeetTheInstrumentsBytes) {
    SimProcess sim("--navpoints 5");
    Scratch scratch;
    const std::string utf8 =
        "LC_ALL=C.UTF-8 " + std::string(VANTORCTL_PATH) + " --port " + sim.device() + " ";
    const auto file = scratch.path / "latin1.dat";
    std::ofstream(file, std::ios::binary)
        << "1,47:48.0000N,007:38.0000E,230M,TA,M\xDCLLHEIM    ,FLUGPLATZ   \r\n"
           "2,47:30.1250N,008:15.0000E,450M,TA,HILLTOP     ,            \r\n";

    // The terminal is told UTF-8; the name typed as C3 9C finds the file's Latin-1 DC byte, and
    // task get shows it in UTF-8 again.
    Result r = shell(utf8 + "task declare " + file.string() + " M\xC3\x9CLLHEIM HILLTOP", true);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(shell(utf8 + "task get", false).out,
              "M\xC3\x9CLLHEIM,47:48.0000N,007:38.0000E\nHILLTOP,47:30.1250N,008:15.0000E\n");

    // This name holds characters that have no Latin-1 byte, so it is refused with exit 2 before
    // anything is sent.
    r = shell(utf8 + "task declare " + file.string() +
                  " \xC5\x81\xC3\x93"
                  "D\xC5\xB9",
              true);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out,
              "vantorctl: \xC5\x81\xC3\x93"
              "D\xC5\xB9: a navpoint name holds only Latin-1 "
              "characters\n");
}

// A competition file as pilots get it: the newer columns, feet, a comma in
// a description, two tasks with their Options and ObsZone lines.
const char* const kCompetitionCup =
    "name,code,country,lat,lon,elev,style,rwdir,rwlen,rwwidth,freq,desc,userdata,pics\r\n"
    "\"Home Field\",\"HOME\",DE,4700.000N,00800.000E,300.0m,5,090,800m,30m,123.500,"
    "\"Gliders, tow\",\"\",\"\"\r\n"
    "\"Hilltop\",\"HT\",DE,4730.125N,00815.000E,1640ft,7,,,,,\"Summit\",,\r\n"
    "\"Valley Turn\",\"VT\",DE,4600.000S,00700.500W,450m,1,,,,,\"\",,\r\n"
    "\"Field\",\"F1\",DE,4715.500N,00805.250E,420m,3,,,,,\"Maize\",,\r\n"
    "-----Related Tasks-----\r\n"
    "\"Triangle\",\"Home Field\",\"Hilltop\",\"Valley Turn\",\"Home Field\"\r\n"
    "Options,NoStart=12:00:00,TaskTime=03:00:00\r\n"
    "ObsZone=0,Style=2,R1=500m\r\n"
    "\"Out and return\",\"Home Field\",\"Field\",\"Home Field\"\r\n";

TEST(VantorctlNavpoints, CupFileGoesUpWithItsTaskAndComesBackAsCup) {
    SimProcess sim("--navpoints 5");
    Scratch scratch;
    const std::string port = "--port " + sim.device() + " ";
    const auto file = scratch.path / "contest.cup";
    std::ofstream(file, std::ios::binary) << kCompetitionCup;

    // The four waypoints load; the task section after the "-----Related Tasks-----" line is not
    // loaded as navpoints.
    Result r = vantorctl("--verbose " + port + "navpoints put " + file.string(), true);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("4 of 4 Loaded..."), std::string::npos) << r.out;
    const auto back = scratch.path / "back.CUP";
    r = vantorctl(port + "navpoints get -o " + back.string(), true);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The comment's comma went up as a blank: it would have shifted the
    // instrument's fields.
    EXPECT_EQ(fileText(back),
              "name,code,country,lat,lon,elev,style,rwdir,rwlen,rwwidth,freq,desc\r\n"
              "\"HOME FIELD\",HOME FIELD,,4700.000N,00800.000E,300.0m,5,,,,,\"GLIDERS  TOW\"\r\n"
              "\"HILLTOP\",HILLTOP,,4730.125N,00815.000E,500.0m,1,,,,,\"SUMMIT\"\r\n"
              "\"VALLEY TURN\",VALLEY TURN,,4600.000S,00700.500W,450.0m,1,,,,,\"\"\r\n"
              "\"FIELD\",FIELD,,4715.500N,00805.250E,420.0m,3,,,,,\"MAIZE\"\r\n");

    // HOME FIELD starts and ends each task, since the file's tasks start and finish at Home Field.
    const std::string home = "HOME FIELD,47:00.0000N,008:00.0000E\n";
    // Without --task or names, the file's first task, Triangle, is declared.
    r = vantorctl(port + "task declare " + file.string(), true);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Success: Declaration sent."), std::string::npos);
    EXPECT_EQ(
        vantorctl(port + "task get").out,
        home + "HILLTOP,47:30.1250N,008:15.0000E\nVALLEY TURN,46:00.0000S,007:00.5000W\n" + home);
    // --task 2 picks the out-and-return task.
    r = vantorctl(port + "task declare " + file.string() + " --task 2", true);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(vantorctl(port + "task get").out, home + "FIELD,47:15.5000N,008:05.2500E\n" + home);
    // Named points of a CUP file, by the names the file gives them.
    r = vantorctl(port + "task declare " + file.string() + " Hilltop 'Valley Turn'", true);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const std::string named =
        "HILLTOP,47:30.1250N,008:15.0000E\nVALLEY TURN,46:00.0000S,007:00.5000W\n";
    EXPECT_EQ(vantorctl(port + "task get").out, named);

    r = vantorctl(port + "task declare " + file.string() + " --task 3", true);
    EXPECT_EQ(r.exitCode, 1);
    // The file holds two tasks, so --task 3 fails with exit 1.
    EXPECT_EQ(r.out, "vantorctl: " + file.string() + " holds 2 tasks; there is no task 3\n");
    const auto lost = scratch.path / "lost.cup";
    // A third task whose point is not among the waypoints fails by that point's name.
    std::ofstream(lost, std::ios::binary)
        << kCompetitionCup << "\"Lost\",\"Home Field\",\"Nowhere\"\r\n";
    r = vantorctl(port + "task declare " + lost.string() + " --task 3", true);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "vantorctl: " + lost.string() +
                         ": The task point \"Nowhere\" is not among the file's waypoints.\n");
    const auto noTask = scratch.path / "no-task.cup";
    std::ofstream(noTask, std::ios::binary)
        << std::string(kCompetitionCup).substr(0, std::string(kCompetitionCup).find("-----"));
    r = vantorctl(port + "task declare " + noTask.string(), true);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "vantorctl: no task in " + noTask.string() + "\n");
    // None of the three failures changed what the instrument holds.
    EXPECT_EQ(vantorctl(port + "task get").out, named);  // nothing was sent

    const auto dat = scratch.path / "points.dat";
    std::ofstream(dat, std::ios::binary) << kNavpointFile;
    // Each is a command-line error, exit 2: --task on a plain navpoint file, --task with names,
    // --task out of range or not a number, and --task with navpoints put.
    for (const std::string& bad :
         {"task declare " + dat.string(), "task declare " + dat.string() + " --task 1 VALLEY",
          "task declare " + file.string() + " --task 1 Hilltop",
          "task declare " + file.string() + " --task 0",
          "task declare " + file.string() + " --task x",
          "navpoints put " + file.string() + " --task 1"}) {
        EXPECT_EQ(vantorctl(port + bad).exitCode, 2) << bad;
    }
}

TEST(VantorctlNavpoints, MoreThan1500AsksFirst) {
    SimProcess sim("");
    Scratch scratch;
    const auto file = scratch.path / "many.dat";
    {
        std::ofstream out(file, std::ios::binary);
        // 1501 records, one over the 1500 that the warning names.
        for (int i = 0; i < 1501; ++i) out << i << ",47:30.1250N,008:15.0000E,450M,,P,C\n";
    }
    const Result r = shell(
        "echo n | " VANTORCTL_PATH " --port " + sim.device() + " navpoints put " + file.string(),
        true);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Warning!!!: The Vantor Series only holds 1500 Navpoints."),
              std::string::npos);
    // Declined at the prompt, so loading never began.
    EXPECT_EQ(r.out.find("Loading Waypoints"), std::string::npos);
}

}  // namespace

namespace {

std::string readText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

TEST(VantorctlRecords, PreferencesGoThroughFilesAndComeBackAdjusted) {
    SimProcess sim("--type 1");
    ASSERT_FALSE(sim.device().empty());
    const std::string port = "--port " + sim.device() + " ";
    // The simulator runs as type 1 here.
    EXPECT_EQ(vantorctl(port + "identity").out, "serial A1B\nversion 24\ntype 1\n");
    const std::string defaults =
        "o,Default Pilot           ,1,1,1,0,0,100,1000,400,4,1,5,100,102,255,65375,3000";
    Result r = vantorctl(port + "prefs get");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, defaults + "\n");

    // The file sets fields 2 to 15 and the name; units and goal height stay.
    Scratch scratch;
    const auto file = scratch.path / "pilot.ppf";
    // Compared with the file, several values come back changed (the first number 7 as 0, 61 and 40
    // as 4), and the last two fields keep the instrument's 65375 and 3000.
    writeText(file, "o,Hanna Thermik,7,0,0,0,0,100,900,350,61,40,1,1,80,21,18,1");
    r = vantorctl(port + "prefs put " + file.string(), true);
    EXPECT_EQ(r.exitCode, 0);
    // This success text is all of the joined output.
    EXPECT_EQ(r.out, "Success: Pilot Preferences and Logging Interval Transferred\n");
    r = vantorctl(port + "prefs get -o " + (scratch.path / "back.ppf").string());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(readText(scratch.path / "back.ppf"),
              "o,Hanna Thermik           ,0,0,0,0,0,100,900,350,4,4,5,100,80,21,65375,3000");

    // A missing file and prefs without a subcommand are exit 2; an unopenable port is exit 1.
    EXPECT_EQ(vantorctl(port + "prefs put /nonexistent/pilot.ppf").exitCode, 2);
    EXPECT_EQ(vantorctl(port + "prefs").exitCode, 2);
    r = vantorctl("--port /nonexistent/tty prefs get", true);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.rfind("Can't open comm port: ", 0), 0u);
}

TEST(VantorctlRecords, GliderGoesThroughPolarFiles) {
    SimProcess sim("");
    ASSERT_FALSE(sim.device().empty());
    const std::string port = "--port " + sim.device() + " ";
    Result r = vantorctl(port + "glider get");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "g,ASW-20      ,asw         ,40,100,175,350,100,0,65535,10500\n");

    Scratch scratch;
    const auto file = scratch.path / "glider.plr";
    EXPECT_EQ(vantorctl(port + "glider get -o " + file.string()).exitCode, 0);
    // The polar file form drops the g tag and the 65535 field, and pads each number after a comma
    // to three places.
    EXPECT_EQ(readText(file), "ASW-20      ,asw         , 40, 100, 175, 350, 100, 0, 10500\n");

    writeText(file, "LS-8 neo    ,D-8123      , 48, 95, 190, 290, 190, 0, 10500\n");
    r = vantorctl(port + "glider put " + file.string(), true);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Success: Polar Transferred\n");
    // The 65535 field, absent from the file, is back in the instrument's record after the put.
    EXPECT_EQ(vantorctl(port + "glider get").out,
              "g,LS-8 neo    ,D-8123      ,48,95,190,290,190,0,65535,10500\n");
    // A missing file and a put without a file are usage errors.
    EXPECT_EQ(vantorctl(port + "glider put /nonexistent/g.plr").exitCode, 2);
    EXPECT_EQ(vantorctl(port + "glider put").exitCode, 2);
}

}  // namespace

namespace {

TEST(VantorctlNavpoints, PutOfAFileWithoutNavpointsLeavesTheInstrumentAlone) {
    Scratch scratch;
    // A CUP file's lines are no navpoints where the name does not say CUP.
    const auto other = scratch.path / "other.txt";
    const auto empty = scratch.path / "empty.dat";
    const auto cup = scratch.path / "no-waypoint.cup";
    // The extension .txt is not CUP, so both lines are read as navpoint records and fail.
    std::ofstream(other, std::ios::binary) << "name,code,country,lat,lon\r\n"
                                              "\"Hilltop\",HT,DE,4730.125N,00815.000E\r\n";
    std::ofstream(empty, std::ios::binary) << "";
    // Its latitude and longitude use the colon form of navpoint files, not CUP's, so the one
    // waypoint line is skipped.
    std::ofstream(cup, std::ios::binary)
        << "name,code,country,lat,lon,elev,style,rwdir,rwlen,rwwidth,freq,desc\r\n"
           "\"Hilltop\",HT,DE,47:30.125N,008:15.000E,450.0m,1,,,,,\"\"\r\n";
    // Refused before the port is opened, so nothing can have been cleared.
    const std::string port = "--port /nonexistent/tty ";
    Result r = vantorctl(port + "navpoints put " + other.string(), true);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "vantorctl: " + other.string() + ": 2 lines skipped: not navpoints\n" +
                         "vantorctl: no navpoints to send in " + other.string() +
                         "; the instrument's navpoints were left as they are\n");
    r = vantorctl(port + "navpoints put " + empty.string(), true);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "vantorctl: no navpoints to send in " + empty.string() +
                         "; the instrument's navpoints were left as they are\n");
    r = vantorctl(port + "navpoints put " + cup.string(), true);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "vantorctl: " + cup.string() + ": 1 line skipped: not a navpoint\n" +
                         "vantorctl: no navpoints to send in " + cup.string() +
                         "; the instrument's navpoints were left as they are\n");

    // A line without its hemisphere is skipped and said so; the rest goes up.
    SimProcess sim("");
    const auto mixed = scratch.path / "mixed.dat";
    // The first record's hemisphere letter is X, so only the second goes up.
    std::ofstream(mixed, std::ios::binary)
        << "1,47:30.1250X,008:15.0000E,450M,,NOWHERE     ,            \r\n"
        << "2,46:00.0000S,007:00.5000W,-20M,H,VALLEY      ,            \r\n";
    r = vantorctl("--verbose --port " + sim.device() + " navpoints put " + mixed.string(), true);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The skip message is the very first line of the output, before any progress.
    EXPECT_EQ(r.out.rfind("vantorctl: " + mixed.string() + ": 1 line skipped: not a navpoint\n", 0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("1 of 1 Loaded..."), std::string::npos) << r.out;
}

// What the instrument leaves unanswered is never taken for done, and the
// command line always says why it failed.
TEST(VantorctlFailures, UnansweredCommandsFailWithTheirReason) {
    {
        // The simulator is told not to answer "cle log", so the clear can only fail.
        SimProcess sim("--logs 2 --ignore \"cle log\"");
        const std::string port = "--port " + sim.device() + " ";
        const Result r = vantorctl(port + "logs clear --yes", true);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.find("Error: The instrument did not answer the clear command."),
                  std::string::npos)
            << r.out;
        const std::string listed = vantorctl(port + "logs").out;
        // Still two logs, so nothing was erased.
        EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 2);  // nothing was erased
    }
    {
        // "w" is the identity query of the trace below; unanswered, both logs and logs get fail on
        // it with exit 1.
        SimProcess sim("--ignore w");
        const std::string port = "--port " + sim.device() + " ";
        for (const char* command : {"logs", "logs get 0"}) {
            SCOPED_TRACE(command);
            const Result r = vantorctl(port + command, true);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.out, "vantorctl: the instrument did not answer the identity query\n");
        }
    }
}

// An instrument that another program left at 57600 answers from the first try.
TEST(VantorctlFailures, InstrumentLeftAtAnotherRateIsFound) {
    // The simulator starts at 57600 and identity still succeeds.
    SimProcess sim("--baud 57600");
    const Result r = vantorctl("--port " + sim.device() + " identity", true);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "serial A1B\nversion 24\ntype 2\n");
}

}  // namespace

namespace {

// The trace of `identity`, line by line: the times vary, the rest does not.
TEST(VantorctlTrace, IdentityWritesEveryExchange) {
    SimProcess sim("--baud 4800");
    ASSERT_FALSE(sim.device().empty());
    Scratch scratch;
    const auto trace = scratch.path / "trace.log";
    const Result r =
        vantorctl("--trace " + trace.string() + " --port " + sim.device() + " identity");
    EXPECT_EQ(r.exitCode, 0);
    const std::string sync = "> 03";
    const std::string banner =
        "< 0D 0A 56 41 4E 54 4F 52 20 32 20 53 49 4D 55 4C 41 54 4F 52 0D 0A";
    // Each expected entry is what follows the millisecond count and the rate on its line.
    const std::vector<std::string> expected = {
        "open " + sim.device() + " " + sim.device(),
        sync,
        banner,
        sync,  // upload mode starts with a sync of its own
        banner,
        "> 75 70 6C 20 31 0D",  // "upl 1\r"
        "< 75 70 6C 20 31 0D 0A 55 50 4C 4F 41 44 20 4D 4F 44 45 0D 0A 20 20 20 20 20",
        "> 77 0D",  // "w\r"
        "< 23 77 34 56 41 4E 54 4F 52 32 20 00 00 00 00 00 00 00 41 31 42 00 32 34 00 00 00 00 "
        "00 00 00 00 02 00 00 00 00 00 00 00 00",
        sync,
        banner,
        "close",
    };
    std::ifstream in(trace);
    std::string line;
    std::size_t n = 0;
    long long previous = 0;
    // Every line must have the rate 4800, so no exchange of identity runs at another rate.
    const std::regex form("([0-9]+) 4800 (.*)");
    while (std::getline(in, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, form)) << line;
        const long long ms = std::stoll(m[1]);
        // The times are milliseconds counted from the opening and never go back.
        EXPECT_GE(ms, previous) << line;  // counted from the opening, never back
        previous = ms;
        // Stops at once if the trace holds more lines than expected, instead of reading past the
        // end of expected.
        ASSERT_LT(n, expected.size()) << "more lines than expected: " << line;
        EXPECT_EQ(m[2].str(), expected[n]) << "line " << n + 1;
        ++n;
    }
    EXPECT_EQ(n, expected.size());

    // A trace file that cannot be created is a usage error, exit 2.
    EXPECT_EQ(vantorctl("--trace /nonexistent/dir/trace.log --port " + sim.device() + " identity")
                  .exitCode,
              2);
}

// What a command writes on standard output, and what on standard error.
struct Split {
    int exitCode;
    std::string out;
    std::string err;
};

Split vantorctlSplit(const std::string& args, const std::filesystem::path& errFile) {
    // The braces group vantorctl with its own 2> so that its standard error lands in errFile,
    // while shell's " 2>/dev/null" applies only to the group.
    const Result r = shell(
        "{ " + std::string(VANTORCTL_PATH) + " " + args + " 2>" + errFile.string() + "; }", false);
    std::ifstream in(errFile);
    // errFile is overwritten by each call, so err holds only this run's standard error.
    return {r.exitCode, r.out, {std::istreambuf_iterator<char>(in), {}}};
}

TEST(VantorctlFind, TheFirstPortThatAnswersAtAnyRate) {
    SimProcess at19200("--baud 19200");
    SimProcess at57600("--baud 57600");
    ASSERT_FALSE(at19200.device().empty());
    ASSERT_FALSE(at57600.device().empty());
    Scratch scratch;
    const auto err = scratch.path / "err";
    const std::string missing = "/dev/vantor-no-such-device";

    const std::string skipped = "vantorctl: skipped " + missing + ": There is no device " +
                                missing +
                                ". Plug in the instrument's cable, or choose another port.\n";
    // A port passed over on the way is progress: said when asked to be verbose.
    Split r = vantorctlSplit("find " + missing + " " + at19200.device(), err);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, at19200.device() + " 19200\n");
    EXPECT_EQ(r.err, "");
    r = vantorctlSplit("--verbose find " + missing + " " + at19200.device(), err);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, at19200.device() + " 19200\n");
    EXPECT_EQ(r.err, skipped);

    r = vantorctlSplit("find " + at57600.device() + " " + at19200.device(), err);
    EXPECT_EQ(r.exitCode, 0);
    // The port listed first wins even though both would answer.
    EXPECT_EQ(r.out, at57600.device() + " 57600\n");  // the first that answers wins

    // Where none answered, why each port was passed over is the failure's detail.
    r = vantorctlSplit("find " + missing, err);
    // No port answered: exit 1, nothing on standard output, each skip reason and then the count of
    // ports tried.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, skipped + "vantorctl: no instrument answered on 1 port\n");

    // Surplus arguments to ports and an unknown option to find are usage errors.
    EXPECT_EQ(vantorctl("ports extra").exitCode, 2);
    EXPECT_EQ(vantorctl("find --bad").exitCode, 2);
}

// A port that appears (here a link made to the simulator, as udev makes a
// by-id link when the cable goes in) brings the new flights home; SIGTERM
// ends the watch with 130, its last word being that it stopped.
TEST(VantorctlWatch, PluggingInDownloadsTheNewFlights) {
    SimProcess sim("--logs 3");
    ASSERT_FALSE(sim.device().empty());
    Scratch scratch;
    const auto link = scratch.path / "usb-instrument";
    const auto downloads = scratch.path / "flights";

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // Both standard error and standard output go to the pipe, so all lines are read in the
        // order written.
        dup2(fds[1], STDERR_FILENO);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(VANTORCTL_PATH, VANTORCTL_PATH, "--verbose", "watch", "-d", downloads.c_str(),
              link.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    FILE* out = fdopen(fds[0], "r");
    char line[512];
    std::string all;
    bool plugged = false;
    bool done = false;
    // Reads until the first "saved " line; the link is made when the watch says it is watching, so
    // the port appears only after the watch has begun.
    while (!done && std::fgets(line, sizeof line, out)) {
        const std::string text = line;
        all += text;
        if (!plugged && text.rfind("watching for the instrument", 0) == 0) {
            std::filesystem::create_symlink(sim.device(), link);
            plugged = true;
        }
        done = text.rfind("saved ", 0) == 0;
    }
    // SIGTERM ends the watch; the remaining output is then read to end of file before the child is
    // reaped.
    kill(pid, SIGTERM);
    while (std::fgets(line, sizeof line, out)) all += line;
    std::fclose(out);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(done) << all;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << all;
    // 19 is the length of "vantorctl: stopped\n"; min keeps substr in range if the output is
    // shorter.
    EXPECT_EQ(all.substr(all.size() - std::min<std::size_t>(all.size(), 19)),
              "vantorctl: stopped\n")
        << all;
    EXPECT_NE(all.find(link.string() + " appeared\nfound the instrument on " + link.string() +
                       " at 4800\n"),
              std::string::npos)
        << all;
    // All three logs were saved, and exactly three files are in the folder.
    EXPECT_NE(all.find("saved 3 of 3 logs\n"), std::string::npos) << all;
    EXPECT_EQ(filesIn(downloads), 3u);
}

}  // namespace

namespace {

// A full disk costs the pilot no earlier file: every command that saves one
// fails with the file as it was and nothing beside it.
TEST(VantorctlFiles, FullDiskLeavesEveryEarlierFileAsItWas) {
    vantor::sim::SimulatorOptions options;
    options.navpoints = 3;
    options.logs = 1;
    vantor::sim::Simulator sim(options);
    ASSERT_TRUE(sim.start());
    Scratch scratch;
    const std::string earlier = "the pilot's earlier file\r\n";
    const struct {
        const char* command;
        const char* file;
    } cases[] = {
        {"navpoints get -o", "points.dat"}, {"navpoints get -o", "points.txt"},
        {"navpoints get -o", "points.cup"}, {"glider get -o", "glider.plr"},
        {"prefs get -o", "pilot.ppf"},      {"logs get 0 -o", "57ETA1B1.IGC"},
    };
    for (const auto& c : cases) {
        const auto file = scratch.path / c.file;
        // The same text is placed at the target before each command, so the check below can see it
        // survive.
        writeText(file, earlier);
        // A write past a file-size limit fails as on a full disk, instead of
        // its signal ending the program with a part file left and the
        // instrument at the fast rate.
        const Result r = shell("ulimit -f 0; exec " + std::string(VANTORCTL_PATH) + " --port " +
                                   sim.devicePath() + " " + c.command + " " + file.string(),
                               true);
        EXPECT_EQ(r.exitCode, 1) << c.file << ": " << r.out;
        // The message of the failure, then the file and the cause.
        EXPECT_NE(r.out.find("\nvantorctl: " + file.string() + " was not written: " +
                             std::system_category().message(EFBIG) + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(readText(file), earlier) << c.file;
        // One file in the folder means no temporary or part file was left; the file is then
        // removed so the next case starts from an empty folder.
        EXPECT_EQ(filesIn(scratch.path), 1u) << c.file;
        std::filesystem::remove(file);
    }
    // After all six failures the instrument is back at 4800.
    EXPECT_EQ(sim.rate(), 4800);
}

// A batch into a folder that cannot be written says so before the instrument
// is switched to the fast rate.
TEST(VantorctlFiles, BatchIntoAFolderThatCannotBeWrittenLeavesTheRateAlone) {
    vantor::sim::SimulatorOptions options;
    options.logs = 2;
    vantor::sim::Simulator sim(options);
    ASSERT_TRUE(sim.start());
    // The folder does not exist, so the batch fails with exit 1.
    const Result r =
        vantorctl("--port " + sim.devicePath() + " logs get 0 1 -d /nonexistent/folder", true);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("nothing can be saved in the folder\n/nonexistent/folder"),
              std::string::npos)
        << r.out;
    // No "bau 10" reached the simulator and the rate stays 4800.
    EXPECT_EQ(linesEqual(sim, "bau 10"), 0);
    EXPECT_EQ(sim.rate(), 4800);
}

// vantorctl in a child process, its standard output and error read here line
// by line as they come, so that a test can act at a point of its progress.
class Running {
public:
    explicit Running(std::vector<std::string> args) {
        int fds[2];
        if (pipe(fds) != 0) return;
        // The program path becomes argv[0]; argv holds pointers into args, which lives until execv
        // in the child.
        args.insert(args.begin(), VANTORCTL_PATH);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            // Standard output and standard error share the pipe, so line() returns them
            // interleaved as written.
            dup2(fds[1], STDERR_FILENO);
            close(fds[0]);
            close(fds[1]);
            execv(VANTORCTL_PATH, argv.data());
            _exit(127);
        }
        close(fds[1]);
        out_ = fdopen(fds[0], "r");
    }
    // A child still running at destruction is killed and then reaped by finish.
    ~Running() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            finish();
        }
    }
    // The next line, kept in `all` too; false at the end.
    bool line(std::string& text) {
        char buffer[1024];
        // fgets reads at most 1023 characters, so a longer line comes back in parts.
        if (!out_ || !std::fgets(buffer, sizeof buffer, out_)) return false;
        text = buffer;
        all += text;
        return true;
    }
    void signal(int number) { kill(pid_, number); }
    // Reads what is left and waits: the exit code, or -1 for a death by signal.
    int finish() {
        // Reads to end of file before waiting, so a child writing into a full pipe can still
        // finish.
        std::string rest;
        while (line(rest)) {
        }
        if (out_) std::fclose(out_);
        out_ = nullptr;
        int status = 0;
        if (pid_ > 0) waitpid(pid_, &status, 0);
        // pid_ is reset so the destructor does not kill or wait again.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string all;

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
};

// False when end is longer than text, so compare never starts before the beginning.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// To a pipe or a file a command writes its results and errors and nothing
// else; --verbose adds every status, one a line.
TEST(VantorctlProgress, NothingButResultsOnAPipeUnlessVerbose) {
    SimProcess sim("--navpoints 200 --logs 1");
    ASSERT_FALSE(sim.device().empty());
    Scratch scratch;
    const auto err = scratch.path / "err";
    const std::string port = "--port " + sim.device() + " ";
    const auto file = scratch.path / "points.dat";
    const auto log = scratch.path / "flight.igc";

    // Not verbose and not on a terminal: navpoints get prints one summary line on standard output
    // and nothing on standard error.
    Split r = vantorctlSplit(port + "navpoints get -o " + file.string(), err);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "200 navpoints written to " + file.string() + "\n");
    EXPECT_EQ(r.err, "");
    // A successful put prints nothing at all.
    r = vantorctlSplit(port + "navpoints put " + file.string(), err);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out + r.err, "");
    r = vantorctlSplit(port + "logs get 0 -o " + log.string(), err);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, log.string() + "\n");  // a passed check says nothing
    EXPECT_EQ(r.err, "");

    r = vantorctlSplit("--verbose " + port + "navpoints get -o " + file.string(), err);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "200 navpoints written to " + file.string() + "\n");
    // Verbose progress goes to standard error, each status on its own line, with no carriage
    // returns.
    for (const char* line : {"\n1 of 200 Received\n", "\n200 of 200 Received\n", "\nSuccess\n"}) {
        EXPECT_NE(r.err.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
    r = vantorctlSplit("--verbose " + port + "logs get 0 -o " + log.string(), err);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, log.string() + "\n");
    // With --verbose the passed check appears on standard error, while standard output stays just
    // the path.
    EXPECT_NE(r.err.find(log.string() + "\nLog Data Integrity OK\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(" Blocks Transferred ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nTransfer Complete\n"), std::string::npos) << r.err;
}

// A log whose check is less than fully OK is still saved, and its path is
// still all of standard output; the check is said on standard error.
TEST(VantorctlProgress, ACheckThatFailedIsSaidOnStandardError) {
    if (!vantor::sim::testKeysInUse()) GTEST_SKIP() << "built with other key material";
    vantor::sim::SimulatorOptions options;
    options.logs = 1;
    // The simulator writes a log with the instrument's violation report.
    options.logOptions.status = 0x0100;  // the instrument reported a violation
    vantor::sim::Simulator sim(options);
    ASSERT_TRUE(sim.start());
    Scratch scratch;
    const auto log = scratch.path / "flight.igc";
    const Split r = vantorctlSplit(
        "--no-logbook --port " + sim.devicePath() + " logs get 0 -o " + log.string(),
        scratch.path / "err");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, log.string() + "\n");
    // The full check report goes to standard error even without --verbose, since the check is not
    // fully OK.
    EXPECT_EQ(r.err, log.string() +
                         "\nLog Data Integrity OK\nSignature Data Integrity OK\nSecurity "
                         "Violation Reported\nSecurity OK\n");
}

// On a terminal the progress is one line rewritten in place, with the count,
// a bar, the rate and the time left, and taken away at the end.
TEST(VantorctlProgress, OneLineInPlaceOnATerminal) {
    SimProcess sim("--navpoints 200 --pace");
    ASSERT_FALSE(sim.device().empty());
    Scratch scratch;
    const auto file = scratch.path / "points.dat";
    // A pseudo-terminal whose slave side becomes vantorctl's standard error.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    // Held open here as well, so that the terminal outlives the child.
    const int held = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        // Only standard error is the terminal; standard output goes to /dev/null.
        dup2(held, STDERR_FILENO);
        dup2(devNull, STDOUT_FILENO);
        execl(VANTORCTL_PATH, VANTORCTL_PATH, "--port", sim.device().c_str(), "navpoints", "get",
              "-o", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string shown;
    int status = 0;
    bool exited = false;
    while (true) {
        pollfd p{master, POLLIN, 0};
        // Reads whenever there is output; when 100 ms pass with none, it checks whether the child
        // has exited.
        if (poll(&p, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) shown.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        // The loop ends only after a quiet 100 ms that follows the exit, so output written just
        // before exit is still read.
        if (exited) break;  // and nothing more came
        exited = waitpid(pid, &status, WNOHANG) == pid;
    }
    close(held);
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(shown.find("200 of 200 Received"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[#"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" navpoints/s"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" left"), std::string::npos) << shown;
    // The progress is rewritten in place with carriage returns and no newline, and the last
    // character is a carriage return, leaving the cursor at the line's start.
    EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
    EXPECT_TRUE(endsWith(shown, "\r")) << shown;
}

// An upload that breaks part way says where the instrument stands and fails;
// one stopped by a signal says how many navpoints went, and exits 130.
TEST(VantorctlNavpoints, BrokenOrStoppedUploadSaysWhatTheInstrumentHolds) {
    vantor::sim::Simulator sim;
    ASSERT_TRUE(sim.start());
    Scratch scratch;
    const auto file = scratch.path / "points.dat";
    std::ofstream(file, std::ios::binary) << kNavpointFile;
    // The simulator damages its replies so that the upload breaks after two of the three records.
    sim.failRecords(vantor::sim::ReplyFault::Damaged, -1, 2);
    const Result r =
        vantorctl("--port " + sim.devicePath() + " navpoints put " + file.string(), true);
    EXPECT_EQ(r.exitCode, 1);
    // The message names the navpoint that failed and says how many of the three the instrument may
    // hold.
    EXPECT_EQ(r.out,
              "Waypoint Transfer Failure: HILLTOP     \n"
              "Error: The instrument stopped answering after 2 of the 3 navpoints.\n"
              "Its navpoints were cleared before the upload, so it holds at most those 2 now (it "
              "may keep none until it gets the upload's closing record).\n"
              "Check the cable and send the navpoints again.\n");
    EXPECT_EQ(sim.rate(), 4800);

    sim.clearFaults();
    // Pacing slows the upload so the signal comes before its end.
    sim.setPacing(true);
    const auto many = scratch.path / "many.dat";
    {
        std::ofstream out(many, std::ios::binary);
        for (int i = 0; i < 1500; ++i) {
            std::string name = std::to_string(i);
            name.insert(name.begin(), 'P');
            name.resize(12, ' ');
            // Names P0 to P1499, each padded with spaces to 12 characters, numbered from 1.
            out << i + 1 << ",47:30.1250N,008:15.0000E,450M,T," << name << ",            \r\n";
        }
    }
    Running put({"--verbose", "--port", sim.devicePath(), "navpoints", "put", many.string()});
    std::string line;
    bool stopped = false;
    while (!stopped && put.line(line)) {
        // SIGTERM is sent on the first progress line, so the upload stops early.
        if (line.rfind("1 of 1500 Loaded...", 0) == 0) {
            put.signal(SIGTERM);
            stopped = true;
        }
    }
    ASSERT_TRUE(stopped) << put.all;
    EXPECT_EQ(put.finish(), 130) << put.all;
    // The count sent is read from the simulator, and the message must give that same number with
    // singular or plural to match.
    const std::size_t sent = sim.state().navpoints.size();
    EXPECT_GE(sent, 1u);
    EXPECT_TRUE(endsWith(
        put.all, "Transfer Cancelled: The upload was cancelled after " + std::to_string(sent) +
                     " of the 1500 navpoints.\nThe instrument's earlier "
                     "navpoints were cleared before the upload, so it now "
                     "holds only the " +
                     std::to_string(sent) + (sent == 1 ? " navpoint" : " navpoints") + " sent.\n"))
        << put.all;
    EXPECT_EQ(sim.rate(), 4800);
}

// Stopped in the middle of a download, watch says so and exits 130; nothing
// is printed after that.
TEST(VantorctlWatch, StopDuringADownloadIsTheLastWord) {
    SimProcess sim("--logs 3 --pace");
    ASSERT_FALSE(sim.device().empty());
    Scratch scratch;
    const auto link = scratch.path / "usb-instrument";
    Running watch({"--verbose", "watch", "-d", (scratch.path / "flights").string(), link.string()});
    std::string line;
    bool stopped = false;
    while (!stopped && watch.line(line)) {
        // The link appears only once the watch says it is watching.
        if (line.rfind("watching for the instrument", 0) == 0) {
            std::filesystem::create_symlink(sim.device(), link);
        }
        // The first block progress line means a download is running when SIGTERM arrives.
        if (line.find(" Blocks Transferred (") != std::string::npos) {
            watch.signal(SIGTERM);
            stopped = true;
        }
    }
    ASSERT_TRUE(stopped) << watch.all;
    EXPECT_EQ(watch.finish(), 130) << watch.all;
    // Nothing is printed after the stop message.
    EXPECT_TRUE(
        endsWith(watch.all, "vantorctl: stopped; the log being downloaded was not written\n"))
        << watch.all;
}

// Every transfer through an adapter whose latency timer holds the
// instrument's bytes back (16 ms is the usual default, 100 ms a Bluetooth
// serial port's order), in three groups that can run side by side; the logs
// verify, and the navpoints that go up come back the same.
struct LatencyCase {
    int latencyMs;
    std::vector<const char*> transfers;
};

// Lets gtest print a case as its latency and first transfer.
void PrintTo(const LatencyCase& c, std::ostream* out) {
    *out << c.latencyMs << " ms: " << c.transfers.front() << "...";
}

class VantorctlLatency : public ::testing::TestWithParam<LatencyCase> {};

TEST_P(VantorctlLatency, EveryTransferGetsThrough) {
    vantor::sim::SimulatorOptions options;
    options.logs = 1;
    options.latencyMs = GetParam().latencyMs;
    vantor::sim::Simulator sim(options);
    // Few blocks: each one waits on the timer a few times.
    auto state = sim.state();
    // The block size is set before start so the simulator begins with it.
    state.blockSize = 4096;
    sim.setState(state);
    ASSERT_TRUE(sim.start());
    Scratch scratch;
    const std::string port = "--no-logbook --port " + sim.devicePath() + " ";
    const auto dir = scratch.path.string() + "/";
    std::ofstream(dir + "up.dat", std::ios::binary) << kNavpointFile;
    // args is a copy, so replacing "{}" with the folder does not change the case's strings.
    for (std::string args : GetParam().transfers) {
        if (const auto at = args.find("{}"); at != args.npos) args.replace(at, 2, dir);
        const Result r = vantorctl(port + args, true);
        EXPECT_EQ(r.exitCode, 0) << args << ":\n" << r.out;
        // A downloaded log must verify; a navpoint file fetched back must equal what went up.
        if (args.rfind("logs get", 0) == 0) {
            EXPECT_EQ(vantorctl("verify " + dir + "log.igc").exitCode, 0);
        } else if (args.rfind("navpoints get", 0) == 0) {
            EXPECT_EQ(fileText(dir + "back.dat"), kNavpointFile);
        }
    }
    // After every transfer the instrument is back at 4800.
    EXPECT_EQ(sim.rate(), 4800);
}

std::vector<LatencyCase> latencyCases() {
    std::vector<LatencyCase> cases;
    // Three groups per latency, in a fixed order that latencyCaseName relies on; within a group
    // each transfer uses files made by the one before it.
    for (int latency : {16, 100}) {
        cases.push_back({latency,
                         {"identity", "logs", "logs get 0 -o {}log.igc", "logs clear --yes"}});
        cases.push_back({latency,
                         {"navpoints put {}up.dat", "navpoints get -o {}back.dat",
                          "task declare {}up.dat VALLEY HILLTOP", "task get"}});
        cases.push_back({latency,
                         {"glider get -o {}glider.plr", "glider put {}glider.plr",
                          "prefs get -o {}pilot.ppf", "prefs put {}pilot.ppf"}});
    }
    return cases;
}

std::string latencyCaseName(const ::testing::TestParamInfo<LatencyCase>& info) {
    static const char* const kGroups[] = {"Logs", "Navpoints", "Records"};
    // The group comes from the index modulo 3: index 4 is the second latency's second case,
    // "Navpoints100ms".
    return kGroups[info.index % 3] + std::to_string(info.param.latencyMs) + "ms";
}

INSTANTIATE_TEST_SUITE_P(Adapter, VantorctlLatency, ::testing::ValuesIn(latencyCases()),
                         latencyCaseName);

}  // namespace
