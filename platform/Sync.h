// The locks and condition variables of the library's own code. Everything
// above platform/ names these instead of the standard types, so that each
// operating system can give them its own implementation: a host that loads
// and unloads the library again and again must get back whatever they took.
// They meet the standard requirements (Lockable, SharedLockable, and a
// condition variable for std::unique_lock<Mutex>), so std::lock_guard,
// std::unique_lock and std::shared_lock work with them.
#pragma once

#include <condition_variable>
#include <mutex>
#include <shared_mutex>

namespace Platform {

using Mutex = std::mutex;
using ConditionVariable = std::condition_variable;
using SharedMutex = std::shared_mutex;

}  // namespace Platform
