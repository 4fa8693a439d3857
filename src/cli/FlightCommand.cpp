// vantorctl flight: the figures of a saved IGC flight log, one a line, for
// scripts; with options the debrief: the phases, the task as flown, the
// exports, or everything as one JSON object.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "base/PathText.h"
#include "base/SafeFileWriter.h"
#include "cli/Commands.h"
#include "cli/JsonText.h"
#include "cli/TerminalText.h"
#include "flight/FlightAnalysis.h"
#include "flight/FlightEvents.h"
#include "flight/FlightExport.h"
#include "flight/IgcFile.h"
#include "flight/TaskAnalysis.h"

namespace vantor::cli {
namespace {

// What parseOptions makes of the arguments. Every flag starts off, and rules carries the start and
// finish gate shapes that are later handed to analyseTask.
struct FlightOptions {
    std::string path;
    bool phases = false;
    bool task = false;
    bool json = false;
    std::string kml;  // empty: no export
    // Like kml, gpx stays empty unless asked for. parseOptions never stores an empty value here,
    // so an empty string never names a file.
    std::string gpx;
    TaskRules rules;
};

// Why the last save failed, after a colon; nothing when that is not known.
std::string saveFailureText() {
    // Read only after writeKml or writeGpx has failed. An empty reason gives an empty string, so
    // the error line ends at the file name.
    const std::string why = lastSaveFailure();
    return why.empty() ? why : ": " + why;
}

// Accepts exactly the words gateShapeName prints, compared case for case. Any other word gives
// nothing, which parseOptions turns into a problem message.
std::optional<GateShape> gateShape(std::string_view word) {
    for (const GateShape shape : {GateShape::Line, GateShape::Cylinder}) {
        if (word == gateShapeName(shape)) return shape;
    }
    return std::nullopt;
}

// FILE and the options in any order; nothing when they make no sense, and
// a value that an option cannot take named in `problem` as well.
std::optional<FlightOptions> parseOptions(const std::vector<std::string>& args,
                                          std::string& problem) {
    FlightOptions o;
    bool havePath = false;
    // Each argument is a flag, an option whose value is the next argument (i steps past that
    // value), or the single path.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--phases") {
            o.phases = true;
        } else if (a == "--task") {
            o.task = true;
        } else if (a == "--json") {
            o.json = true;
        } else if ((a == "--kml" || a == "--gpx") && hasValue && !args[i + 1].empty()) {
            (a == "--kml" ? o.kml : o.gpx) = args[++i];
        } else if ((a == "--start" || a == "--finish") && hasValue) {
            // The value is consumed even when it is bad, so that the message can quote it. For
            // example, "--start circle" yields "--start circle: give line or cylinder" and exit 2.
            const auto shape = gateShape(args[++i]);
            if (!shape) {
                problem = a + " " + args[i] + ": give line or cylinder";
                return std::nullopt;
            }
            (a == "--start" ? o.rules.start : o.rules.finish) = *shape;
        } else if (a.rfind("--", 0) == 0 || havePath) {
            // Reached for an unknown option, a second path, --kml or --gpx without a non-empty
            // value, or --start or --finish as the last argument. problem stays empty, so the
            // caller shows the usage.
            return std::nullopt;
        } else {
            // A bare word is the file, wherever it stands among the options.
            o.path = a;
            havePath = true;
        }
    }
    // One file cannot hold both exports.
    if (!havePath || (!o.kml.empty() && o.kml == o.gpx)) return std::nullopt;
    // Both exports may be asked for at once, as long as their paths differ.
    return o;
}

// Rounds as printf does, to the given decimals; for example, fixed(3.14159, 2) gives "3.14".
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// An absent figure is a lone dash without its unit. For example, orDash(1.26, 1, " m/s") gives
// "1.3 m/s", and nothing gives "-".
std::string orDash(const std::optional<double>& value, int decimals, const char* unit = "") {
    return value ? fixed(*value, decimals) + unit : std::string("-");
}

// Gains get an explicit plus, losses keep the minus from to_string, and zero stays bare: 120 gives
// "+120 m", -40 gives "-40 m", 0 gives "0 m".
std::string signedMetres(int metres) {
    std::string text = metres > 0 ? "+" : "";
    text += std::to_string(metres);
    text += " m";
    return text;
}

// Pads on the right to the column width. Text as wide as the column or wider is kept whole, so a
// long cell pushes the rest of its row to the right instead of being cut.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// Pads on the left instead, for numeric columns; over-wide text is likewise left whole.
std::string rightAligned(const std::string& text, std::size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// fix is an index into file.fixes; without one the cell is a dash.
std::string timeOfFix(const IgcFile& file, const std::optional<std::size_t>& fix) {
    return fix ? formatTimeOfDay(file.fixes[*fix].time) : std::string("-");
}

// ---- The phases as text ----

std::string phaseFigures(const FlightPhase& p) {
    // A launch phase falls through to an empty string, so its row ends without the two-space gap
    // before the figures.
    switch (p.kind) {
        case PhaseKind::Thermal: {
            std::string text = "climb " + orDash(p.averageClimb, 1, " m/s");
            // Still air has no direction to drift in.
            if (p.drift) {
                text += ", drift " + fixed(p.drift->speedKmh, 0) + " km/h";
                // Below 0.5 km/h the drift speed is still shown, but no direction.
                if (p.drift->speedKmh >= 0.5) {
                    text += " towards " + fixed(p.drift->towardsDegrees, 0) + " degrees";
                }
            }
            if (p.turn) text += ", turning " + std::string(turnDirectionName(*p.turn));
            return text;
        }
        // Without a ratio, a glide whose height change is positive reads "climbing"; zero or a
        // loss reads "level".
        case PhaseKind::Glide:
            // A glide that lost next to no height has no ratio to speak of.
            return "speed " + orDash(p.speedKmh, 0, " km/h") + ", glide ratio " +
                   (p.glideRatio ? fixed(*p.glideRatio, 1)
                                 : std::string(p.heightChange > 0 ? "climbing" : "level"));
        case PhaseKind::Launch:
            break;
    }
    return {};
}

// Builds the --phases section that follows the summary: the event times, then the phase table with
// ground rows between flights, then the totals. The table and totals appear only when a takeoff
// was found, while GPS jumps and gaps are listed either way.
std::string phasesText(const IgcFile& file, const FlightAnalysis& a) {
    std::string out = "\ntakeoff " + timeOfFix(file, a.events.takeoff) + "\nrelease " +
                      timeOfFix(file, a.release) + "\nlanding " +
                      timeOfFix(file, a.events.landing) + "\nlaunch " +
                      std::string(launchMethodName(a.events.launch)) + "\nheights " +
                      std::string(altitudeSourceName(a.altitude)) + " altitude\n";
    if (!a.events.takeoff) {
        out += "\nNo takeoff is found in this log: it shows no flight to divide into phases.\n";
    } else {
        if (!a.events.landing) out += "\nNo landing is found: the phases end at the last fix.\n";
        // Column widths are 9, 10, 10 and 10 left-aligned, then 8 and 10 right-aligned. An empty
        // figures cell adds nothing after the distance.
        const auto row = [&](const std::string& kind, const std::string& start,
                             const std::string& end, const std::string& duration,
                             const std::string& height, const std::string& distance,
                             const std::string& figures) {
            out += padded(kind, 9) + padded(start, 10) + padded(end, 10) + padded(duration, 10) +
                   rightAligned(height, 8) + rightAligned(distance, 10) +
                   (figures.empty() ? "" : "  " + figures) + '\n';
        };
        // The per-flight list appears only when there are two or more flights.
        if (a.events.flights.size() > 1) {
            out += "\nflights " + std::to_string(a.events.flights.size()) + '\n';
            for (const Flight& f : a.events.flights) {
                out += "  takeoff " + timeOfFix(file, f.takeoff) + ", landing " +
                       timeOfFix(file, f.landing) + ", launch " +
                       std::string(launchMethodName(f.launch)) + '\n';
            }
        }
        out += '\n';
        row("kind", "start", "end", "duration", "height", "distance", "figures");
        // flight is the index of the flight the current phase belongs to. It only moves forward,
        // so the phases are walked in their stored order.
        std::size_t flight = 0;
        for (const FlightPhase& p : a.phases) {
            // The time on the ground between two flights is no phase.
            while (flight + 1 < a.events.flights.size() &&
                   p.start >= file.fixes[a.events.flights[flight + 1].takeoff].time) {
                // Before a phase that starts at or after the next flight's takeoff, a ground row
                // covers the time from the earlier landing to that takeoff.
                const auto& landed = a.events.flights[flight].landing;
                // When the earlier flight has no landing, the ground row starts at this phase's
                // own start.
                const std::int64_t from = landed ? file.fixes[*landed].time : p.start;
                const std::int64_t to = file.fixes[a.events.flights[flight + 1].takeoff].time;
                row("ground", formatTimeOfDay(from), formatTimeOfDay(to),
                    formatDuration(to - from), "", "", "landed, not flown");
                // A phase that starts after several later takeoffs gets one ground row for each of
                // them.
                ++flight;
            }
            row(std::string(phaseKindName(p.kind)), formatTimeOfDay(p.start),
                formatTimeOfDay(p.end), formatDuration(p.duration()), signedMetres(p.heightChange),
                fixed(p.distanceKm, 1) + " km", phaseFigures(p));
        }
        // The totals block uses label cells 22 wide; absent averages print as dashes through
        // orDash.
        const FlightTotals& t = a.totals;
        const auto line = [&](const char* label, const std::string& value) {
            out += padded(label, 22) + value + '\n';
        };
        out += '\n';
        line("flight time", formatDuration(t.flightSeconds));
        line("circling", formatDuration(t.circlingSeconds) + ", " + fixed(t.circlingPercent, 0) +
                             " % of the free flight");
        line("average climb", orDash(t.averageClimb, 1, " m/s"));
        line("height lost circling", std::to_string(t.heightLostCircling) + " m");
        line("cruise speed", orDash(t.cruiseSpeedKmh, 0, " km/h"));
        line("cruise glide ratio", orDash(t.cruiseGlideRatio, 1));
        // The best climb shows its rate and the times it spans, or a dash when there is none.
        line("best 30 s climb", t.bestClimb ? fixed(t.bestClimb->climb, 1) + " m/s, " +
                                                  formatTimeOfDay(t.bestClimb->start) + " to " +
                                                  formatTimeOfDay(t.bestClimb->end)
                                            : std::string("-"));
    }
    // Jumps are reported even when no takeoff was found, since they come from the whole log.
    if (!a.events.jumps.empty()) {
        out += "\nGPS jumps (fixes no aircraft could have flown to, set aside)\n";
        for (const GpsJump& j : a.events.jumps) {
            // "fix" for a single fix and "fixes" otherwise.
            out += formatTimeOfDay(j.start) + " to " + formatTimeOfDay(j.end) + ", " +
                   std::to_string(j.fixes) + (j.fixes == 1 ? " fix, " : " fixes, ") +
                   fixed(j.km, 1) + " km off\n";
        }
    }
    out += '\n';
    // Either a one-line all-clear or one line per gap with its times and length.
    if (a.gaps.empty()) {
        out += "No gaps: the recorder wrote a fix at least every minute.\n";
    } else {
        out += "gaps (no fix for more than a minute)\n";
        for (const FlightGap& g : a.gaps) {
            out += formatTimeOfDay(g.start) + " to " + formatTimeOfDay(g.end) + ", " +
                   formatDuration(g.end - g.start) + '\n';
        }
    }
    return out;
}

// ---- The task as text ----

std::string optionalTime(const std::optional<std::int64_t>& time) {
    // A time that was never reached prints as a dash.
    return time ? formatTimeOfDay(*time) : std::string("-");
}

// Text for --task: a heading with the description, task length and gate shapes; one row per task
// point; then the outcome. The outcome is completed with time, distance and speed, started but not
// completed with the distance flown, or not started, worded by the start gate's shape.
std::string taskText(const DeclaredTask& declared, const TaskResult& r) {
    std::string out = "\ntask";
    if (!declared.description.empty()) {
        // The description, like point names below, comes from the log and goes through
        // terminalTextOfMessage before reaching the terminal.
        out += ' ' + terminalTextOfMessage(declared.description) + ',';
    }
    out += ' ' + fixed(r.taskKm, 1) + " km, start " + std::string(gateShapeName(r.startShape)) +
           ", finish " + std::string(gateShapeName(r.finishShape)) + '\n';
    out += "role       reached  time      sector    cylinder  point\n";
    for (const TaskPointResult& p : r.points) {
        // Sector and cylinder times apply only to turnpoints. Other roles get blank cells of the
        // same width, so the point name stays in its column.
        const bool turnpoint = p.role == TaskPointRole::Turnpoint;
        out += padded(std::string(taskPointRoleName(p.role)), 11) +
               padded(p.reached ? "yes" : "no", 9) + padded(optionalTime(p.time), 10) +
               padded(turnpoint ? optionalTime(p.sectorTime) : std::string(), 10) +
               padded(turnpoint ? optionalTime(p.cylinderTime) : std::string(), 10) +
               terminalTextOfMessage(p.point.name) + '\n';
    }
    if (r.completed) {
        // A completed result without a duration prints a zero duration rather than a dash.
        out += "completed in " + formatDuration(r.duration.value_or(0)) + ": " +
               fixed(r.distanceKm, 1) + " km at " + orDash(r.speedKmh, 1, " km/h") + '\n';
    } else if (r.started) {
        out += "not completed: " + fixed(r.distanceKm, 1) + " km of the task flown\n";
    } else {
        out += r.startShape == GateShape::Line ? "not started: the start line was never crossed\n"
                                               : "not started: the start cylinder was never left\n";
    }
    return out;
}

// ---- Everything as JSON ----

// ISO 8601 UTC with the log's date; a log without one gives the time of day
// alone ("10:05:00Z"), which is ISO 8601 too.
void jsonTime(JsonWriter& json, const IgcFile& file, std::int64_t time) {
    // utcSeconds gives nothing when the log has no date; the fallback then writes the time of day
    // with a Z.
    if (const auto seconds = utcSeconds(file, time)) {
        json.string(utcIsoText(*seconds));
    } else {
        json.string(formatTimeOfDay(time) + "Z");
    }
}

// Writes null for a time that is absent, so that the key is always present in the object.
void jsonTime(JsonWriter& json, const IgcFile& file, const std::optional<std::int64_t>& time) {
    if (time) {
        jsonTime(json, file, *time);
    } else {
        json.null();
    }
}

// Writes the key and its time together, for the object members that hold a time.
void jsonTime(JsonWriter& json, std::string_view name, const IgcFile& file,
              const std::optional<std::int64_t>& time) {
    json.key(name);
    jsonTime(json, file, time);
}

// Turns a fix index into that fix's time; no index writes null.
void jsonFixTime(JsonWriter& json, const IgcFile& file, const std::optional<std::size_t>& fix) {
    jsonTime(json, file, fix ? std::optional<std::int64_t>(file.fixes[*fix].time) : std::nullopt);
}

// Widens an optional int to the 64-bit optional that JsonWriter::integer takes here; absent stays
// absent.
std::optional<std::int64_t> asInteger(const std::optional<int>& value) {
    return value ? std::optional<std::int64_t>(*value) : std::nullopt;
}

// Names from the log as UTF-8: a recorder that writes Latin-1 gets its
// letters, not replacement characters.
std::string utf8Name(const std::string& name) {
    // Text that is already valid UTF-8 passes as is. Anything else is taken byte by byte as
    // Latin-1, so each byte at 0x80 or above becomes two bytes.
    return isUtf8(name) ? name : latin1ToUtf8(name);
}

// Every phase gets kind, times, duration, height change and distance. A thermal adds climb, drift
// and turn, and a glide adds speed and ratio.
void jsonPhase(JsonWriter& json, const IgcFile& file, const FlightPhase& p) {
    json.beginObject();
    json.string("kind", phaseKindName(p.kind));
    jsonTime(json, "start", file, p.start);
    jsonTime(json, "end", file, p.end);
    json.integer("duration_s", p.duration());
    json.integer("height_change_m", p.heightChange);
    json.number("distance_km", p.distanceKm, 3);
    if (p.kind == PhaseKind::Thermal) {
        json.number("average_climb_ms", p.averageClimb, 2);
        json.key("drift");
        // Drift and turn are written as null when absent, so a thermal object always has both
        // keys.
        if (p.drift) {
            json.beginObject();
            json.number("speed_kmh", p.drift->speedKmh, 1);
            json.number("towards_degrees", p.drift->towardsDegrees, 0);
            json.endObject();
        } else {
            json.null();
        }
        json.key("turn");
        if (p.turn) {
            json.string(turnDirectionName(*p.turn));
        } else {
            json.null();
        }
    } else if (p.kind == PhaseKind::Glide) {
        json.number("speed_kmh", p.speedKmh, 1);
        json.number("glide_ratio", p.glideRatio, 1);
    }
    json.endObject();
}

// Mirrors the text table: sector and cylinder times only on turnpoints. Names and the description
// are converted to UTF-8 before going into the JSON.
void jsonTask(JsonWriter& json, const IgcFile& file, const DeclaredTask& declared,
              const TaskResult& r) {
    json.beginObject();
    json.string("description", utf8Name(declared.description));
    json.string("start_shape", gateShapeName(r.startShape));
    json.string("finish_shape", gateShapeName(r.finishShape));
    json.number("task_km", r.taskKm, 3);
    json.key("points");
    json.beginArray();
    for (const TaskPointResult& p : r.points) {
        json.beginObject();
        json.string("name", utf8Name(p.point.name));
        json.string("role", taskPointRoleName(p.role));
        json.number("latitude", p.point.latitude, 6);
        json.number("longitude", p.point.longitude, 6);
        json.boolean("reached", p.reached);
        jsonTime(json, "time", file, p.time);
        if (p.role == TaskPointRole::Turnpoint) {
            jsonTime(json, "sector_time", file, p.sectorTime);
            jsonTime(json, "cylinder_time", file, p.cylinderTime);
        }
        json.endObject();
    }
    json.endArray();
    json.boolean("started", r.started);
    json.boolean("completed", r.completed);
    json.number("distance_km", r.distanceKm, 3);
    json.integer("duration_s", r.duration);
    json.number("speed_kmh", r.speedKmh, 1);
    json.endObject();
}

// One object whose task member is null unless a task was both declared and analysed. Times go
// through jsonTime, so they carry the log's date when it has one.
std::string flightJson(const IgcFile& file, const FlightSummary& s, const FlightAnalysis& a,
                       const std::optional<DeclaredTask>& declared, const TaskResult* task) {
    JsonWriter json;
    json.beginObject();
    json.key("summary");
    json.beginObject();
    json.key("date");
    // A log whose date tests false writes null rather than a formatted date.
    if (s.date) {
        json.string(formatIgcDate(s.date));
    } else {
        json.null();
    }
    jsonTime(json, "first_fix", file, s.firstFix);
    jsonTime(json, "last_fix", file, s.lastFix);
    json.integer("duration_s", s.duration);
    json.integer("fixes", static_cast<std::int64_t>(s.fixes));
    json.integer("max_pressure_altitude_m", asInteger(s.maxPressureAltitude));
    json.integer("max_gps_altitude_m", asInteger(s.maxGpsAltitude));
    json.number("track_km", s.trackKm, 3);
    json.endObject();

    json.key("takeoff");
    jsonFixTime(json, file, a.events.takeoff);
    json.key("release");
    jsonFixTime(json, file, a.release);
    json.key("landing");
    jsonFixTime(json, file, a.events.landing);
    json.string("launch", launchMethodName(a.events.launch));
    json.string("altitude_source", altitudeSourceName(a.altitude));

    json.key("flights");
    json.beginArray();
    for (const Flight& f : a.events.flights) {
        json.beginObject();
        json.key("takeoff");
        jsonFixTime(json, file, f.takeoff);
        json.key("landing");
        jsonFixTime(json, file, f.landing);
        json.string("launch", launchMethodName(f.launch));
        json.endObject();
    }
    json.endArray();
    json.key("gps_jumps");
    json.beginArray();
    for (const GpsJump& j : a.events.jumps) {
        json.beginObject();
        json.key("start");
        jsonTime(json, file, j.start);
        json.key("end");
        jsonTime(json, file, j.end);
        json.integer("fixes", static_cast<std::int64_t>(j.fixes));
        json.number("km", j.km, 1);
        json.endObject();
    }
    json.endArray();

    json.key("gaps");
    json.beginArray();
    for (const FlightGap& g : a.gaps) {
        json.beginObject();
        jsonTime(json, "start", file, g.start);
        jsonTime(json, "end", file, g.end);
        json.endObject();
    }
    json.endArray();

    json.key("phases");
    json.beginArray();
    for (const FlightPhase& p : a.phases) jsonPhase(json, file, p);
    json.endArray();

    const FlightTotals& t = a.totals;
    json.key("totals");
    json.beginObject();
    json.integer("flight_s", t.flightSeconds);
    json.integer("circling_s", t.circlingSeconds);
    json.number("circling_percent", t.circlingPercent, 1);
    json.number("average_climb_ms", t.averageClimb, 2);
    json.integer("height_gained_circling_m", t.heightGainedCircling);
    json.integer("height_lost_circling_m", t.heightLostCircling);
    json.number("cruise_speed_kmh", t.cruiseSpeedKmh, 1);
    json.number("cruise_glide_ratio", t.cruiseGlideRatio, 1);
    json.key("best_climb");
    if (t.bestClimb) {
        json.beginObject();
        json.number("climb_ms", t.bestClimb->climb, 2);
        jsonTime(json, "start", file, t.bestClimb->start);
        jsonTime(json, "end", file, t.bestClimb->end);
        json.endObject();
    } else {
        json.null();
    }
    json.endObject();

    json.key("task");
    // Both are needed: declared gives the description and task gives the results.
    if (declared && task) {
        jsonTask(json, file, *declared, *task);
    } else {
        json.null();
    }
    json.endObject();
    return json.text();
}

}  // namespace

// Parses the options, reads the IGC file, then prints the summary with any requested sections, or
// JSON instead of them, and finally writes the requested exports. Returns 0, 1 when an export
// fails, or 2 for a bad option value or an unreadable file, and kBadArguments when the arguments
// make no sense.
int flightCommand(Context& ctx) {
    std::string problem;
    const auto options = parseOptions(ctx.args, problem);
    // A problem means a bad option value and is reported as is. Any other parse failure returns
    // kBadArguments, so the caller shows the usage.
    if (!options && !problem.empty()) {
        std::cerr << "vantorctl: " << problem << '\n';
        return kExitUsage;
    }
    if (!options) return kBadArguments;
    const FlightOptions& o = *options;
    const IgcReadResult result = readIgcFile(pathFromUtf8(o.path));
    // A file that cannot be read, or is not an IGC file, also exits 2.
    if (!result.file) {
        std::cerr << "vantorctl: " << o.path << ": " << result.error << '\n';
        return kExitUsage;
    }
    const IgcFile& file = *result.file;
    const FlightSummary summary = summarizeFlight(file);
    // The GPX export needs no analysis, so --gpx alone skips analyseFlight. --kml needs the
    // analysis for its debrief layers.
    const bool analyse = o.phases || o.task || o.json || !o.kml.empty();
    // With no options at all, only the summary is printed.
    if (!analyse && o.gpx.empty()) {
        std::cout << formatFlightSummary(summary);
        return kExitOk;
    }

    // Left default-constructed when only --gpx is asked; then nothing below reads it.
    FlightAnalysis analysis;
    if (analyse) analysis = analyseFlight(file);
    std::optional<DeclaredTask> declared;
    std::optional<TaskResult> task;
    // The task is worked out for --task, for JSON and for the KML layers. A log with no declared
    // task leaves both declared and task empty.
    if (o.task || o.json || !o.kml.empty()) {
        declared = declaredTask(file);
        if (declared) task = analyseTask(file, *declared, o.rules);
    }

    if (o.json) {
        // JSON replaces the text output entirely, so --json combined with --phases or --task
        // prints only the JSON.
        std::cout << flightJson(file, summary, analysis, declared, task ? &*task : nullptr);
    } else {
        std::string out = formatFlightSummary(summary);
        if (o.phases) out += phasesText(file, analysis);
        if (o.task) {
            out += declared && task ? taskText(*declared, *task)
                                    : std::string("\nNo task is declared in this log.\n");
        }
        std::cout << out;
    }
    // The report goes out before any export is attempted, so it is printed even when an export
    // fails.
    std::cout.flush();

    int rc = kExitOk;
    // An export over the log it is made from would lose the flight.
    const auto overTheLog = [&](const std::string& out, const char* kind) {
        std::error_code ec;
        if (!std::filesystem::equivalent(pathFromUtf8(o.path), pathFromUtf8(out), ec)) return false;
        std::cerr << "vantorctl: will not write the " << kind << " file " << out
                  << " over the log it is made from\n";
        rc = kExitFailed;
        return true;
    };
    // Each export is tried in turn. A failure of one does not stop the other, and either failure
    // makes the exit code 1.
    if (!o.kml.empty() && !overTheLog(o.kml, "KML") &&
        !writeKml(o.kml, file, debriefLayers(file, analysis, task ? &*task : nullptr))) {
        std::cerr << "vantorctl: cannot write the KML file " << o.kml << saveFailureText() << '\n';
        rc = kExitFailed;
    }
    if (!o.gpx.empty() && !overTheLog(o.gpx, "GPX") && !writeGpx(o.gpx, file)) {
        std::cerr << "vantorctl: cannot write the GPX file " << o.gpx << saveFailureText() << '\n';
        rc = kExitFailed;
    }
    // Exit 0 only when every requested export was written.
    return rc;
}

}  // namespace vantor::cli
