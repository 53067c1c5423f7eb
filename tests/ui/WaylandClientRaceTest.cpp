/*
 * Runs ShouldStartOnXWayland against a table of Qt versions, environments and arguments, and
 * compares its choice with the one expected. It works in the process's own environment: the
 * variables in s_apszVariables are saved and unset, the row's are set, the function is called, and
 * the saved ones are put back before the result is checked. Where Qt has no Wayland client, the
 * expected choice is false for every row.
 */
#include <vector>

#include <QTest>

#include "tests/ui/UiTestMain.h"
#include "ui/WaylandClientRace.h"

// The choice of XWayland, for the Qt versions on either side of the Wayland client's mend.
class CWaylandClientRaceTest : public QObject {
    Q_OBJECT

private slots:
    void startsOnXWaylandOnlyWhereQtWouldRaceAndXWaylandIsThere_data();
    void startsOnXWaylandOnlyWhereQtWouldRaceAndXWaylandIsThere();
};

namespace {
const char* const s_apszVariables[] = {"XDG_SESSION_TYPE", "WAYLAND_DISPLAY", "DISPLAY",
                                       "QT_QPA_PLATFORM"};
// Where Qt has no Wayland client, no session is a Wayland one, whatever its variables say.
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
constexpr bool QT_HAS_WAYLAND = true;
#else
constexpr bool QT_HAS_WAYLAND = false;
#endif
} // namespace

// The first two rows meet all the conditions; the others each break one of them, so a failure
// there points to that condition.
void CWaylandClientRaceTest::startsOnXWaylandOnlyWhereQtWouldRaceAndXWaylandIsThere_data() {
    QTest::addColumn<QString>("strQt");
    QTest::addColumn<QStringList>("environment"); // the rest of s_apszVariables unset
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("bXWayland");
    const QStringList session{"XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-1",
                              "DISPLAY=:1"};
    QTest::newRow("6.4.2, Wayland session with XWayland")
        << "6.4.2" << session << QStringList() << true;
    QTest::newRow("6.2.4, Wayland session with XWayland")
        << "6.2.4" << session << QStringList() << true;
    // With 6.4.2 above, this pins both sides of the version boundary.
    QTest::newRow("6.4.3: mended") << "6.4.3" << session << QStringList() << false;
    QTest::newRow("6.8.2: mended") << "6.8.2" << session << QStringList() << false;
    // The list is copied first, as << appends in place and session serves other rows too.
    QTest::newRow("Wayland asked for")
        << "6.4.2" << (QStringList(session) << "QT_QPA_PLATFORM=wayland") << QStringList() << false;
    QTest::newRow("a platform argument")
        << "6.4.2" << session << QStringList{"-platform", "wayland"} << false;
    QTest::newRow("a platform argument with two dashes")
        << "6.4.2" << session << QStringList{"--platform", "wayland"} << false;
    QTest::newRow("no XWayland") << "6.4.2"
                                 << QStringList{"XDG_SESSION_TYPE=wayland",
                                                "WAYLAND_DISPLAY=wayland-1"}
                                 << QStringList() << false;
    QTest::newRow("an X session") << "6.4.2"
                                  << QStringList{"XDG_SESSION_TYPE=x11",
                                                 "WAYLAND_DISPLAY=wayland-1", "DISPLAY=:1"}
                                  << QStringList() << false;
    QTest::newRow("no session type")
        << "6.4.2" << QStringList{"WAYLAND_DISPLAY=wayland-1", "DISPLAY=:1"} << QStringList()
        << false;
}

void CWaylandClientRaceTest::startsOnXWaylandOnlyWhereQtWouldRaceAndXWaylandIsThere() {
    QFETCH(QString, strQt);
    QFETCH(QStringList, environment);
    QFETCH(QStringList, arguments);
    QFETCH(bool, bXWayland);
    QList<QByteArray> saved;
    for (const char* pszVariable : s_apszVariables) {
        // qgetenv() gives a null array for an unset variable and an empty one for a variable set
        // to nothing; the restore step relies on the difference.
        saved << qgetenv(pszVariable);
        qunsetenv(pszVariable);
    }
    for (const QString& strAssignment : environment) {
        // Splits at the first equals sign, so DISPLAY=:1 gives the name DISPLAY and the value :1.
        const qsizetype nEquals = strAssignment.indexOf('=');
        qputenv(strAssignment.left(nEquals).toLocal8Bit(),
                strAssignment.mid(nEquals + 1).toLocal8Bit());
    }
    QList<QByteArray> arguments8{"tk318-config"};
    for (const QString& strArgument : arguments)
        arguments8 << strArgument.toLocal8Bit();
    std::vector<char*> argv;
    // The pointers lead into the buffers of arguments8, so this waits until the list is complete,
    // and the list must outlive the call.
    for (QByteArray& abArgument : arguments8)
        argv.push_back(abArgument.data());

    const bool bChosen = ShouldStartOnXWayland(QVersionNumber::fromString(strQt),
                                               static_cast<int>(argv.size()), argv.data());
    // Comes before the comparison, since a failing QCOMPARE returns from the function at once and
    // would leave the row's variables set.
    for (qsizetype i = 0; i < saved.size(); ++i) {
        if (saved[i].isNull())
            qunsetenv(s_apszVariables[i]);
        else
            qputenv(s_apszVariables[i], saved[i]);
    }
    QCOMPARE(bChosen, bXWayland && QT_HAS_WAYLAND);
}

UI_TEST_MAIN(CWaylandClientRaceTest)
#include "WaylandClientRaceTest.moc"
