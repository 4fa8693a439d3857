#pragma once

// Places as the logbook writes them: an airfield's name, else the position
// itself as "51.1234N 9.8765E".

#include <optional>
#include <string_view>

namespace vantor {

struct PlacePosition {
    double latitude = 0;
    double longitude = 0;
};

// The position a place written as coordinates names; nothing for any other
// text (an airfield's name).
std::optional<PlacePosition> placeCoordinates(std::string_view text);

}  // namespace vantor
