/*
 * Drives the navpoints dialog through its buttons and checks what it reads and writes (navpoint
 * .dat files and CUP files), what it sends to and fetches from a simulated instrument, and how it
 * builds and declares a task. SetUp gives each test a fresh simulator, navpoint table and dialog,
 * plus its own temporary folder holding points.dat with kFile. The prompts object hands the dialog
 * queued file names and answers, and records every message and file dialog it was shown. Tests
 * check both the screen and those records. Transfers run on dialog->task(), so a test calls
 * waitUntilDone before it looks at their results.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "../app/GuiTestSupport.h"
#include "RecordingPrompts.h"
#include "RunCommand.h"
#include "Simulator.h"
#include "app/MainDialog.h"
#include "navpoints/NavpointFile.h"
#include "navpoints/NavpointsDialog.h"
#include "ui_MainDialog.h"
#include "ui_NavpointsDialog.h"

namespace vantor::test {
namespace {

namespace fs = std::filesystem;

// The simulator takes what the program sent after the program has moved on.
bool eventually(const std::function<bool()>& condition) {
    // Polls every millisecond for up to two seconds and returns false only once the deadline has
    // passed; a condition that already holds returns true without sleeping.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Reads in binary so the \r\n line ends and the Latin-1 bytes are compared exactly as they lie on
// disk; a path that cannot be opened gives an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two navpoints, B before A, as the program writes them.
const std::string kFile =
    "7,47:30.1250N,008:15.0000E,450M,TA,B           ,GRASS       \r\n"
    "8,46:00.0000S,007:00.5000W,-20M,H,A           ,            \r\n";

// Latin-1 letters in name and comment, as the program writes them; the list
// and the message boxes show them as these characters.
const std::string kLatinOneLine =
    "5,47:30.1250N,008:15.0000E,450M,T,Caf\xE9        ,Pr\xE9 sal\xE9    \r\n";
// The same name as kLatinOneLine, written as UTF-8 for comparison with the list's QString, and
// padded like every name to twelve characters: three letters, one accented letter and eight
// spaces.
const char* const kLatinOneName = "Caf\xC3\xA9        ";
// The details box for that line: the number and name, then latitude, longitude, the altitude
// without its unit, and the comment, separated by newlines.
const char* const kLatinOneDetails =
    "5 Caf\xC3\xA9        \n47:30.1250N\n008:15.0000E\n450\nPr\xC3\xA9 sal\xC3\xA9    ";

// The dialog holds references to prompts and to *table, so both must outlive it.
class NavpointsDialogTest : public ::testing::Test {
protected:
    // A failed simulator start aborts the test here. The folder name carries the process id and
    // the test name, so concurrent runs and separate tests each get their own files.
    void SetUp() override {
        instrument = std::make_unique<sim::Simulator>();
        ASSERT_TRUE(instrument->start());
        table = std::make_unique<NavpointTable>();
        dialog = std::make_unique<NavpointsDialog>(prompts, *table);
        dialog->setPortName(instrument->devicePath());
        dir = fs::temp_directory_path() /
              ("vantor-navpoints-dialog-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        file = (dir / "points.dat").string();
        std::ofstream(file, std::ios::binary) << kFile;
    }
    // The dialog is destroyed before its folder is removed and before the table, simulator and
    // prompts that it refers to.
    void TearDown() override {
        dialog.reset();
        fs::remove_all(dir);
    }
    Ui::NavpointsDialog& ui() { return dialog->ui(); }
    // Gives the row texts top to bottom, which is the order the list shows.
    QStringList items(QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
    // Clicks once and then double-clicks at the centre of the row's rectangle. The row must be
    // visible, because the dialog is shown before this is used.
    void doubleClick(QListWidget* list, int row) {
        const QRect r = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Queues the path as the answer to the next file dialog. A click on From File with nothing
    // queued counts as a cancelled dialog, as the tests below rely on.
    void loadFile() {
        prompts.fileAnswers.push_back(file);
        ui().fromFileButton->click();
    }
    // The name must match the whole padded text of exactly one row.
    void selectNavpoint(const QString& name) {
        const auto found = ui().navpointList->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        ui().navpointList->setCurrentItem(found[0]);
    }
    // Called only once a message is known to have been shown.
    const RecordedMessage& lastMessage() { return prompts.messages.back(); }

    // Declared first, so it is destroyed last of the members.
    RecordingPrompts prompts;
    std::unique_ptr<sim::Simulator> instrument;
    std::unique_ptr<NavpointTable> table;
    std::unique_ptr<NavpointsDialog> dialog;
    fs::path dir;
    std::string file;
};

// The file holds B before A, but the list shows the names sorted.
TEST_F(NavpointsDialogTest, FileIsReadListedSortedAndWrittenBack) {
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), "Transfer Navpoints & Tasks");
    EXPECT_FALSE(ui().dudeButton->isVisible());
    loadFile();
    // One file dialog was shown, for the single From File click.
    ASSERT_EQ(prompts.fileChoices.size(), 1u);
    const FileChoice& open = prompts.fileChoices[0];
    const std::string filter =
        "Naypoint Files (*.dat *.txt)|*.dat;*.txt|CUP Files (*.cup)|*.cup|All Files (*.*)|*.*||";
    EXPECT_EQ(open.filter, filter);
    EXPECT_EQ(open.initialFolder, "\\My Documents\\");
    EXPECT_TRUE(open.mustExist);
    EXPECT_EQ(open.owner, dialog.get());
    EXPECT_EQ(items(ui().navpointList), (QStringList{"A           ", "B           "}));
    // The dialog remembers the full path of the file it read, not only its folder.
    EXPECT_EQ(dialog->fileFolder(), file);

    // Row 0 is A after sorting, and its details carry the number 8 from the file's second line.
    // The empty comment shows as twelve spaces.
    doubleClick(ui().navpointList, 0);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(lastMessage().text, "8 A           \n46:00.0000S\n007:00.5000W\n-20\n            ");
    EXPECT_EQ(lastMessage().caption, "Waypoint");
    doubleClick(ui().navpointList, 1);
    EXPECT_EQ(lastMessage().text, "7 B           \n47:30.1250N\n008:15.0000E\n450\nGRASS       ");

    // Cancelled file dialogs change nothing.
    ui().fromFileButton->click();
    // Neither click has a queued answer, so both dialogs are cancelled. The count grows from 1 to
    // 3, the reopened From File dialog starts at the last file, and the table keeps its two
    // entries.
    ui().toFileButton->click();
    EXPECT_EQ(prompts.fileChoices.size(), 3u);
    EXPECT_EQ(prompts.fileChoices[1].initialFolder, file);
    EXPECT_EQ(table->count, 2);

    const std::string out = (dir / "out.dat").string();
    prompts.fileAnswers.push_back(out);
    ui().toFileButton->click();
    const FileChoice& save = prompts.fileChoices.back();
    EXPECT_EQ(save.initialName, file);
    EXPECT_EQ(save.filter, filter);
    EXPECT_EQ(save.defaultExtension, "dat");
    EXPECT_TRUE(save.promptOverwrite);
    // The output matches the input byte for byte with B first, so the sort applies only to the
    // list and the table keeps the file's order.
    EXPECT_EQ(readFile(out), kFile);
    // The two messages are the two details boxes from the double-clicks above.
    EXPECT_EQ(prompts.messages.size(), 2u);  // nothing said on success
}

// First a path that does not exist, then a folder: each is accepted by the file dialog but cannot
// be read as a file.
TEST_F(NavpointsDialogTest, FileFailures) {
    dialog->show();
    loadFile();
    // Chosen, but it cannot be opened or read: the pilot's navpoints stay.
    for (const fs::path& unreadable : {dir / "gone.dat", dir}) {
        prompts.fileAnswers.push_back(unreadable.string());
        ui().fromFileButton->click();
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(lastMessage().text, "Error retrieving file.");
        EXPECT_EQ(lastMessage().caption, "");  // the application's name
        EXPECT_EQ(table->count, 2);
        EXPECT_EQ(items(ui().navpointList), (QStringList{"A           ", "B           "}));
        prompts.messages.clear();
    }

    // The parent folder does not exist, so the file cannot be created.
    prompts.fileAnswers.push_back((dir / "no-folder" / "x.dat").string());
    ui().toFileButton->click();
    EXPECT_EQ(lastMessage().text, "Could not open file for writing.");
    EXPECT_EQ(lastMessage().caption, "Error");
}

// The first line of every CUP file written here and of each CUP file fed to the dialog.
const std::string kCupHeader =
    "name,code,country,lat,lon,elev,style,rwdir,rwlen,rwwidth,freq,desc\r\n";

// The file dialogs open on the kind of file used last, and a name saved
// without an extension takes that of the kind chosen.
TEST_F(NavpointsDialogTest, FileDialogsFollowTheKindOfFile) {
    // After loading a .dat file, the reopened open dialog selects filter 0.
    dialog->show();
    loadFile();  // a .dat file
    ui().fromFileButton->click();
    EXPECT_EQ(prompts.fileChoices.back().filterIndex, 0);

    // The name has no extension and filter 1 is chosen, so the file is saved as mine.cup in CUP
    // form. The save dialog itself still opened on filter 0, because the last file was a .dat.
    prompts.fileAnswers.push_back((dir / "mine").string());
    prompts.filterAnswers = {1};  // "CUP Files (*.cup)"
    ui().toFileButton->click();
    EXPECT_EQ(prompts.fileChoices.back().filterIndex, 0);
    EXPECT_FALSE(fs::exists(dir / "mine.dat"));
    EXPECT_EQ(readFile(dir / "mine.cup").rfind(kCupHeader, 0), 0u);
    // From now on both dialogs open on filter 1, the kind of file last used.
    ui().fromFileButton->click();
    EXPECT_EQ(prompts.fileChoices.back().filterIndex, 1);
    ui().toFileButton->click();
    EXPECT_EQ(prompts.fileChoices.back().filterIndex, 1);

    // Any other kind of file: "All Files", and a bare name is a navpoint file.
    prompts.fileAnswers.push_back((dir / "points.wpt").string());
    // With All Files chosen, an explicit .wpt extension is kept. The next save, with a bare name,
    // gets .dat and the same navpoint-file content as points.wpt.
    prompts.filterAnswers = {2};
    ui().toFileButton->click();
    prompts.fileAnswers.push_back((dir / "bare").string());
    ui().toFileButton->click();
    EXPECT_EQ(prompts.fileChoices.back().filterIndex, 2);
    EXPECT_EQ(readFile(dir / "bare.dat"), readFile(dir / "points.wpt"));
}

// A CUP file is read and written by its extension; its first task is offered
// for the task list.
TEST_F(NavpointsDialogTest, CupFileIsReadWithItsTaskAndWrittenAsCup) {
    // The upper-case extension is still taken as CUP. The content holds two waypoints, one line
    // that is no waypoint, a task section whose task names three points with Home twice, and an
    // options line.
    const std::string cup = (dir / "contest.CUP").string();
    std::ofstream(cup, std::ios::binary)
        << kCupHeader
        << "\"Hilltop\",HT,,4730.125N,00815.000E,1640ft,7,,,,,\"Summit\"\r\n"
           "\"Home \xC3\x84\",HM,,4600.000S,00700.500W,-20.0m,5,,,,,\"\"\r\n"
           "bad line\r\n"
           "-----Related Tasks-----\r\n"
           "\"Tri\xC3\xA4ngle\",\"Home \xC3\x84\",\"Hilltop\",\"Home \xC3\x84\"\r\n"
           "Options,TaskTime=03:00:00\r\n";
    dialog->show();
    prompts.fileAnswers.push_back(cup);
    // Yes answers the question whether to take the file's task.
    prompts.answers = {Answer::Yes};
    ui().fromFileButton->click();
    // Names are upper-cased, the non-ASCII letter in the second name shows as a plain A, and the
    // list is sorted.
    EXPECT_EQ(items(ui().navpointList), (QStringList{"HILLTOP", "HOME A"}));
    // Only the bad line counts as skipped. The task-section and options lines are not counted.
    EXPECT_EQ(ui().statusText->text(), "1 line skipped: not a navpoint");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(lastMessage().text,
              "Take the file's task \"Tri\xC3\xA4ngle\" (3 points) into the task list?");
    EXPECT_EQ(lastMessage().caption, "Task");
    EXPECT_EQ(lastMessage().buttons, Buttons::YesNo);
    // The task list keeps the task's order, including the repetition.
    EXPECT_EQ(items(ui().taskList), (QStringList{"HOME A", "HILLTOP", "HOME A"}));
    doubleClick(ui().navpointList, 0);
    // 1640 ft becomes 500 m (1640 × 0.3048 = 499.87, rounded). The number 1 follows the waypoint's
    // place in the file, and the comment is upper-cased as well.
    EXPECT_EQ(lastMessage().text, "1 HILLTOP\n47:30.1250N\n008:15.0000E\n500\nSUMMIT");

    const std::string out = (dir / "out.cup").string();
    prompts.fileAnswers.push_back(out);
    ui().toFileButton->click();
    EXPECT_EQ(prompts.fileChoices.back().initialName, cup);
    // The name also fills the code column, and the elevation is written in metres as 500.0m. The
    // style becomes 1 for the first waypoint and stays 5 for the second.
    EXPECT_EQ(readFile(out),
              kCupHeader +
                  "\"HILLTOP\",HILLTOP,,4730.125N,00815.000E,500.0m,1,,,,,\"SUMMIT\"\r\n"
                  "\"HOME A\",HOME A,,4600.000S,00700.500W,-20.0m,5,,,,,\"\"\r\n");

    // Declined, the task list stays; a task whose point the file lacks is not taken.
    prompts.messages.clear();
    // With No, the only message is the question, and the task list built above is left as it is.
    prompts.answers = {Answer::No};
    prompts.fileAnswers.push_back(cup);
    ui().fromFileButton->click();
    EXPECT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(items(ui().taskList), (QStringList{"HOME A", "HILLTOP", "HOME A"}));
    // The task refers to a point that is not among the waypoints, and the Hilltop line ends
    // without a description.
    std::ofstream(cup, std::ios::binary)
        << kCupHeader << "\"Hilltop\",HT,,4730.125N,00815.000E,1640ft,7,,,,,\r\n"
        << "-----Related Tasks-----\r\n\"Lost\",\"Hilltop\",\"Nowhere\"\r\n";
    prompts.answers = {Answer::Yes};
    prompts.fileAnswers.push_back(cup);
    ui().fromFileButton->click();
    // The last of the three messages is the refusal. The navpoints are still replaced by the
    // file's one waypoint, while the task list stays.
    ASSERT_EQ(prompts.messages.size(), 3u);
    EXPECT_EQ(lastMessage().text, "The task point \"Nowhere\" is not among the file's waypoints.");
    EXPECT_EQ(lastMessage().caption, "Error");
    EXPECT_EQ(items(ui().navpointList), QStringList{"HILLTOP"});
    EXPECT_EQ(items(ui().taskList), (QStringList{"HOME A", "HILLTOP", "HOME A"}));
}

// A CUP file without a waypoint that reads is refused; the navpoints stay,
// and so does what "To Vantor" would send.
TEST_F(NavpointsDialogTest, CupFileWithoutWaypointsLeavesTheNavpoints) {
    // kFile's lines are navpoint-file lines, none of which reads as a CUP waypoint, so the file is
    // refused as a whole.
    dialog->show();
    loadFile();
    const std::string cup = (dir / "other.cup").string();
    std::ofstream(cup, std::ios::binary) << kFile;
    prompts.fileAnswers.push_back(cup);
    ui().fromFileButton->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(lastMessage().text,
              "This CUP file holds no waypoint that could be read.\nThe navpoints are as they "
              "were.");
    EXPECT_EQ(lastMessage().caption, "Error");
    EXPECT_EQ(table->count, 2);
    EXPECT_EQ(items(ui().navpointList), (QStringList{"A           ", "B           "}));
}

// Case one holds a header line, kFile's two lines, a blank line and a line with the hemisphere
// letter X, so two lines are skipped. Case two checks the singular wording. Case three has only
// blank or space-only lines, which are not counted, so the status is empty.
TEST_F(NavpointsDialogTest, LinesThatAreNoNavpointsAreCountedInTheStatus) {
    dialog->show();
    const struct {
        std::string text;
        const char* status;
    } cases[] = {
        {"Number,Latitude,Longitude\r\n" + kFile + "\r\n9,47:30.1250X,008:15.0000E,0M,,BAD,\r\n",
         "2 lines skipped: not navpoints"},
        {kFile + "not a navpoint\n", "1 line skipped: not a navpoint"},
        {kFile + "\r\n  \r\n", ""},  // blank lines are not worth a word
    };
    // Each case rewrites points.dat and loads it again, and the list comes out the same each time.
    for (const auto& c : cases) {
        std::ofstream(file, std::ios::binary) << c.text;
        loadFile();
        EXPECT_EQ(ui().statusText->text(), c.status);
        EXPECT_EQ(items(ui().navpointList), (QStringList{"A           ", "B           "}));
    }
    // Skipped lines are reported only in the status line, never in a message box.
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(NavpointsDialogTest, LatinOneTextsShowAsTheirLettersAndAreWrittenAsTheirBytes) {
    // The file holds only the Latin-1 line.
    std::ofstream(file, std::ios::binary) << kLatinOneLine;
    dialog->show();
    loadFile();
    EXPECT_EQ(items(ui().navpointList), QStringList{QString::fromUtf8(kLatinOneName)});
    // The double-click finds the navpoint by the shown text, so converting the name to the list
    // and back must give the same name.
    doubleClick(ui().navpointList, 0);  // found again by its name
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(lastMessage().text, kLatinOneDetails);
    const std::string out = (dir / "out.dat").string();
    prompts.fileAnswers.push_back(out);
    ui().toFileButton->click();
    // The name and comment go back to disk as single Latin-1 bytes.
    EXPECT_EQ(readFile(out), kLatinOneLine);
}

TEST_F(NavpointsDialogTest, FileGoesToTheInstrumentAndComesBackUnchanged) {
    std::ofstream(file, std::ios::binary) << kFile + kLatinOneLine;
    dialog->show();
    loadFile();
    // The confirmation question shown here is counted as answered Yes, as the check below records.
    ui().toVantorButton->click();
    // Only Cancel is live while the transfer runs.
    EXPECT_FALSE(ui().toVantorButton->isEnabled());
    EXPECT_FALSE(ui().fromFileButton->isEnabled());
    EXPECT_TRUE(ui().cancelButton->isEnabled());
    // close() returns false, and the dialog stays up while a transfer runs.
    EXPECT_FALSE(dialog->close());  // not while the transfer runs
    dialog->task().waitUntilDone();
    EXPECT_FALSE(ui().cancelButton->isEnabled());
    // One progress step per navpoint: 3 of 3.
    EXPECT_EQ(ui().progressBar->value(), 3);
    EXPECT_EQ(ui().progressBar->maximum(), 3);
    ASSERT_EQ(prompts.messages.size(), 1u);  // the question, answered Yes
    EXPECT_EQ(lastMessage().text,
              "Replace the navpoints in the instrument with the 3 in the list?");
    EXPECT_EQ(lastMessage().buttons, Buttons::YesNo);
    prompts.messages.clear();
    EXPECT_TRUE(dialog->isEnabled());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(ui().statusText->text(), "Success");
    // sent[2] is the Latin-1 line. From offset 14 on, it holds the twelve-character name followed
    // by the twelve-character comment.
    const auto sent = instrument->state().navpoints;
    ASSERT_EQ(sent.size(), 3u);
    // Name and comment went as the file's bytes.
    EXPECT_EQ(std::string(sent[2].begin() + 14, sent[2].end()),
              "Caf\xE9        Pr\xE9 sal\xE9    ");

    // Emptying the table and refilling the list clears the list, so everything shown afterwards
    // comes from the download.
    table->count = 0;
    dialog->fillNavpointList();
    ui().fromVantorButton->click();
    dialog->task().waitUntilDone();
    EXPECT_EQ(ui().statusText->text(), "Success");
    // The downloaded navpoints are listed sorted, and writing them out gives the original file,
    // order and numbers included.
    EXPECT_EQ(items(ui().navpointList),
              (QStringList{"A           ", "B           ", QString::fromUtf8(kLatinOneName)}));
    const std::string out = (dir / "back.dat").string();
    prompts.fileAnswers.push_back(out);
    ui().toFileButton->click();
    EXPECT_EQ(readFile(out), kFile + kLatinOneLine);
    EXPECT_TRUE(prompts.messages.empty());
    doubleClick(ui().navpointList, 2);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(lastMessage().text, kLatinOneDetails);
}

// A download that breaks off part way leaves the table and the list as they
// were, so "To File" writes what the list shows, never a partial download.
TEST_F(NavpointsDialogTest, BrokenDownloadChangesNothing) {
    // The simulator starts with five navpoints and stays silent on the command c 3, so the
    // download stops before it is complete.
    sim::SimulatorOptions options;
    options.navpoints = 5;
    instrument->setState(sim::initialState(options));
    instrument->failReplies("c 3", sim::ReplyFault::Silent, -1);
    dialog->show();
    loadFile();
    ui().fromVantorButton->click();
    dialog->task().waitUntilDone();
    EXPECT_EQ(ui().statusText->text(), "Failure");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(lastMessage().text, "Transfer Error.");
    EXPECT_EQ(items(ui().navpointList), (QStringList{"A           ", "B           "}));
    // The table still has the two navpoints read from the file.
    EXPECT_EQ(table->count, 2);
    const std::string out = (dir / "after.dat").string();
    prompts.fileAnswers.push_back(out);
    ui().toFileButton->click();
    EXPECT_EQ(readFile(out), kFile);
    // After the failure the line is back at 4800.
    EXPECT_EQ(instrument->rate(), 4800);
}

// The status line keeps saying where a broken upload left the instrument.
TEST_F(NavpointsDialogTest, BrokenUploadSaysWhatTheInstrumentHolds) {
    dialog->show();
    loadFile();
    // Damaged records make the upload stop after the first of the two navpoints, as the message
    // below says.
    instrument->failRecords(sim::ReplyFault::Damaged, -1, 1);
    ui().toVantorButton->click();
    dialog->task().waitUntilDone();
    const std::string held =
        "The instrument stopped answering after 1 of the 2 navpoints.\nIts navpoints were "
        "cleared before the upload, so it holds at most that one now (it may keep none until it "
        "gets the upload's closing record).\nCheck the cable and send the navpoints "
        "again.";
    // The messages are the confirmation question, then one captioned Waypoint Transfer Failure,
    // then the explanation, which belongs to the dialog.
    ASSERT_EQ(prompts.messages.size(), 3u);  // the question first
    EXPECT_EQ(prompts.messages[1].caption, "Waypoint Transfer Failure");
    EXPECT_EQ(prompts.messages[2].text, held);
    EXPECT_EQ(prompts.messages[2].owner, dialog.get());
    // The status line carries the same text with each newline replaced by a space.
    EXPECT_EQ(
        ui().statusText->text().toStdString(),
        "The instrument stopped answering after 1 of the 2 navpoints. Its navpoints were "
        "cleared before the upload, so it holds at most that one now (it may keep none until it "
        "gets the upload's closing record). Check the cable and send the "
        "navpoints again.");
    EXPECT_TRUE(ui().toVantorButton->isEnabled());
    EXPECT_EQ(instrument->rate(), 4800);
}

// Cancel (or Escape) stops either transfer at the next navpoint, with the
// line at its line rate again: an upload says how many navpoints went, a
// download leaves the table and the list as they were.
TEST_F(NavpointsDialogTest, CancelStopsEitherTransfer) {
    // Fills the table with 1500 navpoints named P0 to P1499 without a file, so the upload has
    // enough records for a cancel to land part way.
    table->count = 1500;
    for (int i = 0; i < 1500; ++i) {
        std::string name = std::to_string(i);
        name.insert(name.begin(), 'P');
        table->entries[static_cast<std::size_t>(i)].setName(name);
    }
    dialog->show();
    instrument->setPacing(true);
    // Waits up to 6000 × 10 ms = 60 s for the first counted navpoint. qWait keeps the event loop
    // running so the progress bar can update.
    auto waitForProgress = [&] {
        for (int i = 0; i < 6000 && ui().progressBar->value() < 1; ++i) QTest::qWait(10);
        return ui().progressBar->value() >= 1;
    };

    ui().toVantorButton->click();
    ASSERT_TRUE(waitForProgress());
    EXPECT_TRUE(ui().cancelButton->isEnabled());
    EXPECT_FALSE(ui().fromVantorButton->isEnabled());
    ui().cancelButton->click();
    dialog->task().waitUntilDone();
    // At least one navpoint went and not all 1500 did, so the cancel landed mid-transfer.
    const std::size_t sent = instrument->state().navpoints.size();
    EXPECT_GE(sent, 1u);
    EXPECT_LT(sent, 1500u);
    ASSERT_EQ(prompts.messages.size(), 2u);  // the question first
    // Uses "navpoint" for exactly one and "navpoints" otherwise. For example, 7 sent gives
    // "...holds only the 7 navpoints sent."
    const std::string said = "The upload was cancelled after " + std::to_string(sent) +
                             " of the 1500 navpoints.\nThe instrument's earlier navpoints were "
                             "cleared before the upload, so it now holds only the " +
                             std::to_string(sent) + (sent == 1 ? " navpoint" : " navpoints") +
                             " sent.";
    EXPECT_EQ(lastMessage().text, said);
    EXPECT_EQ(lastMessage().caption, "Transfer Cancelled");
    EXPECT_EQ(ui().statusText->text().toStdString(),
              QString::fromStdString(said).replace('\n', ' ').toStdString());
    EXPECT_EQ(instrument->rate(), 4800);
    EXPECT_FALSE(ui().cancelButton->isEnabled());
    EXPECT_TRUE(ui().toVantorButton->isEnabled());

    // The instrument now holds 1500 navpoints to download, and this time Escape cancels.
    sim::SimulatorOptions options;
    options.navpoints = 1500;
    instrument->setState(sim::initialState(options));
    prompts.messages.clear();
    ui().fromVantorButton->click();
    ASSERT_TRUE(waitForProgress());
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    dialog->task().waitUntilDone();
    EXPECT_EQ(ui().statusText->text(), "Transfer Cancelled");
    EXPECT_TRUE(prompts.messages.empty());
    // The table still holds the 1500 uploaded entries, P0 first, so nothing from the cancelled
    // download got in.
    ASSERT_EQ(table->count, 1500);
    EXPECT_EQ(table->entries[0].nameText(), "P0");
    EXPECT_EQ(ui().navpointList->count(), 1500);
    EXPECT_EQ(instrument->rate(), 4800);
    EXPECT_TRUE(dialog->isVisible());  // Escape stopped the transfer, not the dialog
}

TEST_F(NavpointsDialogTest, UploadOfMoreThan1500AsksFirst) {
    // Only the count is set. The warning comes before any transfer, so the entries' contents do
    // not matter.
    table->count = 1501;
    dialog->show();
    instrument->clearHistory();
    prompts.answers = {Answer::No};
    ui().toVantorButton->click();
    // After No to the warning, the replace question is not asked, so only one message is shown.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(lastMessage().text,
              "The Vantor Series only holds 1500 Navpoints.\nNot all navpoints will be "
              "loaded.\nWould you like to continue?");
    EXPECT_EQ(lastMessage().caption, "Warning!!!");
    EXPECT_EQ(lastMessage().buttons, Buttons::YesNo);
    EXPECT_FALSE(dialog->task().running());
    // Clearing the history beforehand makes this show that nothing at all was sent.
    EXPECT_TRUE(instrument->received().empty());
}

// "To Vantor" replaces what the instrument holds: it asks, and No sends nothing.
TEST_F(NavpointsDialogTest, UploadAsksBeforeReplacingTheInstrumentsNavpoints) {
    dialog->show();
    loadFile();
    instrument->clearHistory();
    prompts.answers = {Answer::No};
    ui().toVantorButton->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(lastMessage().text,
              "Replace the navpoints in the instrument with the 2 in the list?");
    EXPECT_EQ(lastMessage().owner, dialog.get());
    EXPECT_FALSE(dialog->task().running());
    EXPECT_TRUE(instrument->received().empty());
}

// "To File" gives a name without extension ".dat", and "From File" starts at
// what it saved; the list shows each navpoint's place as a tooltip.
TEST_F(NavpointsDialogTest, SavedFileIsFoundAgainAndNavpointsShowWhereTheyAre) {
    dialog->show();
    loadFile();
    // Row 1 is B. Its tooltip gives latitude, longitude and the altitude with the unit m.
    EXPECT_EQ(ui().navpointList->item(1)->toolTip(), "47:30.1250N 008:15.0000E, 450 m");
    prompts.fileAnswers.push_back((dir / "saved").string());
    ui().toFileButton->click();
    const std::string saved = (dir / "saved.dat").string();
    EXPECT_EQ(readFile(saved), kFile);
    // Only the name with .dat added exists on disk.
    EXPECT_FALSE(fs::exists(dir / "saved"));
    ui().fromFileButton->click();  // cancelled
    // No answer is queued, so this open dialog is cancelled, but it starts at the saved file.
    EXPECT_EQ(prompts.fileChoices.back().initialFolder, saved);
}

TEST_F(NavpointsDialogTest, TaskPointsMoveUpAndDown) {
    dialog->show();
    loadFile();
    // Adds A and then B to the task.
    for (const char* name : {"A           ", "B           "}) {
        selectNavpoint(QString::fromLatin1(name));
        ui().addButton->click();
    }
    ui().taskList->setCurrentRow(1);
    ui().upButton->click();
    EXPECT_EQ(items(ui().taskList), (QStringList{"B           ", "A           "}));
    // The moved point stays selected on its new row.
    EXPECT_EQ(ui().taskList->currentRow(), 0);  // the point stays selected
    // Up on the first row and Down on the last change nothing. Only the one Down between them
    // swaps the rows back.
    ui().upButton->click();                     // already first
    ui().downButton->click();
    ui().downButton->click();  // already last
    EXPECT_EQ(items(ui().taskList), (QStringList{"A           ", "B           "}));
    // The declaration follows the task list's order.
    EXPECT_EQ(dialog->declaration().points[1].nameText(), "B           ");
}

TEST_F(NavpointsDialogTest, TaskIsBuiltDeclaredAndFetched) {
    dialog->show();
    loadFile();
    // Add with no navpoint selected adds nothing.
    ui().addButton->click();  // nothing selected
    EXPECT_EQ(ui().taskList->count(), 0);
    selectNavpoint("B           ");
    ui().addButton->click();
    selectNavpoint("A           ");
    ui().addButton->click();
    // A second Add with A still selected adds A again, so a point may appear more than once.
    ui().addButton->click();
    EXPECT_EQ(items(ui().taskList), (QStringList{"B           ", "A           ", "A           "}));
    ui().taskList->setCurrentRow(0);
    ui().deleteButton->click();
    EXPECT_EQ(items(ui().taskList), (QStringList{"A           ", "A           "}));

    // The declaration is sent without waiting on task(), and the confirmation follows at once.
    ui().taskToVantorButton->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(lastMessage().text, "Declaration sent.");
    EXPECT_EQ(lastMessage().owner, dialog.get());

    // The command line reads back what the dialog declared.
    const CommandResult printed =
        runCommand(shellPath(VANTORCTL_PATH) + " --port " + instrument->devicePath() + " task get");
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.output, "A,46:00.0000S,007:00.5000W\nA,46:00.0000S,007:00.5000W\n");

    // Opening again starts an empty task; the navpoints stay.
    dialog->hide();
    dialog->show();
    EXPECT_EQ(ui().taskList->count(), 0);
    EXPECT_EQ(ui().navpointList->count(), 2);

    ui().taskFromVantorButton->click();
    EXPECT_EQ(items(ui().taskList), (QStringList{"A           ", "A           "}));
    // A task point's details show the name, latitude and longitude only, under the caption
    // Declaration.
    doubleClick(ui().taskList, 1);
    EXPECT_EQ(lastMessage().text, "A           \n46:00.0000S\n007:00.5000W");
    EXPECT_EQ(lastMessage().caption, "Declaration");
}

TEST_F(NavpointsDialogTest, HiddenButtonSendsTheSelectedNavpointAsASentence) {
    dialog->show();
    loadFile();
    // Pressed with no navpoint selected, the button shows only a message.
    ui().dudeButton->click();
    EXPECT_EQ(lastMessage().text, "That sucks");
    EXPECT_EQ(lastMessage().caption, "Nothing Selected");

    selectNavpoint("B           ");
    instrument->clearHistory();
    ui().dudeButton->click();
    // B's fields as the sentence carries them: latitude and longitude without colons, the altitude
    // without its unit, then the padded name and comment.
    const std::string body = "!n,0,4730.1250N,00815.0000E,450,7,3,B           ,GRASS       ";
    // The checksum is the XOR of every byte after the leading '!', written as '*' and two
    // upper-case hex digits, and followed by a newline.
    std::uint8_t x = 0;
    for (std::size_t i = 1; i < body.size(); ++i) x ^= static_cast<std::uint8_t>(body[i]);
    char sum[8];
    std::snprintf(sum, sizeof sum, "*%02X\n", x);
    // The simulator receives the sentence only after the click has returned, so this polls for it.
    EXPECT_TRUE(eventually([&] { return instrument->received() == body + sum; }));

    // A port that cannot be opened gives the message No Com.
    dialog->setPortName("/nonexistent/tty");
    ui().dudeButton->click();
    EXPECT_EQ(lastMessage().text, "No Com");
}

TEST(NavpointsDialogInMain, OpensFromTheMainDialogWithThePort) {
    // Port setting 3 should reach the dialog as COM3:.
    writeSettings({{"COMPORT", "3"}});
    RecordingPrompts prompts;
    MainDialog main(prompts);
    QDialog* opened = nullptr;
    // Replaces the modal run, so the dialog is shown and rejected at once instead of blocking the
    // test.
    main.runModal = [&](QDialog& d) {
        opened = &d;
        d.show();
        d.reject();
    };
    main.ui().navpointsButton->click();
    // The Navpoints button opens the main dialog's own navpoints dialog, not a new one.
    EXPECT_EQ(opened, &main.navpointsDialog());
    EXPECT_EQ(main.navpointsDialog().portName(), "COM3:");
}

}  // namespace
}  // namespace vantor::test
