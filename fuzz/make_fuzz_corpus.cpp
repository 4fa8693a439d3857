// Writes the fuzzers' seed corpora: what the simulated instrument serves
// (its blocks and reply frames, caught on their way to the program over a
// pseudo-terminal), files as this program writes them, and a few hand-made
// lines in the forms the readers accept or refuse.
//
//   make_fuzz_corpus DIRECTORY     (DIRECTORY/<fuzzer name>/<seed>)

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "LogSigning.h"
#include "Simulator.h"
#include "base/Prompts.h"
#include "link/InstrumentLink.h"
#include "logbook/Logbook.h"
#include "logs/LogDirectory.h"
#include "navpoints/CupFile.h"
#include "navpoints/NavpointFile.h"
#include "navpoints/NavpointTransfer.h"
#include "records/GliderPolar.h"
#include "records/PilotPreferences.h"
#include "security/LogVerifier.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The corpus directory from the command line; every seed goes under it in a folder named after its
// fuzzer.
fs::path root;
// Set by any step that fails; the steps still run to the end, and main turns it into the exit
// status.
bool failed = false;

// Creates the fuzzer's folder on demand and overwrites a seed of the same name; a failed write is
// reported and flagged without stopping the run.
void put(const std::string& fuzzer, const std::string& name, const Bytes& bytes) {
    const fs::path dir = root / fuzzer;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s/%s\n", fuzzer.c_str(), name.c_str());
        failed = true;
    }
}

void put(const std::string& fuzzer, const std::string& name, const std::string& text) {
    put(fuzzer, name, Bytes(text.begin(), text.end()));
}

// Takes the first vector by value so that the caller's braced byte lists can be extended in place
// and returned.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A reply frame seed: the command's length, the count of its characters the
// check covers, the command, then the frame as it arrived.
Bytes frameSeed(const std::string& command, std::size_t covered, const Bytes& frame) {
    // Both the command's length and the covered count are stored as single bytes; for "b 196\r"
    // the seed begins 6, 5, then the six command bytes, then the frame.
    Bytes seed{static_cast<std::uint8_t>(command.size()), static_cast<std::uint8_t>(covered)};
    seed.insert(seed.end(), command.begin(), command.end());
    return concat(seed, frame);
}

// The replies the simulator sends for the commands we ask it about.
class Catcher {
public:
    // The rewrite hook is only used to look: it stores a copy of the reply and leaves the reply
    // itself as it was; a later reply to the same command replaces the stored one.
    void watch(vantor::sim::Simulator& sim, const std::string& command) {
        sim.rewriteReplies(
            command,
            [this, command](Bytes& reply) {
                // The lock keeps the hook's store and reply()'s lookup apart, since the hook may
                // run on the simulator's side while the link waits.
                const std::lock_guard lock(mutex_);
                replies_[command] = reply;
            },
            1);
    }
    Bytes reply(const std::string& command) {
        const std::lock_guard lock(mutex_);
        const auto it = replies_.find(command);
        // A command whose reply was never caught is flagged, and the empty result still becomes a
        // seed, an empty file.
        if (it == replies_.end()) {
            std::fprintf(stderr, "no reply caught for \"%s\"\n", command.c_str());
            failed = true;
            return {};
        }
        return it->second;
    }

private:
    std::mutex mutex_;
    std::map<std::string, Bytes> replies_;
};

void instrumentSeeds() {
    vantor::sim::SimulatorOptions options;
    options.navpoints = 4;
    options.logs = 3;
    vantor::sim::Simulator sim(options);
    if (!sim.start()) {
        std::fprintf(stderr, "the simulator did not start\n");
        failed = true;
        return;
    }
    Catcher catcher;
    // The commands here are the ones whose replies are turned into seeds below; each must be
    // watched before the link sends it.
    for (const char* command : {"w", "o", "o 0", "g", "g 0", "d", "b 196", "c", "c 0", "c 3"}) {
        catcher.watch(sim, command);
    }

    vantor::SilentPrompts prompts;
    vantor::InstrumentLink link(prompts);
    const std::string port = sim.devicePath();
    // Every query below goes through the program's own link, so the caught frames are those the
    // program receives.
    if (!link.connectForUpload(port, true)) {
        std::fprintf(stderr, "no connection to the simulator\n");
        failed = true;
        return;
    }
    std::array<std::uint8_t, vantor::kIdentitySize> identity{};
    int length = 0;
    Bytes preferences(vantor::PilotPreferences::kBlockSize);
    Bytes glider(vantor::GliderPolar::kBlockSize);
    std::array<std::uint8_t, vantor::kDeclarationSize> declaration{};
    std::array<std::uint8_t, vantor::kDirectoryBlockSize> directory{};
    bool ok = link.queryIdentity(identity);
    // The chain stops at the first failed query, so a later query is not sent over a link that has
    // already failed.
    ok = ok && link.queryPilotPreferencesHeader(&length) >= 0;
    ok = ok && link.queryPilotPreferencesData(0, preferences);
    ok = ok && link.queryGliderHeader(&length) >= 0;
    ok = ok && link.queryGliderData(glider);
    ok = ok && link.queryDeclaration(declaration);
    ok = ok && link.readDirectoryBlock(0, directory);
    ok = ok && link.sync() && link.enterUploadMode(true);
    int recordSize = 0;
    // The count must equal the simulator's four navpoints, which makes 0 and 3 below the first and
    // the last record.
    ok = ok && link.queryNavpointCount(&recordSize) == options.navpoints;
    std::array<std::uint8_t, vantor::kNavpointRecordSize> first{};
    std::array<std::uint8_t, vantor::kNavpointRecordSize> last{};
    ok = ok && link.queryNavpoint(0, first) && link.queryNavpoint(3, last);
    // Sync and close run even when a query failed, before the failure is reported.
    link.sync();
    link.close();
    if (!ok) {
        std::fprintf(stderr, "a query to the simulator failed\n");
        failed = true;
        return;
    }

    // Reply frames, each with the command and count its query checks it with.
    put("reply_frame", "identity", frameSeed("w\r", 1, catcher.reply("w")));
    put("reply_frame", "preferences-header", frameSeed("o\r", 1, catcher.reply("o")));
    put("reply_frame", "preferences-data", frameSeed("o 0\r", 3, catcher.reply("o 0")));
    put("reply_frame", "glider-data", frameSeed("g 0\r", 3, catcher.reply("g 0")));
    put("reply_frame", "declaration", frameSeed("d\r", 1, catcher.reply("d")));
    put("reply_frame", "directory", frameSeed("b 196\r", 5, catcher.reply("b 196")));
    put("reply_frame", "navpoint-count", frameSeed("c\r", 1, catcher.reply("c")));
    put("reply_frame", "navpoint", frameSeed("c 3\r", 3, catcher.reply("c 3")));

    put("pilot_preferences_block", "instrument", preferences);
    put("glider_block", "instrument", glider);
    put("declaration", "three-points", Bytes(declaration.begin(), declaration.end()));
    put("navpoint_record", "first", Bytes(first.begin(), first.end()));
    put("navpoint_record", "last", Bytes(last.begin(), last.end()));

    // The directory fuzzer takes the serial, a minimum log time in seconds
    // and the entries.
    const int count = directory[0];
    // The first byte of the block is the entry count and each entry takes 36 bytes after it; with
    // three entries that is bytes 1 through 108.
    Bytes entries(directory.begin() + 1, directory.begin() + 1 + 36 * count);
    put("log_directory", "three-logs",
        concat({identity[18], identity[19], identity[20], 0, 0}, entries));
    put("log_directory", "filtered",
        concat({identity[18], identity[19], identity[20], 0x01, 0x2C}, entries));

    // Files as the program writes them from what it fetched.
    vantor::PilotPreferences record;
    // Decoding and formatting again yield the files as a save from the instrument writes them.
    vantor::decodeBlock(record, preferences);
    put("pilot_preferences_file", "saved.ppf", vantor::formatRecord(record));
    vantor::GliderPolar polar;
    vantor::decodeGliderBlock(polar, glider);
    put("polar_file", "saved.plr", vantor::formatPolarLine(polar));
}

void navpointFileSeeds() {
    vantor::sim::SimulatorOptions options;
    options.navpoints = 5;
    const auto state = vantor::sim::initialState(options);
    // The table lives on the heap, and its count serves both as the next index and as the number
    // filled.
    const auto table = std::make_unique<vantor::NavpointTable>();
    for (const auto& record : state.navpoints) {
        table->entries[static_cast<std::size_t>(table->count++)] =
            vantor::decodeNavpointRecord(record);
    }
    const fs::path dir = root / "navpoint_file";
    fs::create_directories(dir);
    if (!vantor::writeNavpointFile((dir / "written.dat").string(), *table)) {
        std::fprintf(stderr, "cannot write the navpoint file seed\n");
        failed = true;
    }
    // A line as the program writes it, for the line fuzzer without its line feed.
    const std::string written = vantor::formatNavpointLine(table->entries[0]);
    // Dropping the last character removes the line feed that the formatted line ends with.
    put("navpoint_line", "written", written.substr(0, written.size() - 1));

    // The forms a reader meets in files written by other programs or by hand.
    const std::pair<const char*, const char*> forms[] = {
        {"decimals-feet", "1,47:30.5N,008:15.0000E,1500F,TAxr,HILLTOP,GRASS STRIPS"},
        {"seconds-empty-texts", "2,47:30:15N,008:15:30W,-20M,WR,,\r"},
        {"long-texts",
         "3,12:00.0000S,120:00.0000E,0,MLSFHE,A NAME LONGER THAN TWELVE,comma, inside"},
        {"latin1", "4,00:00.0000S,000:00.0000W,1500,E,ORIGIN,\xe9t\xe9"},
        {"no-hemisphere", "5,47:30.0000,008:15.0000E,1,T,NOHEMISPHERE,skipped"},
        {"corner", "6,89:59.9999N,179:59.9999E,32767M,T,CORNER,last line"},
    };
    std::string file;
    for (const auto& [name, line] : forms) {
        put("navpoint_line", name, line);
        file += line;
        // Lines that are no navpoints, which the reader skips and counts or not.
        file += file.size() < 100 ? "\n  not a navpoint\n\n" : "\n";
    }
    // Removes the final line feed, so the file ends on the last form's text.
    file.pop_back();  // the last line needs no line feed
    put("navpoint_file", "forms.txt", file);
}

// CUP files: the instrument's navpoints as we write them, and a
// competition file in the forms other programs write (older and newer
// columns, feet, quotes, a byte order mark, Windows-1252, tasks with their
// Options and ObsZone lines).
void cupFileSeeds() {
    vantor::sim::SimulatorOptions options;
    options.navpoints = 5;
    const auto state = vantor::sim::initialState(options);
    const auto table = std::make_unique<vantor::NavpointTable>();
    for (const auto& record : state.navpoints) {
        table->entries[static_cast<std::size_t>(table->count++)] =
            vantor::decodeNavpointRecord(record);
    }
    const fs::path dir = root / "cup_file";
    fs::create_directories(dir);
    if (!vantor::writeCupFile((dir / "written.cup").string(), *table)) {
        std::fprintf(stderr, "cannot write the CUP file seed\n");
        failed = true;
    }
    // The first file has a byte order mark, CRLF endings, doubled quotes inside names, feet and
    // metres, a row with a colon latitude, and a task section with Options, ObsZone and STx lines
    // plus a task that names a waypoint the file lacks.
    put("cup_file", "contest.cup",
        "\xEF\xBB\xBFname,code,country,lat,lon,elev,style,rwdir,rwlen,rwwidth,freq,desc,userdata,"
        "pics\r\n"
        "\"Home \xC3\x84\",\"HOME\",DE,4700.000N,00800.000E,300.0m,5,090,800m,30m,123.500,"
        "\"Gliders, tow\",\"\",\"\"\r\n"
        "\"Joe\"\"s Hill\",HT,DE,4730.1254N,00815.000E,1640ft,7,,,,,\"Summit\",,\r\n"
        "\"Valley\",VT,DE,4600.000S,00700.500W,,3,,,,,,,\r\n"
        "\"Broken\",X,DE,47:30.000N,00700.500W,12m,1,,,,,,,\r\n"
        "-----Related Tasks-----\r\n"
        "\"Triangle\",\"Home \xC3\x84\",\"Joe\"\"s Hill\",\"Valley\",\"Home \xC3\x84\"\r\n"
        "Options,NoStart=12:00:00,TaskTime=03:00:00\r\n"
        "ObsZone=0,Style=2,R1=500m,A1=180,Line=1\r\n"
        "STx=1,\"Valley\"\r\n"
        "\"Lost\",\"Home \xC3\x84\",\"Nowhere\"\r\n");
    // Older column headings with LF endings, non-UTF-8 bytes in the texts, an empty country and a
    // negative elevation.
    put("cup_file", "older.cup",
        "Title,Code,Country,Latitude,Longitude,Elevation,Style,Direction,Length,Frequency,"
        "Description\n"
        "\"Z\xFCrich \x8Ailo\",ZS,CH,4727.500N,00832.750E,1400ft,2,100,1200m,122.100,"
        "\"\xC0 la \x80\"\n"
        "Pole,P,,9000.000S,18000.000W,-20.4m,4,,,,\n");
}

void recordFileSeeds() {
    // Each file form gets a seed from a default record as the program formats it, a line with
    // values the reader is to refuse, and a line that stops short.
    put("pilot_preferences_file", "default.ppf", vantor::formatRecord(vantor::PilotPreferences{}));
    put("pilot_preferences_file", "refused.ppf",
        "o,Pilot,1,1,1,0,0,100,70000,400,4,1,5,100,102,255,65375,3000");
    put("pilot_preferences_file", "short.ppf", "o,Jo,0, 1,");
    put("polar_file", "default.plr", vantor::formatPolarLine(vantor::GliderPolar{}));
    put("polar_file", "refused.plr", "ASW-20,asw, 300, 100, 175, 350, 100, 0, 10500\n");
    put("polar_file", "short.plr", "LS8,D-1234, 43");
}

// Logs as a download saves them, the IGC text and then the G lines of the
// security record, cut to a few fixes so that a run spends its time on
// variations rather than on thousands of alike B records; signed again
// over what is left.
void logSeeds() {
    vantor::sim::SimulatorOptions options;
    options.logs = 1;
    const auto state = vantor::sim::initialState(options);
    const auto log = vantor::sim::generateLog(0, state, 7);
    std::string text;
    std::string signedText;
    int fixes = 0;
    for (std::size_t at = 0; at < log.igc.size();) {
        // With no line feed left, find returns npos, the minimum picks the last byte, and the
        // final line is still taken whole.
        const std::size_t end = std::min(log.igc.find('\n', at), log.igc.size() - 1) + 1;
        const std::string line = log.igc.substr(at, end - at);
        at = end;
        // The old G lines are dropped because new ones are signed below; the increment runs only
        // for B lines, so the first 12 fixes stay.
        if (line[0] == 'G' || (line[0] == 'B' && ++fixes > 12)) continue;
        text += line;
        // The signed text leaves out HO and HP headers and every L record that does not start
        // LTVR, while the saved text keeps them.
        const bool skipped = (line[0] == 'H' && (line[1] == 'O' || line[1] == 'P')) ||
                             (line[0] == 'L' && line.compare(1, 3, "TVR") != 0);
        if (!skipped) signedText += line;
    }
    // Each variant is signed over the same cut text and must give exactly the expected
    // verification flags; a mismatch is flagged but the seed is written all the same.
    auto saved = [&](const std::string& name, std::uint16_t status, std::uint32_t expected) {
        vantor::sim::Signing signing;
        signing.status = status;
        signing.keyNumber = 321;
        signing.nonce = 7;
        const std::string file = text + vantor::sim::signatureLines(signedText, signing);
        const Bytes bytes(file.begin(), file.end());
        if (vantor::security::verifyLogData(bytes) != expected) {
            std::fprintf(stderr, "the %s log does not verify as it should\n", name.c_str());
            failed = true;
        }
        put("log_verifier", name, bytes);
        // Only the variant that verifies as SIG_VALID seeds the IGC and export fuzzers as well.
        if (status == 0x0001) put("igc_file", "simulator.igc", bytes);
        if (status == 0x0001) put("flight_export", "simulator.igc", bytes);
    };
    using namespace vantor::security;
    saved("signed.igc", 0x0001, SIG_VALID | LOG_CRC_OK | SIG_CRC_OK);
    saved("unsigned.igc", 0x00FF, UNSIGNED | LOG_CRC_OK | SIG_CRC_OK);
    saved("old.igc", 0x64A2, OLD_FILE);
}

// A small logbook of a few flights, one with files, on small pages so that
// the fuzzer's inputs stay short.
void logbookSeeds() {
    // The process id keeps this temporary folder apart from that of another run at the same time.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vantor-corpus-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "logbook.sqlite").string();
    {
        // The block ends the logbook's life before the raw SQLite connection below opens the same
        // file.
        vantor::Logbook logbook;
        if (!logbook.open(path).usable()) {
            std::fprintf(stderr, "the seed logbook cannot be made\n");
            failed = true;
            return;
        }
        vantor::FlightEntry a;
        a.date = "2026-07-14";
        a.takeoff = 1784023331;
        a.landing = a.takeoff.value() + 3 * 3600;
        a.gliderType = "LS4";
        a.registration = "D-1234";
        a.pilot = "Anna Berg";
        // A comment that starts with an equals sign and holds a comma and quotes, for the CSV
        // export that the logbook fuzzer runs.
        a.comment = "=1+1, \"quoted\"";
        vantor::LogbookFile file;
        file.path = "/flights/2026-07-14.igc";
        file.size = 400000;
        file.modified = 1784050000;
        file.sha256 = std::string(64, 'a');
        file.recorder = "TVR A1B";
        file.verification = vantor::kVerificationPassed;
        a.files.push_back(file);
        vantor::FlightEntry b;
        b.date = "2025-05-01";
        b.launch = vantor::LaunchMethod::Winch;
        b.launches = 3;
        b.asSecondPilot = true;
        if (!logbook.addFlight(a) || !logbook.addFlight(b) ||
            !logbook.setAirfields({{"Musterfeld", 51.1, 9.8}})) {
            std::fprintf(stderr, "the seed logbook cannot be filled\n");
            failed = true;
            return;
        }
    }
    sqlite3* db = nullptr;
    // A page size set in SQLite takes effect only on VACUUM and not in WAL mode, hence the DELETE
    // journal first; small pages keep the seed short.
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA page_size=512; VACUUM;", nullptr,
                     nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "the seed logbook cannot be made small\n");
        failed = true;
    }
    // Called even when the open failed, since sqlite3_open hands back a handle in that case too,
    // and closing a null handle does nothing.
    sqlite3_close(db);
    std::ifstream in(path, std::ios::binary);
    // The seed is written even if shrinking failed, just larger.
    put("logbook_file", "two-flights.sqlite",
        Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace

// Every seed step runs even after an earlier one failed; the exit status is 2 for a wrong call, 1
// if any step failed, 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_corpus DIRECTORY\n");
        return 2;
    }
    root = argv[1];
    instrumentSeeds();
    navpointFileSeeds();
    cupFileSeeds();
    recordFileSeeds();
    logSeeds();
    logbookSeeds();
    return failed ? 1 : 0;
}
