#pragma once

#include <functional>
#include <vector>

#include "flight/ReferencePoint.h"

namespace vantor {

class Prompts;

// Hands every flight window from now on the program's prompts, its navpoint
// table and its declared task (read when a window opens), the reading of
// navpoint and CUP files, and the contest score's tab with the glider index
// kept in the logbook and the rule set kept in the settings. Stopped when the
// main dialog goes. scoresDue is called when a window has changed a glider's
// index, so that its flights in the logbook are scored again.
void provideFlightWindows(Prompts& prompts, std::function<std::vector<ReferencePoint>()> navpoints,
                          std::function<std::vector<ReferencePoint>()> declaration,
                          std::function<void()> scoresDue = {});
void stopProvidingFlightWindows();

}  // namespace vantor
