// Flights and their files: stored whole, corrected by the pilot, found again.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogbookTestSupport.h"
#include "logbook/Database.h"
#include "logbook/Logbook.h"

namespace vantor {
namespace {

using namespace testing_support;

class LogbookFlightsTest : public TempDirTest {
protected:
    // Each test gets a fresh database in its own temp directory; the Created status proves it did
    // not reopen an existing one.
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_EQ(book.open((dir / "logbook.sqlite").string()).status, LogbookOpen::Created);
    }
    // Size and digest both come from n, so two calls with the same n give files with the same
    // digest; the duplicate tests rely on this, and file(1) has size 1001.
    LogbookFile file(int n, const std::string& path) {
        LogbookFile f;
        f.path = path;
        f.size = 1000 + n;
        f.modified = utc(2026, 7, 14, 18);
        f.sha256 = digest(n);
        f.recorder = "TVR A1B";
        f.verification = kVerificationPassed;
        return f;
    }
    Logbook book;
};

TEST_F(LogbookFlightsTest, FlightRoundTripsEveryField) {
    // A 125-minute flight, so flightSeconds() must come back as 7500.
    FlightEntry e = flightAt(2026, 7, 14, 10, 125, "ASK 21", "D-5555");
    e.date = "";  // taken from the takeoff
    e.takeoffPlace = "Oerlinghausen";
    e.landingPlace = "51.1234N 9.8765E";
    e.launch = LaunchMethod::SelfLaunch;
    e.launches = 3;
    e.secondPilot = "Jörg Öhler";
    e.asSecondPilot = true;
    e.trackKm = 312.25;
    e.maxAltitude = 2140;
    e.recorder = "TVR A1B";
    e.verification = kVerificationPassed;
    e.comment = "wave\nover the ridge";
    e.corrected = kFieldLaunch | kFieldComment;
    e.files = {file(1, "/logs/67ea1b01.igc"), file(2, "/logs/other.igc")};
    const auto id = book.addFlight(e);
    ASSERT_TRUE(id) << book.lastError();

    const auto got = book.flight(*id);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->id, *id);
    // With the date left empty, it is filled from the takeoff time's calendar day.
    EXPECT_EQ(got->date, "2026-07-14");
    EXPECT_EQ(got->takeoff, e.takeoff);
    EXPECT_EQ(got->landing, e.landing);
    EXPECT_EQ(got->flightSeconds(), 125 * 60);
    EXPECT_EQ(got->takeoffPlace, e.takeoffPlace);
    EXPECT_EQ(got->landingPlace, e.landingPlace);
    EXPECT_EQ(got->launch, LaunchMethod::SelfLaunch);
    EXPECT_EQ(got->launches, 3);
    EXPECT_EQ(got->gliderType, "ASK 21");
    EXPECT_EQ(got->registration, "D-5555");
    // This is the pilot name that flightAt sets, stored unchanged.
    EXPECT_EQ(got->pilot, "Anna Berg");
    EXPECT_EQ(got->secondPilot, "Jörg Öhler");
    EXPECT_TRUE(got->asSecondPilot);
    EXPECT_DOUBLE_EQ(got->trackKm, 312.25);
    EXPECT_EQ(got->maxAltitude, 2140);
    EXPECT_EQ(got->recorder, "TVR A1B");
    EXPECT_EQ(got->verification, kVerificationPassed);
    EXPECT_EQ(got->comment, "wave\nover the ridge");
    EXPECT_EQ(got->corrected, kFieldLaunch | kFieldComment);
    ASSERT_EQ(got->files.size(), 2u);
    EXPECT_EQ(got->files[0].path, "/logs/67ea1b01.igc");
    EXPECT_EQ(got->files[0].size, 1001);
    EXPECT_EQ(got->files[0].modified, utc(2026, 7, 14, 18));
    EXPECT_EQ(got->files[0].flightId, *id);
    EXPECT_EQ(got->files[1].sha256, digest(2));

    // A typed-in flight: a date, no times, no file.
    FlightEntry typed;
    typed.date = "2026-07-15";
    typed.launch = LaunchMethod::Winch;
    typed.launches = 5;
    const auto typedId = book.addFlight(typed);
    ASSERT_TRUE(typedId) << book.lastError();
    const auto t = book.flight(*typedId);
    ASSERT_TRUE(t);
    // Unset optionals such as takeoff and maxAltitude come back unset and not as zero, and a
    // flight without times has zero duration.
    EXPECT_FALSE(t->takeoff);
    EXPECT_FALSE(t->maxAltitude);
    EXPECT_EQ(t->flightSeconds(), 0);
    EXPECT_TRUE(t->files.empty());
}

TEST_F(LogbookFlightsTest, BadEntriesAreRefusedWithReason) {
    FlightEntry noDate;  // neither date nor takeoff
    FlightEntry badDate;
    // This is well-formed text but no real calendar day, so it must be refused.
    badDate.date = "2026-02-30";
    FlightEntry negative = flightAt(2026, 7, 14, 10, 60);
    negative.launches = -1;
    FlightEntry badDigest = flightAt(2026, 7, 14, 10, 60);
    badDigest.files = {file(1, "/a.igc")};
    badDigest.files[0].sha256 = "not a digest";
    // Each of the four faults is refused on its own with a non-empty reason, and none of them
    // leaves a row behind, as the zero count checks.
    for (const FlightEntry& e : {noDate, badDate, negative, badDigest}) {
        EXPECT_FALSE(book.addFlight(e));
        EXPECT_FALSE(book.lastError().empty());
    }
    EXPECT_EQ(book.countFlights({}), 0);
    FlightEntry missing = flightAt(2026, 7, 14, 10, 60);
    missing.id = 4711;
    // Updating, refreshing and removing an id that was never stored all fail; the last error, from
    // removeFlight, must name the id.
    EXPECT_FALSE(book.updateFlight(missing));
    EXPECT_FALSE(book.refreshFlight(missing));
    EXPECT_FALSE(book.removeFlight(4711));
    EXPECT_NE(book.lastError().find("4711"), std::string::npos);
}

// A flight is added whole: when one of its files cannot be (already known),
// neither the flight nor its other files stay.
TEST_F(LogbookFlightsTest, FlightWithKnownFileLeavesNothing) {
    FlightEntry first = flightAt(2026, 7, 14, 10, 60);
    first.files = {file(1, "/a.igc")};
    ASSERT_TRUE(book.addFlight(first));
    FlightEntry second = flightAt(2026, 7, 15, 10, 60);
    // The second file has digest(1), which the first flight already owns, so the whole second
    // flight is refused even though /b.igc is new.
    second.files = {file(2, "/b.igc"), file(1, "/a-copy.igc")};
    EXPECT_FALSE(book.addFlight(second));
    EXPECT_FALSE(book.lastError().empty());
    EXPECT_EQ(book.countFlights({}), 1);
    // digest(2) is not found, which shows that the new file added before the clash was not kept.
    EXPECT_FALSE(book.fileWithSha256(digest(2)));
}

TEST_F(LogbookFlightsTest, FilesFoundByDigestAndPathMovedAndRemovedWithTheirFlightOnly) {
    const fs::path igc = dir / "a.igc";
    writeBytes(igc, "AXXX\r\n");
    FlightEntry e = flightAt(2026, 7, 14, 10, 60);
    e.files = {file(1, igc.string())};
    const auto id = book.addFlight(e);
    ASSERT_TRUE(id);

    // Looking up the digest in upper case still finds the file, so digest matching ignores case;
    // the stored value stays lower case, as the check after the move shows.
    std::string upper = digest(1);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto byDigest = book.fileWithSha256(upper);
    ASSERT_TRUE(byDigest);
    EXPECT_EQ(byDigest->flightId, *id);
    EXPECT_EQ(byDigest->path, igc.string());
    EXPECT_FALSE(book.fileWithSha256(digest(9)));
    EXPECT_FALSE(book.fileAtPath("/nowhere.igc"));

    // Moved: found again at its new path, with its new size and time.
    LogbookFile moved = *byDigest;
    moved.path = "/moved/a.igc";
    moved.size = 77;
    moved.modified = 1234;
    // The file row is matched by its id, which is copied from byDigest, so path, size and time are
    // replaced in place; the digest stays and the old path no longer matches.
    ASSERT_TRUE(book.updateFile(moved)) << book.lastError();
    EXPECT_FALSE(book.fileAtPath(igc.string()));
    const auto atNew = book.fileAtPath("/moved/a.igc");
    ASSERT_TRUE(atNew);
    EXPECT_EQ(atNew->id, byDigest->id);
    EXPECT_EQ(atNew->size, 77);
    EXPECT_EQ(atNew->sha256, digest(1));

    // A path is kept byte for byte, whatever its characters; one too long
    // for any file system is refused, never cut.
    const std::string oddPath = "/logs/\x01\xFF\n\xC3.igc";
    ASSERT_TRUE(book.addFileToFlight(*id, file(4, oddPath))) << book.lastError();
    EXPECT_EQ(book.fileWithSha256(digest(4))->path, oddPath);
    // A 5000-character path and an empty path are both refused, not shortened.
    EXPECT_FALSE(book.addFileToFlight(*id, file(5, "/" + std::string(5000, 'a') + ".igc")));
    EXPECT_FALSE(book.addFileToFlight(*id, file(5, "")));
    moved.path = std::string(5000, 'a');
    // A failed update leaves the row where it was, still found at /moved/a.igc.
    EXPECT_FALSE(book.updateFile(moved));
    EXPECT_TRUE(book.fileAtPath("/moved/a.igc"));

    // Another recorder's file of the same flight; the same file twice is refused.
    ASSERT_TRUE(book.addFileToFlight(*id, file(2, "/b.igc"))) << book.lastError();
    // This uses the same digest under another path, so it is refused like the duplicate in the
    // whole-flight test.
    EXPECT_FALSE(book.addFileToFlight(*id, file(2, "/b-again.igc")));
    EXPECT_FALSE(book.addFileToFlight(*id + 100, file(3, "/c.igc")));  // no such flight
    // The add for a missing flight left no file row behind.
    EXPECT_FALSE(book.fileWithSha256(digest(3)));
    // The flight now holds the moved file, the odd-path file and /b.igc.
    EXPECT_EQ(book.flight(*id)->files.size(), 3u);

    ASSERT_TRUE(book.removeFlight(*id));
    EXPECT_FALSE(book.flight(*id));
    EXPECT_FALSE(book.fileWithSha256(digest(1)));
    EXPECT_FALSE(book.fileWithSha256(digest(2)));
    EXPECT_FALSE(book.fileWithSha256(digest(4)));
    // Removing the flight removes every one of its file rows, as the direct count on the files
    // table checks, but the IGC file on disk is untouched.
    EXPECT_EQ(book.database().queryInt64("SELECT count(*) FROM files"), 0);
    EXPECT_EQ(readBytes(igc), "AXXX\r\n");  // the file itself stays
}

TEST_F(LogbookFlightsTest, RefreshKeepsWhatThePilotCorrected) {
    FlightEntry detected = flightAt(2026, 7, 14, 10, 60, "LS4", "D-1234");
    detected.takeoffPlace = "51.0000N 9.0000E";
    detected.landingPlace = "51.0100N 9.0100E";
    detected.launch = LaunchMethod::Aerotow;
    detected.trackKm = 100;
    detected.files = {file(1, "/a.igc")};
    const auto id = book.addFlight(detected);
    ASSERT_TRUE(id);

    // The pilot's edit.
    FlightEntry edited = *book.flight(*id);
    edited.gliderType = "LS8";
    edited.takeoffPlace = "Hahnweide";
    edited.launch = LaunchMethod::Winch;
    edited.comment = "club championship";
    // The pilot moves the landing 600 s later and marks it corrected, so a refresh must not undo
    // it.
    edited.landing = *edited.landing + 600;
    edited.corrected =
        kFieldGliderType | kFieldTakeoffPlace | kFieldLaunch | kFieldComment | kFieldLanding;
    ASSERT_TRUE(book.updateFlight(edited)) << book.lastError();

    // The file read again, by a program that finds things a little better.
    FlightEntry again = flightAt(2026, 7, 14, 10, 65, "LS4", "D-9999");
    again.id = *id;
    again.takeoffPlace = "Somewhere";
    again.landingPlace = "Elsewhere";
    again.launch = LaunchMethod::SelfLaunch;
    again.trackKm = 120;
    again.maxAltitude = 1500;
    ASSERT_TRUE(book.refreshFlight(again)) << book.lastError();

    const auto got = book.flight(*id);
    ASSERT_TRUE(got);
    // Corrected: kept.
    EXPECT_EQ(got->gliderType, "LS8");
    EXPECT_EQ(got->takeoffPlace, "Hahnweide");
    EXPECT_EQ(got->launch, LaunchMethod::Winch);
    EXPECT_EQ(got->comment, "club championship");
    EXPECT_EQ(got->landing, edited.landing);
    EXPECT_EQ(got->corrected, edited.corrected);
    // Not corrected: the new reading.
    EXPECT_EQ(got->registration, "D-9999");
    EXPECT_EQ(got->landingPlace, "Elsewhere");
    EXPECT_DOUBLE_EQ(got->trackKm, 120);
    EXPECT_EQ(got->maxAltitude, 1500);
    // The files are the refresh's business no more than the edit's.
    ASSERT_EQ(got->files.size(), 1u);
    EXPECT_EQ(got->files[0].path, "/a.igc");
}

// A text longer than its field takes is refused, naming the field and its
// limit, and nothing is changed; one of the limit's length, in characters of
// any width, is kept whole.
TEST_F(LogbookFlightsTest, TooLongTextIsRefusedNotCut) {
    std::string longest;
    // The letters alternate between two-byte and three-byte UTF-8 characters, so a text exactly at
    // the limit in characters is far longer in bytes; storing it whole shows the limit counts
    // characters.
    for (std::size_t i = 0; i < kLogbookNameLimit; ++i) longest += i % 2 ? "Ö" : "€";
    FlightEntry e = flightAt(2026, 7, 14, 10, 60);
    e.pilot = longest;
    e.comment = std::string(kLogbookCommentLimit, 'c');
    const auto id = book.addFlight(e);
    ASSERT_TRUE(id) << book.lastError();
    EXPECT_EQ(book.flight(*id)->pilot, longest);
    EXPECT_EQ(book.flight(*id)->comment.size(), kLogbookCommentLimit);

    // A pointer to member lets one loop set each text field to a value one past its limit, with
    // the word the error message uses for that field.
    struct Case {
        std::string FlightEntry::*field;
        std::string text;
        const char* said;
    };
    const Case cases[] = {
        {&FlightEntry::pilot, longest + "x", "pilot"},
        {&FlightEntry::secondPilot, std::string(201, 'x'), "second pilot"},
        {&FlightEntry::gliderType, std::string(1000, 'x'), "glider type"},
        {&FlightEntry::registration, std::string(201, 'x'), "registration"},
        {&FlightEntry::takeoffPlace, std::string(201, 'x'), "takeoff place"},
        {&FlightEntry::landingPlace, std::string(201, 'x'), "landing place"},
        {&FlightEntry::comment, std::string(kLogbookCommentLimit + 1, 'c'), "comment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        FlightEntry bad = flightAt(2026, 7, 15, 10, 60);
        bad.*c.field = c.text;
        EXPECT_FALSE(book.addFlight(bad));
        // The reason must read "The <field> is" and contain the limit, which is the comment limit
        // for the comment and the name limit for every other field.
        EXPECT_NE(book.lastError().find(std::string("The ") + c.said + " is"), std::string::npos)
            << book.lastError();
        const std::string limit = std::to_string(
            c.field == &FlightEntry::comment ? kLogbookCommentLimit : kLogbookNameLimit);
        EXPECT_NE(book.lastError().find(limit), std::string::npos) << book.lastError();
        // The same too-long text is tried as an edit of the stored flight; checking the pilot
        // afterwards confirms the refused update changed nothing.
        FlightEntry edit = *book.flight(*id);
        edit.*c.field = c.text;
        EXPECT_FALSE(book.updateFlight(edit));
        EXPECT_EQ(book.flight(*id)->pilot, longest);
    }
    // None of the seven refused additions left a flight, so only the first one counts.
    EXPECT_EQ(book.countFlights({}), 1);
}

// Names from files are stripped of control characters and made UTF-8
// before they are stored.
TEST_F(LogbookFlightsTest, UntrustedTextIsCleaned) {
    FlightEntry e = flightAt(2026, 7, 14, 10, 60);
    e.pilot = "x\xC3\xB6";
    // ESC and BEL each become a space, while the printable "[2J" between them stays.
    e.gliderType = "LS4\x1b[2J\x07";
    e.comment = "line one\nline two\x01";
    // As the expectation shows, a stray Latin-1 byte becomes U+FFFD, valid UTF-8 is kept, a cut
    // two-byte remainder gives two U+FFFD, and the C1 control becomes a space.
    e.secondPilot = "J\xF6rg \xC3\xB6 \xE2\x82 \xC2\x9B";  // no UTF-8, UTF-8, cut, C1
    // The encoded surrogate is refused as UTF-8, and each of its three bytes becomes one U+FFFD.
    e.takeoffPlace = "\xED\xA0\x80x";                      // a lone surrogate: no UTF-8
    const auto id = book.addFlight(e);
    ASSERT_TRUE(id);
    const auto got = book.flight(*id);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->pilot, "xö");
    EXPECT_EQ(got->gliderType, "LS4 [2J ");
    EXPECT_EQ(got->comment, "line one\nline two ");
    EXPECT_EQ(got->secondPilot, "J\uFFFDrg ö \uFFFD\uFFFD  ");
    EXPECT_EQ(got->takeoffPlace, "\uFFFD\uFFFD\uFFFDx");
}

TEST_F(LogbookFlightsTest, BatchIsKeptOnlyWhenCommitted) {
    ASSERT_TRUE(book.begin());
    // A second begin inside an open batch fails and leaves the first batch open.
    EXPECT_FALSE(book.begin());  // one batch at a time
    ASSERT_TRUE(book.addFlight(flightAt(2026, 7, 14, 10, 60)));
    FlightEntry bad = flightAt(2026, 7, 15, 10, 60);
    // Two files of one flight sharing a digest make only this addition fail; the flights before
    // and after it stay in the batch until the rollback.
    bad.files = {file(1, "/a.igc"), file(1, "/b.igc")};
    EXPECT_FALSE(book.addFlight(bad));  // fails alone; the batch carries on
    ASSERT_TRUE(book.addFlight(flightAt(2026, 7, 16, 10, 60)));
    EXPECT_EQ(book.countFlights({}), 2);
    book.rollback();
    EXPECT_EQ(book.countFlights({}), 0);

    ASSERT_TRUE(book.begin());
    ASSERT_TRUE(book.addFlight(flightAt(2026, 7, 14, 10, 60)));
    ASSERT_TRUE(book.commit());
    // After a commit there is no open batch, so a second commit fails.
    EXPECT_FALSE(book.commit());
    EXPECT_EQ(book.countFlights({}), 1);
}

TEST_F(LogbookFlightsTest, AirfieldsReplacedWholeAndBounded) {
    // Each call replaces the whole list, so the second call's two airfields are all that remain.
    ASSERT_TRUE(book.setAirfields({{"Hahnweide", 48.63, 9.43}, {"Nowhere", 95, 0}}));
    ASSERT_TRUE(
        book.setAirfields({{std::string(500, 'A'), 51.93, 8.66}, {"Bielefeld", 51.96, 8.54}}));
    const auto fields = book.airfields();
    ASSERT_EQ(fields.size(), 2u);
    // Unlike flight texts, an over-long airfield name is shortened to 200 bytes and not refused.
    EXPECT_EQ(fields[0].name.size(), 200u);
    EXPECT_DOUBLE_EQ(fields[0].latitude, 51.93);
    EXPECT_EQ(fields[1].name, "Bielefeld");
}

// New airfields name the places of the flights already in the logbook too,
// where those are written as coordinates; the pilot's own places stay.
TEST_F(LogbookFlightsTest, AirfieldsNameThePlacesOfEarlierFlights) {
    FlightEntry near = flightAt(2026, 7, 14, 10, 60);
    // This takeoff lies within reach of the new airfield and is written as coordinates, so it gets
    // the airfield's name; the landing is too far away and stays as coordinates.
    near.takeoffPlace = "48.6310N 9.4290E";  // 100 m from the Hahnweide
    near.landingPlace = "52.0000N 9.0000E";  // nowhere near one
    FlightEntry typed = flightAt(2026, 7, 15, 10, 60);
    typed.takeoffPlace = "48.6310N 9.4290E";
    typed.landingPlace = "48.6300N 9.4300E";
    // Only the takeoff is marked corrected, so it stays as typed while the uncorrected landing
    // nearby is renamed.
    typed.corrected = kFieldTakeoffPlace;
    const auto a = book.addFlight(near);
    const auto b = book.addFlight(typed);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(book.setAirfields({{"Hahnweide", 48.63, 9.43}})) << book.lastError();
    EXPECT_EQ(book.flight(*a)->takeoffPlace, "Hahnweide");
    EXPECT_EQ(book.flight(*a)->landingPlace, "52.0000N 9.0000E");
    EXPECT_EQ(book.flight(*b)->takeoffPlace, "48.6310N 9.4290E");
    EXPECT_EQ(book.flight(*b)->landingPlace, "Hahnweide");
}

}  // namespace
}  // namespace vantor
