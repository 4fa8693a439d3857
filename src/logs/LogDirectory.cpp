/*
 * Reads the instrument's serial and log directory, turns entries into list lines and short file
 * names, and clears the instrument's logs. readLogDirectory fills a LogDirectory whose count stays
 * 0 until every directory block has arrived. buildListing and logShortFileName then work on that
 * directory alone. Both filter with passesFilter, so a name's flight number counts the same logs
 * the list shows. Past a successful open, both readLogDirectory and clearAllLogs close the port
 * before they return.
 */
#include "logs/LogDirectory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/Prompts.h"
#include "link/InstrumentLink.h"

namespace vantor {

namespace {

// Day and flight numbers above 9 are letters: 10 is 'A', 35 is 'Z'.
char numberCharacter(int n) {
    // Example: 9 gives '9', 10 gives 55 + 10 = 65, which is 'A', and 31 gives 'V'. Values outside
    // 0 to 35 give no digit or letter, so callers check the range first.
    return static_cast<char>(n < 10 ? '0' + n : 55 + n);
}

// Stands for any value the short-name form has no character for.
constexpr char kUnnamed = '_';

// A serial character as it may stand in a file name on every platform.
char fileNameCharacter(char c) {
    // Only ASCII digits and letters pass. A separator, dot, space, control byte or terminator
    // coming from the identity becomes kUnnamed.
    const bool safe = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return safe ? c : kUnnamed;
}

// Ends a text-sequence exchange once the link was opened: one more sync, a 10 ms pause, then the
// port is closed.
void closeTextSequence(InstrumentLink& link) {
    link.sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    link.close();
}

}  // namespace

// Wire layout: start stamp in bytes 0 to 5, end stamp in 6 to 11, label in 12 to 35. The label is
// copied raw and terminated at index 24, so a label that fills all 24 bytes still ends there.
LogDirectoryEntry LogDirectoryEntry::fromWire(const std::uint8_t* bytes) {
    LogDirectoryEntry e;
    e.start = DateTimeStamp::fromBytes(bytes);
    e.end = DateTimeStamp::fromBytes(bytes + 6);
    std::memcpy(e.label.data(), bytes + 12, 24);
    e.label[24] = '\0';
    e.durationSeconds = static_cast<std::int32_t>(stampSeconds(e.end) - stampSeconds(e.start));
    return e;
}

std::string formatListLine(const LogDirectoryEntry& e) {
    Duration d;
    stampDuration(e.start, e.end, d);
    char line[96];
    std::snprintf(line, sizeof line, "%02d-%02d-%02d %02d:%02d(%02d:%02d) %s", e.start.year,
                  e.start.month, e.start.day, e.start.hour, e.start.minute, d.hours, d.minutes,
                  e.label.data());
    return line;
}

bool passesFilter(const LogDirectoryEntry& entry, std::int32_t minLogSeconds) {
    // Strictly above: with a minimum of 300 seconds a 300-second log is hidden, while a minimum of
    // 0 shows every entry, even one with a negative duration.
    return minLogSeconds == 0 || entry.durationSeconds > minLogSeconds;
}

LogListing buildListing(const LogDirectory& directory, std::int32_t minLogSeconds) {
    LogListing listing;
    for (int i = 0; i < directory.count; ++i) {
        const auto& entry = directory.entries[static_cast<std::size_t>(i)];
        if (!passesFilter(entry, minLogSeconds)) continue;
        listing.lines.push_back(formatListLine(entry));
        // listMap[row] is the directory index that list row stands for, so rows and indices part
        // ways once an entry is filtered out.
        listing.listMap.push_back(i);
    }
    // Only here do lines and listMap differ in size: one line and no index. A caller must go by
    // listMap to know whether a row is a log.
    if (listing.listMap.empty()) listing.lines.push_back(kNoLogFiles);
    return listing;
}

bool readLogDirectory(InstrumentLink& link, Prompts& prompts, const std::string& portName,
                      LogDirectory& directory, std::array<char, 4>& instrumentSerial,
                      const void* owner, DirectoryRead* stage) {
    // Emptied before anything is sent, so every early return leaves an empty directory.
    directory.count = 0;
    auto reached = [&](DirectoryRead r) {
        if (stage) *stage = r;
    };
    reached(DirectoryRead::NotConnected);
    auto say = [&](const char* text, const char* caption) {
        prompts.message(text, caption, Buttons::Ok, Icon::None, owner);
    };
    // A failure here or in connectForUpload returns with the stage still NotConnected and without
    // closeTextSequence.
    if (!openAndSync(link, prompts, portName, 1000, owner)) return false;
    if (!link.connectForUpload(portName, false)) return false;

    std::array<std::uint8_t, kIdentitySize> identity{};
    if (!link.queryIdentity(identity)) {
        reached(DirectoryRead::NoIdentity);
        closeTextSequence(link);
        return false;
    }
    reached(DirectoryRead::NoDirectory);
    // The serial is identity bytes 18 to 20, raw; logShortFileName makes them fit a file name.
    instrumentSerial = {static_cast<char>(identity[18]), static_cast<char>(identity[19]),
                        static_cast<char>(identity[20]), '\0'};
    link.setReadTimeout(10000);

    // A failed block ends the sequence like any other, so that the port is
    // free for the next operation, whichever link it uses.
    std::array<std::uint8_t, kDirectoryBlockSize> block{};
    if (!link.readDirectoryBlock(0, block)) {
        say("Could not get FAT.(A)", "");
        closeTextSequence(link);
        return false;
    }
    // block[0] carries the log count, capped at kCapacity. Each block holds eight 36-byte entries
    // after that count byte, so entry 8n+k starts at offset 1 + 36k of block n. Example: a count
    // of 17 uses blocks 0, 1 and 2, and block 2 gives only entry 16.
    const int count = std::min<int>(block[0], LogDirectory::kCapacity);
    for (int n = 0; n <= count / 8; ++n) {
        // Block 0 is already in hand from the count read; later blocks are fetched in order.
        if (n > 0 && !link.readDirectoryBlock(n, block)) {
            directory.count = 0;
            say("Could not get FAT.", "Error");
            closeTextSequence(link);
            return false;
        }
        for (int k = 0; k < 8 && 8 * n + k < count; ++k) {
            directory.entries[static_cast<std::size_t>(8 * n + k)] =
                LogDirectoryEntry::fromWire(block.data() + 1 + 36 * k);
        }
    }
    // The count is set only once every block has arrived, so a half-read directory is never
    // listed.
    directory.count = count;
    reached(DirectoryRead::Read);
    closeTextSequence(link);
    return true;
}

ClearResult clearAllLogs(InstrumentLink& link, Prompts& prompts, const std::string& portName,
                         const void* owner) {
    // Nothing is opened until the pilot says Yes.
    if (prompts.message("This will erase all flight data in your Vantor 2.",
                        "Clear All Flight Logs?", Buttons::YesNo, Icon::None,
                        owner) != Answer::Yes) {
        return ClearResult::Declined;
    }
    WaitCursor wait(prompts);
    if (!openAndSync(link, prompts, portName, 1000, owner)) return ClearResult::NotConnected;
    std::array<std::uint8_t, 14> reply{};
    std::size_t got = 0;
    static constexpr char kClear[] = "cle log\r";
    // Sends the command's 8 bytes, carriage return included, and takes at most 14 reply bytes.
    // Only the byte count in `got` decides the outcome below.
    link.transact(reinterpret_cast<const std::uint8_t*>(kClear), 8, reply.data(), reply.size(),
                  got);
    // The instrument needs this long to erase its memory.
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));
    // The port is released before the reply is judged, so every outcome past a successful open
    // leaves it closed.
    link.sync();
    link.close();
    // The prompt echoes the command as it arrives ("cle log", 7 bytes); the
    // answer is what follows. With none the logs may well still be there.
    if (got <= 7) {
        prompts.message(kClearNotAnswered, "Error", Buttons::Ok, Icon::None, owner);
        return ClearResult::NotAnswered;
    }
    return ClearResult::Sent;
}

std::string logShortFileName(const LogDirectory& directory, int index, const char* serial,
                             std::int32_t minLogSeconds, bool binary) {
    const LogDirectoryEntry& chosen = directory.entries[static_cast<std::size_t>(index)];
    // Flights are numbered from the day's last log back: 1 plus each later entry with the same day
    // number that the list shows. Example: listed logs of day 5 at indices 4, 6 and 9 get flights
    // 3, 2 and 1.
    int flight = 1;
    for (int k = index + 1; k < directory.count; ++k) {
        const auto& other = directory.entries[static_cast<std::size_t>(k)];
        if (other.start.day == chosen.start.day && passesFilter(other, minLogSeconds)) ++flight;
    }
    // The name is made of instrument data and becomes a path: a value the
    // naming has no character for gives kUnnamed, never a separator, a
    // control character or the end of the text.
    const int month = chosen.start.month;
    const int day = chosen.start.day;
    std::string name;
    // Example: year 24, month 11, day 5, serial A1B and flight 3 give 4B5TA1B3.IGC. Months 10 to
    // 12 become A, B and C.
    name += static_cast<char>('0' + chosen.start.year % 10);
    name += month < 1 || month > 12 ? kUnnamed
            : month < 10            ? static_cast<char>('0' + month)
                                    : static_cast<char>('A' + month % 10);
    name += day < 1 || day > 31 ? kUnnamed : numberCharacter(day);
    name += 'T';
    for (int i = 0; i < 3; ++i) name += fileNameCharacter(serial[i]);
    // flight is at least 1, so only the upper bound needs a check.
    name += flight > 35 ? kUnnamed : numberCharacter(flight);
    name += binary ? ".TVK" : ".IGC";
    return name;
}

}  // namespace vantor
