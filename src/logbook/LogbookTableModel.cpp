/*
 * Shows the logbook's flights in a Qt table, loaded a page at a time. Rows come from the Logbook
 * by the current filter and sort: reload() replaces them with the first page and the count of all
 * matching flights, fetchMore() appends further pages as the view asks, and sort() and setFilter()
 * start again from the top. A fixed column table maps each column to a flight field, its title,
 * its alignment and the correction bits that set it in italics; refreshScores() updates the
 * contest columns of loaded rows in place after scoring.
 */
#include "logbook/LogbookTableModel.h"

#include <QBrush>
#include <QFont>
#include <QStringList>
#include <array>

#include "logbook/Logbook.h"
#include "ui/QtPrompts.h"

namespace vantor {

namespace {

// One table column: the field it shows, its header, which of the pilot's correction bits turn its
// cell italic, and whether it is a right-aligned number, which gets no text tool tip.
struct Column {
    FlightColumn column;
    const char* title;
    unsigned correctedBits;  // the pilot's corrections that show in this column
    bool number;
};

// In the order of FlightColumn, so that a column's index is its sort key.
constexpr std::array<Column, 18> kColumns{{
    {FlightColumn::Date, "Date", kFieldDate, false},
    {FlightColumn::Takeoff, "Takeoff (UTC)", kFieldTakeoff, false},
    {FlightColumn::Landing, "Landing (UTC)", kFieldLanding, false},
    {FlightColumn::FlightTime, "Flight time", kFieldTakeoff | kFieldLanding, true},
    {FlightColumn::TakeoffPlace, "Takeoff place", kFieldTakeoffPlace, false},
    {FlightColumn::LandingPlace, "Landing place", kFieldLandingPlace, false},
    {FlightColumn::Launch, "Launch", kFieldLaunch | kFieldLaunches, false},
    {FlightColumn::GliderType, "Glider type", kFieldGliderType, false},
    {FlightColumn::Registration, "Registration", kFieldRegistration, false},
    {FlightColumn::Pilot, "Pilot", kFieldPilot | kFieldRole, false},
    {FlightColumn::SecondPilot, "Second pilot", kFieldSecondPilot | kFieldRole, false},
    {FlightColumn::TrackKm, "Track km", 0, true},
    {FlightColumn::MaxAltitude, "Max altitude", 0, true},
    {FlightColumn::Recorder, "Recorder", 0, false},
    {FlightColumn::Verification, "Verification", 0, false},
    {FlightColumn::Comment, "Comment", kFieldComment, false},
    {FlightColumn::OlcPlus, "OLC Plus", 0, true},
    {FlightColumn::WeglideFree, "WeGlide Free", 0, true},
}};

// Contest points with the index they were computed at, as the contests show
// them; nothing while they are due.
QString pointsText(const std::optional<double>& points, const std::optional<double>& index) {
    if (!points) return {};
    QString text = QString::number(*points, 'f', 2);
    // E.g. 523.456 points at index 108 read "523.46 (108)"; 'g' with 6 digits drops trailing zeros
    // from the index.
    if (index) text += QStringLiteral(" (%1)").arg(*index, 0, 'g', 6);
    return text;
}

QString launchText(const FlightEntry& e) {
    QString text;
    switch (e.launch) {
        case LaunchMethod::Aerotow:
            text = QStringLiteral("aerotow");
            break;
        case LaunchMethod::Winch:
            text = QStringLiteral("winch");
            break;
        case LaunchMethod::SelfLaunch:
            text = QStringLiteral("self-launch");
            break;
        case LaunchMethod::Unknown:
            text = QStringLiteral("unknown");
            break;
    }
    // A count other than one follows the method with a times sign, e.g. "winch ×3".
    if (e.launches != 1) text += QStringLiteral(" \u00d7%1").arg(e.launches);
    return text;
}

QString cellText(const FlightEntry& e, FlightColumn column) {
    switch (column) {
        case FlightColumn::Date:
            return QString::fromStdString(e.date);
        case FlightColumn::Takeoff:
            return utcTimeOfDay(e.takeoff);
        case FlightColumn::Landing:
            return utcTimeOfDay(e.landing);
        case FlightColumn::FlightTime:
            // Flight time needs both moments; a flight missing either shows an empty cell.
            return e.takeoff && e.landing ? hoursMinutes(e.flightSeconds()) : QString();
        case FlightColumn::TakeoffPlace:
            return shownText(e.takeoffPlace);
        case FlightColumn::LandingPlace:
            return shownText(e.landingPlace);
        case FlightColumn::Launch:
            return launchText(e);
        case FlightColumn::GliderType:
            return shownText(e.gliderType);
        case FlightColumn::Registration:
            return shownText(e.registration);
        case FlightColumn::Pilot:
            return shownText(e.pilot);
        case FlightColumn::SecondPilot:
            return shownText(e.secondPilot);
        case FlightColumn::TrackKm:
            // A track of zero shows as an empty cell rather than "0.0".
            return e.trackKm > 0 ? QString::number(e.trackKm, 'f', 1) : QString();
        case FlightColumn::MaxAltitude:
            return e.maxAltitude ? QStringLiteral("%1 m").arg(*e.maxAltitude) : QString();
        case FlightColumn::Recorder:
            return shownText(e.recorder);
        case FlightColumn::Verification:
            return shownText(e.verification);
        case FlightColumn::Comment: {
            // One line in the table; the whole comment is in the tool tip.
            QString text = shownText(e.comment);
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
            return text;
        }
        case FlightColumn::OlcPlus:
            return pointsText(e.olcPlusPoints, e.scoredIndex);
        case FlightColumn::WeglideFree:
            return pointsText(e.weglideFreePoints, e.scoredIndex);
    }
    return {};
}

}  // namespace

QString hoursMinutes(std::int64_t seconds) {
    // A negative span shows as 0:00. Seconds are dropped, not rounded: 3725 s is 62 minutes,
    // "1:02".
    if (seconds < 0) seconds = 0;
    const std::int64_t minutes = seconds / 60;
    return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString utcTimeOfDay(const std::optional<std::int64_t>& seconds) {
    if (!seconds) return {};
    // % keeps the sign of a moment before 1970, so -60 gives -60, which is moved into the day as
    // 86340, "23:59".
    std::int64_t ofDay = *seconds % 86400;
    if (ofDay < 0) ofDay += 86400;
    return QStringLiteral("%1:%2")
        .arg(ofDay / 3600, 2, 10, QLatin1Char('0'))
        .arg(ofDay / 60 % 60, 2, 10, QLatin1Char('0'));
}

LogbookTableModel::LogbookTableModel(Logbook& logbook, QObject* parent)
    : QAbstractTableModel(parent), logbook_(logbook) {}

void LogbookTableModel::setFilter(const FlightFilter& filter) {
    filter_ = filter;
    reload();
}

void LogbookTableModel::reload() {
    // A model reset rather than row signals, since the count and every loaded row are replaced.
    beginResetModel();
    rows_.clear();
    // matching_ is the full count for the filter; canFetchMore compares the loaded rows against it
    // so that the rest load lazily.
    matching_ = logbook_.countFlights(filter_);
    rows_ = logbook_.flights(filter_, sort_, 0, kPageSize);
    endResetModel();
}

void LogbookTableModel::refreshScores() {
    std::vector<std::int64_t> ids;
    ids.reserve(rows_.size());
    for (const FlightEntry& row : rows_) ids.push_back(row.id);
    const std::vector<FlightScores> now = logbook_.scoresOf(ids);
    // In the rows' order, with flights deleted meanwhile left out.
    std::size_t r = 0;
    // The answer is in the rows' order with deleted flights missing, so one forward walk pairs
    // them; an id not found among the rows ends the walk.
    for (const FlightScores& scores : now) {
        while (r < rows_.size() && rows_[r].id != scores.id) ++r;
        if (r == rows_.size()) break;
        FlightEntry& row = rows_[r];
        if (scores.olcPlus != row.olcPlusPoints || scores.weglideFree != row.weglideFreePoints ||
            scores.index != row.scoredIndex) {
            row.olcPlusPoints = scores.olcPlus;
            row.weglideFreePoints = scores.weglideFree;
            row.scoredIndex = scores.index;
            const int at = static_cast<int>(r);
            // OLC Plus and WeGlide Free sit next to each other in kColumns, and a column's index
            // is its FlightColumn value, so one range covers both cells.
            emit dataChanged(index(at, static_cast<int>(FlightColumn::OlcPlus)),
                             index(at, static_cast<int>(FlightColumn::WeglideFree)));
        }
        ++r;
    }
}

const FlightEntry* LogbookTableModel::entry(int row) const {
    // Null for a row outside those loaded; data() checks it before touching the entry.
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return nullptr;
    return &rows_[static_cast<std::size_t>(row)];
}

int LogbookTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LogbookTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kColumns.size());
}

QVariant LogbookTableModel::data(const QModelIndex& index, int role) const {
    const FlightEntry* e = entry(index.row());
    if (!e || index.column() < 0 || index.column() >= columnCount()) return {};
    const Column& c = kColumns[static_cast<std::size_t>(index.column())];
    // Any of the column's bits among the entry's corrections marks the cell, e.g. Flight time when
    // takeoff or landing was corrected.
    const bool corrected = (e->corrected & c.correctedBits) != 0;
    switch (role) {
        case Qt::DisplayRole:
            return cellText(*e, c.column);
        case kIdRole:
            return QVariant::fromValue<qlonglong>(e->id);
        case Qt::TextAlignmentRole:
            return c.number ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
        case Qt::FontRole:
            if (corrected) {
                QFont font;
                font.setItalic(true);
                return font;
            }
            return {};
        case Qt::ToolTipRole: {
            // A text the column cuts short can be read whole here.
            QStringList tip;
            if (c.column == FlightColumn::Comment) {
                if (!e->comment.empty()) tip << shownText(e->comment);
            } else if (c.column == FlightColumn::Date) {
                // The date's tip is the path of the flight's first file.
                if (!e->files.empty()) tip << QString::fromStdString(e->files.front().path);
            } else if (!c.number) {
                const QString text = cellText(*e, c.column);
                if (!text.isEmpty()) tip << text;
            }
            if (corrected) tip << QStringLiteral("Corrected by the pilot");
            if (tip.isEmpty()) return {};
            return tip.join(QLatin1Char('\n'));
        }
        default:
            return {};
    }
}

QVariant LogbookTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount()) {
        // Vertical headers and other roles are left to the base class.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return QString::fromLatin1(kColumns[static_cast<std::size_t>(section)].title);
}

bool LogbookTableModel::canFetchMore(const QModelIndex& parent) const {
    // More rows exist while fewer are loaded than were counted for the filter.
    return !parent.isValid() && static_cast<std::int64_t>(rows_.size()) < matching_;
}

void LogbookTableModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    std::vector<FlightEntry> page =
        logbook_.flights(filter_, sort_, static_cast<std::int64_t>(rows_.size()), kPageSize);
    if (page.empty()) {
        // The logbook holds fewer than it counted (changed by another program):
        // stop asking.
        matching_ = static_cast<std::int64_t>(rows_.size());
        return;
    }
    const int first = static_cast<int>(rows_.size());
    // Rows go in at the end, after those already loaded, e.g. 100 loaded and a page of 40 insert
    // rows 100 to 139.
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    for (auto& e : page) rows_.push_back(std::move(e));
    endInsertRows();
}

void LogbookTableModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columnCount()) return;
    const FlightSort wanted{kColumns[static_cast<std::size_t>(column)].column,
                            order == Qt::AscendingOrder};
    // The same sort over rows already loaded changes nothing; an empty model reloads, counting the
    // flights again.
    if (wanted.column == sort_.column && wanted.ascending == sort_.ascending && matching_ > 0 &&
        !rows_.empty()) {
        return;
    }
    sort_ = wanted;
    reload();
}

}  // namespace vantor
