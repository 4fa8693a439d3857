#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantor {

// Writes a file beside its target and gives it the target's name only when it
// is complete and on the disk. Whatever fails on the way (a full disk, a stick
// pulled out, the process killed) leaves the earlier file as it was.
//
// The file being written is "NAME.~PID-N" followed by the suffix, in the
// target's folder: unique to this process and this try, and recognisable
// later as the leftover of a process that ended before it finished.
//
// A target that exists but is no regular file (a device, a pipe) has no
// earlier content to lose: it is written directly. A symbolic link is followed,
// so the file it points at is replaced and the link stays; a link whose file
// does not exist yet gets it. The new file keeps the earlier one's permissions
// (on Windows its attributes: read-only, hidden, system, archive).
class SafeFileWriter {
public:
    explicit SafeFileWriter(std::string target, std::string suffix = ".tmp");
    // An unfinished file is removed.
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Creates the file beside the target, after removing what processes that
    // have ended left unfinished there. False when it cannot be created.
    bool open();
    // False once any write has failed; later writes are not tried.
    bool write(const void* data, std::size_t size);
    bool write(std::string_view text) { return write(text.data(), text.size()); }
    bool failed() const { return failed_; }

    // Flushes the file to the disk and renames it over the target. False,
    // with the file removed and the target untouched, when anything failed.
    bool commit();

    enum class Outcome { Committed, Failed, Kept };
    // As commit, but content that reached the disk whole is never thrown away
    // for want of a name: when only the rename fails it is kept under a name of
    // its own that no later try takes ("NAME" then the suffix, or "NAME.2" then
    // the suffix, ...), which `kept` receives.
    Outcome commitOrKeep(std::string& kept);

    // Removes the unfinished file now.
    void discard();

    const std::string& target() const { return target_; }
    // Why the last step failed, for a message after the one that says the
    // file was not written: that the folder cannot take a new file and why,
    // or the system's reason (a full disk). Empty while nothing failed.
    const std::string& failure() const { return failure_; }
    // The file being written (the target itself when written directly).
    const std::string& temporaryPath() const { return temporary_; }

private:
    bool flushAndClose();
    void closeQuietly();
    bool replaceTarget(const std::string& target);
    void fail(const std::string& why);

    std::string target_;
    std::string suffix_;
    std::string temporary_;
    std::string failure_;
    bool direct_ = false;
    bool open_ = false;
    bool failed_ = false;
#ifdef _WIN32
    void* handle_ = nullptr;
    std::uint32_t attributes_ = 0;  // the earlier file's, to give the new one
#else
    int fd_ = -1;
#endif
};

// The whole of `content` into `path`, as above. False when it did not arrive.
bool writeFileSafely(const std::string& path, std::string_view content);

// Why the last save on this thread failed (SafeFileWriter::failure), empty
// when it did not: for the callers of the functions that save through one
// and answer only whether it worked.
std::string lastSaveFailure();

// Whether a file can be created in `folder`: one is created there and removed.
bool canCreateFilesIn(const std::string& folder);

// Removes the files that a process which has since ended left unfinished while
// it wrote `target` (names as above, with the suffix). Files of running
// processes and kept files are left alone.
void removeStaleTemporaries(const std::string& target, std::string_view suffix);

// Whether the process with this id still runs (true when it cannot be told).
bool processIsRunning(std::uint64_t pid);

}  // namespace vantor
