/*
 * Draws the flight in plan view: the track within a chosen time range, its thermals, the task's
 * zones and results, the pilot's navpoints, an overlay course, a north arrow and a scale bar.
 * renderStatic paints everything but the cursor into cache_. paintEvent calls it when a setter or
 * a resize has marked the cache stale_, or when the pixmap no longer fits the widget. The cursor
 * is drawn over the cache on each paint, mapped by the view saved at that render. A click picks
 * the nearest shown fix through the same mapping and reports it through fixPicked.
 */
#include "flight/FlightTrackView.h"

#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/BlankPixmap.h"

namespace vantor {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kKmPerDegree = 6371.0 * kPi / 180;
const QColor kTrackColour(40, 40, 40);
const QColor kThermalColour(255, 127, 14);
const QColor kStartColour(44, 160, 44);
const QColor kEndColour(214, 39, 40);
const QColor kZoneColour(31, 119, 180);
const QColor kReachedColour(44, 160, 44);
const QColor kMissedColour(214, 39, 40);
const QColor kReferenceColour(120, 120, 120);
const QColor kAirfieldColour(23, 190, 207);
const QColor kOverlayColour(227, 119, 194);

// The FAI sector has no outer limit; it is drawn this far out.
constexpr double kSectorDrawnKm = 5;
// More navpoints in view than this are drawn without their names.
constexpr int kMaxNamedReferences = 150;

// Names come as files wrote them: UTF-8, or else Latin-1 (a log's C records).
QString text(const std::string& bytes) {
    // When UTF-8 decoding had to insert a replacement character, the bytes are read again as
    // Latin-1.
    const QString utf8 = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (!utf8.contains(QChar::ReplacementCharacter)) return utf8;
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

// The range starts as the whole series; with no fixes it keeps the members' defaults.
FlightTrackView::FlightTrackView(const FlightSeries& series, QWidget* parent)
    : QWidget(parent), series_(series) {
    setMinimumSize(200, 180);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setObjectName(QStringLiteral("track"));
    if (!series_.empty()) {
        start_ = series_.time.front();
        end_ = series_.time.back();
    }
}

// whole_ decides whether view() fits the task as well as the track. It holds when the range covers
// the first and last fix, or when there are no fixes. This setter and those below mark the cache
// stale and ask for a paint, which rebuilds it.
void FlightTrackView::setRange(std::int64_t start, std::int64_t end) {
    start_ = start;
    end_ = end;
    whole_ = series_.empty() || (start <= series_.time.front() && end >= series_.time.back());
    stale_ = true;
    update();
}

// Each pair gives the first and last series index of a thermal, both included, as renderStatic
// draws them.
void FlightTrackView::setThermals(std::vector<std::pair<std::size_t, std::size_t>> thermals) {
    thermals_ = std::move(thermals);
    stale_ = true;
    update();
}

// Keeps a copy of the task, with each point's decoded name, its role and whether it was reached.
void FlightTrackView::setTask(const TaskResult& task) {
    task_ = task;
    marks_.clear();
    for (const TaskPointResult& r : task_.points) {
        marks_.push_back({text(r.point.name), r.role, r.reached});
    }
    stale_ = true;
    update();
}

void FlightTrackView::setReferencePoints(std::vector<ReferencePoint> points) {
    references_ = std::move(points);
    stale_ = true;
    update();
}

void FlightTrackView::setOverlay(std::vector<OverlayPiece> pieces) {
    overlay_ = std::move(pieces);
    stale_ = true;
    update();
}

// Makes the points one solid piece; an empty list clears the overlay.
void FlightTrackView::setOverlayCourse(std::vector<TaskPoint> points, bool closed) {
    std::vector<OverlayPiece> pieces;
    if (!points.empty()) pieces.push_back({std::move(points), closed, false});
    setOverlay(std::move(pieces));
}

// An index past the series counts as none. Only the cursor changes, so the cache stays valid and a
// repaint is all that is asked for.
void FlightTrackView::setCursorIndex(std::optional<std::size_t> index) {
    if (index && *index >= series_.size()) index.reset();
    if (index == cursor_) return;
    cursor_ = index;
    update();
}

// area leaves 12 px at the sides, plus a line of text and a margin at top and bottom, for the
// north label and the scale bar. The bounds cover the positioned fixes in the range; take() skips
// NaN through the x != x test.
FlightTrackView::View FlightTrackView::view() const {
    const QFontMetrics fm = fontMetrics();
    View v;
    v.area = QRectF(rect()).adjusted(12, fm.height() + 12, -12, -fm.height() - 16);
    double minX = std::numeric_limits<double>::max(), maxX = std::numeric_limits<double>::lowest();
    double minY = minX, maxY = maxX;
    auto take = [&](double x, double y) {
        if (x != x || y != y) return;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    };
    if (!series_.empty()) {
        const std::size_t k1 = series_.lastUntil(end_);
        for (std::size_t k = series_.firstFrom(start_); k <= k1; ++k)
            take(series_.x[k], series_.y[k]);
    }
    // The whole flight shows the whole task too.
    if (whole_ || minX > maxX) {
        for (const TaskPointResult& r : task_.points) {
            take(series_.xOf(r.point.latitude, r.point.longitude), r.point.latitude);
        }
    }
    // Nothing to fit: scale 1 and the default centre.
    if (minX > maxX) {
        v.scale = 1;
        return v;
    }
    // The larger extent sets one scale for both axes, so shapes keep their proportions. The floor
    // of 0.2 km stops a single point or a tiny range from zooming without bound. Example: 0.02° by
    // 0.01° in a 300 by 200 px area gives 200 / 0.02 = 10000 px per degree.
    const double span = std::max({maxX - minX, maxY - minY, 0.2 / kKmPerDegree});
    v.scale = std::min(v.area.width(), v.area.height()) / span;
    v.centre = QPointF((minX + maxX) / 2, (minY + maxY) / 2);
    return v;
}

// Maps through a fresh view of the current range, not the view cached for the cursor.
std::optional<QPointF> FlightTrackView::pointOf(std::size_t index) const {
    if (index >= series_.size() || !series_.hasPosition(index)) return std::nullopt;
    return view().map(series_.x[index], series_.y[index]);
}

// Moves a plane point km along a bearing measured clockwise from north. Both plane axes measure
// distance as km / kKmPerDegree, because x already carries the cosine; a bearing of 90° therefore
// changes x alone.
QPointF FlightTrackView::offset(QPointF from, double bearing, double km) {
    const double b = bearing * kPi / 180;
    return {from.x() + km * std::sin(b) / kKmPerDegree, from.y() + km * std::cos(b) / kKmPerDegree};
}

// This only marks the cache. The paint after a resize rebuilds it, and paintEvent also catches a
// changed pixmap size.
void FlightTrackView::resizeEvent(QResizeEvent*) {
    stale_ = true;
}

// Fewer than two points make no course, so nothing of the task is drawn.
void FlightTrackView::drawTask(QPainter& p, const View& v) {
    if (task_.points.size() < 2) return;
    auto plane = [&](const TaskPoint& t) {
        return QPointF(series_.xOf(t.latitude, t.longitude), t.latitude);
    };
    auto map = [&](QPointF q) { return v.map(q.x(), q.y()); };
    const QColor fill(kZoneColour.red(), kZoneColour.green(), kZoneColour.blue(), 40);
    // 49 points 7.5° apart close the ring on its first point.
    auto circle = [&](QPointF centre, double km) {
        QPolygonF ring;
        for (int i = 0; i <= 48; ++i) ring << map(offset(centre, i * 7.5, km));
        p.drawPolygon(ring);
    };
    // The course, point to point.
    QPolygonF course;
    for (const TaskPointResult& r : task_.points) course << map(plane(r.point));
    p.setPen(QPen(kZoneColour, 1.2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(course);

    p.setPen(QPen(kZoneColour, 1.2));
    p.setBrush(fill);
    for (const TaskPointResult& r : task_.points) {
        const QPointF c = plane(r.point);
        // Only the start takes the start shape; any other gate takes the finish shape.
        const bool gate = r.role != TaskPointRole::Turnpoint;
        const GateShape shape =
            r.role == TaskPointRole::Start ? task_.startShape : task_.finishShape;
        if (gate && shape == GateShape::Line) {
            const double half = kGateLineLengthKm / 2;
            // A line across the course: perpendicular to the point's bearing, with half its length
            // on each side.
            p.drawLine(map(offset(c, r.bearing + 90, half)), map(offset(c, r.bearing - 90, half)));
        } else if (gate) {
            circle(c, kGateCylinderRadiusKm);
        } else {
            // A 90° sector centred on the bearing, from the point out to kSectorDrawnKm in 5°
            // steps, with the turnpoint cylinder drawn over it.
            QPolygonF sector;
            sector << map(c);
            for (int i = 0; i <= 18; ++i) {
                sector << map(offset(c, r.bearing - 45 + i * 5.0, kSectorDrawnKm));
            }
            p.drawPolygon(sector);
            circle(c, kTurnpointCylinderRadiusKm);
        }
    }
    // Each point reached (a disc) or missed (a cross), with its name and time
    // beside it, placed clear of the labels before it: a start and a finish
    // at one place, or turnpoints close together, never write over each other.
    const QFontMetrics fm = p.fontMetrics();
    std::vector<QPointF> anchors;
    std::vector<QSizeF> sizes;
    std::vector<std::pair<QString, QString>> labels;
    for (const TaskPointResult& r : task_.points) {
        const QPointF at = map(plane(r.point));
        if (r.reached) {
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(kReachedColour);
            p.drawEllipse(at, 5, 5);
        } else {
            p.setPen(QPen(kMissedColour, 2.5));
            p.drawLine(at + QPointF(-5, -5), at + QPointF(5, 5));
            p.drawLine(at + QPointF(-5, 5), at + QPointF(5, -5));
        }
        const QString when =
            r.reached && r.time ? QString::fromStdString(formatTimeOfDay(*r.time)) : tr("missed");
        const QString name = text(r.point.name);
        anchors.push_back(at);
        sizes.emplace_back(std::max(fm.horizontalAdvance(name), fm.horizontalAdvance(when)),
                           2 * fm.height());
        labels.emplace_back(name, when);
    }
    // The boxes come back in the order of the task's points, so index i pairs each box with its
    // point's label and reached state.
    taskLabels_ = placeLabels(anchors, sizes, QRectF(rect()));
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const QRectF& box = taskLabels_[i];
        p.setPen(task_.points[i].reached ? palette().text().color() : kMissedColour);
        p.drawText(QRectF(box.topLeft(), QSizeF(box.width(), fm.height())),
                   Qt::AlignLeft | Qt::AlignVCenter, labels[i].first);
        p.drawText(
            QRectF(box.topLeft() + QPointF(0, fm.height()), QSizeF(box.width(), fm.height())),
            Qt::AlignLeft | Qt::AlignVCenter, labels[i].second);
    }
}

// Each label in turn takes the first of four corners round its point that overlaps no label placed
// before it and lies inside within; a null within counts as no limit. Failing that, it takes the
// first free corner, even outside; failing that, the above-right corner pushed down. One box is
// returned per anchor and size, in their order. Example: two 50 by 20 labels on one point: the
// first goes above right, and the second finds it taken and goes below right.
std::vector<QRectF> placeLabels(const std::vector<QPointF>& anchors,
                                const std::vector<QSizeF>& sizes, const QRectF& within) {
    constexpr qreal kGap = 6;  // between a point and the corner of its label
    std::vector<QRectF> placed;
    placed.reserve(anchors.size());
    const auto free = [&placed](const QRectF& r) {
        return std::none_of(placed.begin(), placed.end(),
                            [&r](const QRectF& other) { return other.intersects(r); });
    };
    for (std::size_t i = 0; i < anchors.size() && i < sizes.size(); ++i) {
        const QPointF at = anchors[i];
        const QSizeF size = sizes[i];
        const QRectF corners[] = {
            QRectF(at + QPointF(kGap, -kGap - size.height()), size),                  // above right
            QRectF(at + QPointF(kGap, kGap), size),                                   // below right
            QRectF(at + QPointF(-kGap - size.width(), -kGap - size.height()), size),  // above left
            QRectF(at + QPointF(-kGap - size.width(), kGap), size),                   // below left
        };
        auto chosen = std::find_if(std::begin(corners), std::end(corners), [&](const QRectF& r) {
            return free(r) && (within.isNull() || within.contains(r));
        });
        if (chosen == std::end(corners))
            chosen = std::find_if(std::begin(corners), std::end(corners), free);
        QRectF r = chosen != std::end(corners) ? *chosen : corners[0];
        // Every corner taken: down past whatever is in the way, a line at a
        // time, until it is free.
        while (!free(r)) {
            qreal below = r.top();
            for (const QRectF& other : placed) {
                if (other.intersects(r)) below = std::max(below, other.bottom());
            }
            r.moveTop(below + 1);
        }
        placed.push_back(r);
    }
    return placed;
}

// stale_ is cleared at once, so even the early return for an empty view leaves a valid cache
// holding its message.
void FlightTrackView::renderStatic() {
    cache_ = blankPixmapFor(*this);
    stale_ = false;
    taskLabels_.clear();
    QPainter p(&cache_);
    p.setFont(font());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(palette().mid().color());
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QFontMetrics fm = p.fontMetrics();
    const View v = view();
    std::size_t k0 = 0, k1 = 0;
    bool any = false;
    if (!series_.empty()) {
        k0 = series_.firstFrom(start_);
        k1 = series_.lastUntil(end_);
        // any records whether at least one fix in the range has a position; the start and end
        // marks below rely on it.
        for (std::size_t k = k0; k <= k1 && !any; ++k) any = series_.hasPosition(k);
    }
    // With neither a positioned fix nor a task there is nothing to fit, so only a message is
    // shown.
    if (!any && task_.points.empty()) {
        p.setPen(palette().text().color());
        p.drawText(rect(), Qt::AlignCenter, tr("No valid fix to draw."));
        return;
    }

    // The pilot's navpoints, airfields marked, for orientation.
    int inView = 0;
    // A first pass counts the navpoints inside the widget, so the naming limit is settled before
    // any is drawn.
    std::vector<QPointF> shown(references_.size());
    for (std::size_t i = 0; i < references_.size(); ++i) {
        const ReferencePoint& r = references_[i];
        shown[i] = v.map(series_.xOf(r.latitude, r.longitude), r.latitude);
        if (rect().contains(shown[i].toPoint())) ++inView;
    }
    for (std::size_t i = 0; i < references_.size(); ++i) {
        const QPointF at = shown[i];
        if (!rect().contains(at.toPoint())) continue;
        if (references_[i].airfield) {
            p.setPen(QPen(kAirfieldColour, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(at, 5, 5);
            p.drawLine(at + QPointF(-7, 0), at + QPointF(7, 0));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(kReferenceColour);
            p.drawPolygon(
                QPolygonF({at + QPointF(0, -4), at + QPointF(4, 3), at + QPointF(-4, 3)}));
        }
        // Past kMaxNamedReferences in view, only the symbols are drawn.
        if (inView <= kMaxNamedReferences) {
            p.setPen(references_[i].airfield ? kAirfieldColour.darker(150) : kReferenceColour);
            p.drawText(at + QPointF(7, 12), text(references_[i].name));
        }
    }

    drawTask(p, v);

    // The track, one point a pixel at most, open across gaps.
    auto drawPiece = [&](std::size_t from, std::size_t to) {
        QPolygonF line;
        QPointF before;
        auto out = [&] {
            if (line.size() == 1) line << line.front();
            if (!line.isEmpty()) p.drawPolyline(line);
            line.clear();
        };
        for (std::size_t k = from; k <= to; ++k) {
            if (k > from && series_.breakBefore[k]) out();
            if (!series_.hasPosition(k)) continue;
            const QPointF q = v.map(series_.x[k], series_.y[k]);
            if (!line.isEmpty() && std::abs(q.x() - before.x()) < 0.7 &&
                std::abs(q.y() - before.y()) < 0.7 && k != to) {
                continue;
            }
            line << q;
            before = q;
        }
        out();
    };
    p.setBrush(Qt::NoBrush);
    if (any) {
        p.setPen(QPen(kTrackColour, 1.5));
        drawPiece(k0, k1);
        p.setPen(QPen(kThermalColour, 2.5));
        // Thermals are drawn thicker over the track and clipped to the range; one wholly outside
        // is skipped.
        for (const auto& [a, b] : thermals_) {
            if (b < k0 || a > k1) continue;
            drawPiece(std::max(a, k0), std::min(b, k1));
        }
        // A ring on each thermal, which at a whole flight's scale is a dot.
        p.setPen(QPen(kThermalColour, 2));
        for (const auto& [a, b] : thermals_) {
            // The ring sits on the thermal's middle entry by index, not by time.
            const std::size_t middle = a + (b - a) / 2;
            if (middle < k0 || middle > k1 || !series_.hasPosition(middle)) continue;
            p.drawEllipse(v.map(series_.x[middle], series_.y[middle]), 6, 6);
        }
        std::optional<QPointF> first, last;
        for (std::size_t k = k0; k <= k1; ++k) {
            if (!series_.hasPosition(k)) continue;
            if (!first) first = v.map(series_.x[k], series_.y[k]);
            last = v.map(series_.x[k], series_.y[k]);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(kStartColour);
        // any guarantees a positioned fix in the range, so first and last are both set.
        p.drawEllipse(*first, 4, 4);
        p.setBrush(kEndColour);
        p.drawRect(QRectF(*last - QPointF(3.5, 3.5), QSizeF(7, 7)));
    }

    p.setBrush(Qt::NoBrush);
    for (const OverlayPiece& piece : overlay_) {
        QPolygonF course;
        for (const TaskPoint& t : piece.points)
            course << v.map(series_.xOf(t.latitude, t.longitude), t.latitude);
        if (course.isEmpty()) continue;
        // A closed piece goes back to its first point, but only when it has more than two points
        // and so can enclose an area.
        if (piece.closed && course.size() > 2) course << course.front();
        p.setPen(QPen(kOverlayColour, 2, piece.dashed ? Qt::DashLine : Qt::SolidLine));
        if (course.size() >= 2) p.drawPolyline(course);
    }
    // The points over every line, so that no leg hides a name; the names of
    // points at one place (a start that is also a turnpoint) written as one.
    std::vector<std::pair<QPointF, QStringList>> names;
    p.setPen(QPen(kOverlayColour, 2));
    for (const OverlayPiece& piece : overlay_) {
        for (const TaskPoint& t : piece.points) {
            const QPointF at = v.map(series_.xOf(t.latitude, t.longitude), t.latitude);
            p.drawEllipse(at, 4, 4);
            if (t.name.empty()) continue;
            // Points within 1 px of each other on screen share one label; a name already there is
            // not added twice, and the names are joined with "/".
            auto same = std::find_if(names.begin(), names.end(), [at](const auto& n) {
                return QLineF(n.first, at).length() < 1;
            });
            if (same == names.end()) {
                names.emplace_back(at, QStringList{text(t.name)});
            } else if (!same->second.contains(text(t.name))) {
                same->second << text(t.name);
            }
        }
    }
    p.setPen(kOverlayColour.darker(150));
    std::vector<QPointF> anchors;
    std::vector<QSizeF> sizes;
    std::vector<QString> labels;
    for (const auto& [at, written] : names) {
        anchors.push_back(at);
        labels.push_back(written.join(QLatin1Char('/')));
        sizes.emplace_back(fm.horizontalAdvance(labels.back()), fm.height());
    }
    const std::vector<QRectF> placed = placeLabels(anchors, sizes, QRectF(rect()));
    for (std::size_t i = 0; i < labels.size(); ++i) {
        p.drawText(placed[i], Qt::AlignLeft | Qt::AlignVCenter, labels[i]);
    }

    // North, and a scale bar of a round number of kilometres.
    p.setPen(palette().text().color());
    p.setBrush(Qt::NoBrush);
    const QPointF north(width() - 16, 8 + fm.height());
    p.drawText(QRectF(north.x() - 10, 4, 20, fm.height()), Qt::AlignCenter, tr("N"));
    p.drawLine(north, north + QPointF(0, 14));
    p.drawLine(north, north + QPointF(-4, 6));
    p.drawLine(north, north + QPointF(4, 6));
    // The bar is about a quarter of the area's width, rounded to a step of 1, 2 or 5. Example:
    // 0.06 km a pixel over a 400 px area gives 6 km, which rounds to 10 km, drawn 167 px long.
    const double kmPerPixel = kKmPerDegree / v.scale;
    const double barKm = roundStep(kmPerPixel * v.area.width() / 4, 1);
    const double barPixels = barKm / kmPerPixel;
    const QPointF bar(12, height() - 8);
    p.drawLine(bar, bar + QPointF(barPixels, 0));
    p.drawLine(bar, bar + QPointF(0, -4));
    p.drawLine(bar + QPointF(barPixels, 0), bar + QPointF(barPixels, -4));
    p.drawText(QPointF(bar.x(), bar.y() - 6), tr("%1 km").arg(QString::number(barKm, 'g', 3)));
}

// The cache is rebuilt when marked stale, or when its pixel size no longer matches the widget at
// the current device pixel ratio. cursorView_ is taken at that moment, so the cursor lines up with
// the cached drawing.
void FlightTrackView::paintEvent(QPaintEvent*) {
    if (stale_ || cache_.size() != size() * devicePixelRatioF()) {
        renderStatic();
        cursorView_ = view();
    }
    QPainter p(this);
    p.drawPixmap(0, 0, cache_);
    // The cursor is a ring with four ticks that leave a gap round it, drawn over the cache on each
    // paint.
    if (!cursor_ || !series_.hasPosition(*cursor_)) return;
    const QPointF at = cursorView_.map(series_.x[*cursor_], series_.y[*cursor_]);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(at, 7, 7);
    p.drawLine(at + QPointF(-11, 0), at + QPointF(-4, 0));
    p.drawLine(at + QPointF(4, 0), at + QPointF(11, 0));
    p.drawLine(at + QPointF(0, -11), at + QPointF(0, -4));
    p.drawLine(at + QPointF(0, 4), at + QPointF(0, 11));
}

// Only a left click on a series with fixes acts. The positioned fix in the range nearest the click
// becomes the cursor and is passed to fixPicked when that is set; squared screen distance is
// enough to compare. A click on a range with no positioned fix does nothing.
void FlightTrackView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || series_.empty()) return;
    const View v = view();
    const QPointF click = event->position();
    std::optional<std::size_t> best;
    double bestDistance = std::numeric_limits<double>::max();
    const std::size_t k1 = series_.lastUntil(end_);
    for (std::size_t k = series_.firstFrom(start_); k <= k1; ++k) {
        if (!series_.hasPosition(k)) continue;
        const QPointF d = v.map(series_.x[k], series_.y[k]) - click;
        const double distance = d.x() * d.x() + d.y() * d.y();
        if (distance < bestDistance) {
            bestDistance = distance;
            best = k;
        }
    }
    if (!best) return;
    setCursorIndex(best);
    if (fixPicked) fixPicked(*best);
}

}  // namespace vantor
