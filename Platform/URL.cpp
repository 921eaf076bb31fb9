/*
 * Holds a URL as its full text plus path offsets found once by split, so that each accessor slices
 * the stored text and percent-decodes it on demand. parse checks the scheme and refuses raw
 * characters. fileURL, appendingPathComponent and deletingLastPathComponent each build new text
 * and construct a new URL, which splits it again.
 */
#include "Platform/URL.hpp"

#include "Platform/Text.hpp"

#include <cctype>
#include <unistd.h>

namespace Platform {

namespace {

// Alphanumerics plus the unreserved and sub-delimiter marks, ':', '@' and '/' stay literal in a
// path; every other byte is escaped.
bool allowedInPath(unsigned char c) {
    if (std::isalnum(c)) return true;
    switch (c) {
    case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'': case '(':
    case ')': case '*': case '+': case ',': case ';': case '=': case ':': case '@': case '/':
        return true;
    default:
        return false;
    }
}

// Any getcwd failure, not only a short buffer, doubles the buffer from 4096; once it has grown
// past 1 MiB the result is "/".
std::string currentFolder() {
    std::string buf(4096, '\0');
    while (!::getcwd(buf.data(), buf.size())) {
        if (buf.size() > (1u << 20)) return "/";
        buf.resize(buf.size() * 2);
    }
    // Cuts the buffer back to the text before getcwd's terminating NUL.
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return buf;
}

} // namespace

// Works byte by byte, so a UTF-8 character becomes one escape per byte: a space gives "%20", and
// "é" (C3 A9) gives "%C3%A9", in upper-case hex.
std::string percentEncodePath(std::string_view path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        if (allowedInPath(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' needs two characters after it; a short or non-hex escape such as "%G1" is copied
        // as is. "%2F" decodes to 2*16+15 = 47, a '/'.
        if (text[i] == '%' && i + 2 < text.size()) {
            int h = Text::hexDigitValue(text[i + 1]), l = Text::hexDigitValue(text[i + 2]);
            if (h >= 0 && l >= 0) {
                out += static_cast<char>(h * 16 + l);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

URL::URL(std::string text) : text_(std::move(text)) { split(); }

void URL::split() {
    // scheme ":" [ "//" authority ] path [ "?" query ] [ "#" fragment ]
    std::size_t colon = text_.find(':');
    scheme_ = text_.substr(0, colon);
    std::size_t p = colon + 1;
    if (text_.compare(p, 2, "//") == 0) {
        p += 2;
        while (p < text_.size() && text_[p] != '/' && text_[p] != '?' && text_[p] != '#') ++p;
    }
    pathBegin_ = p;
    while (p < text_.size() && text_[p] != '?' && text_[p] != '#') ++p;
    pathEnd_ = p;
}

URL URL::fileURL(std::string_view path, bool isDirectory) {
    std::string absolute;
    if (path.empty() || path.front() != '/') {
        absolute = currentFolder();
        if (absolute.back() != '/') absolute += '/';
    }
    absolute.append(path);
    if (isDirectory && absolute.back() != '/') absolute += '/';
    return URL("file://" + percentEncodePath(absolute));
}

// The scheme must start with a letter and hold only letters, digits, '+', '-' or '.'; ":x" and "a
// b:c" give nullopt.
std::optional<URL> URL::parse(std::string_view text) {
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
    for (std::size_t i = 1; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7F) return std::nullopt; // a URL text is already encoded
    return URL(std::string(text));
}

std::string URL::host() const {
    std::size_t start = scheme_.size() + 1;
    if (text_.compare(start, 2, "//") != 0) return "";
    return percentDecode(std::string_view(text_).substr(start + 2, pathBegin_ - start - 2));
}

std::string_view URL::encodedPath() const noexcept {
    return std::string_view(text_).substr(pathBegin_, pathEnd_ - pathBegin_);
}

// Trailing slashes go, except for a lone "/": "/a/b/" gives "/a/b".
std::string URL::path() const {
    std::string p = percentDecode(encodedPath());
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// A bare "?" gives an empty query, while no '?' at all gives nullopt.
std::optional<std::string> URL::query() const {
    if (pathEnd_ >= text_.size() || text_[pathEnd_] != '?') return std::nullopt;
    std::size_t hash = text_.find('#', pathEnd_);
    return text_.substr(pathEnd_ + 1, hash == std::string::npos ? std::string::npos : hash - pathEnd_ - 1);
}

// The path holds no '#', so the first one after it starts the fragment, whether or not a query
// comes between.
std::optional<std::string> URL::fragment() const {
    std::size_t hash = text_.find('#', pathEnd_);
    if (hash == std::string::npos) return std::nullopt;
    return text_.substr(hash + 1);
}

// "/a/b.txt" gives "b.txt"; an empty path gives "".
std::string URL::lastPathComponent() const {
    std::string p = path();
    if (p == "/") return "/";
    std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// A name that starts or ends with its last dot has no extension: ".profile" and "a." give "", and
// "a.tar.gz" gives "gz".
std::string URL::pathExtension() const {
    std::string name = lastPathComponent();
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return "";
    return name.substr(dot + 1);
}

URL URL::appendingPathComponent(std::string_view component) const {
    std::string base = text_.substr(0, pathEnd_);
    if (base.size() == pathBegin_ || base.back() != '/') base += '/';
    std::string_view c = component;
    while (!c.empty() && c.front() == '/') c.remove_prefix(1); // one separator between the two
    return URL(base + percentEncodePath(c) + text_.substr(pathEnd_));
}

URL URL::deletingLastPathComponent() const {
    std::string p(encodedPath());
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    std::size_t slash = p.rfind('/');
    p = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    if (p.empty()) p = "/";
    return URL(text_.substr(0, pathBegin_) + p);
}

} // namespace Platform
