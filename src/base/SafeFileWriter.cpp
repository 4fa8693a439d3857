/*
 * Saves a file so that a failure partway never damages the earlier copy. `open` either opens a
 * device or pipe directly or creates a uniquely named sibling "NAME.~PID-N" plus a suffix. `write`
 * fills it, and `commit` or `commitOrKeep` flush it and rename it over the target. The order open,
 * write, then commit or commitOrKeep is required, and `discard` (also run by the destructor)
 * removes whatever was left unfinished. Failure reasons go both to the writer and to a per-thread
 * copy that `lastSaveFailure` returns. `removeStaleTemporaries` uses the pid in each name to
 * remove only the leftovers of processes that have ended.
 */
#include "base/SafeFileWriter.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/PathText.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace vantor {

namespace fs = std::filesystem;

namespace {

// How many names are tried when another file already has the one chosen.
constexpr int kNameTries = 100;

// Shared by every writer in the process and atomic, so two threads never take the same N; combined
// with the pid it keeps each temporary name distinct, and each naming try consumes one value.
std::atomic<unsigned> nextSerial{1};

// Per-thread copy of the latest reason, so a caller of writeFileSafely can still read it after the
// writer itself is destroyed; open clears it at its start.
thread_local std::string lastFailure;

// The system's code of the call that just failed, and its text.
int lastErrorCode() {
#ifdef _WIN32
    return static_cast<int>(GetLastError());
#else
    return errno;
#endif
}

std::string reasonOf(int code) {
    // On each platform the system category interprets the code lastErrorCode returns there
    // (GetLastError or errno).
    return std::system_category().message(code);
}

std::uint64_t currentProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<std::uint64_t>(getpid());
#endif
}

// The file a symbolic link finally points at, whether or not that file
// exists yet; the path itself otherwise. A loop of links ends where the
// following gives up.
fs::path resolvedTarget(const std::string& target) {
    fs::path path = pathFromUtf8(target);
    std::error_code error;
    // At most 40 hops. A relative link target is taken from the link's own folder, so /a/log
    // pointing to ../b/log continues at /a/../b/log.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, error)); ++hops) {
        const fs::path to = fs::read_symlink(path, error);
        // An unreadable link ends the walk at the last path reached.
        if (error) break;
        path = to.is_absolute() ? to : path.parent_path() / to;
    }
    return path;
}

std::string temporaryName(const fs::path& target, std::uint64_t pid, unsigned serial,
                          const std::string& suffix) {
    // Example: target /d/f.json, pid 412, serial 3 and suffix ".tmp" give /d/f.json.~412-3.tmp in
    // the same folder, so the final rename stays on one volume.
    return utf8FromPath(target.parent_path() /
                        pathFromUtf8(utf8FromPath(target.filename()) + ".~" + std::to_string(pid) +
                                     "-" + std::to_string(serial) + suffix));
}

#ifdef _WIN32
std::wstring wide(const std::string& path) {
    return pathFromUtf8(path).native();
}

bool renameOver(const std::string& from, const std::string& to) {
    // REPLACE_EXISTING lets the move overwrite the target, and WRITE_THROUGH makes the call return
    // only once the move has reached the disk.
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Renames unless `to` exists; false with `taken` set when it does.
bool renameNew(const std::string& from, const std::string& to, bool& taken) {
    // Without REPLACE_EXISTING the move refuses an existing `to`, which is what tells a taken name
    // apart from other errors.
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD error = GetLastError();
    taken = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
    return false;
}

void removeFile(const std::string& path) {
    DeleteFileW(wide(path).c_str());
}
#else
bool renameOver(const std::string& from, const std::string& to) {
    // On POSIX, rename replaces an existing target in one step, so readers see either the old file
    // or the new one.
    if (std::rename(from.c_str(), to.c_str()) != 0) return false;
    // The new name on the disk too, as far as the folder can be flushed.
    const std::string folder = fs::path(to).parent_path().string();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        // The result is ignored: the rename has already happened, so the call reports success
        // either way.
        static_cast<void>(::fsync(fd));
        ::close(fd);
    }
    return true;
}

// Renames unless `to` exists; false with `taken` set when it does.
bool renameNew(const std::string& from, const std::string& to, bool& taken) {
    // link fails with EEXIST instead of replacing, so an existing file is never overwritten;
    // removing `from` afterwards leaves the content under `to` only.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) {
        taken = true;
        return false;
    }
    // A file system without hard links (FAT on a stick): look, then rename.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        taken = true;
        return false;
    }
    // Reached when link failed for some reason other than an existing name and lstat finds nothing
    // at `to`.
    return std::rename(from.c_str(), to.c_str()) == 0;
}

void removeFile(const std::string& path) {
    ::unlink(path.c_str());
}
#endif

}  // namespace

// Only stores the names; nothing on disk is touched until open.
SafeFileWriter::SafeFileWriter(std::string target, std::string suffix)
    : target_(std::move(target)), suffix_(std::move(suffix)) {}

SafeFileWriter::~SafeFileWriter() {
    // After a successful commit temporary_ is empty, so this removes only a file that was never
    // finished.
    discard();
}

bool SafeFileWriter::open() {
    // A second open on an already open writer does nothing and reports success.
    if (open_) return true;
    lastFailure.clear();
    const fs::path target = resolvedTarget(target_);
    std::error_code error;
    const fs::file_status status = fs::status(target, error);
    // Only something that exists and is neither a regular file nor a folder is written in place;
    // missing targets, regular files and folders take the temporary route.
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) {
        // A device or a pipe: nothing in it to keep.
        direct_ = true;
        // temporary_ holds the target itself so temporaryPath reports it, while direct_ keeps
        // discard from deleting it.
        temporary_ = utf8FromPath(target);
#ifdef _WIN32
        handle_ = CreateFileW(wide(temporary_).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        open_ = handle_ != INVALID_HANDLE_VALUE;
        if (!open_) handle_ = nullptr;
#else
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CLOEXEC);
        open_ = fd_ >= 0;
#endif
        if (!open_) fail("it cannot be opened: " + reasonOf(lastErrorCode()));
        return open_;
    }
    // What an earlier run left unfinished goes; kept files stay.
    removeStaleTemporaries(utf8FromPath(target), suffix_);
    const std::uint64_t pid = currentProcessId();
#ifdef _WIN32
    const DWORD earlier = GetFileAttributesW(target.c_str());
    // Recorded only for an existing non-folder; replaceTarget gives these attributes to the new
    // file.
    attributes_ = earlier != INVALID_FILE_ATTRIBUTES && !(earlier & FILE_ATTRIBUTE_DIRECTORY)
                      ? earlier
                      : 0;
#endif
    // Keeps the last refusal code so the final message can give its reason.
    int refused = 0;
    // Up to kNameTries serials are tried. The loop ends at the first file created or at any error
    // other than the name already being taken.
    for (int i = 0; i < kNameTries && !open_; ++i) {
        temporary_ = temporaryName(target, pid, nextSerial++, suffix_);
#ifdef _WIN32
        handle_ = CreateFileW(wide(temporary_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ != INVALID_HANDLE_VALUE) {
            open_ = true;
        } else {
            handle_ = nullptr;
            refused = lastErrorCode();
            if (refused != ERROR_FILE_EXISTS) break;
        }
#else
        // O_EXCL never opens an existing file, so a file of another writer is not reused; the
        // process umask still applies to 0666.
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            open_ = true;
            // The replacement keeps the permissions the pilot gave the file.
            struct stat st {};
            // Copies the permission bits, setuid, setgid and sticky included, from the already
            // resolved target; if the target is missing or the chmod fails, the new file keeps its
            // default mode.
            if (::stat(target.string().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                static_cast<void>(::fchmod(fd_, st.st_mode & 07777));
            }
        } else {
            refused = errno;
            if (refused != EEXIST) break;
        }
#endif
    }
    if (!open_) {
        temporary_.clear();
        // The message names the folder, shown as "." when the target has no parent part.
        const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
        fail("the folder " + utf8FromPath(folder) + " cannot take a new file: " +
             reasonOf(refused));
    }
    return open_;
}

bool SafeFileWriter::write(const void* data, std::size_t size) {
    // Once one write has failed, later ones are refused, so the file can never be missing a piece
    // in the middle.
    if (!open_ || failed_) return false;
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
#ifdef _WIN32
        DWORD written = 0;
        // WriteFile takes a DWORD length, so anything over 1 GiB is written in several passes of
        // at most 0x40000000 bytes.
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        if (!WriteFile(static_cast<HANDLE>(handle_), bytes, chunk, &written, nullptr) ||
            written == 0) {
            fail(reasonOf(lastErrorCode()));
            failed_ = true;
            return false;
        }
#else
        const ssize_t written = ::write(fd_, bytes, size);
        // A write interrupted by a signal before any byte is written is simply retried.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write that took nothing without an error is a full disk.
            fail(reasonOf(written < 0 ? errno : ENOSPC));
            failed_ = true;
            return false;
        }
#endif
        // A short write advances past what was taken and loops for the rest.
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool SafeFileWriter::flushAndClose() {
    // After a failed write the flush is skipped but the file is still closed.
    bool ok = !failed_;
#ifdef _WIN32
    // A device may refuse the flush; what it took is all it gets.
    if (ok && !FlushFileBuffers(static_cast<HANDLE>(handle_)) && !direct_) {
        fail(reasonOf(lastErrorCode()));
        ok = false;
    }
    if (!CloseHandle(static_cast<HANDLE>(handle_)) && ok) {
        fail(reasonOf(lastErrorCode()));
        ok = false;
    }
    handle_ = nullptr;
#else
    // For a direct device or pipe a refused fsync is not an error.
    if (ok && ::fsync(fd_) != 0 && !direct_) {
        fail(reasonOf(errno));
        ok = false;
    }
    // A close error counts only when nothing failed earlier, so failure_ keeps the first reason.
    if (::close(fd_) != 0 && ok) {
        fail(reasonOf(errno));
        ok = false;
    }
    fd_ = -1;
#endif
    // Cleared so that a later discard does not close the handle a second time.
    open_ = false;
    return ok;
}

void SafeFileWriter::closeQuietly() {
    if (!open_) return;
#ifdef _WIN32
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
#else
    ::close(fd_);
    fd_ = -1;
#endif
    open_ = false;
}

bool SafeFileWriter::commit() {
    // Without a successful open there is nothing to commit.
    if (!open_) return false;
    const bool whole = flushAndClose();
    // A direct target has already received the bytes, so there is nothing to rename.
    if (direct_) {
        temporary_.clear();
        return whole;
    }
    // The link is resolved again here, so the file replaced is the one the link points at when
    // commit runs.
    if (whole && replaceTarget(utf8FromPath(resolvedTarget(target_)))) {
        temporary_.clear();
        return true;
    }
    // Removes the temporary, and the target stays as it was.
    discard();
    return false;
}

SafeFileWriter::Outcome SafeFileWriter::commitOrKeep(std::string& kept) {
    if (!open_) return Outcome::Failed;
    const bool whole = flushAndClose();
    if (direct_) {
        temporary_.clear();
        return whole ? Outcome::Committed : Outcome::Failed;
    }
    // Content that did not reach the disk whole is thrown away, as in commit.
    if (!whole) {
        discard();
        return Outcome::Failed;
    }
    const fs::path target = resolvedTarget(target_);
    if (replaceTarget(utf8FromPath(target))) {
        temporary_.clear();
        return Outcome::Committed;
    }
    // Out of the way of the names that later tries write and clean up.
    for (int n = 1; n <= kNameTries; ++n) {
        // Built in steps: GCC's Release build takes "." + to_string(n) for
        // an overlapping copy.
        std::string name = utf8FromPath(target.filename());
        // n = 1 gives "NAME.tmp" and n = 2 gives "NAME.2.tmp". Neither starts with "NAME.~", so
        // removeStaleTemporaries never matches these names.
        if (n > 1) {
            name += '.';
            name += std::to_string(n);
        }
        name += suffix_;
        const std::string candidate = utf8FromPath(target.parent_path() / pathFromUtf8(name));
        bool taken = false;
        if (renameNew(temporary_, candidate, taken)) {
            kept = candidate;
            temporary_.clear();
            return Outcome::Kept;
        }
        // Only a taken name moves on to the next number; any other failure stops the search.
        if (!taken) break;
    }
    // Not even that: it stays where it is, and is not removed.
    kept = temporary_;
    temporary_.clear();
    return Outcome::Kept;
}

void SafeFileWriter::fail(const std::string& why) {
    // Records the reason only; failed_ is set separately by write.
    failure_ = why;
    lastFailure = why;
}

bool SafeFileWriter::replaceTarget(const std::string& target) {
#ifdef _WIN32
    // A read-only, hidden or system file refuses to be replaced: it loses
    // those for the moment of the rename, and the new file gets them after.
    constexpr DWORD kRefusing = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                FILE_ATTRIBUTE_SYSTEM;
    constexpr DWORD kKept = kRefusing | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    // Only these attributes of the earlier file are carried over to the new one.
    const DWORD kept = attributes_ & kKept;
    // Attributes are cleared only when a refusing one was present, and `cleared` records whether
    // that worked.
    const bool cleared = (kept & kRefusing) != 0 &&
                         SetFileAttributesW(wide(target).c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
    if (!renameOver(temporary_, target)) {
        const int code = lastErrorCode();
        // When the rename fails, the earlier file gets its recorded attributes back.
        if (cleared) SetFileAttributesW(wide(target).c_str(), attributes_);
        fail("the finished file could not take the place of the earlier one: " + reasonOf(code));
        return false;
    }
    if (kept != 0) SetFileAttributesW(wide(target).c_str(), kept);
    return true;
#else
    if (renameOver(temporary_, target)) return true;
    fail("the finished file could not take the place of the earlier one: " + reasonOf(errno));
    return false;
#endif
}

void SafeFileWriter::discard() {
    closeQuietly();
    // A direct target is the real file and is never deleted.
    if (!temporary_.empty() && !direct_) removeFile(temporary_);
    temporary_.clear();
}

bool writeFileSafely(const std::string& path, std::string_view content) {
    SafeFileWriter writer(path);
    // Evaluation stops at the first false step, and the writer's destructor then removes the
    // unfinished file.
    return writer.open() && writer.write(content) && writer.commit();
}

std::string lastSaveFailure() {
    return lastFailure;
}

bool canCreateFilesIn(const std::string& folder) {
    std::error_code error;
    const fs::path where = folder.empty() ? fs::path(".") : pathFromUtf8(folder);
    if (!fs::is_directory(where, error)) return false;
    // The probe goes through the same naming and exclusive creation as a real save. Only a
    // temporary is created, and it is removed at once.
    SafeFileWriter probe(utf8FromPath(where / ".vantor-probe"));
    if (!probe.open()) return false;
    probe.discard();
    return true;
}

bool processIsRunning(std::uint64_t pid) {
    // The calling process is always running.
    if (pid == currentProcessId()) return true;
#ifdef _WIN32
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // ERROR_INVALID_PARAMETER means no process has this id; any other refusal, such as access
    // denied, counts as running.
    if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    // An exit code that cannot be read is also counted as running.
    const bool running = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    // kill cannot check 0 or ids beyond pid_t's range, so those count as running and their files
    // are kept.
    if (pid == 0 || pid > static_cast<std::uint64_t>(INT32_MAX)) return true;
    // Signal 0 only checks that the process exists; EPERM means it exists under another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
#endif
}

void removeStaleTemporaries(const std::string& target, std::string_view suffix) {
    const fs::path resolved = resolvedTarget(target);
    const std::string prefix = utf8FromPath(resolved.filename()) + ".~";
    std::error_code error;
    fs::directory_iterator it(
        resolved.parent_path().empty() ? fs::path(".") : resolved.parent_path(), error);
    if (error) return;
    // Stepped with an error code: a folder that changes or goes while it is
    // read ends the look, never the program.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        const std::string name = utf8FromPath(entry.path().filename());
        // The name must start with the prefix, end with the suffix and have something between. For
        // "f.json.~412-3.tmp", with prefix "f.json.~" and suffix ".tmp", the middle part is
        // "412-3".
        if (name.size() <= prefix.size() + suffix.size() ||
            name.compare(0, prefix.size(), prefix) ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix)) {
            continue;
        }
        // "PID-N" between the two.
        const std::string middle =
            name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        const std::size_t dash = middle.find('-');
        // This rejects an empty pid or serial, a missing or second dash, and any other character.
        // It also rejects a pid over 18 digits, which keeps the parse below within uint64.
        if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size() ||
            middle.find_first_not_of("0123456789-") != std::string::npos ||
            middle.find('-', dash + 1) != std::string::npos || dash > 18) {
            continue;
        }
        std::uint64_t pid = 0;
        for (std::size_t i = 0; i < dash; ++i)
            pid = pid * 10 + static_cast<unsigned>(middle[i] - '0');
        // Files of running processes are left alone, whether or not they are still being written.
        if (processIsRunning(pid)) continue;
        std::error_code ignored;
        // Only regular files are removed, and any error is ignored, so one undeletable file does
        // not stop the look.
        if (entry.is_regular_file(ignored)) fs::remove(entry.path(), ignored);
    }
}

}  // namespace vantor
