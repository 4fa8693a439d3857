/*
 * Turns the logbook's flights into CSV text and writes it to a file. logbookCsv emits the header
 * from logbookCsvColumns, then one row per flight whose cells follow that same column order.
 * appendCell separates cells and quotes any cell that needs it. appendText adds an apostrophe
 * first where text begins like a formula. writeLogbookCsv builds the whole text before opening the
 * file, then hands it to the SafeFileWriter and turns a failed open or commit into a message.
 */
#include "logbook/LogbookCsv.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "base/CivilTime.h"
#include "base/SafeFileWriter.h"

namespace vantor {
namespace {

// Pads with leading zeros to the width and never cuts: 7 at width 2 gives "07", and 123 stays
// "123".
void appendPadded(std::string& out, std::int64_t value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    out += digits;
}

// One decimal, with a point whatever the locale.
std::string oneDecimal(double value) {
    char buf[64];
    // Fixed notation with one digit after the point, so 12.345 gives "12.3". A conversion error
    // leaves the cell empty.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
    if (r.ec != std::errc()) return {};
    return std::string(buf, r.ptr);
}

// Cells of one line; a line ends with CR LF.
struct Row {
    std::string text;
    // Tells appendCell that no comma goes before the row's first cell.
    bool first = true;
};

// Quotes a cell only when it holds a comma, quote, CR or LF, and doubles each quote inside. For
// example, He said "hi" becomes "He said ""hi""".
void appendCell(Row& row_, std::string_view value) {
    if (!row_.first) row_.text += ',';
    row_.first = false;
    std::string& row = row_.text;
    if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
        row += value;
        return;
    }
    row += '"';
    for (char c : value) {
        if (c == '"') row += '"';
        row += c;
    }
    row += '"';
}

// Text that came from a file or a person: a spreadsheet must show it, never
// take it for a formula.
void appendText(Row& row, std::string_view value) {
    // Tab and CR are guarded along with = + - @. "-5" becomes "'-5", and the guarded text is then
    // quoted by appendCell like any other cell.
    if (!value.empty() &&
        std::string_view("=+-@\t\r").find(value.front()) != std::string_view::npos) {
        std::string guarded(1, '\'');
        guarded += value;
        appendCell(row, guarded);
    } else {
        appendCell(row, value);
    }
}

}  // namespace

const std::vector<std::string>& logbookCsvColumns() {
    // Built once on first call. The order here must match the order in which logbookCsv appends
    // its cells, or the values land under the wrong names.
    static const std::vector<std::string> columns = {
        "id",
        "date",
        "takeoff",
        "landing",
        "flight_time",
        "flight_seconds",
        "launch",
        "launches",
        "glider_type",
        "registration",
        "pilot",
        "second_pilot",
        "role",
        "takeoff_place",
        "landing_place",
        "track_km",
        "max_altitude",
        "recorder",
        "verification",
        "comment",
        "files",
        "sha256",
        "olc_plus",
        "weglide_free",
        "contest_index",
    };
    return columns;
}

std::string logbookCsv(const std::vector<FlightEntry>& flights) {
    std::string out;
    Row header;
    for (const std::string& name : logbookCsvColumns()) appendCell(header, name);
    out += header.text;
    out += "\r\n";
    for (const FlightEntry& f : flights) {
        Row row;
        // Duration and seconds are written only when both takeoff and landing are known; otherwise
        // both cells stay empty.
        const bool timed = f.takeoff && f.landing;
        std::string duration;
        if (timed) {
            const std::int64_t s = f.flightSeconds();
            // Hours and minutes, with the seconds dropped: 5430 s gives "1:30".
            duration = std::to_string(s / 3600) + ":";
            appendPadded(duration, s / 60 % 60, 2);
        }
        std::string paths;
        std::string digests;
        // Several files are joined with "; " in the same order in both cells, so the n-th digest
        // belongs to the n-th path.
        for (const LogbookFile& file : f.files) {
            if (!paths.empty()) {
                paths += "; ";
                digests += "; ";
            }
            paths += file.path;
            digests += file.sha256;
        }
        appendCell(row, std::to_string(f.id));
        appendText(row, f.date);
        appendCell(row, f.takeoff ? utcIsoText(*f.takeoff) : std::string());
        appendCell(row, f.landing ? utcIsoText(*f.landing) : std::string());
        appendCell(row, duration);
        appendCell(row, timed ? std::to_string(f.flightSeconds()) : std::string());
        appendCell(row, launchMethodName(f.launch));
        appendCell(row, std::to_string(f.launches));
        appendText(row, f.gliderType);
        appendText(row, f.registration);
        appendText(row, f.pilot);
        appendText(row, f.secondPilot);
        // Any flight not flown as second pilot is written as "pic".
        appendCell(row, f.asSecondPilot ? "second" : "pic");
        appendText(row, f.takeoffPlace);
        appendText(row, f.landingPlace);
        // The track is always written, with one decimal, even when it is zero.
        appendCell(row, oneDecimal(f.trackKm));
        appendCell(row, f.maxAltitude ? std::to_string(*f.maxAltitude) : std::string());
        appendText(row, f.recorder);
        appendText(row, f.verification);
        appendText(row, f.comment);
        appendText(row, paths);
        appendText(row, digests);
        // An absent score or index leaves its cell empty. "%.2f" keeps two decimals, and "%g"
        // drops trailing zeros, so 108 gives "108" and 98.5 gives "98.5".
        auto number = [](const std::optional<double>& value, const char* format) {
            if (!value) return std::string();
            char text[32];
            std::snprintf(text, sizeof text, format, *value);
            return std::string(text);
        };
        appendCell(row, number(f.olcPlusPoints, "%.2f"));
        appendCell(row, number(f.weglideFreePoints, "%.2f"));
        appendCell(row, number(f.scoredIndex, "%g"));
        out += row.text;
        out += "\r\n";
    }
    return out;
}

bool writeLogbookCsv(const std::string& path, const std::vector<FlightEntry>& flights,
                     std::string& error) {
    // The text is complete before the file is opened, so nothing is opened for a build that fails
    // partway.
    const std::string csv = logbookCsv(flights);
    SafeFileWriter writer(path);
    if (!writer.open()) {
        error = "The file " + path + " cannot be created.";
        return false;
    }
    writer.write(csv);
    if (!writer.commit()) {
        error = "The file " + path +
                " could not be written whole; an earlier file there is "
                "left as it was.";
        return false;
    }
    return true;
}

}  // namespace vantor
