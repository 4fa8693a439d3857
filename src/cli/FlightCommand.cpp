// vantorctl flight: the figures of a saved IGC flight log, one a line, for
// scripts; with options the debrief: the phases, the task as flown, the
// exports, or everything as one JSON object.

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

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

struct FlightOptions {
    std::string path;
    bool phases = false;
    bool task = false;
    bool json = false;
    std::string kml;  // empty: no export
    std::string gpx;
    TaskRules rules;
};

std::optional<GateShape> gateShape(std::string_view word) {
    for (const GateShape shape : {GateShape::Line, GateShape::Cylinder}) {
        if (word == gateShapeName(shape)) return shape;
    }
    return std::nullopt;
}

// FILE and the options in any order; nothing when they make no sense.
std::optional<FlightOptions> parseOptions(const std::vector<std::string>& args) {
    FlightOptions o;
    bool havePath = false;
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
            const auto shape = gateShape(args[++i]);
            if (!shape) return std::nullopt;
            (a == "--start" ? o.rules.start : o.rules.finish) = *shape;
        } else if (a.rfind("--", 0) == 0 || havePath) {
            return std::nullopt;
        } else {
            o.path = a;
            havePath = true;
        }
    }
    if (!havePath) return std::nullopt;
    return o;
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string orDash(const std::optional<double>& value, int decimals, const char* unit = "") {
    return value ? fixed(*value, decimals) + unit : std::string("-");
}

std::string signedMetres(int metres) {
    return (metres > 0 ? "+" : "") + std::to_string(metres) + " m";
}

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string rightAligned(const std::string& text, std::size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string timeOfFix(const IgcFile& file, const std::optional<std::size_t>& fix) {
    return fix ? formatTimeOfDay(file.fixes[*fix].time) : std::string("-");
}

// ---- The phases as text ----

std::string phaseFigures(const FlightPhase& p) {
    switch (p.kind) {
        case PhaseKind::Thermal: {
            std::string text = "climb " + orDash(p.averageClimb, 1, " m/s");
            // Still air has no direction to drift in.
            if (p.drift) {
                text += ", drift " + fixed(p.drift->speedKmh, 0) + " km/h";
                if (p.drift->speedKmh >= 0.5) {
                    text += " towards " + fixed(p.drift->towardsDegrees, 0) + " degrees";
                }
            }
            if (p.turn) text += ", turning " + std::string(turnDirectionName(*p.turn));
            return text;
        }
        case PhaseKind::Glide:
            return "speed " + orDash(p.speedKmh, 0, " km/h") + ", glide ratio " +
                   orDash(p.glideRatio, 1);
        case PhaseKind::Launch:
            break;
    }
    return {};
}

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
        const auto row = [&](const std::string& kind, const std::string& start,
                             const std::string& end, const std::string& duration,
                             const std::string& height, const std::string& distance,
                             const std::string& figures) {
            out += padded(kind, 9) + padded(start, 10) + padded(end, 10) + padded(duration, 10) +
                   rightAligned(height, 8) + rightAligned(distance, 10) +
                   (figures.empty() ? "" : "  " + figures) + '\n';
        };
        out += '\n';
        row("kind", "start", "end", "duration", "height", "distance", "figures");
        for (const FlightPhase& p : a.phases) {
            row(std::string(phaseKindName(p.kind)), formatTimeOfDay(p.start),
                formatTimeOfDay(p.end), formatDuration(p.duration()), signedMetres(p.heightChange),
                fixed(p.distanceKm, 1) + " km", phaseFigures(p));
        }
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
        line("best 30 s climb", t.bestClimb ? fixed(t.bestClimb->climb, 1) + " m/s, " +
                                                  formatTimeOfDay(t.bestClimb->start) + " to " +
                                                  formatTimeOfDay(t.bestClimb->end)
                                            : std::string("-"));
    }
    out += '\n';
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
    return time ? formatTimeOfDay(*time) : std::string("-");
}

std::string taskText(const DeclaredTask& declared, const TaskResult& r) {
    std::string out = "\ntask";
    if (!declared.description.empty()) {
        out += ' ' + terminalTextOfMessage(declared.description) + ',';
    }
    out += ' ' + fixed(r.taskKm, 1) + " km, start " + std::string(gateShapeName(r.startShape)) +
           ", finish " + std::string(gateShapeName(r.finishShape)) + '\n';
    out += "role       reached  time      sector    cylinder  point\n";
    for (const TaskPointResult& p : r.points) {
        const bool turnpoint = p.role == TaskPointRole::Turnpoint;
        out += padded(std::string(taskPointRoleName(p.role)), 11) +
               padded(p.reached ? "yes" : "no", 9) + padded(optionalTime(p.time), 10) +
               padded(turnpoint ? optionalTime(p.sectorTime) : std::string(), 10) +
               padded(turnpoint ? optionalTime(p.cylinderTime) : std::string(), 10) +
               terminalTextOfMessage(p.point.name) + '\n';
    }
    if (r.completed) {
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
    if (const auto seconds = utcSeconds(file, time)) {
        json.string(utcIsoText(*seconds));
    } else {
        json.string(formatTimeOfDay(time) + "Z");
    }
}

void jsonTime(JsonWriter& json, const IgcFile& file, const std::optional<std::int64_t>& time) {
    if (time) {
        jsonTime(json, file, *time);
    } else {
        json.null();
    }
}

void jsonFixTime(JsonWriter& json, const IgcFile& file, const std::optional<std::size_t>& fix) {
    jsonTime(json, file, fix ? std::optional<std::int64_t>(file.fixes[*fix].time) : std::nullopt);
}

std::optional<std::int64_t> asInteger(const std::optional<int>& value) {
    return value ? std::optional<std::int64_t>(*value) : std::nullopt;
}

void jsonPhase(JsonWriter& json, const IgcFile& file, const FlightPhase& p) {
    json.beginObject();
    json.key("kind");
    json.string(phaseKindName(p.kind));
    json.key("start");
    jsonTime(json, file, p.start);
    json.key("end");
    jsonTime(json, file, p.end);
    json.key("duration_s");
    json.integer(p.duration());
    json.key("height_change_m");
    json.integer(p.heightChange);
    json.key("distance_km");
    json.number(p.distanceKm, 3);
    if (p.kind == PhaseKind::Thermal) {
        json.key("average_climb_ms");
        json.number(p.averageClimb, 2);
        json.key("drift");
        if (p.drift) {
            json.beginObject();
            json.key("speed_kmh");
            json.number(p.drift->speedKmh, 1);
            json.key("towards_degrees");
            json.number(p.drift->towardsDegrees, 0);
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
        json.key("speed_kmh");
        json.number(p.speedKmh, 1);
        json.key("glide_ratio");
        json.number(p.glideRatio, 1);
    }
    json.endObject();
}

void jsonTask(JsonWriter& json, const IgcFile& file, const DeclaredTask& declared,
              const TaskResult& r) {
    json.beginObject();
    json.key("description");
    json.string(declared.description);
    json.key("start_shape");
    json.string(gateShapeName(r.startShape));
    json.key("finish_shape");
    json.string(gateShapeName(r.finishShape));
    json.key("task_km");
    json.number(r.taskKm, 3);
    json.key("points");
    json.beginArray();
    for (const TaskPointResult& p : r.points) {
        json.beginObject();
        json.key("name");
        json.string(p.point.name);
        json.key("role");
        json.string(taskPointRoleName(p.role));
        json.key("latitude");
        json.number(p.point.latitude, 6);
        json.key("longitude");
        json.number(p.point.longitude, 6);
        json.key("reached");
        json.boolean(p.reached);
        json.key("time");
        jsonTime(json, file, p.time);
        if (p.role == TaskPointRole::Turnpoint) {
            json.key("sector_time");
            jsonTime(json, file, p.sectorTime);
            json.key("cylinder_time");
            jsonTime(json, file, p.cylinderTime);
        }
        json.endObject();
    }
    json.endArray();
    json.key("started");
    json.boolean(r.started);
    json.key("completed");
    json.boolean(r.completed);
    json.key("distance_km");
    json.number(r.distanceKm, 3);
    json.key("duration_s");
    json.integer(r.duration);
    json.key("speed_kmh");
    json.number(r.speedKmh, 1);
    json.endObject();
}

std::string flightJson(const IgcFile& file, const FlightSummary& s, const FlightAnalysis& a,
                       const std::optional<DeclaredTask>& declared, const TaskResult* task) {
    JsonWriter json;
    json.beginObject();
    json.key("summary");
    json.beginObject();
    json.key("date");
    if (s.date) {
        json.string(formatIgcDate(s.date));
    } else {
        json.null();
    }
    json.key("first_fix");
    jsonTime(json, file, s.firstFix);
    json.key("last_fix");
    jsonTime(json, file, s.lastFix);
    json.key("duration_s");
    json.integer(s.duration);
    json.key("fixes");
    json.integer(static_cast<std::int64_t>(s.fixes));
    json.key("max_pressure_altitude_m");
    json.integer(asInteger(s.maxPressureAltitude));
    json.key("max_gps_altitude_m");
    json.integer(asInteger(s.maxGpsAltitude));
    json.key("track_km");
    json.number(s.trackKm, 3);
    json.endObject();

    json.key("takeoff");
    jsonFixTime(json, file, a.events.takeoff);
    json.key("release");
    jsonFixTime(json, file, a.release);
    json.key("landing");
    jsonFixTime(json, file, a.events.landing);
    json.key("launch");
    json.string(launchMethodName(a.events.launch));
    json.key("altitude_source");
    json.string(altitudeSourceName(a.altitude));

    json.key("gaps");
    json.beginArray();
    for (const FlightGap& g : a.gaps) {
        json.beginObject();
        json.key("start");
        jsonTime(json, file, g.start);
        json.key("end");
        jsonTime(json, file, g.end);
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
    json.key("flight_s");
    json.integer(t.flightSeconds);
    json.key("circling_s");
    json.integer(t.circlingSeconds);
    json.key("circling_percent");
    json.number(t.circlingPercent, 1);
    json.key("average_climb_ms");
    json.number(t.averageClimb, 2);
    json.key("height_gained_circling_m");
    json.integer(t.heightGainedCircling);
    json.key("height_lost_circling_m");
    json.integer(t.heightLostCircling);
    json.key("cruise_speed_kmh");
    json.number(t.cruiseSpeedKmh, 1);
    json.key("cruise_glide_ratio");
    json.number(t.cruiseGlideRatio, 1);
    json.key("best_climb");
    if (t.bestClimb) {
        json.beginObject();
        json.key("climb_ms");
        json.number(t.bestClimb->climb, 2);
        json.key("start");
        jsonTime(json, file, t.bestClimb->start);
        json.key("end");
        jsonTime(json, file, t.bestClimb->end);
        json.endObject();
    } else {
        json.null();
    }
    json.endObject();

    json.key("task");
    if (declared && task) {
        jsonTask(json, file, *declared, *task);
    } else {
        json.null();
    }
    json.endObject();
    return json.text();
}

}  // namespace

int flightCommand(Context& ctx) {
    const auto options = parseOptions(ctx.args);
    if (!options) return kBadArguments;
    const FlightOptions& o = *options;
    const IgcReadResult result = readIgcFile(o.path);
    if (!result.file) {
        std::cerr << "vantorctl: " << o.path << ": " << result.error << '\n';
        return kExitUsage;
    }
    const IgcFile& file = *result.file;
    const FlightSummary summary = summarizeFlight(file);
    const bool analyse = o.phases || o.task || o.json || !o.kml.empty();
    if (!analyse && o.gpx.empty()) {
        std::cout << formatFlightSummary(summary);
        return kExitOk;
    }

    FlightAnalysis analysis;
    if (analyse) analysis = analyseFlight(file);
    std::optional<DeclaredTask> declared;
    std::optional<TaskResult> task;
    if (o.task || o.json || !o.kml.empty()) {
        declared = declaredTask(file);
        if (declared) task = analyseTask(file, *declared, o.rules);
    }

    if (o.json) {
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
    std::cout.flush();

    int rc = kExitOk;
    if (!o.kml.empty() &&
        !writeKml(o.kml, file, debriefLayers(file, analysis, task ? &*task : nullptr))) {
        std::cerr << "vantorctl: cannot write the KML file " << o.kml << '\n';
        rc = kExitFailed;
    }
    if (!o.gpx.empty() && !writeGpx(o.gpx, file)) {
        std::cerr << "vantorctl: cannot write the GPX file " << o.gpx << '\n';
        rc = kExitFailed;
    }
    return rc;
}

}  // namespace vantor::cli
