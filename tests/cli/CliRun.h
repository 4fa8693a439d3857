#pragma once

// A command line run through the shell, as a script runs vantorctl: its exit
// status, standard output and standard error apart.

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vantor::test {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string readText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `line` in shell words as written; standard error goes through `errFile`.
inline Outcome runShell(const std::string& line, const std::filesystem::path& errFile) {
    Outcome r;
    FILE* p = popen((line + " 2>" + errFile.string()).c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = readText(errFile);
    return r;
}

}  // namespace vantor::test
