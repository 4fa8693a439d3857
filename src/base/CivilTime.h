#pragma once

// Days and seconds since 1970-01-01 (UTC) and the civil dates they fall on,
// in the proleptic Gregorian calendar: what the logbook stores and shows.

#include <cstdint>
#include <string>

namespace vantor {

struct CivilDate {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
};

// a / b rounded down, also for negative a.
std::int64_t floorDiv(std::int64_t a, std::int64_t b);
// Days since 1970-01-01 of a civil date, and back.
std::int64_t daysFromCivil(int year, int month, int day);
CivilDate civilFromDays(std::int64_t days);

// "YYYY-MM-DD" of a date.
std::string formatCivilDate(const CivilDate& date);
// "YYYY-MM-DD", the UTC date of seconds since 1970.
std::string utcDateText(std::int64_t seconds);
// "2026-07-14T10:02:11Z", ISO 8601 UTC.
std::string utcIsoText(std::int64_t seconds);

}  // namespace vantor
