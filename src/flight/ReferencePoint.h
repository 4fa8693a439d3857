#pragma once

#include <string>

namespace vantor {

// A place of the pilot's own drawn beside a track so it can be found without
// a map: a navpoint of the program's table or of a file.
struct ReferencePoint {
    std::string name;       // UTF-8
    double latitude = 0;    // degrees, north positive
    double longitude = 0;   // degrees, east positive
    bool airfield = false;  // an airfield or a landable field
};

}  // namespace vantor
