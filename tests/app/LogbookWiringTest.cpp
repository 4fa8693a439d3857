// The logbook as the program wires it: Setup's file, the Logbook button and
// its window, every saved download entered, a damaged file left alone.
#include <gtest/gtest.h>

#ifdef VANTOR_HAVE_LOGBOOK

#include <sqlite3.h>

#include <QDate>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "GuiTestSupport.h"
#include "RecordingPrompts.h"
#include "Simulator.h"
#include "app/LogbookAccess.h"
#include "app/MainDialog.h"
#include "flight/FlightWindowSources.h"
#include "link/PortName.h"
#include "logbook/Logbook.h"
#include "logbook/LogbookScores.h"
#include "logbook/LogbookTableModel.h"
#include "logbook/LogbookWindow.h"
#include "logs/LogDirectory.h"
#include "ui_FlightLogsDialog.h"
#include "ui_SetupDialog.h"

namespace vantor::test {
namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string sameFile(const std::string& path) {
    return fs::weakly_canonical(path).string();
}

// The IGC files the logbook at path holds, over all its flights.
std::vector<std::string> filesIn(const std::string& path) {
    Logbook logbook;
    const LogbookOpenResult opened = logbook.open(path);
    EXPECT_TRUE(opened.usable()) << opened.message;
    std::vector<std::string> files;
    for (const FlightEntry& flight : logbook.flights({})) {
        for (const LogbookFile& file : flight.files) files.push_back(sameFile(file.path));
    }
    std::sort(files.begin(), files.end());
    return files;
}

class LogbookWiring : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        logbookPath = (root() / "flights" / "logbook.sqlite").string();
        downloads = root() / "downloads";
        fs::create_directories(downloads);
    }
    void TearDown() override {
        writeSettings({});
        setPortMap({});
    }
    fs::path root() const { return home.path().toStdString(); }
    // The instrument on COM1, the logbook and the download folder in this test's folder.
    void useInstrument(const sim::Simulator& instrument, const StoredSettings& extra = {}) {
        StoredSettings settings = instrumentPort(instrument.devicePath());
        settings["LogbookFile"] = logbookPath;
        settings["DownloadFolder"] = downloads.string();
        for (const auto& [key, value] : extra) settings[key] = value;
        writeSettings(settings);
    }
    static std::string shortNameOf(FlightLogsDialog& logs, int row) {
        return logShortFileName(logs.directory(), logs.listMap()[static_cast<std::size_t>(row)],
                                logs.instrumentSerial(), logs.minLogSeconds(), false);
    }
    // Saves the log of `row` as `path` with "Transfer".
    static void transfer(FlightLogsDialog& logs, RecordingPrompts& prompts, int row,
                         const std::string& path) {
        logs.ui().logList->clearSelection();
        logs.ui().logList->item(row)->setSelected(true);
        prompts.fileAnswers.push_back(path);
        logs.ui().transferButton->click();
    }
    std::vector<std::string> downloaded(std::initializer_list<std::string> names) const {
        std::vector<std::string> files;
        for (const std::string& name : names)
            files.push_back(sameFile((downloads / name).string()));
        std::sort(files.begin(), files.end());
        return files;
    }

    QTemporaryDir home;
    std::string logbookPath;
    fs::path downloads;
    RecordingPrompts prompts;
};

// A single download and Download New each enter what they saved, verified,
// in the logbook Setup names; the pilot is told nothing more.
TEST_F(LogbookWiring, SavedDownloadsLandInTheLogbook) {
    sim::SimulatorOptions options;
    options.logs = 3;
    sim::Simulator instrument(options);
    ASSERT_TRUE(instrument.start());
    useInstrument(instrument);
    MainDialog main(prompts);
    FlightLogsDialog& logs = main.logsDialog();
    logs.show();
    ASSERT_EQ(logs.listedCount(), 3);
    const std::string first = shortNameOf(logs, 0);

    transfer(logs, prompts, 0, (downloads / first).string());
    logs.task().waitUntilDone();
    EXPECT_EQ(logs.ui().statusText->text(), "Transfer Complete");
    EXPECT_EQ(filesIn(logbookPath), downloaded({first}));
    // Opened for writing the first time in this run: the day's copy is beside it.
    const auto beside = fs::directory_iterator(fs::path(logbookPath).parent_path());
    EXPECT_TRUE(std::any_of(fs::begin(beside), fs::end(beside), [](const fs::directory_entry& e) {
        return e.path().extension() == ".bak";
    }));
    {
        Logbook logbook;
        ASSERT_TRUE(logbook.open(logbookPath).usable());
        const auto flights = logbook.flights({});
        ASSERT_EQ(flights.size(), 1u);
        EXPECT_EQ(flights[0].verification, kVerificationPassed);
    }

    logs.ui().downloadNewButton->click();
    logs.task().waitUntilDone();
    EXPECT_EQ(filesIn(logbookPath),
              downloaded({first, shortNameOf(logs, 1), shortNameOf(logs, 2)}));
    ASSERT_FALSE(prompts.messages.empty());
    EXPECT_EQ(prompts.messages.back().caption, "Download New");
    EXPECT_EQ(prompts.messages.back().text.find("logbook"), std::string::npos)
        << prompts.messages.back().text;
    // Their contest scores are worked out beside, on a thread of their own.
    waitForLogbookScoring();
    Logbook logbook;
    ASSERT_TRUE(logbook.open(logbookPath).usable());
    EXPECT_TRUE(logbook.dueScores(10).empty());
    for (const FlightEntry& f : logbook.flights({})) EXPECT_TRUE(f.olcPlusPoints) << f.date;
    stopLogbookScoring();

    // A glider's index changed in a flight window: the open logbook window
    // scores its flights again and shows the new points.
    main.logbookButton()->click();
    auto* window = dynamic_cast<LogbookWindow*>(main.logbookWindow());
    ASSERT_NE(window, nullptr);
    const FlightEntry* row = window->model().entry(0);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->scoredIndex, Logbook::kDefaultContestIndex);
    const double before = *row->olcPlusPoints;
    ASSERT_TRUE(flightWindowSources().setContestIndex);
    ASSERT_TRUE(flightWindowSources().setContestIndex(row->gliderType, row->registration, 125));
    ASSERT_NE(window->scorer(), nullptr);
    window->scorer()->waitIdle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->model().entry(0)->scoredIndex == 125; }));
    EXPECT_NEAR(*window->model().entry(0)->olcPlusPoints, before * 100 / 125, 0.02);
}

TEST_F(LogbookWiring, ACancelledDownloadAddsNothing) {
    sim::SimulatorOptions options;
    options.logs = 2;
    sim::Simulator instrument(options);
    ASSERT_TRUE(instrument.start());
    useInstrument(instrument);
    MainDialog main(prompts);
    FlightLogsDialog& logs = main.logsDialog();
    logs.show();
    ASSERT_EQ(logs.listedCount(), 2);
    instrument.setPacing(true);
    const fs::path path = downloads / shortNameOf(logs, 1);
    transfer(logs, prompts, 1, path.string());
    ASSERT_TRUE(logs.task().running());
    for (int i = 0; i < 1000 && logs.ui().progressBar->value() < 1; ++i) QTest::qWait(10);
    logs.ui().cancelButton->click();
    logs.task().waitUntilDone();
    EXPECT_EQ(logs.ui().statusText->text(), "Transfer Cancelled");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(!fs::exists(logbookPath) || filesIn(logbookPath).empty());
}

// A logbook that cannot be opened costs no download: the log is saved and
// checked as always, and one sentence says it is not in the logbook, and why.
// The Logbook button says why too.
TEST_F(LogbookWiring, ALogbookThatCannotBeWrittenNeverFailsADownload) {
    sim::SimulatorOptions options;
    options.logs = 3;
    sim::Simulator instrument(options);
    ASSERT_TRUE(instrument.start());
    writeBytes(root() / "flights", "a file where the logbook's folder should be");
    useInstrument(instrument);
    MainDialog main(prompts);
    FlightLogsDialog& logs = main.logsDialog();
    logs.show();
    ASSERT_EQ(logs.listedCount(), 3);

    const fs::path path = downloads / shortNameOf(logs, 0);
    transfer(logs, prompts, 0, path.string());
    logs.task().waitUntilDone();
    EXPECT_TRUE(fs::exists(path));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Verification");
    const std::string status = logs.ui().statusText->text().toStdString();
    EXPECT_EQ(status.rfind("Transfer Complete. The flight was saved but not entered in the "
                           "logbook: ",
                           0),
              0u)
        << status;

    logs.ui().downloadNewButton->click();
    logs.task().waitUntilDone();
    ASSERT_EQ(prompts.messages.size(), 2u);
    const std::string& box = prompts.messages[1].text;
    EXPECT_EQ(box.rfind("Saved 2 of 2 flight logs in", 0), 0u) << box;
    EXPECT_NE(box.find("\n\nThe flights were saved but not entered in the logbook: "),
              std::string::npos)
        << box;
    EXPECT_EQ(prompts.messages[1].icon, Icon::Warning);
    EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator()), 3);

    // The Logbook button says why, and shows no window.
    main.logbookButton()->click();
    ASSERT_EQ(prompts.messages.size(), 3u);
    EXPECT_EQ(prompts.messages[2].caption, "Logbook");
    EXPECT_NE(prompts.messages[2].text.find(logbookPath), std::string::npos)
        << prompts.messages[2].text;
    EXPECT_EQ(prompts.messages[2].icon, Icon::Warning);
    EXPECT_EQ(main.logbookWindow(), nullptr);
}

// The plug-in download too; an open logbook window shows it.
TEST_F(LogbookWiring, ThePlugInDownloadLandsInTheLogbook) {
    sim::SimulatorOptions options;
    options.logs = 2;
    sim::Simulator instrument(options);
    ASSERT_TRUE(instrument.start());
    useInstrument(instrument, {{"DownloadWhenPluggedIn", "true"}});
    MainDialog main(prompts);
    std::vector<std::string> present;
    main.setPortNames([&] { return present; });
    main.checkForNewPorts();
    main.show();
    // The pilot looks at the logbook meanwhile: the window shows what comes.
    main.logbookButton()->click();
    auto* window = dynamic_cast<LogbookWindow*>(main.logbookWindow());
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->table()->model()->rowCount(), 0);
    present = {instrument.devicePath()};
    main.checkForNewPorts();
    main.logsDialog().task().waitUntilDone();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text.rfind("Saved 2 of 2", 0), 0u) << prompts.messages[0].text;
    std::vector<std::string> saved;
    for (const auto& entry : fs::directory_iterator(downloads)) {
        saved.push_back(sameFile(entry.path().string()));
    }
    std::sort(saved.begin(), saved.end());
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(filesIn(logbookPath), saved);
    EXPECT_EQ(window->table()->model()->rowCount(), 2);
}

// The day's backup that cannot be made is said, and made at a later opening
// once it can be.
TEST_F(LogbookWiring, AFailedBackupIsSaidAndTriedAgain) {
    fs::create_directories(fs::path(logbookPath).parent_path());
    // The backup is named by the local date.
    const std::string day =
        QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    const fs::path backup = logbookPath + "." + day + ".bak";
    fs::create_directories(backup);  // something that is no copy under its name
    {
        Logbook logbook;
        const LogbookOpenResult opened = openLogbookFile(logbook, logbookPath);
        EXPECT_TRUE(opened.usable());
        EXPECT_NE(opened.message.find("backup"), std::string::npos) << opened.message;
    }
    fs::remove(backup);
    {
        Logbook logbook;
        const LogbookOpenResult opened = openLogbookFile(logbook, logbookPath);
        EXPECT_TRUE(opened.usable());
        EXPECT_TRUE(opened.message.empty()) << opened.message;
    }
    EXPECT_TRUE(fs::is_regular_file(backup));
}

// One window, on the file Setup names (made there when missing); a second
// press raises it, a closed one opens again, and another file is shown in its place.
TEST_F(LogbookWiring, TheLogbookButtonOpensOneWindow) {
    writeSettings({{"LogbookFile", logbookPath}});
    MainDialog main(prompts);
    main.show();
    ASSERT_NE(main.logbookButton(), nullptr);
    EXPECT_EQ(main.logbookButton()->text(), "Logbook");
    main.logbookButton()->click();
    QDialog* window = main.logbookWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(dynamic_cast<LogbookWindow*>(window), nullptr);
    EXPECT_TRUE(window->isVisible());
    // The program reads navpoint and CUP files for the logbook's airfields.
    EXPECT_FALSE(dynamic_cast<LogbookWindow*>(window)->airfieldsButton()->isHidden());
    EXPECT_TRUE(fs::exists(logbookPath));
    main.logbookButton()->click();
    EXPECT_EQ(main.logbookWindow(), window);
    EXPECT_TRUE(window->isVisible());
    main.logbookWindow()->close();
    main.logbookButton()->click();
    ASSERT_NE(main.logbookWindow(), nullptr);
    EXPECT_TRUE(main.logbookWindow()->isVisible());

    // Another file chosen in Setup: the next press shows that one.
    const std::string other = (root() / "club.sqlite").string();
    writeSettings({{"LogbookFile", other}});
    main.logbookButton()->click();
    auto* shown = dynamic_cast<LogbookWindow*>(main.logbookWindow());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->logbook().path(), other);
    EXPECT_TRUE(prompts.messages.empty());
}

// A window of its own, which the main dialog can be put in front of; it
// opens again where the pilot left it, as large and with the columns as wide.
TEST_F(LogbookWiring, TheLogbookWindowStandsApartAndOpensAsItWasLeft) {
    writeSettings({{"LogbookFile", logbookPath}});
    MainDialog main(prompts);
    main.show();
    main.logbookButton()->click();
    auto* window = dynamic_cast<LogbookWindow*>(main.logbookWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), nullptr);
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_EQ(window->windowHandle()->transientParent(), nullptr);

    window->resize(620, 410);
    window->move(30, 40);
    window->table()->horizontalHeader()->resizeSection(4, 333);
    const QRect left = window->geometry();
    window->close();
    const StoredSettings kept = readSettings();
    EXPECT_EQ(kept.count("Windows/Logbook/Geometry"), 1u);
    EXPECT_EQ(kept.count("Windows/Logbook/ColumnWidths"), 1u);

    main.logbookButton()->click();
    window = dynamic_cast<LogbookWindow*>(main.logbookWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), left.size());
    // Where a window manager frames it, the place may shift by the frame.
    EXPECT_LE((window->pos() - left.topLeft()).manhattanLength(), 40)
        << window->x() << "," << window->y();
    EXPECT_EQ(window->table()->horizontalHeader()->sectionSize(4), 333);
}

// A file that is no logbook is said, with its path, and left byte for byte.
// Yes starts a new logbook beside it, filled from the download folder's IGC
// files, and Setup points there; No changes nothing.
TEST_F(LogbookWiring, ADamagedLogbookIsLeftAloneAndANewOneOffered) {
    sim::SimulatorOptions options;
    options.logs = 2;
    const sim::Simulator instrument(options);
    const auto logs = instrument.state().logs;
    ASSERT_EQ(logs.size(), 2u);
    fs::create_directories(downloads / "2026");
    writeBytes(downloads / "first.igc",
               logs[0].igc + std::string(logs[0].security.begin(), logs[0].security.end()));
    writeBytes(downloads / "2026" / "second.IGC",
               logs[1].igc + std::string(logs[1].security.begin(), logs[1].security.end()));
    std::string garbage = "This is no logbook.\n";
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) & 0xFF);

    for (const Answer answer : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(answer == Answer::Yes ? "Yes" : "No");
        const fs::path folder = root() / (answer == Answer::Yes ? "yes" : "no");
        fs::create_directories(folder);
        const std::string damaged = (folder / "logbook.sqlite").string();
        writeBytes(damaged, garbage);
        const std::string fresh = Logbook::freshPathBeside(damaged);
        ASSERT_NE(fresh, damaged);
        writeSettings({{"LogbookFile", damaged}, {"DownloadFolder", downloads.string()}});
        RecordingPrompts asked;
        asked.answers = {answer};
        MainDialog main(asked);
        main.show();
        main.logbookButton()->click();

        ASSERT_FALSE(asked.messages.empty());
        const RecordedMessage& offer = asked.messages[0];
        EXPECT_EQ(offer.caption, "Logbook");
        EXPECT_EQ(offer.buttons, Buttons::YesNo);
        for (const std::string& part :
             {damaged, std::string("left as it is"), fresh, downloads.string()}) {
            EXPECT_NE(offer.text.find(part), std::string::npos) << part << "\n" << offer.text;
        }
        EXPECT_EQ(readBytes(damaged), garbage);
        if (answer == Answer::No) {
            EXPECT_EQ(asked.messages.size(), 1u);
            EXPECT_EQ(main.logbookWindow(), nullptr);
            EXPECT_FALSE(fs::exists(fresh));
            EXPECT_EQ(readSettings()["LogbookFile"], damaged);
            continue;
        }
        ASSERT_NE(main.logbookWindow(), nullptr);
        EXPECT_TRUE(main.logbookWindow()->isVisible());
        EXPECT_EQ(readSettings()["LogbookFile"], fresh);
        ASSERT_EQ(asked.messages.size(), 2u);
        EXPECT_EQ(asked.messages[1].text.rfind("The new logbook " + fresh + " holds 2 flights", 0),
                  0u)
            << asked.messages[1].text;
        EXPECT_EQ(filesIn(fresh),
                  (std::vector<std::string>{sameFile((downloads / "2026" / "second.IGC").string()),
                                            sameFile((downloads / "first.igc").string())}));
    }
}

// A logbook of a newer program is said and shown, never written: a download
// is saved all the same and the status line says it is not in the logbook.
TEST_F(LogbookWiring, ANewerLogbookIsShownButNotWritten) {
    {
        Logbook logbook;
        ASSERT_TRUE(logbook.open(logbookPath).usable());
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(logbookPath.c_str(), &db), SQLITE_OK);
    const std::string newer =
        "PRAGMA user_version = " + std::to_string(Logbook::kSchemaVersion + 1);
    EXPECT_EQ(sqlite3_exec(db, newer.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    sim::Simulator instrument;
    ASSERT_TRUE(instrument.start());
    useInstrument(instrument);
    MainDialog main(prompts);
    main.show();
    main.logbookButton()->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Logbook");
    EXPECT_FALSE(prompts.messages[0].text.empty());
    ASSERT_NE(main.logbookWindow(), nullptr);
    EXPECT_TRUE(main.logbookWindow()->isVisible());

    FlightLogsDialog& logs = main.logsDialog();
    logs.show();
    ASSERT_GE(logs.listedCount(), 1);
    const fs::path path = downloads / shortNameOf(logs, 0);
    transfer(logs, prompts, 0, path.string());
    logs.task().waitUntilDone();
    EXPECT_TRUE(fs::exists(path));
    const std::string status = logs.ui().statusText->text().toStdString();
    EXPECT_NE(status.find("The flight was saved but not entered in the logbook"), std::string::npos)
        << status;
}

// Setup keeps the chosen logbook file; Browse opens or creates one, never
// asking to replace it; empty stands for the default file.
TEST(SetupLogbookFile, TheChosenFileIsKept) {
    writeSettings({{"COMPORT", "1"}, {"MIN_FLIGHT_LOG_TIME", "5"}});
    QTemporaryDir folder;
    const std::string chosen = folder.filePath(QStringLiteral("club/logbook.sqlite")).toStdString();
    RecordingPrompts prompts;
    SetupDialog d(prompts);
    d.show();
    ASSERT_NE(d.logbookEdit(), nullptr);
    EXPECT_TRUE(d.logbookEdit()->text().isEmpty());
    EXPECT_EQ(d.logbookEdit()->placeholderText().toStdString(), Logbook::defaultPath());

    prompts.fileAnswers.push_back(chosen);
    d.logbookBrowseButton()->click();
    ASSERT_EQ(prompts.fileChoices.size(), 1u);
    EXPECT_FALSE(prompts.fileChoices[0].promptOverwrite);
    EXPECT_FALSE(prompts.fileChoices[0].mustExist);
    EXPECT_EQ(prompts.fileChoices[0].initialName, "logbook.sqlite");
    EXPECT_EQ(prompts.fileChoices[0].initialFolder,
              fs::path(Logbook::defaultPath()).parent_path().string());
    EXPECT_EQ(d.logbookEdit()->text().toStdString(), chosen);
    d.ui().okButton->click();
    EXPECT_EQ(readSettings()["LogbookFile"], chosen);
    EXPECT_EQ(d.settings().logbookFile, chosen);

    // Opened again: the chosen file, where Browse starts; Cancel keeps it.
    d.show();
    EXPECT_EQ(d.logbookEdit()->text().toStdString(), chosen);
    d.logbookBrowseButton()->click();  // not answered: cancelled
    EXPECT_EQ(prompts.fileChoices.back().initialFolder, fs::path(chosen).parent_path().string());
    EXPECT_EQ(d.logbookEdit()->text().toStdString(), chosen);
    d.logbookEdit()->setText(QStringLiteral("/somewhere/else.sqlite"));
    d.ui().cancelButton->click();
    EXPECT_EQ(readSettings()["LogbookFile"], chosen);

    d.show();
    d.logbookEdit()->clear();
    d.ui().okButton->click();
    EXPECT_EQ(readSettings().count("LogbookFile"), 0u);
    writeSettings({});
}

}  // namespace
}  // namespace vantor::test

#endif
