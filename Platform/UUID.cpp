#include "Platform/UUID.hpp"

#include <pthread.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace Platform {

namespace {

// Random bytes are drawn from the kernel in blocks, so that making many identifiers in a row
// (one per heading of a large outline) costs one system call per few hundred of them.
struct RandomPool {
    std::array<std::uint8_t, 4096> buffer{};
    std::size_t used = buffer.size();

    void refill() {
        std::size_t filled = 0;
        while (filled < buffer.size()) {
            const ssize_t n = getrandom(buffer.data() + filled, buffer.size() - filled, 0);
            if (n > 0) {
                filled += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EINTR) {
                // No kernel source (very old kernels, seccomp): fall back to the library's.
                std::random_device device;
                for (; filled < buffer.size(); ++filled) buffer[filled] = static_cast<std::uint8_t>(device());
            }
        }
        used = 0;
    }

    void take(std::uint8_t* out, std::size_t count) {
        if (buffer.size() - used < count) refill();
        std::memcpy(out, buffer.data() + used, count);
        // Bytes handed out are not kept around.
        std::memset(buffer.data() + used, 0, count);
        used += count;
    }
};

thread_local RandomPool pool;

// A forked child must not repeat its parent's identifiers: it starts with an empty pool.
void discardPoolInChild() { pool.used = pool.buffer.size(); }
const bool forkHandlerInstalled = pthread_atfork(nullptr, nullptr, discardPoolInChild) == 0;

} // namespace

UUID::UUID() : bytes_{} {
    (void)forkHandlerInstalled;
    pool.take(bytes_.data(), bytes_.size());
    bytes_[6] = static_cast<std::uint8_t>((bytes_[6] & 0x0F) | 0x40); // version 4
    bytes_[8] = static_cast<std::uint8_t>((bytes_[8] & 0x3F) | 0x80); // RFC 4122 variant
}

std::string UUID::uuidString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[bytes_[i] >> 4];
        out += digits[bytes_[i] & 0x0F];
    }
    return out;
}

} // namespace Platform
