/*
 * Draws a flight's altitude, climb and ground speed as three stacked plots on one time axis, with
 * thermals shaded, gaps greyed, release and landing markers and a cursor. Everything but the drag
 * rectangle, markers and cursor is drawn by renderStatic into cache_, which is redrawn only when
 * stale_ is set (range, thermals, size) or the pixmap no longer matches the widget. paintEvent
 * then lays the changing parts over the cache on each repaint. A left press grabs a marker near
 * the pointer or starts a range drag: releasing a marker reports it through markerMoved, releasing
 * a drag of 5 px or more zooms through setRange and rangeChosen, and a double click returns to the
 * whole flight. xOfTime and timeOfX map through the altitude plot's rectangle and start_..end_;
 * the other two plots share its left edge and width.
 */
#include "flight/FlightBarogram.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "ui/BlankPixmap.h"

namespace vantor {
namespace {

// The cursor's altitude dot uses kPressureColour whichever altitude series_.altitude holds.
const QColor kPressureColour(31, 119, 180);  // blue
const QColor kGpsColour(214, 39, 40);        // red
const QColor kClimbColour(44, 160, 44);      // green
const QColor kSpeedColour(148, 103, 189);    // violet
// Translucent, so a gap inside a thermal shows both shades.
const QColor kThermalShade(255, 127, 14, 60);
const QColor kGapShade(128, 128, 128, 40);
const QColor kCursorColour(0, 0, 0);
const QColor kReleaseColour(0, 128, 128);  // teal
const QColor kLandingColour(160, 82, 45);  // brown

// A drag shorter than this is a click, not a range.
constexpr double kMinDragPixels = 5;
// A press this close to a marker's line takes the line.
constexpr double kGrabPixels = 5;

// NaN is the only double unequal to itself; the series marks a missing value with it.
bool isNaN(double v) {
    return v != v;
}

// The series from k0 to k1, at most four points a pixel column (first, lowest,
// highest, last), so a long flight costs what the width costs. A gap or a
// missing value ends a line.
template <typename Value, typename X, typename Y>
void drawDecimated(QPainter& p, const FlightSeries& s, std::size_t k0, std::size_t k1, Value value,
                   X xOf, Y yOf) {
    QPolygonF line;
    // column holds kNone while no column is open, so flush does nothing before the first value or
    // straight after a draw.
    constexpr long kNone = std::numeric_limits<long>::min();
    long column = kNone;
    double first = 0, lo = 0, hi = 0, last = 0;
    // Emits the open column's points: first, then the extremes in the order the column went, then
    // last, skipping repeats. Example: 100, 90, 120, 110 in one column gives 100, then 90 and 120
    // (it ended no lower than it began), then 110; a column of one value gives one point.
    auto flush = [&] {
        if (column == kNone) return;
        const double cx = static_cast<double>(column) + 0.5;
        line << QPointF(cx, yOf(first));
        if (lo != hi) {
            line << QPointF(cx, yOf(first <= last ? lo : hi));
            line << QPointF(cx, yOf(first <= last ? hi : lo));
        }
        if (last != first || lo != hi) line << QPointF(cx, yOf(last));
        column = kNone;
    };
    // Ends the current line: a line is drawn, then a new one begins, at each gap, each missing
    // value and the end.
    auto draw = [&] {
        flush();
        if (line.size() == 1) {
            // A fix alone between two gaps: a dot, or it would not be seen.
            const QPointF at = line.front();
            p.save();
            p.setBrush(p.pen().color());
            p.setPen(Qt::NoPen);
            p.drawEllipse(at, 2, 2);
            p.restore();
        } else if (!line.isEmpty()) {
            p.drawPolyline(line);
        }
        line.clear();
    };
    for (std::size_t k = k0; k <= k1 && k < s.size(); ++k) {
        const double v = value(k);
        // A break before k0 is ignored: the fix before it is not drawn.
        if (k > k0 && s.breakBefore[k]) draw();
        if (isNaN(v)) {
            draw();
            continue;
        }
        // The pixel column is the floor of x, so every fix inside one column folds into one
        // envelope.
        const long c = std::lround(std::floor(xOf(static_cast<double>(s.time[k]))));
        if (c != column) {
            flush();
            column = c;
            first = lo = hi = last = v;
        } else {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            last = v;
        }
    }
    draw();
}

}  // namespace

// resetRange sets the whole series as the range and marks the cache stale, ready for the first
// paint.
FlightBarogram::FlightBarogram(const FlightSeries& series, QWidget* parent)
    : QWidget(parent), series_(series) {
    setMinimumSize(360, 240);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setObjectName(QStringLiteral("barogram"));
    // Moves arrive with no button pressed, so the cursor follows the pointer and the pointer shape
    // changes over a marker.
    setMouseTracking(true);
    resetRange();
}

// Pairs of start and end times; the shading is part of the cached pixmap, hence stale_.
void FlightBarogram::setThermals(std::vector<std::pair<std::int64_t, std::int64_t>> thermals) {
    thermals_ = std::move(thermals);
    stale_ = true;
    update();
}

std::pair<std::int64_t, std::int64_t> FlightBarogram::fullRange() const {
    // At least a minute wide, so xOfTime never divides by zero: a single fix at t0 gives
    // t0..t0+60, an empty series 0..60.
    if (series_.empty()) return {0, 60};
    const std::int64_t t0 = series_.time.front();
    return {t0, std::max(t0 + 60, series_.time.back())};
}

void FlightBarogram::setRange(std::int64_t start, std::int64_t end) {
    if (end < start) std::swap(start, end);
    // Reversed ends are swapped and the width is at least 10 s: setRange(500, 500) gives 500..510.
    // An unchanged range returns early, with no redraw of the cache.
    end = std::max(end, start + 10);  // a range of one fix still has a width
    if (start == start_ && end == end_) return;
    start_ = start;
    end_ = end;
    stale_ = true;
    update();
}

void FlightBarogram::resetRange() {
    const auto [s, e] = fullRange();
    setRange(s, e);
}

void FlightBarogram::setCursorIndex(std::optional<std::size_t> index) {
    // An index past the series counts as no cursor; the cursor is drawn over the cache, so only
    // update() is needed.
    if (index && *index >= series_.size()) index.reset();
    if (index == cursor_) return;
    cursor_ = index;
    update();
}

void FlightBarogram::setMarkers(std::optional<std::pair<std::int64_t, std::int64_t>> window) {
    // markers_ holds the release's and landing's times.
    if (draggedMarker_) return;  // the pilot's hand wins over a late answer
    if (window == markers_) return;
    markers_ = window;
    update();
}

// Distances in pixels from the pointer to each marker's line. Example: both lines at x 200 and a
// press at 198 gives two equal distances, so the side decides: left of the lines takes the
// release.
std::optional<FlightBarogram::Marker> FlightBarogram::markerAt(double x) const {
    if (!markers_) return std::nullopt;
    const double releaseX = xOfTime(static_cast<double>(markers_->first));
    const double release = std::abs(x - releaseX);
    const double landing = std::abs(x - xOfTime(static_cast<double>(markers_->second)));
    if (release <= kGrabPixels && landing <= kGrabPixels) {
        // Two lines at one place: the release left of them, the landing right,
        // so that either can be drawn out of the other.
        if (release != landing) return release < landing ? Marker::Release : Marker::Landing;
        return x < releaseX ? Marker::Release : Marker::Landing;
    }
    if (release <= kGrabPixels) return Marker::Release;
    if (landing <= kGrabPixels) return Marker::Landing;
    return std::nullopt;
}

void FlightBarogram::dragMarkerTo(double x) {
    if (!markers_ || !draggedMarker_ || series_.empty()) return;
    const QRectF a = plots().altitude;
    // The pointer is clamped to the plot and snapped to the nearest fix's time.
    std::int64_t t =
        series_.time[series_.nearest(std::llround(timeOfX(std::clamp(x, a.left(), a.right()))))];
    auto& [release, landing] = *markers_;
    const bool isRelease = *draggedMarker_ == Marker::Release;
    // The release cannot pass the landing nor the landing the release; they may meet.
    t = isRelease ? std::min(t, landing) : std::max(t, release);
    std::int64_t& moved = isRelease ? release : landing;
    if (t == moved) return;
    moved = t;
    update();
    // Reported only when the time actually changed, so a still drag sends nothing.
    if (markerMoved) markerMoved(*draggedMarker_, t);
}

// The left margin fits five digits; what height remains after the title, the time labels and two 8
// px gaps is split 60/20/20. Example: height 400 with a 16 px font leaves 336: 201.6 altitude,
// 67.2 climb, 67.2 speed. The minimums keep the rectangles positive in a tiny widget.
FlightBarogram::Plots FlightBarogram::plots() const {
    const QFontMetrics fm = fontMetrics();
    const double left = fm.horizontalAdvance(QStringLiteral("00000")) + 12;
    const double top = fm.height() + 8;
    const double bottom = fm.height() + 8;
    const double right = 12;
    const double gap = 8;
    const double h = std::max(30.0, height() - top - bottom - 2 * gap);
    const double w = std::max(10.0, width() - left - right);
    Plots p;
    p.altitude = QRectF(left, top, w, h * 0.6);
    p.climb = QRectF(left, p.altitude.bottom() + gap, w, h * 0.2);
    p.speed = QRectF(left, p.climb.bottom() + gap, w, h * 0.2);
    return p;
}

QRectF FlightBarogram::altitudePlot() const {
    return plots().altitude;
}

// Both mappings rely on end_ > start_, which setRange keeps.
double FlightBarogram::xOfTime(double t) const {
    const QRectF a = plots().altitude;
    return a.left() +
           (t - static_cast<double>(start_)) / static_cast<double>(end_ - start_) * a.width();
}

double FlightBarogram::timeOfX(double x) const {
    const QRectF a = plots().altitude;
    return static_cast<double>(start_) +
           (x - a.left()) / a.width() * static_cast<double>(end_ - start_);
}

// paintEvent redraws the cache on its next call.
void FlightBarogram::resizeEvent(QResizeEvent*) {
    stale_ = true;
}

void FlightBarogram::renderStatic() {
    // The blank pixmap and stale_ = false come before the empty check, so an empty series paints
    // blank and is not redrawn each time.
    cache_ = blankPixmapFor(*this);
    stale_ = false;
    QPainter p(&cache_);
    p.setFont(font());
    const QFontMetrics fm = p.fontMetrics();
    const Plots pl = plots();
    const QColor text = palette().text().color();
    const QColor grid = palette().mid().color();
    if (series_.empty()) return;

    // The entries shown, with one more each side so lines run to the edges.
    std::size_t k0 = series_.firstFrom(start_);
    std::size_t k1 = series_.lastUntil(end_);
    if (k0 > 0) --k0;
    if (k1 + 1 < series_.size()) ++k1;
    double lo = std::numeric_limits<double>::max();
    double hi = std::numeric_limits<double>::lowest();
    // The climb scale is at least ±1 m/s; the speed scale's floor of 20 km/h comes below.
    double climbMax = 1;
    double speedMax = 0;
    for (std::size_t k = k0; k <= k1; ++k) {
        for (double v : {series_.pressure[k], series_.gps[k], series_.altitude[k]}) {
            if (isNaN(v)) continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        // std::max keeps its first argument against NaN, so a missing climb or speed leaves the
        // maxima as they were.
        climbMax = std::max(climbMax, std::abs(series_.climb[k]));
        speedMax = std::max(speedMax, series_.speedKmh[k]);
    }
    if (lo > hi) {  // no altitude at all: an empty scale of a kilometre
        lo = 0;
        hi = 1000;
    }
    // One altitude line asked for per 40 px of plot, at least two, over at least 10 m; lo and hi
    // are then rounded out to whole steps, hi at least a step above lo.
    const double yStep = roundStep(std::max(hi - lo, 10.0),
                                   std::max(2, static_cast<int>(pl.altitude.height()) / 40));
    lo = std::floor(lo / yStep) * yStep;
    hi = std::max(lo + yStep, std::ceil(hi / yStep) * yStep);
    const double climbStep = roundStep(climbMax, 1);
    climbMax = std::ceil(climbMax / climbStep) * climbStep;
    const double speedStep = roundStep(std::max(speedMax, 20.0), 2);
    speedMax = std::max(speedStep, std::ceil(speedMax / speedStep) * speedStep);
    // Kept for paintEvent, which places the cursor's dots on these same scales.
    altLo_ = lo;
    altHi_ = hi;
    climbLo_ = -climbMax;
    climbHi_ = climbMax;
    speedHi_ = speedMax;

    // The time axis worked out once: plots() asks the font each time.
    const double left = pl.altitude.left();
    const double perSecond = pl.altitude.width() / static_cast<double>(end_ - start_);
    const auto origin = static_cast<double>(start_);
    auto x = [left, perSecond, origin](double t) { return left + (t - origin) * perSecond; };
    auto scaleOf = [](const QRectF& r, double a, double b) {
        // Maps a to the rectangle's bottom and b to its top.
        return [r, a, b](double v) { return r.bottom() - (v - a) / (b - a) * r.height(); };
    };
    const auto yAlt = scaleOf(pl.altitude, lo, hi);
    const auto yClimb = scaleOf(pl.climb, -climbMax, climbMax);
    const auto ySpeed = scaleOf(pl.speed, 0, speedMax);

    // Thermals shaded and gaps greyed, over all three plots.
    const QRectF all(pl.altitude.topLeft(), pl.speed.bottomRight());
    p.setClipRect(all);
    for (const auto& [a, b] : thermals_) {
        // Only thermals wholly outside the range are skipped; the clip trims the rest at the
        // edges.
        if (b < start_ || a > end_) continue;
        for (const QRectF& r : {pl.altitude, pl.climb, pl.speed}) {
            p.fillRect(QRectF(QPointF(x(static_cast<double>(a)), r.top()),
                              QPointF(x(static_cast<double>(b)), r.bottom())),
                       kThermalShade);
        }
    }
    // Starts at 1 since a gap runs from fix k-1 to k; the grey fills the silence between them.
    for (std::size_t k = std::max<std::size_t>(k0, 1); k <= k1; ++k) {
        if (!series_.breakBefore[k]) continue;
        const double a = x(static_cast<double>(series_.time[k - 1]));
        const double b = x(static_cast<double>(series_.time[k]));
        for (const QRectF& r : {pl.altitude, pl.climb, pl.speed}) {
            p.fillRect(QRectF(QPointF(a, r.top()), QPointF(b, r.bottom())), kGapShade);
        }
    }
    p.setClipping(false);

    // A side label centred on its line, but kept within its plot's height so
    // the labels of two plots never run into each other.
    auto labelTop = [&fm](const QRectF& r, double y) {
        // Example: a line at y 100 with a 16 px font gives 92, pulled back to within 2 px of the
        // plot's top or bottom near its ends.
        return std::max(r.top() - 2, std::min(y - fm.height() / 2.0, r.bottom() - fm.height() + 2));
    };
    // Grid and labels: metres up the side, hours:minutes of UTC along the bottom.
    for (double a = lo; a <= hi + yStep / 2; a += yStep) {
        p.setPen(QPen(grid, 0, Qt::DotLine));
        p.drawLine(QPointF(pl.altitude.left(), yAlt(a)), QPointF(pl.altitude.right(), yAlt(a)));
        p.setPen(text);
        p.drawText(QRectF(0, labelTop(pl.altitude, yAlt(a)), pl.altitude.left() - 6, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(std::lround(a)));
    }
    auto sideLabels = [&](const QRectF& r, auto y, double a, double b, double step) {
        for (double v = a; v <= b + step / 2; v += step) {
            p.setPen(QPen(grid, 0, Qt::DotLine));
            p.drawLine(QPointF(r.left(), y(v)), QPointF(r.right(), y(v)));
            p.setPen(text);
            p.drawText(QRectF(0, labelTop(r, y(v)), r.left() - 6, fm.height()),
                       Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'g', 4));
        }
    };
    // The climb gets lines at -max, 0 and +max; the speed at 0 and its max.
    sideLabels(pl.climb, yClimb, -climbMax, climbMax, climbMax);
    sideLabels(pl.speed, ySpeed, 0, speedMax, speedMax);

    // Spacings in seconds; the first that leaves each label its labelWidth is taken. Example: 3 h
    // (10800 s) over 800 px with 100 px labels needs at least 1350 s, so 1800.
    static constexpr std::array<int, 15> kTimeSteps = {
        10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    const double t0 = static_cast<double>(start_);
    const double t1 = static_cast<double>(end_);
    const double labelWidth = fm.horizontalAdvance(QStringLiteral("00:00:00")) * 1.6;
    double tStep = 86400;
    for (int s : kTimeSteps) {
        if ((t1 - t0) / s * labelWidth <= pl.altitude.width()) {
            tStep = s;
            break;
        }
    }
    // A recorder left on for weeks: whole days, as many as there is room for.
    while ((t1 - t0) / tStep * labelWidth > pl.altitude.width()) tStep *= 2;
    // Ticks fall on whole multiples of the step, not on the range's start.
    for (double t = std::ceil(t0 / tStep) * tStep; t <= t1; t += tStep) {
        p.setPen(QPen(grid, 0, Qt::DotLine));
        for (const QRectF& r : {pl.altitude, pl.climb, pl.speed}) {
            p.drawLine(QPointF(x(t), r.top()), QPointF(x(t), r.bottom()));
        }
        p.setPen(text);
        std::string label = formatTimeOfDay(static_cast<std::int64_t>(t));
        // A spacing of whole minutes keeps only the label's first five characters.
        if (std::fmod(tStep, 60) == 0) label = label.substr(0, 5);
        p.drawText(QRectF(x(t) - labelWidth / 2, pl.speed.bottom() + 3, labelWidth, fm.height()),
                   Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(label));
    }
    p.setPen(text);
    p.setBrush(Qt::NoBrush);
    for (const QRectF& r : {pl.altitude, pl.climb, pl.speed}) p.drawRect(r);
    p.drawText(QRectF(0, 2, width(), fm.height()), Qt::AlignLeft, tr("Altitude (m), UTC"));
    p.setPen(kClimbColour);
    p.drawText(pl.climb.adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, tr("Climb (m/s)"));
    p.setPen(kSpeedColour);
    p.drawText(pl.speed.adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
               tr("Ground speed (km/h)"));

    // Not antialiased: a long flight's envelope, column by column, would cost
    // a multiple of the time and look the same.
    p.setClipRect(pl.altitude);
    // GPS is drawn after pressure, so it lies on top where they meet.
    p.setPen(QPen(kPressureColour, 1));
    drawDecimated(
        p, series_, k0, k1, [&](std::size_t k) { return series_.pressure[k]; }, x, yAlt);
    p.setPen(QPen(kGpsColour, 1));
    drawDecimated(
        p, series_, k0, k1, [&](std::size_t k) { return series_.gps[k]; }, x, yAlt);
    p.setClipRect(pl.climb);
    p.setPen(QPen(grid, 1));
    // The zero-climb line, under the climb curve.
    p.drawLine(QPointF(pl.climb.left(), yClimb(0)), QPointF(pl.climb.right(), yClimb(0)));
    p.setPen(QPen(kClimbColour, 1));
    drawDecimated(
        p, series_, k0, k1, [&](std::size_t k) { return series_.climb[k]; }, x, yClimb);
    p.setClipRect(pl.speed);
    p.setPen(QPen(kSpeedColour, 1));
    drawDecimated(
        p, series_, k0, k1, [&](std::size_t k) { return series_.speedKmh[k]; }, x, ySpeed);
    p.setClipping(false);

    // The legend, top right above the plot.
    const QString names[] = {tr("Pressure altitude"), tr("GPS altitude")};
    const QColor colours[] = {kPressureColour, kGpsColour};
    double at = pl.altitude.right();
    const double base = pl.altitude.top() - 6;
    for (int i = 1; i >= 0; --i) {
        at -= fm.horizontalAdvance(names[i]);
        p.setPen(text);
        p.drawText(QPointF(at, base), names[i]);
        p.setPen(QPen(colours[i], 2));
        p.drawLine(QPointF(at - 22, base - fm.ascent() / 3.0),
                   QPointF(at - 4, base - fm.ascent() / 3.0));
        at -= 36;
    }
}

void FlightBarogram::paintEvent(QPaintEvent*) {
    // cache_ is in device pixels; a change of screen scale also forces a redraw.
    if (stale_ || cache_.size() != size() * devicePixelRatioF()) renderStatic();
    QPainter p(this);
    p.drawPixmap(0, 0, cache_);
    const Plots pl = plots();
    // The drag shades only once it is long enough to count as a range.
    if (dragFrom_ && std::abs(dragTo_ - *dragFrom_) >= kMinDragPixels) {
        const double a =
            std::clamp(std::min(*dragFrom_, dragTo_), pl.altitude.left(), pl.altitude.right());
        const double b =
            std::clamp(std::max(*dragFrom_, dragTo_), pl.altitude.left(), pl.altitude.right());
        p.fillRect(QRectF(QPointF(a, pl.altitude.top()), QPointF(b, pl.speed.bottom())),
                   QColor(31, 119, 180, 50));
    }
    // Rebuilt each paint: the label boxes so far, so a later label moves below one it would
    // overlap.
    markerLabels_.clear();
    if (markers_) {
        const QFontMetrics fm = fontMetrics();
        const std::pair<std::int64_t, QColor> lines[] = {{markers_->first, kReleaseColour},
                                                         {markers_->second, kLandingColour}};
        const QString names[] = {tr("Release"), tr("Landing")};
        for (int i = 0; i < 2; ++i) {
            const double mx = xOfTime(static_cast<double>(lines[i].first));
            // A marker outside the shown range is not drawn; 1 px of slack keeps one on the edge.
            if (mx < pl.altitude.left() - 1 || mx > pl.altitude.right() + 1) continue;
            p.setPen(QPen(lines[i].second, 2, Qt::DashLine));
            p.drawLine(QPointF(mx, pl.altitude.top()), QPointF(mx, pl.speed.bottom()));
            // The release's name left of its line, the landing's right of it,
            // unless that side has no room for it; where the two would still
            // meet, the landing's goes a line lower.
            const double w = fm.horizontalAdvance(names[i]) + 4;
            bool left = i == 0;
            if (left && mx - w - 2 < pl.altitude.left()) left = false;
            if (!left && mx + w + 2 > pl.altitude.right()) left = true;
            QRectF box(left ? mx - w - 2 : mx + 2, pl.altitude.top() + 2, w, fm.height());
            for (const QRectF& before : markerLabels_) {
                if (before.intersects(box)) box.moveTop(before.bottom() + 1);
            }
            markerLabels_.push_back(box);
            p.drawText(box, (left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop, names[i]);
        }
    }
    if (!cursor_) return;
    const std::size_t k = *cursor_;
    const double cx = xOfTime(static_cast<double>(series_.time[k]));
    // A cursor outside the range shows neither its line nor its dots.
    if (cx < pl.altitude.left() || cx > pl.altitude.right()) return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kCursorColour, 1));
    p.drawLine(QPointF(cx, pl.altitude.top()), QPointF(cx, pl.speed.bottom()));
    auto dot = [&](const QRectF& r, double v, double a, double b, const QColor& c) {
        // No dot for a missing value or an empty scale; a value past the scale sits on the edge.
        if (isNaN(v) || b <= a) return;
        const double y =
            std::clamp(r.bottom() - (v - a) / (b - a) * r.height(), r.top(), r.bottom());
        p.setBrush(c);
        p.drawEllipse(QPointF(cx, y), 3.5, 3.5);
    };
    dot(pl.altitude, series_.altitude[k], altLo_, altHi_, kPressureColour);
    dot(pl.climb, series_.climb[k], climbLo_, climbHi_, kClimbColour);
    dot(pl.speed, series_.speedKmh[k], 0, speedHi_, kSpeedColour);
}

// The fix nearest the time under the pointer becomes the cursor; cursorMoved is called even if it
// did not change.
void FlightBarogram::moveCursorTo(double x) {
    if (series_.empty()) return;
    const QRectF a = plots().altitude;
    const double t = timeOfX(std::clamp(x, a.left(), a.right()));
    const std::size_t k = series_.nearest(std::llround(t));
    setCursorIndex(k);
    if (cursorMoved) cursorMoved(k);
}

void FlightBarogram::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // A marker takes the press before a range drag does, and the cursor stays where it was.
    if (const auto marker = markerAt(event->position().x())) {
        draggedMarker_ = marker;
        return;
    }
    dragFrom_ = event->position().x();
    dragTo_ = *dragFrom_;
    moveCursorTo(event->position().x());
}

void FlightBarogram::mouseMoveEvent(QMouseEvent* event) {
    if (draggedMarker_) {
        dragMarkerTo(event->position().x());
        return;
    }
    // The pointer's shape shows whether a press here would grab a marker.
    if (markerAt(event->position().x())) {
        setCursor(Qt::SizeHorCursor);
    } else {
        unsetCursor();
    }
    if (dragFrom_) {
        dragTo_ = event->position().x();
        update();
    }
    // The cursor follows the pointer during a range drag too.
    moveCursorTo(event->position().x());
}

void FlightBarogram::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && draggedMarker_) {
        dragMarkerTo(event->position().x());
        draggedMarker_.reset();
        return;
    }
    if (event->button() != Qt::LeftButton || !dragFrom_) return;
    const double from = *dragFrom_;
    const double to = event->position().x();
    dragFrom_.reset();
    update();
    // A short drag is a click: the press already moved the cursor.
    if (std::abs(to - from) < kMinDragPixels) return;
    const QRectF a = plots().altitude;
    const double t0 = timeOfX(std::clamp(std::min(from, to), a.left(), a.right()));
    const double t1 = timeOfX(std::clamp(std::max(from, to), a.left(), a.right()));
    // rangeChosen gets start_ and end_ as setRange left them, swapped or widened.
    setRange(std::llround(t0), std::llround(t1));
    if (rangeChosen) rangeChosen(start_, end_);
    moveCursorTo(to);  // the moment now under the pointer
}

void FlightBarogram::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The release after a double click then finds no drag and zooms nothing.
    dragFrom_.reset();
    resetRange();
    if (rangeChosen) rangeChosen(start_, end_);
    moveCursorTo(event->position().x());
}

}  // namespace vantor
