/*
 * Keeps a process-wide map from database file to the time of its last failed search-table build,
 * with each access under one mutex.
 */
#include "FailedBuilds.h"

FailedBuilds& FailedBuilds::Instance() {
    static FailedBuilds failures;
    return failures;
}

bool FailedBuilds::Recent(const std::string& file) {
    const std::lock_guard lock(m_mutex);
    const auto failed = m_failed.find(file);
    // Times come from a steady clock, so wall-clock changes neither shorten nor extend the wait.
    return failed != m_failed.end() && Clock::now() - failed->second < m_retryInterval;
}

void FailedBuilds::Record(const std::string& file, bool built) {
    // A success forgets the file; a failure restarts its wait from now.
    const std::lock_guard lock(m_mutex);
    if (built)
        m_failed.erase(file);
    else
        m_failed[file] = Clock::now();
}

void FailedBuilds::SetRetryInterval(std::chrono::milliseconds interval) {
    const std::lock_guard lock(m_mutex);
    m_retryInterval = interval;
}
