#pragma once

// The copies kept beside a logbook ("NAME.YYYY-MM-DD.bak", "NAME.before-vN.bak"):
// what they hold, read without changing them or leaving anything beside them.

#include <optional>
#include <string>
#include <vector>

namespace vantor {

// Whether the copy at path holds at least one flight; nothing when it cannot
// be read as a logbook.
std::optional<bool> backupHoldsFlights(const std::string& path);

// The copies beside the logbook at path, of either kind, newest first (by the
// time they were written).
std::vector<std::string> backupsBeside(const std::string& logbookPath);

}  // namespace vantor
