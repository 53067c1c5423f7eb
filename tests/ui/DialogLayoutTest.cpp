/*
 * Lays out the whole dialog, on an emulated HID backend, under several application fonts and style
 * sheets and measures the result. Each data row sets the font and the sheet before the dialog is
 * built, then one pass compares the controls' size hints with the sizes they got, and a second
 * holds the window against the screen. Both settings are application-wide, so they are dealt with
 * in the cleanup between rows rather than with the dialog.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include "device/EmulatedHidBackend.h"
#include "res/Resource.h"
#include "tests/ui/TestVorentaDlg.h"
#include "tests/ui/UiTestMain.h"

// The window laid out in its font's units once the style applies, and kept within the screen,
// whatever font the desktop or a style sheet gives.
class CDialogLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void fitsTheCaptionsAndTheScreen_data();
    void fitsTheCaptionsAndTheScreen();
};

// Qt Test calls this after each data row, also when a failed check has returned from the test
// early.
void CDialogLayoutTest::cleanup() {
    qApp->setStyleSheet({});
    QApplication::setFont(QFont());
}

void CDialogLayoutTest::fitsTheCaptionsAndTheScreen_data() {
    QTest::addColumn<QString>("strStyleSheet");
    QTest::addColumn<int>("nDesktopPoints"); // 0: the desktop's own font
    QTest::newRow("as it is") << QString() << 0;
    QTest::newRow("style sheet, 16 pt") << QString("QWidget { font-size: 16pt; }") << 0;
    QTest::newRow("desktop font, 16 pt") << QString() << 16;
    QTest::newRow("desktop font, 7 pt") << QString() << 7;
}

void CDialogLayoutTest::fitsTheCaptionsAndTheScreen() {
    QFETCH(QString, strStyleSheet);
    QFETCH(int, nDesktopPoints);
    if (nDesktopPoints > 0) {
        // Starts from the current application font, so that only its size differs; a row with 0
        // skips this, as a point size must be above zero.
        QFont font = QApplication::font();
        font.setPointSize(nDesktopPoints);
        QApplication::setFont(font);
    }
    qApp->setStyleSheet(strStyleSheet);
    EmulatedHidBackend backend;
    CTestVorentaDlg dlg(backend);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.EnableDeviceControls(true);

    // Every caption fits its control.
    for (int nID : {IDC_READ_CARD_NUMBER, IDC_READ_DATA, IDC_DIRECTION_FORWARD,
                    IDC_DIRECTION_REVERSE, IDC_FORMAT_HEX, IDC_FORMAT_DECIMAL, IDC_SET,
                    IDC_ULTRALIGHT_START_LABEL, IDC_ULTRALIGHT_STOP_LABEL, IDC_MIFARE_START_LABEL,
                    IDC_MIFARE_STOP_LABEL, IDC_KEY_A, IDC_KEY_B, IDC_CONNECT, IDC_EXIT}) {
        QWidget* pControl = dlg.GetDlgItem(nID);
        QVERIFY2(pControl->sizeHint().width() <= pControl->width(),
                 qPrintable(QStringLiteral("%1: %2 > %3")
                                .arg(nID)
                                .arg(pControl->sizeHint().width())
                                .arg(pControl->width())));
        // A label can wrap, so width alone proves little: the height its text needs at the width
        // it got must fit too.
        if (auto* pLabel = qobject_cast<QLabel*>(pControl))
            QVERIFY2(pLabel->heightForWidth(pLabel->width()) <= pLabel->height(),
                     qPrintable(QString::number(nID)));
    }

    // The window fits the screen; what it cannot show at once, it scrolls to.
    const QSize sizeScreen = dlg.screen()->availableGeometry().size();
    QVERIFY2(dlg.width() <= sizeScreen.width() && dlg.height() <= sizeScreen.height(),
             qPrintable(QStringLiteral("%1x%2").arg(dlg.width()).arg(dlg.height())));
    QWidget* pSet = dlg.GetDlgItem(IDC_SET);
    const QRect rcSet(pSet->mapTo(&dlg, QPoint(0, 0)), pSet->size());
    // A button wholly inside the dialog needs no scrolling, and the scroll area is then not looked
    // for.
    if (!dlg.rect().contains(rcSet)) {
        auto* pScrollArea = dlg.findChild<QScrollArea*>();
        QVERIFY(pScrollArea);
        pSet->setFocus(Qt::TabFocusReason);
        pScrollArea->ensureWidgetVisible(pSet);
        // Mapped afresh, because scrolling moves the button and rcSet holds its place from before.
        const QRect rcShown(pSet->mapTo(pScrollArea->viewport(), QPoint(0, 0)), pSet->size());
        QVERIFY(pScrollArea->viewport()->rect().contains(rcShown));
    }
}

UI_TEST_MAIN(CDialogLayoutTest)
#include "DialogLayoutTest.moc"
