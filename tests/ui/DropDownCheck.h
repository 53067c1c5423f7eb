#pragma once

#include <algorithm>
#include <iterator>

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>

#include "res/TK318ConfigDialog.h"
#include "tests/ui/LastFrameHold.h"
#include "ui/DialogBuilder.h"
#include "ui/VorentaDlg.h"

// Drops down the dialog's list nID with entry nCurrent chosen and checks it as the template
// gives it: beneath its field, as tall as the template's dropped-down list (shorter only when
// every entry fits, which depends on the style's rows), with the chosen entry in view. The list is
// closed again. On failure the current test has failed (QTest::currentTestFailed()).
inline void CheckDropsDownAsTheTemplateSays(const CVorentaDlg& dlg, int nID, int nCurrent) {
    auto* pList = static_cast<QComboBox*>(dlg.GetDlgItem(nID));
    pList->setCurrentIndex(nCurrent);

    // The template gives the field and the dropped-down list together.
    const auto* pTemplate =
        std::find_if(std::begin(g_aTK318ConfigControls), std::end(g_aTK318ConfigControls),
                     [nID](const CDialogControlTemplate& ctl) { return ctl.nId == nID; });
    const int nListHeight =
        MapDialogRect(QRect(0, 0, pTemplate->cx, pTemplate->cy), DialogBaseUnits(dlg.fontMetrics()))
            .height() -
        pList->height();

    pList->showPopup();
    QWidget* pPopup = pList->view()->window();
    QVERIFY(QTest::qWaitForWindowExposed(pPopup));
    const QRect rcPopup = pPopup->geometry();
    const QAbstractItemView* pView = pList->view();
    // How many entries fit depends on the style's rows: a list shorter than the template allows
    // holds every entry in view; one that does not is as tall as the template allows.
    QVERIFY2(rcPopup.height() <= nListHeight,
             qPrintable(QString("%1 > %2").arg(rcPopup.height()).arg(nListHeight)));
    const QModelIndex first = pView->model()->index(0, 0);
    const QModelIndex last = pView->model()->index(pList->count() - 1, 0);
    const bool bEveryEntryInView = pView->viewport()->rect().contains(pView->visualRect(first)) &&
                                   pView->viewport()->rect().contains(pView->visualRect(last));
    if (!bEveryEntryInView)
        QCOMPARE(rcPopup.height(), nListHeight);
    QCOMPARE(rcPopup.top(), pList->mapToGlobal(pList->rect().bottomLeft()).y());
    const QRect rcCurrent = pView->visualRect(pView->model()->index(nCurrent, 0));
    QVERIFY(pView->viewport()->rect().contains(rcCurrent));
    QVERIFY(HoldLastFrameUntilHidden(pPopup));
    pList->hidePopup();
}
