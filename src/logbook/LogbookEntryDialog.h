#pragma once

#include <QDialog>
#include <QStringList>

#include "logbook/LogbookTypes.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

namespace vantor {

class Prompts;

// One flight of the logbook, as the pilot may type or correct it. Each field
// the pilot changes is marked corrected, so that reading its file again keeps
// the pilot's value.
class LogbookEntryDialog : public QDialog {
    Q_OBJECT
public:
    // What the logbook keeps of a name or place, and of a comment, in bytes
    // of UTF-8: the dialog refuses more rather than let the store cut it.
    static constexpr int kMaxFieldLength = static_cast<int>(kLogbookNameLimit);
    static constexpr int kMaxCommentLength = static_cast<int>(kLogbookCommentLimit);

    // readOnly: shown only, nothing can be changed.
    LogbookEntryDialog(const FlightEntry& entry, Prompts& prompts, bool readOnly,
                       QWidget* parent = nullptr);

    // The flight as the fields say now, with the changed fields' bits added to
    // corrected; nothing when a field cannot be read (its message was shown).
    std::optional<FlightEntry> edited() const;

    void accept() override;
    // Escape, Cancel or the window's close: a form the pilot changed is
    // thrown away only once they say so.
    void reject() override;
    // A field differs from what the dialog opened with.
    bool changed() const;

    QLineEdit* dateEdit() const { return date_; }
    QLineEdit* takeoffEdit() const { return takeoff_; }
    QLineEdit* landingEdit() const { return landing_; }
    QLineEdit* takeoffPlaceEdit() const { return takeoffPlace_; }
    QLineEdit* landingPlaceEdit() const { return landingPlace_; }
    QComboBox* launchBox() const { return launch_; }
    QSpinBox* launchesBox() const { return launches_; }
    QLineEdit* gliderTypeEdit() const { return gliderType_; }
    QLineEdit* registrationEdit() const { return registration_; }
    QLineEdit* pilotEdit() const { return pilot_; }
    QLineEdit* secondPilotEdit() const { return secondPilot_; }
    QCheckBox* asSecondPilotBox() const { return asSecondPilot_; }
    QPlainTextEdit* commentEdit() const { return comment_; }
    // The scoring window the pilot sets; shown for a flight with a log only.
    QLineEdit* scoringStartEdit() const { return scoringStart_; }
    QLineEdit* scoringEndEdit() const { return scoringEnd_; }

    // The contest index of the flight's glider, kept by the logbook per
    // glider rather than per flight: shown as given, read back as the pilot
    // left it (nothing when no glider is named).
    void setContestIndex(double index);
    std::optional<double> contestIndex() const;
    QSpinBox* contestIndexBox() const { return contestIndex_; }

private:
    std::optional<FlightEntry> read(bool tell) const;
    QStringList fieldTexts() const;

    FlightEntry original_;
    bool readOnly_ = false;
    QStringList shown_;  // fieldTexts() as the dialog opened
    Prompts& prompts_;
    QLineEdit* date_ = nullptr;
    QLineEdit* takeoff_ = nullptr;
    QLineEdit* landing_ = nullptr;
    QLineEdit* takeoffPlace_ = nullptr;
    QLineEdit* landingPlace_ = nullptr;
    QComboBox* launch_ = nullptr;
    QSpinBox* launches_ = nullptr;
    QLineEdit* gliderType_ = nullptr;
    QLineEdit* registration_ = nullptr;
    QLineEdit* pilot_ = nullptr;
    QLineEdit* secondPilot_ = nullptr;
    QCheckBox* asSecondPilot_ = nullptr;
    QPlainTextEdit* comment_ = nullptr;
    QLineEdit* scoringStart_ = nullptr;
    QLineEdit* scoringEnd_ = nullptr;
    QSpinBox* contestIndex_ = nullptr;
};

// Seconds since 1970 (UTC) of a date "YYYY-MM-DD" and a time "HH:MM"; nothing
// when either is not such.
std::optional<std::int64_t> utcSecondsOf(const QString& date, const QString& time);

// A time of day "HH:MM:SS" (or "HH:MM") as a moment of the flight: the first
// at or after `from` (the takeoff), else on the date; nothing when the text
// is no time.
std::optional<std::int64_t> flightMomentOf(const QString& date, const QString& time,
                                           const std::optional<std::int64_t>& from);
// A moment as "HH:MM:SS" UTC; empty for nothing.
QString utcTimeOfDaySeconds(const std::optional<std::int64_t>& seconds);

}  // namespace vantor
