#pragma once

// The contest scores in the flight window: every rule set's best result, the
// chosen one's course drawn on the track and its fixes listed, the scoring
// window as two times and two lines on the barogram the pilot can move, and
// the glider's index. Scoring runs on a worker; the newest request wins.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "score/ContestScore.h"

class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimeEdit;

namespace vantor {

class FlightWindow;

class ContestScorePanel : public QWidget {
public:
    // window must show a flight and outlive the panel (its child, as a tab).
    explicit ContestScorePanel(FlightWindow& window);
    ~ContestScorePanel() override;

    ContestRules chosenRules() const { return chosen_; }
    // As a click on the rule set's row.
    void chooseRules(ContestRules rules);

    // A row a rule set, in the order of allContestRules().
    QTableWidget* resultTable() const { return results_; }
    // The fixes the chosen rule set's course uses.
    QTableWidget* courseTable() const { return course_; }
    QTimeEdit* releaseEdit() const { return release_; }
    QTimeEdit* landingEdit() const { return landing_; }
    QPushButton* detectedButton() const { return detected_; }
    QSpinBox* indexBox() const { return index_; }
    // The chosen rule set's parts in words: points, bonus, qualifying types.
    QString detailText() const;
    QString statusText() const;

    // The scores shown and the window they were scored in (times as
    // IgcFix::time); nothing before the first arrive.
    const std::optional<ContestScores>& scores() const { return scores_; }
    std::optional<std::pair<std::int64_t, std::int64_t>> scoringWindow() const;
    // A scoring asked for has not been shown yet.
    bool busy() const { return shown_ != asked_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Answer;
    class Worker;

    QWidget* buildWindowRow();
    void rescore();
    void showAnswer(const Answer& answer);
    void showResults();
    void showChosen();
    void releaseEdited();
    void landingEdited();
    void markerMoved(bool release, std::int64_t time);
    void indexChanged(int index);

    FlightWindow& window_;
    ContestRules chosen_ = ContestRules::OlcPlus;
    // The pilot's ends of the window, as IgcFix::time; nothing: detected.
    std::optional<std::int64_t> enteredRelease_;
    std::optional<std::int64_t> enteredEnd_;
    std::optional<ContestScores> scores_;
    std::optional<std::pair<std::int64_t, std::int64_t>> windowTimes_;
    std::uint64_t asked_ = 0;
    std::uint64_t shown_ = 0;

    QTableWidget* results_ = nullptr;
    QTableWidget* course_ = nullptr;
    QTimeEdit* release_ = nullptr;
    QTimeEdit* landing_ = nullptr;
    QLabel* releaseFrom_ = nullptr;
    QLabel* landingFrom_ = nullptr;
    QPushButton* detected_ = nullptr;
    QSpinBox* index_ = nullptr;
    QLabel* detail_ = nullptr;
    QLabel* status_ = nullptr;
    QString indexNote_;
    // Last: stopped and joined first, before anything its answers reach.
    std::unique_ptr<Worker> worker_;
};

// What the app hands every flight window as its "Score" tab.
QWidget* makeContestScorePanel(FlightWindow& window);

}  // namespace vantor
