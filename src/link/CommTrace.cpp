/*
 * Writes a communication trace, one line per event or byte transfer, into a single file shared by
 * the whole process. Each line holds the milliseconds since a caller-given start, the baud rate
 * and the text. One static ofstream, guarded by one mutex, holds the open trace. startCommTrace
 * opens or truncates it, stopCommTrace closes it, and the trace functions write only while it is
 * open. startCommTraceIn picks a time-stamped name in a folder, prunes older traces and starts
 * tracing there. Sent bytes show as '>' and received bytes as '<', followed by space-separated
 * uppercase hex.
 */
#include "link/CommTrace.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "base/PathText.h"

namespace vantor {

namespace {

namespace fs = std::filesystem;

constexpr const char* kTracePrefix = "vantor-comm-";
constexpr const char* kTraceSuffix = ".log";

std::mutex traceMutex;
// A function-local static, created on first use; every caller here touches it only while holding
// traceMutex.
std::ofstream& traceFile() {
    static std::ofstream file;
    return file;
}

long long elapsedMs(TraceClock::time_point opened) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TraceClock::now() - opened)
        .count();
}

// Writes nothing once the trace is closed, so a stop between a caller's active check and this call
// just drops the line. A line reads, for example, "1250 4800 > 03 AB".
void writeLine(TraceClock::time_point opened, int baud, const std::string& rest) {
    std::lock_guard lock(traceMutex);
    std::ofstream& out = traceFile();
    if (!out.is_open()) return;
    // Flushed line by line: the trace is most wanted after a crash or a hang.
    out << elapsedMs(opened) << ' ' << baud << ' ' << rest << '\n' << std::flush;
}

}  // namespace

bool startCommTrace(const std::string& path) {
    std::lock_guard lock(traceMutex);
    std::ofstream& out = traceFile();
    // Closing an earlier trace and clearing the error flags keeps a failed earlier open or write
    // from leaving the stream in a failed state.
    if (out.is_open()) out.close();
    out.clear();
    // Binary mode leaves '\n' untranslated; trunc overwrites a file of the same name.
    out.open(pathFromUtf8(path), std::ios::binary | std::ios::trunc);
    return out.is_open();
}

void stopCommTrace() {
    std::lock_guard lock(traceMutex);
    if (traceFile().is_open()) traceFile().close();
}

bool commTraceActive() {
    std::lock_guard lock(traceMutex);
    return traceFile().is_open();
}

// The UTF-8 path of the started trace, or an empty string when the open fails. A folder that
// cannot be created is not reported here; the open then fails.
std::string startCommTraceIn(const std::string& folder, int keep) {
    const fs::path where = pathFromUtf8(folder);
    std::error_code ec;
    fs::create_directories(where, ec);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // Names sort by time; a second run within the same second gets a number.
    std::string name = std::string(kTracePrefix) + stamp;
    fs::path path = where / (name + kTraceSuffix);
    // Tries "-2" up to "-99". If all of these exist, the path ends at the "-99" name and that file
    // is truncated by the open.
    for (int i = 2; fs::exists(path, ec) && i < 100; ++i) {
        path = where / (name + "-" + std::to_string(i) + kTraceSuffix);
    }
    // Older traces go first, so that with this one at most `keep` remain.
    std::vector<fs::path> traces;
    // Stepped with an error code: a folder that changes while it is read
    // ends the look, never the program.
    fs::directory_iterator it(where, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string file = utf8FromPath(it->path().filename());
        // rfind with position 0 is a starts-with test on the file name.
        if (file.rfind(kTracePrefix, 0) == 0 && it->path().extension() == kTraceSuffix) {
            traces.push_back(it->path());
        }
    }
    std::sort(traces.begin(), traces.end());
    // With keep 3, two older traces stay beside the new one; a keep of 1 or less removes all older
    // traces.
    const std::size_t room = keep > 1 ? static_cast<std::size_t>(keep - 1) : 0;
    while (traces.size() > room) {
        // A file that cannot be removed is still dropped from the list, so the loop always ends.
        fs::remove(traces.front(), ec);
        traces.erase(traces.begin());
    }
    const std::string started = utf8FromPath(path);
    return startCommTrace(started) ? started : std::string();
}

// Two characters per byte, with a space between bytes: {0x03, 0xAB} gives "03 AB", and n of 0
// gives an empty string.
std::string hexBytes(const std::uint8_t* bytes, std::size_t n) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) text += ' ';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    return text;
}

void traceBytes(TraceClock::time_point opened, int baud, TraceDirection direction,
                const std::uint8_t* bytes, std::size_t n) {
    // Checked first so that no hex text is built while no trace is open; writeLine checks again
    // under the lock.
    if (!commTraceActive()) return;
    std::string text(1, direction == TraceDirection::Sent ? '>' : '<');
    if (n > 0) {
        text += ' ';
        text += hexBytes(bytes, n);
    }
    writeLine(opened, baud, text);
}

void traceEvent(TraceClock::time_point opened, int baud, const std::string& text) {
    if (!commTraceActive()) return;
    writeLine(opened, baud, text);
}

}  // namespace vantor
