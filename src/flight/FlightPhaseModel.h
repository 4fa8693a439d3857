#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <vector>

#include "flight/FlightAnalysis.h"

namespace vantor {

// The flight's phases as rows: kind, start, end, duration, height change,
// distance, a thermal's climb or a glide's ratio and speed, a thermal's
// drift and turn.
class FlightPhaseModel : public QAbstractTableModel {
public:
    enum Column { Kind, Start, End, Duration, Height, Distance, Rate, Drift, ColumnCount };

    FlightPhaseModel(std::vector<FlightPhase> phases, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const FlightPhase* phase(int row) const;

private:
    std::vector<FlightPhase> phases_;
};

// A climb or the like with its sign, to a tenth: "+1.5", "-0.3", "+0.0".
QString signedTenths(double value);

// The totals of the flight, one line each, for people.
QString totalsText(const FlightTotals& totals);

// The log's flights where it holds more than one, and the GPS jumps set
// aside, one line each (each line after a line feed); empty when neither.
QString storyText(const IgcFile& file, const FlightAnalysis& analysis);

}  // namespace vantor
