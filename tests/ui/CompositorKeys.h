#pragma once

#include <functional>

#include <QProcess>
#include <QStringList>
#include <QTest>

// Keys typed through the compositor. wtype's keyboard is new to the compositor each time: it
// waits a moment before typing, while this program's events are served, so that the window
// takes that keyboard before the keys come. Given ready, the last key (Escape or
// Return) waits until ready() holds, typed by the same keyboard (read from wtype's input), for a
// keyboard that goes away closes an open list.
inline bool TypeKeys(const QStringList& keys, const std::function<bool()>& ready = {}) {
    QStringList arguments{"-s", "300"};
    for (const QString& strKey : ready ? keys.mid(0, keys.size() - 1) : keys)
        arguments << "-k" << strKey;
    if (ready)
        arguments << "-";
    QProcess wtype;
    wtype.start(QStringLiteral("wtype"), arguments);
    if (!wtype.waitForStarted())
        return false;
    if (ready) {
        if (!ready())
            return false;
        wtype.write(keys.back() == QLatin1String("Escape") ? "\x1b" : "\r");
        wtype.closeWriteChannel();
    }
    return QTest::qWaitFor([&wtype] { return wtype.state() == QProcess::NotRunning; }, 10000) &&
           wtype.exitStatus() == QProcess::NormalExit && wtype.exitCode() == 0;
}
