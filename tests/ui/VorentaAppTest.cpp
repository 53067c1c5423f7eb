/*
 * Runs the built tk318-config as a child process and judges it from outside, by its exit code,
 * standard output and standard error. Each test takes its rows from the _data slot of the same
 * name; a row gives the environment, the arguments or both for one run, and usually what must come
 * back. ProgramEnvironment first strips the caller's window-system variables, so that a row sees
 * just the displays it names. Where the window itself has to be looked at, DriveWindow preloads a
 * driver whose printed lines are compared with the expected ones. Every wait has a limit, so a
 * window that stays open fails its row instead of hanging the run.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "tests/ui/BuiltProgram.h"
#include "tests/ui/UiTestMain.h"

// Qt Test runs the private slots in the order they are declared. It calls the slot with _data
// appended first, then the test itself once for each row that slot added.
class CVorentaAppTest : public QObject {
    Q_OBJECT

private slots:
    // X and Wayland's displays: elsewhere Qt opens the desktop's own, which nothing names.
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    void saysSoInOneLineAndFailsWithoutADisplay_data();
    void saysSoInOneLineAndFailsWithoutADisplay();
#endif
    void answersItsOwnOptionsWithoutOpeningTheWindow_data();
    void answersItsOwnOptionsWithoutOpeningTheWindow();
    void refusesALanguageOptionWithoutALanguage_data();
    void refusesALanguageOptionWithoutALanguage();
    // The driver is preloaded, which Windows' loader does not do: there the EmulateSession test
    // runs the program with the driver linked in.
#ifndef Q_OS_WIN
    void choosesTheLanguageOfItsWindow_data();
    void choosesTheLanguageOfItsWindow();
    void worksAsOnAReaderWithTheEmulatedOne_data();
    void worksAsOnAReaderWithTheEmulatedOne();
#endif
};

// The program's environment: the system's without the window-system variables, in a UTF-8
// locale as a desktop session's (in the C locale Qt 6.8 says on stderr that it takes C.UTF-8),
// then these.
static QProcessEnvironment ProgramEnvironment(const QStringList& environment) {
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    // UI_TEST_MAIN may have put QT_QPA_PLATFORM=offscreen into this very process, and the child
    // would inherit it. It goes here with the rest, so a row that wants the offscreen platform has
    // to say so.
    for (const char* pszVariable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                    "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"})
        variables.remove(QString::fromLatin1(pszVariable));
    // LC_ALL outranks LANG and LC_MESSAGES, so no locale of the caller's shows through. A test
    // that is about locales must take it out again, as DriveWindow does.
    variables.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Inserted last, so a row can bring back a name removed above. The cut is at the first '='
    // only: section 0 is the name, and all from section 1 on is the value, which may hold further
    // '=' signs.
    for (const QString& strVariable : environment)
        variables.insert(strVariable.section('=', 0, 0), strVariable.section('=', 1));
    return variables;
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// An X display number that no server here answers on.
static QString UnansweredDisplay() {
    // Counts upward until a number has neither a socket nor a lock file; a lock left without its
    // socket counts as taken too. With X4242 in use and no file for 4243, the result is ":4243".
    for (int nDisplay = 4242;; ++nDisplay) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(nDisplay)) &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(nDisplay)))
            return QStringLiteral(":%1").arg(nDisplay);
    }
}

void CVorentaAppTest::saysSoInOneLineAndFailsWithoutADisplay_data() {
    // Each row is one way to be left without a usable window system, and strSaid is the part of
    // the message that must name the cause.
    QTest::addColumn<QStringList>("environment"); // of DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("bWithoutPlugins"); // as where qt6-wayland is not installed
    QTest::addColumn<QString>("strSaid");
    QTest::newRow("no display") << QStringList() << QStringList() << false << QString("no display");
    // Found once, while the table is built, and shared by the rows, so the variable, the argument
    // and the expected message all speak of the same number.
    const QString strUnanswered = UnansweredDisplay();
    QTest::newRow("display set, no server")
        << QStringList{"DISPLAY=" + strUnanswered} << QStringList() << false
        << QString("could not open the display %1").arg(strUnanswered);
    // Only the argument carries the screen suffix, so the message tells which of the two was
    // reported: with :4242 free, it must name :4242.0, and the variable's :4242 would not match.
    QTest::newRow("display argument, no server")
        << QStringList{"DISPLAY=" + strUnanswered} << QStringList{"-display", strUnanswered + ".0"}
        << false << QString("could not open the display %1.0").arg(strUnanswered);
    QTest::newRow("display argument alone, no server")
        << QStringList() << QStringList{"-display", strUnanswered} << false
        << QString("could not open the display %1").arg(strUnanswered);
    // Qt takes its own options with two dashes as with one, so the program has to find the
    // display's name in this form as well.
    QTest::newRow("display argument with two dashes, no server")
        << QStringList() << QStringList{"--display", strUnanswered} << false
        << QString("could not open the display %1").arg(strUnanswered);
    const QString strNoWaylandPlugin = QStringLiteral(
        "the display wayland-1 needs Qt's Wayland platform plugin, which is not installed "
        "(install qt6-wayland)");
    QTest::newRow("Wayland session, no Wayland plugin")
        << QStringList{"WAYLAND_DISPLAY=wayland-1"} << QStringList() << true << strNoWaylandPlugin;
    // DISPLAY is set as well, so the message must be about the platform asked for and not about
    // the X display that does not answer.
    QTest::newRow("Wayland asked for, no Wayland plugin")
        << QStringList{"WAYLAND_DISPLAY=wayland-1", "QT_QPA_PLATFORM=wayland",
                       "DISPLAY=" + strUnanswered}
        << QStringList() << true << strNoWaylandPlugin;
    // Two things are wrong in this row, the missing plugin and the unanswered display; the plugin
    // is the one to be named.
    QTest::newRow("X asked for, no X plugin")
        << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + strUnanswered} << QStringList() << true
        << QString("Qt's \"xcb\" platform plugin is not installed");
}

// Expects exit code 1, nothing on standard output and a single line on standard error that begins
// with the program's name and holds strSaid.
void CVorentaAppTest::saysSoInOneLineAndFailsWithoutADisplay() {
    QFETCH(QStringList, environment);
    QFETCH(QStringList, arguments);
    QFETCH(bool, bWithoutPlugins);
    QFETCH(QString, strSaid);
    QString strProgram = QStringLiteral(TK318_CONFIG_EXECUTABLE);
    // A copy of the program beside a qt.conf that points Qt at a folder with no plugin in it.
    QTemporaryDir dirWithoutPlugins;
    // Qt looks for qt.conf in the folder of the running program, so the program is copied next to
    // one instead of a qt.conf being written beside the built program, where the other runs would
    // read it too.
    if (bWithoutPlugins) {
        QVERIFY(dirWithoutPlugins.isValid());
        QVERIFY(QDir(dirWithoutPlugins.path()).mkdir(QStringLiteral("plugins")));
        QFile conf(dirWithoutPlugins.filePath(QStringLiteral("qt.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // A relative path here starts from the prefix, which is the program's own folder unless
        // qt.conf sets another, so this names the empty folder just made.
        conf.write("[Paths]\nPlugins = plugins\n");
        // Closing writes out what is still buffered; the program must find the whole text when it
        // starts.
        conf.close();
        strProgram = dirWithoutPlugins.filePath(QFileInfo(strProgram).fileName());
        // QFile::copy carries the permissions over, so the copy can be run as it is.
        QVERIFY(QFile::copy(QStringLiteral(TK318_CONFIG_EXECUTABLE), strProgram));
    }
    QProcess app;
    app.setProcessEnvironment(ProgramEnvironment(environment));
    StartBuiltProgram(app, strProgram, arguments);
    QVERIFY(app.waitForFinished(30000));
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 1);
    const QByteArray abError = app.readAllStandardError();
    // Counts line ends over all of standard error, so a further line from Qt itself fails the row
    // as well.
    QCOMPARE(abError.count('\n'), 1);
    QVERIFY2(abError.startsWith("tk318-config: "), abError.constData());
    QVERIFY2(abError.contains(strSaid.toUtf8()), abError.constData());
    QVERIFY(app.readAllStandardOutput().isEmpty());
}
#endif

// What the program printed, its lines ended by LF: Windows' C runtime ends them with CR LF.
static QString TextOf(const QByteArray& abOutput) {
    QString strText = QString::fromLocal8Bit(abOutput);
    // The patterns below are written with a bare LF and would not match text that still has CR LF.
    strText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return strText;
}

void CVorentaAppTest::answersItsOwnOptionsWithoutOpeningTheWindow_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("nExitCode");
    QTest::addColumn<QString>("strOut"); // a regular expression that stdout matches
    // Holds the help to its layout and the order of its options and leaves the wording free. The
    // indented lines allowed after --lang and --emulate take in a description that wraps.
    const QString strHelp = QStringLiteral(
        "^Usage: \\S*tk318-config(\\.exe)? \\[options\\]\n(.+\n)+\nOptions:\n  -h, --help +\\S.*\n"
        "  -v, --version +\\S.*\n  --lang <LANGUAGE> +\\S.*\n( +\\S.*\n)*"
        "  --emulate +\\S.*\n( +\\S.*\n)*$");
    const QString strVersion = QStringLiteral("^tk318-config " TK318_VERSION "\n$");
    // Without a display as with one: the window would stay open with one.
    for (const QString& strPlatform : {QString(), QStringLiteral("QT_QPA_PLATFORM=offscreen")}) {
        // An empty string stands for no entry at all. Passed on as an entry, it would reach
        // ProgramEnvironment as a variable without a name.
        const QStringList environment =
            strPlatform.isEmpty() ? QStringList() : QStringList{strPlatform};
        const char* pszWhere = strPlatform.isEmpty() ? "no display" : "offscreen";
        for (const QString& strOption : {QStringLiteral("--help"), QStringLiteral("-h")})
            QTest::addRow("%s %s", qPrintable(strOption), pszWhere)
                << environment << QStringList{strOption} << 0 << strHelp;
        for (const QString& strOption : {QStringLiteral("--version"), QStringLiteral("-v")})
            QTest::addRow("%s %s", qPrintable(strOption), pszWhere)
                << environment << QStringList{strOption} << 0 << strVersion;
    }
    // Beside Qt's own options and their values, with and without a display.
    QTest::newRow("version after Qt's options")
        << QStringList{"QT_QPA_PLATFORM=offscreen"} << QStringList{"-style", "fusion", "--version"}
        << 0 << strVersion;
    // Exit code 0 is expected although the environment names no display and the argument names one
    // that nothing here provides, so the answer must not wait for a display to open.
    QTest::newRow("help after a display named")
        << QStringList() << QStringList{"-display", ":92", "--help"} << 0 << strHelp;
}

void CVorentaAppTest::answersItsOwnOptionsWithoutOpeningTheWindow() {
    QFETCH(QStringList, environment);
    QFETCH(QStringList, arguments);
    QFETCH(int, nExitCode);
    QFETCH(QString, strOut);
    QProcess app;
    // A copy that can still be changed, as the runtime folder is added to the row's variables
    // below.
    QProcessEnvironment variables = ProgramEnvironment(environment);
    // Qt's note of a runtime folder of its own is not what is under test.
    QTemporaryDir dirRuntime;
    QVERIFY(dirRuntime.isValid());
    // Qt warns on standard error when the runtime folder is not set or is open to other users.
    // Standard error must be empty at the end, so the folder is given and kept to its owner.
    QVERIFY(QFile::setPermissions(dirRuntime.path(), QFileDevice::ReadOwner |
                                                         QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner));
    variables.insert(QStringLiteral("XDG_RUNTIME_DIR"), dirRuntime.path());
    app.setProcessEnvironment(variables);
    StartBuiltProgram(app, QStringLiteral(TK318_CONFIG_EXECUTABLE), arguments);
    const bool bFinished = app.waitForFinished(30000);
    // A failed QVERIFY2 leaves the function at once, so the process is ended before the check and
    // not after it.
    if (!bFinished)
        app.kill();
    QVERIFY2(bFinished, "the window opened");
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), nExitCode);
    const QString strOutput = TextOf(app.readAllStandardOutput());
    // match() is content with a hit anywhere in the text; the ^ and $ in the patterns tie it to
    // the whole output.
    QVERIFY2(QRegularExpression(strOut).match(strOutput).hasMatch(), qPrintable(strOutput));
    QCOMPARE(TextOf(app.readAllStandardError()), QString());
}

void CVorentaAppTest::refusesALanguageOptionWithoutALanguage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no value") << QStringList{"--lang"};
    QTest::newRow("empty value") << QStringList{"--lang="};
    QTest::newRow("a path") << QStringList{"--lang", "../en"};
    // The list is refused as a whole for its empty middle entry, though the entries on both sides
    // of it are languages.
    QTest::newRow("an empty entry") << QStringList{"--lang", "de::en"};
}

// Exit code 2 sets a wrong command line apart from a missing display, which gives 1. The offscreen
// platform needs no display, so an option wrongly accepted would open the window and run into the
// time limit.
void CVorentaAppTest::refusesALanguageOptionWithoutALanguage() {
    QFETCH(QStringList, arguments);
    QProcess app;
    app.setProcessEnvironment(ProgramEnvironment({"QT_QPA_PLATFORM=offscreen"}));
    StartBuiltProgram(app, QStringLiteral(TK318_CONFIG_EXECUTABLE), arguments);
    const bool bFinished = app.waitForFinished(30000);
    if (!bFinished)
        app.kill();
    QVERIFY2(bFinished, "the window opened");
    QCOMPARE(app.exitCode(), 2);
    const QByteArray abError = app.readAllStandardError();
    QCOMPARE(abError.count('\n'), 1);
    QVERIFY2(abError.startsWith("tk318-config: --lang takes a language"), abError.constData());
}

#ifndef Q_OS_WIN
// Runs tk318-config offscreen with the window driver (WindowDriver.cpp) preloaded, Qt's own
// catalogues being the stand-ins of this build (a copy of the program beside a qt.conf that
// names them), in the environment of the system less every locale variable, then these; returns
// what the driver said, or an empty list after a failure of the test.
static QStringList DriveWindow(const QString& strWork, const QStringList& environment,
                               const QStringList& arguments) {
    // Declared before the process, both folders are removed only after it is gone.
    QTemporaryDir dirProgram;
    QTemporaryDir dirRuntime;
    if (!dirProgram.isValid() || !dirRuntime.isValid())
        return {};
    QFile conf(dirProgram.filePath(QStringLiteral("qt.conf")));
    if (!conf.open(QIODevice::WriteOnly))
        return {};
    // Once a qt.conf is there, a path it leaves out is looked for under the program's folder. The
    // plugins are therefore named in full, or the copy would not find even the offscreen one.
    conf.write(
        QStringLiteral("[Paths]\nPlugins = %1\nTranslations = %2\n")
            .arg(QLibraryInfo::path(QLibraryInfo::PluginsPath), QStringLiteral(TK318_QT_CATALOGUES))
            .toUtf8());
    conf.close();
    const QString strProgram = dirProgram.filePath(QStringLiteral("tk318-config"));
    QFile::setPermissions(dirRuntime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!QFile::copy(QStringLiteral(TK318_CONFIG_EXECUTABLE), strProgram))
        return {};

    QProcessEnvironment variables = ProgramEnvironment({"QT_QPA_PLATFORM=offscreen"});
    // ProgramEnvironment has set LC_ALL, which would decide over the LANG of a row, and the
    // caller's own variables may still be there. They go before the row's entries are put in.
    for (const char* pszVariable : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        variables.remove(QString::fromLatin1(pszVariable));
    for (const QString& strVariable : environment)
        variables.insert(strVariable.section('=', 0, 0), strVariable.section('=', 1));
    // These three come after the row's entries, so no row can replace them.
    variables.insert(QStringLiteral("XDG_RUNTIME_DIR"), dirRuntime.path());
    variables.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TK318_WINDOW_DRIVER_LIBRARY));
    variables.insert(QStringLiteral("TK318_WINDOW_DRIVER"), strWork);
    QProcess app;
    app.setProcessEnvironment(variables);
    StartBuiltProgram(app, strProgram, arguments);
    const bool bFinished = app.waitForFinished(60000);
    if (!bFinished)
        app.kill();
    const QByteArray abError = app.readAllStandardError();
    // An empty list stands for every failure in this function. The callers expect lists that are
    // not empty, so their comparison then fails, and the warning gives the reason.
    if (!bFinished || app.exitStatus() != QProcess::NormalExit || app.exitCode() != 0) {
        qWarning("tk318-config %s: %s", bFinished ? "failed" : "did not end", abError.constData());
        return {};
    }
    // Skipping empty parts drops the piece behind the last line end: "a\nb\n" gives two lines, not
    // three.
    return QString::fromUtf8(app.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

void CVorentaAppTest::choosesTheLanguageOfItsWindow_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("said"); // by the driver's report
    // The first line shows the program's own captions, the other two show texts that come from Qt,
    // so each row checks that both follow the same choice.
    const QStringList chinese{"buttons: 连接 设置 退出", "key menu's copy: 复制(&C)",
                              "box button: 确定"};
    // The buttons are those of the list above; only Qt's two texts differ.
    const QStringList traditional{"buttons: 连接 设置 退出", "key menu's copy: 複製(&C)",
                                  "box button: 確定"};
    const QStringList english{"buttons: &Connect &Set E&xit", "key menu's copy: &Copy",
                              "box button: OK"};
    // The window's own face, for a Chinese locale and for none.
    QTest::newRow("no locale") << QStringList() << QStringList() << chinese;
    QTest::newRow("C") << QStringList{"LANG=C"} << QStringList() << chinese;
    QTest::newRow("C.UTF-8") << QStringList{"LANG=C.UTF-8"} << QStringList() << chinese;
    QTest::newRow("POSIX") << QStringList{"LC_ALL=POSIX"} << QStringList() << chinese;
    QTest::newRow("zh_CN") << QStringList{"LANG=zh_CN.UTF-8"} << QStringList() << chinese;
    QTest::newRow("zh_TW: Qt's texts its own")
        << QStringList{"LANG=zh_TW.UTF-8"} << QStringList() << traditional;
    // Every other language is English.
    QTest::newRow("en_US") << QStringList{"LANG=en_US.UTF-8"} << QStringList() << english;
    QTest::newRow("de_DE") << QStringList{"LANG=de_DE.UTF-8"} << QStringList() << english;
    QTest::newRow("ja_JP") << QStringList{"LANG=ja_JP.UTF-8"} << QStringList() << english;
    // LANG alone would give the Chinese face, so an English one proves that LC_ALL was asked
    // first.
    QTest::newRow("LC_ALL over LANG")
        << QStringList{"LC_ALL=fr_FR.UTF-8", "LANG=zh_CN.UTF-8"} << QStringList() << english;
    QTest::newRow("LC_MESSAGES over LANG")
        << QStringList{"LC_MESSAGES=de_DE.UTF-8", "LANG=zh_CN.UTF-8"} << QStringList() << english;
    // LANGUAGE over the locale, its first Chinese or English language deciding.
    QTest::newRow("LANGUAGE en, LANG zh_CN")
        << QStringList{"LANGUAGE=en", "LANG=zh_CN.UTF-8"} << QStringList() << english;
    QTest::newRow("LANGUAGE zh_CN, LANG de_DE")
        << QStringList{"LANGUAGE=zh_CN", "LANG=de_DE.UTF-8"} << QStringList() << chinese;
    // German is neither Chinese nor English and is passed over, so zh_CN decides. Were the first
    // entry to decide alone, the window would be English.
    QTest::newRow("LANGUAGE de:zh_CN")
        << QStringList{"LANGUAGE=de:zh_CN", "LANG=de_DE.UTF-8"} << QStringList() << chinese;
    // French is passed over, and en stands before zh, so the later Chinese entry has no say.
    QTest::newRow("LANGUAGE fr:en:zh")
        << QStringList{"LANGUAGE=fr:en:zh", "LANG=fr_FR.UTF-8"} << QStringList() << english;
    // --lang over both.
    QTest::newRow("--lang en, LANG zh_CN")
        << QStringList{"LANG=zh_CN.UTF-8"} << QStringList{"--lang", "en"} << english;
    QTest::newRow("--lang=en, LANG C")
        << QStringList{"LANG=C"} << QStringList{"--lang=en"} << english;
    // A language that is neither of the two still counts as a choice when it is the only one
    // given: it leads to English and not back to LANG.
    QTest::newRow("--lang de, LANG zh_CN")
        << QStringList{"LANG=zh_CN.UTF-8"} << QStringList{"--lang", "de"} << english;
    QTest::newRow("--lang zh_CN, LANG en_US")
        << QStringList{"LANG=en_US.UTF-8"} << QStringList{"--lang", "zh_CN"} << chinese;
    // C chooses the Chinese face through the option just as it does through the locale, here
    // against two variables that ask for English.
    QTest::newRow("--lang C, LANGUAGE en")
        << QStringList{"LANGUAGE=en", "LANG=en_US.UTF-8"} << QStringList{"--lang", "C"} << chinese;
    // The option is passed with a single dash here, which must work as two do.
    QTest::newRow("--lang zh_TW, LANGUAGE en")
        << QStringList{"LANGUAGE=en"} << QStringList{"-lang", "zh_TW"} << traditional;
    // The option takes a list like LANGUAGE's: de is passed over and en decides.
    QTest::newRow("--lang de:en, LANGUAGE zh")
        << QStringList{"LANGUAGE=zh"} << QStringList{"--lang", "de:en"} << english;
}

void CVorentaAppTest::choosesTheLanguageOfItsWindow() {
    QFETCH(QStringList, environment);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, said);
    const QStringList lines = DriveWindow(QStringLiteral("report"), environment, arguments);
    // An empty list, DriveWindow's sign of a failed run, already stops here.
    QCOMPARE(lines.size(), said.size());
    QCOMPARE(lines, said);
}

void CVorentaAppTest::worksAsOnAReaderWithTheEmulatedOne_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("Chinese") << QStringList{"LANG=zh_CN.UTF-8"} << QStringList{"--emulate"};
    // This locale alone would give the Chinese face, so the English one comes from --lang.
    QTest::newRow("English") << QStringList{"LANG=C.UTF-8"}
                             << QStringList{"--emulate", "--lang", "en"};
}

// Has the driver work through a session instead of a report. Both rows expect the same three lines
// in this order: connected, the baud rate set, and 9600 read back.
void CVorentaAppTest::worksAsOnAReaderWithTheEmulatedOne() {
    QFETCH(QStringList, environment);
    QFETCH(QStringList, arguments);
    // The message texts are the program's own in either language.
    QCOMPARE(DriveWindow(QStringLiteral("session"), environment, arguments),
             (QStringList{"connected", "set: Device communicate success!",
                          "baud rate read back: 9600"}));
}
#endif

// The class with Q_OBJECT is defined in this source file and not in a header, so the code moc
// makes for it has to be included below.
UI_TEST_MAIN(CVorentaAppTest)
#include "VorentaAppTest.moc"
