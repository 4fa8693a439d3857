#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "flight/ReferencePoint.h"

namespace vantor {

class Prompts;

// What the program hands every flight window, set once by the app: the
// window reads no navpoint file and knows no declaration of its own.
struct FlightWindowSources {
    // Message boxes and file choices; the Qt program's own when null.
    Prompts* prompts = nullptr;
    // The navpoints of the program's table, drawn beside the track.
    std::function<std::vector<ReferencePoint>()> navpoints;
    // The navpoints of a navpoint or CUP file; nothing when it cannot be
    // read. "Navpoints from File..." shows once it is given.
    std::function<std::optional<std::vector<ReferencePoint>>(const std::string& path)>
        readNavpointFile;
    // The points of the task the program declares, in order (empty when it
    // declares none): shown, with their full names, in place of the log's
    // when they are the same route.
    std::function<std::vector<ReferencePoint>()> declaration;
};

void setFlightWindowSources(FlightWindowSources sources);
const FlightWindowSources& flightWindowSources();

}  // namespace vantor
