#pragma once

#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "flight/FlightSeries.h"
#include "flight/ReferencePoint.h"
#include "flight/TaskAnalysis.h"

namespace vantor {

// Where labels go beside their points (each anchor's label of its size):
// above right of the point where that is free, else at another corner of it,
// else below the labels in the way, so that no two labels cover each other.
// A corner whose label would leave `within` (when given) is taken last.
std::vector<QRectF> placeLabels(const std::vector<QPointF>& anchors,
                                const std::vector<QSizeF>& sizes, const QRectF& within = {});

// The track seen from above, north up, fitted to the time range shown:
// thermals marked, gaps left open, the declared task with its observation
// zones and each point reached or missed, the pilot's navpoints for
// orientation, and the time cursor's position. A click puts the cursor on
// the nearest fix. The drawing is kept in a pixmap; the cursor is drawn over it.
class FlightTrackView : public QWidget {
public:
    FlightTrackView(const FlightSeries& series, QWidget* parent);

    void setRange(std::int64_t start, std::int64_t end);
    std::pair<std::int64_t, std::int64_t> range() const { return {start_, end_}; }
    // The entries of each thermal, first to last.
    void setThermals(std::vector<std::pair<std::size_t, std::size_t>> thermals);
    // The task as flown; nothing or an empty result draws no task.
    void setTask(const TaskResult& task);
    void setReferencePoints(std::vector<ReferencePoint> points);
    const std::vector<ReferencePoint>& referencePoints() const { return references_; }
    // A course drawn over the track (a contest's, say), in pieces: each its
    // points in order, closed back to the first when asked, dashed when it is
    // no leg (a triangle's closing pair); every point ringed and labelled
    // with its name. Nothing to clear.
    struct OverlayPiece {
        std::vector<TaskPoint> points;
        bool closed = false;
        bool dashed = false;
    };
    void setOverlay(std::vector<OverlayPiece> pieces);
    const std::vector<OverlayPiece>& overlay() const { return overlay_; }
    // Where the task points' names and times were last drawn, a box a point.
    const std::vector<QRectF>& taskLabels() const { return taskLabels_; }
    // One piece; empty to clear.
    void setOverlayCourse(std::vector<TaskPoint> points, bool closed);

    void setCursorIndex(std::optional<std::size_t> index);
    std::optional<std::size_t> cursorIndex() const { return cursor_; }
    std::function<void(std::size_t)> fixPicked;

    // How each task point is marked: its name and whether it was reached.
    struct TaskMark {
        QString name;
        TaskPointRole role = TaskPointRole::Turnpoint;
        bool reached = false;
    };
    const std::vector<TaskMark>& taskMarks() const { return marks_; }
    // Where an entry of the series is drawn; nothing without a position.
    std::optional<QPointF> pointOf(std::size_t index) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    struct View {
        QPointF centre;    // in the series' plane
        double scale = 1;  // pixels a unit
        QRectF area;
        QPointF map(double x, double y) const {
            return {area.center().x() + (x - centre.x()) * scale,
                    area.center().y() - (y - centre.y()) * scale};
        }
    };
    View view() const;
    void renderStatic();
    void drawTask(QPainter& p, const View& v);
    // A point in the series' plane `km` away from (x, y) towards a bearing.
    static QPointF offset(QPointF from, double bearing, double km);

    const FlightSeries& series_;
    std::int64_t start_ = 0;
    std::int64_t end_ = 0;
    bool whole_ = true;
    std::vector<std::pair<std::size_t, std::size_t>> thermals_;
    TaskResult task_;
    std::vector<TaskMark> marks_;
    std::vector<ReferencePoint> references_;
    std::vector<OverlayPiece> overlay_;
    std::vector<QRectF> taskLabels_;
    std::optional<std::size_t> cursor_;
    QPixmap cache_;
    View cursorView_;  // the view the pixmap was drawn in
    bool stale_ = true;
};

}  // namespace vantor
