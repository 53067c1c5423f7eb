#pragma once

#include <QGroupBox>

class QStylePainter;

// A group box that may hold other group boxes: the frames of those inside it are painted beneath
// its own, and beneath all of its controls. A style may shade a frame so that what lies below
// shows through (Fusion does), so a box's frame painted over another's would change the window.
class CGroupBox : public QGroupBox {
    Q_OBJECT

public:
    explicit CGroupBox(QWidget* pParent = nullptr);

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    // This box's frame, after those of the boxes inside it, with ptOffset as its top left.
    void PaintFrames(QStylePainter& painter, QPoint ptOffset);
};
