#include <algorithm>
#include <iterator>

#include <QAbstractItemView>
#include <QComboBox>
#include <QProcess>
#include <QStyleFactory>
#include <QTest>

#include "device/EmulatedHidBackend.h"
#include "res/TK318ConfigDialog.h"
#include "tests/ui/TestVorentaDlg.h"
#include "tests/ui/UiTestMain.h"
#include "ui/DialogBuilder.h"

// What only a real X server shows (run by on-xvfb.sh): the program starting on it, and the four
// block and page lists dropped down in every style Qt has, each as tall as the template's
// dropped-down list, beneath its field.
class CDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void programStartsOnTheDisplay();
    void dropsDownAsTallAsTheTemplateSays_data();
    void dropsDownAsTallAsTheTemplateSays();
};

void CDesktopTest::programStartsOnTheDisplay() {
    QProcess app;
    app.start(QStringLiteral(TK318_CONFIG_EXECUTABLE), {});
    QVERIFY(app.waitForStarted());
    // Its dialog waits for the user; a failed start would have ended it by now.
    QVERIFY(!app.waitForFinished(2000));
    app.kill();
    QVERIFY(app.waitForFinished());
    const QByteArray abError = app.readAllStandardError();
    QVERIFY2(!abError.contains("tk318-config:"), abError.constData());
}

void CDesktopTest::dropsDownAsTallAsTheTemplateSays_data() {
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

void CDesktopTest::dropsDownAsTallAsTheTemplateSays() {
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

UI_TEST_MAIN(CDesktopTest)
#include "DesktopTest.moc"
