#pragma once

// The logbook printed as paper logbooks are kept: a fixed number of lines a
// page, and at the foot of each page the totals of the page, those brought
// forward from the pages before, and those to date.

#include <QByteArray>
#include <QRect>
#include <cstddef>
#include <string>
#include <vector>

#include "logbook/LogbookTypes.h"

class QPainter;

namespace vantor {

struct LogbookPage {
    std::size_t first = 0;  // the index of the page's first flight
    std::size_t count = 0;  // its flights
    TotalsRow thisPage;
    TotalsRow broughtForward;
    TotalsRow toDate;
};

// Flights on a printed page. A fixed number, not a page a year: a busy year
// still fits the pages, a quiet one wastes none, and the totals carried from
// page to page read as in the paper logbook the pilot may continue.
inline constexpr int kLogbookLinesPerPage = 20;

// The pages of flights in the order given; one empty page for no flights.
std::vector<LogbookPage> logbookPages(const std::vector<FlightEntry>& flights,
                                      int linesPerPage = kLogbookLinesPerPage);

// Draws one page of the printed logbook into area (fonts in points, so the
// painter's device sets their size).
void paintLogbookPage(QPainter& painter, const QRect& area, const std::vector<FlightEntry>& flights,
                      const LogbookPage& page, int pageNumber, int pageCount);

// The printed logbook of flights (oldest first, as written in a paper one).
QByteArray logbookPdf(const std::vector<FlightEntry>& flights);
// Written through the safe writer: the file is whole or as it was.
bool writeLogbookPdf(const std::string& path, const std::vector<FlightEntry>& flights,
                     std::string& error);

}  // namespace vantor
