#pragma once
// A URL value: file URLs made from paths, and parsed addresses such as "qf:///css/markdown.css".

#include <optional>
#include <string>
#include <string_view>

namespace Platform {

class URL {
public:
    URL() = delete;

    /// A file URL for `path`. A relative path is taken relative to the current working folder.
    /// `isDirectory` adds a trailing "/" to the URL (its `path()` never has one but for "/").
    static URL fileURL(std::string_view path, bool isDirectory = false);
    /// Parses an absolute URL text ("scheme:..."); none when it has no scheme or is not a URL.
    static std::optional<URL> parse(std::string_view text);

    /// The whole URL text, percent-encoded.
    const std::string& absoluteString() const noexcept { return text_; }
    /// The scheme as written, e.g. "file" or "qf".
    const std::string& scheme() const noexcept { return scheme_; }
    bool isFileURL() const noexcept { return scheme_ == "file"; }
    /// The host part ("" when there is none).
    std::string host() const;
    /// The path, percent-decoded, without a trailing "/" unless it is the root "/".
    std::string path() const;
    /// The path as written in the URL (still percent-encoded, trailing "/" kept).
    std::string_view encodedPath() const noexcept;
    std::optional<std::string> query() const;
    std::optional<std::string> fragment() const;

    /// The last path component, decoded ("" for the root).
    std::string lastPathComponent() const;
    /// The text after the last "." of the last path component; "" when there is none, when the
    /// name begins with its only "." or ends in ".".
    std::string pathExtension() const;

    /// This URL with `component` appended to its path textually: one "/" between, the component
    /// percent-encoded as it stands (a "%" stays a literal "%", "/" inside it stays a separator,
    /// "." and ".." are not resolved).
    URL appendingPathComponent(std::string_view component) const;
    /// This URL without its last path component (a directory URL, ending in "/").
    URL deletingLastPathComponent() const;

    friend bool operator==(const URL& a, const URL& b) { return a.text_ == b.text_; }

private:
    explicit URL(std::string text);
    void split();
    std::string text_;
    std::string scheme_;
    std::size_t pathBegin_ = 0, pathEnd_ = 0; // encoded path within text_
};

/// Percent-encodes every byte of `path` that may not stand in a URL path as it is.
std::string percentEncodePath(std::string_view path);
/// Decodes "%XX" escapes; an invalid escape stays as written.
std::string percentDecode(std::string_view text);

} // namespace Platform
