// Preloaded (LD_PRELOAD) into tk318-config by the tests that start the real program offscreen:
// once its window shows, it works the window as a user would and says on stdout what it saw, a
// line for each step, then ends it with the exit button; a step that fails is told on stderr and
// ends the program with status 3. TK318_WINDOW_DRIVER chooses the work:
//   report   the captions of the window's buttons and Qt's own texts as the window shows them
//            (the key field's menu, a box's button);
//   session  connect, Set and its outcome, and the baud rate written and read back;
//   connect  connect, and leave the window open (for a picture of it).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "tests/ui/MessageBoxWatcher.h"

namespace {
[[noreturn]] void Fail(const char* pszWhat) {
    std::fprintf(stderr, "window driver: %s\n", pszWhat);
    std::fflush(stdout);
    std::_Exit(3);
}

void Say(const QString& strLine) {
    std::printf("%s\n", strLine.toUtf8().constData());
    std::fflush(stdout);
}

QDialog* FindWindow() {
    for (QWidget* pWindow : QApplication::topLevelWidgets())
        if (auto* pDialog = qobject_cast<QDialog*>(pWindow);
            pDialog && pDialog->isVisible() && pDialog->windowTitle() == "TK318 Config-CN")
            return pDialog;
    return nullptr;
}

// The window's widgets of a kind, top to bottom and left to right as placed in the window: the
// controls that can be seen, or the zero-size ones.
template <class Widget> std::vector<Widget*> FindPlaced(QDialog& dialog, bool bZeroSize) {
    std::vector<Widget*> vecFound;
    for (Widget* pWidget : dialog.findChildren<Widget*>())
        if (pWidget->size().isEmpty() == bZeroSize &&
            !qobject_cast<QMessageBox*>(pWidget->window()))
            vecFound.push_back(pWidget);
    const auto place = [&dialog](const QWidget* pWidget) {
        const QPoint pt = pWidget->mapTo(&dialog, QPoint());
        return std::make_pair(pt.y(), pt.x());
    };
    std::sort(vecFound.begin(), vecFound.end(),
              [&](const QWidget* p1, const QWidget* p2) { return place(p1) < place(p2); });
    return vecFound;
}

struct CWindowControls {
    QPushButton* pConnect;
    QPushButton* pExit;
    QPushButton* pSet;
    QPushButton* pSetBaud; // zero-size, above the other
    QPushButton* pGetBaud;
    QLineEdit* pKey;
    QLineEdit* pBaudRate; // zero-size
};

CWindowControls FindControls(QDialog& dialog) {
    const std::vector<QPushButton*> vecButtons = FindPlaced<QPushButton>(dialog, false);
    const std::vector<QPushButton*> vecBaudButtons = FindPlaced<QPushButton>(dialog, true);
    const std::vector<QLineEdit*> vecEdits = FindPlaced<QLineEdit>(dialog, false);
    const std::vector<QLineEdit*> vecBaudEdits = FindPlaced<QLineEdit>(dialog, true);
    if (vecButtons.size() != 3 || vecBaudButtons.size() != 2 || vecEdits.empty() ||
        vecBaudEdits.size() != 1)
        Fail("the window's controls are not the template's");
    return {vecButtons[0],     vecButtons[1], vecButtons[2],  vecBaudButtons[0],
            vecBaudButtons[1], vecEdits[0],   vecBaudEdits[0]};
}

void Report(const CWindowControls& controls) {
    Say("buttons: " + controls.pConnect->text() + " " + controls.pSet->text() + " " +
        controls.pExit->text());
    const std::unique_ptr<QMenu> pMenu(controls.pKey->createStandardContextMenu());
    // Each entry's text ends in its shortcut, after a tab.
    const QString strCopyKey = QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText);
    const QList<QAction*> actions = pMenu->actions();
    const auto itCopy = std::find_if(actions.begin(), actions.end(), [&](const QAction* pAction) {
        return pAction->text().section(QLatin1Char('\t'), 1) == strCopyKey;
    });
    if (itCopy == actions.end())
        Fail("the key field's menu has no copy");
    Say("key menu's copy: " + (*itCopy)->text().section(QLatin1Char('\t'), 0, 0));
    QMessageBox box(QMessageBox::NoIcon, QString(), QString(), QMessageBox::Ok);
    Say("box button: " + box.button(QMessageBox::Ok)->text());
}

void Connect(const CWindowControls& controls) {
    QTest::mouseClick(controls.pConnect, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return controls.pSet->isEnabled(); }, 10000))
        Fail("connecting did not enable Set");
    Say("connected");
}

void RunSession(const CWindowControls& controls) {
    CMessageBoxWatcher watcher;
    Connect(controls);

    QTest::mouseClick(controls.pSet, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return !watcher.Seen().empty(); }, 10000))
        Fail("Set had no outcome");
    Say("set: " + watcher.Seen().front().strText);

    // The zero-size controls, as the window's own handlers work them.
    controls.pBaudRate->setText(QStringLiteral("9600"));
    controls.pSetBaud->click();
    controls.pBaudRate->setText(QStringLiteral("1"));
    controls.pGetBaud->click();
    Say("baud rate read back: " + controls.pBaudRate->text());
    if (watcher.Seen().size() != 1)
        Fail(("the baud rate's work showed a box: " + watcher.Seen().back().strText)
                 .toUtf8()
                 .constData());
}

void Drive() {
    QDialog* pDialog = FindWindow();
    if (!pDialog) {
        QTimer::singleShot(20, Drive);
        return;
    }
    const CWindowControls controls = FindControls(*pDialog);
    const QByteArray abWork = qgetenv("TK318_WINDOW_DRIVER");
    if (abWork == "report")
        Report(controls);
    else if (abWork == "session")
        RunSession(controls);
    else if (abWork == "connect")
        return Connect(controls);
    else
        Fail("TK318_WINDOW_DRIVER is not report, session or connect");
    QTest::mouseClick(controls.pExit, Qt::LeftButton);
}

void StartDriver() {
    QTimer::singleShot(0, Drive);
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)
