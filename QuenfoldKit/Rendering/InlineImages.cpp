#include "InlineImages.hpp"

#include "CharacterPrefix.hpp"

#include "QuenfoldKit/Identifiers.hpp"
#include "QuenfoldKit/ImageTypes.hpp"

#include "Platform/Base64.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Text.hpp"

#include <algorithm>
#include <cstdint>

namespace QuenfoldKit::MarkdownHTMLService {

const Platform::Logger& htmlServiceLogger() {
    static const Platform::Logger logger(extensionBundleIdentifier, "MarkdownHTMLService");
    return logger;
}

std::string imageMIMEType(std::string_view forExtension) {
    // ASCII lower-casing is enough: no other character lower-cases into the table's letters.
    const std::string ext = Platform::Text::asciiLowercased(forExtension);
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "gif") return "image/gif";
    if (ext == "svg") return "image/svg+xml";
    if (ext == "webp") return "image/webp";
    if (ext == "ico") return "image/x-icon";
    if (ext == "bmp") return "image/bmp";
    if (ext == "tiff" || ext == "tif") return "image/tiff";
    return "application/octet-stream";
}

std::string inlineImageData(std::string_view source, const std::optional<Platform::URL>& baseURL,
                            InlineImageBudget& budget) {
    if (source.empty()) return std::string();
    // Remote, already embedded, page-internal and mail addresses are never looked up. Unlike the
    // resource-address rule, "qf://" and "/" are not in this list: "/" names an absolute file.
    for (std::string_view prefix : {"http://", "https://", "data:", "#", "mailto:"})
        if (beginsWithCharacters(source, prefix)) return std::string(source);

    // The source is a path as written: percent escapes in it stay literal characters.
    std::optional<Platform::URL> file;
    if (beginsWithCharacters(source, "/"))
        file = Platform::URL::fileURL(source);
    else if (baseURL)
        file = baseURL->appendingPathComponent(source);
    if (!file) {
        const std::string base = baseURL ? baseURL->path() : std::string("nil");
        htmlServiceLogger().error("inlineImageData: no fileURL for path=%s, baseURL=%s", source, base);
        return std::string(source);
    }

    const std::string path = file->path();
    const bool exists = Platform::FileSystem::fileExists(path);
    // Only local files are read: a base folder of another scheme must not make a render fetch
    // anything from the network. A file beyond the limit or the budget fails as too large, is
    // never read in full and keeps its address.
    const std::size_t limit = std::min(inlineImageFileLimit, budget.remaining);
    auto bytes = file->isFileURL() ? Platform::FileSystem::readFile(path, limit)
                                   : Platform::Result<std::string>(Platform::Error{});
    if (!bytes) {
        htmlServiceLogger().error("inlineImageData: failed to read file=%s, exists=%{bool}d", path, exists);
        return std::string(source);
    }

    budget.remaining -= bytes->size();
    const std::string mime = imageMIMEType(file->pathExtension());
    std::string out;
    out.reserve(5 + mime.size() + 8 + Platform::Base64::encodedLength(bytes->size()));
    out.append("data:").append(mime).append(";base64,");
    Platform::Base64::appendEncoded(out, *bytes);
    htmlServiceLogger().info("inlineImageData: success for %s -> data:%s;base64,... (%ld bytes)", source, mime,
                             static_cast<std::int64_t>(bytes->size()));
    return out;
}

} // namespace QuenfoldKit::MarkdownHTMLService
