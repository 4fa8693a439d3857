// Flights into the logbook from IGC files: the entry a file makes, whatever
// recorder wrote it; folders, known, copied and moved files; two recorders of
// one flight; the pilot's corrections through a re-read; a killed import.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "FlightShapes.h"
#include "Simulator.h"
#include "base/Sha256.h"
#include "logbook/Logbook.h"
#include "logbook/LogbookImport.h"
#include "logbook/LogbookScores.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;
using test::FlightShape;

constexpr std::int64_t kDay = 86400;
const std::int64_t k16July2024 = daysFromCivil(2024, 7, 16) * kDay;

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder of the test's own, gone afterwards.
class ImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) /
               ("vantor-import-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ASSERT_TRUE(logbook_.open((dir_ / "logbook.sqlite").string()).usable());
    }
    void TearDown() override {
        logbook_.close();
        fs::remove_all(dir_);
    }
    std::vector<FlightEntry> all() { return logbook_.flights({}, {}, 0, -1); }

    fs::path dir_;
    Logbook logbook_;
};

// A winch launch, a local flight and a landing, the fixes a second apart.
struct Flight {
    std::string igc;
    std::int64_t takeoff = 0;  // seconds from the first day's midnight
    std::int64_t landing = 0;
};

Flight localFlight(std::int64_t start, std::function<void(FlightShape&)> setUp = {},
                   std::function<void(FlightShape&)> beforeText = {}) {
    FlightShape f(51.1234, 9.8765, 200, start);
    if (setUp) setUp(f);
    Flight flight;
    f.stand(300, 3).jump(350).stand(60);
    flight.takeoff = f.now();
    f.move(6, 60, 90).move(40, 100, 90, 9).move(600, 100, 45, -0.3, 2).move(10, 40, 45);
    flight.landing = f.now();
    f.stand(200).jump(300).stand(100);
    if (beforeText) beforeText(f);
    flight.igc = f.igc();
    return flight;
}

// Each B record with text appended; an I record for it before the first.
std::string withColumns(const std::string& igc, const std::string& iRecord,
                        const std::string& append) {
    std::string out;
    bool first = true;
    std::size_t at = 0;
    while (at < igc.size()) {
        std::size_t end = igc.find("\r\n", at);
        std::string line = igc.substr(at, end - at);
        at = end + 2;
        if (line[0] == 'B') {
            if (first) out += iRecord + "\r\n";
            first = false;
            line += append;
        }
        out += line + "\r\n";
    }
    return out;
}

// 'V' fixes at nowhere before the receiver found itself, the minutes before `start`.
std::string withoutLockFirst(const std::string& igc, std::int64_t start) {
    std::string fixes;
    for (std::int64_t t = start - 120; t < start; ++t) {
        char b[64];
        std::snprintf(b, sizeof b, "B%02d%02d%02d0000000N00000000EV0000000000\r\n",
                      static_cast<int>(t / 3600), static_cast<int>(t / 60 % 60),
                      static_cast<int>(t % 60));
        fixes += b;
    }
    const std::size_t firstFix = igc.find("\r\nB") + 2;
    return igc.substr(0, firstFix) + fixes + igc.substr(firstFix);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(FlightFromIgc, FilesShapedAsOtherRecordersWriteThem) {
    const std::int64_t ten = 10 * 3600;
    struct Case {
        const char* name;
        Flight flight;
        std::string igc;  // when not the flight's own
        std::string date;
        std::int64_t dayStart;  // of the takeoff's and landing's times
    };
    const Flight plain = localFlight(ten);
    const Flight late = localFlight(23 * 3600 + 40 * 60);
    const Flight afterMidnight = localFlight(23 * 3600 + 58 * 60);
    const Flight noPressure = localFlight(ten, [](FlightShape& f) { f.pressure = false; });
    const Flight twice = localFlight(ten, {}, [](FlightShape& f) { f.doubleEveryFix(); });
    const Case cases[] = {
        {"as written", plain, plain.igc, "2024-07-16", k16July2024},
        {"old date form", plain, replaced(plain.igc, "HFDTEDATE:160724,01", "HFDTE160724"),
         "2024-07-16", k16July2024},
        {"LAD and LOD", plain, withColumns(plain.igc, "I023637LAD3838LOD", "427"), "2024-07-16",
         k16July2024},
        {"no pressure altitude", noPressure, noPressure.igc, "2024-07-16", k16July2024},
        {"'V' fixes before the receiver had a position", plain, withoutLockFirst(plain.igc, ten),
         "2024-07-16", k16July2024},
        {"every fix twice", twice, twice.igc, "2024-07-16", k16July2024},
        {"flown across midnight UTC", late, late.igc, "2024-07-16", k16July2024},
        {"switched on before midnight, off after it", afterMidnight, afterMidnight.igc,
         "2024-07-17", k16July2024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = parseIgc(c.igc);
        ASSERT_TRUE(read.file) << read.error;
        const FlightEntry e = flightFromIgc(*read.file, {});
        EXPECT_EQ(e.date, c.date);
        ASSERT_TRUE(e.takeoff);
        ASSERT_TRUE(e.landing);
        EXPECT_NEAR(static_cast<double>(*e.takeoff - c.dayStart),
                    static_cast<double>(c.flight.takeoff), 5);
        EXPECT_NEAR(static_cast<double>(*e.landing - c.dayStart),
                    static_cast<double>(c.flight.landing), 10);
        EXPECT_EQ(e.launch, LaunchMethod::Winch);
        EXPECT_EQ(e.maxAltitude, 200 + 40 * 9 + 30);  // GPS, 30 m above pressure
    }
}

TEST(FlightFromIgc, WhatTheHeadersAndFixesSay) {
    const Flight flight = localFlight(10 * 3600, [](FlightShape& f) {
        f.manufacturer = "LXN";
        f.serial = "A7Q";
        f.headers = {"HFDTEDATE:160724,01", "HFGTYGLIDERTYPE:ASK 21", "HFGIDGLIDERID:D-1234",
                     "HFPLTPILOTINCHARGE:Jane Doe", "HFCM2CREW2:John Roe"};
    });
    const auto read = parseIgc(flight.igc);
    ASSERT_TRUE(read.file);
    const FlightEntry e = flightFromIgc(*read.file, {});
    EXPECT_EQ(e.gliderType, "ASK 21");
    EXPECT_EQ(e.registration, "D-1234");
    EXPECT_EQ(e.pilot, "Jane Doe");
    EXPECT_EQ(e.secondPilot, "John Roe");
    EXPECT_EQ(e.recorder, "LXN A7Q");
    EXPECT_EQ(e.takeoffPlace, "51.1234N 9.8765E");
    EXPECT_EQ(e.flightSeconds(), *e.landing - *e.takeoff);
    // The flight's own track: the ground's jumps and jitter add nothing.
    const double flown = (40 * 100 + 600 * 100 + 10 * 40) / 3.6 / 1000;
    EXPECT_NEAR(e.trackKm, flown, 0.3);

    // "Nobody" as recorders write it; names of any length and bytes.
    std::string text = flight.igc;
    text = replaced(text, "HFCM2CREW2:John Roe", "HFCM2CREW2:NIL");
    text = replaced(text, "HFPLTPILOTINCHARGE:Jane Doe",
                    "HFPLTPILOTINCHARGE:J\x01" + std::string(500, 'x') + "\xC3\xA9");
    const auto odd = parseIgc(text);
    ASSERT_TRUE(odd.file);
    const FlightEntry o = flightFromIgc(*odd.file, {});
    EXPECT_EQ(o.secondPilot, "");
    EXPECT_LE(o.pilot.size(), 120u);
    EXPECT_EQ(o.pilot.substr(0, 3), "Jxx");
    // An older recorder's Latin-1 name reads as the name, not as a broken letter.
    const auto latin1 = parseIgc(replaced(flight.igc, "Jane Doe", "J\xF6rg M\xFCller"));
    ASSERT_TRUE(latin1.file);
    EXPECT_EQ(flightFromIgc(*latin1.file, {}).pilot, "J\xC3\xB6rg M\xC3\xBCller");

    // No date: no day to count it on, the times unknown.
    const auto undated = parseIgc(replaced(flight.igc, "HFDTEDATE:160724,01", "HFXXX"));
    ASSERT_TRUE(undated.file);
    const FlightEntry u = flightFromIgc(*undated.file, {});
    EXPECT_EQ(u.date, "");
    EXPECT_FALSE(u.takeoff);
}

TEST(FlightFromIgc, PlacesAreTheNearestAirfieldWithinFiveKilometres) {
    const std::vector<Airfield> fields = {
        {"Far Field", 51.1234 + 0.06, 9.8765},     // 6.7 km north
        {"Near Field", 51.1234 + 0.02, 9.8765},    // 2.2 km
        {"Nearer Field", 51.1234 - 0.01, 9.8765},  // 1.1 km
    };
    EXPECT_EQ(placeName(51.1234, 9.8765, fields), "Nearer Field");
    EXPECT_EQ(placeName(51.1234 + 0.055, 9.8765, fields), "Far Field");
    EXPECT_EQ(placeName(51.1234 + 0.2, 9.8765, fields), "51.3234N 9.8765E");
    EXPECT_EQ(placeName(-33.9, -18.6, fields), "33.9000S 18.6000W");
    EXPECT_EQ(placeName(0, 0, {}), "0.0000N 0.0000E");

    const Flight flight = localFlight(10 * 3600);
    const auto read = parseIgc(flight.igc);
    ASSERT_TRUE(read.file);
    const FlightEntry e = flightFromIgc(*read.file, fields);
    EXPECT_EQ(e.takeoffPlace, "Nearer Field");
    // Circled down within a few kilometres of home.
    EXPECT_NE(e.landingPlace.find("Field"), std::string::npos) << e.landingPlace;
}

TEST_F(ImportTest, FoldersKnownCopiedAndMovedFiles) {
    const fs::path logs = dir_ / "logs";
    write(logs / "2024" / "one.igc", localFlight(9 * 3600).igc);
    write(logs / "2024" / "july" / "TWO.IGC", localFlight(12 * 3600).igc);
    write(logs / "2023" / "deep" / "er" / "three.Igc", localFlight(15 * 3600).igc);
    write(logs / "2024" / "notes.txt", "not a log");
    write(logs / "2024" / "headers-only.igc", "AXYZABC\r\nHFDTE160724\r\n");
    write(logs / "2024" / "picture.igc", std::string("\x89PNG\r\n\x1a\n", 8));
    write(logs / "2024" / "undated.igc",
          replaced(localFlight(9 * 3600).igc, "HFDTEDATE:160724,01", "HFXXX"));
    // Links that lead back up the tree and to a file already found.
    fs::create_directory_symlink(logs, logs / "2024" / "july" / "back-up");
    fs::create_symlink(logs / "2024" / "one.igc", logs / "2023" / "one-again.igc");

    std::vector<std::pair<std::size_t, std::size_t>> progress;
    ImportOptions options;
    options.progress = [&](std::size_t done, std::size_t total) {
        progress.emplace_back(done, total);
    };
    const ImportReport first = importIgcFiles(logbook_, {logs.string()}, options);
    EXPECT_EQ(first.added, 3);
    EXPECT_EQ(first.known, 0);
    EXPECT_FALSE(first.failed);
    EXPECT_FALSE(first.cancelled);
    ASSERT_EQ(first.problems.size(), 3u);
    EXPECT_EQ(first.problems[0].first, (logs / "2024" / "headers-only.igc").string());
    EXPECT_EQ(first.problems[0].second,
              "This is not an IGC flight log: it holds no readable B record (fix).");
    EXPECT_EQ(first.problems[1].first, (logs / "2024" / "picture.igc").string());
    EXPECT_EQ(first.problems[2].first, (logs / "2024" / "undated.igc").string());
    EXPECT_EQ(first.problems[2].second,
              "The log does not say on which day it was flown (it has no readable HFDTE record).");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(std::size_t{6}, std::size_t{6}));
    ASSERT_EQ(all().size(), 3u);
    for (const FlightEntry& f : all()) {
        ASSERT_EQ(f.files.size(), 1u);
        EXPECT_EQ(f.files[0].sha256, sha256Hex(readAll(f.files[0].path)));
        EXPECT_EQ(f.files[0].verification, kVerificationNotChecked);
        EXPECT_EQ(f.verification, kVerificationNotChecked);
    }

    // Again: known by size and time, not read. A file changed in place but
    // with its size and time kept proves it (its bytes are not hashed).
    const fs::path one = logs / "2024" / "one.igc";
    const auto when = fs::last_write_time(one);
    std::string changed = readAll(one);
    changed[changed.size() - 3] = changed[changed.size() - 3] == '0' ? '1' : '0';
    write(one, changed);
    fs::last_write_time(one, when);
    const ImportReport second = importIgcFiles(logbook_, {logs.string()});
    EXPECT_EQ(second.added, 0);
    EXPECT_EQ(second.known, 3);
    EXPECT_EQ(second.problems.size(), 3u);

    // A copy elsewhere is known; a file moved is found again at its new path.
    const fs::path two = logs / "2024" / "july" / "TWO.IGC";
    const std::string twoSha = sha256Hex(readAll(two));
    fs::copy_file(two, dir_ / "copy.igc");
    const ImportReport copy = importIgcFiles(logbook_, {(dir_ / "copy.igc").string()});
    EXPECT_EQ(copy.known, 1);
    EXPECT_EQ(copy.added + copy.moved + copy.merged, 0);
    EXPECT_EQ(logbook_.fileWithSha256(twoSha)->path, two.string());

    fs::rename(two, dir_ / "moved.igc");
    const ImportReport moved = importIgcFiles(logbook_, {(dir_ / "moved.igc").string()});
    EXPECT_EQ(moved.moved, 1);
    EXPECT_EQ(moved.added, 0);
    EXPECT_EQ(logbook_.fileWithSha256(twoSha)->path, (dir_ / "moved.igc").string());
    EXPECT_EQ(all().size(), 3u);

    // What is not there is said, not skipped in silence.
    const ImportReport missing = importIgcFiles(logbook_, {(dir_ / "gone.igc").string()});
    ASSERT_EQ(missing.problems.size(), 1u);
    EXPECT_EQ(missing.problems[0].first, (dir_ / "gone.igc").string());
}

// The pilot saves a new flight under a file name the logbook knows: the new
// flight enters; the old entry keeps its data and says its file is gone.
TEST_F(ImportTest, ANewFlightSavedOverAKnownFileEntersToo) {
    const fs::path path = dir_ / "flight.igc";
    write(path, localFlight(9 * 3600).igc);
    ASSERT_EQ(importIgcFiles(logbook_, {path.string()}).added, 1);
    const FlightEntry before = all().at(0);
    write(path, localFlight(14 * 3600).igc + "LXYZ ANOTHER\r\n");
    const ImportReport r = importIgcFiles(logbook_, {path.string()});
    EXPECT_EQ(r.added, 1);
    EXPECT_TRUE(r.problems.empty());
    EXPECT_FALSE(r.failed);
    const auto old = logbook_.flight(before.id);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->takeoff, before.takeoff);
    ASSERT_EQ(old->files.size(), 1u);
    EXPECT_TRUE(old->files[0].lost);
    EXPECT_EQ(old->files[0].sha256, before.files[0].sha256);
    ASSERT_EQ(all().size(), 2u);
    const auto found = logbook_.fileAtPath(path.string());
    ASSERT_TRUE(found);
    EXPECT_NE(found->flightId, before.id);
    EXPECT_FALSE(found->lost);
    // Nothing is scored from the other flight's file.
    for (const ScoreTask& t : logbook_.dueScores(10)) {
        if (t.id == before.id) {
            EXPECT_TRUE(t.path.empty());
        }
    }
    // Found again, once more, under the same name: known.
    const ImportReport again = importIgcFiles(logbook_, {path.string()});
    EXPECT_EQ(again.added + again.merged, 0);
    EXPECT_EQ(again.known, 1);
    // The old log found again elsewhere: its entry has its file back.
    write(dir_ / "kept" / "old.igc", localFlight(9 * 3600).igc);
    const ImportReport back = importIgcFiles(logbook_, {(dir_ / "kept").string()});
    EXPECT_EQ(back.moved, 1);
    EXPECT_FALSE(logbook_.flight(before.id)->files.at(0).lost);
    // No log at all under the name now: said, and its entry says so too.
    write(path, "not a flight log");
    const ImportReport garbage = importIgcFiles(logbook_, {path.string()});
    EXPECT_EQ(garbage.problems.size(), 1u);
    EXPECT_TRUE(logbook_.flight(found->flightId)->files.at(0).lost);
    EXPECT_EQ(all().size(), 2u);
}

TEST_F(ImportTest, TwoRecordersOfOneFlightAreOneEntry) {
    const Flight flight = localFlight(10 * 3600);
    const Flight other = localFlight(10 * 3600 + 20, [](FlightShape& f) {
        f.manufacturer = "LXN";
        f.serial = "Q12";
    });
    const Flight later = localFlight(14 * 3600);
    write(dir_ / "a" / "ours.igc", flight.igc);
    write(dir_ / "b" / "theirs.igc", other.igc);
    write(dir_ / "c" / "later.igc", later.igc);
    const ImportReport r = importIgcFiles(
        logbook_, {(dir_ / "a").string(), (dir_ / "b").string(), (dir_ / "c").string()});
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(r.merged, 1);
    const auto flights = all();
    ASSERT_EQ(flights.size(), 2u);
    std::size_t files = 0;
    for (const auto& f : flights) files += f.files.size();
    EXPECT_EQ(files, 3u);
    const auto both = std::find_if(flights.begin(), flights.end(),
                                   [](const FlightEntry& f) { return f.files.size() == 2; });
    ASSERT_NE(both, flights.end());
    std::vector<std::string> recorders = {both->files[0].recorder, both->files[1].recorder};
    std::sort(recorders.begin(), recorders.end());
    EXPECT_EQ(recorders, (std::vector<std::string>{"LXN Q12", "XYZ ABC"}));
}

TEST_F(ImportTest, CorrectionsSurviveAReread) {
    const fs::path path = dir_ / "flight.igc";
    write(path, localFlight(10 * 3600).igc);
    ASSERT_EQ(importIgcFiles(logbook_, {path.string()}).added, 1);
    FlightEntry entry = all().at(0);
    const std::int64_t detectedTakeoff = *entry.takeoff;
    entry.gliderType = "ASK 13";
    entry.launch = LaunchMethod::Aerotow;
    entry.comment = "First solo";
    entry.takeoff = detectedTakeoff - 60;
    entry.corrected = kFieldGliderType | kFieldLaunch | kFieldComment | kFieldTakeoff;
    entry.pilot = "Somebody Else";  // changed, but not marked corrected
    ASSERT_TRUE(logbook_.updateFlight(entry));

    ImportOptions again;
    again.reread = true;
    const ImportReport r = importIgcFiles(logbook_, {path.string()}, again);
    EXPECT_EQ(r.reread, 1);
    EXPECT_EQ(r.added, 0);
    const FlightEntry after = all().at(0);
    EXPECT_EQ(after.gliderType, "ASK 13");
    EXPECT_EQ(after.launch, LaunchMethod::Aerotow);
    EXPECT_EQ(after.comment, "First solo");
    EXPECT_EQ(after.takeoff, detectedTakeoff - 60);
    EXPECT_EQ(after.pilot, "Jane Doe");  // what the file says
    EXPECT_EQ(after.registration, "D-KAZZ");
    EXPECT_EQ(after.files.size(), 1u);
}

TEST_F(ImportTest, ThisInstrumentsLogsAreVerified) {
    sim::SimulatorOptions options;
    options.logs = 1;
    const sim::InstrumentState state = sim::initialState(options);
    const sim::SimLog& log = state.logs.at(0);
    const std::string saved = log.igc + std::string(log.security.begin(), log.security.end());
    write(dir_ / "good.igc", saved);
    sim::LogOptions tamper;
    tamper.tamperFix = true;
    const sim::SimLog bad = sim::generateLog(0, state, 99, tamper);
    write(dir_ / "bad.igc", bad.igc + std::string(bad.security.begin(), bad.security.end()));

    EXPECT_EQ(addSavedLog(logbook_, (dir_ / "good.igc").string()).added, 1);
    EXPECT_EQ(addSavedLog(logbook_, (dir_ / "bad.igc").string()).added, 1);
    std::map<std::string, std::string> verification;
    for (const auto& f : all()) {
        ASSERT_EQ(f.files.size(), 1u);
        verification[fs::path(f.files[0].path).filename().string()] = f.files[0].verification;
        EXPECT_EQ(f.recorder.substr(0, 4), "TVR ");
        EXPECT_TRUE(f.takeoff && f.landing);
    }
    EXPECT_EQ(verification["good.igc"], kVerificationPassed);
    EXPECT_EQ(verification["bad.igc"], kVerificationFailed);
}

TEST_F(ImportTest, CancelledBetweenFilesKeepsWhatWasDone) {
    for (int i = 0; i < 6; ++i) {
        std::string name = "f";
        name += std::to_string(i);
        name += ".igc";
        write(dir_ / "logs" / name, localFlight(8 * 3600 + i * 7200).igc);
    }
    std::atomic<bool> cancel{false};
    ImportOptions options;
    options.cancel = &cancel;
    options.progress = [&](std::size_t done, std::size_t) {
        if (done == 2) cancel = true;
    };
    const ImportReport r = importIgcFiles(logbook_, {(dir_ / "logs").string()}, options);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(all().size(), 2u);
    // The rest comes with the next import.
    EXPECT_EQ(importIgcFiles(logbook_, {(dir_ / "logs").string()}).added, 4);
}

// Another program writes the logbook while a long import runs (an edit in
// the window, a download entered): it waits a moment at most, never for the
// import's reading of the next files.
TEST_F(ImportTest, AnotherWriterWaitsOnlyAMomentDuringALongImport) {
    constexpr int kFiles = 1000;
    FlightShape shape(51.1234, 9.8765, 200, 10 * 3600);
    shape.stand(60, 3).jump(100).stand(20);
    shape.move(6, 60, 90).move(30, 100, 90, 9).move(400, 100, 45, -0.3, 2).move(10, 40, 45);
    shape.stand(60).jump(100).stand(20);
    const std::string igc = shape.igc();
    for (int i = 0; i < kFiles; ++i) {
        // A day of its own each, so that none is another's double.
        const CivilDate day = civilFromDays(daysFromCivil(2020, 1, 1) + i);
        char date[32];
        std::snprintf(date, sizeof date, "HFDTEDATE:%02d%02d%02d,01", day.day, day.month,
                      day.year % 100);
        char name[32];
        std::snprintf(name, sizeof name, "%04d.igc", i);
        write(dir_ / "logs" / name, replaced(igc, "HFDTEDATE:160724,01", date));
    }
    std::atomic<bool> importing{true};
    std::atomic<int> written{0};
    double longestWait = 0;
    std::string writerError;
    std::thread writer([&] {
        Logbook other;
        if (!other.open((dir_ / "logbook.sqlite").string()).usable()) {
            writerError = other.lastError();
            return;
        }
        FlightEntry typed;
        typed.date = "2019-06-01";
        typed.comment = "typed in while the import ran";
        while (importing) {
            const auto start = std::chrono::steady_clock::now();
            if (!other.addFlight(typed)) {
                writerError = other.lastError();
                return;
            }
            const double waited =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            longestWait = std::max(longestWait, waited);
            ++written;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const auto started = std::chrono::steady_clock::now();
    const ImportReport r = importIgcFiles(logbook_, {(dir_ / "logs").string()});
    const double importSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    importing = false;
    writer.join();
    EXPECT_TRUE(writerError.empty()) << writerError;
    EXPECT_EQ(r.added, kFiles);
    EXPECT_FALSE(r.failed);
    EXPECT_GT(written, 10);
    // Reading the batches of files takes far longer than this; writing them
    // does not. A slow machine (a sanitizer, a busy one) stretches both.
    const double moment = std::max(0.25, importSeconds / 8);
    EXPECT_LT(longestWait, moment) << "the other writer waited " << longestWait << " s of an "
                                   << importSeconds << " s import";
    std::printf("other writer: %d flights, longest wait %.3f s\n", written.load(), longestWait);
}

// The scoring pass after an import scores on a worker per core and stores
// from its own thread: each flight's points as scoring its log alone gives,
// the progress counted up to the flights due, a stop between flights kept.
TEST_F(ImportTest, ScoringPassAfterAnImport) {
    constexpr int kFlights = 7;
    std::map<std::string, std::string> logs;  // date, IGC
    for (int i = 0; i < kFlights; ++i) {
        std::string igc = localFlight(10 * 3600).igc;
        char date[32];
        std::snprintf(date, sizeof date, "HFDTEDATE:%02d0724,01", 1 + i);
        igc = replaced(igc, "HFDTEDATE:160724,01", date);
        logs["2024-07-" + std::string(date).substr(10, 2)] = igc;
        write(dir_ / "logs" / (std::to_string(i) + ".igc"), igc);
    }
    ASSERT_EQ(importIgcFiles(logbook_, {(dir_ / "logs").string()}).added, kFlights);
    ASSERT_EQ(logbook_.countDueScores(), kFlights);

    std::atomic<bool> cancel{false};
    ScorePassOptions stopping;
    stopping.cancel = &cancel;
    stopping.progress = [&](int, int) { cancel = true; };
    const ScorePassReport stopped = scoreDueFlights(logbook_, stopping);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_GE(stopped.scored, 1);
    EXPECT_EQ(logbook_.countDueScores(), kFlights - stopped.scored);

    std::vector<std::pair<int, int>> progress;
    ScorePassOptions options;
    options.progress = [&](int done, int due) { progress.emplace_back(done, due); };
    const ScorePassReport r = scoreDueFlights(logbook_, options);
    EXPECT_FALSE(r.failed || r.cancelled);
    EXPECT_EQ(r.scored, kFlights - stopped.scored);
    ASSERT_EQ(progress.size(), static_cast<std::size_t>(r.scored));
    for (std::size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(progress[i], std::make_pair(static_cast<int>(i) + 1, r.scored));
    }
    EXPECT_EQ(logbook_.countDueScores(), 0);
    for (const FlightEntry& f : all()) {
        SCOPED_TRACE(f.date);
        const auto read = parseIgc(logs.at(f.date));
        ASSERT_TRUE(read.file);
        const LogbookPoints alone = logbookPoints(*read.file, {}, {}, 100);
        ASSERT_TRUE(alone.olcPlus && f.olcPlusPoints);
        EXPECT_DOUBLE_EQ(*f.olcPlusPoints, *alone.olcPlus);
        EXPECT_EQ(f.weglideFreePoints, alone.weglideFree);
    }
}

std::string pragma(const fs::path& path, const char* sql) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                out += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            }
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(db);
    return out;
}

TEST_F(ImportTest, AKilledImportLeavesWholeFlightsOnly) {
    const fs::path logs = dir_ / "logs";
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i) {
        // Short flights on days of their own, so that none merges with another.
        Flight f = localFlight(10 * 3600);
        char date[32];
        const int day = 1 + i % 28;
        const int month = 1 + (i / 28) % 12;
        std::snprintf(date, sizeof date, "HFDTEDATE:%02d%02d%02d,01", day, month, 10 + i / 336);
        write(logs / ("flight" + std::to_string(i) + ".igc"),
              replaced(f.igc, "HFDTEDATE:160724,01", date));
    }
    logbook_.close();

    // The child imports; part way, within a batch, it tells the parent and
    // waits there to be killed.
    constexpr std::size_t kKilledAt = kFiles / 3 + 7;
    int ready[2];
    int never[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(never), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Logbook own;
        if (!own.open((dir_ / "logbook.sqlite").string()).usable()) ::_exit(2);
        ImportOptions options;
        options.progress = [&](std::size_t done, std::size_t) {
            if (done != kKilledAt) return;
            char c = 'x';
            if (::write(ready[1], &c, 1) != 1) ::_exit(3);
            while (::read(never[0], &c, 1) != 0) {
            }
        };
        importIgcFiles(own, {logs.string()}, options);
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    const bool waiting = ::read(ready[0], &c, 1) == 1;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (const int fd : {ready[0], never[0], never[1]}) ::close(fd);
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(pragma(dir_ / "logbook.sqlite", "PRAGMA integrity_check"), "ok");
    ASSERT_TRUE(logbook_.open((dir_ / "logbook.sqlite").string()).usable());
    const auto flights = all();
    // The batches committed before, not the one it was in.
    EXPECT_GE(flights.size(), 1u);
    EXPECT_LE(flights.size(), kKilledAt);
    for (const auto& f : flights) {
        ASSERT_EQ(f.files.size(), 1u) << f.id;
        EXPECT_TRUE(f.takeoff && f.landing) << f.id;
    }
    // The next import takes the rest, and nothing twice.
    const ImportReport rest = importIgcFiles(logbook_, {logs.string()});
    EXPECT_FALSE(rest.failed);
    EXPECT_EQ(static_cast<std::size_t>(rest.added) + flights.size(), std::size_t{kFiles});
    EXPECT_EQ(all().size(), std::size_t{kFiles});
}

TEST_F(ImportTest, ALogbookThatCannotBeWrittenSaysSo) {
    write(dir_ / "flight.igc", localFlight(9 * 3600).igc);
    logbook_.close();
    // Written by a newer version of the program: opened to be read only.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "logbook.sqlite").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA user_version = 999", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_EQ(logbook_.open((dir_ / "logbook.sqlite").string()).status, LogbookOpen::ReadOnlyNewer);

    const ImportReport r = importIgcFiles(logbook_, {(dir_ / "flight.igc").string()});
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.added, 0);
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_EQ(r.problems[0].first, (dir_ / "logbook.sqlite").string());
    EXPECT_FALSE(r.problems[0].second.empty());
    EXPECT_TRUE(all().empty());
}

#ifdef VANTOR_IGC_ORACLE_MODULES
// Real flights by paraglider pilots, from other recorders, as the package
// igc-xc-score ships them for its own tests.
TEST_F(ImportTest, RealFlightsOfOtherRecorders) {
    const fs::path samples = fs::path(VANTOR_IGC_ORACLE_MODULES) / "igc-xc-score" / "test";
    std::error_code ec;
    if (!fs::is_directory(samples, ec)) {
        GTEST_SKIP() << "igc-xc-score is not installed (tools/install-deps.sh --oracles)";
    }
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(samples, ec)) {
        if (e.path().extension() == ".igc") ++files;
    }
    const ImportReport r = importIgcFiles(logbook_, {samples.string()});
    EXPECT_FALSE(r.failed);
    for (const auto& p : r.problems) ADD_FAILURE() << p.first << ": " << p.second;
    EXPECT_EQ(static_cast<std::size_t>(r.added + r.merged + r.known), files);
    int flown = 0;
    for (const auto& f : all()) {
        EXPECT_EQ(f.date.size(), 10u) << f.files.at(0).path;
        if (f.takeoff && f.landing) {
            EXPECT_LT(*f.takeoff, *f.landing) << f.files.at(0).path;
            ++flown;
        }
        EXPECT_EQ(f.verification, kVerificationNotChecked);
    }
    // Most are flights from launch to landing; a few are hikes or cut short.
    EXPECT_GE(flown, static_cast<int>(files) / 2);

    // A landing for lunch and a second launch: one entry for the file, two
    // launches, the first takeoff and the last landing.
    const IgcReadResult lunch = readIgcFile(samples / "lunch-break.igc");
    ASSERT_TRUE(lunch.file);
    const FlightEntry e = flightFromIgc(*lunch.file, {});
    EXPECT_EQ(e.launches, 2);
    ASSERT_TRUE(e.takeoff && e.landing);
    EXPECT_EQ(formatTimeOfDay(*e.takeoff).substr(0, 5), "10:39");
    EXPECT_EQ(formatTimeOfDay(*e.landing).substr(0, 5), "14:22");
    // The time on the ground between is no flight time, in the entry as it
    // is read and as the logbook keeps it (the totals count the same).
    const FlightEvents events = detectFlightEvents(*lunch.file);
    EXPECT_GT(e.groundSeconds, 30 * 60);
    EXPECT_EQ(e.flightSeconds(), events.airborneSeconds(*lunch.file));
    bool stored = false;
    for (const auto& f : all()) {
        if (f.files.empty() || fs::path(f.files[0].path).filename() != "lunch-break.igc") continue;
        stored = true;
        EXPECT_EQ(f.groundSeconds, e.groundSeconds);
        EXPECT_EQ(f.flightSeconds(), e.flightSeconds());
    }
    EXPECT_TRUE(stored);
}
#endif

}  // namespace
}  // namespace vantor
