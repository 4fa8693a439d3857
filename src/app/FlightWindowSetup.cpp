/*
 * Fills a FlightWindowSources with what flight windows draw on: the caller's prompts, navpoint and
 * declaration providers, the navpoint file reader, the score panel factory, and loading and saving
 * of the contest rules. It then installs the whole set with setFlightWindowSources, and
 * stopProvidingFlightWindows installs an empty set again. When the logbook is built in, the
 * glider's contest index is read and written through a logbook opened separately for each call.
 */
#include "app/FlightWindowSetup.h"

#include <utility>

#include "app/AppSettings.h"
#include "app/LogbookAccess.h"
#include "flight/FlightWindowSources.h"
#include "navpoints/FlightReferences.h"
#include "score/ContestScorePanel.h"

namespace vantor {

void provideFlightWindows(Prompts& prompts, std::function<std::vector<ReferencePoint>()> navpoints,
                          std::function<std::vector<ReferencePoint>()> declaration,
                          std::function<void()> scoresDue) {
    FlightWindowSources sources;
    // Only a pointer to prompts is kept, so the Prompts object must outlive the installed sources
    // until stopProvidingFlightWindows.
    sources.prompts = &prompts;
    sources.navpoints = std::move(navpoints);
    sources.readNavpointFile = readReferencePoints;
    sources.declaration = std::move(declaration);
    sources.scorePanel = makeContestScorePanel;
    sources.loadContestRules = loadContestRules;
    sources.saveContestRules = saveContestRules;
#ifdef VANTOR_HAVE_LOGBOOK
    // The glider's index lives in the logbook, where its flights' scores are
    // kept: a connection of the window's own, for the moment it asks.
    sources.contestIndex = [](const std::string& type,
                              const std::string& registration) -> std::optional<double> {
        Logbook logbook;
        // A logbook that cannot be opened reads as having no index.
        if (!openLogbookFile(logbook, logbookPath()).usable()) return std::nullopt;
        return logbook.contestIndex(type, registration);
    };
    sources.setContestIndex = [scoresDue = std::move(scoresDue)](const std::string& type,
                                                                 const std::string& registration,
                                                                 double index) {
        Logbook logbook;
        // A logbook that cannot be opened or is read-only refuses the change, returning false.
        if (!openLogbookFile(logbook, logbookPath()).usable() || logbook.isReadOnly()) {
            return false;
        }
        if (!logbook.setContestIndex(type, registration, index)) return false;
        // The logbook is closed before scoresDue runs, and an empty scoresDue is skipped.
        logbook.close();
        if (scoresDue) scoresDue();
        return true;
    };
#endif
    setFlightWindowSources(std::move(sources));
}

void stopProvidingFlightWindows() {
    // An empty set of sources replaces the callbacks installed above.
    setFlightWindowSources({});
}

}  // namespace vantor
