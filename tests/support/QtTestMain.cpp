#include "TestEnvironment.h"

#include <QApplication>

#include <gmock/gmock.h>

// Widgets need an application object; the environment (offscreen platform,
// private folders) is set before it is created.
int main(int argc, char** argv)
{
    ParceloraTest::TestEnvironment::setUp();
    ::testing::InitGoogleMock(&argc, argv);
    int rc;
    {
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    ParceloraTest::TestEnvironment::tearDown();
    return rc;
}
