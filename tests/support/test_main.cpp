// Runs every suite inside an application object on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/app_host.h"
#include "support/files.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The editor's journals go to a folder of the run's own, never to the user's.
    TempDir state("oxe-state");
    setenv("XDG_STATE_HOME", state.path.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    PlatformHost host(argc, argv);
    return RUN_ALL_TESTS();
}
