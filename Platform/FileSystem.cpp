#include "Platform/FileSystem.hpp"

#include "Platform/Text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <utility>

namespace Platform {

std::string Error::localizedDescription() const {
    auto it = userInfo.find(localizedDescriptionKey);
    if (it != userInfo.end()) return it->second;
    return "The operation couldn\u2019t be completed. (" + domain + " error " + std::to_string(code) + ".)";
}

const Error& outOfMemoryError() noexcept {
    static const Error error{posixErrorDomain, ENOMEM,
                             {{localizedDescriptionKey, "The operation couldn\u2019t be completed. Cannot allocate memory."}}};
    return error;
}

// Handing a prepared copy on is a move, which must need no memory.
static_assert(std::is_nothrow_move_constructible_v<Error>);

namespace {

// Made while the program starts, so that no report of memory that ran out is the one to make it.
[[maybe_unused]] const Error& preparedOutOfMemoryError = outOfMemoryError();

} // namespace

namespace FileSystem {

namespace {

std::string displayName(std::string_view path) {
    std::string_view p = path;
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    std::size_t slash = p.rfind('/');
    return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

Error readError(std::string_view path, int err) {
    const std::string name = "\u201C" + displayName(path) + "\u201D";
    Error e{cocoaErrorDomain, fileReadUnknownError, {}};
    std::string message = "The file " + name + " couldn\u2019t be opened.";
    if (err == ENOENT || err == ENOTDIR) {
        e.code = fileReadNoSuchFileError;
        message = "The file " + name + " couldn\u2019t be opened because there is no such file.";
    } else if (err == EACCES || err == EPERM) {
        e.code = fileReadNoPermissionError;
        message = "The file " + name + " couldn\u2019t be opened because you don\u2019t have permission to view it.";
    } else if (err == EFBIG) {
        e.code = fileReadTooLargeError;
        message = "The file " + name + " couldn\u2019t be opened because it is too large.";
    }
    e.userInfo[localizedDescriptionKey] = message;
    e.userInfo[filePathErrorKey] = std::string(path);
    return e;
}

/// Closes a descriptor when the read ends, whichever way.
class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

} // namespace

bool fileExists(std::string_view path, bool* isDirectory) {
    // A path with a NUL in it names no file; passed on, the system would see a shorter path.
    if (path.find('\0') != std::string_view::npos) return false;
    struct stat st{};
    if (::stat(std::string(path).c_str(), &st) != 0) return false;
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

Result<std::string> readFile(std::string_view path, std::size_t limit) {
    if (path.find('\0') != std::string_view::npos) return readError(path, ENOENT);
    // Copied before anything that may fail, so that reporting memory that ran out needs none.
    Error outOfMemory = outOfMemoryError();
    try {
        const std::string p(path);
        // Only regular files are read, and anything else is never even opened: opening a FIFO
        // lets a writer waiting on it go on, opening a device can act on it (a tape rewinds, a
        // terminal may become the controlling one), and /dev/zero would never end. The path is
        // resolved once, following links, to a descriptor that only names what it found (O_PATH
        // opens nothing); what it names is looked at, and only a regular file is then opened,
        // through that descriptor, so that a name swapped for something else meanwhile changes
        // nothing.
        const Descriptor found(::open(p.c_str(), O_PATH | O_CLOEXEC));
        if (found.get() < 0) return readError(path, errno);
        struct stat named{};
        if (::fstat(found.get(), &named) != 0) return readError(path, errno);
        if (!S_ISREG(named.st_mode)) return readError(path, S_ISDIR(named.st_mode) ? EISDIR : EINVAL);
        const std::string self = "/proc/self/fd/" + std::to_string(found.get());
        const Descriptor fd(::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (fd.get() < 0) return readError(path, errno);
        struct stat st{};
        if (::fstat(fd.get(), &st) != 0) return readError(path, errno);
        if (!S_ISREG(st.st_mode) || st.st_dev != named.st_dev || st.st_ino != named.st_ino) return readError(path, EINVAL);
        // The reported size only decides what to make room for, never more than the limit: a
        // sparse file may claim a terabyte, a file in /proc claims nothing and holds text.
        const auto reported = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
        if (reported > limit) return readError(path, EFBIG);
        std::string data;
        data.reserve(static_cast<std::size_t>(reported));
        char piece[1 << 16];
        while (true) {
            // One byte past the limit tells a file that has grown beyond it.
            const std::size_t left = limit - data.size();
            const std::size_t room = left < sizeof piece ? left + 1 : sizeof piece;
            const ssize_t n = ::read(fd.get(), piece, room);
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno == ENOMEM ? Result<std::string>(std::move(outOfMemory)) : readError(path, errno);
            }
            if (n == 0) break;
            if (static_cast<std::size_t>(n) > limit - data.size()) return readError(path, EFBIG);
            data.append(piece, static_cast<std::size_t>(n));
        }
        return data;
    } catch (const std::bad_alloc&) {
        return std::move(outOfMemory);
    }
}

Result<std::string> readUTF8File(std::string_view path, std::size_t limit) {
    auto bytes = readFile(path, limit);
    if (!bytes) return bytes;
    if (!Text::isValidUTF8(*bytes)) {
        Error e{cocoaErrorDomain, fileReadInapplicableStringEncodingError, {}};
        e.userInfo[localizedDescriptionKey] = "The file \u201C" + displayName(path) +
                                              "\u201D couldn\u2019t be opened using text encoding Unicode (UTF-8).";
        e.userInfo[filePathErrorKey] = std::string(path);
        return e;
    }
    return bytes;
}

} // namespace FileSystem
} // namespace Platform
