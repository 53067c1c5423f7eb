#pragma once

#include <map>

#include <QRect>
#include <QSize>

#include "res/DialogTemplate.h"

class QDialog;
class QFontMetrics;
class QWidget;

// The dialog base units of a font: the average width of its Latin letters and its height, as
// the window system measures a dialog's font.
QSize DialogBaseUnits(const QFontMetrics& fontMetrics);

// A place and size in dialog units, in pixels: x and width in quarters of the base width,
// y and height in eighths of the base height.
QRect MapDialogRect(const QRect& rcDialogUnits, QSize sizeBaseUnits);

// Makes the window and the controls of the template on the dialog: caption, fixed size, every
// control placed absolutely in template order, which becomes the tab order. A control whose id
// is in mapBound is that widget (the dialog's own member), placed and styled like the others.
// Returns every control that has an id, by id.
std::map<int, QWidget*> BuildDialog(QDialog& dialog, const CDialogTemplate& dlgTemplate,
                                    const std::map<int, QWidget*>& mapBound);
