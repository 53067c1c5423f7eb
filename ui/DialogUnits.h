#pragma once

#include <QRect>
#include <QSize>

class QFontMetrics;

// The dialog base units of a font: the average width of its Latin letters and its height, as
// the window system measures a dialog's font.
QSize DialogBaseUnits(const QFontMetrics& fontMetrics);

// A place and size in dialog units, in pixels: x and width in quarters of the base width,
// y and height in eighths of the base height.
QRect MapDialogRect(const QRect& rcDialogUnits, QSize sizeBaseUnits);
