#pragma once
// A main queue with a virtual clock for unit tests: nothing runs until the test says so, and
// delays pass when the test advances the clock, so no test sleeps.

#include "Platform/MainQueue.hpp"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Platform::Testing {

class ManualMainQueue final : public MainQueue {
public:
    using Duration = std::chrono::nanoseconds;

    /// Any thread.
    void async(WorkItem work) override { add(Duration::zero(), std::move(work)); }
    void asyncAfter(Duration delay, WorkItem work) override { add(delay < Duration::zero() ? Duration::zero() : delay, std::move(work)); }

    /// Time passed on the virtual clock.
    Duration now() const {
        std::lock_guard lock(mutex_);
        return now_;
    }
    /// Items not yet run (due or not).
    std::size_t pendingCount() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

    /// Runs every item that is due now, including those that they submit for now, in order of
    /// due time and then of submission. Returns how many ran.
    std::size_t runUntilIdle() { return runDue(); }

    /// Moves the clock forward by `delay`, running each item when its time comes (the clock stands
    /// at the item's due time while it runs). Returns how many ran.
    std::size_t advance(Duration delay) {
        Duration target;
        {
            std::lock_guard lock(mutex_);
            target = now_ + delay;
        }
        std::size_t ran = 0;
        for (;;) {
            ran += runDue();
            std::lock_guard lock(mutex_);
            const Item* next = earliest();
            if (!next || next->due > target) {
                now_ = target;
                return ran;
            }
            now_ = next->due;
        }
    }

private:
    struct Item {
        Duration due;
        std::uint64_t order;
        WorkItem work;
    };

    void add(Duration delay, WorkItem work) {
        std::lock_guard lock(mutex_);
        items_.push_back(Item{now_ + delay, nextOrder_++, std::move(work)});
    }

    const Item* earliest() const {
        const Item* best = nullptr;
        for (const Item& item : items_)
            if (!best || item.due < best->due || (item.due == best->due && item.order < best->order)) best = &item;
        return best;
    }

    std::size_t runDue() {
        std::size_t ran = 0;
        for (;;) {
            WorkItem work;
            {
                std::lock_guard lock(mutex_);
                const Item* next = earliest();
                if (!next || next->due > now_) return ran;
                auto it = items_.begin() + (next - items_.data());
                work = std::move(it->work);
                items_.erase(it);
            }
            work(); // outside the lock: items may submit more
            ++ran;
        }
    }

    mutable std::mutex mutex_;
    std::vector<Item> items_;
    Duration now_{0};
    std::uint64_t nextOrder_ = 0;
};

} // namespace Platform::Testing
