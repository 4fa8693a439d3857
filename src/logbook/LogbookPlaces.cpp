/*
 * Reads places written as coordinates, and renames the stored flights' coordinate places after the
 * airfield placeName finds for them. placeCoordinates parses the text; namePlacesAfterAirfields
 * reads every flight, leaves alone the places the pilot corrected, and writes the new names inside
 * one transaction.
 */
#include "logbook/LogbookPlaces.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <vector>

#include "logbook/Database.h"
#include "logbook/Logbook.h"
#include "logbook/LogbookImport.h"

namespace vantor {

std::optional<PlacePosition> placeCoordinates(std::string_view text) {
    // Takes one number and its hemisphere letter off the front of text: leading spaces, the
    // number, then the letter, which is consumed too. For "51.1234N 9.8765E" the first call yields
    // 51.1234 and leaves " 9.8765E"; the second yields 9.8765 and leaves nothing.
    auto part = [&text](char positive, char negative) -> std::optional<double> {
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        double value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // A number with nothing after it has no hemisphere letter, so the text names no position.
        if (ec != std::errc() || end == text.data() + text.size()) return std::nullopt;
        const char hemisphere = *end;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
        if (hemisphere == positive) return value;
        if (hemisphere == negative) return -value;
        return std::nullopt;
    };
    const auto latitude = part('N', 'S');
    if (!latitude) return std::nullopt;
    const auto longitude = part('E', 'W');
    // Text left after the longitude, as in "1N 2E x", makes it no position; the negated
    // comparisons also turn away a NaN, for which <= is false.
    if (!longitude || !text.empty() || !(std::fabs(*latitude) <= 90) ||
        !(std::fabs(*longitude) <= 180)) {
        return std::nullopt;
    }
    return PlacePosition{*latitude, *longitude};
}

bool Logbook::namePlacesAfterAirfields() {
    if (!writable()) return false;
    const std::vector<Airfield> fields = airfields();
    // With no airfields no place can be renamed; that counts as success and no transaction is
    // begun.
    if (fields.empty()) return true;
    Transaction tx(*db_);
    if (!tx.started()) return failed("The flights' places were not named");
    auto s = db_->prepare("SELECT id, takeoff_place, landing_place, corrected FROM flights");
    auto takeoff = db_->prepare("UPDATE flights SET takeoff_place = ?1 WHERE id = ?2");
    auto landing = db_->prepare("UPDATE flights SET landing_place = ?1 WHERE id = ?2");
    // The pilot's own places stay as written.
    auto rename = [&fields](const std::string& place) -> std::optional<std::string> {
        // Only coordinates are renamed. A result equal to the place, or one that is itself
        // coordinates, changes nothing.
        const auto at = placeCoordinates(place);
        if (!at) return std::nullopt;
        std::string named = placeName(at->latitude, at->longitude, fields);
        if (named == place || placeCoordinates(named)) return std::nullopt;
        return named;
    };
    struct Change {
        Statement* statement;
        std::string name;
        std::int64_t id;
    };
    // The updates are collected and written only after the SELECT has stopped stepping, so the
    // flights table is not changed while the query over it still runs.
    std::vector<Change> changes;
    Statement::Step step;
    while ((step = s.step()) == Statement::Step::Row) {
        const std::int64_t id = s.columnInt64(0);
        const auto corrected = static_cast<unsigned>(s.columnInt64(3));
        if (!(corrected & kFieldTakeoffPlace)) {
            if (auto name = rename(s.columnText(1))) changes.push_back({&takeoff, *name, id});
        }
        if (!(corrected & kFieldLandingPlace)) {
            if (auto name = rename(s.columnText(2))) changes.push_back({&landing, *name, id});
        }
    }
    if (step == Statement::Step::Error) return failed("The flights' places were not named");
    for (const Change& c : changes) {
        c.statement->reset();
        c.statement->bindText(1, c.name);
        c.statement->bindInt64(2, c.id);
        if (!c.statement->run()) return failed("The flights' places were not named");
    }
    if (!tx.commit()) return failed("The flights' places were not named");
    return true;
}

}  // namespace vantor
