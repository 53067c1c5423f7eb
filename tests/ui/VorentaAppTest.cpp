#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include "tests/ui/BuiltProgram.h"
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
    QTest::addColumn<QStringList>("environment"); // of DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("bWithoutPlugins"); // as where qt6-wayland is not installed
    QTest::addColumn<QString>("strSaid");
    QTest::newRow("no display") << QStringList() << QStringList() << false << QString("no display");
    const QString strUnanswered = UnansweredDisplay();
    QTest::newRow("display set, no server")
        << QStringList{"DISPLAY=" + strUnanswered} << QStringList() << false
        << QString("could not open the display %1").arg(strUnanswered);
    QTest::newRow("display argument, no server")
        << QStringList{"DISPLAY=" + strUnanswered} << QStringList{"-display", strUnanswered + ".0"}
        << false << QString("could not open the display %1.0").arg(strUnanswered);
    const QString strNoWaylandPlugin = QStringLiteral(
        "the display wayland-1 needs Qt's Wayland platform plugin, which is not installed "
        "(install qt6-wayland)");
    QTest::newRow("Wayland session, no Wayland plugin")
        << QStringList{"WAYLAND_DISPLAY=wayland-1"} << QStringList() << true << strNoWaylandPlugin;
    QTest::newRow("Wayland asked for, no Wayland plugin")
        << QStringList{"WAYLAND_DISPLAY=wayland-1", "QT_QPA_PLATFORM=wayland",
                       "DISPLAY=" + strUnanswered}
        << QStringList() << true << strNoWaylandPlugin;
    QTest::newRow("X asked for, no X plugin")
        << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + strUnanswered} << QStringList() << true
        << QString("Qt's \"xcb\" platform plugin is not installed");
}

void CVorentaAppTest::saysSoInOneLineAndFailsWithoutADisplay() {
    QFETCH(QStringList, environment);
    QFETCH(QStringList, arguments);
    QFETCH(bool, bWithoutPlugins);
    QFETCH(QString, strSaid);
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const char* pszVariable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                    "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"})
        variables.remove(QString::fromLatin1(pszVariable));
    for (const QString& strVariable : environment)
        variables.insert(strVariable.section('=', 0, 0), strVariable.section('=', 1));
    QString strProgram = QStringLiteral(TK318_CONFIG_EXECUTABLE);
    // A copy of the program beside a qt.conf that points Qt at a folder with no plugin in it.
    QTemporaryDir dirWithoutPlugins;
    if (bWithoutPlugins) {
        QVERIFY(dirWithoutPlugins.isValid());
        QVERIFY(QDir(dirWithoutPlugins.path()).mkdir(QStringLiteral("plugins")));
        QFile conf(dirWithoutPlugins.filePath(QStringLiteral("qt.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[Paths]\nPlugins = plugins\n");
        conf.close();
        strProgram = dirWithoutPlugins.filePath(QStringLiteral("tk318-config"));
        QVERIFY(QFile::copy(QStringLiteral(TK318_CONFIG_EXECUTABLE), strProgram));
    }
    QProcess app;
    app.setProcessEnvironment(variables);
    startBuiltProgram(app, strProgram, arguments);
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
