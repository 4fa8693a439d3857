/*
 * Builds the form that shows, adds or corrects one flight, and turns the fields back into a
 * FlightEntry. The constructor fills every field from the entry and records fieldTexts() in
 * shown_, which changed() compares against so that reject() asks before discarding edits. accept()
 * and edited() both go through read(). read() checks the date, the times, the scoring window and
 * the text lengths, keeps the original's stored values wherever a field still reads as shown, and
 * sets a corrected bit for each field that differs. The free functions convert between the form's
 * UTC texts and seconds since 1970.
 */
#include "logbook/LogbookEntryDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "base/Prompts.h"
#include "logbook/LogbookTableModel.h"
#include "ui/QtPrompts.h"

namespace vantor {

namespace {

// Caption of every message and question the dialog shows through prompts_.
constexpr const char* kCaption = "Logbook";

// The order of the launch box's entries.
constexpr LaunchMethod kLaunches[] = {LaunchMethod::Unknown, LaunchMethod::Aerotow,
                                      LaunchMethod::Winch, LaunchMethod::SelfLaunch};

// Only exactly ten characters are parsed; any other length gives an invalid date.
QDate dateOf(const QString& text) {
    if (text.size() != 10) return {};
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

// Takes "YYYY-MM-DD" with "HH:MM" only, so 24:00 and 9:05 are refused. For example, "1970-01-02"
// at "01:30" gives 86400 + 5400 = 91800.
std::optional<std::int64_t> utcSecondsOf(const QString& date, const QString& time) {
    const QDate day = dateOf(date);
    static const QRegularExpression hhmm(QStringLiteral("^([01][0-9]|2[0-3]):([0-5][0-9])$"));
    const auto match = hhmm.match(time);
    if (!day.isValid() || !match.hasMatch()) return std::nullopt;
    return QDate(1970, 1, 1).daysTo(day) * 86400 + match.captured(1).toInt() * 3600 +
           match.captured(2).toInt() * 60;
}

std::optional<std::int64_t> flightMomentOf(const QString& date, const QString& time,
                                           const std::optional<std::int64_t>& from) {
    static const QRegularExpression hms(
        QStringLiteral("^([01][0-9]|2[0-3]):([0-5][0-9])(?::([0-5][0-9]))?$"));
    const auto match = hms.match(time.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    const std::int64_t ofDay = match.captured(1).toInt() * 3600 + match.captured(2).toInt() * 60 +
                               match.captured(3).toInt();
    if (from) {
        // The day of the takeoff, or the next when the time lies past midnight.
        const std::int64_t day = *from - ((*from % 86400) + 86400) % 86400;
        return day + ofDay >= *from ? day + ofDay : day + 86400 + ofDay;
    }
    // Without a takeoff the moment lies on the typed date, and an unreadable date gives nothing.
    const QDate day = dateOf(date);
    if (!day.isValid()) return std::nullopt;
    return QDate(1970, 1, 1).daysTo(day) * 86400 + ofDay;
}

QString utcTimeOfDaySeconds(const std::optional<std::int64_t>& seconds) {
    if (!seconds) return {};
    // Keeps the time of day within 0..86399 even for moments before 1970: -60 shows as "23:59:00".
    const std::int64_t ofDay = ((*seconds % 86400) + 86400) % 86400;
    return QStringLiteral("%1:%2:%3")
        .arg(ofDay / 3600, 2, 10, QLatin1Char('0'))
        .arg(ofDay / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(ofDay % 60, 2, 10, QLatin1Char('0'));
}

LogbookEntryDialog::LogbookEntryDialog(const FlightEntry& entry, Prompts& prompts, bool readOnly,
                                       QWidget* parent)
    : QDialog(parent), original_(entry), prompts_(prompts) {
    // A read-only view is titled "Flight"; otherwise an entry with a positive id is edited and any
    // other is added.
    setWindowTitle(readOnly       ? QStringLiteral("Flight")
                   : entry.id > 0 ? QStringLiteral("Edit Flight")
                                  : QStringLiteral("Add Flight"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* form = new QFormLayout;
    // Names, places and comments are not cut to the logbook's length as they
    // are typed: a longer one is refused on OK, naming its field.
    auto line = [&](const QString& label, const QString& text, int maxLength = 0) {
        auto* edit = new QLineEdit(text, this);
        // Only the date and time fields get a typing limit; the other lines are checked for length
        // in read().
        if (maxLength > 0) edit->setMaxLength(maxLength);
        edit->setReadOnly(readOnly);
        form->addRow(label, edit);
        return edit;
    };
    date_ = line(QStringLiteral("&Date (YYYY-MM-DD):"), QString::fromStdString(entry.date), 10);
    takeoff_ = line(QStringLiteral("&Takeoff (UTC, HH:MM):"), utcTimeOfDay(entry.takeoff), 5);
    landing_ = line(QStringLiteral("&Landing (UTC, HH:MM):"), utcTimeOfDay(entry.landing), 5);
    takeoffPlace_ = line(QStringLiteral("Takeoff &place:"), shownText(entry.takeoffPlace));
    landingPlace_ = line(QStringLiteral("Landing p&lace:"), shownText(entry.landingPlace));

    launch_ = new QComboBox(this);
    launch_->addItems({QStringLiteral("unknown"), QStringLiteral("aerotow"),
                       QStringLiteral("winch"), QStringLiteral("self-launch")});
    // The labels above must stay in kLaunches' order. A method matching none leaves the first
    // entry, "unknown", selected.
    for (int i = 0; i < 4; ++i) {
        if (kLaunches[i] == entry.launch) launch_->setCurrentIndex(i);
    }
    launch_->setEnabled(!readOnly);
    form->addRow(QStringLiteral("La&unch:"), launch_);
    launches_ = new QSpinBox(this);
    launches_->setRange(1, 999);
    // The box cannot show less than 1, so a stored 0 is shown as 1.
    launches_->setValue(std::max(entry.launches, 1));
    launches_->setReadOnly(readOnly);
    form->addRow(QStringLiteral("Launche&s:"), launches_);

    gliderType_ = line(QStringLiteral("&Glider type:"), shownText(entry.gliderType));
    registration_ = line(QStringLiteral("&Registration:"), shownText(entry.registration));
    pilot_ = line(QStringLiteral("P&ilot:"), shownText(entry.pilot));
    secondPilot_ = line(QStringLiteral("S&econd pilot:"), shownText(entry.secondPilot));
    asSecondPilot_ = new QCheckBox(QStringLiteral("I flew as second pilot (P2, student)"), this);
    asSecondPilot_->setChecked(entry.asSecondPilot);
    asSecondPilot_->setEnabled(!readOnly);
    form->addRow(QString(), asSecondPilot_);
    // The contest scores' inputs: the glider's index, and for a flight with
    // a log the scoring window when the detected release or end is wrong.
    contestIndex_ = new QSpinBox(this);
    // The range is 50 to 200, and 100 is shown until setContestIndex gives the glider's value.
    contestIndex_->setRange(50, 200);
    contestIndex_->setValue(100);
    contestIndex_->setReadOnly(readOnly);
    contestIndex_->setToolTip(
        QStringLiteral("The glider's index for OLC and WeGlide, kept for every flight of this "
                       "glider (registration, else type)."));
    form->addRow(QStringLiteral("Contest inde&x:"), contestIndex_);
    // Without a file the scoring fields are never made and stay null; fieldTexts() and read() both
    // test for that.
    if (!entry.files.empty()) {
        scoringStart_ = line(QStringLiteral("Scoring &from (UTC, HH:MM:SS):"),
                             utcTimeOfDaySeconds(entry.scoringStart), 8);
        scoringStart_->setPlaceholderText(QStringLiteral("release as detected"));
        scoringEnd_ = line(QStringLiteral("Scoring &to (UTC, HH:MM:SS):"),
                           utcTimeOfDaySeconds(entry.scoringEnd), 8);
        scoringEnd_->setPlaceholderText(QStringLiteral("landing or engine as detected"));
    }
    comment_ = new QPlainTextEdit(shownText(entry.comment), this);
    comment_->setReadOnly(readOnly);
    comment_->setTabChangesFocus(true);
    form->addRow(QStringLiteral("&Comment:"), comment_);

    // Where the flight comes from, for the pilot to see; not a field.
    QStringList files;
    // Each file is listed by path, with its verification in parentheses when it has one.
    for (const auto& f : entry.files) {
        files << QString::fromStdString(f.path) +
                     (f.verification.empty()
                          ? QString()
                          : QStringLiteral(" (%1)").arg(QString::fromStdString(f.verification)));
    }
    if (!files.isEmpty()) {
        auto* label = new QLabel(files.join(QLatin1Char('\n')), this);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setWordWrap(true);
        form->addRow(QStringLiteral("IGC files:"), label);
    }

    auto* buttons = new QDialogButtonBox(
        readOnly ? QDialogButtonBox::Close : QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &LogbookEntryDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LogbookEntryDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    readOnly_ = readOnly;
    // Taken after every field exists, so shown_ holds the texts exactly as the dialog opened.
    shown_ = fieldTexts();
}

QStringList LogbookEntryDialog::fieldTexts() const {
    // The order is fixed, and the contest index must stay last because setContestIndex overwrites
    // shown_.back(). A missing scoring field counts as an empty text, so both lists keep the same
    // length.
    QStringList texts;
    for (const QLineEdit* edit :
         {date_, takeoff_, landing_, takeoffPlace_, landingPlace_, gliderType_, registration_,
          pilot_, secondPilot_, scoringStart_, scoringEnd_}) {
        texts << (edit ? edit->text() : QString());
    }
    texts << QString::number(launch_->currentIndex()) << QString::number(launches_->value())
          << QString::number(asSecondPilot_->isChecked()) << comment_->toPlainText()
          << QString::number(contestIndex_->value());
    return texts;
}

bool LogbookEntryDialog::changed() const {
    // A read-only dialog never counts as changed.
    return !readOnly_ && fieldTexts() != shown_;
}

void LogbookEntryDialog::reject() {
    // Asks only when something changed, with No as the default. Any answer but Yes keeps the
    // dialog open.
    if (changed() && prompts_.ask("Discard the changes to this flight?", kCaption, Buttons::YesNo,
                                  Icon::Question, ownerOf(this), Answer::No) != Answer::Yes) {
        return;
    }
    QDialog::reject();
}

void LogbookEntryDialog::setContestIndex(double index) {
    // lround rounds halves away from zero, so 98.5 shows as 99.
    contestIndex_->setValue(static_cast<int>(std::lround(index)));
    // Setting the index is not a pilot change, so the dialog does not ask about discarding it.
    shown_.back() = QString::number(contestIndex_->value());  // as given, not a change
}

std::optional<double> LogbookEntryDialog::contestIndex() const {
    // Without a glider type or registration there is no glider to keep the index for, so nothing
    // is returned.
    if (gliderType_->text().trimmed().isEmpty() && registration_->text().trimmed().isEmpty()) {
        return std::nullopt;
    }
    return contestIndex_->value();
}

void LogbookEntryDialog::accept() {
    // The dialog closes only when every field reads; otherwise read() has already shown the
    // message and focused the field.
    if (read(true)) QDialog::accept();
}

std::optional<FlightEntry> LogbookEntryDialog::edited() const {
    // The same check as on OK, but silent: no message and no focus change.
    return read(false);
}

std::optional<FlightEntry> LogbookEntryDialog::read(bool tell) const {
    // The field at fault gets the focus, its text selected for typing over.
    auto refuse = [&](const std::string& text, QWidget* field) -> std::optional<FlightEntry> {
        if (tell) {
            // read() is const, so the cast is needed only to name the dialog as the message's
            // owner.
            prompts_.message(text, kCaption, Buttons::Ok, Icon::Warning,
                             ownerOf(const_cast<LogbookEntryDialog*>(this)));
            field->setFocus(Qt::OtherFocusReason);
            if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
        }
        return std::nullopt;
    };
    // Starting from the original carries every value the form does not show through unchanged.
    FlightEntry e = original_;
    const QString dateText = date_->text().trimmed();
    if (!dateOf(dateText).isValid()) return refuse("The date must be given as YYYY-MM-DD.", date_);
    // An untouched time keeps its stored seconds only while the date is the same; a new date
    // places every time on it.
    const bool sameDate = dateText.toStdString() == original_.date;
    e.date = dateText.toStdString();

    // A time left as shown keeps its seconds; one typed anew is on the date.
    QLineEdit* badTime = nullptr;
    auto timeOf = [&](QLineEdit* edit, const std::optional<std::int64_t>& before,
                      bool& typed) -> std::optional<std::int64_t> {
        const QString text = edit->text().trimmed();
        typed = false;
        if (text.isEmpty()) return std::nullopt;
        // A stored takeoff at 10:15:42 shows as "10:15". Left as shown, it keeps the :42; retyped,
        // it becomes 10:15:00 on the date.
        if (sameDate && text == utcTimeOfDay(before)) return before;
        typed = true;
        const auto seconds = utcSecondsOf(dateText, text);
        // Only the first unreadable field is kept, so that one gets the focus.
        if (!seconds && !badTime) badTime = edit;
        return seconds;
    };
    bool takeoffTyped = false;
    bool landingTyped = false;
    e.takeoff = timeOf(takeoff_, original_.takeoff, takeoffTyped);
    e.landing = timeOf(landing_, original_.landing, landingTyped);
    if (badTime) {
        return refuse("Takeoff and landing are given as HH:MM (UTC), or left empty when unknown.",
                      badTime);
    }
    // A landing typed earlier in the day than the takeoff is after midnight.
    if (landingTyped && e.takeoff && e.landing && *e.landing < *e.takeoff) *e.landing += 86400;
    // Still reached when, for example, a landing left as shown lies before a newly typed takeoff.
    if (e.takeoff && e.landing && *e.landing < *e.takeoff) {
        return refuse("The landing is before the takeoff.", landing_);
    }
    if (scoringStart_) {
        // A window left as shown keeps its moments; one typed anew counts
        // from the takeoff.
        QLineEdit* badMoment = nullptr;
        auto moment = [&](QLineEdit* edit, const std::optional<std::int64_t>& before,
                          const std::optional<std::int64_t>& from) -> std::optional<std::int64_t> {
            const QString text = edit->text().trimmed();
            if (text.isEmpty()) return std::nullopt;
            // Unlike the takeoff and landing, an untouched window text keeps its moment even when
            // the date was changed.
            if (text == utcTimeOfDaySeconds(before)) return before;
            const auto seconds = flightMomentOf(dateText, text, from);
            if (!seconds && !badMoment) badMoment = edit;
            return seconds;
        };
        // The start counts from the takeoff. The end counts from the start when there is one, else
        // from the takeoff. Without a takeoff both lie on the date.
        e.scoringStart = moment(scoringStart_, original_.scoringStart, e.takeoff);
        e.scoringEnd =
            moment(scoringEnd_, original_.scoringEnd, e.scoringStart ? e.scoringStart : e.takeoff);
        if (badMoment) {
            return refuse(
                "The scoring window is given as HH:MM:SS (UTC), or left empty for what the log "
                "shows.",
                badMoment);
        }
        // An end equal to the start is refused too.
        if (e.scoringStart && e.scoringEnd && *e.scoringEnd <= *e.scoringStart) {
            return refuse("The scoring window ends before it starts.", scoringEnd_);
        }
    }
    const QString comment = comment_->toPlainText();

    // Text the pilot left as it was keeps its bytes, in whatever encoding the
    // file had them.
    auto text = [](const QString& shown, const std::string& before) {
        const QString trimmed = shown.trimmed();
        // Compared after trimming both sides, so spaces added or removed around an unchanged text
        // still keep its stored bytes.
        return trimmed == shownText(before).trimmed() ? before : trimmed.toStdString();
    };
    e.takeoffPlace = text(takeoffPlace_->text(), original_.takeoffPlace);
    e.landingPlace = text(landingPlace_->text(), original_.landingPlace);
    // The clamp maps a missing selection (-1) to Unknown.
    e.launch = kLaunches[std::clamp(launch_->currentIndex(), 0, 3)];
    e.launches = launches_->value();
    e.gliderType = text(gliderType_->text(), original_.gliderType);
    e.registration = text(registration_->text(), original_.registration);
    e.pilot = text(pilot_->text(), original_.pilot);
    e.secondPilot = text(secondPilot_->text(), original_.secondPilot);
    e.asSecondPilot = asSecondPilot_->isChecked();
    // Unlike the lines, the comment is compared and stored untrimmed.
    e.comment = comment == shownText(original_.comment) ? original_.comment : comment.toStdString();
    const struct {
        const std::string& text;
        const std::string& before;
        const char* name;
        std::size_t limit;
        QWidget* field;
    } lengths[] = {
        {e.takeoffPlace, original_.takeoffPlace, "takeoff place", kMaxFieldLength, takeoffPlace_},
        {e.landingPlace, original_.landingPlace, "landing place", kMaxFieldLength, landingPlace_},
        {e.gliderType, original_.gliderType, "glider type", kMaxFieldLength, gliderType_},
        {e.registration, original_.registration, "registration", kMaxFieldLength, registration_},
        {e.pilot, original_.pilot, "pilot's name", kMaxFieldLength, pilot_},
        {e.secondPilot, original_.secondPilot, "second pilot's name", kMaxFieldLength,
         secondPilot_},
        {e.comment, original_.comment, "comment", kMaxCommentLength, comment_},
    };
    for (const auto& l : lengths) {
        // Counted in characters, as the logbook counts them.
        const auto characters =
            static_cast<std::size_t>(QString::fromStdString(l.text).toUcs4().size());
        // Text left as stored is never refused, however long it is.
        if (l.text != l.before && characters > l.limit) {
            return refuse(std::string("The ") + l.name + " is longer than the logbook keeps: " +
                              std::to_string(characters) + " characters, at most " +
                              std::to_string(l.limit) + ".",
                          l.field);
        }
    }

    // The scoring window and contest index get no bit here; only these fields mark the entry
    // corrected.
    const struct {
        bool changed;
        unsigned bit;
    } fields[] = {
        {e.date != original_.date, kFieldDate},
        {e.takeoff != original_.takeoff, kFieldTakeoff},
        {e.landing != original_.landing, kFieldLanding},
        {e.takeoffPlace != original_.takeoffPlace, kFieldTakeoffPlace},
        {e.landingPlace != original_.landingPlace, kFieldLandingPlace},
        {e.launch != original_.launch, kFieldLaunch},
        {e.launches != original_.launches, kFieldLaunches},
        {e.gliderType != original_.gliderType, kFieldGliderType},
        {e.registration != original_.registration, kFieldRegistration},
        {e.pilot != original_.pilot, kFieldPilot},
        {e.secondPilot != original_.secondPilot, kFieldSecondPilot},
        {e.asSecondPilot != original_.asSecondPilot, kFieldRole},
        {e.comment != original_.comment, kFieldComment},
    };
    for (const auto& f : fields) {
        // Bits are only added, so fields corrected in an earlier edit stay marked.
        if (f.changed) e.corrected |= f.bit;
    }
    return e;
}

}  // namespace vantor
