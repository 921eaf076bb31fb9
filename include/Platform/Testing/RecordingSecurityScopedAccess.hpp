#pragma once
// Security-scoped access that records every start and stop, for tests.

#include "Platform/SecurityScope.hpp"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Platform::Testing {

class RecordingSecurityScopedAccess final : public SecurityScopedAccess {
public:
    /// `grants` decides whether an access starts; by default every one does.
    explicit RecordingSecurityScopedAccess(std::function<bool(const URL&)> grants = [](const URL&) { return true; })
        : grants_(std::move(grants)) {}

    bool startAccessing(const URL& url) override {
        const bool started = grants_(url);
        std::lock_guard lock(mutex_);
        events_.push_back((started ? "start " : "start(refused) ") + url.path());
        return started;
    }
    void stopAccessing(const URL& url) override {
        std::lock_guard lock(mutex_);
        events_.push_back("stop " + url.path());
    }

    /// "start PATH", "start(refused) PATH" and "stop PATH", in order.
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    std::function<bool(const URL&)> grants_;
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

} // namespace Platform::Testing
