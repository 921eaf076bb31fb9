#pragma once
// Memory that runs out on the spot: from a chosen allocation on, every operator new of the thread
// fails, as when memory is exhausted. The programs that link it have operator new replaced.

#include <cstddef>

namespace TestSupport {

/// While one lives, the first allocation of at least `size` bytes on this thread fails, and so
/// does every allocation after it on this thread, until `giveBack()` or the end of the scope.
class MemoryRunsOut {
public:
    explicit MemoryRunsOut(std::size_t size) noexcept;
    ~MemoryRunsOut();
    MemoryRunsOut(const MemoryRunsOut&) = delete;
    MemoryRunsOut& operator=(const MemoryRunsOut&) = delete;

    /// Ends the shortage (a code under test calls it before it allocates again); true when an
    /// allocation had failed.
    static bool giveBack() noexcept;
};

} // namespace TestSupport
