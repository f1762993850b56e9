// GoogleTest main for the GUI tests: one QApplication for the whole run.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/qt/qt_platform.h"

int main(int argc, char** argv) {
    // Test discovery runs this program too, outside ctest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    daduzo::InstallPortugueseQtTexts();  // as the program does
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
