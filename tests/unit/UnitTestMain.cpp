#include <QCoreApplication>
#include <gtest/gtest.h>

// The device watches deliver through an event loop, so the tests get an application object.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
