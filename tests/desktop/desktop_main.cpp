// GoogleTest main for the desktop tests: each test process gets its own
// session bus and X server, then one QApplication on them.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "desktop_session.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery only lists the tests.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    daduzo::testing::DesktopSession session;
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
