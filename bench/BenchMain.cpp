// The benchmark of tk318-config and tk318ctl: every figure beside what it is measured against,
// printed as a Markdown table (scripts/bench.sh builds and runs it).
#include <cstdio>

#include <QApplication>
#include <QStandardPaths>

#include "bench/DialogBench.h"
#include "bench/ProcessBench.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const CBenchPrograms programs{
        TK318_CONFIG_EXECUTABLE,
        TK318_FLOOR_DIALOG_EXECUTABLE,
        TK318_PLAIN_DIALOG_EXECUTABLE,
        TK318_START_PROBE_LIBRARY,
        TK318_EXIT_PROBE_LIBRARY,
        TK318_CTL_EXECUTABLE,
        QStandardPaths::findExecutable(QStringLiteral("valgrind")).toStdString()};
    CBenchTable table;
    BenchStartup(programs, 15, table);
    BenchStartInstructions(programs, 3, table);
    BenchSetSequence(20, table);
    BenchReaderThread(table);
    BenchStopLatency(10, table);
    BenchCtlSet(programs, 15, table);

    std::printf("Qt platform: %s\n\n", qPrintable(QGuiApplication::platformName()));
    table.Print(stdout);
    return 0;
}
