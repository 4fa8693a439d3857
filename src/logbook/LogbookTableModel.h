#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

#include "logbook/LogbookTypes.h"

namespace vantor {

class Logbook;

// The logbook's flights for a table view: one filtered, sorted query that is
// read a page at a time as the view scrolls, never the whole table at once.
// Sorting runs in the database, so every column sorts the whole logbook.
class LogbookTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Rows read from the database at a time.
    static constexpr std::int64_t kPageSize = 200;
    // The flight's id, for any column.
    static constexpr int kIdRole = Qt::UserRole + 1;

    explicit LogbookTableModel(Logbook& logbook, QObject* parent = nullptr);

    void setFilter(const FlightFilter& filter);
    const FlightFilter& filter() const { return filter_; }
    const FlightSort& flightSort() const { return sort_; }
    // Reads the flights again, from the first page.
    void reload();
    // The contest points of the rows read so far, read again in place (a
    // scoring pass stored new ones): no reset, the view keeps its place.
    void refreshScores();
    // The flights that match the filter, read or not.
    std::int64_t matching() const { return matching_; }
    const FlightEntry* entry(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    Logbook& logbook_;
    FlightFilter filter_;
    FlightSort sort_;
    std::vector<FlightEntry> rows_;
    std::int64_t matching_ = 0;
};

// "1:05": hours and minutes of a number of seconds.
QString hoursMinutes(std::int64_t seconds);
// "14:07": a UTC time of day, or empty when unknown.
QString utcTimeOfDay(const std::optional<std::int64_t>& seconds);

}  // namespace vantor
