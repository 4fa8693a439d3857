#pragma once

// Runs a command line through the shell, as a user or a script runs our
// programs, and returns its exit status and what it printed.

#include <cstdio>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace vantor::test {

// Redirections that keep only what a command writes to its error stream.
#ifdef _WIN32
inline constexpr const char* kErrorsOnly = " 2>&1 >NUL";
#else
inline constexpr const char* kErrorsOnly = " 2>&1 >/dev/null";
#endif

// A program's path as the shell takes it. Under Wine the build's Unix path
// lies on drive Z:.
inline std::string shellPath(std::string path) {
#ifdef _WIN32
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path)
        if (c == '/') c = '\\';
#endif
    return path;
}

struct CommandResult {
    int status = -1;  // the exit status; -1 when it did not exit by itself
    std::string output;
};

inline CommandResult runCommand(const std::string& command) {
    CommandResult result;
#ifdef _WIN32
    FILE* pipe = ::_popen(command.c_str(), "r");
#else
    FILE* pipe = ::popen(command.c_str(), "r");
#endif
    if (!pipe) return result;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) result.output += buffer;
#ifdef _WIN32
    result.status = ::_pclose(pipe);
#else
    const int status = ::pclose(pipe);
    if (status != -1 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
#endif
    return result;
}

}  // namespace vantor::test
