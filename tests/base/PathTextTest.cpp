// File names with letters beyond ASCII, carried as UTF-8: written, read by
// every reader, renamed and listed under the name the pilot sees. On Windows
// (under Wine) the narrow file calls would take the ANSI code page instead.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "base/PathText.h"
#include "base/SafeFileWriter.h"
#include "base/Sha256.h"
#include "flight/IgcFile.h"
#include "link/CommTrace.h"
#include "navpoints/CupFile.h"
#include "navpoints/NavpointFile.h"
#include "records/PilotPreferences.h"
#include "security/LogVerifier.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;

// A minimal log with CRLF line ends: an A line, a date header and two B fixes. The test expects
// every reader to find exactly two fixes and to take the manufacturer "XCS" from the A line.
constexpr char kIgc[] =
    "AXCSJ01\r\n"
    "HFDTE160724\r\n"
    "B1200004700000N00800000EA0100001050\r\n"
    "B1200014700100N00800100EA0100101051\r\n";

// One folder to create under the per-test base. The listing of the folder's parent must show
// `last` as its only entry.
struct FolderCase {
    const char* label;
    const char* folder;  // UTF-8, '/' between its parts
    const char* last;    // its last part, as a listing of its parent gives it
};

// GoogleTest prints a parameter with this, so failure messages show the ASCII label instead of the
// raw folder bytes.
void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.label;
}

class NonAsciiFolder : public ::testing::TestWithParam<FolderCase> {
protected:
    // The base name mixes a hash of the test name with a random number, so separate runs and
    // instantiations get separate folders. remove_all clears any leftover first, so
    // create_directories creates the folder anew. If it fails, the ASSERT aborts the test.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        base_ = fs::temp_directory_path() /
                ("vantor-paths-" + std::to_string(std::hash<std::string>{}(info->name())) + "-" +
                 std::to_string(std::random_device{}()));
        std::error_code ec;
        fs::remove_all(base_, ec);
        folder_ = utf8FromPath(base_) + "/" + GetParam().folder;
        ASSERT_TRUE(fs::create_directories(pathFromUtf8(folder_), ec)) << ec.message();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
    // Each entry is converted back to UTF-8 and the names are sorted. That way a comparison with
    // literal vectors does not depend on the order the directory yields.
    std::vector<std::string> listed(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(pathFromUtf8(folder))) {
            names.push_back(utf8FromPath(e.path().filename()));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path base_;
    std::string folder_;
};

TEST_P(NonAsciiFolder, FilesAreWrittenReadRenamedAndListedByTheirUtf8Names) {
    const FolderCase& c = GetParam();
    // The conversion agrees with the standard library's own from UTF-8.
    const std::u8string standard = pathFromUtf8(c.last).u8string();
    EXPECT_EQ(std::string(standard.begin(), standard.end()), c.last);
    EXPECT_EQ(utf8FromPath(pathFromUtf8(folder_)), folder_);

    const std::string log = folder_ + "/flight.igc";
    ASSERT_TRUE(canCreateFilesIn(folder_));
    // The second save replaces the first. The final listing proves that no temporary file from
    // either save is left behind.
    ASSERT_TRUE(writeFileSafely(log, "stale"));
    ASSERT_TRUE(writeFileSafely(log, kIgc));  // renamed over the first

    const IgcReadResult read = readIgcFile(pathFromUtf8(log));
    ASSERT_TRUE(read.file) << read.error;
    EXPECT_EQ(read.file->fixes.size(), 2u);
    EXPECT_EQ(sha256HexOfFile(pathFromUtf8(log)), sha256Hex(kIgc));
    EXPECT_EQ(security::foreignManufacturer(pathFromUtf8(log)), "XCS");
    EXPECT_TRUE(security::verifyLogFile(pathFromUtf8(log)));
    // The raw reader must return the bytes unchanged, CRLF included.
    EXPECT_EQ(readRecordFile(log), kIgc);

    auto table = std::make_unique<NavpointTable>();
    const auto point = parseNavpointLine("7,47:30.1250N,008:15.0000E,450M,TA,HILLTOP,GRASS");
    ASSERT_TRUE(point);
    table->entries[0] = *point;
    table->count = 1;
    ASSERT_TRUE(writeNavpointFile(folder_ + "/points.dat", *table));
    ASSERT_TRUE(writeCupFile(folder_ + "/points.cup", *table));
    auto back = std::make_unique<NavpointTable>();
    EXPECT_TRUE(readNavpointFile(folder_ + "/points.dat", *back).read);
    EXPECT_EQ(back->count, 1);
    // Reset so that a count of 1 after the CUP read cannot be left over from the .dat read.
    back->count = 0;
    EXPECT_TRUE(readCupFile(folder_ + "/points.cup", *back).read);
    EXPECT_EQ(back->count, 1);

    // The returned trace path must lie directly in the non-ASCII folder. The trace is removed
    // below, so the listing holds only the three data files.
    const std::string trace = startCommTraceIn(folder_, 3);
    stopCommTrace();
    EXPECT_EQ(utf8FromPath(pathFromUtf8(trace).parent_path()), folder_) << trace;

    std::error_code ec;
    // A rename within the folder to another non-ASCII name must succeed under the converted paths.
    fs::rename(pathFromUtf8(folder_ + "/points.dat"), pathFromUtf8(folder_ + "/Öffnungen.dat"), ec);
    EXPECT_FALSE(ec) << ec.message();
    fs::remove(pathFromUtf8(trace), ec);
    // Nothing was written under another name, nor left behind.
    EXPECT_EQ(listed(folder_),
              (std::vector<std::string>{"flight.igc", "points.cup", "Öffnungen.dat"}));
    // The parent must hold only the last part, so no second folder was made under a differently
    // encoded name.
    const std::string parent = utf8FromPath(pathFromUtf8(folder_).parent_path());
    EXPECT_EQ(listed(parent), std::vector<std::string>{c.last});
}

// The name generator makes each instantiation's test name its ASCII label.
INSTANTIATE_TEST_SUITE_P(Names, NonAsciiFolder,
                         ::testing::Values(FolderCase{"Latin1", "Jürgen/Flüge", "Flüge"},
                                           // Outside the Western ANSI code page.
                                           FolderCase{"CentralEuropean", "Łukasz/Loty ż", "Loty ż"},
                                           FolderCase{"Cjk", "飛行/記録", "記録"}),
                         [](const ::testing::TestParamInfo<FolderCase>& param) {
                             return param.param.label;
                         });

// 0xFC on its own is not valid UTF-8. The conversion must still return a non-empty path instead of
// throwing. Empty converts to empty both ways, and opening under a missing folder yields a false
// handle.
TEST(PathText, NoUtf8NeverThrowsAndAPathWithoutNameIsEmpty) {
    EXPECT_FALSE(pathFromUtf8("Fl\xFCge").empty());
    EXPECT_TRUE(pathFromUtf8("").empty());
    EXPECT_EQ(utf8FromPath(fs::path()), "");
    EXPECT_FALSE(openFile(pathFromUtf8("no such folder/none"), "rb"));
}

}  // namespace
}  // namespace vantor
