// Entry point of the widget test programs: an offscreen QApplication lives
// for the whole run.
#include <QApplication>
#include <gtest/gtest.h>

#include "common/TestEnvironment.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new OstTestEnvironment);
    return RUN_ALL_TESTS();
}
