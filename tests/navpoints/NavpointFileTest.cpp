/*
 * Checks the text side of navpoints. parseNavpointLine turns one comma-separated line into a
 * Navpoint or rejects it. formatCoordinate, attributeLetters and formatNavpointLine turn a
 * navpoint back into text, and readNavpointFile and writeNavpointFile move a whole NavpointTable
 * through a file. The line table drives one parameterised test per row, and the file tests write
 * their inputs into a fresh temporary folder per test and then inspect the table. The same rules
 * recur throughout: coordinates count ten-thousandths of a minute up from the south pole and from
 * 180 degrees west, names and comments are cut to twelve characters, and number and altitude must
 * fit 16 bits.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "navpoints/NavpointFile.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;

// Forty-seven degrees thirty minutes in ten-thousandths of a minute is (47 × 60 + 30) × 10000 =
// 28,500,000. Adding 5000 for the half minute of 47:30.5 gives the table's 28505000.
constexpr std::uint32_t k47_30 = (47 * 60 + 30) * 10000;

// One row of the line table. Rows that expect rejection leave every navpoint field at zero or
// empty, and rejected() builds them that way.
struct LineCase {
    // Row label, used both as the gtest parameter name through the lambda that ends
    // INSTANTIATE_TEST_SUITE_P and as the printed value through PrintTo. It must therefore be
    // unique and made only of letters, digits and underscores.
    const char* name;
    std::string line;
    // Whether parseNavpointLine should return a value; the fields below are compared only when it
    // does.
    bool accepted;
    // Offsets from kEquator and kPrimeMeridian: north and east add, south and west subtract. For
    // example, 008:15.0000W is kPrimeMeridian − 4,950,000, because 8 × 60 + 15 = 495 minutes.
    std::uint32_t latitude = 0;
    std::uint32_t longitude = 0;
    // Metres after conversion. The rows fit feet × 0.3048 with the fraction dropped: 1500F gives
    // 457, −100 ft gives −30 and 107500F gives 32766. 107600F would give 32796 and is refused.
    int altitude = 0;
    int number = 0;
    // Attribute bits as parsed from the letter field, with T as 0x001 and A as 0x002. All ten
    // upper-case letters give 0x6FF, and lower-case letters add nothing.
    int attributes = 0;
    // Expected nameText(): cut to twelve characters, and a single blank when the field is empty.
    std::string navpointName;
    // Expected commentText(): commas inside it become blanks, it is cut to twelve characters, and
    // it stops at a carriage return or another control byte.
    std::string comment;
};

LineCase rejected(const char* name, std::string line) {
    return {name, std::move(line), false, 0, 0, 0, 0, 0, {}, {}};
}

// Lets gtest print a row by its label instead of dumping the struct's bytes when an assertion
// fails.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseLine, GivesTheNavpointOrRejects) {
    const LineCase& c = GetParam();
    const auto p = parseNavpointLine(c.line);
    // ASSERT, so that a wrong accept or reject ends the row before p is dereferenced.
    ASSERT_EQ(p.has_value(), c.accepted);
    if (!p) return;
    EXPECT_EQ(p->latitude, c.latitude);
    EXPECT_EQ(p->longitude, c.longitude);
    EXPECT_EQ(p->altitude, c.altitude);
    EXPECT_EQ(p->number, c.number);
    EXPECT_EQ(p->attributes, c.attributes);
    EXPECT_EQ(p->nameText(), c.navpointName);
    EXPECT_EQ(p->commentText(), c.comment);
}

// The first six fields padded so that the sixth comma lands at `at`.
std::string sixthCommaAt(std::size_t at) {
    // This prefix is 27 characters long, with its five commas at indexes 1, 10, 23, 25 and 26. The
    // Ns that follow therefore push the sixth comma to exactly index `at`.
    std::string head = "1,47:30.5N,008:15.0000E,0,,";
    // `at` must be at least 27 or the size_t subtraction wraps. With at = 99 the name is 72 Ns,
    // which the parser cuts to twelve; with at = 100 the whole line is refused.
    head += std::string(at - head.size(), 'N') + ",C";
    return head;
}

// Worked rows: 47:30:15N adds 15 seconds as 2500 units, and 47:30.1234S subtracts k47_30 + 1234.
// In "100     F" the F is the field's ninth character, past the eight looked at, so the value
// stays 100 metres. 065535 is the largest number accepted and 65536 is refused. A coordinate field
// of 43 characters is read, but one of 44 is refused. 90:00.0000S with 180:00.0000W is 0, 0, and
// 90N with 180E is twice kEquator and kPrimeMeridian.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseLine,
    ::testing::Values(
        LineCase{"Decimals", "12,47:30.5N,008:15.0000E,450M,TA,HILLTOP,GRASS STRIPS", true,
                 kEquator + 28505000, kPrimeMeridian + 4950000, 450, 12, 0x003, "HILLTOP",
                 "GRASS STRIPS"},
        LineCase{"Seconds", "3,47:30:15N,008:15.0000W,0,,A,B", true, kEquator + k47_30 + 2500,
                 kPrimeMeridian - 4950000, 0, 3, 0, "A", "B"},
        LineCase{"AllDecimals", "4,47:30.1234S,123:45.6789E,,,N,C\r", true,
                 kEquator - k47_30 - 1234, kPrimeMeridian + (123 * 60 + 45) * 10000 + 6789, 0, 4, 0,
                 "N", "C"},
        LineCase{"Feet", "1,00:00.0000S,000:00.0000E,1500F,,N,C", true, kEquator, kPrimeMeridian,
                 457, 1, 0, "N", "C"},
        LineCase{"FeetLowerCase", "1,00:00.0000S,000:00.0000E, -100 ft,,N,C", true, kEquator,
                 kPrimeMeridian, -30, 1, 0, "N", "C"},
        LineCase{"Metres", "1,00:00.0000S,000:00.0000E,1500M,,N,C", true, kEquator, kPrimeMeridian,
                 1500, 1, 0, "N", "C"},
        LineCase{"NoUnit", "1,00:00.0000S,000:00.0000E,1500,,N,C", true, kEquator, kPrimeMeridian,
                 1500, 1, 0, "N", "C"},
        LineCase{"Negative", "1,00:00.0000S,000:00.0000E,-20M,,N,C", true, kEquator, kPrimeMeridian,
                 -20, 1, 0, "N", "C"},
        LineCase{"FeetLetterPastEight", "1,00:00.0000S,000:00.0000E,100     F,,N,C", true, kEquator,
                 kPrimeMeridian, 100, 1, 0, "N", "C"},
        LineCase{"LowerCaseAttributesIgnored", "1,00:00.0000N,000:00.0000W,0,TAxr,N,C", true,
                 kEquator, kPrimeMeridian, 0, 1, 0x003, "N", "C"},
        LineCase{"EveryLetter", "1,00:00.0000N,000:00.0000W,0,TAMLSFHEWR,N,C", true, kEquator,
                 kPrimeMeridian, 0, 1, 0x6FF, "N", "C"},
        // Without its hemisphere a coordinate is no position.
        rejected("UnknownLatitudeHemisphere", "1,47:30.5X,008:15.0000E,0,,N,C"),
        rejected("UnknownLongitudeHemisphere", "1,47:30.5N,008:15.0000Q,0,,N,C"),
        rejected("LowerCaseHemisphere", "1,47:30.5n,008:15.0000E,0,,N,C"),
        rejected("NoHemisphere", "1,47:30.5,008:15.0000E,0,,N,C"),
        LineCase{"LatinOneNameAndComment",
                 "1,00:00.0000S,000:00.0000E,0,,Caf\xE9,\xE9t\xE9 \xE0 m\xE9\xEFr", true, kEquator,
                 kPrimeMeridian, 0, 1, 0, "Caf\xE9", "\xE9t\xE9 \xE0 m\xE9\xEFr"},
        // Number and altitude must fit the record's 16 bits: cut to them
        // they would reach the instrument as another number or height.
        LineCase{"LargestNumber", "065535,00:00.0000S,000:00.0000E,0,,N,C", true, kEquator,
                 kPrimeMeridian, 0, 65535, 0, "N", "C"},
        rejected("NumberPast16Bits", "65536,00:00.0000S,000:00.0000E,0,,N,C"),
        rejected("NumberFarPast16Bits", "70000,00:00.0000S,000:00.0000E,0,,N,C"),
        rejected("NumberOfManyDigits", "99999999999999999999,00:00.0000S,000:00.0000E,0,,N,C"),
        LineCase{"HighestAltitude", "1,00:00.0000S,000:00.0000E,32767M,,N,C", true, kEquator,
                 kPrimeMeridian, 32767, 1, 0, "N", "C"},
        LineCase{"LowestAltitude", "1,00:00.0000S,000:00.0000E,-32768M,,N,C", true, kEquator,
                 kPrimeMeridian, -32768, 1, 0, "N", "C"},
        LineCase{"HighestAltitudeInFeet", "1,00:00.0000S,000:00.0000E,107500F,,N,C", true, kEquator,
                 kPrimeMeridian, 32766, 1, 0, "N", "C"},
        rejected("AltitudeAbove16Bits", "1,00:00.0000S,000:00.0000E,32768M,,N,C"),
        rejected("AltitudeBelow16Bits", "1,00:00.0000S,000:00.0000E,-32769M,,N,C"),
        rejected("AltitudeFarAbove16Bits", "1,00:00.0000S,000:00.0000E,70000M,,N,C"),
        rejected("AltitudeInFeetAbove16Bits", "1,00:00.0000S,000:00.0000E,107600F,,N,C"),
        rejected("AltitudeOfManyDigits", "1,00:00.0000S,000:00.0000E,999999999999,,N,C"),
        LineCase{"EmptyNameAndComment", "1,00:00.0000S,000:00.0000E,0,,,\r", true, kEquator,
                 kPrimeMeridian, 0, 1, 0, " ", " "},
        // The comment runs to the line's end; its commas would shift the
        // instrument's fields and become blanks.
        LineCase{"LongNameAndCommentCut",
                 "1,00:00.0000S,000:00.0000E,0,,ABCDEFGHIJKLMN,a,b c,d,e,fgh", true, kEquator,
                 kPrimeMeridian, 0, 1, 0, "ABCDEFGHIJKL", "a b c d e fg"},
        LineCase{"CommentEndsAtAControlByte", "1,00:00.0000S,000:00.0000E,0,,N,AB\x14Z", true,
                 kEquator, kPrimeMeridian, 0, 1, 0, "N", "AB"},
        LineCase{"SixthCommaAt99", sixthCommaAt(99), true, kEquator + 28505000,
                 kPrimeMeridian + 4950000, 0, 1, 0, "NNNNNNNNNNNN", "C"},
        rejected("SixthCommaAt100", sixthCommaAt(100)),
        rejected("Blank", " 1,00:00.0000S,000:00.0000E,0,,N,C"),
        rejected("Letter", "A1,00:00.0000S,000:00.0000E,0,,N,C"),
        rejected("Comma", ",00:00.0000S,000:00.0000E,0,,N,C"), rejected("Empty", ""),
        rejected("FiveFields", "1,00:00.0000S,000:00.0000E,0,,N"),
        // Outside the format: a coordinate of 44 characters is refused, a
        // shorter field reads no further than its own end.
        rejected("CoordinateTooLong", "1,47:30.5" + std::string(36, '0') + "N,008:15E,0,,N,C"),
        LineCase{"CoordinateAt43", "1,47:30.5" + std::string(35, '0') + "N,008:15E,0,,N,C", true,
                 kEquator + 28505000, kPrimeMeridian + 4950000, 0, 1, 0, "N", "C"},
        LineCase{"ShortCoordinate", "1,47N,100E,0,,N,C", true, kEquator + 47 * kUnitsPerDegree,
                 kPrimeMeridian + 100 * kUnitsPerDegree, 0, 1, 0, "N", "C"},
        // Digits are not checked, but a position stays on the globe: what
        // lies past a pole or 180 degrees, or wraps below zero, is refused.
        LineCase{"NorthPoleAndDateLine", "1,90:00.0000N,180:00.0000E,0,,N,C", true, 2 * kEquator,
                 2 * kPrimeMeridian, 0, 1, 0, "N", "C"},
        LineCase{"SouthPoleAndDateLine", "1,90:00.0000S,180:00.0000W,0,,N,C", true, 0, 0, 0, 1, 0,
                 "N", "C"},
        rejected("PastTheNorthPole", "1,90:00.0001N,000:00.0000E,0,,N,C"),
        rejected("PastTheSouthPole", "1,95:00.0000S,000:00.0000E,0,,N,C"),
        rejected("PastTheDateLine", "1,00:00.0000N,180:00.0001W,0,,N,C"),
        rejected("WrapsBelowZero", "2,\xCA\x37:30:15N,008:15:30W,-20M,,N,C")),
    [](const ::testing::TestParamInfo<LineCase>& row) { return std::string(row.param.name); });

// Each value is formatted both ways: the file form has a colon and three longitude degree digits,
// and the instrument form drops the colon. The file form is then parsed back. Exactly kEquator is
// written as S and exactly kPrimeMeridian as W. In the test line, the axis not under test is held
// at 00:00.0000N or 000:00.0000E.
TEST(NavpointText, CoordinateFormsAndLetters) {
    struct Case {
        std::uint32_t value;
        bool latitude;
        const char* file;
        const char* instrument;
    } cases[] = {
        {kEquator + 28505000, true, "47:30.5000N", "4730.5000N"},
        {kEquator, true, "00:00.0000S", "0000.0000S"},
        {kEquator - k47_30 - 1234, true, "47:30.1234S", "4730.1234S"},
        {kPrimeMeridian + 4950000, false, "008:15.0000E", "00815.0000E"},
        {kPrimeMeridian, false, "000:00.0000W", "00000.0000W"},
        {kPrimeMeridian - (179 * 60 + 59) * 10000 - 9999, false, "179:59.9999W", "17959.9999W"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatCoordinate(c.value, c.latitude, CoordinateForm::File), c.file);
        EXPECT_EQ(formatCoordinate(c.value, c.latitude, CoordinateForm::Instrument), c.instrument);
        // What is written reads back to the same value.
        const std::string line = std::string("1,") + (c.latitude ? c.file : "00:00.0000N") + "," +
                                 (c.latitude ? "000:00.0000E" : c.file) + ",0,,N,C";
        const auto p = parseNavpointLine(line);
        ASSERT_TRUE(p);
        EXPECT_EQ(c.latitude ? p->latitude : p->longitude, c.value) << c.file;
    }
    // Letters follow bit order T, A, M, L, S, F, H, E for bits 0 to 7, so 0x0A5, with bits 0, 2, 5
    // and 7 set, gives TMFE. Bits 8 and up, including the 0x200 and 0x400 that the parser sets for
    // W and R, give no letter here, so 0x600 gives an empty string.
    EXPECT_EQ(attributeLetters(0x7FF), "TAMLSFHE");
    EXPECT_EQ(attributeLetters(0x0A5), "TMFE");
    EXPECT_EQ(attributeLetters(0x600), "");
}

// Shows the written layout. The name is padded with blanks to twelve characters, the altitude
// carries an M, and the attributes are written without W and R, so 0x603 gives TA. Each line ends
// in CR LF, and kEquator + k47_30 + 1250 prints as 47:30.1250N.
TEST(NavpointText, LineAsWritten) {
    Navpoint p;
    p.number = 12;
    p.latitude = kEquator + k47_30 + 1250;
    p.longitude = kPrimeMeridian + 4950000;
    p.altitude = 450;
    p.attributes = 0x603;
    p.setName("HILLTOP");
    p.setComment("GRASS STRIPS");
    EXPECT_EQ(formatNavpointLine(p),
              "12,47:30.1250N,008:15.0000E,450M,TA,HILLTOP     ,GRASS STRIPS\r\n");
}

class NavpointFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder per process id and test name, so that runs in parallel processes and
        // successive tests never share files. TearDown removes the folder.
        dir = fs::temp_directory_path() /
              ("vantor-navpoints-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        table = std::make_unique<NavpointTable>();
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string write(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        // Binary mode keeps every \r and \n exactly as the test spelled them, which the
        // line-ending tests rely on. The temporary stream is flushed and closed before the path is
        // returned.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    fs::path dir;
    std::unique_ptr<NavpointTable> table;
};

// Fills the table directly, writes it, and reads it back into a second table whose count of 99
// must be replaced, not added to.
TEST_F(NavpointFileTest, WrittenFileReadsBackPaddedWithoutWAndR) {
    const Navpoint points[] = {
        [] {
            Navpoint p;
            p.number = 1;
            p.latitude = kEquator + 28505000;
            p.longitude = kPrimeMeridian - 4950000;
            p.altitude = -20;
            p.attributes = 0x6FF;
            p.setName("A");
            p.setComment("x, y");
            return p;
        }(),
        [] {
            Navpoint p;
            p.number = 65535;
            p.latitude = kEquator;
            p.longitude = kPrimeMeridian + 1;
            p.altitude = 32767;
            p.attributes = 0x040;
            p.setName("TWELVE CHARS");
            p.setComment("COMMENT 12CH");
            return p;
        }(),
    };
    // count serves as the next free index and is then incremented, so the two points land in
    // entries 0 and 1.
    for (const auto& p : points) table->entries[static_cast<std::size_t>(table->count++)] = p;
    const std::string path = (dir / "out.dat").string();
    ASSERT_TRUE(writeNavpointFile(path, *table));

    NavpointTable back;
    back.count = 99;
    ASSERT_TRUE(readNavpointFile(path, back));
    ASSERT_EQ(back.count, 2);
    for (int i = 0; i < 2; ++i) {
        const Navpoint& want = points[i];
        const Navpoint& got = back.entries[static_cast<std::size_t>(i)];
        EXPECT_EQ(got.latitude, want.latitude);
        EXPECT_EQ(got.longitude, want.longitude);
        EXPECT_EQ(got.altitude, want.altitude);
        EXPECT_EQ(got.number, want.number);
        // The W and R bits of 0x6FF are not written as letters, so only the low byte comes back.
        EXPECT_EQ(got.attributes, want.attributes & 0x0FF);
    }
    // The writer padded the name to twelve characters and the reader keeps the blanks. The comment
    // "x, y" comes back with a blank where its comma was.
    EXPECT_EQ(back.entries[0].nameText(), "A           ");
    EXPECT_EQ(back.entries[0].commentText(), "x  y        ");  // a table holds no comma
    EXPECT_EQ(back.entries[1].nameText(), "TWELVE CHARS");
}

// Of the nine lines, the two empty ones and the one holding only blanks and a tab are passed over
// without being counted. Four lines are counted as skipped: "bad line"; the line whose sixth comma
// lies far past index 99 after 150 x's; the line with hemisphere X; and 300 blanks followed by x,
// which is not blank-only. The earlier count of 7 is replaced by 2.
TEST_F(NavpointFileTest, ReadsLinesOfEveryEndingAndCountsTheBadOnes) {
    const std::string good = "1,00:00.0000S,000:00.0000E,0,,FIRST,C";
    // Empty and blank lines are no navpoints but not worth a word either.
    const std::string path =
        write("mixed.txt", good + "\r\n" + "\n" + "\r\n" + " \t \r\n" + "bad line\n" + "2," +
                               std::string(150, 'x') + ",,,,,C" + "\n" +
                               "4,47:30.5X,008:15.0000E,0,,NOWHERE,C\n" + std::string(300, ' ') +
                               "x\n" + "3,00:00.0000S,000:00.0000E,0,,LAST,C");
    table->count = 7;
    const NavpointFileRead read = readNavpointFile(path, *table);
    ASSERT_TRUE(read);
    EXPECT_EQ(read.skipped, 4);
    ASSERT_EQ(table->count, 2);
    EXPECT_EQ(table->entries[0].nameText(), "FIRST");
    EXPECT_EQ(table->entries[0].commentText(), "C");  // the carriage return ends it
    EXPECT_EQ(table->entries[1].nameText(), "LAST");  // no line feed after the last line
}

// A navpoint whose number or altitude the record cannot hold is counted with
// the other lines that are no navpoints, not sent as another one.
TEST_F(NavpointFileTest, LinesPast16BitsAreSkippedAndCounted) {
    const std::string path = write("big.dat",
                                   "1,00:00.0000S,000:00.0000E,70000M,,HIGH,C\r\n"
                                   "70000,00:00.0000S,000:00.0000E,0,,NUMBER,C\r\n"
                                   "2,00:00.0000S,000:00.0000E,450M,,GOOD,C\r\n");
    // The altitude 70000M and the number 70000 both exceed 16 bits, so both lines are counted as
    // skipped and only GOOD is stored.
    const NavpointFileRead read = readNavpointFile(path, *table);
    ASSERT_TRUE(read);
    EXPECT_EQ(read.skipped, 2);
    ASSERT_EQ(table->count, 1);
    EXPECT_EQ(table->entries[0].nameText(), "GOOD");
    EXPECT_EQ(table->entries[0].altitude, 450);
}

TEST_F(NavpointFileTest, OverlongLineIsCutAndTheNextOneStillRead) {
    const std::string longLine =
        "1,00:00.0000S,000:00.0000E,0,,LONG,C" + std::string(1000, 'x') + "\n";
    const std::string path = write("long.txt", longLine + "2,00:00.0000S,000:00.0000E,0,,NEXT,C\n");
    ASSERT_TRUE(readNavpointFile(path, *table));
    ASSERT_EQ(table->count, 2);
    // The 1000 x's beyond the twelve-character comment are dropped. The reader then resumes at the
    // next real line instead of treating the rest of the long line as one.
    EXPECT_EQ(table->entries[0].commentText(), "Cxxxxxxxxxxx");
    EXPECT_EQ(table->entries[1].nameText(), "NEXT");
}

TEST_F(NavpointFileTest, TakesTheFirst6000Lines) {
    std::string text;
    // 6001 numbered lines. The table keeps the first 6000, so entry 5999 is P6000 and P6001 is
    // left out.
    for (int i = 1; i <= 6001; ++i) {
        text += std::to_string(i) + ",00:00.0000S,000:00.0000E,0,,P" + std::to_string(i) + ",C\n";
    }
    ASSERT_TRUE(readNavpointFile(write("big.dat", text), *table));
    EXPECT_EQ(table->count, 6000);
    EXPECT_EQ(table->entries[5999].nameText(), "P6000");
}

// A failed read must leave both count and contents untouched, while a successful read of a file
// with no navpoints must empty the table.
TEST_F(NavpointFileTest, FailuresLeaveTheTableOrReportTheWrite) {
    table->entries[0].setName("KEPT");
    table->count = 1;
    // The folder opens, but reads nothing.
    for (const fs::path& unreadable : {dir / "missing.dat", dir}) {
        EXPECT_FALSE(readNavpointFile(unreadable.string(), *table)) << unreadable;
        ASSERT_EQ(table->count, 1);
        EXPECT_EQ(table->entries[0].nameText(), "KEPT");
    }
    // A file without a single navpoint is read: the table is replaced, empty.
    const NavpointFileRead read = readNavpointFile(write("other.cup", "name,code\nx,y\n"), *table);
    ASSERT_TRUE(read);
    // "name,code" and "x,y" are both counted as skipped.
    EXPECT_EQ(read.skipped, 2);
    EXPECT_EQ(table->count, 0);

    // The parent folder does not exist, so the file cannot even be created.
    EXPECT_FALSE(writeNavpointFile((dir / "no-folder" / "out.dat").string(), *table));
    // Created, but the disk is full: no success to report.
    table->count = 1;
    // /dev/full opens normally but fails every write for lack of space. Only some systems have it,
    // hence the existence check.
    if (fs::exists("/dev/full")) {
        EXPECT_FALSE(writeNavpointFile("/dev/full", *table));
    }
}

}  // namespace
}  // namespace vantor
