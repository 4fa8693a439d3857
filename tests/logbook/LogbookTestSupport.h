/*
 * Shared helpers for the logbook tests: reading and writing whole files as raw bytes, turning a
 * UTC calendar time into epoch seconds, making distinct 64-character hex strings, and building a
 * FlightEntry from a takeoff hour and a duration. TempDirTest gives each test its own empty
 * directory under the system temp folder. The directory is named after the suite, the test and the
 * process id, created in SetUp and removed in TearDown. PrintTo lets gtest print LogbookOpen
 * values by name in failure messages.
 */
#pragma once

// A temporary folder per test and small builders of flights.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "base/CivilTime.h"
#include "logbook/Logbook.h"
#include "logbook/LogbookTypes.h"

namespace vantor {

// Statuses by name in the tests' messages.
inline void PrintTo(LogbookOpen status, std::ostream* os) {
    // Indexed by the enum's underlying value, so this order must follow the declaration order of
    // LogbookOpen.
    static const char* const kNames[] = {"Opened", "Created", "ReadOnlyNewer", "Damaged", "Failed"};
    *os << kNames[static_cast<int>(status)];
}

}  // namespace vantor

namespace vantor::testing_support {

namespace fs = std::filesystem;

inline std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // The iterator pair copies every byte up to end of stream; a file that cannot be opened yields
    // an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const fs::path& p, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of the full expression, so the bytes
    // are on disk when the call returns.
    std::ofstream(p, std::ios::binary) << bytes;
}

// Seconds since 1970 of a UTC time.
inline std::int64_t utc(int year, int month, int day, int hour = 0, int minute = 0) {
    // Worked example: utc(1970, 1, 2, 1, 30) gives 1 * 86400 + 3600 + 1800 = 91800.
    return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60;
}

// 64 hex digits that differ for each n.
inline std::string digest(int n) {
    std::string hex = std::to_string(n);
    // Left-padded with 'a' to 64 characters: digest(7) is 63 'a' followed by "7". A letter pad
    // cannot be mistaken for a digit, so different n give different strings.
    return std::string(64 - hex.size(), 'a') + hex;
}

// A flight of `minutes` from takeoff at the given UTC time.
inline FlightEntry flightAt(int year, int month, int day, int hour, int minutes,
                            const std::string& type = "LS4", const std::string& reg = "D-1234") {
    FlightEntry e;
    e.takeoff = utc(year, month, day, hour);
    // The landing time is derived from the takeoff; 90 minutes adds 5400 seconds.
    e.landing = *e.takeoff + minutes * 60;
    e.gliderType = type;
    e.registration = reg;
    e.pilot = "Anna Berg";
    return e;
}

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/') c = '-';
        // The process id keeps concurrent runs of the same binary apart. Replacing the slashes
        // from parameterised test names keeps the name one path component.
        dir = fs::temp_directory_path() /
              ("vantor-logbook-" + std::to_string(::getpid()) + "-" + name);
        // Clears whatever an earlier run left under the same name, so every test starts from an
        // empty folder.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        // Owner permissions are restored first, so a test that made the folder read-only does not
        // block its removal. Errors go into the error_code, so cleanup never throws.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
#ifdef _WIN32
        // Windows removes no read-only file.
        for (fs::recursive_directory_iterator it(dir, ignored), end; !ignored && it != end;
             it.increment(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
        }
        ignored.clear();
#endif
        // With the error_code overload a failed removal leaves files behind instead of throwing
        // out of TearDown.
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
};

}  // namespace vantor::testing_support
