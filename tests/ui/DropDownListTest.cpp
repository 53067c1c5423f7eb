#include <QAbstractItemView>
#include <QComboBox>
#include <QStyleFactory>
#include <QTest>

#include "device/EmulatedHidBackend.h"
#include "res/TK318ConfigDialog.h"
#include "tests/ui/TestVorentaDlg.h"
#include "tests/ui/UiTestMain.h"
#include "ui/DialogBuilder.h"

// The four block and page lists dropped down on a real X server (run by on-xvfb.sh), in every
// style Qt has: each as tall as the template's dropped-down list, beneath its field.
class CDropDownListTest : public QObject {
    Q_OBJECT

private slots:
    void dropsDownAsTallAsTheTemplateSays_data();
    void dropsDownAsTallAsTheTemplateSays();
};

void CDropDownListTest::dropsDownAsTallAsTheTemplateSays_data() {
    QTest::addColumn<QString>("strStyle");
    QTest::addColumn<int>("nID");
    QTest::addColumn<int>("nCurrent"); // the entry selected as the list drops down
    for (const QString& strStyle : QStyleFactory::keys()) {
        for (int nID : {IDC_ULTRALIGHT_START, IDC_ULTRALIGHT_STOP})
            for (int nCurrent : {0, 15})
                QTest::addRow("%s %d at %d", qPrintable(strStyle), nID, nCurrent)
                    << strStyle << nID << nCurrent;
        for (int nID : {IDC_MIFARE_START, IDC_MIFARE_STOP})
            for (int nCurrent : {0, 200, 255})
                QTest::addRow("%s %d at %d", qPrintable(strStyle), nID, nCurrent)
                    << strStyle << nID << nCurrent;
    }
}

void CDropDownListTest::dropsDownAsTallAsTheTemplateSays() {
    QFETCH(QString, strStyle);
    QFETCH(int, nID);
    QFETCH(int, nCurrent);
    QApplication::setStyle(strStyle);
    EmulatedHidBackend backend;
    CTestVorentaDlg dlg(backend);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.EnableDeviceControls(true);
    auto* pList = static_cast<QComboBox*>(dlg.GetDlgItem(nID));
    pList->setCurrentIndex(nCurrent);

    // The template gives the field and the dropped-down list together.
    const auto* pTemplate =
        std::find_if(std::begin(g_aTK318ConfigControls), std::end(g_aTK318ConfigControls),
                     [nID](const DialogControlTemplate& ctl) { return ctl.nId == nID; });
    const int nListHeight =
        MapDialogRect(QRect(0, 0, pTemplate->cx, pTemplate->cy), DialogBaseUnits(dlg.fontMetrics()))
            .height() -
        pList->height();

    pList->showPopup();
    QWidget* pPopup = pList->view()->window();
    QVERIFY(QTest::qWaitForWindowExposed(pPopup));
    const QRect rcPopup = pPopup->geometry();
    const QAbstractItemView* pView = pList->view();
    if (pList->count() == 256) {
        QCOMPARE(rcPopup.height(), nListHeight);
    } else {
        // Shorter than the template allows, as every entry fits.
        QVERIFY2(rcPopup.height() <= nListHeight,
                 qPrintable(QString("%1 > %2").arg(rcPopup.height()).arg(nListHeight)));
        const QModelIndex last = pView->model()->index(pList->count() - 1, 0);
        QVERIFY(pView->viewport()->rect().contains(pView->visualRect(last)));
    }
    QCOMPARE(rcPopup.top(), pList->mapToGlobal(pList->rect().bottomLeft()).y());
    const QRect rcCurrent = pView->visualRect(pView->model()->index(nCurrent, 0));
    QVERIFY(pView->viewport()->rect().contains(rcCurrent));
    pList->hidePopup();
}

UI_TEST_MAIN(CDropDownListTest)
#include "DropDownListTest.moc"
