#include "app/FlightWindowSetup.h"

#include <utility>

#include "flight/FlightWindowSources.h"
#include "navpoints/FlightReferences.h"

namespace vantor {

void provideFlightWindows(Prompts& prompts, std::function<std::vector<ReferencePoint>()> navpoints,
                          std::function<std::vector<ReferencePoint>()> declaration) {
    FlightWindowSources sources;
    sources.prompts = &prompts;
    sources.navpoints = std::move(navpoints);
    sources.readNavpointFile = readReferencePoints;
    sources.declaration = std::move(declaration);
    setFlightWindowSources(std::move(sources));
}

void stopProvidingFlightWindows() {
    setFlightWindowSources({});
}

}  // namespace vantor
