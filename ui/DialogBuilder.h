#pragma once

#include <map>

#include "res/DialogTemplate.h"
#include "ui/DialogUnits.h"

class QDialog;
class QWidget;

// Makes the window and the controls of the template on the dialog: caption, controls in template
// order, each inside the group box that holds it, in a tab order that follows the layout (row by
// row, a group's controls in its place), laid out by CDialogLayout in the dialog font's units and
// fixed in size. A control whose id is in mapBound is that widget (the dialog's own member),
// placed and styled like the others. Returns every control that has an id, by id.
std::map<int, QWidget*> BuildDialog(QDialog& dialog, const CDialogTemplate& dlgTemplate,
                                    const std::map<int, QWidget*>& mapBound);
