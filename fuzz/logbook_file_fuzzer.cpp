// A logbook file of any bytes: a damaged or doctored file is named and left
// as it was, and one that opens is read through every query without harm.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "logbook/Logbook.h"
#include "logbook/LogbookCsv.h"

using namespace vantor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A folder of its own each time: the logbook's journal and backups lie beside it.
    const fuzz::WrittenFile file("logbook.sqlite");
    {
        std::ofstream out(file.path(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Logbook logbook;
    const LogbookOpenResult opened = logbook.open(file.path());
    if (opened.status == LogbookOpen::Damaged) {
        FUZZ_CHECK(!opened.message.empty());
        const std::vector<std::uint8_t> after = file.contents();
        FUZZ_CHECK(after == std::vector<std::uint8_t>(data, data + size));
        return 0;
    }
    if (!opened.usable()) return 0;
    const std::int64_t now = 1786000000;  // late 2026
    for (const FlightColumn column : {FlightColumn::Date, FlightColumn::FlightTime,
                                      FlightColumn::Registration, FlightColumn::Comment}) {
        const std::vector<FlightEntry> page = logbook.flights({}, {column, true}, 0, 50);
        static_cast<void>(logbookCsv(page));
    }
    FlightFilter filter;
    filter.text = "a%_";
    static_cast<void>(logbook.countFlights(filter));
    static_cast<void>(logbook.totals({}, now));
    for (const int year : logbook.years()) {
        filter = {};
        filter.year = year;
        static_cast<void>(logbook.totals(filter, now));
    }
    static_cast<void>(logbook.gliders());
    static_cast<void>(logbook.airfields());
    return 0;
}
