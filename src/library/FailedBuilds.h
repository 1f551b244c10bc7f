#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

// When each database file's last search table build failed, so the next
// ones keep away for a while. Every search opens its own connection: this
// outlives them, one for the process, safe from any thread.
class FailedBuilds {
public:
    static constexpr std::chrono::milliseconds kDefaultRetryInterval = std::chrono::minutes(1);

    static FailedBuilds& Instance();

    // A build of file failed less than the retry interval ago.
    bool Recent(const std::string& file);
    void Record(const std::string& file, bool built);
    void SetRetryInterval(std::chrono::milliseconds interval);

private:
    using Clock = std::chrono::steady_clock;

    std::mutex m_mutex;
    std::map<std::string, Clock::time_point> m_failed;
    std::chrono::milliseconds m_retryInterval = kDefaultRetryInterval;
};
