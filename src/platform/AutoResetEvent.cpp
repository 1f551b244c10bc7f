/*
 * A flag under a mutex: Set raises it and wakes one waiter, and Wait sleeps until the flag is up,
 * then lowers it.
 */
#include "AutoResetEvent.h"

void AutoResetEvent::Set() {
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    m_signalled.notify_one();
}

void AutoResetEvent::Wait() {
    std::unique_lock lock(m_mutex);
    m_signalled.wait(lock, [this] { return m_set; });
    m_set = false;
}

void AutoResetEvent::Reset() {
    std::lock_guard lock(m_mutex);
    m_set = false;
}
