#pragma once
// GoogleTest's Notification wants std::mutex and std::condition_variable, which GCC 12's win32 thread model
// lacks. This header, forced into GoogleTest's own build and into every test file that includes it, supplies
// the little it uses on Win32 locks.
// The tests themselves are single-threaded.
#include <windows.h>

#include <condition_variable>
#include <mutex>

namespace std { // NOLINT(cert-dcl58-cpp): fills a gap of this one standard library, nothing else

class mutex {
public:
    mutex() = default;
    mutex(const mutex&) = delete;
    mutex& operator=(const mutex&) = delete;
    void lock() { ::AcquireSRWLockExclusive(&m_lock); }
    bool try_lock() { return ::TryAcquireSRWLockExclusive(&m_lock) != 0; }
    void unlock() { ::ReleaseSRWLockExclusive(&m_lock); }
    PSRWLOCK native_handle() { return &m_lock; }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};

class condition_variable {
public:
    condition_variable() = default;
    condition_variable(const condition_variable&) = delete;
    condition_variable& operator=(const condition_variable&) = delete;
    void notify_one() { ::WakeConditionVariable(&m_condition); }
    void notify_all() { ::WakeAllConditionVariable(&m_condition); }
    template <typename Predicate> void wait(unique_lock<mutex>& lock, Predicate ready) {
        while (!ready()) ::SleepConditionVariableSRW(&m_condition, lock.mutex()->native_handle(), INFINITE, 0);
    }

private:
    CONDITION_VARIABLE m_condition = CONDITION_VARIABLE_INIT;
};

} // namespace std
