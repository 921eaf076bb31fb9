/*
 * Answers requests of the resource URL scheme with files from disk. answer checks the scheme,
 * strips the URL path to a relative path, and lets the caller's Resolver find a file. findFile is
 * one such search: the filesystem root, then the document folder, then the given folders. The file
 * is read within fileLimit. The reply is a 200 response whose content type comes from the file's
 * extension, or a 404, or a failure carrying an error.
 */
#include "Platform/ResourceAnswer.hpp"

#include "Platform/FileSystem.hpp"
#include "Platform/Text.hpp"

#include <array>
#include <new>
#include <utility>

namespace Platform::ResourceAnswer {

std::string_view contentTypeForExtension(std::string_view extension) {
    // Lower-casing ASCII is enough: no name in the table matches a non-ASCII lower-case form.
    const std::string lower = Text::asciiLowercased(extension);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> table{{
        {"css", "text/css"},
        {"js", "application/javascript"},
        {"html", "text/html"},
        {"htm", "text/html"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"svg", "image/svg+xml"},
        {"webp", "image/webp"},
        {"ico", "image/x-icon"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"json", "application/json"},
    }};
    for (const auto& [ext, type] : table)
        if (lower == ext) return type;
    return "application/octet-stream";
}

std::array<URL, 2> bundledResourceFolders(const URL& resourcesFolder) {
    const URL bundle = resourcesFolder.appendingPathComponent(resourceBundleName);
    // The two candidate folders inside the resource bundle, returned in this order.
    return {bundle.appendingPathComponent("Resources"), bundle.appendingPathComponent("Contents/Resources/Resources")};
}

std::optional<URL> findFile(const std::string& relativePath, const std::optional<URL>& documentFolder,
                            const std::vector<URL>& folders) {
    // The first existing candidate wins. The path is tried from the filesystem root first, so
    // "img/a.png" is checked as /img/a.png before the document folder and then each folder in the
    // order given.
    auto exists = [](const URL& url) { return FileSystem::fileExists(url.path()); };
    URL absolute = URL::fileURL("/" + relativePath);
    if (exists(absolute)) return absolute;
    if (documentFolder) {
        URL inDocumentFolder = documentFolder->appendingPathComponent(relativePath);
        if (exists(inDocumentFolder)) return inDocumentFolder;
    }
    for (const URL& folder : folders) {
        URL candidate = folder.appendingPathComponent(relativePath);
        if (exists(candidate)) return candidate;
    }
    return std::nullopt;
}

std::string fileExtension(const URL& file) {
    const std::string name = file.lastPathComponent();
    // Only the last path component counts: "archive.tar.gz" gives "gz", while "README" and "name."
    // both give an empty extension.
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string relativePath(const URL& url) {
    std::string path = url.path();
    // Only one leading slash is dropped: "/css/site.css" becomes "css/site.css".
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    return path;
}

void respondWithFile(URLSchemeTask& task, const URL& requestURL, std::string_view contentType, std::string_view body) {
    // The headers go first, then the whole body in one piece, and only then is the task finished.
    task.didReceiveResponse(HTTPURLResponse(requestURL, 200, "HTTP/1.1",
                                            HTTPURLResponse::HeaderFields{{"Content-Type", std::string(contentType)}}));
    task.didReceiveData(body);
    task.didFinish();
}

void respondNotFound(URLSchemeTask& task, const URL& requestURL) {
    task.didReceiveResponse(HTTPURLResponse(requestURL, 404, "HTTP/1.1", std::nullopt));
    task.didFinish();
}

void answer(URLSchemeTask& task, const Error& invalidSchemeError, const Resolver& resolve) {
    // Uses the built-in extension table as the content-type lookup.
    answer(task, invalidSchemeError, resolve,
           [](std::string_view extension) { return std::string(contentTypeForExtension(extension)); });
}

void answer(URLSchemeTask& task, const Error& invalidSchemeError, const Resolver& resolve,
            const ContentTypeLookup& contentType) {
    // Called from the web view's main loop, where an escaping exception would end the process.
    try {
        const std::optional<URL>& url = task.request().url;
        // A missing URL or a foreign scheme fails the task with the caller's error instead of
        // answering 404.
        if (!url || url->scheme() != scheme) {
            task.didFailWithError(invalidSchemeError);
            return;
        }
        std::optional<URL> found = resolve(relativePath(*url));
        // Tested once more: the file may have gone since it was found.
        if (!found || !FileSystem::fileExists(found->path())) {
            respondNotFound(task, *url);
            return;
        }
        // The read is bounded by fileLimit, and any error it returns is passed to the task
        // unchanged.
        Result<std::string> bytes = FileSystem::readFile(found->path(), fileLimit);
        if (!bytes) {
            task.didFailWithError(bytes.error());
            return;
        }
        // The content type follows the extension of the file that was found, which a resolver may
        // choose differently from the requested name.
        respondWithFile(task, *url, contentType(fileExtension(*found)), *bytes);
    } catch (const std::bad_alloc&) {
        // Given by reference, the prepared error needs no memory. A task already answered ignores it.
        task.didFailWithError(outOfMemoryError());
    }
}

} // namespace Platform::ResourceAnswer
