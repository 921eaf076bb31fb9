#include "Support/MemoryRunsOut.hpp"

#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <utility>

namespace {

// Zero: no shortage is set up.
thread_local std::size_t failingSize = 0;
thread_local bool exhausted = false;

using Allocator = void* (*)(std::size_t);

// The operator new this replacement stands in front of (the sanitizer's, or the standard
// library's), so that each block is still made, and later freed, by the runtime's own pair.
Allocator runtimeAllocator() {
    static const Allocator next = reinterpret_cast<Allocator>(::dlsym(RTLD_NEXT, "_Znwm"));
    if (!next) std::abort();
    return next;
}

} // namespace

void* operator new(std::size_t size) {
    if (failingSize != 0 && (exhausted || size >= failingSize)) {
        exhausted = true;
        throw std::bad_alloc();
    }
    return runtimeAllocator()(size);
}

namespace TestSupport {

MemoryRunsOut::MemoryRunsOut(std::size_t size) noexcept {
    failingSize = size == 0 ? 1 : size;
    exhausted = false;
}

MemoryRunsOut::~MemoryRunsOut() { giveBack(); }

bool MemoryRunsOut::giveBack() noexcept {
    failingSize = 0;
    return std::exchange(exhausted, false);
}

} // namespace TestSupport
