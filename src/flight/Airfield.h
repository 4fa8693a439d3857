#pragma once

#include <string>

namespace vantor {

// A place that names a takeoff or landing: from the pilot's navpoint and CUP
// files, the navpoints that are airfields or landable.
struct Airfield {
    std::string name;      // UTF-8
    double latitude = 0;   // degrees, north positive
    double longitude = 0;  // degrees, east positive
};

}  // namespace vantor
