#pragma once

// The logbook as CSV (RFC 4180, UTF-8, CR LF, a header row, one flight a
// row). A cell that starts with =, +, - or @ is written with a leading
// apostrophe, so that a spreadsheet shows it and never runs it.

#include <string>
#include <vector>

#include "logbook/LogbookTypes.h"

namespace vantor {

// The header row's names, in order.
const std::vector<std::string>& logbookCsvColumns();
std::string logbookCsv(const std::vector<FlightEntry>& flights);
// Written through the safe writer: the file is whole or as it was.
bool writeLogbookCsv(const std::string& path, const std::vector<FlightEntry>& flights,
                     std::string& error);

}  // namespace vantor
