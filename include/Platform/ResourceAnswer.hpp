#pragma once
// The answers of the "qf" resource handlers: a file found is sent whole with its content type,
// a missing one is a bare 404, an unreadable one fails the task with the read error.

#include "Platform/Error.hpp"
#include "Platform/URL.hpp"
#include "Platform/URLSchemeTask.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::ResourceAnswer {

/// The scheme both handlers serve.
inline constexpr const char* scheme = "qf";

/// The largest file a handler serves, as large as the largest image a page inlines. The web
/// resources are a few megabytes at most. A larger file fails its task with the read error for
/// a file too large, and is never read.
inline constexpr std::size_t fileLimit = std::size_t{16} << 20;

/// The content type for a file extension, compared after lower-casing; "application/octet-stream"
/// for anything not in the table, the empty extension included. Both handlers serve by this one
/// table. An image inlined into a page is typed by a table of its own instead
/// (`MarkdownHTMLService::imageMIMEType`: images only, "bmp" and "tiff" among them), since a
/// "data:" address and a served file follow different lists.
std::string_view contentTypeForExtension(std::string_view extension);

/// The folder of the resource bundle that holds the web resources.
inline constexpr std::string_view resourceBundleName = "Ovelline_Ovelline.bundle";
/// Where the resource tree may sit in the resource bundle inside `resourcesFolder`, in the order
/// the handlers search them: the bundle's "Resources", then its "Contents/Resources/Resources".
std::array<URL, 2> bundledResourceFolders(const URL& resourcesFolder);

/// The file for `relativePath`: "/" + the path when that exists, then the path inside
/// `documentFolder` when one is given, then inside the first of `folders` that holds it; none when
/// nothing exists. A folder counts as existing.
std::optional<URL> findFile(const std::string& relativePath, const std::optional<URL>& documentFolder,
                            const std::vector<URL>& folders);

/// The extension by which a found file's content type is chosen: the text after the last "." of
/// its last path component, so ".css" has "css"; "" when there is no ".". (`URL::pathExtension`
/// follows the platform's rule instead, under which a name's leading "." starts no extension.)
std::string fileExtension(const URL& file);

/// The path to look up for `url`: its percent-decoded path, without query or fragment, with one
/// leading "/" removed.
std::string relativePath(const URL& url);

/// 200, "HTTP/1.1", the one header "Content-Type", then `body` in one piece, then finish.
void respondWithFile(URLSchemeTask& task, const URL& requestURL, std::string_view contentType, std::string_view body);
/// 404, "HTTP/1.1", no header fields and no body, then finish.
void respondNotFound(URLSchemeTask& task, const URL& requestURL);

/// Finds the file for a relative path; none when no candidate exists.
using Resolver = std::function<std::optional<URL>(const std::string& relativePath)>;

/// Answers `task` completely: fails it with `invalidSchemeError` when its request has no URL or
/// its scheme is not exactly "qf"; otherwise resolves the relative path, tests the file found
/// once more, reads it whole (up to `fileLimit`) and answers 200, 404 or the read error. Memory
/// that cannot be had on the way fails the task with `outOfMemoryError()`.
void answer(URLSchemeTask& task, const Error& invalidSchemeError, const Resolver& resolve);

/// The content type for the found file's extension (as it stands, not lower-cased).
using ContentTypeLookup = std::function<std::string(std::string_view extension)>;
/// `answer` with the content type chosen by `contentType` instead of `contentTypeForExtension`.
void answer(URLSchemeTask& task, const Error& invalidSchemeError, const Resolver& resolve,
            const ContentTypeLookup& contentType);

} // namespace Platform::ResourceAnswer
