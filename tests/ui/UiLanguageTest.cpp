#include <algorithm>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>

#include "res/TK318ConfigDialog.h"
#include "tests/ui/MessageBoxWatcher.h"
#include "tests/ui/ReaderDialogFixture.h"
#include "tests/ui/UiTestMain.h"
#include "ui/UiLanguage.h"

// The window's English face beside its own, in process (tests/ui/VorentaAppTest.cpp checks which
// one the program chooses).
class CUiLanguageTest : public QObject {
    Q_OBJECT

private slots:
    void englishWindowHasEnglishCaptionsThatFit();
    void englishWindowIsWorkedWithItsAccessKeys();
    void chineseWindowIsItsOwnFace_data();
    void chineseWindowIsItsOwnFace();
};

namespace {
// What a control shows as its caption, if anything.
QString CaptionOf(const QWidget& control) {
    if (const auto* pButton = qobject_cast<const QAbstractButton*>(&control))
        return pButton->text();
    if (const auto* pGroupBox = qobject_cast<const QGroupBox*>(&control))
        return pGroupBox->title();
    if (const auto* pLabel = qobject_cast<const QLabel*>(&control))
        return pLabel->text();
    return {};
}

// The room a control's caption needs: a check box's or radio button's with its mark, a push
// button's with the style's margins, a label's or group box title's as it is drawn.
int CaptionWidth(const QWidget& control) {
    const QString strShown = QString(CaptionOf(control)).remove(QLatin1Char('&'));
    const int nText = control.fontMetrics().horizontalAdvance(strShown);
    if (qobject_cast<const QCheckBox*>(&control) || qobject_cast<const QRadioButton*>(&control))
        return control.sizeHint().width();
    if (qobject_cast<const QPushButton*>(&control))
        return nText + 2 * control.style()->pixelMetric(QStyle::PM_ButtonMargin);
    return nText;
}

QImage GrabWindow(QWidget& window) {
    return window.grab().toImage();
}
} // namespace

void CUiLanguageTest::englishWindowHasEnglishCaptionsThatFit() {
    const CUiTranslation translation({QStringLiteral("en")});
    QCOMPARE(translation.Language(), UiLanguage::English);
    CReaderDialogFixture fixture;
    QVERIFY(fixture.Show());
    const CVorentaDlg& dlg = *fixture.m_pDlg;
    // The program's name, as the desktop entry's.
    QCOMPARE(dlg.windowTitle(), QStringLiteral("TK318 Config-CN"));
    const std::pair<int, const char*> aCaptions[] = {
        {IDC_CONNECT, "&Connect"},
        {IDC_EXIT, "E&xit"},
        {IDC_SET, "&Set"},
        {IDC_READ_CARD_NUMBER, "Read card number"},
        {IDC_FORMAT_HEX, "Hex"},
        {IDC_ULTRALIGHT_START_LABEL, "Start (0-15)"},
        {IDC_MIFARE_STOP_LABEL, "Stop (0-255)"},
    };
    for (const auto& [nID, pszCaption] : aCaptions)
        QCOMPARE(CaptionOf(*dlg.GetDlgItem(nID)), QString::fromUtf8(pszCaption));
    // Names are spoken without the access key's mark, and a list is named by its label.
    QCOMPARE(dlg.GetDlgItem(IDC_CONNECT)->accessibleName(), QStringLiteral("Connect"));
    QCOMPARE(dlg.GetDlgItem(IDC_ULTRALIGHT_START)->accessibleName(),
             QStringLiteral("Start (0-15)"));
    QCOMPARE(dlg.GetDlgItem(IDC_KEY)->accessibleName(), QStringLiteral("Key"));

    // No Chinese is left, and every caption has the room it needs.
    int nCaptions = 0;
    for (const QWidget* pControl : dlg.findChildren<QWidget*>()) {
        const QString strCaption = CaptionOf(*pControl);
        if (strCaption.isEmpty() || pControl->size().isEmpty())
            continue;
        ++nCaptions;
        QVERIFY2(std::all_of(strCaption.begin(), strCaption.end(),
                             [](QChar ch) { return ch.unicode() < 0x80; }),
                 qPrintable(strCaption));
        QVERIFY2(CaptionWidth(*pControl) <= pControl->contentsRect().width(),
                 qPrintable(QStringLiteral("\"%1\" needs %2 px, has %3")
                                .arg(strCaption)
                                .arg(CaptionWidth(*pControl))
                                .arg(pControl->contentsRect().width())));
    }
    // The template's captions but the zero-size buttons'.
    QCOMPARE(nCaptions, 17);
}

void CUiLanguageTest::englishWindowIsWorkedWithItsAccessKeys() {
    const CUiTranslation translation({QStringLiteral("en")});
    CReaderDialogFixture fixture;
    fixture.AttachReader();
    QVERIFY(fixture.Show());
    CVorentaDlg& dlg = *fixture.m_pDlg;
    QTest::keyClick(&dlg, Qt::Key_C, Qt::AltModifier);
    QTRY_VERIFY(fixture.IsConnected());

    // The message texts are the program's own in either face.
    CMessageBoxWatcher watcher;
    QTest::keyClick(&dlg, Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(watcher.Seen().size(), size_t(1));
    QCOMPARE(watcher.Seen().front().strCaption, QStringLiteral("Tavrel"));
    QCOMPARE(watcher.Seen().front().strText, QStringLiteral("Device communicate success!"));

    // The keys go to the window again once the box has gone, as a window manager gives them
    // (offscreen, no window is active then).
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QTest::keyClick(&dlg, Qt::Key_X, Qt::AltModifier);
    QTRY_VERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
}

void CUiLanguageTest::chineseWindowIsItsOwnFace_data() {
    QTest::addColumn<QStringList>("languages");
    QTest::newRow("zh-CN") << QStringList{"zh-CN", "zh-Hans-CN", "zh"};
    QTest::newRow("zh-TW") << QStringList{"zh-TW", "zh-Hant-TW"};
    QTest::newRow("C") << QStringList{"C"};
    QTest::newRow("none") << QStringList();
}

void CUiLanguageTest::chineseWindowIsItsOwnFace() {
    QFETCH(QStringList, languages);
    // As it opens with no translation at all.
    QImage imageOwn;
    {
        CReaderDialogFixture fixture;
        QVERIFY(fixture.Show());
        imageOwn = GrabWindow(*fixture.m_pDlg);
    }
    // Qt's catalogue of the language is there, as qt6-translations-l10n gives it.
    const CUiTranslation translation(languages, QStringLiteral(TK318_QT_CATALOGUES));
    QCOMPARE(translation.Language(), UiLanguage::Chinese);
    CReaderDialogFixture fixture;
    QVERIFY(fixture.Show());
    for (const CDialogControlTemplate& ctl : g_dlgTK318Config.controls)
        if (ctl.nId != IDC_STATIC && ctl.pszCaption)
            QCOMPARE(CaptionOf(*fixture.m_pDlg->GetDlgItem(ctl.nId)),
                     QString::fromUtf8(ctl.pszCaption));
    QCOMPARE(GrabWindow(*fixture.m_pDlg), imageOwn);
    // Qt's own texts are Chinese.
    QMessageBox box(QMessageBox::NoIcon, QString(), QString(), QMessageBox::Ok);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), languages.value(0) == QLatin1String("zh-TW")
                                                      ? QStringLiteral("確定")
                                                      : QStringLiteral("确定"));
}

UI_TEST_MAIN(CUiLanguageTest)
#include "UiLanguageTest.moc"
