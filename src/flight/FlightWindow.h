#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "flight/FlightAnalysis.h"
#include "flight/FlightSeries.h"
#include "flight/FlightWindowSources.h"
#include "flight/IgcFile.h"
#include "flight/ReferencePoint.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace vantor {

class FlightBarogram;
class FlightPhaseModel;
class FlightTrackView;
class Prompts;
struct TaskResult;

// A saved flight as a debrief: the barogram with climb and ground speed under
// it, the track with the thermals, the task and the pilot's navpoints, a time
// cursor that ties them, the phases and totals, the figures "vantorctl
// flight" prints, the security check's result lines as they were passed in,
// and KML and GPX export. A file that is no IGC log gets a message instead.
class FlightWindow : public QDialog {
public:
    // title: what the window is of, usually the file name.
    // launch: how the glider was launched when the pilot has said so (the
    // logbook keeps that); the guess from the fixes otherwise.
    FlightWindow(IgcReadResult read, const QString& title, const QString& verificationText,
                 QWidget* parent = nullptr, FlightWindowSources sources = flightWindowSources(),
                 std::optional<LaunchMethod> launch = std::nullopt);
    ~FlightWindow() override;

    bool hasFlight() const { return flight_.has_value(); }
    // The flight as read; null without one.
    const IgcFile* file() const { return flight_ ? &*flight_ : nullptr; }
    const FlightWindowSources& sources() const { return sources_; }
    // The shown value of a figure: "date", "firstFix", "lastFix", "duration",
    // "fixes", "maxPressureAltitude", "maxGpsAltitude", "track", "pilot",
    // "glider"; empty when there is no such figure.
    QString figure(const QString& name) const;
    // What stands in place of the flight, or empty.
    QString message() const;
    QString verificationText() const;
    FlightBarogram* barogram() const { return barogram_; }
    FlightTrackView* track() const { return track_; }

    // The file the flight came from: where exports are offered beside it.
    void setSourcePath(const std::string& path) { sourcePath_ = path; }

    const FlightAnalysis& analysis() const { return analysis_; }
    const FlightSeries& series() const { return series_; }
    QTableView* phaseTable() const { return phaseTable_; }
    QString totals() const;

    // The time range the barogram and the track show.
    void setTimeRange(std::int64_t start, std::int64_t end);
    void resetTimeRange();
    std::pair<std::int64_t, std::int64_t> timeRange() const;

    // The cursor: an entry of series(), its fix, and the readout beside it.
    void setCursorIndex(std::size_t index);
    std::optional<std::size_t> cursorFix() const;
    QString cursorText() const;

    const TaskResult& taskResult() const;
    QString taskText() const;
    QComboBox* startShapeBox() const { return startShape_; }
    QComboBox* finishShapeBox() const { return finishShape_; }

    QPushButton* navpointFileButton() const { return navpointFile_; }
    QPushButton* exportKmlButton() const { return exportKml_; }
    QPushButton* exportGpxButton() const { return exportGpx_; }
    QString statusText() const;

private:
    void buildFlight(const QString& verificationText);
    void buildMessage(const QString& title, const std::string& error);
    QWidget* buildFigures(const QString& verificationText);
    QWidget* buildTask();
    void takeDeclaredTask();
    void analyseTheTask();
    void chooseNavpointFile();
    void exportTo(bool kml);
    void rangeFromPhases();
    void keepCursorInRange();
    Prompts& prompts();

    FlightWindowSources sources_;
    std::optional<IgcFile> flight_;
    FlightSummary summary_;
    FlightAnalysis analysis_;
    FlightSeries series_;
    // The declared task and how it was flown; kept out of this header, whose
    // includers may know another task of the same names.
    struct TaskState;
    std::unique_ptr<TaskState> task_;
    std::string sourcePath_;
    bool quietSelection_ = false;
    bool ownNames_ = false;  // the task's names are the program's declaration's

    FlightBarogram* barogram_ = nullptr;
    FlightTrackView* track_ = nullptr;
    FlightPhaseModel* phaseModel_ = nullptr;
    QTableView* phaseTable_ = nullptr;
    std::array<QLabel*, 2> totals_{};
    QLabel* cursor_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* verification_ = nullptr;
    QLabel* taskText_ = nullptr;
    QLabel* status_ = nullptr;
    QComboBox* startShape_ = nullptr;
    QComboBox* finishShape_ = nullptr;
    QPushButton* navpointFile_ = nullptr;
    QPushButton* exportKml_ = nullptr;
    QPushButton* exportGpx_ = nullptr;
};

// Reads the IGC file at path and shows its flight window, not modal: it
// returns at once and the window deletes itself when closed. Returns the
// window. Called from a worker thread, it hands the work to the GUI thread
// and returns nullptr; parent must outlive that hand-over or be null.
FlightWindow* showFlightWindow(const std::string& path, const std::string& verificationText,
                               QWidget* parent, std::optional<LaunchMethod> launch = std::nullopt);

}  // namespace vantor
