/*
 * Drives the logbook window against a real SQLite logbook in a temporary directory. The fixture's
 * own Logbook seeds flights, then open() builds a LogbookWindow on a second Logbook of the same
 * file together with RecordingPrompts. The prompts return queued answers in place of the user's
 * and record every message and file choice for checking. Tests work the widgets the window
 * exposes, then compare the table model, the totals, the files written and the store's contents.
 * Background imports and scoring are awaited by pumping the event loop against a deadline. The
 * free tests check page totals, the owner's function columns and the text a printed page draws.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "RecordingPrompts.h"
#include "flight/FlightWindow.h"
#include "link/LinkOwner.h"
#include "logbook/Logbook.h"
#include "logbook/LogbookCsv.h"
#include "logbook/LogbookEntryDialog.h"
#include "logbook/LogbookPdf.h"
#include "logbook/LogbookTableModel.h"
#include "logbook/LogbookWindow.h"
#include "navpoints/Airfields.h"

namespace vantor::test {
namespace {

namespace fs = std::filesystem;

// utcSecondsOf returns an optional that is dereferenced unchecked, so callers pass only dates and
// times it can read.
std::int64_t at(const char* date, const char* time) {
    return *utcSecondsOf(QString::fromLatin1(date), QString::fromLatin1(time));
}

// Unlike flightAt this also fills the date and a winch launch; 210 minutes puts the landing 12600
// seconds after takeoff.
FlightEntry flight(const char* date, const char* takeoff, int minutes, const char* type,
                   const char* registration, const char* pilot) {
    FlightEntry e;
    e.date = date;
    e.takeoff = at(date, takeoff);
    e.landing = *e.takeoff + minutes * 60;
    e.gliderType = type;
    e.registration = registration;
    e.pilot = pilot;
    e.launch = LaunchMethod::Winch;
    return e;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LogbookWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The fixture's store and the window's own Logbook open this same file, so flights added
        // through the store show in the window once it opens or refreshes.
        path = (fs::path(dir.path().toStdString()) / "logbook.sqlite").string();
        ASSERT_TRUE(store.open(path).usable());
    }
    // The window and its Logbook go before the temporary directory holding the file is removed.
    void TearDown() override { window.reset(); }

    // The pilot's few flights of three seasons.
    void fillFew() {
        // Together: 30 + 210 + 10 + 120 = 370 minutes (6:10) and 1 + 1 + 1 + 2 = 5 launches, the
        // unfiltered totals the tests expect.
        auto a = flight("2024-05-01", "10:00", 30, "ASK 21", "D-1234", "Anna Berg");
        a.comment = "circuits";
        auto b = flight("2025-06-10", "12:00", 210, "LS4", "D-5678", "Anna Berg");
        b.takeoffPlace = "Musterfeld";
        b.launch = LaunchMethod::Aerotow;
        auto c = flight("2025-07-20", "09:00", 10, "ASK 21", "D-1234", "Carl Dorn");
        // The only flight flown as second pilot, so in command counts 3 flights, 4 launches and 30
        // + 210 + 120 = 360 minutes.
        c.secondPilot = "Anna Berg";
        c.asSecondPilot = true;
        auto d = flight("2026-03-02", "11:00", 120, "Discus", "D-9999", "Anna Berg");
        d.comment = "=1+1";
        d.launches = 2;
        for (const auto& e : {a, b, c, d}) ASSERT_TRUE(store.addFlight(e).has_value());
    }

    LogbookWindow& open() {
        auto own = std::make_unique<Logbook>();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions
        // returning void.
        EXPECT_TRUE(own->open(path).usable());
        window = std::make_unique<LogbookWindow>(std::move(own), prompts);
        window->show();
        return *window;
    }

    std::vector<std::string> shownDates() {
        std::vector<std::string> dates;
        auto& model = window->model();
        while (model.canFetchMore({})) model.fetchMore({});
        for (int r = 0; r < model.rowCount(); ++r) dates.push_back(model.entry(r)->date);
        return dates;
    }

    // The entry dialog the window has open.
    LogbookEntryDialog* entryDialog() {
        // Only a visible dialog counts, so one that was closed but still exists as a child is not
        // returned.
        for (auto* d : window->findChildren<LogbookEntryDialog*>()) {
            if (d->isVisible()) return d;
        }
        return nullptr;
    }
    static void clickOk(QDialog* d) {
        // Clicking OK as a user would runs the dialog's checks. The dialog must have a button box
        // with an OK button.
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }

    void waitForImport() {
        QElapsedTimer waited;
        waited.start();
        // Events are handled in 50 ms slices so the worker's end reaches the window on this
        // thread; after 120 s the loop gives up and the assertion reports it.
        while (window->task().running() && waited.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        ASSERT_FALSE(window->task().running()) << "the import did not end";
    }

    QTemporaryDir dir;
    std::string path;
    Logbook store;
    RecordingPrompts prompts;
    std::unique_ptr<LogbookWindow> window;
};

TEST_F(LogbookWindowTest, FilterByTextYearAndGliderWithTotalsThatFollow) {
    fillFew();
    open();
    struct Case {
        const char* text;
        const char* year;
        const char* glider;
        std::vector<std::string> dates;
        const char* totals;
    };
    // The cases run in order on one window, and each sets all three filters. Text matching ignores
    // case, since "musterFELD" finds the 2025-06-10 flight. The year 2025 gives 210 + 10 = 220
    // minutes (3:40) and D-1234 gives 30 + 10 = 40 minutes (0:40). The suffix appears whenever a
    // filter narrows the list.
    const Case cases[] = {
        {"",
         "All years",
         "All gliders",
         {"2026-03-02", "2025-07-20", "2025-06-10", "2024-05-01"},
         "4 flights, 5 launches, 6:10 flight time"},
        {"musterFELD",
         "All years",
         "All gliders",
         {"2025-06-10"},
         "1 flight, 1 launch, 3:30 flight time (shown by the filter)"},
        {"",
         "2025",
         "All gliders",
         {"2025-07-20", "2025-06-10"},
         "2 flights, 2 launches, 3:40 flight time (shown by the filter)"},
        {"",
         "All years",
         "D-1234",
         {"2025-07-20", "2024-05-01"},
         "2 flights, 2 launches, 0:40 flight time (shown by the filter)"},
        {"",
         "2025",
         "D-1234",
         {"2025-07-20"},
         "1 flight, 1 launch, 0:10 flight time (shown by the filter)"},
        {"nobody",
         "All years",
         "All gliders",
         {},
         "0 flights, 0 launches, 0:00 flight time (shown by the filter)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + "/" + c.year + "/" + c.glider);
        window->filterText()->setText(QString::fromLatin1(c.text));
        // findText returns -1 for a missing entry, which the asserts below catch before the index
        // is used.
        const int year = window->yearBox()->findText(QString::fromLatin1(c.year));
        const int glider = window->gliderBox()->findText(QString::fromLatin1(c.glider));
        ASSERT_GE(year, 0);
        ASSERT_GE(glider, 0);
        window->yearBox()->setCurrentIndex(year);
        window->gliderBox()->setCurrentIndex(glider);
        EXPECT_EQ(shownDates(), c.dates);
        EXPECT_EQ(window->totalsLine()->text().toStdString(), c.totals);
    }
}

TEST_F(LogbookWindowTest, ColumnsSortTheWholeLogbookNotOnlyThePagesRead) {
    // More flights than a page, the lowest registration flown first, so that
    // it lies beyond the first page of the newest-first order.
    ASSERT_TRUE(store.begin());
    // Two full pages plus 50 rows, so no single page can hold all the flights.
    const int count = static_cast<int>(LogbookTableModel::kPageSize) * 2 + 50;
    for (int i = 0; i < count; ++i) {
        const QString date = QDate(2000, 1, 1).addDays(i).toString(Qt::ISODate);
        const std::string d = date.toStdString();
        // Durations of 60 to 66 minutes give the time sort something to order. Only the oldest
        // flight gets the lowest registration, so the default newest-first order puts it on the
        // last page.
        auto e = flight(d.c_str(), "10:00", 60 + i % 7, "ASK 21", i == 0 ? "D-0001" : "D-5555",
                        "Anna Berg");
        ASSERT_TRUE(store.addFlight(e).has_value());
    }
    ASSERT_TRUE(store.commit());
    open();
    auto& model = window->model();
    // On opening, only the first page is read, while matching() counts every flight the filter
    // admits.
    EXPECT_EQ(model.rowCount(), LogbookTableModel::kPageSize);
    EXPECT_EQ(model.matching(), count);
    EXPECT_EQ(model.entry(0)->date,
              QDate(2000, 1, 1).addDays(count - 1).toString(Qt::ISODate).toStdString());

    const int registration = static_cast<int>(FlightColumn::Registration);
    // Setting the indicator re-sorts. The oldest flight's registration at row 0 while rowCount
    // stays one page shows the sort ran over the whole logbook, not over the rows already fetched.
    window->table()->horizontalHeader()->setSortIndicator(registration, Qt::AscendingOrder);
    EXPECT_EQ(model.entry(0)->registration, "D-0001");
    EXPECT_EQ(model.rowCount(), LogbookTableModel::kPageSize);

    // Flight time, longest first, read to the end page by page.
    const int time = static_cast<int>(FlightColumn::FlightTime);
    window->table()->horizontalHeader()->setSortIndicator(time, Qt::DescendingOrder);
    // Fetching the remaining pages must keep the descending order across page boundaries, which
    // the loop checks pair by pair.
    const auto dates = shownDates();
    ASSERT_EQ(static_cast<int>(dates.size()), count);
    for (int r = 1; r < model.rowCount(); ++r) {
        ASSERT_GE(model.entry(r - 1)->flightSeconds(), model.entry(r)->flightSeconds()) << r;
    }
}

TEST_F(LogbookWindowTest, CsvExportWritesTheFilteredFlightsInTheTablesOrder) {
    fillFew();
    open();
    window->yearBox()->setCurrentIndex(window->yearBox()->findText(QStringLiteral("2025")));
    const auto csv = fs::path(dir.path().toStdString()) / "out.csv";
    // The queued path is the answer the window gets when it asks where to save.
    prompts.fileAnswers.push_back(csv.string());
    window->exportCsvButton()->click();
    ASSERT_EQ(prompts.fileChoices.size(), 1u);
    EXPECT_EQ(prompts.fileChoices[0].defaultExtension, "csv");
    EXPECT_TRUE(prompts.fileChoices[0].promptOverwrite);

    FlightFilter year2025;
    year2025.year = 2025;
    // The store's own filtered query gives the rows in the same order, so the file must equal
    // logbookCsv of them byte for byte.
    const auto expected = store.flights(year2025);
    ASSERT_EQ(expected.size(), 2u);
    const std::string bytes = readFile(csv);
    EXPECT_EQ(bytes, logbookCsv(expected));
    // The header and one line a flight, newest first as shown.
    std::size_t lines = 0;
    // Counts CRLF line ends: one header plus two 2025 flights gives 3.
    for (std::size_t p = bytes.find("\r\n"); p != std::string::npos; p = bytes.find("\r\n", p + 2))
        ++lines;
    EXPECT_EQ(lines, 3u);
    EXPECT_LT(bytes.find("2025-07-20"), bytes.find("2025-06-10"));
    EXPECT_EQ(bytes.find("2024-05-01"), std::string::npos);
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(LogbookWindowTest, AddEditAndRemoveThroughTheDialogs) {
    fillFew();
    // A flight from a file: its times to the second, and a file that must outlive its entry.
    const auto igc = fs::path(dir.path().toStdString()) / "flight.igc";
    std::ofstream(igc, std::ios::binary) << "AXXX\n";
    auto fromFile = flight("2026-04-04", "13:00", 95, "LS8", "D-8888", "Anna Berg");
    *fromFile.takeoff += 37;
    fromFile.secondPilot = "J\xf6rg";  // as an old recorder writes it: Latin-1
    LogbookFile file;
    file.path = igc.string();
    file.sha256 = std::string(64, 'a');
    file.verification = kVerificationNotChecked;
    fromFile.files.push_back(file);
    // addFlight returns the new entry's id as an optional, used later to find the row and reread
    // the flight.
    const auto fileId = store.addFlight(fromFile);
    ASSERT_TRUE(fileId.has_value());
    open();

    // Add: a typed-in flight across midnight; a time that cannot be read is refused first.
    window->addButton()->click();
    LogbookEntryDialog* add = entryDialog();
    ASSERT_NE(add, nullptr);
    add->dateEdit()->setText(QStringLiteral("2026-06-30"));
    add->takeoffEdit()->setText(QStringLiteral("23:50"));
    // "24:20" is not accepted as a time; the dialog stays open and nothing is stored.
    add->landingEdit()->setText(QStringLiteral("24:20"));
    add->gliderTypeEdit()->setText(QStringLiteral("Ka 8"));
    add->registrationEdit()->setText(QStringLiteral("D-KAAT"));
    add->launchBox()->setCurrentText(QStringLiteral("winch"));
    add->launchesBox()->setValue(3);
    clickOk(add);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text,
              "Takeoff and landing are given as HH:MM (UTC), or left empty when unknown.");
    EXPECT_TRUE(add->isVisible());
    // Four flights from fillFew plus the one with a file.
    EXPECT_EQ(store.countFlights({}), 5);
    // A landing earlier than the takeoff is read as the next day: 23:50 to 00:20 gives the
    // 30-minute flight checked below.
    add->landingEdit()->setText(QStringLiteral("00:20"));
    // A name longer than the logbook keeps is refused, never cut short.
    // Counted in characters as the logbook counts them: 201 of two bytes each.
    add->pilotEdit()->setText(QString(201, QChar(0xf6)));
    clickOk(add);
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[1].text,
              "The pilot's name is longer than the logbook keeps: 201 characters, at most 200.");
    // The refused name is left in the field whole, all 201 characters.
    EXPECT_EQ(add->pilotEdit()->text().size(), 201);
    EXPECT_EQ(store.countFlights({}), 5);
    add->pilotEdit()->setText(QStringLiteral("Anna Berg"));
    clickOk(add);
    EXPECT_EQ(store.countFlights({}), 6);
    FlightFilter typed;
    typed.glider = "D-KAAT";
    const auto added = store.flights(typed);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].date, "2026-06-30");
    EXPECT_EQ(added[0].takeoff, at("2026-06-30", "23:50"));
    EXPECT_EQ(added[0].flightSeconds(), 30 * 60);
    EXPECT_EQ(added[0].launch, LaunchMethod::Winch);
    EXPECT_EQ(added[0].launches, 3);
    EXPECT_EQ(added[0].pilot, "Anna Berg");  // the last flight's pilot, offered
    EXPECT_EQ(window->model().matching(), 6);

    // Edit the flight from a file: only what the pilot changed is marked, the
    // times it left alone keep their seconds.
    int row = -1;
    // The row is found by id, because newest-first order does not place the flight at a known row.
    for (int r = 0; r < window->model().rowCount(); ++r) {
        if (window->model().entry(r)->id == *fileId) row = r;
    }
    ASSERT_GE(row, 0);
    const auto before = store.flight(*fileId);
    ASSERT_TRUE(before.has_value());
    window->table()->selectRow(row);
    window->editButton()->click();
    LogbookEntryDialog* edit = entryDialog();
    ASSERT_NE(edit, nullptr);
    // The dialog shows the takeoff without its seconds, though the stored time is 13:00:37.
    EXPECT_EQ(edit->takeoffEdit()->text(), QStringLiteral("13:00"));
    edit->registrationEdit()->setText(QStringLiteral("D-8889"));
    edit->landingPlaceEdit()->setText(QStringLiteral("Outlanding field"));
    edit->commentEdit()->setPlainText(QStringLiteral("Wave!"));
    edit->launchBox()->setCurrentText(QStringLiteral("aerotow"));
    // The contest scores' inputs: a scoring window typed in (a time that is
    // no time is refused first) and the glider's index, kept per glider.
    ASSERT_NE(edit->scoringStartEdit(), nullptr);
    // The form shows 100 before any index is kept for this glider.
    EXPECT_EQ(edit->contestIndexBox()->value(), 100);
    // Minute 61 is out of range, so the scoring start is refused and the dialog stays open.
    edit->scoringStartEdit()->setText(QStringLiteral("13:61:00"));
    prompts.messages.clear();
    clickOk(edit);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(edit->isVisible());
    edit->scoringStartEdit()->setText(QStringLiteral("13:10:05"));
    // A scoring end earlier than the start falls on the next day.
    edit->scoringEndEdit()->setText(QStringLiteral("00:30"));  // past midnight
    edit->contestIndexBox()->setValue(110);
    clickOk(edit);
    const auto edited = store.flight(*fileId);
    ASSERT_TRUE(edited.has_value());
    // Only the four fields the user changed are flagged; the untouched times carry no flag and
    // keep their seconds.
    EXPECT_EQ(edited->corrected,
              unsigned(kFieldRegistration | kFieldLandingPlace | kFieldComment | kFieldLaunch));
    EXPECT_EQ(edited->registration, "D-8889");
    EXPECT_EQ(edited->comment, "Wave!");
    EXPECT_EQ(edited->takeoff, fromFile.takeoff);
    EXPECT_EQ(edited->landing, fromFile.landing);
    EXPECT_EQ(edited->gliderType, "LS8");
    EXPECT_EQ(edited->secondPilot, before->secondPilot);
    // Scoring times count from the date's midnight: 13:00:37 less 37 seconds is 13:00:00, plus
    // 10:05 gives 13:10:05. 00:30 is 11 h 30 min after 13:00, the next day.
    EXPECT_EQ(edited->scoringStart, *fromFile.takeoff - 37 + 10 * 60 + 5);
    EXPECT_EQ(edited->scoringEnd, *fromFile.takeoff - 37 + 11 * 3600 + 30 * 60);
    // The index is found under the edited registration written with a space for the hyphen, and
    // none remains under the old registration.
    EXPECT_EQ(store.contestIndex("LS8", "D 8889"), 110);
    EXPECT_FALSE(store.contestIndex("LS8", "D-8888"));
    // The table shows the change, on the row still chosen.
    const auto chosen = window->table()->selectionModel()->selectedRows();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(window->model().entry(chosen[0].row())->registration, "D-8889");
    ASSERT_EQ(edited->files.size(), 1u);

    // Remove: asked first, No keeps it; Yes removes the entry and never the file.
    for (int r = 0; r < window->model().rowCount(); ++r) {
        if (window->model().entry(r)->id == *fileId) row = r;
    }
    window->table()->selectRow(row);
    prompts.messages.clear();
    // Each queued answer is used by the next question the window asks.
    prompts.answers = {Answer::No};
    window->removeButton()->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text,
              "Remove the flight of 2026-04-04 in D-8889 from the logbook?\n\nOnly the entries "
              "are removed; their IGC files stay where they are.");
    EXPECT_EQ(prompts.messages[0].buttons, Buttons::YesNo);
    EXPECT_EQ(prompts.messages[0].preferred, Answer::No);  // Enter keeps the flight
    EXPECT_TRUE(store.flight(*fileId).has_value());
    prompts.answers = {Answer::Yes};
    window->removeButton()->click();
    EXPECT_FALSE(store.flight(*fileId).has_value());
    // Removing the entry leaves the IGC file in place with its contents unchanged.
    EXPECT_TRUE(fs::exists(igc));
    EXPECT_EQ(readFile(igc), "AXXX\n");
    // Six flights less the removed one.
    EXPECT_EQ(window->model().matching(), 5);
}

// Escape throws away only a form the pilot left as it opened, or one they
// agree to lose; a refused value takes the pilot to its field, as typed.
TEST_F(LogbookWindowTest, TheEntryFormAsksBeforeChangesAreLostAndPointsAtWhatItRefuses) {
    fillFew();
    open();
    // Escape is sent to the dialog as a key press, so the dialog's own reject handling runs.
    auto escape = [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); };

    // Opened and left as it was: no question (the glider's index given to
    // the form is no change of the pilot's).
    window->table()->selectRow(0);
    window->editButton()->click();
    ASSERT_NE(entryDialog(), nullptr);
    escape(entryDialog());
    EXPECT_EQ(entryDialog(), nullptr);
    EXPECT_TRUE(prompts.messages.empty());

    window->addButton()->click();
    LogbookEntryDialog* add = entryDialog();
    ASSERT_NE(add, nullptr);
    add->registrationEdit()->setText(QStringLiteral("D-KAAT"));
    // Answering No to the discard question keeps the dialog open with the typed registration.
    prompts.answers = {Answer::No};
    escape(add);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Discard the changes to this flight?");
    EXPECT_EQ(prompts.messages[0].preferred, Answer::No);
    EXPECT_TRUE(add->isVisible());

    // Refused: the field at fault has the focus; a long text stays whole.
    const struct {
        QLineEdit* field;
        const char* text;
        const char* message;
        const char* then;  // what the pilot types next
    } refused[] = {
        {add->dateEdit(), "2026-13-01", "The date must be given as YYYY-MM-DD.", "2026-06-30"},
        {add->takeoffEdit(), "9.30",
         "Takeoff and landing are given as HH:MM (UTC), or left empty when unknown.", "09:30"},
        {add->registrationEdit(), nullptr,
         "The registration is longer than the logbook keeps: 201 characters, at most 200.", "D-KAAT"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.message);
        // A null text means 201 'R' characters, one more than the registration may hold.
        const QString text = r.text ? QString::fromLatin1(r.text) : QString(201, QLatin1Char('R'));
        r.field->setText(text);
        // Focus is moved away first, so the focus check proves the dialog put it on the refused
        // field.
        add->pilotEdit()->setFocus();
        prompts.messages.clear();
        clickOk(add);
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text, r.message);
        EXPECT_EQ(add->focusWidget(), r.field);
        EXPECT_EQ(r.field->text(), text);
        EXPECT_TRUE(add->isVisible());
        // Each field is fixed before the next case, so the next case's field is the first one
        // refused.
        r.field->setText(QString::fromLatin1(r.then));
    }
    prompts.messages.clear();
    // Yes discards the form; nothing was stored, so the count stays at fillFew's four.
    prompts.answers = {Answer::Yes};
    escape(add);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(entryDialog(), nullptr);
    EXPECT_EQ(store.countFlights({}), 4);
}

// A text the table's column cuts short reads whole as the cell's tool tip.
TEST_F(LogbookWindowTest, ACellCutShortReadsWholeAsItsToolTip) {
    auto e = flight("2025-06-10", "12:00", 60, "LS4", "D-5678", "Anna Berg");
    e.takeoffPlace = "Flugplatz Oberschleissheim, Graslandebahn Nord (Segelflug)";
    // With the pilot field marked as corrected, the pilot cell's tool tip carries the correction
    // note.
    e.corrected = kFieldPilot;
    ASSERT_TRUE(store.addFlight(e).has_value());
    open();
    auto tip = [this](FlightColumn column) {
        return window->model()
            .index(0, static_cast<int>(column))
            .data(Qt::ToolTipRole)
            .toString()
            .toStdString();
    };
    EXPECT_EQ(tip(FlightColumn::TakeoffPlace), e.takeoffPlace);
    EXPECT_EQ(tip(FlightColumn::Pilot), "Anna Berg\nCorrected by the pilot");
    // A column with nothing to show gives an empty tip.
    EXPECT_EQ(tip(FlightColumn::TrackKm), "");
}

// Tab leaves the table for the next control instead of walking its columns.
TEST_F(LogbookWindowTest, TabLeavesTheTable) {
    fillFew();
    open();
    QTableView* table = window->table();
    table->setCurrentIndex(window->model().index(0, 0));
    // Pressing Tab columnCount + 1 times would walk past every column if Tab moved inside the
    // table; the current cell staying at (0, 0) shows focus left instead.
    for (int k = 0; k < window->model().columnCount() + 1; ++k) QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(table->currentIndex(), window->model().index(0, 0));
}

TEST_F(LogbookWindowTest, DroppedFolderIsImportedOnAWorkerBesideATransfer) {
    fillFew();
    // A folder tree of other recorders' logs.
    const fs::path folder = fs::path(dir.path().toStdString()) / "logs";
    fs::create_directories(folder / "2024");
    // VANTOR_TEST_DATA_DIR is a path supplied at build time to the test's data files.
    const fs::path data = VANTOR_TEST_DATA_DIR;
    fs::copy_file(data / "foreign-xcs.igc", folder / "foreign-xcs.igc");
    // A log in a subfolder with an upper-case extension, next to a text file; only the two logs
    // become flights.
    fs::copy_file(data / "midnight.igc", folder / "2024" / "midnight.IGC");
    std::ofstream(folder / "notes.txt") << "not a log\n";
    open();
    // A download holds the instrument's line meanwhile: the import needs it not.
    auto claim = LinkClaim::take("A download runs.");
    ASSERT_TRUE(claim.has_value());

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder.string()))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    // The event starts refused, so acceptance can only come from the window's handler.
    enter.setAccepted(false);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(window.get(), &drop);
    // Until the worker's end is handled here, only Stop can be used.
    EXPECT_TRUE(window->task().running());
    EXPECT_TRUE(window->stopButton()->isVisibleTo(window.get()));
    EXPECT_TRUE(window->stopButton()->isEnabled());
    EXPECT_FALSE(window->tabs()->isEnabled());
    EXPECT_FALSE(window->addButton()->isEnabled());
    // close() returns false while the task runs, so the window cannot be closed mid-import.
    EXPECT_FALSE(window->close());
    waitForImport();

    ASSERT_EQ(prompts.messages.size(), 1u);
    const auto& summary = prompts.messages[0];
    EXPECT_EQ(summary.caption, "Import");
    // rfind from position 0 returns 0 only when the text starts with the given prefix.
    EXPECT_EQ(summary.text.rfind("Imported into the logbook:\n2 new flights\n0 files already", 0),
              0u)
        << summary.text;
    EXPECT_EQ(window->model().matching(), 6);
    EXPECT_EQ(store.countFlights({}), 6);
    EXPECT_FALSE(window->progressBar()->isVisibleTo(window.get()));
    EXPECT_TRUE(window->addButton()->isEnabled());
    // The filters know the new years and gliders.
    EXPECT_GE(window->yearBox()->findText(QStringLiteral("2024")), 0);
    EXPECT_GE(window->gliderBox()->findText(QStringLiteral("D-KAZZ")), 0);

    // Their contest points follow in the table, worked out on the scorer's
    // thread; the typed-in flights have none.
    ASSERT_NE(window->scorer(), nullptr);
    // waitIdle returns when the scorer is done, but its results reach the model through events, so
    // the loop below still pumps them for up to 60 s.
    window->scorer()->waitIdle();
    const int olcColumn = static_cast<int>(FlightColumn::OlcPlus);
    auto scoredRows = [&] {
        int n = 0;
        for (int r = 0; r < window->model().rowCount(); ++r) {
            const QString text =
                window->model().index(r, olcColumn).data(Qt::DisplayRole).toString();
            if (!text.isEmpty()) ++n;
        }
        return n;
    };
    QElapsedTimer waited;
    waited.start();
    while (scoredRows() < 2 && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(scoredRows(), 2);
    // No flight is left waiting for a score.
    EXPECT_TRUE(store.dueScores(10).empty());

    // The same files again, chosen by the button: every file known, nothing added.
    prompts.messages.clear();
    // The same two files are given again by path, so both are recognised as already in the
    // logbook.
    prompts.filesAnswers.push_back(
        {(folder / "foreign-xcs.igc").string(), (folder / "2024" / "midnight.IGC").string()});
    window->importFilesButton()->click();
    ASSERT_EQ(prompts.fileChoices.size(), 1u);
    EXPECT_TRUE(prompts.fileChoices[0].mustExist);
    waitForImport();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].text.find("0 new flights\n2 files already in the logbook"),
              std::string::npos)
        << prompts.messages[0].text;
    EXPECT_EQ(store.countFlights({}), 6);
}

TEST_F(LogbookWindowTest, ReadOnlyLogbookIsShownButNeverChanged) {
    fillFew();
    store.close();
    {
        // A newer program's logbook.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // A user_version above what the program knows makes the window open the logbook read-only.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    // The file's bytes are compared after the window is destroyed, so any write, even on close,
    // would show.
    const std::string before = readFile(path);
    open();
    ASSERT_TRUE(window->logbook().isReadOnly());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Logbook (read-only)"));
    window->table()->selectRow(0);
    for (QPushButton* b : {window->addButton(), window->editButton(), window->removeButton(),
                           window->importFilesButton(), window->importFolderButton()}) {
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    }
    EXPECT_TRUE(window->exportCsvButton()->isEnabled());
    EXPECT_TRUE(window->exportPdfButton()->isEnabled());
    EXPECT_EQ(window->model().matching(), 4);
    // importPaths refuses at once on a read-only logbook.
    EXPECT_FALSE(window->importPaths({dir.path().toStdString()}));

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dir.path())});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    enter.setAccepted(false);
    QApplication::sendEvent(window.get(), &enter);
    // The drag is refused, so nothing can be dropped for import.
    EXPECT_FALSE(enter.isAccepted());

    // A typed-in flight opens its entry, for reading only.
    window->openRow(0);
    LogbookEntryDialog* shown = entryDialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->registrationEdit()->isReadOnly());
    // The entry opens with no OK button, so it cannot be saved.
    EXPECT_EQ(shown->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), nullptr);
    window.reset();
    EXPECT_EQ(readFile(path), before);
}

TEST_F(LogbookWindowTest, DoubleClickShowsTheFlightOfItsFileOrItsEntry) {
    const fs::path data = VANTOR_TEST_DATA_DIR;
    const auto igc = fs::path(dir.path().toStdString()) / "fla.igc";
    fs::copy_file(data / "midnight.igc", igc);
    auto withFile = flight("2024-07-16", "10:15", 30, "LS-4", "D-KAZZ", "Jane Doe");
    LogbookFile file;
    file.path = igc.string();
    // Each attached file gets a different digest.
    file.sha256 = std::string(64, 'b');
    file.verification = kVerificationNotChecked;
    withFile.files.push_back(file);
    withFile.launch = LaunchMethod::Winch;  // as the pilot corrected it
    withFile.corrected |= kFieldLaunch;
    auto moved = flight("2024-07-15", "10:15", 30, "LS-4", "D-KAZZ", "Jane Doe");
    // This second file does not exist, so its row cannot show a flight.
    file.path = (fs::path(dir.path().toStdString()) / "gone.igc").string();
    file.sha256 = std::string(64, 'c');
    moved.files.push_back(file);
    auto typed = flight("2024-07-14", "10:15", 30, "LS-4", "D-KAZZ", "Jane Doe");
    for (const auto& e : {withFile, moved, typed}) ASSERT_TRUE(store.addFlight(e).has_value());
    open();

    // Flight windows carry no meta-object of their own: found by type.
    auto flightWindows = [this] {
        std::vector<FlightWindow*> found;
        for (QDialog* d : window->findChildren<QDialog*>()) {
            if (auto* f = dynamic_cast<FlightWindow*>(d)) found.push_back(f);
        }
        return found;
    };
    // Rows are newest first: 0 has the readable file, 1 the missing one and 2 no file.
    window->openRow(0);
    const auto flights = flightWindows();
    ASSERT_EQ(flights.size(), 1u);
    EXPECT_TRUE(flights[0]->hasFlight()) << flights[0]->message().toStdString();
    EXPECT_EQ(flights[0]->figure(QStringLiteral("glider")), QStringLiteral("LS-4, D-KAZZ"));
    // Its phases start from the launch the pilot gave, not the guess.
    EXPECT_EQ(flights[0]->analysis().events.launch, LaunchMethod::Winch);

    window->openRow(1);
    // The missing file is reported by name, and no second flight window opens.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].text.find("gone.igc"), std::string::npos);
    EXPECT_EQ(flightWindows().size(), 1u);

    const QModelIndex third = window->model().index(2, 0);
    // Emitting the signal reaches the same handler a real double-click would.
    emit window->table()->doubleClicked(third);
    ASSERT_NE(entryDialog(), nullptr);
    EXPECT_EQ(entryDialog()->dateEdit()->text(), QStringLiteral("2024-07-14"));
}

TEST_F(LogbookWindowTest, TotalsTabCountsTheWholeLogbook) {
    fillFew();
    open();
    window->filterText()->setText(QStringLiteral("musterfeld"));  // the tab ignores the filter
    window->tabs()->setCurrentWidget(window->totalsTree());
    QTreeWidget* tree = window->totalsTree();
    auto row = [tree](const QString& label) -> QStringList {
        const auto found = tree->findItems(label, Qt::MatchExactly | Qt::MatchRecursive, 0);
        if (found.isEmpty()) return {};
        QStringList cells;
        for (int c = 1; c < 4; ++c) cells << found[0]->text(c);
        return cells;
    };
    // In command: 30 + 210 + 120 = 360 minutes with 1 + 1 + 2 launches. D-9999's single flight
    // counts its two launches.
    EXPECT_EQ(row(QStringLiteral("All time")), QStringList({"4", "5", "6:10"}));
    EXPECT_EQ(row(QStringLiteral("As second pilot")), QStringList({"1", "1", "0:10"}));
    EXPECT_EQ(row(QStringLiteral("As pilot in command")), QStringList({"3", "4", "6:00"}));
    EXPECT_EQ(row(QStringLiteral("2025")), QStringList({"2", "2", "3:40"}));
    EXPECT_EQ(row(QStringLiteral("2025-06")), QStringList({"1", "1", "3:30"}));
    EXPECT_EQ(row(QStringLiteral("ASK 21")), QStringList({"2", "2", "0:40"}));
    EXPECT_EQ(row(QStringLiteral("D-9999")), QStringList({"1", "2", "2:00"}));

    // A flight added elsewhere shows once the window is refreshed.
    ASSERT_TRUE(store.addFlight(flight("2026-05-05", "10:00", 50, "LS4", "D-5678", "Anna Berg")));
    window->refresh();
    // The added 50 minutes make 370 + 50 = 420, that is 7:00.
    EXPECT_EQ(row(QStringLiteral("All time")), QStringList({"5", "6", "7:00"}));
}

// Page totals: this page, brought forward from the pages before, to date.
TEST(LogbookPages, CarryTheTotalsForwardPageByPage) {
    std::vector<FlightEntry> flights;
    for (int i = 0; i < 45; ++i) {
        FlightEntry e;
        e.takeoff = 1000;
        e.landing = 1000 + 60 * (i + 1);  // i+1 minutes
        // Every fifth flight (i = 0, 5, 10, ...) counts three launches.
        e.launches = i % 5 == 0 ? 3 : 1;
        flights.push_back(e);
    }
    flights[7].landing.reset();  // unknown: counted, without time

    const auto pages = logbookPages(flights, 20);
    ASSERT_EQ(pages.size(), 3u);
    struct Expect {
        std::size_t first, count;
        std::int64_t flights, launches, seconds;
    };
    // Minutes 1..20 less the unknown 8th, 21..40, 41..45; a third launch every fifth.
    const Expect page[] = {
        {0, 20, 20, 28, (210 - 8) * 60}, {20, 20, 20, 28, 610 * 60}, {40, 5, 5, 7, 215 * 60}};
    // sum holds the expected totals before each page, so broughtForward must equal it before
    // adding and toDate after.
    TotalsRow sum;
    for (std::size_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(pages[p].first, page[p].first);
        EXPECT_EQ(pages[p].count, page[p].count);
        EXPECT_EQ(pages[p].thisPage.flights, page[p].flights);
        EXPECT_EQ(pages[p].thisPage.launches, page[p].launches);
        EXPECT_EQ(pages[p].thisPage.flightSeconds, page[p].seconds);
        EXPECT_EQ(pages[p].broughtForward.flights, sum.flights);
        EXPECT_EQ(pages[p].broughtForward.launches, sum.launches);
        EXPECT_EQ(pages[p].broughtForward.flightSeconds, sum.flightSeconds);
        sum.flights += page[p].flights;
        sum.launches += page[p].launches;
        sum.flightSeconds += page[p].seconds;
        EXPECT_EQ(pages[p].toDate.flights, sum.flights);
        EXPECT_EQ(pages[p].toDate.launches, sum.launches);
        EXPECT_EQ(pages[p].toDate.flightSeconds, sum.flightSeconds);
    }
    EXPECT_EQ(sum.flights, 45);

    // Edges: none, exactly full, one over.
    EXPECT_EQ(logbookPages({}, 20).size(), 1u);
    EXPECT_EQ(logbookPages({}, 20)[0].toDate.flights, 0);
    const std::vector<FlightEntry> twenty(flights.begin(), flights.begin() + 20);
    EXPECT_EQ(logbookPages(twenty, 20).size(), 1u);
    const std::vector<FlightEntry> twentyOne(flights.begin(), flights.begin() + 21);
    ASSERT_EQ(logbookPages(twentyOne, 20).size(), 2u);
    EXPECT_EQ(logbookPages(twentyOne, 20)[1].broughtForward.flights, 20);
}

// A flight the owner flew as second pilot is printed as a paper logbook has
// it: the instructor in command, the owner second, the time as dual; the
// page totals keep time in command and dual apart.
TEST(LogbookPages, PrintTheOwnersFunctionAndItsTimes) {
    auto entry = [](const char* pilot, const char* second, bool asSecond, int minutes) {
        FlightEntry e = flight("2025-07-20", "09:00", minutes, "ASK 21", "D-1234", pilot);
        e.secondPilot = second;
        e.asSecondPilot = asSecond;
        return e;
    };
    // The owner is found from these flights; the second entry is matched as the owner despite its
    // case and double space.
    const std::vector<FlightEntry> flights = {
        entry("Anna Berg", "", false, 60),
        entry("anna  berg", "Ben Ott", false, 30),  // a passenger
        entry("Anna Berg", "Carl Dorn", true, 10),  // her recorder names her
        entry("Carl Dorn", "Anna Berg", true, 20),  // typed in the other way round
        entry("Anna Berg", "", true, 5),
        entry("Carl Dorn", "", true, 15),
    };
    const QString owner = logbookOwner(flights);
    EXPECT_EQ(owner, QStringLiteral("Anna Berg"));
    const QStringList titles = logbookColumnTitles();
    const auto column = [&titles](const char* title) {
        return titles.indexOf(QString::fromLatin1(title));
    };
    const struct {
        const char* pic;
        const char* second;
        const char* picTime;
        const char* dual;
    } expected[] = {
        {"Anna Berg", "", "1:00", ""},          {"anna berg", "Ben Ott", "0:30", ""},
        {"Carl Dorn", "Anna Berg", "", "0:10"}, {"Carl Dorn", "Anna Berg", "", "0:20"},
        {"", "Anna Berg", "", "0:05"},          {"Carl Dorn", "self", "", "0:15"},
    };
    for (std::size_t k = 0; k < flights.size(); ++k) {
        SCOPED_TRACE(k);
        const QStringList line = logbookLine(flights[k], owner);
        ASSERT_EQ(line.size(), titles.size());
        EXPECT_EQ(line[column("Pilot in command")], QString::fromLatin1(expected[k].pic));
        EXPECT_EQ(line[column("Second pilot")], QString::fromLatin1(expected[k].second));
        EXPECT_EQ(line[column("PIC")], QString::fromLatin1(expected[k].picTime));
        EXPECT_EQ(line[column("Dual")], QString::fromLatin1(expected[k].dual));
    }
    // Pages of four: PIC 60 + 30 = 90 minutes and dual 10 + 20 = 30. Page two adds 5 + 15 dual for
    // 50 in all, and 140 minutes flown.
    const auto pages = logbookPages(flights, 4);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].thisPage.pilotInCommandSeconds, 90 * 60);
    EXPECT_EQ(pages[0].thisPage.dualSeconds, 30 * 60);
    EXPECT_EQ(pages[1].broughtForward.dualSeconds, 30 * 60);
    EXPECT_EQ(pages[1].toDate.pilotInCommandSeconds, 90 * 60);
    EXPECT_EQ(pages[1].toDate.dualSeconds, 50 * 60);
    EXPECT_EQ(pages[1].toDate.flightSeconds, 140 * 60);
}

// What a page draws, as text: a device whose engine only records it.
class PrintedText : public QPaintDevice {
public:
    QStringList texts;
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return 3225;  // A4 across at 300 dpi, less the margins
            case PdmHeight:
                return 2197;
            case PdmWidthMM:
                return 273;
            case PdmHeightMM:
                return 186;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 300;
            case PdmDepth:
                return 32;
            case PdmNumColors:
                return std::numeric_limits<int>::max();
            default:
                return QPaintDevice::metric(m);
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        // Reporting every feature stops QPainter from emulating drawing in other calls, so text
        // arrives as text items.
        explicit Engine(QStringList& texts) : QPaintEngine(AllFeatures), texts_(texts) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}
        // Each text item's string is appended to the device's list, in drawing order.
        void drawTextItem(const QPointF&, const QTextItem& item) override { texts_ << item.text(); }
        Type type() const override { return User; }

    private:
        QStringList& texts_;
    };
    // mutable because paintEngine() is const. texts is declared before engine_, so the list exists
    // when the engine takes its reference.
    mutable Engine engine_{texts};
};

// A place or remark wider than its column is set smaller or on two lines,
// never cut short while it can be set whole.
TEST(LogbookPages, ALongTextIsPrintedWhole) {
    FlightEntry e = flight("2025-07-20", "09:00", 60, "ASK 21", "D-1234", "Anna Berg");
    e.takeoffPlace = "Oberschleissheim Nord";
    e.comment = "Wave over the ridge, 4200 m";
    const std::vector<FlightEntry> flights = {e};
    PrintedText device;
    {
        QPainter painter(&device);
        // The painter is scoped so painting ends before the recorded text is read. The page
        // rectangle matches the device's metrics.
        paintLogbookPage(painter, QRect(0, 0, 3225, 2197), flights, logbookPages(flights)[0], 1, 1);
    }
    const QString all = device.texts.join(QLatin1Char(' '));
    // U+2026 is the ellipsis character; its absence shows no text was elided.
    EXPECT_FALSE(all.contains(QChar(0x2026))) << all.toStdString();
    for (const char* word : {"Oberschleissheim", "Nord", "Wave", "ridge,", "4200"}) {
        EXPECT_TRUE(all.contains(QString::fromLatin1(word))) << word << ": " << all.toStdString();
    }
}

TEST_F(LogbookWindowTest, PdfExportPrintsALineAFlightOnPagesOfTwenty) {
    ASSERT_TRUE(store.begin());
    // 45 flights fall in 2025, and one more in 2024 lies outside the year filter.
    for (int i = 0; i < 45; ++i) {
        const std::string d = QDate(2025, 3, 1).addDays(i).toString(Qt::ISODate).toStdString();
        ASSERT_TRUE(store.addFlight(flight(d.c_str(), "10:00", 45, "ASK 21", "D-1234", "Anna")));
    }
    ASSERT_TRUE(store.addFlight(flight("2024-03-01", "10:00", 45, "ASK 21", "D-1234", "Anna")));
    ASSERT_TRUE(store.commit());
    open();
    window->yearBox()->setCurrentIndex(window->yearBox()->findText(QStringLiteral("2025")));
    const auto pdf = fs::path(dir.path().toStdString()) / "logbook.pdf";
    prompts.fileAnswers.push_back(pdf.string());
    window->exportPdfButton()->click();
    EXPECT_TRUE(prompts.messages.empty());
    const std::string bytes = readFile(pdf);
    ASSERT_EQ(bytes.rfind("%PDF-", 0), 0u);
    // The filtered 45 flights: 20, 20 and 5 lines.
    EXPECT_NE(bytes.find("/Count 3\n"), std::string::npos);
    EXPECT_EQ(bytes.find("/Count 4\n"), std::string::npos);

    // A folder that is not there: said, and nothing claims success.
    prompts.fileAnswers.push_back((fs::path(dir.path().toStdString()) / "no" / "x.pdf").string());
    window->exportPdfButton()->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].icon, Icon::Error);
}

TEST_F(LogbookWindowTest, AirfieldsOfTheChosenFilesNameThePlaces) {
    open();
    // The button stays hidden until a reader is set.
    EXPECT_TRUE(window->airfieldsButton()->isHidden());  // no reader, no button
    window->setAirfieldReader(readAirfields);
    EXPECT_FALSE(window->airfieldsButton()->isHidden());

    const fs::path folder(dir.path().toStdString());
    auto write = [&](const char* name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
        return (folder / name).string();
    };
    const std::string header = "name,code,country,lat,lon,elev,style,rwdir,rwlen,freq,desc\r\n";
    // Of the two navpoints, only Musterfeld is taken as an airfield.
    const std::string cup = write("club.cup", header +
                                                  "\"Musterfeld\",MUST,DE,5107.404N,00952.590E,"
                                                  "200.0m,2,,,,\r\n"
                                                  "\"Kirchturm\",KIRC,DE,5110.000N,00955.000E,"
                                                  "300.0m,1,,,,\r\n");
    const std::string turnpoints = write("turn.cup", header +
                                                         "\"Kirchturm\",KIRC,DE,5110.000N,"
                                                         "00955.000E,300.0m,1,,,,\r\n");
    struct Case {
        std::vector<std::string> files;
        std::string message;  // its beginning
        std::size_t stored;   // airfields in the logbook after
    };
    const Case cases[] = {
        {{cup}, "1 airfield is stored.", 1},
        // Turnpoints alone or a file that is not there keep the airfields as they were.
        {{turnpoints}, "No navpoint of the chosen files is an airfield", 1},
        {{(folder / "missing.cup").string()}, "The file ", 1},
    };
    for (const Case& c : cases) {
        prompts.messages.clear();
        prompts.filesAnswers.push_back(c.files);
        window->airfieldsButton()->click();
        // Each case shows exactly one message, and the logbook keeps the single stored airfield.
        ASSERT_EQ(prompts.messages.size(), 1u) << c.files[0];
        EXPECT_EQ(prompts.messages[0].text.rfind(c.message, 0), 0u) << prompts.messages[0].text;
        const auto stored = store.airfields();
        ASSERT_EQ(stored.size(), c.stored) << c.files[0];
        // The stored name is upper case.
        EXPECT_EQ(stored[0].name, "MUSTERFELD");
        // Degrees and minutes convert to 51 + 7.404 / 60 = 51.1234, and the longitude to 9 +
        // 52.590 / 60 = 9.8765.
        EXPECT_NEAR(stored[0].latitude, 51 + 7.404 / 60, 1e-6);
        EXPECT_NEAR(stored[0].longitude, 9 + 52.590 / 60, 1e-6);
    }
}

}  // namespace
}  // namespace vantor::test
