// The CSV export, byte for byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogbookTestSupport.h"
#include "logbook/LogbookCsv.h"

namespace vantor {
namespace {

using namespace testing_support;

class LogbookCsvTest : public TempDirTest {
protected:
    // Two entries that between them exercise every column: the first is a recorded flight with
    // every field set, and the second is typed in with only a date and launch data, so most of its
    // cells come out empty.
    static std::vector<FlightEntry> flights() {
        FlightEntry a;
        a.id = 1;
        a.date = "2026-07-14";
        // The 11 extra seconds make takeoff 10:02:11Z; to the 12:35:00Z landing that is 9169 s,
        // and flight_time shows 2:32, so the minutes are cut and not rounded.
        a.takeoff = utc(2026, 7, 14, 10, 2) + 11;
        a.landing = utc(2026, 7, 14, 12, 35);
        a.launch = LaunchMethod::Aerotow;
        a.gliderType = "Duo \"Discus\"";
        a.registration = "D-1234";
        a.pilot = "Müller, Hans";
        // A text starting with "=" gets a leading apostrophe in its cell, and the cell is quoted
        // because of its own quotes, which are doubled.
        a.secondPilot = "=HYPERLINK(\"x\")";
        a.asSecondPilot = true;
        a.takeoffPlace = "Hahnweide";
        a.landingPlace = "+49 field";
        // It is written with one decimal as 312.3, while the contest points below keep two
        // decimals as 278.69.
        a.trackKm = 312.26;
        a.maxAltitude = 2140;
        a.recorder = "TVR A1B";
        a.verification = kVerificationPassed;
        a.comment = "line one\nline two";
        LogbookFile f1;
        f1.path = "/logs/a.igc";
        f1.sha256 = digest(1);
        LogbookFile f2;
        f2.path = "/logs/b,c.igc";
        f2.sha256 = digest(2);
        a.files = {f1, f2};
        a.olcPlusPoints = 278.69;
        a.scoredIndex = 110;

        FlightEntry b;  // typed in
        b.id = 2;
        b.date = "2026-07-15";
        b.launch = LaunchMethod::Winch;
        b.launches = 5;
        b.pilot = "\tTab";
        b.maxAltitude = -12;  // a number of ours, never taken for a formula
        // A leading carriage return is both prefixed with an apostrophe and quoted, because the
        // cell holds a line break.
        b.recorder = "\rX";
        b.comment = "@SUM(A1)";
        return {a, b};
    }
};

TEST_F(LogbookCsvTest, BytesWithQuotesCommasLineBreaksUtf8AndFormulaCells) {
    const std::string expected =
        "id,date,takeoff,landing,flight_time,flight_seconds,launch,launches,glider_type,"
        "registration,pilot,second_pilot,role,takeoff_place,landing_place,track_km,"
        "max_altitude,recorder,verification,comment,files,sha256,olc_plus,weglide_free,"
        "contest_index\r\n"
        "1,2026-07-14,2026-07-14T10:02:11Z,2026-07-14T12:35:00Z,2:32,9169,aerotow,1,"
        "\"Duo \"\"Discus\"\"\",D-1234,\"Müller, Hans\",\"'=HYPERLINK(\"\"x\"\")\",second,"
        "Hahnweide,'+49 field,312.3,2140,TVR A1B,passed,\"line one\nline two\","
        "\"/logs/a.igc; /logs/b,c.igc\"," +
        digest(1) + "; " + digest(2) +
        ",278.69,,110\r\n"
        "2,2026-07-15,,,,,winch,5,,,'\tTab,,pic,,,0.0,-12,\"'\rX\",,'@SUM(A1),,,,,\r\n";
    EXPECT_EQ(logbookCsv(flights()), expected);
    // The header names 25 columns, and every data row in the expected text has the same count.
    EXPECT_EQ(logbookCsvColumns().size(), 25u);
    // An empty list still yields the header line with its CRLF.
    EXPECT_EQ(logbookCsv({}), expected.substr(0, expected.find("\r\n") + 2));
}

TEST_F(LogbookCsvTest, WrittenWholeOrNotAtAll) {
    const fs::path file = dir / "logbook.csv";
    std::string error;
    // The file's bytes must equal the in-memory export exactly.
    ASSERT_TRUE(writeLogbookCsv(file.string(), flights(), error)) << error;
    EXPECT_EQ(readBytes(file), logbookCsv(flights()));

    // The parent directory does not exist, so the write fails; the error must name the path, and
    // no partial file may be left.
    const fs::path nowhere = dir / "missing" / "logbook.csv";
    EXPECT_FALSE(writeLogbookCsv(nowhere.string(), flights(), error));
    EXPECT_NE(error.find(nowhere.string()), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(nowhere));
}

}  // namespace
}  // namespace vantor
