#include <cstdio>
#include <cstring>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include "app/UtilityApp.h"

namespace {

// A Windows program of the window subsystem has no standard output of its own
// when started from a command prompt: it borrows the prompt's console.
void printVersion() {
#ifdef _WIN32
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if ((out == nullptr || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::FILE* console = nullptr;
        if (freopen_s(&console, "CONOUT$", "w", stdout) != 0) return;
    }
#endif
    std::printf("vantor-util %s\n", VANTOR_VERSION);
    std::fflush(stdout);
}

}  // namespace

// vantor-util [FILE.igc | --version]: the main dialog, with the flight window
// of FILE.igc over it when one is given (the desktop's "Open with").
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        printVersion();
        return 0;
    }
    vantor::UtilityApp app(argc, argv);
    return app.run();
}
