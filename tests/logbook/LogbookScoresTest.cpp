// Contest scores in the logbook: due until scored, due again when what they
// depend on changes, never stored over such a change, added up by season.

#include <gtest/gtest.h>

#include <string>

#include "LogbookTestSupport.h"
#include "logbook/Logbook.h"

namespace vantor {
namespace {

using namespace testing_support;

class LogbookScoresTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_EQ(book.open((dir / "logbook.sqlite").string()).status, LogbookOpen::Created);
    }
    // A flight with a log behind it.
    std::int64_t logged(int n, int year, int month, int day, const std::string& type,
                        const std::string& registration) {
        FlightEntry e = flightAt(year, month, day, 10, 180, type, registration);
        LogbookFile f;
        f.path = "/logs/" + std::to_string(n) + ".igc";
        f.sha256 = digest(n);
        e.files = {f};
        const auto id = book.addFlight(e);
        EXPECT_TRUE(id) << book.lastError();
        return id.value_or(0);
    }
    std::vector<std::int64_t> dueIds() {
        std::vector<std::int64_t> ids;
        for (const ScoreTask& t : book.dueScores(100)) ids.push_back(t.id);
        return ids;
    }
    Logbook book;
};

TEST_F(LogbookScoresTest, DueUntilScoredAndAgainWhenTheirInputsChange) {
    const std::int64_t a = logged(1, 2026, 7, 14, "LS 4", "D-1234");
    const std::int64_t b = logged(2, 2026, 7, 15, "LS 4", "D 1234");
    const std::int64_t other = logged(3, 2026, 7, 16, "ASK 21", "D-5555");
    FlightEntry typedIn = flightAt(2026, 7, 17, 10, 60, "ASK 21", "D-5555");
    const auto typed = book.addFlight(typedIn);
    ASSERT_TRUE(typed);
    EXPECT_EQ(dueIds(), (std::vector<std::int64_t>{other, b, a}));  // newest first, no log no score

    auto tasks = book.dueScores(10);
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks[2].path, "/logs/1.igc");
    EXPECT_EQ(tasks[2].index, Logbook::kDefaultContestIndex);
    for (const ScoreTask& t : tasks)
        ASSERT_TRUE(book.setScores(t, 300.5, 280.25)) << book.lastError();
    EXPECT_TRUE(dueIds().empty());
    EXPECT_EQ(book.flight(a)->olcPlusPoints, 300.5);
    EXPECT_EQ(book.flight(a)->weglideFreePoints, 280.25);
    EXPECT_EQ(book.flight(a)->scoredIndex, 100);

    // The glider's index: both spellings of its registration, not the other glider.
    EXPECT_FALSE(book.setContestIndex("LS 4", "D-1234", 20));
    ASSERT_TRUE(book.setContestIndex("LS 4", "d1234", 104)) << book.lastError();
    EXPECT_EQ(book.contestIndex("", "D 1234"), 104);
    EXPECT_FALSE(book.contestIndex("ASK 21", "D-5555"));
    EXPECT_EQ(dueIds(), (std::vector<std::int64_t>{b, a}));
    for (const ScoreTask& t : book.dueScores(10)) EXPECT_EQ(t.index, 104);

    // The pilot moves the release of another flight while it is being scored:
    // the result computed meanwhile is not kept, the flight stays due.
    FlightEntry e = *book.flight(other);
    e.scoringStart = *e.takeoff + 600;
    ASSERT_TRUE(book.updateFlight(e)) << book.lastError();
    const ScoreTask before = book.dueScores(1).front();
    EXPECT_EQ(before.scoringStart, *e.takeoff + 600);
    e.scoringStart = *e.takeoff + 660;
    ASSERT_TRUE(book.updateFlight(e));
    EXPECT_FALSE(book.setScores(before, 1, 1));
    EXPECT_EQ(book.flight(other)->olcPlusPoints, 300.5);  // the old score, until rescored
    // An edit that leaves the window and the glider as they were changes nothing.
    const ScoreTask now = book.dueScores(1).front();
    ASSERT_EQ(now.id, other);
    ASSERT_TRUE(book.setScores(now, 310, std::nullopt));
    e = *book.flight(other);
    e.comment = "nice day";
    ASSERT_TRUE(book.updateFlight(e));
    EXPECT_EQ(book.flight(other)->olcPlusPoints, 310);
    EXPECT_FALSE(book.flight(other)->weglideFreePoints);
    EXPECT_EQ(dueIds(), (std::vector<std::int64_t>{b, a}));

    // A re-read keeps the pilot's window and scores again; a log for the
    // typed-in flight makes it scorable.
    FlightEntry detected = flightAt(2026, 7, 16, 10, 180, "ASK 21", "D-5555");
    detected.id = other;
    ASSERT_TRUE(book.refreshFlight(detected));
    EXPECT_EQ(book.flight(other)->scoringStart, *e.takeoff + 660);
    LogbookFile f;
    f.path = "/logs/typed.igc";
    f.sha256 = digest(9);
    ASSERT_TRUE(book.addFileToFlight(*typed, f));
    EXPECT_EQ(dueIds(), (std::vector<std::int64_t>{*typed, other, b, a}));
    // A log that cannot be scored is not handed out again.
    const ScoreTask t = book.dueScores(1).front();
    ASSERT_TRUE(book.setScores(t, std::nullopt, std::nullopt, false));
    EXPECT_EQ(dueIds(), (std::vector<std::int64_t>{other, b, a}));

    // What the table reads back: the asked flights in their order, a
    // removed one left out.
    ASSERT_TRUE(book.removeFlight(b));
    const auto scores = book.scoresOf({other, b, *typed, a});
    ASSERT_EQ(scores.size(), 3u) << book.lastError();
    EXPECT_EQ(scores[0].id, other);
    EXPECT_EQ(scores[0].olcPlus, 310);
    EXPECT_FALSE(scores[0].weglideFree);
    EXPECT_EQ(scores[1].id, *typed);
    EXPECT_FALSE(scores[1].olcPlus);
    EXPECT_EQ(scores[2].id, a);
    EXPECT_EQ(scores[2].weglideFree, 280.25);
    EXPECT_EQ(scores[2].index, 100);
}

TEST_F(LogbookScoresTest, SeasonsAddTheBestSixFlightsAndSortByPoints) {
    // Eight flights in 2025 worth 10..80, two in 2026; WeGlide the other way round.
    for (int n = 1; n <= 10; ++n) logged(n, n <= 8 ? 2025 : 2026, 6, n, "LS 4", "D-1234");
    for (const ScoreTask& t : book.dueScores(100)) {
        const double p = static_cast<double>(t.id) * 10;
        ASSERT_TRUE(book.setScores(t, p, 200 - p));
    }
    const LogbookTotals totals = book.totals({}, utc(2026, 12, 1));
    ASSERT_EQ(totals.seasons.size(), 2u);
    EXPECT_EQ(totals.seasons[0].year, 2025);
    EXPECT_DOUBLE_EQ(totals.seasons[0].olcPlus, 30 + 40 + 50 + 60 + 70 + 80);
    EXPECT_EQ(totals.seasons[0].olcPlusFlights, 6);
    EXPECT_DOUBLE_EQ(totals.seasons[0].weglideFree, 190 + 180 + 170 + 160 + 150 + 140);
    EXPECT_EQ(totals.seasons[1].year, 2026);
    EXPECT_DOUBLE_EQ(totals.seasons[1].olcPlus, 90 + 100);
    EXPECT_EQ(totals.seasons[1].olcPlusFlights, 2);
    // Under a filter, the filtered flights' best.
    FlightFilter june3;
    june3.text = "D-1234";
    june3.year = 2026;
    EXPECT_DOUBLE_EQ(book.totals(june3, utc(2026, 12, 1)).seasons.at(0).olcPlus, 190);

    const auto best = book.flights({}, FlightSort{FlightColumn::OlcPlus, false}, 0, 2);
    ASSERT_EQ(best.size(), 2u);
    EXPECT_EQ(best[0].olcPlusPoints, 100);
    EXPECT_EQ(best[1].olcPlusPoints, 90);
}

}  // namespace
}  // namespace vantor
