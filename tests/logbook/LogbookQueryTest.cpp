// Finding flights again: filter, sort, pages, totals, the same flight from
// another recorder.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LogbookTestSupport.h"
#include "logbook/Database.h"
#include "logbook/Logbook.h"

namespace vantor {
namespace {

using namespace testing_support;

// Each test gets a new logbook file in its own temporary directory. SetUp requires the status
// Created, so a file left over from elsewhere stops the test before it runs.
class LogbookQueryTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_EQ(book.open((dir / "logbook.sqlite").string()).status, LogbookOpen::Created);
    }
    // Stores one flight and returns its id. If storing fails, the test gets a non-fatal failure
    // with the logbook's error, and 0 is returned so the remaining checks can still run.
    std::int64_t add(FlightEntry e) {
        const auto id = book.addFlight(e);
        EXPECT_TRUE(id) << book.lastError();
        return id.value_or(0);
    }
    // Reduces a result to its ids in order, so a wrong order or a missing flight shows up as a
    // plain list of numbers.
    static std::vector<std::int64_t> ids(const std::vector<FlightEntry>& flights) {
        std::vector<std::int64_t> out;
        for (const auto& f : flights) out.push_back(f.id);
        return out;
    }
    Logbook book;
};

// Text searches the place, pilot, second pilot, recorder and comment fields, ignoring case. Year
// limits the result to that calendar year. The glider filter must equal a type or a registration.
// Filters given together must all hold.
TEST_F(LogbookQueryTest, FilterByTextYearAndGlider) {
    FlightEntry a = flightAt(2025, 6, 1, 10, 60, "LS4", "D-1234");
    a.comment = "100% thermal_day";
    FlightEntry b = flightAt(2026, 7, 14, 10, 60, "ASK 21", "D-5555");
    b.takeoffPlace = "Oerlinghausen";
    b.secondPilot = "Ben";
    FlightEntry c = flightAt(2026, 8, 2, 10, 60, "Discus", "");
    c.comment = "100 km triangle";
    c.recorder = "XCS 77";
    c.pilot = "Jörg Öhler";
    // Ids are taken in insertion order, a then b then c. The dates run the same way, so "newest
    // first" means c, b, a.
    const std::int64_t ia = add(a), ib = add(b), ic = add(c);

    struct Case {
        FlightFilter filter;
        std::vector<std::int64_t> expected;  // newest first
    };
    // An empty filter lists every flight. A search for the text "%" or "_" finds only a, whose
    // comment holds both characters. The injected text is matched as plain text, and the flights
    // table still answers the cases after it.
    const std::vector<Case> cases = {
        {{}, {ic, ib, ia}},
        {{"oerlinghausen", {}, ""}, {ib}},
        {{"BEN", {}, ""}, {ib}},
        {{"xcs", {}, ""}, {ic}},
        {{"100%", {}, ""}, {ia}},   // % is a character, not "anything"
        {{"l_day", {}, ""}, {ia}},  // as is _
        {{"0_d", {}, ""}, {}},
        {{"_", {}, ""}, {ia}},
        {{"%", {}, ""}, {ia}},
        {{"\\", {}, ""}, {}},
        {{"", 2026, ""}, {ic, ib}},
        {{"", 2025, ""}, {ia}},
        {{"", 2024, ""}, {}},
        {{"", {}, "ask 21"}, {ib}},  // type, any case
        {{"", {}, "d-1234"}, {ia}},  // registration, any case
        {{"", {}, "LS"}, {}},        // equal, not part of
        {{"100", 2026, ""}, {ic}},
        {{"", 2026, "discus"}, {ic}},
        {{"'; DROP TABLE flights; --", {}, ""}, {}},
        {{"öhler", {}, ""}, {ic}},  // any case beyond ASCII too
        {{"JÖRG ÖH", 2026, ""}, {ic}},
        {{"Ö_L", {}, ""}, {}},
    };
    // Each case checks both the listed flights and countFlights. The count must therefore apply
    // exactly the same filter as the list.
    for (const Case& k : cases) {
        SCOPED_TRACE("text '" + k.filter.text + "' year " +
                     std::to_string(k.filter.year.value_or(0)) + " glider '" + k.filter.glider +
                     "'");
        EXPECT_EQ(ids(book.flights(k.filter)), k.expected);
        EXPECT_EQ(book.countFlights(k.filter), static_cast<std::int64_t>(k.expected.size()));
    }
    // years() gives the distinct years newest first. gliders() merges types and registrations into
    // one sorted list, and c's empty registration is left out.
    EXPECT_EQ(book.countFlights({}), 3);
    EXPECT_EQ(book.years(), (std::vector<int>{2026, 2025}));
    EXPECT_EQ(book.gliders(),
              (std::vector<std::string>{"ASK 21", "D-1234", "D-5555", "Discus", "LS4"}));
}

TEST_F(LogbookQueryTest, SortByEveryColumnWithStablePages) {
    // Pairs of flights equal in most columns, so that the ties show.
    std::vector<FlightEntry> entries;
    // The flights vary by i%2, i%3 and i%4, so many share keys. For example, i=0 gives month 5,
    // day 1, hour 9, 30 minutes, "Duo Discus" with no registration. i=11 gives month 7, day 4,
    // hour 10, 60 minutes, "ls4" with "D-12".
    for (int i = 0; i < 12; ++i) {
        FlightEntry e = flightAt(2026, 5 + i % 3, 1 + i / 3, 9 + i % 2, 30 + 10 * (i % 4),
                                 i % 2 ? "ls4" : "Duo Discus", i % 3 ? "D-12" : "");
        e.takeoffPlace = i % 2 ? "alpha" : "Bravo";
        e.landingPlace = i % 4 ? "charlie" : "Delta";
        e.launch = i % 2 ? LaunchMethod::Winch : LaunchMethod::Aerotow;
        e.pilot = i % 3 ? "Zed" : "amy";
        e.secondPilot = i % 2 ? "" : "Bob";
        e.trackKm = 50.0 * (i % 5);
        // Only flights with i%3 non-zero get a maximum altitude, so the column holds both missing
        // and present values.
        if (i % 3) e.maxAltitude = 1000 + 100 * (i % 4);
        e.recorder = i % 2 ? "TVR 1" : "xcs 2";
        e.verification = i % 2 ? kVerificationPassed : kVerificationNotChecked;
        e.comment = i % 5 ? "nice" : "";
        // The last flight has no landing time, which exercises a missing value in the Landing and
        // FlightTime sort.
        if (i == 11) e.landing.reset();
        entries.push_back(e);
    }
    for (const auto& e : entries) add(e);
    // Date ascending is just a starting order. Every expected order below is built from this list
    // by a stable sort.
    const auto all = book.flights({}, {FlightColumn::Date, true});
    ASSERT_EQ(all.size(), entries.size());

    // The order a column promises, as text or number, any case; equal keys
    // by date, then by entry.
    auto textKey = [](std::string s) {
        // Lowercases byte by byte in ASCII only. This is enough here because all text in these
        // flights is ASCII.
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    struct Column {
        FlightColumn column;
        std::function<std::string(const FlightEntry&)> key;  // sorts as the column should
    };
    // Turns a number into a string that sorts like the number. Adding 1e6 and padding to 20
    // characters with three decimals makes 50 become "0000000001000050.000". Comparing such
    // strings character by character then matches comparing the numbers.
    auto num = [](double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%020.3f", v + 1e6);
        return std::string(buf);
    };
    // A missing value sorts before any present one because "0" is less than "1". Present values
    // compare through num.
    auto opt = [&](const std::optional<std::int64_t>& v) {
        return v ? "1" + num(static_cast<double>(*v)) : std::string("0");
    };
    const std::vector<Column> columns = {
        {FlightColumn::Date, [](const FlightEntry& e) { return e.date; }},
        {FlightColumn::Takeoff, [&](const FlightEntry& e) { return opt(e.takeoff); }},
        {FlightColumn::Landing, [&](const FlightEntry& e) { return opt(e.landing); }},
        {FlightColumn::FlightTime,
         [&](const FlightEntry& e) { return num(static_cast<double>(e.flightSeconds())); }},
        {FlightColumn::TakeoffPlace, [&](const FlightEntry& e) { return textKey(e.takeoffPlace); }},
        {FlightColumn::LandingPlace, [&](const FlightEntry& e) { return textKey(e.landingPlace); }},
        {FlightColumn::Launch,
         [](const FlightEntry& e) {
             // Aerotow sorts before winch because "a" is less than "w".
             return std::string(e.launch == LaunchMethod::Winch ? "w" : "a");
         }},
        {FlightColumn::GliderType, [&](const FlightEntry& e) { return textKey(e.gliderType); }},
        {FlightColumn::Registration, [&](const FlightEntry& e) { return textKey(e.registration); }},
        {FlightColumn::Pilot, [&](const FlightEntry& e) { return textKey(e.pilot); }},
        {FlightColumn::SecondPilot, [&](const FlightEntry& e) { return textKey(e.secondPilot); }},
        {FlightColumn::TrackKm, [&](const FlightEntry& e) { return num(e.trackKm); }},
        {FlightColumn::MaxAltitude,
         [&](const FlightEntry& e) {
             // A missing maximum altitude sorts before any present altitude, the same way opt
             // treats missing times.
             return e.maxAltitude ? "1" + num(*e.maxAltitude) : std::string("0");
         }},
        {FlightColumn::Recorder, [&](const FlightEntry& e) { return textKey(e.recorder); }},
        {FlightColumn::Verification, [](const FlightEntry& e) { return e.verification; }},
        {FlightColumn::Comment, [&](const FlightEntry& e) { return textKey(e.comment); }},
    };
    // Every column is checked in both directions.
    for (const Column& c : columns) {
        for (bool ascending : {true, false}) {
            SCOPED_TRACE("column " + std::to_string(static_cast<int>(c.column)) +
                         (ascending ? " ascending" : " descending"));
            std::vector<FlightEntry> expected = all;
            std::stable_sort(
                expected.begin(), expected.end(), [&](const FlightEntry& x, const FlightEntry& y) {
                    // Equal keys fall back to the date, then the takeoff time (for the Date column
                    // only), then the id. Without the id, equal rows could come back in any order
                    // and the pages below could repeat or skip flights.
                    auto kx = std::make_tuple(
                        c.key(x), x.date,
                        c.column == FlightColumn::Date ? x.takeoff.value_or(0) : 0, x.id);
                    auto ky = std::make_tuple(
                        c.key(y), y.date,
                        c.column == FlightColumn::Date ? y.takeoff.value_or(0) : 0, y.id);
                    // Descending reverses the whole tuple, so ties also go by later date and
                    // higher id first.
                    return ascending ? kx < ky : ky < kx;
                });
            const FlightSort sort{c.column, ascending};
            EXPECT_EQ(ids(book.flights({}, sort)), ids(expected));
            // Pages of five put together are the whole, each flight once.
            std::vector<std::int64_t> paged;
            // The pages start at offsets 0, 5 and 10, so the third page holds only the last two of
            // the 12 flights. Joined together they must match the full order exactly.
            for (std::int64_t offset = 0; offset < 15; offset += 5) {
                const auto page = ids(book.flights({}, sort, offset, 5));
                paged.insert(paged.end(), page.begin(), page.end());
            }
            EXPECT_EQ(paged, ids(expected));
        }
    }
}

TEST_F(LogbookQueryTest, TotalsOfEveryGroupAndUnderAFilter) {
    // "now" is 2026-07-20 at noon UTC. The 24-month window then begins on 2024-07-20, so the
    // flight called edge counts and the flight called old, one day earlier, does not.
    const std::int64_t now = utc(2026, 7, 20, 12);
    FlightEntry old = flightAt(2024, 7, 19, 10, 60, "LS4", "D-1234");   // a day too early
    FlightEntry edge = flightAt(2024, 7, 20, 10, 30, "LS4", "d 1234");  // counts
    FlightEntry p2 = flightAt(2026, 7, 14, 10, 120, "ASK 21", "D-5555");
    p2.asSecondPilot = true;
    // This entry has no times, so it adds five launches and no seconds. Each timed flight counts
    // as a single launch, which gives 4 + 5 = 9 launches in all.
    FlightEntry circuits;  // typed in: five winch launches, no times
    circuits.date = "2026-07-15";
    circuits.launches = 5;
    circuits.gliderType = "ask 21";
    FlightEntry august = flightAt(2026, 8, 1, 9, 45, "Discus", "");
    for (const auto& e : {old, edge, p2, circuits, august}) add(e);

    const LogbookTotals t = book.totals({}, now);
    auto row = [](const TotalsRow& r) {
        return std::make_tuple(r.group, r.flights, r.launches, r.flightSeconds);
    };
    using R = std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t>;
    EXPECT_EQ(row(t.all), R("", 5, 9, (60 + 30 + 120 + 45) * 60));
    // Pilot in command covers every flight except p2, the flight flown as second pilot.
    EXPECT_EQ(row(t.asPilotInCommand), R("", 4, 8, (60 + 30 + 45) * 60));
    EXPECT_EQ(row(t.asSecondPilot), R("", 1, 1, 120 * 60));
    // Leaving out old gives 4 flights, 8 launches and 30 + 120 + 45 minutes.
    EXPECT_EQ(row(t.last24Months), R("", 4, 8, (30 + 120 + 45) * 60));
    auto rows = [&](const std::vector<TotalsRow>& v) {
        std::vector<R> out;
        for (const auto& r : v) out.push_back(row(r));
        return out;
    };
    // Only years that have flights appear, oldest first. The year 2026 holds p2, the circuits and
    // august: 3 flights and 1 + 5 + 1 = 7 launches.
    EXPECT_EQ(rows(t.byYear),
              (std::vector<R>{{"2024", 2, 2, 90 * 60}, {"2026", 3, 7, (120 + 45) * 60}}));
    EXPECT_EQ(rows(t.byMonth), (std::vector<R>{{"2024-07", 2, 2, 90 * 60},
                                               {"2026-07", 2, 6, 120 * 60},
                                               {"2026-08", 1, 1, 45 * 60}}));
    // "ask 21" from the circuits entry joins "ASK 21", giving 2 flights and 6 launches. The Discus
    // has no registration, so it is absent from byRegistration.
    EXPECT_EQ(rows(t.byGliderType),
              (std::vector<R>{
                  {"ASK 21", 2, 6, 120 * 60}, {"Discus", 1, 1, 45 * 60}, {"LS4", 2, 2, 90 * 60}}));
    // "D-1234" and "d 1234" are one glider.
    EXPECT_EQ(rows(t.byRegistration),
              (std::vector<R>{{"D-1234", 2, 2, 90 * 60}, {"D-5555", 1, 1, 120 * 60}}));

    // Under a filter every group follows it.
    const LogbookTotals f = book.totals({"", 2026, ""}, now);
    // A year filter narrows every group, including second pilot and the 24-month window.
    EXPECT_EQ(row(f.all), R("", 3, 7, (120 + 45) * 60));
    EXPECT_EQ(row(f.asSecondPilot), R("", 1, 1, 120 * 60));
    EXPECT_EQ(row(f.last24Months), R("", 3, 7, (120 + 45) * 60));
    EXPECT_EQ(rows(f.byYear), (std::vector<R>{{"2026", 3, 7, (120 + 45) * 60}}));
    EXPECT_TRUE(rows(f.byRegistration) == (std::vector<R>{{"D-5555", 1, 1, 120 * 60}}));
    const LogbookTotals g = book.totals({"", {}, "d-1234"}, now);
    // Grouping by registration treats "D-1234" and "d 1234" as one glider. The glider filter,
    // however, needs an exact case-insensitive match, so only old matches here.
    EXPECT_EQ(row(g.all), R("", 1, 1, 60 * 60));  // equal, so "d 1234" is not it

    const LogbookTotals none = book.totals({"no such text", {}, ""}, now);
    // When no flight matches, the overall row is all zeros and the group lists are empty.
    EXPECT_EQ(row(none.all), R("", 0, 0, 0));
    EXPECT_TRUE(none.byYear.empty());
}

// One flight seen by two recorders is one entry; two flights that only look
// alike (one glider model, one day, no registration) stay two.
TEST_F(LogbookQueryTest, SameFlightSeenByAnotherRecorder) {
    // A named airfield with coordinates lets a place given by name be compared with a place given
    // as a position.
    ASSERT_TRUE(book.setAirfields({{"Wasserkuppe", 50.4989, 9.9533}}));
    // A flight from and back to a place, the pilot named or not.
    auto at = [](int day, int hour, int minutes, const std::string& type, const std::string& reg,
                 const std::string& place, const std::string& pilot = "Anna Berg") {
        // Each entry takes off and lands at the same place, flown by "Anna Berg" unless a pilot is
        // named.
        FlightEntry e = flightAt(2026, 7, day, hour, minutes, type, reg);
        e.takeoffPlace = e.landingPlace = place;
        e.pilot = pilot;
        return e;
    };
    const std::string hahnweide = "48.6300N 9.4300E";
    const std::string alps = "46.0100N 7.7500E";  // 300 km from the Hahnweide
    const std::int64_t withReg = add(at(14, 10, 120, "LS4", "D-1234", hahnweide));
    const std::int64_t typeOnly = add(at(15, 10, 120, "Duo Discus", "", hahnweide));
    const std::int64_t paraglider = add(at(16, 10, 180, "Mentor 7", "", alps, "Jan Wolf"));
    const std::int64_t named = add(at(17, 10, 120, "ASW 20", "", "Wasserkuppe"));
    FlightEntry typed;  // no times: never the same flight as a log
    typed.date = "2026-07-16";
    typed.registration = "D-1234";
    add(typed);

    struct Case {
        const char* what;
        FlightEntry entry;
        std::optional<std::int64_t> expected;
    };
    // Moves both takeoff and landing by the given minutes. The entry must have both times, because
    // each is dereferenced.
    auto shifted = [](FlightEntry e, int minutes) {
        *e.takeoff += minutes * 60;
        *e.landing += minutes * 60;
        return e;
    };
    FlightEntry noTimes = at(14, 10, 120, "LS4", "D-1234", hahnweide);
    noTimes.landing.reset();
    // The takeoff is an hour later and at another place, while the landing is unchanged.
    FlightEntry lateStart = at(14, 10, 120, "LS4", "D-1234", hahnweide);  // switched on aloft
    *lateStart.takeoff += 3600;
    lateStart.takeoffPlace = "48.9000N 9.9000E";
    // The stored LS4 flight runs 120 minutes. Shifting a copy by 119 minutes leaves one minute of
    // overlap and no match, and shifting by 120 makes the two only touch. A 1-minute shift with a
    // 0.001° different place still matches.
    const std::vector<Case> cases = {
        {"same", at(14, 10, 120, "LS4", "D-1234", hahnweide), withReg},
        {"registration spelled otherwise",
         shifted(at(14, 10, 120, "ls-4", "d 12-34", "48.6310N 9.4290E"), 1), withReg},
        {"recorder switched on in the air: the landing agrees", lateStart, withReg},
        {"overlapping at the end only",
         shifted(at(14, 10, 120, "LS4", "D1234", hahnweide), 119),
         {}},
        {"touching only", shifted(at(14, 10, 120, "LS4", "D-1234", hahnweide), 120), {}},
        {"another registration", at(14, 10, 120, "LS4", "D-4321", hahnweide), {}},
        {"one registration missing", at(14, 10, 120, "LS4", "", hahnweide), {}},
        {"type where neither has a registration", at(15, 10, 120, "duo discus", "", hahnweide),
         typeOnly},
        {"the pilot's name in another case",
         at(15, 10, 120, "Duo Discus", "", hahnweide, "ANNA BERG"), typeOnly},
        {"one file names no pilot", at(15, 10, 120, "Duo Discus", "", hahnweide, ""), typeOnly},
        {"another pilot", at(15, 10, 120, "Duo Discus", "", hahnweide, "Jan Wolf"), {}},
        {"another type", at(15, 11, 30, "Nimbus", "", hahnweide), {}},
        {"no glider at all", at(15, 11, 30, "", "", hahnweide), {}},
        {"no landing", noTimes, {}},
        {"one paraglider model, one day, 300 km apart",
         at(16, 10, 180, "Mentor 7", "", hahnweide, "Jan Wolf"),
         {}},
        {"one paraglider model, one day, no pilots, 300 km apart",
         at(16, 10, 180, "Mentor 7", "", hahnweide, ""),
         {}},
        {"the same paraglider flight", shifted(at(16, 10, 180, "Mentor 7", "", alps, ""), 2),
         paraglider},
        {"no place known at all", at(15, 10, 120, "Duo Discus", "", ""), {}},
        {"the airfield's name and a fix beside it",
         at(17, 10, 120, "ASW 20", "", "50.5000N 9.9500E"), named},
        {"the airfield's name and a fix far from it",
         at(17, 10, 120, "ASW 20", "", "51.5000N 9.9500E"),
         {}},
    };
    // expected holds the stored flight's id, or nothing when the entry must not be taken for an
    // existing flight.
    for (const Case& c : cases) {
        EXPECT_EQ(book.sameFlight(c.entry), c.expected) << c.what;
    }
    // A flight is not its own double.
    FlightEntry self = *book.flight(withReg);
    // An entry read back from the logbook carries its own id and must not be matched with itself.
    EXPECT_FALSE(book.sameFlight(self));
}

// Finding a second recorder's flight looks at the flights of its days only:
// as little work in a logbook of 10,000 flights as in one of ten.
TEST_F(LogbookQueryTest, SameFlightLookupDoesNotGrowWithTheLogbook) {
    std::vector<long> lookups;
    // Stores the given number of flights, spread evenly over 3650 days from 2000. It then counts
    // the SQLite VM steps that one sameFlight lookup takes.
    auto stepsOfLookup = [this, &lookups](int flights) {
        // One transaction around all inserts keeps 10,000 inserts fast.
        ASSERT_TRUE(book.begin());
        for (int i = 0; i < flights; ++i) {
            FlightEntry e = flightAt(2000, 1, 1, 10, 180);
            *e.takeoff += static_cast<std::int64_t>(i) * 86400 * 3650 / flights;
            *e.landing += static_cast<std::int64_t>(i) * 86400 * 3650 / flights;
            e.date.clear();
            e.takeoffPlace = e.landingPlace = "48.6300N 9.4300E";
            ASSERT_TRUE(book.addFlight(e));
        }
        ASSERT_TRUE(book.commit());
        // A flight in 2024 lies after every stored flight, which end around 2010, so no lookup may
        // find a match.
        FlightEntry recent = flightAt(2024, 7, 14, 10, 180);
        recent.takeoffPlace = recent.landingPlace = "48.6300N 9.4300E";
        long steps = 0;
        // A period of 1 runs the callback on every VM instruction. Returning 0 lets the query
        // continue.
        sqlite3_progress_handler(
            book.database().handle(), 1,
            [](void* count) {
                ++*static_cast<long*>(count);
                return 0;
            },
            &steps);
        EXPECT_FALSE(book.sameFlight(recent));
        // The handler is removed before steps, a local of this lambda, goes out of scope.
        sqlite3_progress_handler(book.database().handle(), 0, nullptr, nullptr);
        lookups.push_back(steps);
    };
    stepsOfLookup(10);
    // The table is emptied so the second run counts only its own 10,000 flights.
    ASSERT_TRUE(book.database().exec("DELETE FROM flights"));
    stepsOfLookup(10000);
    ASSERT_EQ(lookups.size(), 2u);
    // A thousand times more flights may at most double the step count, plus 100 steps of slack. A
    // lookup that scans the whole table would break this limit.
    EXPECT_LT(lookups[1], 2 * lookups[0] + 100) << lookups[0] << " and " << lookups[1];
}

}  // namespace
}  // namespace vantor
