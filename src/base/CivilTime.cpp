/*
 * Converts between days since 1970-01-01 and proleptic Gregorian dates with integer arithmetic on
 * years that begin in March, and formats UTC dates and times from seconds; floorDiv keeps days and
 * times before 1970 correct.
 */
#include "base/CivilTime.h"

#include <cstdio>

namespace vantor {

namespace {
constexpr std::int64_t kDay = 86400;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    // Example: floorDiv(-1, 86400): truncation gives 0, the remainder is non-zero and the signs
    // differ, so the result is -1.
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

std::int64_t daysFromCivil(int year, int month, int day) {
    // Years from March, so that the leap day ends one.
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t m = month > 2 ? month - 3 : month + 9;
    const std::int64_t dayOfYear = (153 * m + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 146097 is the number of days in 400 Gregorian years, and 719468 moves the count from
    // 0000-03-01 to 1970-01-01. Example 1970-03-01: y 1970, era 4, yearOfEra 370, m 0, dayOfEra
    // 135139, giving 584388 + 135139 - 719468 = 59.
    return era * 146097 + dayOfEra - 719468;
}

CivilDate civilFromDays(std::int64_t days) {
    const std::int64_t z = days + 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t m = (5 * dayOfYear + 2) / 153;
    CivilDate d;
    d.day = static_cast<int>(dayOfYear - (153 * m + 2) / 5 + 1);
    d.month = static_cast<int>(m < 10 ? m + 3 : m - 9);
    d.year = static_cast<int>(yearOfEra + era * 400 + (d.month <= 2 ? 1 : 0));
    return d;
}

std::string formatCivilDate(const CivilDate& date) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::string utcDateText(std::int64_t seconds) {
    return formatCivilDate(civilFromDays(floorDiv(seconds, kDay)));
}

std::string utcIsoText(std::int64_t seconds) {
    const std::int64_t days = floorDiv(seconds, kDay);
    // Example: seconds -1 gives days -1 and inDay 86399, so 1969-12-31T23:59:59Z.
    const std::int64_t inDay = seconds - days * kDay;
    const CivilDate d = civilFromDays(days);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", d.year, d.month, d.day,
                  static_cast<int>(inDay / 3600), static_cast<int>(inDay / 60 % 60),
                  static_cast<int>(inDay % 60));
    return text;
}

}  // namespace vantor
