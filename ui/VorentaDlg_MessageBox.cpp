#include "ui/VorentaDlg.h"

void CVorentaDlg::ShowMessage(const char* pszText, QMessageBox::Icon nIcon,
                              const QString& strInformativeText) {
    // The box is built on the GUI thread (the text becomes a QString there, so no string data
    // crosses threads), is modal to the dialog, and the caller waits until it is dismissed.
    m_guiThreadCall.CallUntilDone([&](const CGuiThreadCall::Completion& done) {
        auto* pBox = new QMessageBox(nIcon, tr("Tavrel"), tr(pszText), QMessageBox::Ok, this);
        pBox->setInformativeText(strInformativeText);
        pBox->setAttribute(Qt::WA_DeleteOnClose);
        connect(pBox, &QMessageBox::finished, pBox, done);
        pBox->open();
    });
}

void CVorentaDlg::ShowCommunicateFailed() {
    ShowMessage("Device communicate failed!", QMessageBox::Critical);
}
