#pragma once

#include "ui/VorentaDlg.h"

// The dialog with its enable groups in reach, to put it in the state a connection leaves it in.
class CTestVorentaDlg : public CVorentaDlg {
public:
    using CVorentaDlg::CVorentaDlg;
    using CVorentaDlg::EnableDeviceControls;
};
