#pragma once

// The logbook printed as paper logbooks are kept: a fixed number of lines a
// page, and at the foot of each page the totals of the page, those brought
// forward from the pages before, and those to date.

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <string>
#include <vector>

#include "logbook/LogbookTypes.h"

class QPainter;

namespace vantor {

// A block of totals as a paper logbook keeps them: the flight time split by
// the owner's function, in command or under instruction (dual).
struct PrintedTotals : TotalsRow {
    std::int64_t pilotInCommandSeconds = 0;
    std::int64_t dualSeconds = 0;
};

struct LogbookPage {
    std::size_t first = 0;  // the index of the page's first flight
    std::size_t count = 0;  // its flights
    PrintedTotals thisPage;
    PrintedTotals broughtForward;
    PrintedTotals toDate;
};

// Flights on a printed page. A fixed number, not a page a year: a busy year
// still fits the pages, a quiet one wastes none, and the totals carried from
// page to page read as in the paper logbook the pilot may continue.
inline constexpr int kLogbookLinesPerPage = 20;

// The pages of flights in the order given; one empty page for no flights.
std::vector<LogbookPage> logbookPages(const std::vector<FlightEntry>& flights,
                                      int linesPerPage = kLogbookLinesPerPage);

// The name the logbook's owner flies under: the pilot named most often on
// the flights they flew in command; empty when there is none.
QString logbookOwner(const std::vector<FlightEntry>& flights);

// The printed columns' titles, and a flight's line under them. On a flight
// the owner flew as second pilot the owner stands under "Second pilot"
// ("self" when unnamed) and the other pilot, the instructor, under "Pilot in
// command", whichever of the entry's two names they were entered as; its
// time counts as dual, not in command.
QStringList logbookColumnTitles();
QStringList logbookLine(const FlightEntry& flight, const QString& owner);

// Draws one page of the printed logbook into area (fonts in points, so the
// painter's device sets their size). A text too long for its column is set
// smaller, then on more lines, before it is cut short.
void paintLogbookPage(QPainter& painter, const QRect& area, const std::vector<FlightEntry>& flights,
                      const LogbookPage& page, int pageNumber, int pageCount,
                      const QString& owner = QString());

// The printed logbook of flights (oldest first, as written in a paper one).
QByteArray logbookPdf(const std::vector<FlightEntry>& flights);
// Written through the safe writer: the file is whole or as it was.
bool writeLogbookPdf(const std::string& path, const std::vector<FlightEntry>& flights,
                     std::string& error);

}  // namespace vantor
