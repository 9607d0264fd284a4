// Entry point of the widget test programs: an offscreen QApplication lives
// for the whole run.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/TestEnvironment.h"
#include "platform/qt/PaintThreads.h"

int main(int argc, char** argv)
{
    setenv("OST_DRIVER_PATH", OST_TEST_DRIVER_PATH, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    StartPaintThreads();  // as the program does
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new OstTestEnvironment);
    return RUN_ALL_TESTS();
}
