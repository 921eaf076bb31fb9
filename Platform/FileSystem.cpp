#include "Platform/FileSystem.hpp"

#include "Platform/Text.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

std::string Error::localizedDescription() const {
    auto it = userInfo.find(localizedDescriptionKey);
    if (it != userInfo.end()) return it->second;
    return "The operation couldn\u2019t be completed. (" + domain + " error " + std::to_string(code) + ".)";
}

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
    }
    e.userInfo[localizedDescriptionKey] = message;
    e.userInfo[filePathErrorKey] = std::string(path);
    return e;
}

} // namespace

bool fileExists(std::string_view path, bool* isDirectory) {
    // A path with a NUL in it names no file; passed on, the system would see a shorter path.
    if (path.find('\0') != std::string_view::npos) return false;
    struct stat st{};
    if (::stat(std::string(path).c_str(), &st) != 0) return false;
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

Result<std::string> readFile(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return readError(path, ENOENT);
    const std::string p(path);
    // Non-blocking, so that opening a FIFO does not wait for a writer; only regular files are
    // read: a device such as /dev/zero would never end, a FIFO could block forever.
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return readError(path, errno);
    struct stat st{};
    const bool statFailed = ::fstat(fd, &st) != 0;
    if (statFailed || !S_ISREG(st.st_mode)) {
        int err = statFailed ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return readError(path, err);
    }
    std::string data;
    if (st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return readError(path, err);
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

Result<std::string> readUTF8File(std::string_view path) {
    auto bytes = readFile(path);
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
