// Entry point of the model test programs: every test starts from the
// program's start values (see TestEnvironment.h).
#include <gtest/gtest.h>

#include "common/TestEnvironment.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new OstTestEnvironment);
    return RUN_ALL_TESTS();
}
