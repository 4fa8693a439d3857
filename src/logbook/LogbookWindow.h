#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logbook/Logbook.h"
#include "logbook/LogbookScores.h"
#include "ui/BackgroundTask.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QTableView;
class QTreeWidget;

namespace vantor {

class GuiQueue;
class LogbookTableModel;
class Prompts;
struct ImportReport;

// The pilot's logbook: the flights in a table that pages through the
// database, filtered and sorted there; their totals; flights typed in,
// corrected and removed; IGC files imported on a worker (by the buttons or
// dropped onto the window); the logbook exported as CSV and printed as PDF.
class LogbookWindow : public QDialog {
    Q_OBJECT
public:
    // logbook comes opened; a read-only one (a newer program's) is shown only.
    LogbookWindow(std::unique_ptr<Logbook> logbook, Prompts& prompts, QWidget* parent = nullptr);
    ~LogbookWindow() override;

    Logbook& logbook() { return *logbook_; }
    LogbookTableModel& model() { return *model_; }
    BackgroundTask& task() { return task_; }
    // The contest scores are worked out on a thread of their own after the
    // window opens, after an import and after an edit; the table follows.
    // Nothing for a logbook that is only read.
    LogbookScorer* scorer() { return scorer_.get(); }

    // Re-reads the table, the filters' choices and the totals, and scores
    // the flights that wait for their contest scores.
    void refresh();
    // Imports IGC files and folders on the worker; false when nothing started
    // (read-only, or an import runs already).
    bool importPaths(const std::vector<std::string>& paths);
    // Shows the flight of a table row: its flight window, or its entry when
    // it has no file.
    void openRow(int row);

    // Reads the airfields of a navpoint or CUP file (the logbook cannot read
    // those itself); "Airfields..." shows once it is given.
    using AirfieldReader =
        std::function<std::optional<std::vector<Airfield>>(const std::string& path)>;
    void setAirfieldReader(AirfieldReader reader);
    // The places of flights entered from now on: the airfields of files the
    // pilot chooses.
    void chooseAirfields();

    // Where the window is and how wide the table's columns are (by column,
    // in pixels), so that it opens again as the pilot left it.
    struct Layout {
        QByteArray geometry;
        QList<int> columnWidths;
    };
    Layout layout() const;
    // Anything the screens or the columns no longer fit is left as it is.
    void applyLayout(const Layout& layout);
    // Told the layout whenever the window closes, and when it goes while shown.
    std::function<void(const Layout&)> layoutLeft;

    QTableView* table() const { return table_; }
    QLineEdit* filterText() const { return filterText_; }
    QComboBox* yearBox() const { return year_; }
    QComboBox* gliderBox() const { return glider_; }
    QLabel* totalsLine() const { return totalsLine_; }
    QTabWidget* tabs() const { return tabs_; }
    QTreeWidget* totalsTree() const { return totalsTree_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* editButton() const { return edit_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* airfieldsButton() const { return airfields_; }
    QPushButton* importFilesButton() const { return importFiles_; }
    QPushButton* importFolderButton() const { return importFolder_; }
    QPushButton* exportCsvButton() const { return exportCsv_; }
    QPushButton* exportPdfButton() const { return exportPdf_; }
    QPushButton* stopButton() const { return stop_; }
    QProgressBar* progressBar() const { return progress_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    FlightFilter currentFilter() const;
    void applyFilter();
    void fillFilterChoices();
    void updateTotalsLine();
    void fillTotalsTree();
    void updateButtons();
    std::vector<std::int64_t> selectedIds() const;
    void selectFlight(std::int64_t id);
    void addFlight();
    void editFlight();
    void openEntry(const FlightEntry& entry);
    void removeFlights();
    void importFiles();
    void importFolder();
    void showImportReport(const ImportReport& report, const std::string& openError);
    void exportCsv();
    void exportPdf();
    bool changing() const;
    void scoreDueFlights();

    std::unique_ptr<Logbook> logbook_;
    Prompts& prompts_;
    LogbookTableModel* model_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTableView* table_ = nullptr;
    QLineEdit* filterText_ = nullptr;
    QComboBox* year_ = nullptr;
    QComboBox* glider_ = nullptr;
    QLabel* totalsLine_ = nullptr;
    QTreeWidget* totalsTree_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* importFiles_ = nullptr;
    QPushButton* importFolder_ = nullptr;
    QPushButton* exportCsv_ = nullptr;
    QPushButton* exportPdf_ = nullptr;
    QPushButton* airfields_ = nullptr;
    AirfieldReader airfieldReader_;
    QPushButton* stop_ = nullptr;
    QProgressBar* progress_ = nullptr;
    bool totalsStale_ = true;
    std::atomic<bool> cancel_{false};
    GuiQueue* scored_ = nullptr;             // the scorer's word that it stored points
    QTimer* scoresChanged_ = nullptr;        // the table follows at most twice a second
    BackgroundTask task_;                    // stopped and joined before the rest goes
    std::unique_ptr<LogbookScorer> scorer_;  // last: stopped and joined first
};

}  // namespace vantor
