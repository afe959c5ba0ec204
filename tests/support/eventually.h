// Waiting in a test for what another process or thread does, bounded so that a hung program
// fails the test instead of hanging it. The bounds are patience, never a speed goal.
#ifndef TESTS_SUPPORT_EVENTUALLY_H
#define TESTS_SUPPORT_EVENTUALLY_H

#include <chrono>
#include <thread>

constexpr int kPatience = 30000; // ms: only for a hung program or server

inline void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// True once `done()` is, looking every 50 ms; false when it still is not after `milliseconds`.
template <typename Predicate>
bool eventually(Predicate done, int milliseconds = kPatience) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        sleepMs(50);
    }
}

#endif
