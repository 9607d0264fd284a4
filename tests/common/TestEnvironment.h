// Test-wide set-up: before every test the process-wide values go back to
// their start values and the seams to their quiet defaults.
#pragma once

#include <gtest/gtest.h>

class OstTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
};
