// vantorctl score: a saved flight's contest scores as the contests compute
// them, one line a rule set, or JSON for scripts.

#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "base/CivilTime.h"
#include "base/PathText.h"
#include "cli/Commands.h"
#include "cli/JsonText.h"
#include "flight/FlightEvents.h"
#include "flight/IgcFile.h"
#include "score/ContestScore.h"
#include "score/ContestWindow.h"

namespace vantor::cli {
namespace {

// What the contests accept as a glider's index, with room on both sides.
constexpr int kMinIndex = 50;
// Paired with kMinIndex in the --index check. The three-digit limit there keeps std::stoi well
// inside int.
constexpr int kMaxIndex = 200;

// When release or landing is unset, contestWindow chooses that bound itself.
struct ScoreOptions {
    std::string path;
    std::vector<ContestRules> rules;
    // Kept when --index is absent.
    int index = kDefaultGliderIndex;
    std::optional<std::int64_t> release;  // seconds of the day, UTC
    // Seconds of the day, UTC, like release.
    std::optional<std::int64_t> landing;
    bool json = false;
};

// "HH:MM:SS" as seconds of the day.
std::optional<std::int64_t> timeOfDay(std::string_view text) {
    // Only the exact "HH:MM:SS" layout is accepted; "7:05:00" has 7 characters and is refused.
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        // i*3 steps over two digits and a colon: hours at 0–1, minutes at 3–4, seconds at 6–7.
        const char a = text[static_cast<std::size_t>(i) * 3];
        const char b = text[static_cast<std::size_t>(i) * 3 + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
        parts[i] = (a - '0') * 10 + (b - '0');
    }
    // "24:00:00" and "12:00:60" are both refused.
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
    // "13:45:30" gives 13*3600 + 45*60 + 30 = 49530.
    return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

// Nothing when the arguments make no sense; a value that an option cannot
// take is named in `problem` as well.
std::optional<ScoreOptions> parseOptions(const std::vector<std::string>& args,
                                         std::string& problem) {
    ScoreOptions o;
    bool havePath = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // When a value option ends the line, hasValue is false and the option falls to the "--"
        // branch, which refuses without a problem text.
        const bool hasValue = i + 1 < args.size();
        // Writes problem and returns nothing. The caller then prints the text and exits with
        // kExitUsage instead of kBadArguments.
        auto refuse = [&](const std::string& value, const char* why) {
            problem = a + " " + value + ": " + why;
            return std::nullopt;
        };
        if (a == "--json") {
            o.json = true;
        } else if (a == "--rules" && hasValue) {
            const std::string& name = args[++i];
            // A later --rules replaces an earlier one.
            if (name == "all") {
                o.rules = allContestRules();
            } else if (const auto rules = parseContestRules(name)) {
                o.rules = {*rules};
            } else {
                return refuse(name,
                              "no rule set; give olc-classic, olc-fai, olc-plus, weglide-free, "
                              "xcontest or all");
            }
        } else if (a == "--index" && hasValue) {
            const std::string& text = args[++i];
            // Length and digit checks run before std::stoi, so stoi never sees text it would throw
            // on.
            if (text.empty() || text.size() > 3 ||
                text.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(text) < kMinIndex || std::stoi(text) > kMaxIndex) {
                return refuse(text, "the index is a whole number from 50 to 200");
            }
            o.index = std::stoi(text);
        } else if ((a == "--release" || a == "--landing") && hasValue) {
            // ++i consumes the value, so args[i] in refuse names it.
            const auto seconds = timeOfDay(args[++i]);
            if (!seconds) return refuse(args[i], "no time of day; give HH:MM:SS (UTC)");
            (a == "--release" ? o.release : o.landing) = seconds;
        } else if (a.rfind("--", 0) == 0 || havePath) {
            return std::nullopt;
        } else {
            o.path = a;
            havePath = true;
        }
    }
    if (!havePath) return std::nullopt;
    // Without --rules, every rule set is scored.
    if (o.rules.empty()) o.rules = allContestRules();
    return o;
}

std::string fixed(double value, int decimals) {
    char text[64];
    // For example, fixed(12.3456, 2) gives "12.35". The 64-byte buffer truncates longer output.
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string clock(std::int64_t time) {
    return formatTimeOfDay(time);
}

// The hemisphere letter comes from the sign of the coordinate; a latitude of -33.5 gives
// "33.50000S ".
std::string place(const ScorePoint& p) {
    return fixed(std::fabs(p.latitude), 5) + (p.latitude < 0 ? "S " : "N ") +
           fixed(std::fabs(p.longitude), 5) + (p.longitude < 0 ? "W" : "E");
}

// The source of a window bound, as printed in parentheses on the "scoring" line.
std::string boundText(WindowBound bound) {
    switch (bound) {
        case WindowBound::Entered:
            return "as given";
        case WindowBound::Detected:
            return "release";
        case WindowBound::Takeoff:
            return "takeoff, release not detected";
        case WindowBound::Landing:
            return "landing";
        case WindowBound::Engine:
            return "engine start";
        case WindowBound::WholeLog:
            return "whole log";
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

// Builds one text line per result in this order: rule-set name, the type in parentheses if any,
// distance, points, the index if set, the bonus and its source if set, the course fixes, then each
// note in brackets.
std::string resultLine(const ContestResult& r) {
    std::string line(contestRulesName(r.rules));
    if (!r.type.empty()) {
        line += " (";
        line += r.type;
        line += ')';
    }
    line += ": ";
    line += fixed(r.distanceKm, 2);
    line += " km, ";
    line += fixed(r.points, 2);
    line += " points";
    if (r.index) {
        line += " at index ";
        line += std::to_string(*r.index);
    }
    if (r.bonus) {
        line += " (bonus ";
        line += fixed(*r.bonus, 2);
        line += " from ";
        line += r.bonusFrom;
        line += ')';
    }
    std::string fixes;
    for (const CoursePoint& c : r.course) {
        // The first course point is introduced by "; " and the rest are separated by ", ".
        fixes += fixes.empty() ? "; " : ", ";
        fixes += courseRoleName(c.role);
        fixes += ' ';
        fixes += clock(c.fix.time);
        fixes += ' ';
        fixes += place(c.fix);
    }
    line += fixes;
    for (const std::string& note : r.notes) {
        line += " [";
        line += note;
        line += ']';
    }
    return line;
}

// Writes the key, then ISO UTC text when utcSeconds can place the time on a date; otherwise the
// time of day with a "Z" suffix.
void jsonTime(JsonWriter& json, std::string_view name, const IgcFile& file, std::int64_t time) {
    json.key(name);
    if (const auto seconds = utcSeconds(file, time)) {
        json.string(utcIsoText(*seconds));
    } else {
        json.string(formatTimeOfDay(time) + "Z");
    }
}

// A JSON array with one object per result. The window's times, flight count and GPS jumps are
// repeated in every object, so each object stands on its own.
std::string scoresJson(const IgcFile& file, const ContestWindow& window,
                       const ContestScores& scores) {
    JsonWriter json;
    json.beginArray();
    for (const ContestResult& r : scores.results) {
        json.beginObject();
        json.string("rules", contestRulesName(r.rules));
        // type is written only for Xcontest results.
        if (r.rules == ContestRules::Xcontest) json.string("type", r.type);
        json.number("distance_km", r.distanceKm, 2);
        json.number("points", r.points, 2);
        // Written as null when the result has no index.
        json.integer("index", r.index ? std::optional<std::int64_t>(*r.index) : std::nullopt);
        // Always written as true.
        json.boolean("optimal", true);
        jsonTime(json, "release", file, window.start);
        jsonTime(json, "landing", file, window.end);
        // The flight's own takeoff and first landing, beside the window.
        if (window.takeoff) {
            jsonTime(json, "flight_takeoff", file, *window.takeoff);
        } else {
            json.key("flight_takeoff");
            json.null();
        }
        if (window.landing) {
            jsonTime(json, "flight_landing", file, *window.landing);
        } else {
            json.key("flight_landing");
            json.null();
        }
        json.integer("flights", static_cast<std::int64_t>(window.flights));
        json.key("gps_jumps");
        json.beginArray();
        for (const GpsJump& j : window.jumps) {
            json.beginObject();
            jsonTime(json, "start", file, j.start);
            jsonTime(json, "end", file, j.end);
            json.integer("fixes", static_cast<std::int64_t>(j.fixes));
            json.number("km", j.km, 1);
            json.endObject();
        }
        json.endArray();
        json.key("course");
        json.beginArray();
        for (const CoursePoint& c : r.course) {
            json.beginObject();
            json.string("role", courseRoleName(c.role));
            jsonTime(json, "time", file, c.fix.time);
            json.number("latitude", c.fix.latitude, 6);
            json.number("longitude", c.fix.longitude, 6);
            json.endObject();
        }
        json.endArray();
        if (r.bonus) {
            json.number("bonus", *r.bonus, 2);
            json.string("bonus_from", r.bonusFrom);
        }
        // below_minimum appears only for WeglideFree results.
        if (r.rules == ContestRules::WeglideFree) json.boolean("below_minimum", r.belowMinimum);
        json.key("notes");
        json.beginArray();
        for (const std::string& note : r.notes) json.string(note);
        json.endArray();
        json.endObject();
    }
    json.endArray();
    return json.text();
}

}  // namespace

// Parses the options, reads the IGC file, places any given clock times on the log's fixes, builds
// the window, scores it, and prints JSON or text. A bad option value or an unreadable file gives
// kExitUsage; an unplaceable time, an empty window or a scoring error gives kExitFailed.
int scoreCommand(Context& ctx) {
    std::string problem;
    const auto o = parseOptions(ctx.args, problem);
    // problem is set only through refuse, so a non-empty problem means the value of an option was
    // rejected.
    if (!o && !problem.empty()) {
        std::cerr << "vantorctl: " << problem << '\n';
        return kExitUsage;
    }
    if (!o) return kBadArguments;
    const IgcReadResult read = readIgcFile(pathFromUtf8(o->path));
    if (!read.file) {
        std::cerr << "vantorctl: " << o->path << ": " << read.error << '\n';
        return kExitUsage;
    }
    const IgcFile& file = *read.file;
    ContestWindowOptions window;
    for (const auto& [given, bound] :
         {std::pair{o->release, &window.release}, std::pair{o->landing, &window.end}}) {
        if (!given) continue;
        *bound = fixTimeOfClock(file, *given);
        // A time that cannot be placed on a fix stops the command before any scoring.
        if (!*bound) {
            std::cerr << "vantorctl: " << o->path << ": the log has no fixes to place "
                      << formatTimeOfDay(*given) << " among.\n";
            return kExitFailed;
        }
    }
    const ContestWindow w = contestWindow(file, window);
    // An empty window leaves nothing to score, so the command fails here.
    if (w.points.empty()) {
        std::cerr << "vantorctl: " << o->path
                  << ": no fix lies in the scoring window; there is nothing to score.\n";
        return kExitFailed;
    }
    const ContestScores scores = scoreContests(w, o->rules, o->index);
    if (!scores.error.empty()) {
        std::cerr << "vantorctl: " << o->path << ": " << scores.error << '\n';
        return kExitFailed;
    }
    if (o->json) {
        std::cout << scoresJson(file, w, scores);
        return kExitOk;
    }
    // A paraglider's or hang glider's window starts at its launch by rule.
    const std::string startText = w.startFrom == WindowBound::Takeoff && !w.releaseNotDetected
                                      ? std::string("takeoff")
                                      : boundText(w.startFrom);
    std::cout << "scoring " << clock(w.start) << " (" << startText << ") to "
              << clock(w.end) << " (" << boundText(w.endFrom) << "), " << w.points.size()
              << " fixes\n";
    // Window notes print before the result lines.
    for (const std::string& note : windowNotes(w)) std::cout << note << '\n';
    for (const ContestResult& r : scores.results) std::cout << resultLine(r) << '\n';
    return kExitOk;
}

}  // namespace vantor::cli
