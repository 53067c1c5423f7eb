#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "tests/ui/UiTestMain.h"

class CVorentaAppTest : public QObject {
    Q_OBJECT

private slots:
    void saysSoInOneLineAndFailsWithoutADisplay_data();
    void saysSoInOneLineAndFailsWithoutADisplay();
};

// An X display number that no server here answers on.
static QString UnansweredDisplay() {
    for (int nDisplay = 4242;; ++nDisplay) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(nDisplay)) &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(nDisplay)))
            return QStringLiteral(":%1").arg(nDisplay);
    }
}

void CVorentaAppTest::saysSoInOneLineAndFailsWithoutADisplay_data() {
    QTest::addColumn<QString>("strDisplay"); // DISPLAY, or none
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("strSaid");
    QTest::newRow("no display") << QString() << QStringList() << QString("no display");
    const QString strUnanswered = UnansweredDisplay();
    QTest::newRow("display set, no server")
        << strUnanswered << QStringList()
        << QString("could not open the display %1").arg(strUnanswered);
    QTest::newRow("display argument, no server")
        << strUnanswered << QStringList{"-display", strUnanswered + ".0"}
        << QString("could not open the display %1.0").arg(strUnanswered);
}

void CVorentaAppTest::saysSoInOneLineAndFailsWithoutADisplay() {
    QFETCH(QString, strDisplay);
    QFETCH(QStringList, arguments);
    QFETCH(QString, strSaid);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* pszVariable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(pszVariable));
    if (!strDisplay.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), strDisplay);
    QProcess app;
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(TK318_CONFIG_EXECUTABLE), arguments);
    QVERIFY(app.waitForFinished(30000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 1);
    const QByteArray abError = app.readAllStandardError();
    QCOMPARE(abError.count('\n'), 1);
    QVERIFY2(abError.startsWith("tk318-config: "), abError.constData());
    QVERIFY2(abError.contains(strSaid.toUtf8()), abError.constData());
    QVERIFY(app.readAllStandardOutput().isEmpty());
}

UI_TEST_MAIN(CVorentaAppTest)
#include "VorentaAppTest.moc"
