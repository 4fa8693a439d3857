#include "logbook/LogbookImport.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <span>
#include <string_view>
#include <system_error>

#include "base/PathText.h"
#include "base/Sha256.h"
#include "base/Utf8.h"
#include "flight/FlightEvents.h"
#include "logbook/Logbook.h"
#include "security/LogVerifier.h"

namespace vantor {
namespace fs = std::filesystem;
namespace {

// The radius within which an airfield names a takeoff or landing.
constexpr double kAirfieldRadiusKm = 5.0;
// Files written to the logbook in one transaction: a killed import loses at
// most this many, and only whole flights; fewer commits keep it fast.
constexpr std::size_t kBatchFiles = 50;
// Names and types from a file are text of any recorder's making: bounded.
constexpr std::size_t kMaxTextBytes = 120;
constexpr const char* kChangedMeanwhile =
    "The file's flight left the logbook while it was read; import it again.";
constexpr const char* kNoDate =
    "The log does not say on which day it was flown (it has no readable HFDTE record).";

// The recorder's word for "nobody" or "not known".
bool meansNothing(const std::string& text) {
    std::string upper;
    for (const char c : text) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return upper == "NIL" || upper == "NKN" || upper == "NONE";
}

// Older recorders write their headers in Latin-1 ("J\xF6rg"): where a text is no
// UTF-8, each of its bytes is the Latin-1 letter of that number.
std::string asUtf8(const std::string& text) {
    if (isUtf8(text)) return text;
    return latin1ToUtf8(text);
}

// Latin-1 read as such, control characters dropped, cut to the bound at a
// whole UTF-8 character.
std::string cleanText(const std::string& raw) {
    const std::string text = asUtf8(raw);
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) continue;
        out += c;
    }
    if (out.size() > kMaxTextBytes) {
        std::size_t cut = kMaxTextBytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (meansNothing(out)) out.clear();
    return out;
}

// The security check of a log of this instrument's.
std::string verificationOfOwn(const std::string& bytes) {
    const std::uint32_t result = security::verifyLogData(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    using namespace security;
    return result == (SIG_VALID | LOG_CRC_OK | SIG_CRC_OK) ? kVerificationPassed
                                                           : kVerificationFailed;
}

std::string verificationOf(const IgcFile& file, const std::string& bytes) {
    if (file.manufacturer != security::kOwnManufacturer) return kVerificationNotChecked;
    return verificationOfOwn(bytes);
}

// Whether the bytes begin as a log of this instrument's (its A record).
bool ownLog(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return bytes.size() > security::kOwnManufacturer.size() && bytes[0] == 'A' &&
           bytes.substr(1, security::kOwnManufacturer.size()) == security::kOwnManufacturer;
}

// The whole file, or why not.
bool readBytes(const fs::path& path, std::uintmax_t size, std::string& bytes, std::string& why) {
    if (size > kMaxIgcFileSize) {
        why = "The file is too large for an IGC flight log.";
        return false;
    }
    const FileHandle file = openFile(path, "rb");
    if (!file) {
        why = "Cannot open the file.";
        return false;
    }
    // One read of the size the folder said, then whatever it has grown by.
    bytes.resize(static_cast<std::size_t>(size));
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    bytes.resize(got);
    std::array<char, 65536> chunk;
    for (std::size_t n = got == size ? chunk.size() : 0; n > 0;) {
        n = std::fread(chunk.data(), 1, chunk.size(), file.get());
        if (bytes.size() + n > kMaxIgcFileSize) {
            why = "The file is too large for an IGC flight log.";
            return false;
        }
        bytes.append(chunk.data(), n);
    }
    if (std::ferror(file.get())) {
        why = "Cannot read the file.";
        return false;
    }
    return true;
}

std::int64_t modifiedSeconds(const fs::path& path, std::error_code& ec) {
    const auto when = fs::last_write_time(path, ec);
    if (ec) return 0;
    const auto system = std::chrono::file_clock::to_sys(when);
    return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

bool hasIgcExtension(const fs::path& path) {
    std::string ext = utf8FromPath(path.extension());
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return ext == ".igc";
}

// The path as the logbook keeps it: absolute, without "." and "..".
std::string storedPath(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    return utf8FromPath(absolute.lexically_normal());
}

struct Found {
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> problems;
};

// The files given and the IGC files in the folders given, each once. A folder
// is entered once however many links lead to it, so a link that points back
// up the tree ends nothing and loops nowhere.
Found findFiles(const std::vector<std::string>& paths) {
    Found found;
    std::set<std::string> seenFiles;
    std::set<std::string> seenFolders;
    auto addFile = [&](const fs::path& p) {
        std::error_code ec;
        const fs::path real = fs::canonical(p, ec);
        if (seenFiles.insert(ec ? storedPath(p) : utf8FromPath(real)).second) {
            found.files.push_back(storedPath(p));
        }
    };
    for (const std::string& given : paths) {
        const fs::path givenPath = pathFromUtf8(given);
        std::error_code ec;
        const fs::file_status status = fs::status(givenPath, ec);
        if (ec || !fs::exists(status)) {
            found.problems.emplace_back(given, "There is no such file or folder.");
            continue;
        }
        if (!fs::is_directory(status)) {
            addFile(givenPath);
            continue;
        }
        std::vector<fs::path> folders = {givenPath};
        while (!folders.empty()) {
            const fs::path folder = folders.back();
            folders.pop_back();
            const fs::path real = fs::canonical(folder, ec);
            if (ec || !seenFolders.insert(utf8FromPath(real)).second) continue;
            fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
            if (ec) {
                found.problems.emplace_back(storedPath(folder), "Cannot read the folder.");
                continue;
            }
            for (; it != fs::directory_iterator(); it.increment(ec)) {
                const fs::file_status s = it->status(ec);  // through links
                if (ec) continue;
                if (fs::is_directory(s)) {
                    folders.push_back(it->path());
                } else if (fs::is_regular_file(s) && hasIgcExtension(it->path())) {
                    addFile(it->path());
                }
            }
            if (ec) found.problems.emplace_back(storedPath(folder), "Cannot read the folder.");
        }
    }
    std::sort(found.files.begin(), found.files.end());
    return found;
}

// The counts of a batch, which reach the report only once it is committed.
struct Counts {
    int added = 0;
    int merged = 0;
    int known = 0;
    int moved = 0;
    int reread = 0;
    std::vector<std::pair<std::string, std::string>> problems;

    void into(ImportReport& report) const {
        report.added += added;
        report.merged += merged;
        report.known += known;
        report.moved += moved;
        report.reread += reread;
        report.problems.insert(report.problems.end(), problems.begin(), problems.end());
    }
};

// What a file is, found out without the logbook's write lock: read,
// hashed, parsed and verified. apply() then decides under the lock, with
// the logbook as it is at that moment.
struct Prepared {
    std::string path;
    bool skip = false;                 // known at its path by size and time, or a problem
    LogbookFile file;                  // path, size, time, digest; recorder and verification
    std::optional<FlightEntry> entry;  // what the log says, where it could be read
    std::string problem;               // why no entry could be had
};

class Importer {
public:
    Importer(Logbook& logbook, const ImportOptions& options)
        : logbook_(logbook), options_(options), airfields_(logbook.airfields()) {}

    // Everything that takes time, outside any transaction: the logbook is
    // only read, so another program's writes never wait for it.
    Prepared prepare(const std::string& path, Counts& counts) {
        Prepared p;
        p.path = path;
        p.skip = true;
        const fs::path where = pathFromUtf8(path);
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(where, ec);
        if (ec) {
            counts.problems.emplace_back(path, "Cannot read the file.");
            return p;
        }
        const std::int64_t modified = modifiedSeconds(where, ec);
        const std::optional<LogbookFile> atPath = logbook_.fileAtPath(path);
        if (atPath && !options_.reread && atPath->size == static_cast<std::int64_t>(size) &&
            atPath->modified == modified) {
            ++counts.known;
            return p;
        }
        std::string bytes;
        std::string why;
        if (!readBytes(where, size, bytes, why)) {
            counts.problems.emplace_back(path, why);
            return p;
        }
        p.skip = false;
        p.file.path = path;
        p.file.size = static_cast<std::int64_t>(bytes.size());
        p.file.modified = modified;
        p.file.sha256 = sha256Hex(bytes);
        // A file the logbook has needs no reading, unless it is read again.
        if (!options_.reread && logbook_.fileWithSha256(p.file.sha256)) return p;

        // The security check of this instrument's logs is the longest step:
        // it runs on a second thread while this one reads the flight (run
        // here instead where no thread can be had). Every return waits for it.
        std::future<std::string> check;
        if (ownLog(bytes)) {
            check = std::async(std::launch::async | std::launch::deferred,
                               [&bytes] { return verificationOfOwn(bytes); });
        }
        IgcReadResult read = parseIgc(bytes);
        if (!read.file) {
            p.problem = read.error;
            return p;
        }
        FlightEntry entry = flightFromIgc(*read.file, airfields_);
        p.file.recorder = entry.recorder;
        p.file.verification = read.file->manufacturer == security::kOwnManufacturer && check.valid()
                                  ? check.get()
                                  : verificationOf(*read.file, bytes);
        entry.verification = p.file.verification;
        if (entry.date.empty()) {
            p.problem = kNoDate;
        } else {
            entry.files = {p.file};
        }
        p.entry = std::move(entry);
        return p;
    }

    // The prepared file into the logbook, inside the batch's transaction.
    // False when the logbook could not be written.
    bool apply(const Prepared& p, Counts& counts) {
        if (p.skip) return true;
        if (const std::optional<LogbookFile> known = logbook_.fileWithSha256(p.file.sha256)) {
            return knownFile(*known, p, counts);
        }
        // Another log saved under a name the logbook knows: the old entry
        // keeps what it has and says its file is no longer there.
        if (const std::optional<LogbookFile> atPath = logbook_.fileAtPath(p.path)) {
            if (!logbook_.markFileLost(atPath->id)) return false;
        }
        if (!p.entry || !p.problem.empty()) {
            counts.problems.emplace_back(p.path, p.problem.empty() ? kChangedMeanwhile : p.problem);
            return true;
        }
        if (const auto same = logbook_.sameFlight(*p.entry)) {
            if (!logbook_.addFileToFlight(*same, p.file)) return false;
            ++counts.merged;
            return true;
        }
        if (!logbook_.addFlight(*p.entry)) return false;
        ++counts.added;
        return true;
    }

private:
    bool knownFile(LogbookFile known, const Prepared& here, Counts& counts) {
        std::error_code ec;
        const bool samePath = known.path == here.path;
        if (samePath || known.lost || !fs::exists(pathFromUtf8(known.path), ec)) {
            // Moved, or touched where it lies: where and how it is now.
            known.path = here.path;
            known.size = here.file.size;
            known.modified = here.file.modified;
            if (!logbook_.updateFile(known)) return false;
            if (samePath) {
                ++counts.known;
            } else {
                ++counts.moved;
            }
        } else {
            ++counts.known;  // a copy of a file the logbook has
        }
        if (!options_.reread || !samePath || !here.entry) return true;
        if (known.flightId == 0) return true;
        // A flight with two recorders' files is read from its first.
        const auto stored = logbook_.flight(known.flightId);
        if (stored && !stored->files.empty() && stored->files[0].id != known.id) return true;
        FlightEntry entry = *here.entry;
        entry.files.clear();
        entry.id = known.flightId;
        if (!logbook_.refreshFlight(entry)) return false;
        ++counts.reread;
        return true;
    }

    Logbook& logbook_;
    const ImportOptions& options_;
    std::vector<Airfield> airfields_;
};

}  // namespace

std::string placeName(double latitude, double longitude, const std::vector<Airfield>& airfields) {
    const Airfield* nearest = nullptr;
    double nearestKm = kAirfieldRadiusKm;
    for (const Airfield& a : airfields) {
        const double km = greatCircleKm(latitude, longitude, a.latitude, a.longitude);
        if (km <= nearestKm) {
            nearestKm = km;
            nearest = &a;
        }
    }
    if (nearest) return nearest->name;
    char text[48];
    std::snprintf(text, sizeof text, "%.4f%c %.4f%c", std::fabs(latitude), latitude < 0 ? 'S' : 'N',
                  std::fabs(longitude), longitude < 0 ? 'W' : 'E');
    return text;
}

FlightEntry flightFromIgc(const IgcFile& file, const std::vector<Airfield>& airfields) {
    FlightEntry entry;
    const FlightEvents events = detectFlightEvents(file);
    const std::vector<std::size_t> fixes = usableFixes(file);
    entry.launch = events.launch;
    entry.gliderType = cleanText(file.gliderType);
    entry.registration = cleanText(file.gliderId);
    entry.pilot = cleanText(file.pilot);
    entry.secondPilot = cleanText(file.secondPilot);
    entry.recorder =
        cleanText(file.serial.empty() ? file.manufacturer : file.manufacturer + " " + file.serial);
    if (events.takeoff) {
        const IgcFix& fix = file.fixes[*events.takeoff];
        entry.takeoff = utcSeconds(file, fix.time);
        entry.takeoffPlace = placeName(fix.latitude, fix.longitude, airfields);
    }
    if (events.landing) {
        const IgcFix& fix = file.fixes[*events.landing];
        entry.landing = utcSeconds(file, fix.time);
        entry.landingPlace = placeName(fix.latitude, fix.longitude, airfields);
    }
    if (fixes.empty()) return entry;
    if (const auto day =
            entry.takeoff ? entry.takeoff : utcSeconds(file, file.fixes[fixes[0]].time)) {
        entry.date = utcDateText(*day);
    }

    // Track and height over the flights themselves (not the ground time
    // between two of them); the whole log's height where no takeoff was found.
    entry.launches = std::max<int>(1, static_cast<int>(events.flights.size()));
    std::vector<std::pair<std::int64_t, std::int64_t>> airborne;
    for (const Flight& flight : events.flights) {
        airborne.emplace_back(file.fixes[flight.takeoff].time,
                              flight.landing ? file.fixes[*flight.landing].time
                                             : file.fixes[fixes.back()].time);
    }
    for (std::size_t i = 1; i < airborne.size(); ++i) {
        entry.groundSeconds += std::max<std::int64_t>(airborne[i].first - airborne[i - 1].second, 0);
    }
    const auto inFlight = [&](std::int64_t t) {
        return std::any_of(airborne.begin(), airborne.end(),
                           [t](const auto& span) { return t >= span.first && t <= span.second; });
    };
    std::optional<int> gps;
    std::optional<int> pressure;
    for (const std::size_t i : fixes) {
        const IgcFix& fix = file.fixes[i];
        if (events.takeoff && !inFlight(fix.time)) continue;
        if (fix.valid && fix.gpsAltitude && (!gps || *fix.gpsAltitude > *gps))
            gps = fix.gpsAltitude;
        if (fix.pressureAltitude && (!pressure || *fix.pressureAltitude > *pressure)) {
            pressure = fix.pressureAltitude;
        }
    }
    entry.maxAltitude = gps ? gps : pressure;
    // The usable fixes leave GPS jumps out; no flight, no distance.
    double km = 0;
    for (std::size_t k = 0; k + 1 < fixes.size(); ++k) {
        const IgcFix& a = file.fixes[fixes[k]];
        const IgcFix& b = file.fixes[fixes[k + 1]];
        if (!inFlight(a.time) || !inFlight(b.time)) continue;
        km += greatCircleKm(a.latitude, a.longitude, b.latitude, b.longitude);
    }
    entry.trackKm = km;
    return entry;
}

ImportReport importIgcFiles(Logbook& logbook, const std::vector<std::string>& paths,
                            const ImportOptions& options) {
    ImportReport report;
    Found found = findFiles(paths);
    report.problems = std::move(found.problems);
    const std::size_t total = found.files.size();
    if (options.progress) options.progress(0, total);

    Importer importer(logbook, options);
    // Batches of files: each read, hashed and parsed with no lock held, then
    // written in one short transaction, so that another program writing the
    // logbook meanwhile (an edit, a download) waits a moment at most.
    for (std::size_t first = 0; first < total && !report.failed;) {
        Counts batch;
        std::vector<Prepared> prepared;
        std::size_t next = first;
        for (; next < total && prepared.size() < kBatchFiles; ++next) {
            if (options.cancel && options.cancel->load()) {
                report.cancelled = true;
                break;
            }
            prepared.push_back(importer.prepare(found.files[next], batch));
            if (options.progress) options.progress(next + 1, total);
        }
        if (!prepared.empty()) {
            if (!logbook.begin()) {
                report.failed = true;
                report.problems.emplace_back(logbook.path(), logbook.lastError());
                break;
            }
            for (const Prepared& p : prepared) {
                if (!importer.apply(p, batch)) {
                    logbook.rollback();
                    report.failed = true;
                    report.problems.insert(report.problems.end(), batch.problems.begin(),
                                           batch.problems.end());
                    report.problems.emplace_back(p.path, logbook.lastError());
                    break;
                }
            }
            if (report.failed) break;
            if (!logbook.commit()) {
                logbook.rollback();
                report.failed = true;
                break;
            }
        }
        batch.into(report);
        if (report.cancelled) break;
        first = next;
    }
    return report;
}

ImportReport addSavedLog(Logbook& logbook, const std::string& path) {
    return importIgcFiles(logbook, {path});
}

}  // namespace vantor
