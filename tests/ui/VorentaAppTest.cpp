#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "tests/ui/UiTestMain.h"

class CVorentaAppTest : public QObject {
    Q_OBJECT

private slots:
    void saysSoAndFailsWithoutADisplay();
};

void CVorentaAppTest::saysSoAndFailsWithoutADisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* pszVariable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(pszVariable));
    QProcess app;
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(TK318_CONFIG_EXECUTABLE), {});
    QVERIFY(app.waitForFinished(30000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 1);
    const QByteArray abError = app.readAllStandardError();
    QCOMPARE(abError.count('\n'), 1);
    QVERIFY2(abError.contains("no display"), abError.constData());
    QVERIFY(app.readAllStandardOutput().isEmpty());
}

UI_TEST_MAIN(CVorentaAppTest)
#include "VorentaAppTest.moc"
