#include <QProcess>
#include <QStyleFactory>
#include <QTest>

#include "device/EmulatedHidBackend.h"
#include "res/Resource.h"
#include "tests/ui/BuiltProgram.h"
#include "tests/ui/DropDownCheck.h"
#include "tests/ui/TestVorentaDlg.h"
#include "tests/ui/UiTestMain.h"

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
    StartBuiltProgram(app, QStringLiteral(TK318_CONFIG_EXECUTABLE), {});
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
    CheckDropsDownAsTheTemplateSays(dlg, nID, nCurrent);
}

UI_TEST_MAIN(CDesktopTest)
#include "DesktopTest.moc"
