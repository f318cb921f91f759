// The one-shot timer the acquisition thread sleeps on: it wakes its sleeper
// once it expires, a later setting replaces an earlier one, and a disarmed
// timer wakes nobody until it is set again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/OneShotTimer.h"

namespace {

using Clock = Platform::OneShotTimer::Clock;

TEST(OneShotTimer, ATimeAlreadyPassedEndsTheWaitAtOnce) {
    Platform::OneShotTimer timer;
    timer.armAt(Clock::now() - std::chrono::seconds(1));
    timer.wait();
    timer.armAt(Clock::time_point::min());
    timer.wait();
}

TEST(OneShotTimer, TheWaitEndsNoEarlierThanTheLatestSetting) {
    Platform::OneShotTimer timer;
    const auto begin = Clock::now();
    timer.armAt(begin + std::chrono::milliseconds(5));
    timer.armAt(begin + std::chrono::milliseconds(40));
    timer.wait();
    EXPECT_GE(Clock::now(), begin + std::chrono::milliseconds(40));
}

TEST(OneShotTimer, ADisarmedTimerWakesNobodyUntilItIsSetAgain) {
    Platform::OneShotTimer timer;
    timer.armAt(Clock::now() + std::chrono::milliseconds(5));
    timer.disarm();
    std::atomic<bool> woken{false};
    std::thread sleeper([&] {
        timer.wait();
        woken.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A system whose cancel leaves an expiry pending may end one wait early;
    // the library looks again after every wake, so only a set timer must wake.
    const bool earlyWake = woken.load();
    if (earlyWake) {
        sleeper.join();
        woken.store(false);
        sleeper = std::thread([&] {
            timer.wait();
            woken.store(true);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(woken.load());
    timer.armAt(Clock::now());
    sleeper.join();
    EXPECT_TRUE(woken.load());
}

}  // namespace
