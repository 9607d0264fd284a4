// Entry point of the model test programs: every test starts from the
// program's start values (see TestEnvironment.h).
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/TestEnvironment.h"

int main(int argc, char** argv)
{
    setenv("OST_DRIVER_PATH", OST_TEST_DRIVER_PATH, 0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new OstTestEnvironment);
    return RUN_ALL_TESTS();
}
