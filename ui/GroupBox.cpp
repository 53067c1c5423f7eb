#include "ui/GroupBox.h"

#include <QStyleOptionGroupBox>
#include <QStylePainter>

CGroupBox::CGroupBox(QWidget* pParent) : QGroupBox(pParent) {}

void CGroupBox::paintEvent(QPaintEvent*) {
    // A box inside another is painted by that one.
    if (qobject_cast<CGroupBox*>(parentWidget()))
        return;
    // A style painter, as the box's own: it smooths a style's scaled pixmaps.
    QStylePainter painter(this);
    PaintFrames(painter, QPoint());
}

void CGroupBox::PaintFrames(QStylePainter& painter, QPoint ptOffset) {
    // From the bottom of the stack up, as the boxes would be painted side by side.
    for (QObject* pChild : children()) {
        auto* pInner = qobject_cast<CGroupBox*>(pChild);
        if (pInner && !pInner->isHidden())
            pInner->PaintFrames(painter, ptOffset + pInner->pos());
    }
    // As the box's own painter would begin: its font, its colours, its rectangle.
    painter.save();
    painter.translate(ptOffset);
    painter.setClipRect(rect(), Qt::IntersectClip);
    painter.setFont(font());
    painter.setPen(QPen(palette().brush(foregroundRole()), 1));
    painter.setBackground(palette().brush(backgroundRole()));
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, this);
    painter.restore();
}
