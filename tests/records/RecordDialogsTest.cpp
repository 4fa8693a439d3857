/*
 * Exercises the pilot name and glider dialogs, and the command-line tool, against a simulated
 * instrument. Each test starts a fresh simulator, points a dialog at its device path, and drives
 * the widgets with real key events and clicks. It then checks two things: the bytes and request
 * lines the simulator recorded, and what RecordingPrompts captured (messages, beeps, file
 * choices). Queued answers in RecordingPrompts play the part of the user at each question or file
 * box. Record files go in a temporary directory named after the process id, which is removed when
 * the test ends.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "../app/GuiTestSupport.h"
#include "RecordingPrompts.h"
#include "RunCommand.h"
#include "Simulator.h"
#include "app/MainDialog.h"
#include "link/PortName.h"
#include "records/GliderDialog.h"
#include "records/PilotNameDialog.h"
#include "ui/CommaFreeText.h"
#include "ui/DialogUnits.h"
#include "ui_GliderDialog.h"
#include "ui_MainDialog.h"
#include "ui_PilotNameDialog.h"

namespace vantor::test {
namespace {

namespace fs = std::filesystem;

// The exact question the glider dialog asks, both when the lock box is ticked and again when a
// locked polar is sent.
constexpr const char* kLockQuestion =
    "Setting Configuration Lock will prevent adjustment of\n"
    "Electronic Total Energy, Slow Alarm, and Polar.\n"
    "Are you sure you want to Lock Configuration?";

// Returns std::string so EXPECT_EQ can compare a box's text straight against string literals.
std::string text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

// Copies bytes [from, from + n) of a record into a string; the caller must keep from + n within
// the block, since no bounds are checked.
std::string blockText(const std::vector<std::uint8_t>& block, std::size_t from, std::size_t n) {
    return std::string(block.begin() + static_cast<std::ptrdiff_t>(from),
                       block.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// Gives each test its own started simulator; a failed start is a fatal failure in SetUp, so the
// test body does not run.
class RecordDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        instrument = std::make_unique<sim::Simulator>();
        ASSERT_TRUE(instrument->start());
    }
    // Passes an empty map to setPortMap after every test, so no port mapping set by one test
    // carries into the next.
    void TearDown() override { setPortMap({}); }
    std::string device() const { return instrument->devicePath(); }

    // Shared by every dialog a test builds, so messages from several dialogs pile up here in the
    // order they were raised.
    RecordingPrompts prompts;
    std::unique_ptr<sim::Simulator> instrument;
};

// ---------------------------------------------------------------- shared record

TEST_F(RecordDialogsTest, PreferencesAreFetchedOnceAndEditsStayInTheMasterRecord) {
    // The simulator is given its values before MainDialog exists; the dialog's own record starts
    // as the defaults checked just below, so nothing is fetched at construction.
    auto state = instrument->state();
    state.instrumentType = 1;
    // copy_n takes exactly the 24 padded characters and leaves out the literal's terminating null,
    // as the record has no terminator.
    std::copy_n("Sim Pilot               ", 24, state.pilotPreferences.begin());
    instrument->setState(state);
    // Saves settings naming the simulator's port, so that MainDialog reads them when it is built.
    writeSettings(instrumentPort(device()));
    MainDialog main(prompts);
    EXPECT_EQ(main.pilotPreferences(), PilotPreferences());
    EXPECT_EQ(main.instrumentType(), 0);

    std::vector<std::string> shownNames;
    // Replaces the modal loop: only the first showing types a new name, and every showing is
    // rejected, so any later name can only come from the edit kept in MainDialog's record.
    main.runModal = [&](QDialog& d) {
        ASSERT_EQ(&d, &main.pilotNameDialog());
        d.show();
        auto* edit = main.pilotNameDialog().ui().nameEdit;
        shownNames.push_back(text(edit));
        if (shownNames.size() == 1) {
            edit->selectAll();
            QTest::keyClicks(edit, "Edited Name");
        }
        d.reject();  // closed without sending
    };
    // Three openings of the same dialog; the simulator's line history below must show a single
    // fetch across all of them.
    for (int i = 0; i < 3; ++i) main.ui().pilotNameButton->click();

    const auto lines = instrument->lines();
    // Each request line is counted across the three openings; a count of 1 means later openings
    // reuse the master record instead of asking again.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "o"), 1);  // the instrument only once
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "w"), 1);
    EXPECT_EQ(main.instrumentType(), 1);
    EXPECT_TRUE(prompts.messages.empty());
    ASSERT_EQ(shownNames.size(), 3u);
    // The name without the record's padding; the record keeps its 24 characters.
    EXPECT_EQ(shownNames[0], "Sim Pilot");
    EXPECT_EQ(shownNames[1], "Edited Name");
    EXPECT_EQ(main.pilotPreferences().name(), "Edited Name             ");
    // The rest of the record is the instrument's.
    EXPECT_EQ(main.pilotPreferences().auxByte1, 1);
}

TEST_F(RecordDialogsTest, WithoutAnInstrumentTheFirstOpeningSaysSoAndShowsTheDefaults) {
    // Settings name a port with no instrument behind it.
    writeSettings(absentPort());
    MainDialog main(prompts);
    std::vector<std::size_t> messagesWhenShown;
    main.runModal = [&](QDialog& d) {
        d.show();
        // Records how many messages existed at each showing: 1 both times means the failure is
        // reported before the first showing and not again at the second.
        messagesWhenShown.push_back(prompts.messages.size());
        EXPECT_EQ(text(main.pilotNameDialog().ui().nameEdit), "Default Pilot");
        d.reject();
    };
    main.ui().pilotNameButton->click();
    main.ui().pilotNameButton->click();
    EXPECT_EQ(messagesWhenShown, (std::vector<std::size_t>{1, 1}));
    ASSERT_EQ(prompts.messages.size(), 1u);  // the type fetch is quiet
    EXPECT_EQ(prompts.messages[0].caption, "Can't open comm port");
    EXPECT_EQ(main.instrumentType(), 0);
    EXPECT_EQ(main.pilotPreferences(), PilotPreferences());
}

// ---------------------------------------------------------------- pilot name

TEST_F(RecordDialogsTest, PilotNameEditsTheRecordAndGoesBothWays) {
    PilotNameDialog dialog(prompts);
    // Points the dialog at the simulator without showing it.
    dialog.receiveSettings(device(), 0);
    // Sets the record to a name shorter than 24 characters and without padding.
    dialog.preferences().setName("Abc");  // as a short name from a file
    dialog.show();
    auto* edit = dialog.ui().nameEdit;
    EXPECT_EQ(text(edit), "Abc");
    EXPECT_EQ(dialog.preferences().name(), "Abc");  // showing is no edit
    // The box's limit matches the record's 24 characters.
    EXPECT_EQ(edit->maxLength(), 24);

    edit->selectAll();
    // Typing over the selection pads the record: 3 letters plus 21 spaces make 24.
    QTest::keyClicks(edit, "Zoe");
    EXPECT_EQ(dialog.preferences().name(), "Zoe" + std::string(21, ' '));
    // Only 21 of the 30 letters fit after the 3 already there (24 − 3), so the box and the record
    // both stop at 24.
    QTest::keyClicks(edit, std::string(30, 'x').c_str());  // the box holds what the record keeps
    EXPECT_EQ(text(edit), "Zoe" + std::string(21, 'x'));
    EXPECT_EQ(dialog.preferences().name(), "Zoe" + std::string(21, 'x'));

    // A successful send raises one Success message and leaves auxByte1 at 0.
    dialog.ui().toVantorButton->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Success");
    EXPECT_EQ(dialog.preferences().auxByte1, 0);
    EXPECT_EQ(blockText(instrument->state().pilotPreferences, 0, 24), "Zoe" + std::string(21, 'x'));

    auto state = instrument->state();
    std::copy_n("Fetched                 ", 24, state.pilotPreferences.begin());
    instrument->setState(state);
    // The fetch replaces the box with the trimmed name and raises no message, so the count stays
    // at 1.
    dialog.ui().fromVantorButton->click();
    EXPECT_EQ(text(edit), "Fetched");
    EXPECT_EQ(dialog.preferences().name(), "Fetched" + std::string(17, ' '));
    EXPECT_EQ(prompts.messages.size(), 1u);

    // Typing at the end of the name adds to it; the record is padded again,
    // and goes out as 24 characters.
    edit->setFocus();
    // The End key moves the caret past "Fetched", so " Jr" is appended: 10 characters plus 14
    // spaces of padding.
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, " Jr");
    EXPECT_EQ(text(edit), "Fetched Jr");
    EXPECT_EQ(dialog.preferences().name(), "Fetched Jr" + std::string(14, ' '));
    dialog.ui().toVantorButton->click();
    EXPECT_EQ(blockText(instrument->state().pilotPreferences, 0, 24),
              "Fetched Jr" + std::string(14, ' '));
}

// A comma typed into a text of a comma-separated record is refused with its
// message and never reaches the instrument.
TEST_F(RecordDialogsTest, CommasAreRefusedWhereTheyWouldShiftTheFields) {
    // Both dialogs are open at once, so the one prompts object collects messages from each.
    PilotNameDialog pilot(prompts);
    pilot.receiveSettings(device(), 0);
    pilot.show();
    GliderDialog glider(prompts);
    glider.receiveSettings(device(), 0);
    glider.show();
    // Each comma-checked box paired with the field name that its refusal message quotes.
    const struct {
        QLineEdit* edit;
        const char* field;
    } boxes[] = {
        {pilot.ui().nameEdit, "The pilot name"},
        {glider.ui().typeEdit, "The glider type"},
        {glider.ui().idEdit, "The glider ID"},
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.field);
        prompts.messages.clear();
        b.edit->clear();
        // Typed one key at a time: the comma is dropped on its own and gives exactly one warning.
        QTest::keyClicks(b.edit, "Doe,J");
        EXPECT_EQ(text(b.edit), "DoeJ");
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text, commaRefusedText(b.field));
        EXPECT_EQ(prompts.messages[0].icon, Icon::Warning);
        // Put in at once, as a paste does: every comma goes.
        b.edit->setText(QStringLiteral("A,B,C"));
        EXPECT_EQ(text(b.edit), "ABC");
    }
    // The last text left in the pilot box, "ABC", is padded to 24 in the record.
    EXPECT_EQ(pilot.preferences().name(), "ABC" + std::string(21, ' '));
    prompts.messages.clear();
    pilot.ui().toVantorButton->click();
    glider.ui().toVantorButton->click();
    // One message per send; the second, from the glider send, must be Success.
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[1].caption, "Success");
    EXPECT_EQ(blockText(instrument->state().pilotPreferences, 0, 24), "ABC" + std::string(21, ' '));
    // The glider record holds the type in bytes 0–11 and the ID in bytes 12–23, each padded to 12,
    // so "ABC" plus 9 spaces appears twice.
    EXPECT_EQ(blockText(instrument->state().glider, 0, 24), "ABC         ABC         ");
}

TEST_F(RecordDialogsTest, SingleByteTextsShowAsLatin1AndGoBackAsTheSameBytes) {
    // Bytes above 0x7F stand for single characters; the expectations below give the Latin-1
    // character each one shows as.
    const std::string name = "Ren\xE9 Dupr\xE9              ";  // 24 bytes
    // 12 bytes, the width of the type field; the ID below is also 12.
    const std::string type = "K\xE4the \xE9t\xE9   ";
    const std::string id = "D-\xC4\xD6\xDC       ";
    auto state = instrument->state();
    std::copy(name.begin(), name.end(), state.pilotPreferences.begin());
    std::copy(type.begin(), type.end(), state.glider.begin());
    // The ID field starts at byte 12 of the glider record.
    std::copy(id.begin(), id.end(), state.glider.begin() + 12);
    instrument->setState(state);

    // Each box is typed again as shown, so that what goes back passes through it.
    auto retype = [](QLineEdit* edit) {
        const QString shown = edit->text();
        edit->clear();
        for (const QChar c : shown) {  // keyClicks takes ASCII only
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
    };
    PilotNameDialog pilot(prompts);
    pilot.receiveSettings(device(), 0);
    pilot.show();
    pilot.ui().fromVantorButton->click();
    EXPECT_EQ(pilot.ui().nameEdit->text(), QString::fromUtf8("René Dupré"));
    retype(pilot.ui().nameEdit);
    // The simulator is reset to its initial state, so any matching bytes afterwards can only have
    // come from this send.
    instrument->setState(sim::initialState({}));
    pilot.ui().toVantorButton->click();
    EXPECT_EQ(blockText(instrument->state().pilotPreferences, 0, 24), name);

    state = instrument->state();
    std::copy(type.begin(), type.end(), state.glider.begin());
    std::copy(id.begin(), id.end(), state.glider.begin() + 12);
    instrument->setState(state);
    GliderDialog glider(prompts);
    glider.receiveSettings(device(), 0);
    glider.show();
    EXPECT_EQ(glider.ui().typeEdit->text(), QString::fromUtf8("Käthe été"));
    EXPECT_EQ(glider.ui().idEdit->text(), QString::fromUtf8("D-ÄÖÜ"));
    retype(glider.ui().typeEdit);
    retype(glider.ui().idEdit);
    // Same reset before the glider send.
    instrument->setState(sim::initialState({}));
    glider.ui().toVantorButton->click();
    EXPECT_EQ(blockText(instrument->state().glider, 0, 24), type + id);

    // The process id in the name keeps concurrent test runs from sharing a directory.
    const fs::path dir =
        fs::temp_directory_path() / ("vantor-latin1-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "glider.plr").string();
    prompts.fileAnswers = {path};
    glider.ui().toFileButton->click();
    const auto written = readRecordFile(path);
    ASSERT_TRUE(written);
    // The file writes the 12-byte type, a comma and the 12-byte ID with the same single bytes: 12
    // + 1 + 12 = 25 characters.
    EXPECT_EQ(written->substr(0, 25), type + "," + id);
    // Saving to the file adds no message of its own.
    EXPECT_EQ(prompts.messages.size(), 2u);  // the two successes
    fs::remove_all(dir);
}

TEST_F(RecordDialogsTest, VantorctlRefusesRecordFilesTheInstrumentCannotKeep) {
    const fs::path dir = fs::temp_directory_path() / ("vantor-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string prefs = (dir / "pilot.ppf").string();
    const std::string polar = (dir / "glider.plr").string();
    // The preferences line holds 70000, beyond a 16-bit field.
    ASSERT_TRUE(writeRecordFile(prefs, "o,Eve,1,1,1,0,0,100,70000,400,4,1,5,100,102,255,18,9"));
    // The polar line holds 300, beyond an 8-bit field.
    ASSERT_TRUE(writeRecordFile(polar, "LS-4,ab, 40, 100, 300, 350, 77, 0, 09000\n"));
    const struct {
        std::string command;
        std::string said;
    } cases[] = {
        {"prefs put " + prefs,
         "Error: The file was not loaded: it holds 70000 where the instrument keeps only 0 to "
         "65535.\n"},
        {"glider put " + polar,
         "Error: The file was not loaded: it holds 300 where the instrument keeps only 0 to "
         "255.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Empties the simulator's history, so the check below sees only this command's traffic.
        instrument->clearHistory();
        // Runs the built tool through the shell against the simulator's port.
        const CommandResult run = runCommand(shellPath(VANTORCTL_PATH) + " --port " + device() +
                                             " " + c.command + kErrorsOnly);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, c.said);
        // Both refusals happen before the tool sends anything to the port.
        EXPECT_TRUE(instrument->lines().empty());  // the instrument was never asked
    }
    fs::remove_all(dir);
}

// ---------------------------------------------------------------- glider

class GliderDialogTest : public RecordDialogsTest {
protected:
    // The dialog is pointed at the simulator but not shown; the first show in a test does the
    // fetch.
    void SetUp() override {
        RecordDialogsTest::SetUp();
        dialog = std::make_unique<GliderDialog>(prompts);
        dialog->receiveSettings(device(), 0);
    }
    Ui::GliderDialog& ui() { return dialog->ui(); }

    // As a member of the derived fixture, the dialog is destroyed before the base's prompts and
    // simulator.
    std::unique_ptr<GliderDialog> dialog;
};

TEST_F(GliderDialogTest, OpeningFetchesAndShowsTheInstrumentsValues) {
    auto state = instrument->state();
    // Byte 24 holds the best glide value.
    state.glider[24] = 44;
    // Bytes 34–35 hold the lock word; 0xFFFE reads as locked, and the lock test below sees 65535
    // go out when unlocked.
    state.glider[34] = 0xFF;  // locked
    state.glider[35] = 0xFE;
    // Wing area is big-endian in bytes 36–37, in thousandths: 10050 shows as "10.050".
    state.glider[36] = 10050 >> 8;
    state.glider[37] = 10050 & 0xFF;
    instrument->setState(state);
    dialog->show();
    EXPECT_TRUE(prompts.messages.empty());
    // The type comes from the simulator's initial record.
    EXPECT_EQ(text(ui().typeEdit), "ASW-20");  // without the record's padding
    EXPECT_EQ(text(ui().bestGlideEdit), "44");
    EXPECT_EQ(text(ui().wingAreaEdit), "10.050");
    EXPECT_EQ(dialog->polar().wingArea, 10050);
    EXPECT_TRUE(ui().lockCheck->isChecked());
    // The wait cursor is taken and given back during the fetch, so the count ends at 0.
    EXPECT_EQ(prompts.waitCursor.load(), 0);
    dialog->hide();

    // Without an instrument the next opening says so and keeps what it showed.
    dialog->receiveSettings("/nonexistent/tty", 0);
    dialog->show();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Can't open comm port");
    // The failure message is owned by the dialog itself.
    EXPECT_EQ(prompts.messages[0].owner, dialog.get());
    EXPECT_EQ(text(ui().wingAreaEdit), "10.050");
    EXPECT_FALSE(ui().lockCheck->isChecked());  // every opening starts unlocked

    // Typing at the end of the type adds to it; the record goes out padded.
    dialog->receiveSettings(device(), 0);
    ui().typeEdit->setFocus();
    QTest::keyClick(ui().typeEdit, Qt::Key_End);
    QTest::keyClicks(ui().typeEdit, "B");
    EXPECT_EQ(text(ui().typeEdit), "ASW-20B");
    ui().toVantorButton->click();
    EXPECT_EQ(prompts.messages.back().caption, "Success");
    // "asw" is the ID from the simulator's record, kept through the round trip and padded to 12
    // like the type.
    EXPECT_EQ(blockText(instrument->state().glider, 0, 24), "ASW-20B     asw         ");
}

TEST_F(GliderDialogTest, WingAreaTypingBeepsAtALetterAndKeepsTheValue) {
    dialog->show();
    QLineEdit* edit = ui().wingAreaEdit;
    edit->setFocus();
    edit->selectAll();
    // "12" means 12 units, kept as 12000 thousandths.
    QTest::keyClicks(edit, "12");
    EXPECT_EQ(dialog->polar().wingArea, 12000);
    // A letter is refused with a beep; the text, the caret and the stored value stay as they were.
    QTest::keyClicks(edit, "a");
    EXPECT_EQ(prompts.beeps.load(), 1);
    EXPECT_EQ(text(edit), "12");
    EXPECT_EQ(edit->cursorPosition(), 2);
    EXPECT_EQ(dialog->polar().wingArea, 12000);
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_Right);
    // A minus sign is refused too, and the caret stays after the "1", where the key was typed.
    QTest::keyClicks(edit, "-");  // in the middle: the caret stays where it was typed
    EXPECT_EQ(text(edit), "12");
    EXPECT_EQ(edit->cursorPosition(), 1);

    edit->selectAll();
    // 11.25 is stored as 11250 thousandths. The beep count of 2 covers the letter and the minus;
    // no message box is shown.
    QTest::keyClicks(edit, "11.25");
    EXPECT_EQ(dialog->polar().wingArea, 11250);
    EXPECT_EQ(prompts.beeps.load(), 2);
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(GliderDialogTest, LockQuestionAndTheSendThatAsksAgain) {
    dialog->show();
    // A No answer unticks the box again and leaves the polar unlocked.
    prompts.answers = {Answer::No};
    ui().lockCheck->click();
    EXPECT_FALSE(ui().lockCheck->isChecked());
    EXPECT_FALSE(dialog->polar().locked());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, kLockQuestion);
    EXPECT_EQ(prompts.messages[0].caption, "Warning");
    EXPECT_EQ(prompts.messages[0].buttons, Buttons::YesNo);

    // A Yes keeps the tick and locks the polar.
    prompts.answers = {Answer::Yes};
    ui().lockCheck->click();
    EXPECT_TRUE(ui().lockCheck->isChecked());
    EXPECT_TRUE(dialog->polar().locked());

    // Sent locked after a second Yes.
    prompts.messages.clear();
    prompts.answers = {Answer::Yes};
    // Sending a locked polar asks the lock question first; after Yes it sends, and byte 35 comes
    // back as 0xFE.
    ui().toVantorButton->click();
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[0].text, kLockQuestion);
    EXPECT_EQ(prompts.messages[1].text, "Polar Transferred");
    EXPECT_EQ(instrument->state().glider[35], 0xFE);

    // No at the send unlocks before sending: 65535 goes out.
    prompts.messages.clear();
    prompts.answers = {Answer::No};
    ui().bestGlideEdit->setText(QStringLiteral("52"));
    // With the answer No, the dialog unlocks before sending; the new best glide of 52 goes out in
    // the same send.
    ui().toVantorButton->click();
    EXPECT_FALSE(ui().lockCheck->isChecked());
    EXPECT_FALSE(dialog->polar().locked());
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[1].caption, "Success");
    const auto glider = instrument->state().glider;
    EXPECT_EQ(glider[34] << 8 | glider[35], 65535);
    EXPECT_EQ(glider[24], 52);
}

TEST_F(GliderDialogTest, ValidationStopsTheSendAndPolarFilesRoundTrip) {
    dialog->show();
    // An empty dry weight must stop the send before any request reaches the simulator.
    ui().dryWeightEdit->clear();
    instrument->clearHistory();
    ui().toVantorButton->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Please enter an integer.");
    EXPECT_TRUE(instrument->lines().empty());

    const fs::path dir = fs::temp_directory_path() / ("vantor-plr-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "glider.plr").string();
    ui().dryWeightEdit->setText(QStringLiteral("290"));
    ui().typeEdit->setText(QStringLiteral("Std Cirrus"));
    ui().wingAreaEdit->setText(QStringLiteral("10.04"));
    // Two file answers are queued, the first for the save and the second for the load below.
    prompts.fileAnswers = {path, path};
    ui().toFileButton->click();
    // The filter string and overwrite prompt are checked on the save dialog that prompts recorded.
    EXPECT_EQ(prompts.fileChoices[0].filter, "Polar Files (*.plr)|*.plr||");
    EXPECT_TRUE(prompts.fileChoices[0].promptOverwrite);
    // The file carries the type padded, as the record does.
    EXPECT_EQ(readRecordFile(path).value_or("").substr(0, 26), "Std Cirrus  ,asw         ,");

    // The boxes are changed and the lock is ticked, so the load must put back every value it
    // reads.
    ui().dryWeightEdit->setText(QStringLiteral("1"));
    ui().typeEdit->setText(QStringLiteral("x"));
    prompts.answers = {Answer::Yes};
    ui().lockCheck->click();
    ui().fromFileButton->click();
    EXPECT_TRUE(prompts.fileChoices[1].mustExist);
    EXPECT_EQ(prompts.fileChoices[1].initialName, "*.plr");
    EXPECT_EQ(text(ui().dryWeightEdit), "290");
    EXPECT_EQ(text(ui().typeEdit), "Std Cirrus");
    EXPECT_EQ(text(ui().wingAreaEdit), "10.040");
    // The message count of 2 is the earlier validation message plus the lock question; saving and
    // loading add none.
    EXPECT_TRUE(ui().lockCheck->isChecked());  // the file holds no lock
    EXPECT_EQ(prompts.messages.size(), 2u);
    fs::remove_all(dir);
}

TEST_F(GliderDialogTest, ValuesTheInstrumentCannotKeepAreRefusedBeforeAnythingGoesOut) {
    const fs::path dir =
        fs::temp_directory_path() / ("vantor-bounds-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "glider.plr").string();
    dialog->show();

    using U = Ui::GliderDialog;
    // Pointers to members of the Ui struct, so one loop can reach each box of the dialog.
    const struct {
        QLineEdit* U::*edit;
        const char* refused;
        const char* message;
    } cases[] = {
        {&U::bestGlideEdit, "300", "Please enter an integer between 0 and 255."},
        {&U::bestGlideSpeedEdit, "256", "Please enter an integer between 0 and 255."},
        {&U::v2SpeedEdit, "9999", "Please enter an integer between 0 and 255."},
        {&U::dryWeightEdit, "65536", "Please enter an integer between 0 and 65535."},
        {&U::waterEdit, "-1", "Please enter an integer between 0 and 65535."},
        {&U::wingAreaEdit, "65.536", "Please enter a number between 0 and 65.535."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        // Each value is over its field's range by one step or more (or below zero) and is kept
        // aside for restoring afterwards.
        QLineEdit* edit = ui().*c.edit;
        const QString kept = edit->text();
        edit->setText(QString::fromLatin1(c.refused));
        instrument->clearHistory();
        prompts.messages.clear();
        prompts.fileChoices.clear();
        prompts.fileAnswers = {path};
        // Both the send and the save must refuse. Each raises the same captionless message owned
        // by the dialog and moves focus to the offending box. Nothing reaches the simulator, no
        // file box opens, and no file appears.
        ui().toVantorButton->click();
        ui().toFileButton->click();
        ASSERT_EQ(prompts.messages.size(), 2u);
        for (const auto& m : prompts.messages) {
            EXPECT_EQ(m.text, c.message);
            EXPECT_EQ(m.caption, "");
            EXPECT_EQ(m.owner, dialog.get());
        }
        EXPECT_EQ(dialog->focusWidget(), edit);
        EXPECT_TRUE(instrument->lines().empty());
        EXPECT_TRUE(prompts.fileChoices.empty());
        EXPECT_FALSE(fs::exists(path));
        edit->setText(kept);
    }

    // The largest values go to the instrument and come back as they were.
    prompts.messages.clear();
    // 255 and 65535 are the largest values an 8-bit and a 16-bit field hold; 65.535 is 65535
    // thousandths.
    for (QLineEdit* e : {ui().bestGlideEdit, ui().bestGlideSpeedEdit, ui().v2SpeedEdit}) {
        e->setText(QStringLiteral("255"));
    }
    ui().dryWeightEdit->setText(QStringLiteral("65535"));
    ui().waterEdit->setText(QStringLiteral("65535"));
    ui().wingAreaEdit->setText(QStringLiteral("65.535"));
    ui().toVantorButton->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Polar Transferred");
    // The record is reset to defaults, so the values shown after the fetch can only come from the
    // instrument.
    dialog->polar() = GliderPolar();
    ui().fromVantorButton->click();
    EXPECT_EQ(text(ui().bestGlideEdit), "255");
    EXPECT_EQ(text(ui().v2SpeedEdit), "255");
    EXPECT_EQ(text(ui().waterEdit), "65535");
    EXPECT_EQ(text(ui().wingAreaEdit), "65.535");

    // A wing area typed while another box was refused still goes out as shown.
    ui().bestGlideEdit->setText(QStringLiteral("300"));
    ui().wingAreaEdit->selectAll();
    QTest::keyClicks(ui().wingAreaEdit, "12");
    EXPECT_EQ(prompts.messages.back().text, "Please enter an integer between 0 and 255.");
    ui().bestGlideEdit->setText(QStringLiteral("30"));
    prompts.messages.clear();
    ui().toVantorButton->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Success");
    const auto glider = instrument->state().glider;
    EXPECT_EQ(glider[24], 30);
    EXPECT_EQ(glider[36] << 8 | glider[37], 12000);
    fs::remove_all(dir);
}

TEST_F(GliderDialogTest, APolarFileTheInstrumentCannotKeepIsNotLoaded) {
    const fs::path dir =
        fs::temp_directory_path() / ("vantor-plr300-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "glider.plr").string();
    // The third field, 300, is beyond the 8-bit best glide field.
    ASSERT_TRUE(writeRecordFile(path, "LS-4,ab, 300, 100, 175, 350, 77, 0, 09000\n"));
    dialog->show();
    const GliderPolar before = dialog->polar();
    prompts.fileAnswers = {path};
    ui().fromFileButton->click();
    // The load is refused with an Error caption; the record and the shown type are left exactly as
    // before.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text,
              "The file was not loaded: it holds 300 where the instrument keeps only 0 to 255.");
    EXPECT_EQ(prompts.messages[0].caption, "Error");
    EXPECT_EQ(prompts.messages[0].owner, dialog.get());
    EXPECT_EQ(dialog->polar(), before);
    EXPECT_EQ(text(ui().typeEdit), "ASW-20");
    fs::remove_all(dir);
}

TEST_F(RecordDialogsTest, DialogsShowEveryTextWhole) {
    GliderDialog glider(prompts);
    PilotNameDialog pilot(prompts);
    // Only the glider dialog is pointed at the simulator; the pilot dialog is shown as built.
    glider.receiveSettings(device(), 0);
    for (QDialog* dialog : std::initializer_list<QDialog*>{&glider, &pilot}) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        dialog->show();
        // Lets pending layout and show events run, so sizes and positions are final before they
        // are measured.
        QApplication::processEvents();
        const QRect inside(QPoint(0, 0), dialog->size());
        // Every direct child must show its text without clipping and lie wholly inside the dialog.
        for (QWidget* w : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            SCOPED_TRACE(w->objectName().toStdString());
            EXPECT_FALSE(textIsClipped(w));
            EXPECT_TRUE(inside.contains(w->geometry()));
        }
        dialog->hide();
    }
    EXPECT_EQ(glider.windowTitle(), "Edit Glider Configuration");
    EXPECT_EQ(pilot.windowTitle(), "Edit Pilot Name");
}

}  // namespace
}  // namespace vantor::test
