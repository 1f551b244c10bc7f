#pragma once

#include <condition_variable>
#include <mutex>

// An event that lets one waiter through per Set, then closes again.
class AutoResetEvent {
public:
    void Set();
    // Closes the event again, dropping a Set nobody waited for.
    void Reset();
    void Wait();

private:
    std::mutex m_mutex;
    std::condition_variable m_signalled;
    bool m_set = false;
};
