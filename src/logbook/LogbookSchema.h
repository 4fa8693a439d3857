#pragma once

// The logbook's tables, grown by numbered steps. A file at version N has had
// steps 1..N; each step runs in a transaction of its own that also sets
// PRAGMA user_version, so a step is in the file whole or not at all.

#include <cstdint>
#include <string>

namespace vantor {

class Database;

// Marks a SQLite file as a logbook of this program (PRAGMA application_id).
inline constexpr std::int32_t kLogbookApplicationId = 0x56544C42;  // "VTLB"

// The newest version the steps reach.
int latestSchemaVersion();

// Runs the steps after the file's user_version up to `version`. False, with
// the reason in `error`, when one failed; the steps before it stay done.
bool migrateLogbook(Database& db, int version, std::string& error);

}  // namespace vantor
