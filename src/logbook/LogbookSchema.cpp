#include "logbook/LogbookSchema.h"

#include <algorithm>
#include <array>

#include "logbook/Database.h"
#include "logbook/Logbook.h"

namespace vantor {
namespace {

// Each step as it was first shipped: a file made by an older program has
// exactly the steps up to its version. Never edit a step; add one.
constexpr std::array<const char*, 5> kSteps = {
    // 1: flights and the IGC files behind them.
    R"(
CREATE TABLE flights (
    id INTEGER PRIMARY KEY,
    date TEXT NOT NULL,
    takeoff INTEGER,
    landing INTEGER,
    takeoff_place TEXT NOT NULL DEFAULT '',
    landing_place TEXT NOT NULL DEFAULT '',
    launch TEXT NOT NULL DEFAULT 'unknown',
    launches INTEGER NOT NULL DEFAULT 1,
    glider_type TEXT NOT NULL DEFAULT '',
    registration TEXT NOT NULL DEFAULT '',
    pilot TEXT NOT NULL DEFAULT '',
    second_pilot TEXT NOT NULL DEFAULT '',
    as_second_pilot INTEGER NOT NULL DEFAULT 0,
    track_km REAL NOT NULL DEFAULT 0,
    max_altitude INTEGER,
    recorder TEXT NOT NULL DEFAULT '',
    verification TEXT NOT NULL DEFAULT '',
    comment TEXT NOT NULL DEFAULT ''
);
CREATE INDEX flights_date ON flights (date);
CREATE INDEX flights_takeoff ON flights (takeoff);
CREATE TABLE files (
    id INTEGER PRIMARY KEY,
    flight_id INTEGER NOT NULL REFERENCES flights (id) ON DELETE CASCADE,
    path TEXT NOT NULL,
    size INTEGER NOT NULL DEFAULT 0,
    modified INTEGER NOT NULL DEFAULT 0,
    sha256 TEXT NOT NULL,
    recorder TEXT NOT NULL DEFAULT '',
    verification TEXT NOT NULL DEFAULT ''
);
CREATE UNIQUE INDEX files_sha256 ON files (sha256);
CREATE INDEX files_path ON files (path);
CREATE INDEX files_flight ON files (flight_id);
)",
    // 2: the fields the pilot corrected, kept across re-reads of the file;
    // the airfields that name takeoff and landing places.
    R"(
ALTER TABLE flights ADD COLUMN corrected INTEGER NOT NULL DEFAULT 0;
CREATE TABLE airfields (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    latitude REAL NOT NULL,
    longitude REAL NOT NULL
);
)",
    // 3: contest scores. The scoring window the pilot set; the points and the
    // index they were computed with; whether they are due (0), done (1) or
    // cannot be had (2, no log to score); a generation that every change of
    // what they depend on raises, so that a score computed meanwhile is not
    // stored over the change. The contest index of each glider.
    R"(
ALTER TABLE flights ADD COLUMN scoring_start INTEGER;
ALTER TABLE flights ADD COLUMN scoring_end INTEGER;
ALTER TABLE flights ADD COLUMN olc_plus REAL;
ALTER TABLE flights ADD COLUMN weglide_free REAL;
ALTER TABLE flights ADD COLUMN scored_index REAL;
ALTER TABLE flights ADD COLUMN score_state INTEGER NOT NULL DEFAULT 0;
ALTER TABLE flights ADD COLUMN score_generation INTEGER NOT NULL DEFAULT 0;
CREATE INDEX flights_score_state ON flights (score_state);
CREATE TABLE contest_indexes (
    glider TEXT PRIMARY KEY,
    contest_index REAL NOT NULL
);
)",
    // 4: a file record whose path holds another log now (or none); the
    // flights in the order of takeoff and landing together, for finding the
    // one a second recorder's file belongs to; airfields by name.
    R"(
ALTER TABLE files ADD COLUMN lost INTEGER NOT NULL DEFAULT 0;
CREATE INDEX flights_span ON flights (takeoff, landing);
CREATE INDEX airfields_name ON airfields (name);
)",
    // 5: the time on the ground between the flights of one log (a landing
    // and a relaunch), which the flight's time leaves out. Scores worked out
    // before it ended the window at a landing detected in the air, or where
    // a recorder's engine noise was taken for an engine: worked out again.
    R"(
ALTER TABLE flights ADD COLUMN ground_s INTEGER NOT NULL DEFAULT 0;
UPDATE flights SET score_state = 0, score_generation = score_generation + 1
    WHERE score_state = 1;
)",
};

static_assert(kSteps.size() == Logbook::kSchemaVersion,
              "a new step raises Logbook::kSchemaVersion with it");

}  // namespace

int latestSchemaVersion() {
    return static_cast<int>(kSteps.size());
}

bool migrateLogbook(Database& db, int version, std::string& error) {
    const int target = std::min(version, latestSchemaVersion());
    // All steps under one lock, so that another program opening the same
    // file sees it as it was or as it ends, never half way; each step in a
    // part of its own, so that a step that fails leaves the ones before it.
    Transaction all(db);
    if (!all.started()) {
        error = db.errorMessage();
        return false;
    }
    // Read under the lock: another program that opened the same file at
    // the same time may have taken the steps already.
    const auto first = db.queryInt64("PRAGMA user_version");
    if (!first) {
        error = db.errorMessage();
        return false;
    }
    if (*first < 0) {
        error = "the file's version " + std::to_string(*first) + " is none of ours";
        return false;
    }
    for (int step = static_cast<int>(*first) + 1; step <= target; ++step) {
        Transaction part(db);
        // PRAGMAs take no parameters; both values are our own numbers.
        std::string sql = kSteps[static_cast<std::size_t>(step - 1)];
        if (step == 1) {
            sql += "PRAGMA application_id = " + std::to_string(kLogbookApplicationId) + ";";
        }
        sql += "PRAGMA user_version = " + std::to_string(step) + ";";
        if (!part.started() || !db.exec(sql) || !part.commit()) {
            error = "step " + std::to_string(step) + ": " + db.errorMessage();
            part.rollback();
            all.commit();  // the steps before this one stay
            return false;
        }
    }
    if (!all.commit()) {
        error = db.errorMessage();
        return false;
    }
    return true;
}

}  // namespace vantor
