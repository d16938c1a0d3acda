#include "platform/PlatformInfo.h"

#include <gtest/gtest.h>

TEST(PlatformInfo, KernelDescriptionNamesTheSystem)
{
    EXPECT_EQ(Platform::kernelDescription().rfind("Linux ", 0), 0u);
}
