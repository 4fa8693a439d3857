#pragma once

#include <QPalette>
#include <QPixmap>
#include <QWidget>

namespace vantor {

// A pixmap to draw a widget's picture into once and show many times: the
// widget's size at its screen's pixel ratio, filled with its base colour.
inline QPixmap blankPixmapFor(const QWidget& widget) {
    const qreal ratio = widget.devicePixelRatioF();
    QPixmap pixmap(widget.size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(widget.palette().base().color());
    return pixmap;
}

}  // namespace vantor
