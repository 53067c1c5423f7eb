// Pictures of the two outcome boxes of a Set, for the documentation: the dialog connected to an
// emulated reader that acknowledges, then to one that refuses. It needs a real display and is
// run by scripts/outcome-screenshots.sh under Xvfb; it is neither a test nor part of the program.

#include <cstdio>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include "device/EmulatedHidBackend.h"
#include "res/Resource.h"
#include "ui/VorentaDlg.h"

static QMessageBox* OpenBox() {
    for (QWidget* pWindow : QApplication::topLevelWidgets())
        if (auto* pBox = qobject_cast<QMessageBox*>(pWindow); pBox && pBox->isVisible())
            return pBox;
    return nullptr;
}

static void Press(CVorentaDlg& dlg, int nID) {
    static_cast<QAbstractButton*>(dlg.GetDlgItem(nID))->click();
}

// Presses Set and saves the screen under the dialog and its outcome box, then dismisses the box.
static bool SaveOutcome(CVorentaDlg& dlg, CEmulatedDevice& reader, ReaderAnswer nAnswer,
                        const QString& strFile) {
    reader.SetAnswer(nAnswer);
    Press(dlg, IDC_SET);
    if (!QTest::qWaitFor([] { return OpenBox() != nullptr; }, 5000))
        return false;
    QMessageBox* pBox = OpenBox();
    if (!QTest::qWaitForWindowExposed(pBox))
        return false;
    QTest::qWait(300); // the window system draws it
    const QRect area = dlg.frameGeometry().united(pBox->frameGeometry());
    const QPixmap shot =
        dlg.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    pBox->button(QMessageBox::Ok)->click();
    return shot.save(strFile);
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString strDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");

    EmulatedHidBackend backend;
    const EmulatedHidBackend::DeviceId nReader = backend.AttachReader();
    CVorentaDlg dlg(backend);
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        return 1;
    Press(dlg, IDC_CONNECT);
    Press(dlg, IDC_READ_CARD_NUMBER);

    const bool bSaved =
        SaveOutcome(dlg, backend.Device(nReader), ReaderAnswer::Acknowledge,
                    strDir + "/set-success.png") &&
        SaveOutcome(dlg, backend.Device(nReader), ReaderAnswer::Fail, strDir + "/set-failed.png");
    if (!bSaved)
        std::fputs("tk318_outcome_screenshots: no outcome box to take\n", stderr);
    dlg.reject();
    return bSaved ? 0 : 1;
}
