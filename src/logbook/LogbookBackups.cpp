/*
 * Finds the copies kept beside a logbook and tells whether one of them holds any flight.
 * backupsBeside lists the logbook's folder and returns the matching copies' paths, newest first.
 * backupHoldsFlights opens one such copy in the database's Immutable mode and asks whether its
 * flights table has any row.
 */
#include "logbook/LogbookBackups.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/PathText.h"
#include "logbook/Database.h"

namespace vantor {
namespace fs = std::filesystem;

std::optional<bool> backupHoldsFlights(const std::string& path) {
    Database db;
    // A copy that cannot be opened, or whose query fails, gives nothing rather than false, so
    // callers can tell an unreadable copy from an empty one.
    if (!db.open(path, Database::Mode::Immutable)) return std::nullopt;
    const auto any = db.queryInt64("SELECT EXISTS (SELECT 1 FROM flights)");
    if (!any) return std::nullopt;
    return *any != 0;
}

std::vector<std::string> backupsBeside(const std::string& logbookPath) {
    const fs::path file = pathFromUtf8(logbookPath);
    // A bare file name has no parent, so the current folder is listed instead.
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const std::string prefix = utf8FromPath(file.filename()) + ".";
    std::vector<std::pair<fs::file_time_type, std::string>> found;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A listing error ends the loop quietly, and the copies found so far are still returned.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = utf8FromPath(it->path().filename());
        // For a logbook "log.db" the prefix is "log.db.", so a name needs at least one character
        // between the prefix and ".bak": "log.db.x.bak" passes, "log.db.bak" does not.
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".bak") != 0) {
            continue;
        }
        std::error_code timeError;
        if (!it->is_regular_file(timeError)) continue;
        // When the time cannot be read, the error_code overload gives file_time_type::min(), so
        // such a copy sorts last.
        found.emplace_back(it->last_write_time(timeError), utf8FromPath(it->path()));
    }
    // Pairs compare time first and then path, so copies written at the same moment fall in
    // descending path order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a > b; });
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

}  // namespace vantor
