/*
 * Checks that AppDelays::scaled and scaledMsecs divide each named wait by the process-wide
 * divisor, that a tiny result such as 3000 ms / 1000000 is raised to 1 ms, and that setDivisor
 * turns 0 or negative values into 1.
 */
#include "AppDelays.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(AppDelays, TheDivisorShortensEveryDelayButNeverToNothing)
{
    const int saved = AppDelays::divisor();
    AppDelays::setDivisor(1);
    EXPECT_EQ(AppDelays::scaled(AppDelays::IpcConnectWait), 3000ms);
    EXPECT_EQ(AppDelays::scaledMsecs(AppDelays::IpcReadWait), 1000);

    AppDelays::setDivisor(10);
    EXPECT_EQ(AppDelays::divisor(), 10);
    EXPECT_EQ(AppDelays::scaled(AppDelays::IpcWriteWait), 300ms);
    EXPECT_EQ(AppDelays::scaledMsecs(AppDelays::IpcReadWait), 100);

    AppDelays::setDivisor(1000000);
    EXPECT_EQ(AppDelays::scaled(AppDelays::IpcConnectWait), 1ms);

    AppDelays::setDivisor(0);
    EXPECT_EQ(AppDelays::divisor(), 1);
    AppDelays::setDivisor(-3);
    EXPECT_EQ(AppDelays::divisor(), 1);
    // The divisor is process-wide, so the saved value is put back for whatever runs next.
    AppDelays::setDivisor(saved);
}
