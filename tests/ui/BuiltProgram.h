#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Starts a program of this build. Built for another processor, it runs through the build's
// emulator (TK318_EMULATOR: CMAKE_CROSSCOMPILING_EMULATOR, words apart by spaces; empty in a
// native build), as CTest runs the tests themselves.
inline void StartBuiltProgram(QProcess& process, const QString& strProgram,
                              const QStringList& arguments) {
    QStringList command =
        QString::fromUtf8(TK318_EMULATOR).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    command << strProgram << arguments;
    const QString strFirst = command.takeFirst();
    process.start(strFirst, command);
}
