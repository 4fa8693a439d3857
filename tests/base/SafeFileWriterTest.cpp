#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "RecordingPrompts.h"
#include "base/SafeFileWriter.h"
#include "navpoints/CupFile.h"
#include "navpoints/NavpointFile.h"
#include "records/GliderPolar.h"
#include "records/PilotPreferences.h"
#include "records/PilotPreferencesTransfer.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace vantor {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeRaw(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SafeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("vantor-safe-" +
               std::to_string(std::hash<std::string>{}(
                   ::testing::UnitTest::GetInstance()->current_test_info()->name())) +
               "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
};

#ifndef _WIN32
// Every writer of the pilot's files, as the dialogs and the command line call
// it (tried where a full disk and a closed folder can be made).
struct Writer {
    const char* file;
    std::function<bool(const std::string& path)> write;
};

std::vector<Writer> writers() {
    auto table = std::make_shared<NavpointTable>();
    Navpoint p;
    p.number = 7;
    p.latitude = kEquator + 28505000;
    p.longitude = kPrimeMeridian + 4950000;
    p.altitude = 450;
    p.setName("HILLTOP");
    p.setComment("GRASS");
    table->entries[0] = p;
    table->count = 1;
    return {
        {"points.dat",
         [table](const std::string& path) { return writeNavpointFile(path, *table); }},
        {"points.txt",
         [table](const std::string& path) { return writeNavpointFile(path, *table); }},
        {"points.cup", [table](const std::string& path) { return writeCupFile(path, *table); }},
        {"glider.plr",
         [](const std::string& path) { return writeRecordFile(path, formatPolarLine({})); }},
        {"pilot.ppf",
         [](const std::string& path) {
             test::RecordingPrompts prompts;
             PilotPreferencesTransfer transfer(prompts, "COM1:");
             return transfer.saveFileTo(PilotPreferences{}, path);
         }},
    };
}
#endif

const std::string kEarlier = std::string("the pilot's earlier file\r\n\0\xff", 28);

#ifndef _WIN32
// A full disk: the writer runs in a child that may write no byte to any file.
TEST_F(SafeFileTest, EveryWriterKeepsTheEarlierFileWhenTheDiskIsFull) {
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.file);
        const fs::path path = dir / w.file;
        writeRaw(path, kEarlier);
        const pid_t child = fork();
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit none{0, 0};
            setrlimit(RLIMIT_FSIZE, &none);
            _exit(w.write(path.string()) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << "a write that did not arrive reported success";
        EXPECT_EQ(readFile(path), kEarlier);
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{w.file});

        // With room, the same writer replaces the file whole.
        ASSERT_TRUE(w.write(path.string()));
        EXPECT_NE(readFile(path), kEarlier);
        EXPECT_FALSE(readFile(path).empty());
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{w.file});
        fs::remove(path);
    }
}

// A folder that cannot be written stops nobody who is root.
TEST_F(SafeFileTest, EveryWriterKeepsTheEarlierFileInAFolderItCannotWrite) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes in any folder";
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.file);
        const fs::path path = dir / w.file;
        writeRaw(path, kEarlier);
        fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove);
        EXPECT_FALSE(w.write(path.string()));
        fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
        EXPECT_EQ(readFile(path), kEarlier);
        fs::remove(path);
    }
}
#endif

TEST_F(SafeFileTest, ReplacesWholeOrLeavesTheEarlierFile) {
    const fs::path path = dir / "file.dat";
    writeRaw(path, kEarlier);
    {
        SafeFileWriter writer(path.string());
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.write("half of it"));
        // Abandoned: nothing changes, nothing is left.
    }
    EXPECT_EQ(readFile(path), kEarlier);
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"file.dat"});
#ifndef _WIN32
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
#endif
    ASSERT_TRUE(writeFileSafely(path.string(), "new"));
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"file.dat"});
#ifndef _WIN32
    // The replacement keeps the permissions the pilot gave the file.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // A link stays a link, and the file it points at is replaced.
    fs::create_symlink(path, dir / "link.dat");
    ASSERT_TRUE(writeFileSafely((dir / "link.dat").string(), "through the link"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.dat"));
    EXPECT_EQ(readFile(path), "through the link");
    // A device is written as it is, never replaced.
    ASSERT_TRUE(writeFileSafely("/dev/null", "nothing"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    if (fs::exists("/dev/full")) {
        EXPECT_FALSE(writeFileSafely("/dev/full", "no room"));
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
#endif
    // A folder in the way, or no folder at all: false, and nothing left.
    fs::create_directory(dir / "folder.dat");
    EXPECT_FALSE(writeFileSafely((dir / "folder.dat").string(), "x"));
    EXPECT_FALSE(writeFileSafely((dir / "missing" / "x.dat").string(), "x"));
    std::vector<std::string> names = {"file.dat", "folder.dat"};
#ifndef _WIN32
    names.push_back("link.dat");
#endif
    EXPECT_EQ(namesIn(dir), names);
}

#ifndef _WIN32
// A link whose file does not exist yet stays a link, and the save creates
// the file it points at, relative to the link's folder or absolute.
TEST_F(SafeFileTest, ALinkToNoFileYetGetsItsFile) {
    fs::create_directory(dir / "saved");
    fs::create_symlink("saved/relative.dat", dir / "relative-link.dat");
    fs::create_symlink(dir / "saved" / "absolute.dat", dir / "absolute-link.dat");
    fs::create_symlink("relative-link.dat", dir / "chained-link.dat");
    for (const char* link : {"relative-link.dat", "absolute-link.dat"}) {
        SCOPED_TRACE(link);
        ASSERT_TRUE(writeFileSafely((dir / link).string(), link));
        EXPECT_TRUE(fs::is_symlink(dir / link));
        EXPECT_EQ(readFile(dir / link), link);
    }
    ASSERT_TRUE(writeFileSafely((dir / "chained-link.dat").string(), "chained"));
    EXPECT_TRUE(fs::is_symlink(dir / "chained-link.dat"));
    EXPECT_TRUE(fs::is_symlink(dir / "relative-link.dat"));
    EXPECT_EQ(readFile(dir / "saved" / "relative.dat"), "chained");
    EXPECT_EQ(namesIn(dir / "saved"), (std::vector<std::string>{"absolute.dat", "relative.dat"}));
}
#endif

// A failed save says why: the folder that cannot take a new file, named, or
// the system's reason.
TEST_F(SafeFileTest, AFailedSaveSaysWhy) {
    const fs::path missing = dir / "missing";
    SafeFileWriter writer((missing / "x.dat").string());
    EXPECT_FALSE(writer.open());
    const std::string why = "the folder " + missing.string() + " cannot take a new file: ";
    EXPECT_EQ(writer.failure().rfind(why, 0), 0u) << writer.failure();
    EXPECT_GT(writer.failure().size(), why.size());
    EXPECT_EQ(lastSaveFailure(), writer.failure());
    ASSERT_TRUE(writeFileSafely((dir / "x.dat").string(), "x"));
    EXPECT_EQ(lastSaveFailure(), "");
#ifndef _WIN32
    if (fs::exists("/dev/full")) {
        EXPECT_FALSE(writeFileSafely("/dev/full", "no room"));
        EXPECT_EQ(lastSaveFailure(), std::system_category().message(ENOSPC));
    }
#endif
}

// A whole file that cannot take its name is kept under one that no later try
// takes, and each try's unfinished file has a name of its own.
TEST_F(SafeFileTest, KeptFilesAreNeverTakenByALaterTry) {
    const fs::path target = dir / "LOG.IGC";
    fs::create_directories(target / "in the way");
    std::vector<std::string> kept;
    for (const char* content : {"first", "second", "third"}) {
        SafeFileWriter writer(target.string(), ".part");
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.write(content));
        std::string name;
        ASSERT_EQ(writer.commitOrKeep(name), SafeFileWriter::Outcome::Kept);
        kept.push_back(name);
    }
    EXPECT_EQ(kept, (std::vector<std::string>{(dir / "LOG.IGC.part").string(),
                                              (dir / "LOG.IGC.2.part").string(),
                                              (dir / "LOG.IGC.3.part").string()}));
    EXPECT_EQ(readFile(kept[0]), "first");
    EXPECT_EQ(readFile(kept[1]), "second");
    EXPECT_EQ(readFile(kept[2]), "third");

    SafeFileWriter a((dir / "x").string());
    SafeFileWriter b((dir / "x").string());
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(b.open());
    EXPECT_NE(a.temporaryPath(), b.temporaryPath());
    EXPECT_EQ(fs::path(a.temporaryPath()).parent_path(), dir);
}

#ifndef _WIN32
pid_t endedProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// What a killed process left unfinished is removed by the next write of the
// same file; what a running process writes and what was kept stay.
TEST_F(SafeFileTest, LeftoversOfEndedProcessesAreRemoved) {
    const std::string dead = std::to_string(endedProcess());
    const std::string alive = std::to_string(getpid());
    const std::vector<std::string> stay = {
        "LOG.IGC.part",                      // kept after a failed rename
        "LOG.IGC.2.part",                    // kept too
        "LOG.IGC.~" + alive + "-9999.part",  // being written
        "OTHER.IGC.~" + dead + "-1.part",    // another file's
        "LOG.IGC.~" + dead + "-1.tmp",       // another kind of writer's
        "LOG.IGC.~x" + dead + "-1.part",     // not such a name
    };
    for (const std::string& name : stay) writeRaw(dir / name, "keep");
    writeRaw(dir / ("LOG.IGC.~" + dead + "-1.part"), "half a log");
    writeRaw(dir / ("LOG.IGC.~" + dead + "-22.part"), "half another");

    SafeFileWriter writer((dir / "LOG.IGC").string(), ".part");
    ASSERT_TRUE(writer.open());
    std::vector<std::string> expected = stay;
    expected.push_back(fs::path(writer.temporaryPath()).filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir), expected);
    for (const std::string& name : stay) EXPECT_EQ(readFile(dir / name), "keep") << name;
    EXPECT_TRUE(processIsRunning(static_cast<std::uint64_t>(getpid())));
    EXPECT_FALSE(processIsRunning(std::stoull(dead)));
}
#endif

TEST_F(SafeFileTest, FoldersThatTakeFiles) {
    EXPECT_TRUE(canCreateFilesIn(dir.string()));
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{});  // the probe is gone
    EXPECT_FALSE(canCreateFilesIn((dir / "missing").string()));
    writeRaw(dir / "file", "x");
    EXPECT_FALSE(canCreateFilesIn((dir / "file").string()));
#ifndef _WIN32
    if (geteuid() != 0) {
        fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove);
        EXPECT_FALSE(canCreateFilesIn(dir.string()));
    }
#endif
}

}  // namespace
}  // namespace vantor
