/*
 * Builds two auto-repeating arrow buttons that never take focus, splits the widget between them
 * top and bottom, and turns their clicks and the Up and Down keys into deltaPos steps of -1 and
 * +1. Keys arrive directly or through the event filter that takeArrowKeysFrom installs on another
 * widget.
 */
#include "ui/UpDownControl.h"

#include <QKeyEvent>
#include <QToolButton>

namespace vantor {

UpDownControl::UpDownControl(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    // A Tab stop here would show no focus at all: a pair of arrows has no
    // text or frame to mark it.
    setFocusPolicy(Qt::NoFocus);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        // Holding an arrow repeats clicked, so each repeat reports one step.
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(up_, &QToolButton::clicked, this, [this] { emit deltaPos(-1); });
    connect(down_, &QToolButton::clicked, this, [this] { emit deltaPos(1); });
}

QSize UpDownControl::sizeHint() const {
    return {16, 24};
}

void UpDownControl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up) {
        emit deltaPos(-1);
    } else if (event->key() == Qt::Key_Down) {
        emit deltaPos(1);
    } else {
        QWidget::keyPressEvent(event);
    }
}

void UpDownControl::takeArrowKeysFrom(QWidget* widget) {
    widget->installEventFilter(this);
}

bool UpDownControl::eventFilter(QObject* watched, QEvent* event) {
    // While disabled, arrow keys pass through to the watched widget untouched.
    if (event->type() == QEvent::KeyPress && isEnabled()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            emit deltaPos(key == Qt::Key_Up ? -1 : 1);
            // Consumed, so the watched widget does not also act on the key.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UpDownControl::resizeEvent(QResizeEvent*) {
    // For height 25, half is 12: the up arrow gets 12 rows and the down arrow 13, so the odd row
    // goes to the lower arrow.
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
}

}  // namespace vantor
