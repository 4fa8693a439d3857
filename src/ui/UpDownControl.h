#pragma once

#include <QWidget>

class QToolButton;

namespace vantor {

// A pair of arrows with no buddy: it only reports steps, as the up-down
// control's position-change notification does. The upper arrow (and the Up
// key) reports a delta of -1, the lower one (and the Down key) +1; the owner
// decides what a step does. The arrows take no Tab stop: the box beside them
// is where the keyboard goes, and takeArrowKeysFrom lets its Up and Down keys
// step as the arrows do.
class UpDownControl : public QWidget {
    Q_OBJECT
public:
    explicit UpDownControl(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    QToolButton* upArrow() const { return up_; }
    QToolButton* downArrow() const { return down_; }
    // Up and Down pressed in `widget` report their steps here.
    void takeArrowKeysFrom(QWidget* widget);

signals:
    void deltaPos(int delta);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* up_;
    QToolButton* down_;
};

}  // namespace vantor
