#pragma once

// Flights into the logbook from IGC files of any recorder: a file, several,
// or whole folder trees; and each log the program saves, at once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "flight/IgcFile.h"
#include "logbook/LogbookTypes.h"

namespace vantor {

class Logbook;

// The entry an IGC file makes: date, takeoff, landing and places (the
// nearest airfield within 5 km, else the coordinates), launch guess, glider,
// pilots, track, highest altitude, recorder. Files and verification are left
// to the caller.
FlightEntry flightFromIgc(const IgcFile& file, const std::vector<Airfield>& airfields);

// The place name of a position: the nearest airfield within 5 km, else
// "51.1234N 9.8765E".
std::string placeName(double latitude, double longitude, const std::vector<Airfield>& airfields);

struct ImportOptions {
    // Read known files again (after a new version of the program finds
    // takeoffs better): the pilot's corrections stay.
    bool reread = false;
    // Called now and then with files done and files found.
    std::function<void(std::size_t done, std::size_t total)> progress;
    const std::atomic<bool>* cancel = nullptr;  // stops between files
};

struct ImportReport {
    int added = 0;   // new flights
    int merged = 0;  // another recorder's file of a flight already there
    int known = 0;   // files already in the logbook, skipped
    int moved = 0;   // known files found at a new path
    int reread = 0;  // flights refreshed from their files
    std::vector<std::pair<std::string, std::string>> problems;  // path, why it was not taken
    bool cancelled = false;
    bool failed = false;  // the logbook could not be written; nothing of the batch was lost
                          // in the files, and whole flights only in the logbook
};

// The IGC files (".igc", any case) of the paths: files as given, folders
// searched through. Each flight is stored whole (batches of files in one
// transaction); a known file is recognised by size and time first, its
// SHA-256 only where they changed.
ImportReport importIgcFiles(Logbook& logbook, const std::vector<std::string>& paths,
                            const ImportOptions& options = {});

// A log the program has just saved: into the logbook with its verification.
ImportReport addSavedLog(Logbook& logbook, const std::string& path);

}  // namespace vantor
