#pragma once

// The pilot's logbook: one SQLite file that this class alone talks to. Every
// statement is prepared with bound parameters; every change is one
// transaction; the schema grows by numbered migration steps. One Logbook is
// one connection, for one thread at a time: a worker opens its own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logbook/LogbookTypes.h"

namespace vantor {

class Database;

enum class LogbookOpen {
    Opened,         // an existing logbook, migrated when it was older
    Created,        // a new, empty logbook
    ReadOnlyNewer,  // written by a newer version of the program: read, never changed
    Damaged,        // not a logbook we can read; the file is left as it is
    Failed,         // could not be opened or created at all (folder, permissions)
};

struct LogbookOpenResult {
    LogbookOpen status = LogbookOpen::Failed;
    std::string message;  // for people, naming the file; empty when Opened or Created
    bool usable() const {
        return status == LogbookOpen::Opened || status == LogbookOpen::Created ||
               status == LogbookOpen::ReadOnlyNewer;
    }
};

class Logbook {
public:
    // The schema this program writes (PRAGMA user_version).
    static constexpr int kSchemaVersion = 5;
    // How many daily and migration backups are kept beside the logbook.
    static constexpr int kBackupsKept = 5;

    Logbook();
    ~Logbook();
    Logbook(const Logbook&) = delete;
    Logbook& operator=(const Logbook&) = delete;

    // Opens (creating it and its folder when missing) the logbook at path:
    // WAL mode, a busy time-out so that two programs can share it, foreign
    // keys on. An older schema is backed up, then migrated step by step.
    LogbookOpenResult open(const std::string& path);
    void close();
    bool isOpen() const;
    bool isReadOnly() const;
    const std::string& path() const { return path_; }
    // What the last failed call met, for people.
    const std::string& lastError() const { return lastError_; }

    // ---- Flights ----
    // A new flight with its files, in one transaction; its id, or nothing.
    std::optional<std::int64_t> addFlight(const FlightEntry& entry);
    // The pilot's edit: every field and entry.corrected are stored as given.
    bool updateFlight(const FlightEntry& entry);
    // What a file says again (a re-read): the fields the pilot corrected keep
    // their values, the others take the entry's. The files are not touched.
    bool refreshFlight(const FlightEntry& detected);
    // Removes the entry and its file records, never a file.
    bool removeFlight(std::int64_t id);
    std::optional<FlightEntry> flight(std::int64_t id);
    // A page of the filtered flights in the sort's order (limit < 0: all).
    std::vector<FlightEntry> flights(const FlightFilter& filter, const FlightSort& sort = {},
                                     std::int64_t offset = 0, std::int64_t limit = -1);
    std::int64_t countFlights(const FlightFilter& filter);
    // now: seconds since 1970 (UTC), for the last 24 months.
    LogbookTotals totals(const FlightFilter& filter, std::int64_t now);
    std::vector<int> years();            // of the flights, newest first
    std::vector<std::string> gliders();  // registrations and types in use, sorted

    // ---- Files, for the import ----
    std::optional<LogbookFile> fileWithSha256(const std::string& sha256);
    std::optional<LogbookFile> fileAtPath(const std::string& path);
    // A known file found again: its path, size and time are stored.
    bool updateFile(const LogbookFile& file);
    bool addFileToFlight(std::int64_t flightId, const LogbookFile& file);
    // The file at this record's path holds another log now (or none).
    bool markFileLost(std::int64_t fileId);
    // The stored flight that is this one seen by another recorder: takeoff
    // to landing overlapping, the same glider (registration, or type where
    // neither has a registration), the same pilot where both name one, and
    // taking off (or landing) at the same place at the same time.
    std::optional<std::int64_t> sameFlight(const FlightEntry& entry);

    // Several changes as one (an import batch): nothing of them is kept
    // unless commit() is reached.
    bool begin();
    bool commit();
    void rollback();

    // ---- Contest scores ----
    // The index the pilot gave the glider (its registration, else its type),
    // or nothing: then kDefaultContestIndex counts.
    static constexpr double kDefaultContestIndex = 100;
    std::optional<double> contestIndex(const std::string& gliderType,
                                       const std::string& registration);
    // Remembers the glider's index (50 to 200) and makes the scores of its
    // flights due again.
    bool setContestIndex(const std::string& gliderType, const std::string& registration,
                         double index);
    // The stored scores of these flights, in their order; a flight no
    // longer in the logbook is left out. Empty with lastError() on failure.
    std::vector<FlightScores> scoresOf(const std::vector<std::int64_t>& ids);
    // How many flights' scores are due.
    std::int64_t countDueScores();
    // Up to `limit` flights whose scores are due, newest first.
    std::vector<ScoreTask> dueScores(std::size_t limit);
    // Stores a scoring pass's result; nothing for a contest without a course
    // and both nothing for a log that could not be scored. Kept only when
    // the flight has not changed since its task was handed out: false then,
    // and it stays due.
    bool setScores(const ScoreTask& task, std::optional<double> olcPlus,
                   std::optional<double> weglideFree, bool scorable = true);

    // ---- Airfields: the places takeoffs and landings are named after ----
    // Replaces the airfields; the places of the flights already in the
    // logbook that are written as coordinates are named after them too.
    bool setAirfields(const std::vector<Airfield>& airfields);
    // The places written as coordinates that lie within 5 km of an airfield
    // take its name; the places the pilot set stay.
    bool namePlacesAfterAirfields();
    std::vector<Airfield> airfields();

    // ---- Backups: "NAME.YYYY-MM-DD.bak" beside the logbook ----
    // Copies the logbook when no copy was made today (local date); the
    // oldest beyond kBackupsKept are removed.
    bool backupIfDue(std::int64_t now);

    // Where a logbook lives when the pilot chose no other file:
    // "logbook.sqlite" in the program's data folder
    // ($XDG_DATA_HOME/vantor-util, else ~/.local/share/vantor-util).
    static std::string defaultPath();
    // A name beside a damaged logbook for a new one, that no file has yet.
    static std::string freshPathBeside(const std::string& path);

    Database& database();  // for the tests' looks behind the curtain

private:
    void addFunctions();
    bool writable();
    bool failed(const std::string& what);
    std::optional<FlightEntry> checked(const FlightEntry& entry);
    bool insertFile(std::int64_t flightId, const LogbookFile& file);
    std::vector<LogbookFile> filesOf(std::int64_t flightId);
    std::optional<LogbookFile> fileWhere(const char* column, const std::string& value);
    // A consistent copy of the committed logbook. With onlyOfVersion, a copy
    // of any other version is not kept (and that is no failure).
    bool copyTo(const std::string& target, std::int64_t onlyOfVersion = -1);
    void pruneBackups(const std::string& kind);

    std::unique_ptr<Database> db_;
    std::string path_;
    std::string lastError_;
    bool readOnly_ = false;
};

}  // namespace vantor
