#pragma once

#include <QApplication>
#include <QTest>

// A Qt Test main that needs no display: unless told otherwise, widgets are drawn offscreen.
#define UI_TEST_MAIN(TestClass)                                                                    \
    int main(int argc, char** argv) {                                                              \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                        \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        QApplication application(argc, argv);                                                      \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
