#include "cli/StopSignals.h"

#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vantor::cli {

namespace {

std::atomic<bool> gStopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

#ifdef _WIN32
extern "C" void requestStop(int signal) {
    gStopRequested.store(true);
    // The runtime has put the default back; the next one must find us too.
    std::signal(signal, requestStop);
}

// Runs on a thread of its own for each Ctrl-C or Ctrl-Break, however many;
// TRUE keeps the default handler (which ends the process) from running.
BOOL WINAPI consoleStop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    gStopRequested.store(true);
    return TRUE;
}
#else
extern "C" void requestStop(int) {
    gStopRequested.store(true);
}
#endif

}  // namespace

const std::atomic<bool>& StopSignals::flag() {
    return gStopRequested;
}

StopSignals::StopSignals() {
    gStopRequested.store(false);
#ifdef _WIN32
    SetConsoleCtrlHandler(consoleStop, TRUE);
    previousTerm_ = std::signal(SIGTERM, requestStop);
#else
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // a waiting read wakes up, and finds the flag
    sigaction(SIGINT, &action, &previousInt_);
    sigaction(SIGTERM, &action, &previousTerm_);
#endif
}

StopSignals::~StopSignals() {
#ifdef _WIN32
    SetConsoleCtrlHandler(consoleStop, FALSE);
    std::signal(SIGTERM, previousTerm_);
#else
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
#endif
}

}  // namespace vantor::cli
