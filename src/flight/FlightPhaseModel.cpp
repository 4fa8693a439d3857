/*
 * Turns the analysis's flight phases into a Qt table model, and writes the totals and the log's
 * events as text for people. The model keeps its own copy of the phases, one row per phase and one
 * column per Column value. data() reaches each row through phase(), so a row out of range yields
 * an empty value. Every visible string goes through the file's tr(). Times, durations and signed
 * tenths share formatters, so the table and the totals read alike.
 */
#include "flight/FlightPhaseModel.h"

#include <QCoreApplication>
#include <cmath>
#include <utility>

namespace vantor {
namespace {

// Every string here is looked up under the one translation context "FlightPhaseModel", whichever
// function asks.
QString tr(const char* text) {
    return QCoreApplication::translate("FlightPhaseModel", text);
}

QString time(std::int64_t t) {
    return QString::fromStdString(formatTimeOfDay(t));
}

QString duration(std::int64_t seconds) {
    return QString::fromStdString(formatDuration(seconds));
}

// A plus only for a gain; a loss carries the number's own minus, and zero shows bare: 120 gives
// "+120 m", -45 gives "-45 m", 0 gives "0 m".
QString signedMetres(int metres) {
    return QStringLiteral("%1%2 m").arg(metres > 0 ? QStringLiteral("+") : QString()).arg(metres);
}

QString climb(double ms) {
    return signedTenths(ms) + QStringLiteral(" m/s");
}

// Rounded to a whole number after "1:", so 37.6 gives "1:38"; "-" when there is no ratio.
QString ratio(const std::optional<double>& r) {
    return r ? QStringLiteral("1:%1").arg(std::lround(*r)) : QStringLiteral("-");
}

}  // namespace

FlightPhaseModel::FlightPhaseModel(std::vector<FlightPhase> phases, QObject* parent)
    : QAbstractTableModel(parent), phases_(std::move(phases)) {}

// A flat table: only the invisible root has rows, so no row opens into children.
int FlightPhaseModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(phases_.size());
}

int FlightPhaseModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// The one bounds check on rows; data() leans on it, so an index beyond the phases gives an empty
// value instead of a read past the end.
const FlightPhase* FlightPhaseModel::phase(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= phases_.size()) return nullptr;
    return &phases_[static_cast<std::size_t>(row)];
}

QVariant FlightPhaseModel::data(const QModelIndex& index, int role) const {
    const FlightPhase* p = phase(index.row());
    if (!p) return {};
    // Words (the kind, the turns) sit left and figures right, so digits line up down a column.
    if (role == Qt::TextAlignmentRole) {
        return index.column() == Kind || index.column() == Drift
                   ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                   : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case Kind:
            switch (p->kind) {
                case PhaseKind::Launch:
                    return tr("Launch");
                case PhaseKind::Thermal:
                    return tr("Thermal");
                case PhaseKind::Glide:
                    return tr("Glide");
            }
            // A kind not listed above gets an empty cell.
            return {};
        case Start:
            return time(p->start);
        case End:
            return time(p->end);
        case Duration:
            return duration(p->duration());
        case Height:
            return signedMetres(p->heightChange);
        case Distance:
            return QStringLiteral("%1 km").arg(p->distanceKm, 0, 'f', 1);
        // Thermals show their average climb, glides their ratio and speed; a launch, or a thermal
        // without an average climb, leaves the cell empty.
        case Rate:
            if (p->kind == PhaseKind::Thermal && p->averageClimb) return climb(*p->averageClimb);
            if (p->kind == PhaseKind::Glide) {
                // A glide that lost next to no height has no ratio to speak of.
                const QString r = p->glideRatio ? ratio(p->glideRatio)
                                  : p->heightChange > 0 ? tr("climbing")
                                                        : tr("level");
                // A glide without a measured speed shows 0 km/h.
                return tr("%1, %2 km/h")
                    .arg(r)
                    .arg(p->speedKmh ? std::lround(*p->speedKmh) : 0);
            }
            return {};
        case Drift: {
            // Only thermals have turns and drift; the turn text stays empty when the direction is
            // unknown, and stands alone when there is no drift.
            if (p->kind != PhaseKind::Thermal) return {};
            QString turn;
            if (p->turn) {
                switch (*p->turn) {
                    case TurnDirection::Left:
                        turn = tr("left");
                        break;
                    case TurnDirection::Right:
                        turn = tr("right");
                        break;
                    case TurnDirection::Mixed:
                        turn = tr("mixed");
                        break;
                }
            }
            if (!p->drift) return turn;
            // The bearing is rounded before the modulo, so 359.7° becomes 360 and is shown as 0°.
            return tr("%1, drift %2 km/h to %3°")
                .arg(turn)
                .arg(std::lround(p->drift->speedKmh))
                .arg(std::lround(p->drift->towardsDegrees) % 360);
        }
        default:
            return {};
    }
}

QVariant FlightPhaseModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display headers have text; rows carry no numbers.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    switch (section) {
        case Kind:
            return tr("Phase");
        case Start:
            return tr("Start");
        case End:
            return tr("End");
        case Duration:
            return tr("Duration");
        case Height:
            return tr("Height");
        case Distance:
            return tr("Distance");
        case Rate:
            return tr("Climb or glide");
        case Drift:
            return tr("Turns, drift");
        default:
            return {};
    }
}

QString signedTenths(double value) {
    // Rounded first, so a value that rounds to nothing is "+0.0", never "-0.0".
    const double tenths = std::round(value * 10) / 10;
    // Example: -0.26 rounds to -0.3 and reads "-0.3"; -0.04 rounds to -0.0, which compares equal
    // to zero and so prints as "+0.0".
    return QString::asprintf("%+.1f", tenths == 0 ? 0.0 : tenths);
}

// One line per figure in a fixed order; a missing figure shows as "-", so each line keeps its
// place.
QString totalsText(const FlightTotals& t) {
    QStringList lines;
    lines << tr("Flight: %1").arg(duration(t.flightSeconds));
    lines << tr("Circling: %1, %2 % of free flight")
                 .arg(duration(t.circlingSeconds))
                 .arg(t.circlingPercent, 0, 'f', 1);
    lines << tr("Average climb: %1")
                 .arg(t.averageClimb ? climb(*t.averageClimb) : QStringLiteral("-"));
    lines << tr("Height gained circling: %1 m").arg(t.heightGainedCircling);
    lines << tr("Height lost circling: %1 m").arg(t.heightLostCircling);
    lines << tr("Cruise: %1 km/h, glide %2")
                 .arg(t.cruiseSpeedKmh ? QString::number(std::lround(*t.cruiseSpeedKmh))
                                       : QStringLiteral("-"))
                 .arg(ratio(t.cruiseGlideRatio));
    if (t.bestClimb) {
        lines << tr("Best 30 s climb: %1 at %2")
                     .arg(climb(t.bestClimb->climb))
                     .arg(time(t.bestClimb->start));
    } else {
        lines << tr("Best 30 s climb: -");
    }
    return lines.join(QLatin1Char('\n'));
}

// Each line begins with its own line feed, so the text can follow other text directly. The flights
// are listed only when the log holds two or more. Takeoff and landing are indices into file.fixes,
// and a flight without a landing shows "-" for its end.
QString storyText(const IgcFile& file, const FlightAnalysis& a) {
    QString text;
    const auto& flights = a.events.flights;
    if (flights.size() > 1) {
        text += QLatin1Char('\n') + tr("%1 flights in this log:").arg(flights.size());
        for (const Flight& f : flights) {
            text += QLatin1Char('\n') +
                    tr("  %1 to %2").arg(time(file.fixes[f.takeoff].time),
                                         f.landing ? time(file.fixes[*f.landing].time)
                                                   : QStringLiteral("-"));
        }
    }
    for (const GpsJump& j : a.events.jumps) {
        text += QLatin1Char('\n') + tr("GPS jump at %1: %2 fix(es) %3 km off, set aside")
                                         .arg(time(j.start))
                                         .arg(j.fixes)
                                         .arg(j.km, 0, 'f', 1);
    }
    return text;
}

}  // namespace vantor
