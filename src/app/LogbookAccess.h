#pragma once

// The logbook as the program uses it: which file, the day's backup, the
// downloads entered into it, and a new logbook filled from the download
// folder where the old one cannot be read. Built where the program keeps a
// logbook (VANTOR_HAVE_LOGBOOK).

#ifdef VANTOR_HAVE_LOGBOOK

#include <string>
#include <vector>

#include "logbook/Logbook.h"
#include "logbook/LogbookImport.h"

class QWidget;

namespace vantor {

// The logbook file in use: the one chosen in Setup, else the default one.
std::string logbookPath();

// Opens the logbook at path. The first opening of a file for writing in a
// day makes its backup of the day; where that copy cannot be made, the
// logbook is opened all the same, with backupFailedText() as the result's
// message, and the copy is tried again at the next opening.
LogbookOpenResult openLogbookFile(Logbook& logbook, const std::string& path);
// For people: the day's copy of the logbook could not be made, and why.
std::string backupFailedText(const std::string& why);

// Enters IGC logs the program has just saved into the logbook in use, over a
// connection of its own (any thread). Empty when every log went in (or was
// there already); else one sentence for the pilot: the flights were saved,
// but not entered, and why. A saved file is never touched.
std::string enterSavedLogs(const std::vector<std::string>& paths);

// Works out the contest scores still due in the logbook in use on a thread
// of its own, over its own connection; returns at once. enterSavedLogs calls
// it for the flights it entered.
void scoreLogbookInBackground();
// Stops that work between two flights and waits for it: before the program
// ends. What was not scored yet is scored the next time.
void stopLogbookScoring();
// Waits until that work has nothing left (tests).
void waitForLogbookScoring();
// Imports the IGC files under folder into logbook on a worker thread, while a
// progress window with Cancel stands over parent.
ImportReport importWithProgress(Logbook& logbook, const std::string& folder, QWidget* parent);

}  // namespace vantor

#endif
