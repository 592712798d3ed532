#include "SingleAppInstance.h"
#include "TestEnvironment.h"

#include <gmock/gmock.h>

// The cases run inside the program's application object (offscreen), so that
// its quit flag and translations are the program's own. The environment
// (private folders, offscreen platform) is set before it is created.
int main(int argc, char** argv)
{
    ParceloraTest::TestEnvironment::setUp();
    ::testing::InitGoogleMock(&argc, argv);
    int rc;
    {
        SingleAppInstance app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    ParceloraTest::TestEnvironment::tearDown();
    return rc;
}
