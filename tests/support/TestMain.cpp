/*
 * Wraps the whole test run in the private environment and returns the run's result.
 */
#include "TestEnvironment.h"

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    ParceloraTest::TestEnvironment::setUp();
    ::testing::InitGoogleMock(&argc, argv);
    int rc = RUN_ALL_TESTS();
    ParceloraTest::TestEnvironment::tearDown();
    return rc;
}
