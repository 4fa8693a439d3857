// vantorctl logbook: the pilot's flights listed, counted, corrected and
// exported; and every IGC log a download saves, entered at once.

#include <iostream>
#include <string>
#include <vector>

#include "base/CivilTime.h"
#include "cli/Commands.h"
#include "cli/JsonText.h"

#ifdef VANTOR_HAVE_LOGBOOK
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "cli/StopSignals.h"
#include "cli/TerminalText.h"
#include "flight/FlightEvents.h"
#include "logbook/Logbook.h"
#include "logbook/LogbookCsv.h"
#include "logbook/LogbookImport.h"
#include "logbook/LogbookScores.h"
#include "navpoints/Airfields.h"
#endif

namespace vantor::cli {

#ifndef VANTOR_HAVE_LOGBOOK

// Without logbook support, every logbook subcommand fails with this one message, whatever its
// arguments.
int logbookCommand(Context&) {
    std::cerr << "vantorctl: the logbook is not in this build (it was built without SQLite)\n";
    return kExitFailed;
}

// Without logbook support, saved logs are not entered and nothing is said.
void enterSavedLogs(Context&, const std::vector<std::string>&) {}

#else

namespace {

// Seconds in a UTC day, used to split seconds since 1970 into a day number and a time of day.
constexpr std::int64_t kDay = 86400;

// Wall-clock seconds since 1970, passed to the logbook for the day's backup and for the totals.
std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// An empty logbook path in the context means the logbook's default path.
std::string logbookPathOf(const Context& ctx) {
    return ctx.logbookPath.empty() ? Logbook::defaultPath() : ctx.logbookPath;
}

// A message on one line of standard error.
std::string oneLine(std::string text) {
    // Each CR and LF becomes a blank and nothing else changes, so "a\r\nb" gives "a  b".
    for (char& c : text) c = c == '\n' || c == '\r' ? ' ' : c;
    return text;
}

// ---- Text: UTF-8 as it should be, whatever a file put into the logbook ----

// Text for the terminal's table: a text that is no UTF-8 is taken as
// Latin-1 (as older recorders write), and control characters, which could
// move the cursor or recolour the terminal, become blanks.
std::string tableText(std::string_view text) {
    // Valid UTF-8 is kept as it is; any other text is converted byte by byte as Latin-1.
    const std::string utf8 = isUtf8(text) ? std::string(text) : latin1ToUtf8(text);
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        // Taking at least 1 makes a byte that utf8Length cannot measure still advance the scan.
        const std::size_t n = std::max<std::size_t>(utf8Length(utf8, i), 1);
        const auto c = static_cast<std::uint8_t>(utf8[i]);
        // The C1 controls U+0080 to U+009F are encoded as 0xC2 followed by 0x80 to 0x9F. They
        // become blanks, as C0 controls and DEL do.
        const bool c1 = n == 2 && c == 0xC2 && static_cast<std::uint8_t>(utf8[i + 1]) < 0xA0;
        if (c < 0x20 || c == 0x7F || c1) {
            out += ' ';
        } else {
            out.append(utf8, i, n);
        }
        i += n;
    }
    return out;
}

std::size_t codePoints(std::string_view utf8) {
    // Counts the bytes that are not continuation bytes (10xxxxxx), which is the number of code
    // points in UTF-8. "é", two bytes, counts as one.
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<std::uint8_t>(c) & 0xC0) != 0x80;
    }));
}

// At most `width` characters, cut between characters.
std::string fitted(const std::string& utf8, std::size_t width) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // count reaches width at the first byte of character width+1, and the text is cut before
        // it. Width 3 on "abcde" returns "abc"; a text of width characters or fewer comes back
        // whole.
        if ((static_cast<std::uint8_t>(utf8[i]) & 0xC0) != 0x80 && count++ == width) {
            return utf8.substr(0, i);
        }
    }
    return utf8;
}

// ---- Dates and times, UTC ----

// "10:02", the UTC time of day; "-" when unknown.
std::string clockTime(const std::optional<std::int64_t>& seconds) {
    if (!seconds) return "-";
    // floorDiv keeps the time of day within 0..86399 even for seconds before 1970. For example,
    // -60 gives 86340, printed "23:59".
    const std::int64_t inDay = *seconds - floorDiv(*seconds, kDay) * kDay;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(inDay / 3600),
                  static_cast<int>(inDay / 60 % 60));
    return text;
}

// "123:45", hours and minutes of flight.
std::string hoursText(std::int64_t seconds) {
    // Hours are not wrapped at 24: 7500 seconds prints "2:05" and 450000 prints "125:00".
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60));
    return text;
}

std::optional<int> digits(std::string_view text) {
    // At most nine digits keeps the value below 10^9, so it fits an int. An empty text, a sign or
    // any non-digit gives nullopt.
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Days since 1970 of "YYYY-MM-DD", a real day of a year the logbook can hold.
std::optional<std::int64_t> parseDate(std::string_view text) {
    // Only the fixed YYYY-MM-DD shape is accepted, with the dashes at positions 4 and 7.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto year = digits(text.substr(0, 4));
    const auto month = digits(text.substr(5, 2));
    const auto day = digits(text.substr(8, 2));
    // Four digits cap the year at 9999, and years before 1900 are refused.
    if (!year || !month || !day || *year < 1900 || *month < 1 || *month > 12 || *day < 1) {
        return std::nullopt;
    }
    const std::int64_t days = daysFromCivil(*year, *month, *day);
    // A day past the month's end comes back as another date.
    const CivilDate back = civilFromDays(days);
    // So "2026-02-30" is refused rather than taken as a day in March.
    if (back.year != *year || back.month != *month || back.day != *day) return std::nullopt;
    return days;
}

std::string dateText(std::int64_t days) {
    // The inverse of parseDate, for any day number.
    return formatCivilDate(civilFromDays(days));
}

// Seconds into the day of "HH:MM" or "HH:MM:SS".
std::optional<std::int64_t> parseClock(std::string_view text) {
    // Each part has exactly two digits, so "9:05" is refused. The result is 0..86399; "10:02"
    // gives 36120.
    if (text.size() != 5 && text.size() != 8) return std::nullopt;
    if (text[2] != ':' || (text.size() == 8 && text[5] != ':')) return std::nullopt;
    const auto hours = digits(text.substr(0, 2));
    const auto minutes = digits(text.substr(3, 2));
    const auto seconds = text.size() == 8 ? digits(text.substr(6, 2)) : std::optional<int>(0);
    if (!hours || !minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 59) {
        return std::nullopt;
    }
    return *hours * 3600 + *minutes * 60 + *seconds;
}

// ---- Options ----

struct FieldOptions {
    // Each option's text as typed, unset when the option was not given. An empty string is a value
    // too, which applyFields uses to clear a time or a text.
    std::optional<std::string> date, takeoff, landing, launch, launches, gliderType, registration,
        pilot, secondPilot, takeoffPlace, landingPlace, comment;
    // True for --second, false for --in-command, unset when neither was given.
    std::optional<bool> second;
};

struct Options {
    // The non-option arguments in order: the subcommand first, then its ids, paths or index.
    std::vector<std::string> words;
    std::vector<std::string> given;  // the options used, to check them against the subcommand
    std::optional<std::string> year, glider, text, by, csv;
    bool json = false;
    bool reread = false;
    bool noScore = false;
    FieldOptions fields;
};

// Splits the arguments into words and options. It returns nullopt for an unknown option, an option
// given twice, a valued option with nothing after it, or both --second and --in-command.
std::optional<Options> parse(const std::vector<std::string>& args) {
    Options o;
    FieldOptions& f = o.fields;
    // Each option that takes a value, paired with the field that receives the next argument.
    const struct {
        const char* name;
        std::optional<std::string>* value;
    } valued[] = {
        {"--year", &o.year},
        {"--glider", &o.glider},
        {"--text", &o.text},
        {"--by", &o.by},
        {"--csv", &o.csv},
        {"--date", &f.date},
        {"--takeoff", &f.takeoff},
        {"--landing", &f.landing},
        {"--launch", &f.launch},
        {"--launches", &f.launches},
        {"--glider-type", &f.gliderType},
        {"--registration", &f.registration},
        {"--pilot", &f.pilot},
        {"--second-pilot", &f.secondPilot},
        {"--takeoff-place", &f.takeoffPlace},
        {"--landing-place", &f.landingPlace},
        {"--comment", &f.comment},
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" and anything not starting with '-' is a word.
        if (a.size() < 2 || a[0] != '-') {
            o.words.push_back(a);
            continue;
        }
        // Repeating an option is refused rather than letting the last one win.
        if (std::find(o.given.begin(), o.given.end(), a) != o.given.end()) return std::nullopt;
        o.given.push_back(a);
        bool known = true;
        if (a == "--json") {
            o.json = true;
        } else if (a == "--reread") {
            o.reread = true;
        } else if (a == "--no-score") {
            o.noScore = true;
        } else if (a == "--second") {
            f.second = true;
        } else if (a == "--in-command") {
            f.second = false;
        } else {
            known = false;
            for (const auto& v : valued) {
                if (a == v.name) {
                    // The next argument is taken as the value even when it starts with '-'.
                    if (i + 1 >= args.size()) return std::nullopt;
                    *v.value = args[++i];
                    known = true;
                }
            }
        }
        if (!known) return std::nullopt;
    }
    // Both role options set the same field, so giving both is refused. Either one alone counts
    // once, since repeats were refused above.
    if (o.fields.second && std::count(o.given.begin(), o.given.end(), "--second") +
                                   std::count(o.given.begin(), o.given.end(), "--in-command") >
                               1) {
        return std::nullopt;
    }
    return o;
}

// The options that narrow which flights list, totals and export work on.
const std::vector<std::string> kFilterOptions = {"--year", "--glider", "--text"};
const std::vector<std::string> kFieldOptions = {
    "--date",        "--takeoff",       "--landing",       "--launch",       "--launches",
    "--glider-type", "--registration",  "--pilot",         "--second-pilot", "--second",
    "--in-command",  "--takeoff-place", "--landing-place", "--comment"};

// allowed is taken by value, so more can be appended without touching the shared lists. The result
// is true when every given option is in the union, and also when none was given.
bool onlyOptions(const Options& o, std::vector<std::string> allowed,
                 const std::vector<std::string>& more = {}) {
    allowed.insert(allowed.end(), more.begin(), more.end());
    return std::all_of(o.given.begin(), o.given.end(), [&](const std::string& g) {
        return std::find(allowed.begin(), allowed.end(), g) != allowed.end();
    });
}

// The filter of --year, --glider and --text; false (said why) when a year is no year.
bool filterOf(const Options& o, FlightFilter& filter) {
    if (o.year) {
        const auto year = digits(*o.year);
        // Exactly four digits are required, so "26" and "02026" are refused.
        if (!year || o.year->size() != 4) {
            std::cerr << "vantorctl: --year takes a year such as 2026, not " << *o.year << '\n';
            return false;
        }
        filter.year = *year;
    }
    // An absent --glider or --text becomes an empty string in the filter.
    filter.glider = o.glider.value_or("");
    filter.text = o.text.value_or("");
    return true;
}

std::optional<std::int64_t> parseId(const std::string& text) {
    // At most 18 digits keeps the number below 10^18, so stoll cannot go out of range. "0" passes
    // here and is refused just below.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != text.npos) {
        return std::nullopt;
    }
    const std::int64_t id = std::stoll(text);
    if (id <= 0) return std::nullopt;
    return id;
}

// ---- Opening the logbook ----

// A path as a shell takes it back.
std::string shellWord(const std::string& path) {
    // A path made only of these characters is printed bare; an empty path is quoted as ''.
    if (!path.empty() &&
        path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                               "0123456789_-.,/+:@%") == std::string::npos) {
        return path;
    }
    std::string quoted = "'";
    for (char c : path) {
        if (c == '\'') {
            // Inside single quotes, a quote is closed, escaped and reopened, so it's becomes
            // 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// The day's copy of the logbook, made before the first change of the day; a
// copy that cannot be made is said, and tried again by the next command.
void warnIfNotBackedUp(Logbook& logbook) {
    // Only a false from backupIfDue gives the warning, and the command goes on either way.
    if (logbook.backupIfDue(nowSeconds())) return;
    std::cerr << "vantorctl: warning: the logbook's backup of the day was not made: "
              << oneLine(logbook.lastError()) << "; it is tried again the next time\n";
}

// Opens the logbook for a command; false (and said why) when it cannot be
// used, or cannot be changed where the command would change it.
bool openForCommand(const Context& ctx, Logbook& logbook, bool changing) {
    // Every command that calls this fails under --no-logbook, even the ones that only read.
    if (ctx.noLogbook) {
        std::cerr << "vantorctl: --no-logbook leaves no logbook to work on\n";
        return false;
    }
    const std::string path = logbookPathOf(ctx);
    const LogbookOpenResult opened = logbook.open(path);
    // A damaged file is not reused. The message names the path, and a command is printed, quoted
    // for the shell, that starts a fresh file beside it and fills it by import.
    if (opened.status == LogbookOpen::Damaged) {
        std::string said = opened.message.empty() ? "the logbook cannot be read" : opened.message;
        // The path is appended unless the logbook's message already holds it.
        if (said.find(path) == std::string::npos) said += " (" + path + ")";
        const std::string fresh = shellWord(Logbook::freshPathBeside(path));
        std::cerr << "vantorctl: " << oneLine(said) << '\n';
        // Keeps the message from saying twice that the file was left as it is.
        if (said.find("left as it is") == std::string::npos) {
            std::cerr << "The file was left as it is.\n";
        }
        std::cerr << "To start a new logbook, give another file with --logbook " << fresh
                  << ",\nand fill it again from the IGC files of your download folder:\n"
                  << "  vantorctl --logbook " << fresh << " logbook import DOWNLOAD-FOLDER\n";
        return false;
    }
    if (!opened.usable()) {
        std::string said = opened.message.empty() ? "cannot open the logbook" : opened.message;
        if (said.find(path) == std::string::npos) said += " (" + path + ")";
        std::cerr << "vantorctl: " << oneLine(said) << '\n';
        return false;
    }
    // A read-only logbook can still be listed and totalled; only changing commands stop here, and
    // they stop before any backup.
    if (changing && logbook.isReadOnly()) {
        std::cerr << "vantorctl: the logbook " << path
                  << " was written by a newer version of this program; it is only read here and "
                     "nothing was changed\n";
        return false;
    }
    // The day's backup is tried only for changing commands, after every check has passed.
    if (changing) warnIfNotBackedUp(logbook);
    return true;
}

// ---- list ----

std::string gliderText(const FlightEntry& f) {
    // Type and registration joined by a blank; either alone when the other is empty.
    if (f.gliderType.empty()) return f.registration;
    if (f.registration.empty()) return f.gliderType;
    return f.gliderType + " " + f.registration;
}

std::string placesText(const FlightEntry& f) {
    if (f.takeoffPlace.empty() && f.landingPlace.empty()) return {};
    // The same place for both ends is shown once, and an unknown end is shown as "?".
    if (f.takeoffPlace == f.landingPlace) return f.takeoffPlace;
    return (f.takeoffPlace.empty() ? "?" : f.takeoffPlace) + " - " +
           (f.landingPlace.empty() ? "?" : f.landingPlace);
}

void printTable(const std::vector<FlightEntry>& flights) {
    const std::vector<std::string> heads = {"id",     "date",   "takeoff", "landing", "time",
                                            "launch", "glider", "role",    "pilot",   "places"};
    std::vector<std::vector<std::string> > rows;
    for (const auto& f : flights) {
        // Each row has one cell per heading, since the width loop indexes widths by cell. A flight
        // time is shown only when both takeoff and landing are known.
        rows.push_back(
            {std::to_string(f.id), tableText(f.date), clockTime(f.takeoff), clockTime(f.landing),
             f.takeoff && f.landing ? hoursText(f.flightSeconds()) : "-",
             std::string(launchMethodName(f.launch)), tableText(gliderText(f)),
             f.asSecondPilot ? "P2" : "P1", tableText(f.pilot), tableText(placesText(f))});
    }
    // Wide enough for what they hold, within reason; the last is not padded.
    constexpr std::size_t kMaxWidth = 28;
    std::vector<std::size_t> widths;
    for (const auto& h : heads) widths.push_back(h.size());
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Each column is as wide as its widest cell or heading, counted in code points, but at
            // most 28.
            widths[c] = std::min(kMaxWidth, std::max(widths[c], codePoints(row[c])));
        }
    }
    auto print = [&](const std::vector<std::string>& cells) {
        std::string line;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const bool last = c + 1 == cells.size();
            // The last column is printed whole. The others are cut to their width, then padded to
            // it plus a gap of two blanks.
            const std::string cell = last ? cells[c] : fitted(cells[c], widths[c]);
            line += cell;
            if (!last) line.append(widths[c] - codePoints(cell) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::cout << line << '\n';
    };
    print(heads);
    for (const auto& row : rows) print(row);
}

// The entry at index b names bit b of the entry's corrected mask.
const char* const kFieldNames[] = {
    "date",    "takeoff",     "landing",      "takeoff_place", "landing_place",
    "launch",  "glider_type", "registration", "pilot",         "second_pilot",
    "comment", "role",        "launches",
};

// Starts a member at four blanks of indent, matching the flight objects that list prints inside
// its array. Only a member marked first gets no comma before it.
void appendField(std::string& out, const char* key, bool first = false) {
    if (!first) out += ',';
    out += "\n    \"";
    out += key;
    out += "\": ";
}

// Writes one flight as a JSON object indented two blanks, with no line feed after it. Unknown
// times, points, length and altitude are null, and empty texts are "".
std::string flightJson(const FlightEntry& f) {
    std::string out = "  {";
    auto text = [&](const char* key, const std::string& value) {
        appendField(out, key);
        appendJsonString(out, value);
    };
    appendField(out, "id", true);
    out += std::to_string(f.id);
    text("date", f.date);
    auto time = [&](const char* key, const std::optional<std::int64_t>& seconds) {
        appendField(out, key);
        if (!seconds) {
            out += "null";
            return;
        }
        out += '"';
        // Known times are written as UTC ISO text in quotes, not as seconds.
        out += utcIsoText(*seconds);
        out += '"';
    };
    time("takeoff", f.takeoff);
    time("landing", f.landing);
    appendField(out, "flight_seconds");
    out += std::to_string(f.flightSeconds());
    text("launch", std::string(launchMethodName(f.launch)));
    appendField(out, "launches");
    out += std::to_string(f.launches);
    text("role", f.asSecondPilot ? "second pilot" : "pilot in command");
    text("glider_type", f.gliderType);
    text("registration", f.registration);
    text("pilot", f.pilot);
    text("second_pilot", f.secondPilot);
    text("takeoff_place", f.takeoffPlace);
    text("landing_place", f.landingPlace);
    appendField(out, "track_km");
    appendJsonNumber(out, f.trackKm, 3);
    appendField(out, "max_altitude");
    appendJsonInteger(out,
                      f.maxAltitude ? std::optional<std::int64_t>(*f.maxAltitude) : std::nullopt);
    text("recorder", f.recorder);
    text("verification", f.verification);
    // member points to a LogbookFile field, so files and sha256 list the same files in the same
    // order, index for index.
    auto list = [&](const char* key, auto member) {
        appendField(out, key);
        out += '[';
        for (std::size_t i = 0; i < f.files.size(); ++i) {
            if (i > 0) out += ", ";
            appendJsonString(out, f.files[i].*member);
        }
        out += ']';
    };
    appendField(out, "olc_plus");
    appendJsonNumber(out, f.olcPlusPoints, 2);
    appendField(out, "weglide_free");
    appendJsonNumber(out, f.weglideFreePoints, 2);
    appendField(out, "contest_index");
    // The contest index is written with no decimals.
    appendJsonNumber(out, f.scoredIndex, 0);
    time("scoring_start", f.scoringStart);
    time("scoring_end", f.scoringEnd);
    list("files", &LogbookFile::path);
    list("sha256", &LogbookFile::sha256);
    // The files whose path holds another log now, or none.
    appendField(out, "lost_files");
    out += '[';
    bool anyLost = false;
    for (const LogbookFile& file : f.files) {
        if (!file.lost) continue;
        if (anyLost) out += ", ";
        appendJsonString(out, file.path);
        anyLost = true;
    }
    out += ']';
    text("comment", f.comment);
    appendField(out, "corrected");
    out += '[';
    bool any = false;
    // Corrected 0b101 gives ["date", "landing"]: one name for each set bit, in bit order.
    for (unsigned bit = 0; bit < std::size(kFieldNames); ++bit) {
        if (f.corrected & (1u << bit)) {
            if (any) out += ", ";
            appendJsonString(out, kFieldNames[bit]);
            any = true;
        }
    }
    out += "]\n  }";
    return out;
}

int list(Context& ctx, const Options& o) {
    // list takes no further words, only the filter options and --json.
    if (o.words.size() != 1 || !onlyOptions(o, kFilterOptions, {"--json"})) return kBadArguments;
    FlightFilter filter;
    if (!filterOf(o, filter)) return kExitUsage;
    Logbook logbook;
    if (!openForCommand(ctx, logbook, false)) return kExitFailed;
    const std::vector<FlightEntry> flights =
        logbook.flights(filter, FlightSort{FlightColumn::Date, false});
    if (o.json) {
        std::string out = "[";
        for (std::size_t i = 0; i < flights.size(); ++i) {
            out += i == 0 ? "\n" : ",\n";
            out += flightJson(flights[i]);
        }
        // An empty result prints "[]"; otherwise each flight object follows on its own lines,
        // separated by commas.
        out += flights.empty() ? "]\n" : "\n]\n";
        std::cout << out;
        return kExitOk;
    }
    if (flights.empty()) {
        std::cout << "No flights.\n";
        return kExitOk;
    }
    printTable(flights);
    return kExitOk;
}

// ---- totals ----

void appendTotalsJson(std::string& out, const TotalsRow& row, bool withGroup) {
    // One row on one line; the group name is written only inside the by_ arrays.
    out += '{';
    if (withGroup) {
        out += "\"group\": ";
        appendJsonString(out, row.group);
        out += ", ";
    }
    out += "\"flights\": " + std::to_string(row.flights) +
           ", \"launches\": " + std::to_string(row.launches) +
           ", \"flight_seconds\": " + std::to_string(row.flightSeconds) + '}';
}

void printTotalsLine(const std::string& label, const TotalsRow& row) {
    const std::string name = fitted(tableText(label), 28);
    std::string line = name;
    // The label is cut to 28 characters and padded to 30 columns, so the figures line up under the
    // heading that totals prints.
    line.append(30 - codePoints(name), ' ');
    char figures[80];
    std::snprintf(figures, sizeof figures, "%8lld %9lld %12s", static_cast<long long>(row.flights),
                  static_cast<long long>(row.launches), hoursText(row.flightSeconds).c_str());
    std::cout << line << figures << '\n';
}

int totals(Context& ctx, const Options& o) {
    if (o.words.size() != 1 || !onlyOptions(o, kFilterOptions, {"--json", "--by"})) {
        return kBadArguments;
    }
    // --by takes only year, month or glider.
    if (o.by && *o.by != "year" && *o.by != "month" && *o.by != "glider") return kBadArguments;
    FlightFilter filter;
    if (!filterOf(o, filter)) return kExitUsage;
    Logbook logbook;
    if (!openForCommand(ctx, logbook, false)) return kExitFailed;
    const LogbookTotals t = logbook.totals(filter, nowSeconds());
    struct Group {
        const char* key;
        const char* heading;
        const std::vector<TotalsRow>* rows;
    };
    std::vector<Group> groups;
    // Comparing the optional with a string is false when --by was not given, which leaves groups
    // empty. Glider gives two groups, by type and by registration.
    if (o.by == "year") groups.push_back({"by_year", "by year", &t.byYear});
    if (o.by == "month") groups.push_back({"by_month", "by month", &t.byMonth});
    if (o.by == "glider") {
        groups.push_back({"by_glider_type", "by glider type", &t.byGliderType});
        groups.push_back({"by_registration", "by registration", &t.byRegistration});
    }
    if (o.json) {
        std::string out = "{\n  \"all\": ";
        appendTotalsJson(out, t.all, false);
        out += ",\n  \"pilot_in_command\": ";
        appendTotalsJson(out, t.asPilotInCommand, false);
        out += ",\n  \"second_pilot\": ";
        appendTotalsJson(out, t.asSecondPilot, false);
        out += ",\n  \"last_24_months\": ";
        appendTotalsJson(out, t.last24Months, false);
        for (const auto& g : groups) {
            out += ",\n  \"";
            out += g.key;
            out += "\": [";
            for (std::size_t i = 0; i < g.rows->size(); ++i) {
                out += i == 0 ? "\n    " : ",\n    ";
                appendTotalsJson(out, (*g.rows)[i], true);
            }
            // A group without rows is written as [].
            out += g.rows->empty() ? "]" : "\n  ]";
        }
        out += "\n}\n";
        std::cout << out;
        return kExitOk;
    }
    std::cout << std::string(30, ' ') << " flights  launches  flight time\n";
    printTotalsLine("all time", t.all);
    printTotalsLine("as pilot in command", t.asPilotInCommand);
    printTotalsLine("as second pilot", t.asSecondPilot);
    printTotalsLine("last 24 months", t.last24Months);
    for (const auto& g : groups) {
        std::cout << g.heading << '\n';
        for (const auto& row : *g.rows) {
            // A row whose group name is empty prints as (none).
            printTotalsLine("  " + (row.group.empty() ? std::string("(none)") : row.group), row);
        }
    }
    return kExitOk;
}

// ---- add and edit ----

// The typed fields onto an entry, each marked as the pilot's; false (said
// why) when a value is not one the field takes.
bool applyFields(const FieldOptions& f, FlightEntry& e) {
    // Says what the option takes and gives false, so each check can return it directly.
    auto bad = [](const std::string& option, const std::string& value, const char* wanted) {
        std::cerr << "vantorctl: " << option << " takes " << wanted << ", not " << value << '\n';
        return false;
    };
    std::optional<std::int64_t> newDay;
    if (f.date) {
        newDay = parseDate(*f.date);
        if (!newDay) return bad("--date", *f.date, "a date such as 2026-07-14");
    }
    // A time of day given (kUnknownTime: given empty, which makes it unknown).
    constexpr std::int64_t kNotGiven = -2;
    constexpr std::int64_t kUnknownTime = -1;
    // kNotGiven keeps the entry's time, moved along with a new date; kUnknownTime clears it; a
    // value in 0..86399 sets it.
    std::int64_t takeoffInDay = kNotGiven;
    std::int64_t landingInDay = kNotGiven;
    if (f.takeoff) {
        const auto clock = parseClock(*f.takeoff);
        // An empty value is allowed and means unknown; any other text must parse.
        if (!f.takeoff->empty() && !clock) {
            return bad("--takeoff", *f.takeoff, "a UTC time such as 10:02");
        }
        takeoffInDay = clock.value_or(kUnknownTime);
    }
    if (f.landing) {
        const auto clock = parseClock(*f.landing);
        if (!f.landing->empty() && !clock) {
            return bad("--landing", *f.landing, "a UTC time such as 13:45");
        }
        landingInDay = clock.value_or(kUnknownTime);
    }
    if (f.launch) {
        const auto method = parseLaunchMethod(*f.launch);
        if (!method) return bad("--launch", *f.launch, "winch, aerotow, self-launch or unknown");
        e.launch = *method;
        e.corrected |= kFieldLaunch;
    }
    if (f.launches) {
        const auto n = digits(*f.launches);
        // The count must be 1 to 9999; digits has already refused signs and more than nine digits.
        if (!n || *n < 1 || *n > 9999) return bad("--launches", *f.launches, "a count from 1");
        e.launches = *n;
        e.corrected |= kFieldLaunches;
    }
    // Each text option with the entry field it writes, the bit it marks and its name for messages.
    const struct {
        const std::optional<std::string>& value;
        std::string FlightEntry::*field;
        FlightField bit;
        const char* option;
    } texts[] = {
        {f.gliderType, &FlightEntry::gliderType, kFieldGliderType, "--glider-type"},
        {f.registration, &FlightEntry::registration, kFieldRegistration, "--registration"},
        {f.pilot, &FlightEntry::pilot, kFieldPilot, "--pilot"},
        {f.secondPilot, &FlightEntry::secondPilot, kFieldSecondPilot, "--second-pilot"},
        {f.takeoffPlace, &FlightEntry::takeoffPlace, kFieldTakeoffPlace, "--takeoff-place"},
        {f.landingPlace, &FlightEntry::landingPlace, kFieldLandingPlace, "--landing-place"},
        {f.comment, &FlightEntry::comment, kFieldComment, "--comment"},
    };
    // Every length check runs before any text is written, so one value that is too long leaves
    // every text field as it was.
    for (const auto& t : texts) {
        // Kept whole or refused: never cut.
        const std::size_t limit = t.bit == kFieldComment ? kLogbookCommentLimit : kLogbookNameLimit;
        if (t.value && codePoints(*t.value) > limit) {
            std::cerr << "vantorctl: " << t.option << " takes at most " << limit
                      << " characters; this one has " << codePoints(*t.value)
                      << ", and nothing was changed\n";
            return false;
        }
    }
    for (const auto& t : texts) {
        if (t.value) {
            // A given empty string clears the field and still marks it corrected.
            e.*t.field = *t.value;
            e.corrected |= t.bit;
        }
    }
    if (f.second) {
        e.asSecondPilot = *f.second;
        e.corrected |= kFieldRole;
    }
    // Without a date or time option, the date and times are left untouched.
    if (!newDay && takeoffInDay == kNotGiven && landingInDay == kNotGiven) return true;

    // The times are times of day on the flight's date, which a new date
    // takes along; a landing before the takeoff is after midnight.
    std::int64_t oldDay = 0;
    // The old day comes from the entry's own date first, then from the day of its takeoff, then
    // from the new date; a fresh entry from add has only the last.
    if (const auto parsed = parseDate(e.date)) {
        oldDay = *parsed;
    } else if (e.takeoff) {
        oldDay = floorDiv(*e.takeoff, kDay);
    } else if (newDay) {
        oldDay = *newDay;
    } else {
        std::cerr << "vantorctl: the flight has no date; give one with --date\n";
        return false;
    }
    const std::int64_t day = newDay.value_or(oldDay) * kDay;
    const std::int64_t was = oldDay * kDay;
    std::optional<std::int64_t> takeoff;
    if (takeoffInDay >= 0) {
        takeoff = day + takeoffInDay;
    } else if (takeoffInDay == kNotGiven && e.takeoff) {
        // An untouched time keeps its offset from the old day's midnight. A takeoff at 2026-07-14
        // 10:00 with --date 2026-07-20 becomes 2026-07-20 10:00, and a landing after midnight
        // stays on the following day.
        takeoff = day + (*e.takeoff - was);
    }
    std::optional<std::int64_t> landing;
    if (landingInDay >= 0) {
        landing = day + landingInDay;
        // With a takeoff at 23:10 (83400) and --landing 00:40 (2400), the landing moves to the
        // next day, 88800, which gives 1:30 of flight.
        if (takeoff && *landing < *takeoff) *landing += kDay;
    } else if (landingInDay == kNotGiven && e.landing) {
        landing = day + (*e.landing - was);
    }
    // Reached when, for example, --takeoff moves past a kept landing. The caller then stores
    // nothing.
    if (takeoff && landing && *landing < *takeoff) {
        std::cerr << "vantorctl: the landing at " << utcIsoText(*landing)
                  << " would come before the takeoff at " << utcIsoText(*takeoff)
                  << "; give --landing too\n";
        return false;
    }
    if (newDay) {
        e.date = dateText(*newDay);
        e.corrected |= kFieldDate;
    } else if (e.date.empty()) {
        e.date = dateText(oldDay);
    }
    // Compared before assigning, so a time given equal to the stored one is not marked corrected.
    if (takeoff != e.takeoff) e.corrected |= kFieldTakeoff;
    if (landing != e.landing) e.corrected |= kFieldLanding;
    e.takeoff = takeoff;
    e.landing = landing;
    return true;
}

int add(Context& ctx, const Options& o) {
    // add takes only field options. applyFields runs before the logbook is opened, so a bad value
    // neither opens nor backs up the logbook.
    if (o.words.size() != 1 || !onlyOptions(o, kFieldOptions)) return kBadArguments;
    if (!o.fields.date) {
        std::cerr << "vantorctl: a flight without a log needs its --date\n";
        return kBadArguments;
    }
    FlightEntry entry;
    if (!applyFields(o.fields, entry)) return kExitUsage;
    Logbook logbook;
    if (!openForCommand(ctx, logbook, true)) return kExitFailed;
    const auto id = logbook.addFlight(entry);
    if (!id) {
        std::cerr << "vantorctl: the flight could not be entered: " << oneLine(logbook.lastError())
                  << '\n';
        return kExitFailed;
    }
    // On success, only the new flight's id is printed, for scripts.
    std::cout << *id << '\n';
    return kExitOk;
}

int edit(Context& ctx, const Options& o) {
    // edit needs the id and at least one field option. The flight is read, changed in memory, then
    // written back whole.
    if (o.words.size() != 2 || o.given.empty() || !onlyOptions(o, kFieldOptions)) {
        return kBadArguments;
    }
    const auto id = parseId(o.words[1]);
    if (!id) return kBadArguments;
    Logbook logbook;
    if (!openForCommand(ctx, logbook, true)) return kExitFailed;
    auto entry = logbook.flight(*id);
    if (!entry) {
        std::cerr << "vantorctl: the logbook has no flight " << *id << '\n';
        return kExitFailed;
    }
    // On a bad value nothing is written; the entry that was read is dropped.
    if (!applyFields(o.fields, *entry)) return kExitUsage;
    if (!logbook.updateFlight(*entry)) {
        std::cerr << "vantorctl: flight " << *id
                  << " could not be changed: " << oneLine(logbook.lastError()) << '\n';
        return kExitFailed;
    }
    return kExitOk;
}

int remove(Context& ctx, const Options& o) {
    // remove takes just the id and no options.
    if (o.words.size() != 2 || !o.given.empty()) return kBadArguments;
    const auto id = parseId(o.words[1]);
    if (!id) return kBadArguments;
    Logbook logbook;
    if (!openForCommand(ctx, logbook, true)) return kExitFailed;
    // The flight is read first, both to report a missing id and to know how many files to mention.
    const auto entry = logbook.flight(*id);
    if (!entry) {
        std::cerr << "vantorctl: the logbook has no flight " << *id << '\n';
        return kExitFailed;
    }
    if (!logbook.removeFlight(*id)) {
        std::cerr << "vantorctl: flight " << *id
                  << " could not be removed: " << oneLine(logbook.lastError()) << '\n';
        return kExitFailed;
    }
    std::cout << "removed flight " << *id;
    // The message says the flight's files stay where they are.
    if (!entry->files.empty()) {
        std::cout << "; its " << (entry->files.size() == 1 ? "file stays" : "files stay")
                  << " where " << (entry->files.size() == 1 ? "it is" : "they are");
    }
    std::cout << '\n';
    return kExitOk;
}

// ---- contest scores ----

// Scores the flights whose scores are due (up to `limit`), with progress on
// a terminal; prints how many when any. False when stopped or failed (said).
bool scoreDue(Context& ctx, Logbook& logbook, const StopSignals& signals,
              std::size_t limit = std::numeric_limits<std::size_t>::max()) {
    ScorePassOptions options;
    options.limit = limit;
    // The scoring pass watches the stop signals' flag, so an interrupt ends it between flights and
    // leaves the rest due.
    options.cancel = &signals.flag();
    // On a terminal: how many of the flights due are scored, the rate and the time left.
    options.progress = [&ctx](int done, int due) {
        // Progress is drawn only when it can be redrawn in place.
        if (ctx.progress->mode() != CliProgress::Mode::InPlace) return;
        if (done == 1) ctx.progress->status("Scoring flights");
        // The total shown is never below done, because due is raised to done when it is lower.
        ctx.progress->progress(done, std::max(done, due), "flights");
    };
    const ScorePassReport report = scoreDueFlights(logbook, options);
    // The progress line is cleared before the count and any message is printed.
    ctx.progress->clear();
    if (report.scored > 0) {
        std::cout << "contest scores of " << report.scored
                  << (report.scored == 1 ? " flight" : " flights") << " worked out\n"
                  << std::flush;
    }
    // A storage failure is reported before a stop, and either one makes the result false.
    if (report.failed) {
        std::cerr << "vantorctl: the contest scores could not be stored"
                  << (report.error.empty() ? std::string() : ": " + oneLine(report.error))
                  << "; they are worked out the next time\n";
        return false;
    }
    if (report.cancelled) {
        std::cerr << "vantorctl: stopped; the flights not yet scored are scored the next time\n";
        return false;
    }
    return true;
}

int score(Context& ctx, const Options& o) {
    if (o.words.size() != 1 || !o.given.empty()) return kBadArguments;
    Logbook logbook;
    if (!openForCommand(ctx, logbook, true)) return kExitFailed;
    const StopSignals signals;
    // Asks for at most one due flight, only to learn whether any is due.
    if (logbook.dueScores(1).empty()) {
        std::cout << "Every flight's contest scores are worked out.\n";
        return kExitOk;
    }
    // A stop by signal exits as cancelled; any other failure exits as failed.
    if (!scoreDue(ctx, logbook, signals)) return signals.stopped() ? kExitCancelled : kExitFailed;
    return kExitOk;
}

// "index --glider-type T | --registration R [I]": a glider's contest index,
// shown or set.
int index(Context& ctx, const Options& o) {
    // One of --glider-type or --registration is required, and at most one further word, the new
    // index.
    if (o.words.size() > 2 || !onlyOptions(o, {"--glider-type", "--registration"}) ||
        (!o.fields.gliderType && !o.fields.registration)) {
        return kBadArguments;
    }
    const std::string type = o.fields.gliderType.value_or("");
    const std::string registration = o.fields.registration.value_or("");
    Logbook logbook;
    // The logbook is opened for change only when a new index is given, so showing an index works
    // on a read-only logbook.
    if (!openForCommand(ctx, logbook, o.words.size() == 2)) return kExitFailed;
    if (o.words.size() == 1) {
        const auto known = logbook.contestIndex(type, registration);
        // Without a stored index, the default is printed with a note saying so.
        std::cout << (known ? *known : Logbook::kDefaultContestIndex)
                  << (known ? "\n" : " (not given: the default)\n");
        return kExitOk;
    }
    const std::string& text = o.words[1];
    char* end = nullptr;
    // The whole text must be a number strtod reads, so "1.2x" and "" are refused. setContestIndex
    // may refuse the value too, and then its own error is shown.
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() ||
        !logbook.setContestIndex(type, registration, value)) {
        std::cerr << "vantorctl: "
                  << (logbook.lastError().empty() ? "the index " + text + " is no number"
                                                  : oneLine(logbook.lastError()))
                  << '\n';
        return kExitUsage;
    }
    std::cout << "index " << value << " kept; the glider's flights are scored again\n";
    const StopSignals signals;
    // The new index makes the glider's flights due again, so they are scored right away.
    if (!scoreDue(ctx, logbook, signals)) return signals.stopped() ? kExitCancelled : kExitFailed;
    return kExitOk;
}

// ---- import ----

int import(Context& ctx, const Options& o) {
    // import needs at least one path, and allows only --reread and --no-score.
    if (o.words.size() < 2 || !onlyOptions(o, {"--reread", "--no-score"})) return kBadArguments;
    Logbook logbook;
    if (!openForCommand(ctx, logbook, true)) return kExitFailed;
    const StopSignals signals;
    ImportOptions options;
    options.reread = o.reread;
    options.cancel = &signals.flag();
    options.progress = [&ctx](std::size_t done, std::size_t total) {
        if (ctx.progress->mode() != CliProgress::Mode::InPlace) return;
        ctx.progress->status("Importing " + std::to_string(done) + " of " + std::to_string(total) +
                             " files");
        ctx.progress->progress(static_cast<long long>(done), static_cast<long long>(total),
                               "files");
    };
    // Every word after the subcommand is a file or folder to import.
    const std::vector<std::string> paths(o.words.begin() + 1, o.words.end());
    const ImportReport report = importIgcFiles(logbook, paths, options);
    ctx.progress->clear();
    // Each problem file is named on its own line, its path made fit for the terminal.
    for (const auto& [path, why] : report.problems) {
        std::cerr << "vantorctl: " << terminalTextOfMessage(path) << ": " << oneLine(why) << '\n';
    }
    std::cout << "added " << report.added << ", merged " << report.merged << ", known "
              << report.known << ", moved " << report.moved;
    if (o.reread) std::cout << ", reread " << report.reread;
    std::cout << ", problems " << report.problems.size() << '\n' << std::flush;
    if (report.failed) {
        std::cerr << "vantorctl: the logbook could not be written"
                  << (logbook.lastError().empty() ? std::string()
                                                  : ": " + oneLine(logbook.lastError()))
                  << "; the flights entered before stay whole\n";
        return kExitFailed;
    }
    // The write failure is checked first, then a stop; scoring runs only after a complete import.
    if (report.cancelled || signals.stopped()) {
        std::cerr << "vantorctl: stopped; the flights entered until then stay, each whole\n";
        return kExitCancelled;
    }
    // Scoring reuses the same stop signals, so one interrupt can stop either step.
    if (!o.noScore && !scoreDue(ctx, logbook, signals)) {
        return signals.stopped() ? kExitCancelled : kExitFailed;
    }
    // Any problem file makes the exit a failure, though the other files were entered.
    return report.problems.empty() ? kExitOk : kExitFailed;
}

// ---- export ----

int exportCsv(Context& ctx, const Options& o) {
    // export requires --csv with a file, plus at most the filter options.
    if (o.words.size() != 1 || !o.csv || !onlyOptions(o, kFilterOptions, {"--csv"})) {
        return kBadArguments;
    }
    FlightFilter filter;
    if (!filterOf(o, filter)) return kExitUsage;
    Logbook logbook;
    if (!openForCommand(ctx, logbook, false)) return kExitFailed;
    // Oldest first, as a logbook is written.
    const std::vector<FlightEntry> flights =
        logbook.flights(filter, FlightSort{FlightColumn::Date, true});
    std::string error;
    // The CSV writer reports its own reason in error, which may stay empty.
    if (!writeLogbookCsv(*o.csv, flights, error)) {
        std::cerr << "vantorctl: cannot write " << *o.csv
                  << (error.empty() ? std::string() : ": " + oneLine(error)) << '\n';
        return kExitFailed;
    }
    std::cout << flights.size() << (flights.size() == 1 ? " flight" : " flights") << " written to "
              << *o.csv << '\n';
    return kExitOk;
}

// ---- airfields ----

int airfields(Context& ctx, const Options& o) {
    if (o.words.size() < 2 || !o.given.empty()) return kBadArguments;
    std::vector<Airfield> found;
    for (std::size_t i = 1; i < o.words.size(); ++i) {
        const std::string& path = o.words[i];
        const auto read = readAirfields(path);
        // Every file is read before the logbook is opened, so one unreadable file changes nothing.
        if (!read) {
            std::cerr << "vantorctl: cannot read " << path
                      << "; the logbook's airfields were left as they are\n";
            return kExitUsage;
        }
        found.insert(found.end(), read->begin(), read->end());
    }
    // A file of turnpoints alone would leave the logbook no airfield at all.
    if (found.empty()) {
        std::cerr << "vantorctl: no airfield or landable navpoint in the "
                  << (o.words.size() == 2 ? "file" : "files")
                  << "; the logbook's airfields were left as they are\n";
        return kExitFailed;
    }
    Logbook logbook;
    if (!openForCommand(ctx, logbook, true)) return kExitFailed;
    // The airfields of all the files go to the logbook in one call.
    if (!logbook.setAirfields(found)) {
        std::cerr << "vantorctl: the airfields could not be stored: "
                  << oneLine(logbook.lastError()) << '\n';
        return kExitFailed;
    }
    std::cout << found.size() << (found.size() == 1 ? " airfield" : " airfields")
              << " stored; the places of the flights, entered before or from now on, are named "
                 "after "
              << (found.size() == 1 ? "it" : "them") << '\n';
    return kExitOk;
}

}  // namespace

// The first word picks the subcommand, and each subcommand checks its own words and options. An
// unknown or missing subcommand is a usage error.
int logbookCommand(Context& ctx) {
    const auto o = parse(ctx.args);
    // A parse failure, such as an unknown or repeated option, is a usage error.
    if (!o || o->words.empty()) return kBadArguments;
    const std::string& what = o->words[0];
    if (what == "list") return list(ctx, *o);
    if (what == "totals") return totals(ctx, *o);
    if (what == "add") return add(ctx, *o);
    if (what == "edit") return edit(ctx, *o);
    if (what == "remove") return remove(ctx, *o);
    if (what == "import") return import(ctx, *o);
    if (what == "export") return exportCsv(ctx, *o);
    if (what == "airfields") return airfields(ctx, *o);
    if (what == "score") return score(ctx, *o);
    if (what == "index") return index(ctx, *o);
    return kBadArguments;
}

// Enters each log a download has saved, and gives the download no error. Each log that is not
// entered is named on standard error with its reason; a logbook that cannot be opened or changed
// names every path.
void enterSavedLogs(Context& ctx, const std::vector<std::string>& paths) {
    if (ctx.noLogbook || paths.empty()) return;
    // Progress is cleared so that the messages below start on a clean line.
    ctx.progress->clear();
    const std::string where = logbookPathOf(ctx);
    auto notEntered = [](const std::string& path, const std::string& why) {
        std::cerr << "vantorctl: " << path
                  << " was saved but not entered in the logbook: " << oneLine(why) << '\n';
    };
    Logbook logbook;
    const LogbookOpenResult opened = logbook.open(where);
    std::string why;
    if (!opened.usable()) {
        why = opened.message.empty() ? "cannot open " + where : opened.message;
    } else if (logbook.isReadOnly()) {
        // A read-only logbook is not written, so every saved log is reported as not entered.
        why = where + " was written by a newer version of this program and is only read";
    }
    if (!why.empty()) {
        for (const auto& path : paths) notEntered(path, why);
        return;
    }
    // The day's backup comes before the first log is entered.
    warnIfNotBackedUp(logbook);
    std::size_t entered = 0;
    for (const auto& path : paths) {
        const ImportReport report = addSavedLog(logbook, path);
        if (report.failed) {
            // A failed write and a problem with the file are both reported, and each log is tried
            // in turn.
            notEntered(path, logbook.lastError().empty() ? "the logbook could not be written"
                                                         : logbook.lastError());
        } else if (!report.problems.empty()) {
            notEntered(path, report.problems.front().second);
        } else {
            // Counts the flights added or merged, which bounds how many are scored below.
            entered += static_cast<std::size_t>(report.added + report.merged);
            if (ctx.verbose) {
                // A copy of a log the logbook has is not a second flight.
                std::cerr << path
                          << (report.added + report.merged > 0 ? " entered in the logbook\n"
                                                               : " already in the logbook\n");
            }
        }
    }
    // The new flights' contest scores, the newest first.
    if (entered > 0) {
        const StopSignals signals;
        // At most as many flights as were entered are scored. The result is not used, since
        // scoreDue has already reported any failure.
        scoreDue(ctx, logbook, signals, entered);
    }
}

#endif

}  // namespace vantor::cli
