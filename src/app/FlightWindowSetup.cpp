#include "app/FlightWindowSetup.h"

#include <utility>

#include "flight/FlightWindow.h"
#include "navpoints/FlightReferences.h"

namespace vantor {

void provideFlightWindows(Prompts& prompts, std::function<std::vector<ReferencePoint>()> navpoints,
                          std::function<std::vector<ReferencePoint>()> declaration) {
    FlightWindowSources sources;
    sources.prompts = &prompts;
    sources.navpoints = std::move(navpoints);
    sources.readNavpointFile = readReferencePoints;
    if (declaration) {
        sources.declaration = [declaration =
                                   std::move(declaration)]() -> std::optional<DeclaredTask> {
            const std::vector<ReferencePoint> points = declaration();
            if (points.size() < 2) return std::nullopt;
            DeclaredTask task;
            for (const ReferencePoint& p : points) {
                task.points.push_back({p.name, p.latitude, p.longitude});
            }
            return task;
        };
    }
    setFlightWindowSources(std::move(sources));
}

void stopProvidingFlightWindows() {
    setFlightWindowSources({});
}

}  // namespace vantor
