#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "flight/ReferencePoint.h"

class QWidget;

namespace vantor {

class FlightWindow;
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

    // A "Score" tab made for each window that shows a flight (the contests'
    // scores live above the window); none when null.
    std::function<QWidget*(FlightWindow&)> scorePanel;
    // The contest index the pilot gave a glider, by its type and registration
    // as the log names them; nothing when none is known.
    std::function<std::optional<double>(const std::string& gliderType,
                                        const std::string& registration)>
        contestIndex;
    // Keeps a glider's index; false when it could not be kept.
    std::function<bool(const std::string& gliderType, const std::string& registration,
                       double index)>
        setContestIndex;
    // The contest rule set last chosen in a flight window, by its name
    // ("olc-plus"), and its keeping for the next window and run.
    std::function<std::string()> loadContestRules;
    std::function<void(const std::string& name)> saveContestRules;
};

void setFlightWindowSources(FlightWindowSources sources);
const FlightWindowSources& flightWindowSources();

}  // namespace vantor
