/*
 * Keeps the pilot's flight logbook in an SQLite file. Logbook::open checks what lies at the path,
 * refuses damaged or foreign files, copies an older logbook before migrateLogbook brings it up to
 * date, and switches the file to WAL; after that, the flight, file, score and airfield methods
 * read and write through one Database. Text is bounded or refused before it is stored, and free
 * functions build WHERE and ORDER BY clauses with numbered parameters that bindFilter fills.
 * Contest scores carry a state and a generation, so a scorer's result is kept only if the flight
 * did not change meanwhile; daily and pre-migration copies are made with VACUUM INTO and pruned.
 */
#include "logbook/Logbook.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>
#include <system_error>
#include <thread>

#include "base/CivilTime.h"
#include "base/PathText.h"
#include "base/SafeFileWriter.h"
#include "base/Utf8.h"
#include "logbook/Database.h"
#include "logbook/LogbookBackups.h"
#include "logbook/LogbookSchema.h"

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#endif

namespace vantor {
namespace fs = std::filesystem;

namespace {

// How long a statement waits for the other program sharing the file (the
// window and a `vantorctl watch`) before it gives up.
constexpr int kBusyTimeoutMs = 10000;

// Text from files (names in IGC headers) is bounded before it is stored.
constexpr std::size_t kNameLimit = 200;  // names, places, recorder, glider
// A path is kept byte for byte (it must find the file again); a longer one
// than this is refused, never cut.
constexpr std::size_t kPathLimit = 4096;

// Text as stored: well-formed UTF-8 (a byte that is none becomes U+FFFD,
// the replacement character), at most `limit` bytes cut where a
// character starts, control characters as blanks (line breaks and tabs stay
// where allowed), so that nothing stored drives a terminal.
std::string bounded(std::string_view text, std::size_t limit, bool multiline = false) {
    std::string out;
    out.reserve(std::min(text.size(), limit));
    for (std::size_t i = 0; i < text.size();) {
        // A length of 0 from utf8Length is taken as a byte that starts no character; it is
        // replaced by U+FFFD and stepped over on its own.
        const std::size_t n = utf8Length(text, i);
        std::string piece;
        if (n == 0) {
            piece = "\xEF\xBF\xBD";  // U+FFFD, as any reader of UTF-8 shows such a byte
            i += 1;
        } else {
            piece.assign(text.substr(i, n));
            i += n;
        }
        // C1 control characters (U+0080 to U+009F) are blanked as C0 ones.
        if (piece.size() == 2 && piece[0] == '\xC2' &&
            static_cast<unsigned char>(piece[1]) < 0xA0) {
            piece = " ";
        }
        // Only whole characters are taken: with a limit of 5, "abcdé" (é being two bytes) stops at
        // "abcd" and never keeps half of é; each U+FFFD uses three bytes of the limit.
        if (out.size() + piece.size() > limit) break;
        out += piece;
    }
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        const bool kept = multiline && (c == '\n' || c == '\t' || c == '\r');
        // Blanking happens after the cut, and each blanked byte stays one byte, so the size is
        // unchanged; tab, CR and LF survive only in multiline text.
        if ((u < 0x20 || u == 0x7F) && !kept) c = ' ';
    }
    return out;
}

// Characters as a reader of UTF-8 counts them: a byte that starts none
// counts as one (it is shown as one).
std::size_t utf8Characters(std::string_view text) {
    std::size_t count = 0;
    // "Öhler" is six bytes and five characters; a stray 0xFF byte counts as one character.
    for (std::size_t i = 0; i < text.size(); ++count) {
        i += std::max<std::size_t>(utf8Length(text, i), 1);
    }
    return count;
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string formatDate(int year, int month, int day) {
    return formatCivilDate({year, month, day});
}

bool validDate(const std::string& date) {
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!std::isdigit(static_cast<unsigned char>(date[i]))) return false;
    // The digit checks above guarantee that stoi gets digits only and cannot throw.
    const int year = std::stoi(date.substr(0, 4));
    const int month = std::stoi(date.substr(5, 2));
    const int day = std::stoi(date.substr(8, 2));
    if (month < 1 || month > 12 || day < 1) return false;
    static constexpr std::array<int, 12> kDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // February 29 depends on the year: 1900 is divisible by 100 but not by 400, so its February 29
    // is refused, while 2000 keeps it.
    if (month == 2 && day == 29) return leap;
    return day <= kDays[static_cast<std::size_t>(month - 1)];
}

// The day in the machine's local time zone, which names the daily copy in backupIfDue.
std::string localDate(std::int64_t now) {
    const auto t = static_cast<std::time_t>(now);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return formatDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::uint64_t processId() {
#ifdef _WIN32
    return static_cast<std::uint64_t>(_getpid());
#else
    return static_cast<std::uint64_t>(::getpid());
#endif
}

// Makes the file's bytes durable before it is given its final name.
bool flushToDisk(const std::string& path) {
#ifdef _WIN32
    (void)path;
    // On Windows nothing is flushed here, and true lets the copy go on.
    return true;
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // fsync on a read-only descriptor still flushes the file's data written through other
    // descriptors.
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#endif
}

// The order of this list is the index order that readFlight reads, 0 to 24; every SELECT of
// flights uses it.
constexpr std::string_view kFlightColumns =
    "id, date, takeoff, landing, takeoff_place, landing_place, launch, launches, glider_type, "
    "registration, pilot, second_pilot, as_second_pilot, track_km, max_altitude, recorder, "
    "verification, comment, corrected, scoring_start, scoring_end, olc_plus, weglide_free, "
    "scored_index, ground_s";

// Where a flight's contest scores stand (score_state).
constexpr std::int64_t kScoreDue = 0;
constexpr std::int64_t kScoreDone = 1;
constexpr std::int64_t kScoreNone = 2;  // no log to score
// What the scores depend on changed in an update: the scoring window, the
// glider. SQL over the stored row (left) and the update's values.
constexpr std::string_view kScoreInputsChanged =
    "(scoring_start IS NOT ?20 OR scoring_end IS NOT ?21 OR glider_type IS NOT ?8 OR "
    "registration IS NOT ?9)";
// The indexes a contest knows, with room on both sides.
constexpr double kMinContestIndex = 50;
// setContestIndex refuses any index outside 50 to 200, bounds included.
constexpr double kMaxContestIndex = 200;

// The order of this list is the index order that readFile reads, 0 to 8.
constexpr std::string_view kFileColumns =
    "id, flight_id, path, size, modified, sha256, recorder, verification, lost";

// A flight's time in SQL, as FlightEntry::flightSeconds() counts it.
constexpr std::string_view kSecondsSql =
    "(CASE WHEN landing > takeoff THEN MAX(landing - takeoff - ground_s, 0) ELSE 0 END)";

// SQL NULL (no score yet) becomes nullopt rather than 0.0.
std::optional<double> columnReal(const Statement& s, int column) {
    if (s.columnIsNull(column)) return std::nullopt;
    return s.columnDouble(column);
}

FlightEntry readFlight(const Statement& s) {
    FlightEntry e;
    e.id = s.columnInt64(0);
    e.date = s.columnText(1);
    e.takeoff = s.columnOptional(2);
    e.landing = s.columnOptional(3);
    e.takeoffPlace = s.columnText(4);
    e.landingPlace = s.columnText(5);
    // A launch name this program does not know reads as Unknown rather than failing the row.
    e.launch = parseLaunchMethod(s.columnText(6)).value_or(LaunchMethod::Unknown);
    e.launches = static_cast<int>(s.columnInt64(7));
    e.gliderType = s.columnText(8);
    e.registration = s.columnText(9);
    e.pilot = s.columnText(10);
    e.secondPilot = s.columnText(11);
    e.asSecondPilot = s.columnInt64(12) != 0;
    e.trackKm = s.columnDouble(13);
    if (const auto alt = s.columnOptional(14)) e.maxAltitude = static_cast<int>(*alt);
    e.recorder = s.columnText(15);
    e.verification = s.columnText(16);
    e.comment = s.columnText(17);
    // corrected is a bit set of the fields the pilot corrected by hand; refreshFlight keeps those
    // fields.
    e.corrected = static_cast<unsigned>(s.columnInt64(18));
    e.scoringStart = s.columnOptional(19);
    e.scoringEnd = s.columnOptional(20);
    e.olcPlusPoints = columnReal(s, 21);
    e.weglideFreePoints = columnReal(s, 22);
    e.scoredIndex = columnReal(s, 23);
    e.groundSeconds = s.columnInt64(24);
    return e;
}

LogbookFile readFile(const Statement& s) {
    LogbookFile f;
    f.id = s.columnInt64(0);
    f.flightId = s.columnInt64(1);
    f.path = s.columnText(2);
    f.size = s.columnInt64(3);
    f.modified = s.columnInt64(4);
    f.sha256 = s.columnText(5);
    f.recorder = s.columnText(6);
    f.verification = s.columnText(7);
    f.lost = s.columnInt64(8) != 0;
    return f;
}

// Binds ?1..?18 in the order of kFlightColumns after id, and the scoring
// window the pilot set as ?20 and ?21 (?19 is left to the statement).
void bindFlight(Statement& s, const FlightEntry& e) {
    // Results are not checked here: a statement that failed to prepare fails every bind and then
    // run(), which the caller reports.
    s.bindText(1, e.date);
    s.bindOptional(2, e.takeoff);
    s.bindOptional(3, e.landing);
    s.bindText(4, e.takeoffPlace);
    s.bindText(5, e.landingPlace);
    s.bindText(6, launchMethodName(e.launch));
    s.bindInt64(7, e.launches);
    s.bindText(8, e.gliderType);
    s.bindText(9, e.registration);
    s.bindText(10, e.pilot);
    s.bindText(11, e.secondPilot);
    s.bindInt64(12, e.asSecondPilot ? 1 : 0);
    s.bindDouble(13, e.trackKm);
    if (e.maxAltitude) {
        s.bindInt64(14, *e.maxAltitude);
    } else {
        s.bindNull(14);
    }
    s.bindText(15, e.recorder);
    s.bindText(16, e.verification);
    s.bindText(17, e.comment);
    s.bindInt64(18, static_cast<std::int64_t>(e.corrected));
    // ?19 is bound by each caller: it is score_state in addFlight and the row's id in
    // updateFlight.
    s.bindOptional(20, e.scoringStart);
    s.bindInt64(22, e.groundSeconds);
    s.bindOptional(21, e.scoringEnd);
}

bool validSha256(const std::string& hex) {
    // Lower-case hex only; checkedFile lowers the digest first, so upper-case input passes too.
    return hex.size() == 64 && std::all_of(hex.begin(), hex.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The file as stored: its path as given, names bounded, the digest in lower
// case.
LogbookFile checkedFile(const LogbookFile& file) {
    LogbookFile f = file;
    f.sha256 = lowerAscii(file.sha256);
    f.recorder = bounded(file.recorder, kNameLimit);
    f.verification = bounded(file.verification, kNameLimit);
    return f;
}

// The WHERE clause of a filter, from fixed pieces; the values are bound as
// ?1 (text pattern), ?2 and ?3 (the year's first day and the next year's),
// ?4 (glider).
// SQLite's LIKE ignores the case of ASCII letters only; a name such as
// "Öhler" is found by "öhler" through this fold of the letters of the
// Latin, Greek and Cyrillic alphabets.
std::uint32_t foldLetter(std::uint32_t c) {
    // Capitals map to their small letters 0x20 above them: Latin-1 À to Þ except ×, Greek Α to Ω
    // except 0x3A2 (which has no letter), and Cyrillic А to Я. Ö 0xD6 becomes ö 0xF6.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F)) {
        return c + 0x20;
    }
    // Cyrillic Ѐ to Џ lie 0x50 below their small letters, so Ё 0x401 becomes ё 0x451.
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    // Ÿ U+0178 is the capital of ÿ 0xFF and lies outside the Latin-1 run above.
    if (c == 0x178) return 0xFF;
    const bool evenUpper = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    // Latin Extended-A places each capital next to its small letter; in some runs the capital is
    // even (Ā 0x100, ā 0x101), in others odd (Ĺ 0x139, ĺ 0x13A).
    if ((evenUpper && c % 2 == 0) || (oddUpper && c % 2 == 1)) return c + 1;
    return c;
}

std::string foldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // ASCII bytes are lowered here, so this fold agrees with LIKE's own folding of ASCII.
        if (b < 0x80) {
            out += static_cast<char>(std::tolower(b));
            continue;
        }
        // Only two-byte sequences are decoded, since every letter foldLetter changes lies below
        // U+0800. Other bytes are copied unchanged, so the output has the same length as the
        // input.
        const bool twoBytes = (b & 0xE0) == 0xC0 && i + 1 < text.size() &&
                              (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80;
        if (!twoBytes) {
            out += text[i];
            continue;
        }
        const std::uint32_t c =
            ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
        const std::uint32_t f = foldLetter(c);  // stays within two bytes
        // "Ö", stored as C3 96, gives c 0xD6 and f 0xF6, which is written back as C3 B6.
        out += static_cast<char>(0xC0 | (f >> 6));
        out += static_cast<char>(0x80 | (f & 0x3F));
        ++i;
    }
    return out;
}

// The glider a contest index belongs to: its registration as gliders wear
// it, else its type in any case; "" for a flight that names neither.
std::string gliderKey(std::string_view type, std::string_view registration) {
    // The registration wins over the type: "D-1234" gives "R:D1234" whatever the type, and without
    // a registration the type "ASK 21" gives "T:ask 21". The prefixes keep a type and a
    // registration of the same spelling apart.
    const std::string key = registrationKey(registration);
    if (!key.empty()) return "R:" + key;
    if (type.empty()) return {};
    std::string out = "T:";
    out += foldCase(type);
    return out;
}

std::string_view sqlText(sqlite3_value* value) {
    const auto* text = sqlite3_value_text(value);
    if (!text) return {};
    return {reinterpret_cast<const char*>(text),
            static_cast<std::size_t>(sqlite3_value_bytes(value))};
}

void gliderKeySql(sqlite3_context* context, int, sqlite3_value** values) {
    // A NULL argument reads as empty text, so a flight with neither name gets the key "".
    const std::string key = gliderKey(sqlText(values[0]), sqlText(values[1]));
    // SQLITE_TRANSIENT copies the key, which is destroyed when this function returns.
    sqlite3_result_text64(context, key.data(), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void foldSql(sqlite3_context* context, int, sqlite3_value** values) {
    const auto* text = sqlite3_value_text(values[0]);
    if (!text) {
        // NULL folds to NULL, so a NULL column never matches LIKE.
        sqlite3_result_null(context);
        return;
    }
    const std::string folded =
        foldCase(std::string_view(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(sqlite3_value_bytes(values[0]))));
    sqlite3_result_text64(context, folded.data(), folded.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

bool hasNonAscii(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The WHERE clause of a filter, from fixed pieces; the values are bound as
// ?1 (text pattern), ?2 and ?3 (the year's first day and the next year's),
// ?4 (glider).
std::string whereSql(const FlightFilter& filter) {
    // WHERE 1 lets every condition start with AND, and an empty filter match every flight.
    std::string sql = " WHERE 1";
    if (!filter.text.empty()) {
        // Folded only where the text needs it: plain LIKE is quicker.
        const bool fold = hasNonAscii(filter.text);
        const char* columns[] = {"takeoff_place", "landing_place", "glider_type", "registration",
                                 "pilot",         "second_pilot",  "comment",     "recorder"};
        sql += " AND (";
        for (const char* column : columns) {
            if (column != columns[0]) sql += " OR ";
            // With the text "öh", each column is wrapped, as in vantor_fold(pilot) LIKE ?1.
            // vantor_fold exists only on a connection where addFunctions ran.
            sql += fold ? std::string("vantor_fold(") + column + ")" : std::string(column);
            // The escape character is a backslash, matching what bindFilter puts before %, _ and
            // backslash.
            sql += " LIKE ?1 ESCAPE '\\'";
        }
        sql += ")";
    }
    // Dates are YYYY-MM-DD text, so a half-open text range selects exactly one year.
    if (filter.year) sql += " AND date >= ?2 AND date < ?3";
    if (!filter.glider.empty()) {
        // The same ?4 is compared with either column, ignoring the case of ASCII letters.
        sql += " AND (glider_type = ?4 COLLATE NOCASE OR registration = ?4 COLLATE NOCASE)";
    }
    return sql;
}

void bindFilter(Statement& s, const FlightFilter& filter) {
    if (!filter.text.empty()) {
        std::string pattern = "%";
        // The pattern is folded under the same test that whereSql uses, so folded columns meet a
        // folded pattern.
        const std::string text = hasNonAscii(filter.text) ? foldCase(filter.text) : filter.text;
        for (char c : text) {
            // Wildcards in the typed text match literally: "50%" becomes the pattern "%50\%%".
            if (c == '%' || c == '_' || c == '\\') pattern += '\\';
            pattern += c;
        }
        pattern += '%';
        s.bindText(1, pattern);
    }
    if (filter.year) {
        // Year Y binds Y-01-01 and (Y+1)-01-01, written by formatDate.
        s.bindText(2, formatDate(*filter.year, 1, 1));
        s.bindText(3, formatDate(*filter.year + 1, 1, 1));
    }
    if (!filter.glider.empty()) s.bindText(4, filter.glider);
}

std::string orderSql(const FlightSort& sort) {
    const char* dir = sort.ascending ? " ASC" : " DESC";
    std::string key;
    switch (sort.column) {
        case FlightColumn::Date:
            // When sorting by date, the takeoff time breaks ties, then the order of entry.
            return std::string(" ORDER BY date") + dir + ", takeoff" + dir + ", id" + dir;
        case FlightColumn::Takeoff:
            key = "takeoff";
            break;
        case FlightColumn::Landing:
            key = "landing";
            break;
        case FlightColumn::FlightTime:
            // Flight time has no column; the order uses the same duration expression that totals
            // sums.
            key = kSecondsSql;
            break;
        case FlightColumn::TakeoffPlace:
            // Names sort ignoring the case of ASCII letters only.
            key = "takeoff_place COLLATE NOCASE";
            break;
        case FlightColumn::LandingPlace:
            key = "landing_place COLLATE NOCASE";
            break;
        case FlightColumn::Launch:
            key = "launch";
            break;
        case FlightColumn::GliderType:
            key = "glider_type COLLATE NOCASE";
            break;
        case FlightColumn::Registration:
            key = "registration COLLATE NOCASE";
            break;
        case FlightColumn::Pilot:
            key = "pilot COLLATE NOCASE";
            break;
        case FlightColumn::SecondPilot:
            key = "second_pilot COLLATE NOCASE";
            break;
        case FlightColumn::TrackKm:
            key = "track_km";
            break;
        case FlightColumn::MaxAltitude:
            key = "max_altitude";
            break;
        case FlightColumn::Recorder:
            key = "recorder COLLATE NOCASE";
            break;
        case FlightColumn::Verification:
            key = "verification";
            break;
        case FlightColumn::Comment:
            key = "comment COLLATE NOCASE";
            break;
        case FlightColumn::OlcPlus:
            key = "olc_plus";
            break;
        case FlightColumn::WeglideFree:
            key = "weglide_free";
            break;
    }
    // Equal keys in the order of their dates, then of their entry, so that
    // pages of one sort never skip or repeat a flight.
    return " ORDER BY " + key + dir + ", date" + dir + ", id" + dir;
}

}  // namespace

// Drops blanks, hyphens and tabs and raises ASCII letters, so "d-1234" and "D 1234" both give
// "D1234"; a text of separators only gives "".
std::string registrationKey(std::string_view registration) {
    std::string key;
    for (char c : registration) {
        if (c == ' ' || c == '-' || c == '\t') continue;
        key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return key;
}

std::int64_t FlightEntry::flightSeconds() const {
    // A missing time, or a landing not after takeoff, counts as zero.
    if (!takeoff || !landing || *landing <= *takeoff) return 0;
    // Takeoff 1000, landing 4600 and 600 s on the ground give 3000; 4000 s on the ground would
    // give 0, not a negative time.
    return std::max<std::int64_t>(*landing - *takeoff - groundSeconds, 0);
}

Logbook::Logbook() = default;
Logbook::~Logbook() = default;

void Logbook::close() {
    if (db_) db_->close();
    db_.reset();
    // readOnly_ is set only by open() for a newer file, so it goes with the connection.
    readOnly_ = false;
}

bool Logbook::isOpen() const {
    return db_ && db_->isOpen();
}
bool Logbook::isReadOnly() const {
    return readOnly_;
}

Database& Logbook::database() {
    // A Database is made on first use, so callers get one even before open(); it stays closed
    // until it is opened.
    if (!db_) db_ = std::make_unique<Database>();
    return *db_;
}

namespace {

enum class Kind { New, Sqlite, NotSqlite, Unreadable, NotAFile, Emptied };

// What lies at path, from its first bytes; SQLite is not asked yet, so
// nothing is written beside a file that is no database.
Kind inspect(const std::string& path, std::string& reason) {
    const fs::path file = pathFromUtf8(path);
    std::error_code ec;
    const auto status = fs::status(file, ec);
    // A path that does not exist is not an error: the logbook is then to be created.
    if (ec && ec != std::errc::no_such_file_or_directory) {
        reason = ec.message();
        return Kind::Unreadable;
    }
    if (!fs::exists(status)) return Kind::New;
    if (!fs::is_regular_file(status)) {
        reason = "it is not a file";
        return Kind::NotAFile;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        reason = "it cannot be read";
        return Kind::Unreadable;
    }
    std::array<char, 100> header{};
    // An SQLite header is 100 bytes, so a shorter file cannot be a database.
    in.read(header.data(), static_cast<std::streamsize>(header.size()));
    const auto got = in.gcount();
    if (got == 0) {
        // An interrupted creation leaves an empty file, and nothing beside
        // it; an empty file where a logbook was kept (its copies beside it,
        // its journal) is a logbook lost, never a new one.
        const auto backups = backupsBeside(path);
        const fs::path wal = pathFromUtf8(path + "-wal");
        // A -wal file holding data means a logbook was kept there, even when no copy lies beside
        // it.
        if (backups.empty() && !(fs::exists(wal, ec) && fs::file_size(wal, ec) > 0 && !ec)) {
            return Kind::New;
        }
        reason =
            "The logbook " + path + " is an empty file (0 bytes), though a logbook was kept there";
        for (const std::string& backup : backups) {
            // A copy that cannot be read is not named, so only a copy known to hold flights is
            // offered.
            if (backupHoldsFlights(backup).value_or(false)) {
                reason += "; its newest copy with flights is " + backup;
                break;
            }
        }
        reason += ". It is left as it is.";
        return Kind::Emptied;
    }
    // The first 16 bytes of every SQLite file, including the NUL.
    static constexpr std::string_view kMagic{"SQLite format 3\0", 16};
    if (got < static_cast<std::streamsize>(header.size()) ||
        std::string_view(header.data(), kMagic.size()) != kMagic) {
        return Kind::NotSqlite;
    }
    return Kind::Sqlite;
}

// Removes the -wal and -shm files a look into a damaged file made, where
// they were not there before and hold nothing.
void removeLeftovers(const std::string& path, bool walBefore, bool shmBefore) {
    std::error_code ec;
    const fs::path wal = pathFromUtf8(path + "-wal");
    const fs::path shm = pathFromUtf8(path + "-shm");
    // A -wal that is new and empty holds nothing, so it goes, together with a -shm that is new.
    if (!walBefore && fs::exists(wal, ec) && fs::file_size(wal, ec) == 0 && !ec) {
        fs::remove(wal, ec);
        if (!shmBefore) fs::remove(shm, ec);
    } else if (!shmBefore && !fs::exists(wal, ec)) {
        // Without any -wal, a new -shm is all that was left behind.
        fs::remove(shm, ec);
    }
}

}  // namespace

LogbookOpenResult Logbook::open(const std::string& path) {
    // Closing first means a failed open leaves no logbook open, never the previous one.
    close();
    path_ = path;
    lastError_.clear();
    LogbookOpenResult result;
    // Every failure ends here: the connection is closed, and the message is both returned and kept
    // as the last error.
    auto fail = [&](LogbookOpen status, std::string message) {
        close();
        result.status = status;
        result.message = std::move(message);
        lastError_ = result.message;
        return result;
    };
    const std::string damaged =
        "The logbook " + path + " is damaged or is not a logbook. It is left as it is.";
    if (path.empty()) return fail(LogbookOpen::Failed, "No logbook file was given.");

    std::string reason;
    const Kind kind = inspect(path, reason);
    if (kind == Kind::NotSqlite) return fail(LogbookOpen::Damaged, damaged);
    if (kind == Kind::Emptied) return fail(LogbookOpen::Damaged, reason);
    if (kind == Kind::Unreadable || kind == Kind::NotAFile) {
        return fail(LogbookOpen::Failed,
                    "The logbook " + path + " cannot be opened: " + reason + ".");
    }

    db_ = std::make_unique<Database>();
    bool created = kind == Kind::New;
    bool current = false;
    std::int64_t versionBefore = 0;
    if (kind == Kind::Sqlite) {
        // A first look without writing: is it a logbook, whole, and whose?
        std::error_code ec;
        // What existed before the first look decides which -wal and -shm files removeLeftovers may
        // delete.
        const bool walBefore = fs::exists(pathFromUtf8(path + "-wal"), ec);
        const bool shmBefore = fs::exists(pathFromUtf8(path + "-shm"), ec);
        // Opened read-only, so a file that proves foreign or damaged is not written.
        if (!db_->open(path, Database::Mode::ReadOnly)) {
            return fail(LogbookOpen::Failed,
                        "The logbook " + path + " cannot be opened: " + db_->errorMessage() + ".");
        }
        db_->setBusyTimeout(kBusyTimeoutMs);
        auto check = db_->prepare("PRAGMA quick_check");
        const auto checked = check.step();
        // quick_check returns the single row "ok" for a sound file; any other text, or no row,
        // means the file is not whole.
        const bool whole = checked == Statement::Step::Row && check.columnText(0) == "ok";
        // The check is finalized before the next queries run.
        check = Statement();
        const auto appId = db_->queryInt64("PRAGMA application_id");
        const auto version = db_->queryInt64("PRAGMA user_version");
        const auto tables = db_->queryInt64("SELECT count(*) FROM sqlite_master");
        if (!whole || !appId || !version || !tables) {
            // Damaged is what SQLite finds wrong in the file; a file it cannot
            // get at (busy, no -shm in a read-only folder) may be sound.
            const int code = db_->errorCode() & 0xFF;
            // Damage means quick_check returned text other than "ok", or a primary code of CORRUPT
            // or NOTADB; a busy or locked file is a clash with another program instead.
            const bool unsound = (checked == Statement::Step::Row && !whole) ||
                                 code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
            const std::string why = db_->errorMessage();
            db_->close();
            if (unsound) {
                removeLeftovers(path, walBefore, shmBefore);
                return fail(LogbookOpen::Damaged, damaged);
            }
            if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
                return fail(LogbookOpen::Failed,
                            "The logbook " + path + " is kept busy by another program.");
            }
            return fail(LogbookOpen::Failed,
                        "The logbook " + path + " cannot be opened: " + why + ".");
        }
        // A database with no application id, no version and no table is an empty one that SQLite
        // made, for example by an interrupted creation, and it becomes a logbook.
        if (*appId == 0 && *version == 0 && *tables == 0) {
            created = true;  // an empty database holds nothing to lose
        } else if (*appId != kLogbookApplicationId || *version < 0) {
            // Another program's database, or a version no program of ours writes.
            db_->close();
            removeLeftovers(path, walBefore, shmBefore);
            return fail(LogbookOpen::Damaged, damaged);
        } else if (*version > kSchemaVersion) {
            // A newer schema stays open read-only, as it is: readOnly_ makes writable() refuse
            // every change, and the functions are added so that filtering still works.
            readOnly_ = true;
            addFunctions();
            result.status = LogbookOpen::ReadOnlyNewer;
            result.message = "The logbook " + path +
                             " was written by a newer version of this program. It is shown as "
                             "it is and never changed.";
            return result;
        }
        // The first look is closed; the file is opened again below, for writing.
        db_->close();
        // current lets a logbook already at kSchemaVersion skip migrateLogbook.
        current = !created && *version == kSchemaVersion;
        versionBefore = *version;
        if (!created && *version < kSchemaVersion) {
            // A copy as it was, before any step changes it.
            const std::string backup = path + ".before-v" + std::to_string(kSchemaVersion) + ".bak";
            // Another program opening the file at this moment may be taking
            // the same steps: the copy waits for it like every other reader,
            // and a copy that finds the file moved on from the version seen
            // is dropped, so the other program's copy as it was stays.
            const bool reopened = db_->open(path, Database::Mode::ReadOnly);
            if (reopened) db_->setBusyTimeout(kBusyTimeoutMs);
            // The copy's name carries kSchemaVersion, and copyTo gets the version seen; if another
            // program migrated the file meanwhile, the copy is dropped and copyTo still returns
            // true.
            if (!reopened || !copyTo(backup, *version)) {
                // copyTo sets lastError_ when it fails; when reopening failed instead, lastError_
                // is still empty and the connection's message is used.
                const std::string why = lastError_.empty() ? db_->errorMessage() : lastError_;
                return fail(LogbookOpen::Failed, "The logbook " + path +
                                                     " was not brought up to date, as no copy "
                                                     "of it could be made first: " +
                                                     why);
            }
            db_->close();
            // Older migration copies beyond kBackupsKept are removed, but the newest one with
            // flights stays.
            pruneBackups(".before-v");
        }
    } else {
        std::error_code ec;
        const fs::path parent = pathFromUtf8(path).parent_path();
        // A missing folder is created; an empty parent means the current folder.
        if (!parent.empty()) fs::create_directories(parent, ec);
        if (ec) {
            return fail(LogbookOpen::Failed,
                        "The logbook " + path + " cannot be created: " + ec.message() + ".");
        }
    }

    // An existing file opens as ReadWrite, so a file removed since the look is not silently
    // recreated empty.
    if (!db_->open(path, created ? Database::Mode::ReadWriteCreate : Database::Mode::ReadWrite)) {
        return fail(LogbookOpen::Failed, "The logbook " + path + " cannot be " +
                                             (created ? "created" : "opened") + ": " +
                                             db_->errorMessage() + ".");
    }
    db_->setBusyTimeout(kBusyTimeoutMs);
    // SQLite opens a file it cannot write as read-only even when ReadWrite was asked for, so this
    // is checked here.
    if (db_->isReadOnly()) {
        return fail(LogbookOpen::Failed, "The logbook " + path +
                                             " cannot be written (the file or its folder is "
                                             "read-only).");
    }
    // SQLite leaves foreign keys off unless each connection turns them on.
    db_->exec("PRAGMA foreign_keys = ON");
    std::string error;
    // The tables go in before WAL mode, so that an interrupted creation
    // leaves an empty file or a whole logbook.
    if (!current && !migrateLogbook(*db_, kSchemaVersion, error)) {
        // migrateLogbook reports its reason in error.
        return fail(LogbookOpen::Failed, "The logbook " + path + " cannot be " +
                                             (created ? "created: " : "brought up to date: ") +
                                             error + ".");
    }
    // Two programs switching the same file at once can find each other
    // holding the lock the switch needs; SQLite then gives up at once
    // rather than wait, so the switch is tried again until the time is up.
    const auto mode = [&] {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
        for (;;) {
            auto s = db_->prepare("PRAGMA journal_mode = WAL");
            if (s.step() == Statement::Step::Row) return s.columnText(0);
            const int code = db_->errorCode() & 0xFF;
            if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) ||
                std::chrono::steady_clock::now() >= until) {
                return std::string();
            }
            s = Statement();
            // A short pause between tries; all tries together stay within kBusyTimeoutMs.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }();
    // Any mode but WAL fails the open, including the empty string after an error or the time-out.
    if (mode != "wal") {
        return fail(LogbookOpen::Failed,
                    "The logbook " + path + " cannot be opened: " + db_->errorMessage() + ".");
    }
    // Each commit on the disk before it is reported: an edit the pilot saw
    // kept survives a power cut too.
    db_->exec("PRAGMA synchronous = FULL");
    addFunctions();
    // Older programs named only the flights entered after the airfields.
    if (!created && versionBefore < 5) namePlacesAfterAirfields();
    // Created covers a new file, an empty one, and an empty SQLite database.
    result.status = created ? LogbookOpen::Created : LogbookOpen::Opened;
    return result;
}

void Logbook::addFunctions() {
    // DETERMINISTIC tells SQLite that equal arguments give equal results; INNOCUOUS allows the
    // functions where only side-effect-free ones may run. Functions belong to one connection, so
    // each open adds them again.
    sqlite3_create_function_v2(db_->handle(), "vantor_fold", 1,
                               SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               foldSql, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db_->handle(), "vantor_glider", 2,
                               SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               gliderKeySql, nullptr, nullptr, nullptr);
}

bool Logbook::writable() {
    if (!isOpen()) {
        lastError_ = "No logbook is open.";
        return false;
    }
    if (readOnly_) {
        lastError_ = "The logbook " + path_ +
                     " was written by a newer version of this program and is never changed.";
        return false;
    }
    return true;
}

bool Logbook::failed(const std::string& what) {
    // Always returns false, so a caller can return failed(...) directly.
    lastError_ = what + ": " + (db_ ? db_->errorMessage() : std::string("no logbook"));
    return false;
}

// ---- Flights ----

std::optional<FlightEntry> Logbook::checked(const FlightEntry& entry) {
    FlightEntry e = entry;
    // A flight without a date takes the UTC date of its takeoff.
    if (e.date.empty() && e.takeoff) e.date = utcDateText(*e.takeoff);
    if (!validDate(e.date)) {
        lastError_ = "A flight needs a date (YYYY-MM-DD); \"" + bounded(e.date, 40) + "\" is none.";
        return std::nullopt;
    }
    if (e.launches < 0) {
        lastError_ = "The number of launches cannot be below zero.";
        return std::nullopt;
    }
    // What the pilot typed is kept whole or refused, never cut: a limit in
    // characters, and room in bytes for the widest of them.
    const struct {
        const char* name;
        std::string FlightEntry::*field;
        std::size_t limit;
    } typed[] = {
        {"takeoff place", &FlightEntry::takeoffPlace, kLogbookNameLimit},
        {"landing place", &FlightEntry::landingPlace, kLogbookNameLimit},
        {"glider type", &FlightEntry::gliderType, kLogbookNameLimit},
        {"registration", &FlightEntry::registration, kLogbookNameLimit},
        {"pilot", &FlightEntry::pilot, kLogbookNameLimit},
        {"second pilot", &FlightEntry::secondPilot, kLogbookNameLimit},
        {"comment", &FlightEntry::comment, kLogbookCommentLimit},
    };
    for (const auto& t : typed) {
        // Member pointers let one loop check each typed field of the copy e.
        std::string& text = e.*t.field;
        const std::size_t characters = utf8Characters(text);
        // Characters are counted, not bytes: with a limit of L, L + 1 characters are refused
        // however few bytes they take.
        if (characters > t.limit) {
            lastError_ = "The " + std::string(t.name) + " is " + std::to_string(characters) +
                         " characters long; it can be " + std::to_string(t.limit) +
                         " at most. Nothing was changed.";
            return std::nullopt;
        }
        // UTF-8 takes at most 4 bytes per character, and a stray byte becomes the 3-byte U+FFFD,
        // so a text within its character limit is never cut. Only the comment keeps line breaks
        // and tabs.
        text = bounded(text, 4 * t.limit, t.field == &FlightEntry::comment);
    }
    e.recorder = bounded(e.recorder, kNameLimit);
    e.verification = bounded(e.verification, kNameLimit);
    // A NaN, infinite or negative distance is stored as 0.
    if (!std::isfinite(e.trackKm) || e.trackKm < 0) e.trackKm = 0;
    if (e.recorder.empty() && !e.files.empty()) {
        // A flight without recorder text takes the text of its first file.
        e.recorder = bounded(e.files.front().recorder, kNameLimit);
        e.verification = bounded(e.files.front().verification, kNameLimit);
    }
    return e;
}

bool Logbook::insertFile(std::int64_t flightId, const LogbookFile& file) {
    const LogbookFile f = checkedFile(file);
    // A path is only refused, never bounded, because it must find the file again.
    if (f.path.empty() || f.path.size() > kPathLimit) {
        lastError_ = "A file's path is empty or too long to be kept.";
        return false;
    }
    if (!validSha256(f.sha256)) {
        lastError_ = "The file " + f.path + " has no valid SHA-256.";
        return false;
    }
    auto s = db_->prepare(
        "INSERT INTO files (flight_id, path, size, modified, sha256, recorder, verification) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    s.bindInt64(1, flightId);
    s.bindText(2, f.path);
    s.bindInt64(3, f.size);
    s.bindInt64(4, f.modified);
    s.bindText(5, f.sha256);
    s.bindText(6, f.recorder);
    s.bindText(7, f.verification);
    if (!s.run()) return failed("The file " + f.path + " was not added");
    return true;
}

std::optional<std::int64_t> Logbook::addFlight(const FlightEntry& entry) {
    if (!writable()) return std::nullopt;
    const auto e = checked(entry);
    if (!e) return std::nullopt;
    // The flight and its file rows go in one transaction: any return below before commit lets tx
    // roll all of them back.
    Transaction tx(*db_);
    if (!tx.started()) {
        failed("The flight was not added");
        return std::nullopt;
    }
    auto s = db_->prepare(
        "INSERT INTO flights (date, takeoff, landing, takeoff_place, landing_place, launch, "
        "launches, glider_type, registration, pilot, second_pilot, as_second_pilot, track_km, "
        "max_altitude, recorder, verification, comment, corrected, scoring_start, scoring_end, "
        "score_state, ground_s) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
        "?14, ?15, ?16, ?17, ?18, ?20, ?21, ?19, ?22)");
    // The INSERT reads ?19 as score_state and ?20, ?21 as the scoring window, so bindFlight serves
    // it as it does the UPDATE.
    bindFlight(s, *e);
    // A flight typed in without a log has nothing to score.
    s.bindInt64(19, e->files.empty() ? kScoreNone : kScoreDue);
    if (!s.run()) {
        failed("The flight was not added");
        return std::nullopt;
    }
    // The new row's id is read before the file inserts change it.
    const std::int64_t id = db_->lastInsertId();
    for (const LogbookFile& file : e->files) {
        // insertFile has already set lastError_.
        if (!insertFile(id, file)) return std::nullopt;
    }
    if (!tx.commit()) {
        failed("The flight was not added");
        return std::nullopt;
    }
    return id;
}

bool Logbook::updateFlight(const FlightEntry& entry) {
    if (!writable()) return false;
    const auto e = checked(entry);
    if (!e) return false;
    // score_generation rises by the truth value, 0 or 1, of kScoreInputsChanged. IS NOT compares
    // NULLs as values, so a window going from none to one set counts as a change. A flight with no
    // log (state 2) stays unscorable.
    auto s = db_->prepare(
        "UPDATE flights SET date = ?1, takeoff = ?2, landing = ?3, takeoff_place = ?4, "
        "landing_place = ?5, launch = ?6, launches = ?7, glider_type = ?8, registration = ?9, "
        "pilot = ?10, second_pilot = ?11, as_second_pilot = ?12, track_km = ?13, "
        "max_altitude = ?14, recorder = ?15, verification = ?16, comment = ?17, corrected = ?18, "
        // A new scoring window or another glider (another index) makes the
        // scores due; the right side reads the row as it was.
        "score_generation = score_generation + " +
        std::string(kScoreInputsChanged) + ", score_state = CASE WHEN " +
        std::string(kScoreInputsChanged) +
        " AND score_state <> 2 THEN 0 ELSE score_state END, scoring_start = ?20, "
        "scoring_end = ?21, ground_s = ?22 WHERE id = ?19");
    bindFlight(s, *e);
    // Here ?19 is the flight's id, bound after bindFlight left it free.
    s.bindInt64(19, e->id);
    if (!s.run()) return failed("The flight was not changed");
    // No row changed means that no flight has this id.
    if (db_->changes() == 0) {
        lastError_ = "There is no flight " + std::to_string(e->id) + " in the logbook.";
        return false;
    }
    return true;
}

bool Logbook::refreshFlight(const FlightEntry& detected) {
    if (!writable()) return false;
    // The read, the update and the due marking run in one transaction; updateFlight's statements
    // join it on the same connection.
    Transaction tx(*db_);
    if (!tx.started()) return failed("The flight was not read again");
    // flight() clears lastError_, so after nullopt a non-empty message means a failed read, and an
    // empty one means no such row.
    const auto stored = flight(detected.id);
    if (!stored) {
        if (lastError_.empty())
            lastError_ = "There is no flight " + std::to_string(detected.id) + " in the logbook.";
        return false;
    }
    FlightEntry e = detected;
    e.corrected = stored->corrected;
    const unsigned c = stored->corrected;
    // Each bit set in corrected keeps the stored value of that field over the detected one.
    auto keep = [c](unsigned bit, auto& field, const auto& storedValue) {
        if (c & bit) field = storedValue;
    };
    keep(kFieldDate, e.date, stored->date);
    keep(kFieldTakeoff, e.takeoff, stored->takeoff);
    keep(kFieldLanding, e.landing, stored->landing);
    keep(kFieldTakeoffPlace, e.takeoffPlace, stored->takeoffPlace);
    keep(kFieldLandingPlace, e.landingPlace, stored->landingPlace);
    keep(kFieldLaunch, e.launch, stored->launch);
    keep(kFieldGliderType, e.gliderType, stored->gliderType);
    keep(kFieldRegistration, e.registration, stored->registration);
    keep(kFieldPilot, e.pilot, stored->pilot);
    keep(kFieldSecondPilot, e.secondPilot, stored->secondPilot);
    keep(kFieldComment, e.comment, stored->comment);
    keep(kFieldRole, e.asSecondPilot, stored->asSecondPilot);
    keep(kFieldLaunches, e.launches, stored->launches);
    // A file's reading has no comment of its own: the pilot's stays.
    if (detected.comment.empty()) e.comment = stored->comment;
    // Nor a scoring window: the pilot's stays.
    e.scoringStart = stored->scoringStart;
    e.scoringEnd = stored->scoringEnd;
    if (!updateFlight(e)) return false;
    // A newer program may score the log better.
    auto due = db_->prepare(
        "UPDATE flights SET score_state = 0, score_generation = "
        "score_generation + 1 WHERE id = ?1 AND score_state = 1");
    // Only a flight already scored (state 1) is made due. If updateFlight has just made it due,
    // this matches nothing, and the generation rises only once.
    due.bindInt64(1, e.id);
    if (!due.run()) return failed("The flight was not read again");
    if (!tx.commit()) return failed("The flight was not read again");
    return true;
}

bool Logbook::removeFlight(std::int64_t id) {
    if (!writable()) return false;
    Transaction tx(*db_);
    if (!tx.started()) return failed("The flight was not removed");
    // The file records go with it (and only they: the files stay on disk).
    auto files = db_->prepare("DELETE FROM files WHERE flight_id = ?1");
    // File rows are deleted before their flight, because foreign keys are on.
    files.bindInt64(1, id);
    auto s = db_->prepare("DELETE FROM flights WHERE id = ?1");
    s.bindInt64(1, id);
    if (!files.run() || !s.run()) return failed("The flight was not removed");
    // changes() counts the last statement, the flight delete; when no such flight exists,
    // returning here lets tx undo the file delete too.
    if (db_->changes() == 0) {
        lastError_ = "There is no flight " + std::to_string(id) + " in the logbook.";
        return false;
    }
    if (!tx.commit()) return failed("The flight was not removed");
    return true;
}

std::vector<LogbookFile> Logbook::filesOf(std::int64_t flightId) {
    std::vector<LogbookFile> files;
    auto s = db_->prepare(std::string("SELECT ") + std::string(kFileColumns) +
                          " FROM files WHERE flight_id = ?1 ORDER BY id");
    s.bindInt64(1, flightId);
    while (s.step() == Statement::Step::Row) files.push_back(readFile(s));
    return files;
}

std::optional<FlightEntry> Logbook::flight(std::int64_t id) {
    // Cleared so callers can tell a missing flight (no error text) from a failed read.
    lastError_.clear();
    if (!isOpen()) {
        lastError_ = "No logbook is open.";
        return std::nullopt;
    }
    auto s = db_->prepare(std::string("SELECT ") + std::string(kFlightColumns) +
                          " FROM flights WHERE id = ?1");
    s.bindInt64(1, id);
    const auto step = s.step();
    if (step == Statement::Step::Error) {
        failed("The flight was not read");
        return std::nullopt;
    }
    if (step != Statement::Step::Row) return std::nullopt;
    FlightEntry e = readFlight(s);
    e.files = filesOf(id);
    return e;
}

std::vector<FlightEntry> Logbook::flights(const FlightFilter& filter, const FlightSort& sort,
                                          std::int64_t offset, std::int64_t limit) {
    std::vector<FlightEntry> out;
    if (!isOpen()) {
        lastError_ = "No logbook is open.";
        return out;
    }
    // The filter binds ?1 to ?4, and LIMIT and OFFSET take ?5 and ?6.
    auto s = db_->prepare(std::string("SELECT ") + std::string(kFlightColumns) + " FROM flights" +
                          whereSql(filter) + orderSql(sort) + " LIMIT ?5 OFFSET ?6");
    bindFilter(s, filter);
    // SQLite reads LIMIT -1 as no limit, so any negative limit returns every row.
    s.bindInt64(5, limit < 0 ? -1 : limit);
    // A negative offset starts from the first row.
    s.bindInt64(6, std::max<std::int64_t>(offset, 0));
    // One files statement serves every flight; it is reset and bound again for each row.
    auto files = db_->prepare(std::string("SELECT ") + std::string(kFileColumns) +
                              " FROM files WHERE flight_id = ?1 ORDER BY id");
    Statement::Step step;
    while ((step = s.step()) == Statement::Step::Row) {
        FlightEntry e = readFlight(s);
        files.reset();
        files.bindInt64(1, e.id);
        while (files.step() == Statement::Step::Row) e.files.push_back(readFile(files));
        out.push_back(std::move(e));
    }
    if (step == Statement::Step::Error) failed("The flights were not read");
    return out;
}

std::int64_t Logbook::countFlights(const FlightFilter& filter) {
    if (!isOpen()) return 0;
    auto s = db_->prepare("SELECT count(*) FROM flights" + whereSql(filter));
    bindFilter(s, filter);
    if (s.step() != Statement::Step::Row) {
        failed("The flights were not counted");
        return 0;
    }
    return s.columnInt64(0);
}

LogbookTotals Logbook::totals(const FlightFilter& filter, std::int64_t now) {
    LogbookTotals t;
    if (!isOpen()) return t;
    // Currency counts from the same day two years before today (UTC); dates
    // compare as text.
    const CivilDate today = civilFromDays(floorDiv(now, 86400));
    const std::string cutoff = formatDate(today.year - 2, today.month, today.day);

    // One pass over the filtered flights feeds every group.
    auto s = db_->prepare("SELECT date, launches, " + std::string(kSecondsSql) +
                          ", as_second_pilot, glider_type, registration FROM flights" +
                          whereSql(filter));
    bindFilter(s, filter);
    struct Group {
        TotalsRow row;
        bool named = false;
    };
    std::map<std::string, Group> years, months, types, registrations;
    auto count = [](TotalsRow& row, std::int64_t launches, std::int64_t seconds) {
        ++row.flights;
        row.launches += launches;
        row.flightSeconds += seconds;
    };
    // A glider is one however its name is spelled; the first spelling in
    // sort order names it.
    auto countIn = [&](std::map<std::string, Group>& groups, const std::string& key,
                       const std::string& name, std::int64_t launches, std::int64_t seconds) {
        Group& g = groups[key];
        // A group is named by its smallest spelling in byte order: "LS4" and "ls4" share the key
        // "ls4" and the group is named "LS4".
        if (!g.named || name < g.row.group) g.row.group = name;
        g.named = true;
        count(g.row, launches, seconds);
    };
    Statement::Step step;
    while ((step = s.step()) == Statement::Step::Row) {
        const std::string date = s.columnText(0);
        const std::int64_t launches = s.columnInt64(1);
        const std::int64_t seconds = s.columnInt64(2);
        count(t.all, launches, seconds);
        // Each flight counts once, either as second pilot or as pilot in command.
        count(s.columnInt64(3) ? t.asSecondPilot : t.asPilotInCommand, launches, seconds);
        if (date >= cutoff) count(t.last24Months, launches, seconds);
        // Year and month groups are keyed by the date's first 4 and 7 characters.
        countIn(years, date.substr(0, 4), date.substr(0, 4), launches, seconds);
        countIn(months, date.substr(0, 7), date.substr(0, 7), launches, seconds);
        const std::string type = s.columnText(4);
        if (!type.empty()) countIn(types, lowerAscii(type), type, launches, seconds);
        const std::string registration = s.columnText(5);
        const std::string key = registrationKey(registration);
        // Registrations are grouped by registrationKey, so "D-1234" and "D1234" are one glider.
        if (!key.empty()) countIn(registrations, key, registration, launches, seconds);
    }
    if (step == Statement::Step::Error) {
        failed("The totals were not counted");
        // A read error discards the partial totals.
        return LogbookTotals{};
    }
    auto rows = [](const std::map<std::string, Group>& groups, std::vector<TotalsRow>& out) {
        for (const auto& [key, g] : groups) out.push_back(g.row);
    };
    // Each year's best flights, as the contests add them up.
    auto season = db_->prepare(
        "SELECT year, column, sum(points), count(*) FROM (SELECT substr(date, 1, 4) AS year, "
        "'o' AS column, olc_plus AS points, row_number() OVER (PARTITION BY substr(date, 1, 4) "
        "ORDER BY olc_plus DESC) AS rank FROM flights" +
        whereSql(filter) +
        " AND olc_plus IS NOT NULL UNION ALL SELECT substr(date, 1, 4), 'w', weglide_free, "
        "row_number() OVER (PARTITION BY substr(date, 1, 4) ORDER BY weglide_free DESC) FROM "
        "flights" +
        whereSql(filter) +
        " AND weglide_free IS NOT NULL) WHERE rank <= ?7 GROUP BY year, column ORDER BY year");
    // Both halves repeat the filter's SQL and share its ?1 to ?4 bindings. row_number ranks each
    // year's flights by points, and rank <= ?7 keeps only the best kSeasonFlights per year and
    // contest before summing.
    bindFilter(season, filter);
    season.bindInt64(7, kSeasonFlights);
    while ((step = season.step()) == Statement::Step::Row) {
        const std::string year = season.columnText(0);
        // A date too short for a four-digit year is skipped.
        if (year.size() != 4 || !std::all_of(year.begin(), year.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c));
            })) {
            continue;
        }
        // Rows arrive ordered by year, so a year's two contest rows are adjacent and merge into
        // one SeasonScore.
        if (t.seasons.empty() || t.seasons.back().year != std::stoi(year)) {
            t.seasons.push_back(SeasonScore{});
            t.seasons.back().year = std::stoi(year);
        }
        SeasonScore& row = t.seasons.back();
        if (season.columnText(1) == "o") {
            row.olcPlus = season.columnDouble(2);
            row.olcPlusFlights = static_cast<int>(season.columnInt64(3));
        } else {
            row.weglideFree = season.columnDouble(2);
            row.weglideFreeFlights = static_cast<int>(season.columnInt64(3));
        }
    }
    if (step == Statement::Step::Error) {
        failed("The season's scores were not counted");
        return LogbookTotals{};
    }
    rows(years, t.byYear);
    rows(months, t.byMonth);
    rows(types, t.byGliderType);
    rows(registrations, t.byRegistration);
    return t;
}

std::vector<int> Logbook::years() {
    std::vector<int> out;
    if (!isOpen()) return out;
    // Newest year first; prefixes that are not four digits are dropped below.
    auto s = db_->prepare(
        "SELECT DISTINCT substr(date, 1, 4) FROM flights WHERE date <> '' ORDER BY 1 DESC");
    while (s.step() == Statement::Step::Row) {
        const std::string y = s.columnText(0);
        if (y.size() == 4 && std::all_of(y.begin(), y.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c));
            })) {
            out.push_back(std::stoi(y));
        }
    }
    return out;
}

std::vector<std::string> Logbook::gliders() {
    std::vector<std::string> out;
    if (!isOpen()) return out;
    // Types and registrations form one list, and names that differ only in ASCII case appear once.
    auto s = db_->prepare(
        "SELECT name FROM (SELECT glider_type AS name FROM flights UNION SELECT registration "
        "FROM flights) WHERE name <> '' GROUP BY name COLLATE NOCASE ORDER BY name COLLATE "
        "NOCASE");
    while (s.step() == Statement::Step::Row) out.push_back(s.columnText(0));
    return out;
}

// ---- Files ----

std::optional<LogbookFile> Logbook::fileWhere(const char* column, const std::string& value) {
    if (!isOpen()) return std::nullopt;
    // column is pasted into the SQL text, so callers pass a fixed column name; the oldest matching
    // record is returned.
    auto s = db_->prepare(std::string("SELECT ") + std::string(kFileColumns) +
                          " FROM files WHERE " + column + " = ?1 ORDER BY id LIMIT 1");
    s.bindText(1, value);
    if (s.step() != Statement::Step::Row) return std::nullopt;
    return readFile(s);
}

std::optional<LogbookFile> Logbook::fileWithSha256(const std::string& sha256) {
    // Digests are stored in lower case, so the query is lowered to match them.
    return fileWhere("sha256", lowerAscii(sha256));
}

std::optional<LogbookFile> Logbook::fileAtPath(const std::string& path) {
    if (!isOpen()) return std::nullopt;
    // The newest record for this path that is not marked lost.
    auto s = db_->prepare(std::string("SELECT ") + std::string(kFileColumns) +
                          " FROM files WHERE path = ?1 AND lost = 0 ORDER BY id DESC LIMIT 1");
    s.bindText(1, path);
    if (s.step() != Statement::Step::Row) return std::nullopt;
    return readFile(s);
}

bool Logbook::markFileLost(std::int64_t fileId) {
    if (!writable()) return false;
    auto s = db_->prepare("UPDATE files SET lost = 1 WHERE id = ?1");
    s.bindInt64(1, fileId);
    if (!s.run()) return failed("The file's entry was not marked");
    return true;
}

bool Logbook::updateFile(const LogbookFile& file) {
    if (!writable()) return false;
    const LogbookFile f = checkedFile(file);
    if (f.path.empty() || f.path.size() > kPathLimit) {
        lastError_ = "A file's path is empty or too long to be kept.";
        return false;
    }
    // Updating a file clears its lost mark; its digest and recorder stay as they are.
    auto s = db_->prepare(
        "UPDATE files SET path = ?1, size = ?2, modified = ?3, lost = 0 WHERE id = ?4");
    s.bindText(1, f.path);
    s.bindInt64(2, f.size);
    s.bindInt64(3, f.modified);
    s.bindInt64(4, f.id);
    if (!s.run()) return failed("The file " + f.path + " was not updated");
    if (db_->changes() == 0) {
        lastError_ = "The file " + f.path + " is not in the logbook.";
        return false;
    }
    return true;
}

bool Logbook::addFileToFlight(std::int64_t flightId, const LogbookFile& file) {
    if (!writable()) return false;
    if (!insertFile(flightId, file)) return false;
    // A flight typed in without a log can be scored once it has one.
    auto s = db_->prepare(
        "UPDATE flights SET score_state = 0, score_generation = "
        "score_generation + 1 WHERE id = ?1 AND score_state = 2");
    // Only state 2 moves, with a generation bump, so a flight that is due or scored is left alone.
    s.bindInt64(1, flightId);
    if (!s.run()) return failed("The flight's scores were not made due");
    return true;
}

// ---- Contest scores ----

std::optional<double> Logbook::contestIndex(const std::string& gliderType,
                                            const std::string& registration) {
    if (!isOpen()) return std::nullopt;
    // The same key form that setContestIndex stores and that vantor_glider computes for flights.
    const std::string key = gliderKey(gliderType, registration);
    if (key.empty()) return std::nullopt;
    auto s = db_->prepare("SELECT contest_index FROM contest_indexes WHERE glider = ?1");
    s.bindText(1, key);
    if (s.step() != Statement::Step::Row) return std::nullopt;
    return s.columnDouble(0);
}

bool Logbook::setContestIndex(const std::string& gliderType, const std::string& registration,
                              double index) {
    if (!writable()) return false;
    if (!std::isfinite(index) || index < kMinContestIndex || index > kMaxContestIndex) {
        lastError_ = "A contest index lies between 50 and 200.";
        return false;
    }
    const std::string key =
        gliderKey(bounded(gliderType, kNameLimit), bounded(registration, kNameLimit));
    if (key.empty()) {
        lastError_ = "A contest index needs the glider's type or registration.";
        return false;
    }
    Transaction tx(*db_);
    if (!tx.started()) return failed("The index was not kept");
    // An upsert: a glider that already has an index gets the new one.
    auto s = db_->prepare(
        "INSERT INTO contest_indexes (glider, contest_index) VALUES (?1, ?2) "
        "ON CONFLICT (glider) DO UPDATE SET contest_index = excluded.contest_index");
    s.bindText(1, key);
    s.bindDouble(2, index);
    // Flights of this glider that were scored with another index, or never scored, become due;
    // unscorable flights stay as they are.
    auto due = db_->prepare(
        "UPDATE flights SET score_state = 0, score_generation = score_generation + 1 "
        "WHERE score_state <> 2 AND vantor_glider(glider_type, registration) = ?1 AND "
        "(scored_index IS NULL OR scored_index <> ?2)");
    due.bindText(1, key);
    due.bindDouble(2, index);
    // Both statements commit together or not at all, since tx rolls back on any return before
    // commit.
    if (!s.run() || !due.run() || !tx.commit()) return failed("The index was not kept");
    return true;
}

std::vector<FlightScores> Logbook::scoresOf(const std::vector<std::int64_t>& ids) {
    lastError_.clear();
    std::vector<FlightScores> found;
    if (!isOpen()) {
        lastError_ = "No logbook is open.";
        return found;
    }
    auto s = db_->prepare("SELECT olc_plus, weglide_free, scored_index FROM flights WHERE id = ?1");
    // One statement is reset and bound again for each id; an id with no flight is left out of the
    // result.
    for (const std::int64_t id : ids) {
        s.reset();
        s.bindInt64(1, id);
        const auto step = s.step();
        if (step == Statement::Step::Error) {
            failed("The scores were not read");
            // A read error returns nothing rather than a partial list.
            return {};
        }
        if (step == Statement::Step::Row)
            found.push_back({id, columnReal(s, 0), columnReal(s, 1), columnReal(s, 2)});
    }
    return found;
}

std::int64_t Logbook::countDueScores() {
    if (!isOpen()) return 0;
    return db_->queryInt64("SELECT count(*) FROM flights WHERE score_state = 0").value_or(0);
}

std::vector<ScoreTask> Logbook::dueScores(std::size_t limit) {
    std::vector<ScoreTask> out;
    if (!isOpen()) return out;
    // Newest flights come first. Each task carries the generation seen, the first file not marked
    // lost (empty text when there is none), and the glider's contest index when one was set.
    auto s = db_->prepare(
        "SELECT f.id, f.score_generation, (SELECT path FROM files WHERE flight_id = f.id AND "
        "lost = 0 ORDER BY id LIMIT 1), f.scoring_start, f.scoring_end, (SELECT contest_index FROM "
        "contest_indexes WHERE glider = vantor_glider(f.glider_type, f.registration)) FROM "
        "flights f WHERE f.score_state = 0 ORDER BY f.date DESC, f.takeoff DESC, f.id DESC "
        "LIMIT ?1");
    // SQLite integers are signed 64-bit, so a size_t limit is capped at INT64_MAX.
    s.bindInt64(1, static_cast<std::int64_t>(std::min<std::size_t>(limit, INT64_MAX)));
    Statement::Step step;
    while ((step = s.step()) == Statement::Step::Row) {
        ScoreTask t;
        t.id = s.columnInt64(0);
        t.generation = s.columnInt64(1);
        t.path = s.columnText(2);
        t.scoringStart = s.columnOptional(3);
        t.scoringEnd = s.columnOptional(4);
        // With no index set, t.index keeps the value that ScoreTask gives it.
        if (!s.columnIsNull(5)) t.index = s.columnDouble(5);
        out.push_back(std::move(t));
    }
    if (step == Statement::Step::Error) failed("The flights to score were not read");
    return out;
}

bool Logbook::setScores(const ScoreTask& task, std::optional<double> olcPlus,
                        std::optional<double> weglideFree, bool scorable) {
    if (!writable()) return false;
    // The generation and state 0 in the WHERE clause make this a check: a flight changed or scored
    // since dueScores read it matches no row.
    auto s = db_->prepare(
        "UPDATE flights SET olc_plus = ?1, weglide_free = ?2, scored_index = ?3, score_state = ?4 "
        "WHERE id = ?5 AND score_generation = ?6 AND score_state = 0");
    auto bindPoints = [&s](int index, std::optional<double> points) {
        // Points that are not finite are stored as NULL.
        if (points && std::isfinite(*points)) {
            s.bindDouble(index, *points);
        } else {
            s.bindNull(index);
        }
    };
    bindPoints(1, scorable ? olcPlus : std::nullopt);
    bindPoints(2, scorable ? weglideFree : std::nullopt);
    // An unscorable flight gets no points and state 2, which takes it off the due list.
    if (scorable) {
        s.bindDouble(3, task.index);
    } else {
        s.bindNull(3);
    }
    s.bindInt64(4, scorable ? kScoreDone : kScoreNone);
    s.bindInt64(5, task.id);
    s.bindInt64(6, task.generation);
    if (!s.run()) return failed("The flight's scores were not kept");
    if (db_->changes() == 0) {
        lastError_ = "The flight changed while it was scored; it is scored again.";
        return false;
    }
    return true;
}

// ---- Transactions ----

bool Logbook::begin() {
    if (!writable()) return false;
    // While a batch is open, each Transaction inside it becomes a savepoint.
    if (db_->inTransaction()) {
        lastError_ = "A batch of changes is already open.";
        return false;
    }
    if (!db_->exec("BEGIN IMMEDIATE")) return failed("The logbook cannot be changed now");
    return true;
}

bool Logbook::commit() {
    if (!isOpen() || !db_->inTransaction()) {
        lastError_ = "No batch of changes is open.";
        return false;
    }
    if (!db_->exec("COMMIT")) {
        failed("The changes were not kept");
        // A failed COMMIT can leave the transaction open; it is rolled back so the connection can
        // be used again.
        if (db_->inTransaction()) db_->exec("ROLLBACK");
        return false;
    }
    return true;
}

void Logbook::rollback() {
    if (isOpen() && db_->inTransaction()) db_->exec("ROLLBACK");
}

// ---- Airfields ----

bool Logbook::setAirfields(const std::vector<Airfield>& airfields) {
    if (!writable()) return false;
    Transaction tx(*db_);
    // The whole list is replaced: every stored airfield is deleted before the new ones go in.
    if (!tx.started() || !db_->exec("DELETE FROM airfields")) {
        return failed("The airfields were not stored");
    }
    auto s = db_->prepare("INSERT INTO airfields (name, latitude, longitude) VALUES (?1, ?2, ?3)");
    for (const Airfield& a : airfields) {
        if (!std::isfinite(a.latitude) || !std::isfinite(a.longitude) ||
            std::fabs(a.latitude) > 90 || std::fabs(a.longitude) > 180) {
            continue;  // no place on earth names nothing
        }
        // reset also clears the previous airfield's bindings.
        s.reset();
        s.bindText(1, bounded(a.name, kNameLimit));
        s.bindDouble(2, a.latitude);
        s.bindDouble(3, a.longitude);
        if (!s.run()) return failed("The airfields were not stored");
    }
    // namePlacesAfterAirfields runs inside the same transaction, so the new airfields and the
    // place names they give commit together.
    if (!namePlacesAfterAirfields() || !tx.commit()) return failed("The airfields were not stored");
    return true;
}

std::vector<Airfield> Logbook::airfields() {
    std::vector<Airfield> out;
    if (!isOpen()) return out;
    auto s = db_->prepare("SELECT name, latitude, longitude FROM airfields ORDER BY id");
    while (s.step() == Statement::Step::Row) {
        out.push_back({s.columnText(0), s.columnDouble(1), s.columnDouble(2)});
    }
    return out;
}

// ---- Backups ----

bool Logbook::copyTo(const std::string& target, std::int64_t onlyOfVersion) {
    static std::atomic<unsigned> serial{0};
    // Temporaries left over from earlier copies to this target are removed first.
    removeStaleTemporaries(target, ".tmp");
    // The process id and a per-process counter make the name unique: process 4242's first copy to
    // X.bak is X.bak.~4242-0.tmp.
    const std::string temporary =
        target + ".~" + std::to_string(processId()) + "-" + std::to_string(serial++) + ".tmp";
    // A consistent copy of what is committed, written under a name of its
    // own and given the backup's name only when whole.
    auto s = db_->prepare("VACUUM INTO ?1");
    // VACUUM INTO writes a new database file from the committed state and leaves the open one as
    // it is.
    s.bindText(1, temporary);
    const fs::path temporaryFile = pathFromUtf8(temporary);
    std::error_code ec;
    if (!s.run()) {
        lastError_ = "The copy " + target + " was not made: " + db_->errorMessage();
        fs::remove(temporaryFile, ec);
        return false;
    }
    // The statement is finalized before the file is read and renamed.
    s = Statement();
    if (onlyOfVersion >= 0) {
        // The version from the copy's header (a big-endian word at byte 60),
        // read without opening it as a database, which could leave files.
        std::ifstream in(temporaryFile, std::ios::binary);
        unsigned char header[64] = {};
        if (in.read(reinterpret_cast<char*>(header), sizeof header)) {
            const std::int64_t version = static_cast<std::int32_t>(
                (std::uint32_t{header[60]} << 24) | (std::uint32_t{header[61]} << 16) |
                (std::uint32_t{header[62]} << 8) | std::uint32_t{header[63]});
            // When the file has moved on past onlyOfVersion, no copy is made but true is returned,
            // so the other program's copy of the old version is the one that stays.
            if (version != onlyOfVersion) {
                in.close();
                fs::remove(temporaryFile, ec);
                return true;
            }
        }
    }
    if (!flushToDisk(temporary)) {
        lastError_ = "The copy " + target + " did not reach the disk.";
        fs::remove(temporaryFile, ec);
        return false;
    }
    // fs::rename replaces an existing file of the target name.
    fs::rename(temporaryFile, pathFromUtf8(target), ec);
#ifdef _WIN32
    // Windows refuses to replace a file that another program is putting in
    // its place at that moment (two programs bringing one logbook up to date
    // at once): the other's rename ends soon.
    for (int attempt = 0; ec == std::errc::permission_denied && attempt < 50; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        fs::rename(temporaryFile, pathFromUtf8(target), ec);
    }
#endif
    if (ec) {
        lastError_ = "The copy " + target + " was not made: " + ec.message();
        fs::remove(temporaryFile, ec);
        return false;
    }
    return true;
}

// Removes the oldest copies of one kind beyond kBackupsKept. Daily copies
// sort by their date; migration copies by version number.
void Logbook::pruneBackups(const std::string& kind) {
    const fs::path file = pathFromUtf8(path_);
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const std::string prefix = utf8FromPath(file.filename()) + kind;
    std::vector<std::pair<std::string, fs::path>> found;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = utf8FromPath(it->path().filename());
        // A name must be the prefix, a non-empty middle and .bak; a migration copy such as
        // logbook.sqlite.before-v7.bak fails the daily test, because its middle is no date.
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".bak") != 0) {
            continue;
        }
        const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        std::string key;
        if (kind == ".") {
            // "YYYY-MM-DD"
            if (middle.size() != 10 || !validDate(middle)) continue;
            key = middle;
        } else {
            if (middle.empty() || middle.size() > 9 ||
                middle.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            // Zero-padding to nine digits makes text order numeric: "7" becomes "000000007" and
            // sorts before "000000012".
            key = std::string(9 - middle.size(), '0') + middle;
        }
        found.emplace_back(key, it->path());
    }
    // Sorted oldest first, by date or by version.
    std::sort(found.begin(), found.end());
    const auto keep = static_cast<std::size_t>(kBackupsKept);
    if (found.size() <= keep) return;
    // The newest copy with flights in it stays, however old: after the
    // flights were lost (removed, an empty file put in the logbook's place)
    // it is the one that has them. One that cannot be read may be it too.
    std::size_t kept = found.size();
    for (std::size_t i = found.size(); i-- > 0;) {
        // value_or(true) treats a copy that cannot be read as one holding flights.
        if (backupHoldsFlights(utf8FromPath(found[i].second)).value_or(true)) {
            kept = i;
            break;
        }
    }
    // Indices below found.size() minus kBackupsKept are the surplus, oldest first: with
    // kBackupsKept + 2 copies, indices 0 and 1 go unless one of them is the kept copy.
    for (std::size_t i = 0; i + keep < found.size(); ++i) {
        if (i != kept) fs::remove(found[i].second, ec);
    }
}

bool Logbook::backupIfDue(std::int64_t now) {
    if (!isOpen()) {
        lastError_ = "No logbook is open.";
        return false;
    }
    // One copy per local day, named after the logbook with .YYYY-MM-DD.bak added.
    const std::string target = path_ + "." + localDate(now) + ".bak";
    std::error_code ec;
    const auto status = fs::status(pathFromUtf8(target), ec);
    // Today's copy already exists, so nothing is done.
    if (fs::is_regular_file(status)) return true;
    if (fs::exists(status)) {
        lastError_ = "The copy " + target + " cannot be made: something else has that name.";
        return false;
    }
    if (!copyTo(target)) return false;
    pruneBackups(".");
    return true;
}

std::string Logbook::defaultPath() {
    fs::path base;
#ifdef _WIN32
    // The wide variable: the narrow one is in the ANSI code page.
    if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local && *local) base = local;
#else
    // XDG_DATA_HOME counts only when it is an absolute path.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            // Without HOME, the password database gives the home folder.
            const passwd* pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (home && *home) base = fs::path(home) / ".local" / "share";
    }
#endif
    // With no base found, the path is relative: vantor-util/logbook.sqlite in the current folder.
    return utf8FromPath(base / "vantor-util" / "logbook.sqlite");
}

std::string Logbook::freshPathBeside(const std::string& path) {
    const fs::path p = pathFromUtf8(path);
    const std::string stem = utf8FromPath(p.stem());
    const std::string ext = utf8FromPath(p.extension());
    std::error_code ec;
    for (int n = 1;; ++n) {
        // logbook.sqlite gives logbook-1.sqlite, then logbook-2.sqlite; a name whose -wal or
        // -journal file remains is passed over too.
        const fs::path candidate =
            p.parent_path() / pathFromUtf8(stem + "-" + std::to_string(n) + ext);
        const std::string c = utf8FromPath(candidate);
        if (!fs::exists(candidate, ec) && !fs::exists(pathFromUtf8(c + "-wal"), ec) &&
            !fs::exists(pathFromUtf8(c + "-journal"), ec)) {
            return c;
        }
    }
}

}  // namespace vantor
