#pragma once

// Makes assistive tools see a dialog's children as the user does: a control that the dialog
// hides for good is none of its accessible children. Installed once; every QDialog is served.
void InstallAccessibleDialog();
