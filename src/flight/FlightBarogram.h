#pragma once

#include <QPixmap>
#include <QRectF>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "flight/FlightSeries.h"

namespace vantor {

// Altitude over time (pressure and GPS), and under it the climb and the
// ground speed on the same time axis. Thermals are shaded, gaps left open.
// Hovering or dragging moves the time cursor; a dragged range zooms in, a
// double click shows the whole flight again. Where a window of the flight is
// marked (a contest's release and landing), its two lines can be dragged. The drawing of the range
// is kept in a pixmap, so moving the cursor draws only the cursor.
class FlightBarogram : public QWidget {
public:
    FlightBarogram(const FlightSeries& series, QWidget* parent);

    // Times of the thermals, first to last, shaded.
    void setThermals(std::vector<std::pair<std::int64_t, std::int64_t>> thermals);

    void setRange(std::int64_t start, std::int64_t end);
    void resetRange();
    std::pair<std::int64_t, std::int64_t> range() const { return {start_, end_}; }
    std::pair<std::int64_t, std::int64_t> fullRange() const;

    void setCursorIndex(std::optional<std::size_t> index);
    std::optional<std::size_t> cursorIndex() const { return cursor_; }

    // Told of the pilot's moves: the cursor put on an entry, a range chosen
    // (the whole flight after a double click).
    std::function<void(std::size_t)> cursorMoved;
    std::function<void(std::int64_t, std::int64_t)> rangeChosen;

    // The two ends of a marked window, as lines across the plots; nothing
    // for neither. A line dragged by the pilot lands on a fix's time, never
    // past the other one, and is told through markerMoved.
    enum class Marker { Release, Landing };
    void setMarkers(std::optional<std::pair<std::int64_t, std::int64_t>> window);
    std::optional<std::pair<std::int64_t, std::int64_t>> markers() const { return markers_; }
    std::function<void(Marker, std::int64_t)> markerMoved;
    // Where the markers' names were last drawn, the release's first.
    const std::vector<QRectF>& markerLabels() const { return markerLabels_; }

    // Where a time lies across the widget, and which time lies at x.
    double xOfTime(double t) const;
    double timeOfX(double x) const;
    // The altitude plot's rectangle in the widget.
    QRectF altitudePlot() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    struct Plots {
        QRectF altitude, climb, speed;
    };
    Plots plots() const;
    void renderStatic();
    void moveCursorTo(double x);
    // The marker drawn within grabbing distance of x, if any.
    std::optional<Marker> markerAt(double x) const;
    void dragMarkerTo(double x);

    const FlightSeries& series_;
    std::vector<std::pair<std::int64_t, std::int64_t>> thermals_;
    std::int64_t start_ = 0;
    std::int64_t end_ = 0;
    std::optional<std::size_t> cursor_;
    std::optional<double> dragFrom_;
    double dragTo_ = 0;
    std::optional<std::pair<std::int64_t, std::int64_t>> markers_;
    std::optional<Marker> draggedMarker_;
    std::vector<QRectF> markerLabels_;
    QPixmap cache_;
    bool stale_ = true;
    // The value ranges of the shown range, for the cursor's dots.
    double altLo_ = 0, altHi_ = 1, climbLo_ = -1, climbHi_ = 1, speedHi_ = 1;
};

}  // namespace vantor
