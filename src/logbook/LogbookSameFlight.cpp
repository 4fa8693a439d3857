// Which stored flight a second recorder's file belongs to. Two files are one
// flight only when everything both say agrees: the times overlap, the glider
// is the same, the pilot is the same where both name one, and the glider took
// off (or landed) at the same place at the same time. Two pilots of one glider
// model on the same day are two flights, however alike their logs.

#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "flight/IgcFile.h"
#include "logbook/Database.h"
#include "logbook/Logbook.h"
#include "logbook/LogbookPlaces.h"

namespace vantor {
namespace {

// Two recorders in one glider see its takeoff within moments of each other;
// how they detect it differs by a few minutes at most.
constexpr std::int64_t kSameMomentSeconds = 15 * 60;
// A place is an airfield within 5 km or the fix itself.
constexpr double kSamePlaceKm = 6.0;
// No flight that two recorders share lasts longer: the stored flights whose
// takeoff lies further back need no look.
constexpr std::int64_t kLongestFlightSeconds = 3 * 86400;

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::optional<std::int64_t> Logbook::sameFlight(const FlightEntry& entry) {
    if (!isOpen() || !entry.takeoff || !entry.landing) return std::nullopt;
    const std::string key = registrationKey(entry.registration);
    const std::string type = lowerAscii(entry.gliderType);
    if (key.empty() && type.empty()) return std::nullopt;  // no glider to compare

    // Where a place is: its coordinates, else the airfield of that name.
    auto airfield = db_->prepare("SELECT latitude, longitude FROM airfields WHERE name = ?1");
    auto positionOf = [&airfield](const std::string& place) -> std::optional<PlacePosition> {
        if (place.empty()) return std::nullopt;
        if (const auto p = placeCoordinates(place)) return p;
        airfield.reset();
        airfield.bindText(1, place);
        if (airfield.step() != Statement::Step::Row) return std::nullopt;
        return PlacePosition{airfield.columnDouble(0), airfield.columnDouble(1)};
    };
    // Both at one place within moments of each other; a place neither can
    // locate counts only where both name it alike.
    auto together = [&positionOf](std::optional<std::int64_t> when, const std::string& place,
                                  std::optional<std::int64_t> otherWhen,
                                  const std::string& otherPlace) {
        if (!when || !otherWhen || std::llabs(*when - *otherWhen) > kSameMomentSeconds) {
            return false;
        }
        const auto here = positionOf(place);
        const auto there = positionOf(otherPlace);
        if (here && there) {
            return greatCircleKm(here->latitude, here->longitude, there->latitude,
                                 there->longitude) <= kSamePlaceKm;
        }
        return !place.empty() && lowerAscii(place) == lowerAscii(otherPlace);
    };

    auto s = db_->prepare(
        "SELECT id, glider_type, registration, takeoff, landing, takeoff_place, landing_place "
        "FROM flights WHERE takeoff < ?2 AND takeoff > ?4 AND landing > ?1 AND id <> ?3 AND "
        "(?5 = '' OR pilot = '' OR vantor_fold(pilot) = vantor_fold(?5)) ORDER BY takeoff, id");
    s.bindInt64(1, *entry.takeoff);
    s.bindInt64(2, *entry.landing);
    s.bindInt64(3, entry.id);
    s.bindInt64(4, *entry.takeoff - kLongestFlightSeconds);
    s.bindText(5, entry.pilot);
    while (s.step() == Statement::Step::Row) {
        const std::string otherKey = registrationKey(s.columnText(2));
        const bool sameGlider = !key.empty() || !otherKey.empty()
                                    ? key == otherKey
                                    : type == lowerAscii(s.columnText(1));
        if (!sameGlider) continue;
        if (together(entry.takeoff, entry.takeoffPlace, s.columnOptional(3), s.columnText(5)) ||
            together(entry.landing, entry.landingPlace, s.columnOptional(4), s.columnText(6))) {
            return s.columnInt64(0);
        }
    }
    return std::nullopt;
}

}  // namespace vantor
