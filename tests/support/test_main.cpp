// Runs every suite inside an application object on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/app_host.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    PlatformHost host(argc, argv);
    return RUN_ALL_TESTS();
}
