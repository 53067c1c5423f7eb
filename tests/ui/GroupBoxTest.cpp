#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QStyleFactory>
#include <QTest>

#include "tests/ui/UiTestMain.h"
#include "ui/GroupBox.h"

// A group box inside another paints as it did beside it, beneath it: the same pixels in every
// style, a style sheet's too, while its controls are its own children.
class CGroupBoxTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void paintsABoxWithinABoxAsBesideIt_data();
    void paintsABoxWithinABoxAsBesideIt();
};

namespace {
const QRect s_rcOuter(10, 10, 300, 220);
const QRect s_rcInner(30, 40, 240, 90); // in the dialog

// A disabled label and list at pt, as the window has them before it connects.
void AddControls(QWidget* pParent, QPoint pt) {
    auto* pLabel = new QLabel(QStringLiteral("开始页(0-15)"), pParent);
    pLabel->setGeometry(QRect(pt, QSize(100, 20)));
    pLabel->setEnabled(false);
    auto* pList = new QComboBox(pParent);
    pList->addItem(QStringLiteral("0"));
    pList->setGeometry(QRect(pt + QPoint(110, 0), QSize(80, 24)));
    pList->setEnabled(false);
}

// Qt's own boxes, the inner one beside the outer one and below it, its controls the outer box's;
// or the inner box inside the outer one, holding its controls.
QImage PaintBoxes(bool bNested) {
    QDialog dlg;
    dlg.setFixedSize(320, 240);
    QGroupBox* pOuter = bNested ? new CGroupBox(&dlg) : new QGroupBox(&dlg);
    pOuter->setGeometry(s_rcOuter);
    QGroupBox* pInner = bNested ? new CGroupBox(pOuter) : new QGroupBox(&dlg);
    pInner->setTitle(QStringLiteral("Ultralight"));
    pInner->setGeometry(bNested ? s_rcInner.translated(-s_rcOuter.topLeft()) : s_rcInner);
    if (bNested) {
        AddControls(pInner, QPoint(10, 30));
    } else {
        pInner->lower();
        AddControls(pOuter, s_rcInner.topLeft() - s_rcOuter.topLeft() + QPoint(10, 30));
    }
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        return {};
    return dlg.grab().toImage();
}
} // namespace

void CGroupBoxTest::cleanup() {
    qApp->setStyleSheet({});
}

void CGroupBoxTest::paintsABoxWithinABoxAsBesideIt_data() {
    QTest::addColumn<QString>("strStyle");
    QTest::addColumn<QString>("strStyleSheet");
    for (const QString& strStyle : QStyleFactory::keys())
        QTest::newRow(qPrintable(strStyle)) << strStyle << QString();
    QTest::newRow("Fusion, style sheet")
        << QStringLiteral("Fusion")
        << QStringLiteral("QGroupBox { border: 2px solid rgba(200, 0, 0, 120); "
                          "background: rgba(0, 0, 255, 40); margin-top: 12px; font-size: 14pt; }");
}

void CGroupBoxTest::paintsABoxWithinABoxAsBesideIt() {
    QFETCH(QString, strStyle);
    QFETCH(QString, strStyleSheet);
    QApplication::setStyle(strStyle);
    qApp->setStyleSheet(strStyleSheet);
    const QImage imageBeside = PaintBoxes(false);
    const QImage imageNested = PaintBoxes(true);
    QVERIFY(!imageBeside.isNull());
    QCOMPARE(imageNested, imageBeside);
}

UI_TEST_MAIN(CGroupBoxTest)
#include "GroupBoxTest.moc"
