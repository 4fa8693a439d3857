// Nothing lost: two programs at once, a process killed half way, backups.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "LogbookTestSupport.h"
#include "logbook/Database.h"
#include "logbook/Logbook.h"

namespace vantor {
namespace {

using namespace testing_support;

class LogbookSafetyTest : public TempDirTest {
protected:
    std::string path() const { return (dir / "logbook.sqlite").string(); }
};

// The window reads while a `watch` writes a batch; the window's own write
// waits for the batch and then goes in.
TEST_F(LogbookSafetyTest, TwoConnectionsShareTheFile) {
    Logbook writer;
    ASSERT_EQ(writer.open(path()).status, LogbookOpen::Created);
    Logbook reader;
    ASSERT_EQ(reader.open(path()).status, LogbookOpen::Opened);

    ASSERT_TRUE(writer.begin());
    ASSERT_TRUE(writer.addFlight(flightAt(2026, 7, 14, 10, 60)));
    // Reading is not held up, and sees what was committed only.
    EXPECT_EQ(reader.countFlights({}), 0);
    EXPECT_TRUE(reader.flights({}).empty());

    auto second = std::async(std::launch::async, [&] {
        return reader.addFlight(flightAt(2026, 7, 15, 10, 60)).has_value();
    });
    ASSERT_TRUE(writer.addFlight(flightAt(2026, 7, 16, 10, 60)));
    ASSERT_TRUE(writer.commit()) << writer.lastError();
    EXPECT_TRUE(second.get()) << reader.lastError();

    EXPECT_EQ(writer.countFlights({}), 3);
    EXPECT_EQ(reader.countFlights({}), 3);
}

// A process killed during an import keeps whole flights only (each batch
// whole or not at all) and a sound file.
TEST_F(LogbookSafetyTest, KilledWriterLeavesWholeBatchesOnly) {
#ifdef _WIN32
    GTEST_SKIP() << "the writer is a forked child, and Windows has no fork";
#else
    {
        Logbook book;
        ASSERT_EQ(book.open(path()).status, LogbookOpen::Created);
    }
    constexpr int kBatch = 20;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        Logbook book;
        if (!book.open(path()).usable()) ::_exit(2);
        for (int batch = 0;; ++batch) {
            if (!book.begin()) ::_exit(3);
            for (int i = 0; i < kBatch; ++i) {
                FlightEntry e = flightAt(2026, 1 + batch % 12, 1 + i, 10, 60);
                LogbookFile f;
                f.path = "/logs/" + std::to_string(batch) + "-" + std::to_string(i) + ".igc";
                f.sha256 = digest(batch * kBatch + i);
                e.files = {f};
                if (!book.addFlight(e)) ::_exit(4);
            }
            if (!book.commit()) ::_exit(5);
            const char done = 'b';
            if (::write(ready[1], &done, 1) != 1) ::_exit(6);
        }
    }
    ::close(ready[1]);
    // Killed while it writes its fourth batch or later.
    char buf = 0;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(::read(ready[0], &buf, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own: " << status;

    Logbook book;
    ASSERT_EQ(book.open(path()).status, LogbookOpen::Opened);
    auto check = book.database().prepare("PRAGMA integrity_check");
    ASSERT_EQ(check.step(), Statement::Step::Row);
    EXPECT_EQ(check.columnText(0), "ok");
    const std::int64_t flights = book.countFlights({});
    EXPECT_GE(flights, 3 * kBatch);
    EXPECT_EQ(flights % kBatch, 0);
    EXPECT_EQ(book.database().queryInt64("SELECT count(*) FROM files"), flights);
    EXPECT_EQ(book.database().queryInt64(
                  "SELECT count(*) FROM flights WHERE id NOT IN (SELECT flight_id FROM files)"),
              0);
#endif
}

std::vector<std::string> backupsIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bak") == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(LogbookSafetyTest, DailyBackupsOnceADayKeepingTheNewest) {
    Logbook book;
    ASSERT_EQ(book.open(path()).status, LogbookOpen::Created);
    ASSERT_TRUE(book.addFlight(flightAt(2026, 7, 14, 10, 60)));
    // Noon UTC is the same date in every time zone from -11 to +11.
    const std::int64_t day = 86400;
    const std::int64_t first = utc(2026, 7, 1, 12);
    ASSERT_TRUE(book.backupIfDue(first)) << book.lastError();
    const fs::path copy = dir / "logbook.sqlite.2026-07-01.bak";
    ASSERT_TRUE(fs::exists(copy));

    // Once a day: a later change that day is not copied again.
    ASSERT_TRUE(book.addFlight(flightAt(2026, 7, 15, 10, 60)));
    ASSERT_TRUE(book.backupIfDue(first + 3600));
    {
        Logbook copyBook;
        ASSERT_EQ(copyBook.open(copy.string()).status, LogbookOpen::Opened);
        EXPECT_EQ(copyBook.countFlights({}), 1);
    }
    std::error_code ec;
    fs::remove(copy.string() + "-wal", ec);
    fs::remove(copy.string() + "-shm", ec);

    for (int d = 1; d < 8; ++d) ASSERT_TRUE(book.backupIfDue(first + d * day));
    std::vector<std::string> expected;
    for (int d = 4; d <= 8; ++d)
        expected.push_back("logbook.sqlite.2026-07-0" + std::to_string(d) + ".bak");
    EXPECT_EQ(backupsIn(dir), expected);
    {
        Logbook copyBook;
        ASSERT_EQ(copyBook.open((dir / expected.back()).string()).status, LogbookOpen::Opened);
        EXPECT_EQ(copyBook.countFlights({}), 2);
    }
    // Nothing half made is left beside them.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".~"), std::string::npos) << e.path();
}

// A copy that cannot be made is said so, and never taken for made.
TEST_F(LogbookSafetyTest, BackupThatCannotBeMadeFailsAloud) {
    Logbook book;
    ASSERT_EQ(book.open(path()).status, LogbookOpen::Created);
    // Something that is no copy sits under the day's name.
    fs::create_directories(dir / "logbook.sqlite.2026-07-01.bak");
    EXPECT_FALSE(book.backupIfDue(utc(2026, 7, 1, 12)));
    EXPECT_NE(book.lastError().find("2026-07-01"), std::string::npos) << book.lastError();
    EXPECT_TRUE(fs::is_directory(dir / "logbook.sqlite.2026-07-01.bak"));
    EXPECT_EQ(backupsIn(dir), std::vector<std::string>{"logbook.sqlite.2026-07-01.bak"});
}

// The daily copies rotate, but never past the last one with flights in it:
// a logbook emptied by mistake is not followed by copies of its emptiness
// that push out the one that could bring the flights back.
TEST_F(LogbookSafetyTest, RotationKeepsTheLastBackupWithFlights) {
    const std::int64_t day = 86400;
    const std::int64_t first = utc(2026, 7, 1, 12);
    {
        Logbook book;
        ASSERT_EQ(book.open(path()).status, LogbookOpen::Created);
        const auto id = book.addFlight(flightAt(2026, 6, 14, 10, 60));
        ASSERT_TRUE(id);
        ASSERT_TRUE(book.backupIfDue(first)) << book.lastError();
        ASSERT_TRUE(book.removeFlight(*id));
        for (int d = 1; d < 10; ++d) ASSERT_TRUE(book.backupIfDue(first + d * day));
    }
    std::vector<std::string> expected = {"logbook.sqlite.2026-07-01.bak"};
    for (int d = 6; d <= 10; ++d) {
        char name[48];
        std::snprintf(name, sizeof name, "logbook.sqlite.2026-07-%02d.bak", d);
        expected.push_back(name);
    }
    EXPECT_EQ(backupsIn(dir), expected);
    // Looking into the copies left nothing beside them.
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name.size() < 4 ||
                    (name.compare(name.size() - 4, 4, "-wal") != 0 &&
                     name.compare(name.size() - 4, 4, "-shm") != 0) ||
                    name.rfind("logbook.sqlite-", 0) == 0)
            << name;
    }
}

// An empty file where a logbook was kept is a lost logbook: said so, with
// the copy that holds its flights, and left as it is. An empty file with
// nothing beside it is a creation that was cut short.
TEST_F(LogbookSafetyTest, AnEmptyFileWhereALogbookWasIsReported) {
    {
        Logbook book;
        ASSERT_EQ(book.open(path()).status, LogbookOpen::Created);
        ASSERT_TRUE(book.addFlight(flightAt(2026, 6, 14, 10, 60)));
        ASSERT_TRUE(book.backupIfDue(utc(2026, 7, 1, 12))) << book.lastError();
    }
    std::error_code ec;
    fs::remove(path() + "-wal", ec);
    fs::remove(path() + "-shm", ec);
    writeBytes(path(), "");
    Logbook book;
    const LogbookOpenResult r = book.open(path());
    EXPECT_EQ(r.status, LogbookOpen::Damaged);
    EXPECT_NE(r.message.find("empty"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("logbook.sqlite.2026-07-01.bak"), std::string::npos) << r.message;
    EXPECT_EQ(fs::file_size(path()), 0u);

    fs::remove_all(dir);
    fs::create_directories(dir);
    writeBytes(path(), "");
    EXPECT_EQ(book.open(path()).status, LogbookOpen::Created);
}

}  // namespace
}  // namespace vantor
