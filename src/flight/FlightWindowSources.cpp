/*
 * Holds one process-wide FlightWindowSources; the setter replaces it by move, and every reader
 * gets a reference to that same object.
 */
#include "flight/FlightWindowSources.h"

#include <utility>

namespace vantor {
namespace {

FlightWindowSources& sharedSources() {
    // Built on first use; until set, each callback is empty and prompts is null.
    static FlightWindowSources sources;
    return sources;
}

}  // namespace

void setFlightWindowSources(FlightWindowSources sources) {
    sharedSources() = std::move(sources);
}

const FlightWindowSources& flightWindowSources() {
    return sharedSources();
}

}  // namespace vantor
