#pragma once

// The airfields of the pilot's navpoint and CUP files: what names the places
// of takeoffs and landings in the logbook.

#include <optional>
#include <string>
#include <vector>

#include "flight/Airfield.h"

namespace vantor {

// The navpoints of a navpoint file (.dat, .txt) or a CUP file (.cup) that
// carry the airfield (A) or landable (L) attribute; nothing when the file
// cannot be read.
std::optional<std::vector<Airfield>> readAirfields(const std::string& path);

}  // namespace vantor
