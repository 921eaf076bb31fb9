#include "QuenfoldQL/MarkdownQLPreviewProvider.hpp"
#include "QLNavigationDelegate.hpp"

#include "Platform/Appearance.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Characters.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Preferences.hpp"
#include "Platform/ResourceAnswer.hpp"
#include "Platform/SecurityScope.hpp"
#include "Platform/Text.hpp"
#include "QuenfoldKit/Identifiers.hpp"
#include "QuenfoldKit/MarkdownHTMLService.hpp"
#include "QuenfoldQL/Errors.hpp"
#include "QLSchemeHandler.hpp"
#include "PreviewPage.hpp"

#include <chrono>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

namespace QuenfoldQL {

namespace {

constexpr const char* probeFile = "css/markdown.css";
constexpr Platform::NSColor darkUnderPageColor = Platform::NSColor::colorWithRed(0.094, 0.094, 0.102, 1.0);
constexpr std::chrono::seconds pageTimeout{1};
constexpr std::chrono::seconds mermaidPageTimeout{2};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool hasMermaidContent(std::string_view text) { return contains(text, "```mermaid"); }

bool hasMathContent(std::string_view text) {
    return contains(text, "$$") || contains(text, "\\(") || contains(text, "\\[") || contains(text, "```math") ||
           QuenfoldKit::MarkdownHTMLService::hasInlineMath(text);
}

/// A security-scoped access that ends once, if it started: where the request ends it, or when an
/// exception leaves the request first.
class ScopedSecurityAccess {
public:
    explicit ScopedSecurityAccess(Platform::URL url)
        : url_(std::move(url)), started_(Platform::startAccessingSecurityScopedResource(url_)), held_(started_) {}
    ~ScopedSecurityAccess() { end(); }
    ScopedSecurityAccess(const ScopedSecurityAccess&) = delete;
    ScopedSecurityAccess& operator=(const ScopedSecurityAccess&) = delete;

    bool started() const noexcept { return started_; }
    void end() {
        if (std::exchange(held_, false)) Platform::stopAccessingSecurityScopedResource(url_);
    }

private:
    Platform::URL url_;
    bool started_;
    bool held_;
};

bool appearanceIsDark() {
    if (Platform::isMainThread()) {
        auto match = Platform::Appearance::currentDrawingAppearance().bestMatchFromAppearancesWithNames(
            {Platform::appearanceNameDarkAqua, Platform::appearanceNameAqua});
        return match && *match == Platform::appearanceNameDarkAqua;
    }
    auto style = Platform::UserDefaults::standardUserDefaults().stringForKey("AppleInterfaceStyle");
    return style && *style == "Dark";
}

/// The first `limit` characters of `text` (all of it when shorter).
std::string_view prefixOfCharacters(std::string_view text, std::int64_t limit) {
    Platform::Characters characters(text);
    std::size_t end = 0;
    for (std::int64_t i = 0; i < limit && end < text.size(); ++i) end = characters.next(end);
    return text.substr(0, end);
}

/// The address the page's relative references resolve against: the document's folder.
/// WebKitGTK drops, without any report, the load of a page whose file base has a path that is not
/// UTF-8 (Linux names are bytes), which would leave a blank page completed by the time-out. Such a
/// folder is given as the same absolute path through "qf", whose handler serves absolute paths and
/// decodes the escapes back to the folder's own bytes.
Platform::URL pageBaseURL(const Platform::URL& folder) {
    if (!folder.isFileURL() || Platform::Text::isValidUTF8(folder.path())) return folder;
    auto throughScheme = Platform::URL::parse("qf:///" + std::string(folder.encodedPath()));
    return throughScheme ? *throughScheme : folder;
}

} // namespace

MarkdownQLPreviewProvider::MarkdownQLPreviewProvider() {
    Platform::assertMainThread("MarkdownQLPreviewProvider");
}

void MarkdownQLPreviewProvider::loadView() {
    Platform::assertMainThread("MarkdownQLPreviewProvider::loadView");
    setView(std::make_shared<Platform::NSView>());
}

void MarkdownQLPreviewProvider::viewDidLoad() {
    Platform::assertMainThread("MarkdownQLPreviewProvider::viewDidLoad");
    PreviewingController::viewDidLoad();

    Platform::WebViewConfiguration configuration;
    configuration.setWebsiteDataStore(Platform::WebsiteDataStore::nonPersistentDataStore());
    auto schemeHandler = std::make_shared<QLSchemeHandler>(makeResourceSearchPaths());
    configuration.setURLSchemeHandler(schemeHandler, "qf");
    webView_ = Platform::makeWebView(Platform::Rect{}, std::move(configuration));
    webView_->setTranslatesAutoresizingMaskIntoConstraints(false);

    const auto& container = view();
    container->addSubview(webView_);
    Platform::LayoutConstraint::activateConstraints({
        webView_->topAnchor().constraintEqualToAnchor(container->topAnchor()),
        webView_->bottomAnchor().constraintEqualToAnchor(container->bottomAnchor()),
        webView_->leadingAnchor().constraintEqualToAnchor(container->leadingAnchor()),
        webView_->trailingAnchor().constraintEqualToAnchor(container->trailingAnchor()),
    });
}

void MarkdownQLPreviewProvider::preparePreviewOfFileAtURL(const Platform::URL& url, CompletionHandler completionHandler) {
    // Memory that runs out anywhere in the request ends the request, never the process: the
    // handler, while it is still here, gets the error, once. The accesses have ended by then. The
    // error is copied first, so that handing it over needs no memory.
    CompletionHandler handler = std::move(completionHandler);
    std::optional<Platform::Error> outOfMemory = Platform::outOfMemoryError();
    try {
        preparePreview(url, handler);
    } catch (const std::bad_alloc&) {
        if (handler) std::exchange(handler, nullptr)(std::move(outOfMemory));
    }
}

void MarkdownQLPreviewProvider::preparePreview(const Platform::URL& url, CompletionHandler& handler) {
    const auto& log = previewLogger();

    // Only an explicit, readable "off" disables the preview; a missing or odd value means on.
    bool keyExistsAndHasValidFormat = false;
    const bool enabled = Platform::Preferences::getAppBooleanValue(
        QuenfoldKit::enableQuickLookPreviewKey, QuenfoldKit::hostApplicationBundleIdentifier, &keyExistsAndHasValidFormat);
    // Each error is made before the handler is taken: when making it runs out of memory, the
    // handler is still here for the out-of-memory error.
    if (keyExistsAndHasValidFormat && !enabled) {
        std::optional<Platform::Error> disabled = makeError(ErrorCode::previewDisabled);
        if (handler) std::exchange(handler, nullptr)(std::move(disabled));
        return;
    }

    const Platform::URL directoryURL = url.deletingLastPathComponent();
    ScopedSecurityAccess fileAccess(url);
    ScopedSecurityAccess dirAccess(directoryURL); // declared last, so an early exit also ends it first
    const bool fileAccessing = fileAccess.started();
    const bool dirAccessing = dirAccess.started();
    auto endAccess = [&] {
        dirAccess.end();
        fileAccess.end();
    };

    auto text = Platform::FileSystem::readUTF8File(url.path());
    if (!text) {
        log.error("Failed to read file: %@", text.error());
        std::optional<Platform::Error> error = text.error();
        if (handler) std::exchange(handler, nullptr)(std::move(error));
        endAccess();
        return;
    }
    const std::string& content = *text;
    log.info("File loaded, length: %ld", Platform::characterCount(content));

    const bool isDark = appearanceIsDark();
    const bool hasMermaid = hasMermaidContent(content);
    const bool hasKaTeX = hasMathContent(content);
    log.info("Content-aware: hasMermaid=%{bool}d, hasKaTeX=%{bool}d", hasMermaid, hasKaTeX);
    log.info("Previewing file: %s", url.path());
    log.info("Directory URL: %s", directoryURL.path());
    log.info("fileAccessing: %{bool}d, dirAccessing: %{bool}d", fileAccessing, dirAccessing);

    std::string html = buildPreviewPage(content, directoryURL, isDark, hasMermaid, hasKaTeX);

    const bool hasInlineData = contains(html, "data:image/");
    const bool hasQfScheme = contains(html, "qf:///");
    const bool hasRawPath = contains(html, "screenshot.png") && !hasInlineData && !hasQfScheme;
    log.info("HTML generated, length: %ld, hasInlineData: %{bool}d, hasQfScheme: %{bool}d, hasRawPath: %{bool}d",
             Platform::characterCount(html), hasInlineData, hasQfScheme, hasRawPath);
    log.debug("HTML preview: %s", prefixOfCharacters(html, 2000));

    // The work item keeps the controller, the page and the handler alive until it has run. The
    // handler is taken back when the item cannot be queued.
    auto handedOver = std::make_shared<CompletionHandler>(std::move(handler));
    try {
        Platform::mainQueue().async([self = shared_from_this(), html = std::move(html), directoryURL, isDark, hasMermaid,
                                     handedOver] {
            self->loadPreviewHTML(html, directoryURL, isDark, hasMermaid, std::exchange(*handedOver, nullptr));
        });
    } catch (...) {
        handler = std::exchange(*handedOver, nullptr);
        throw;
    }

    // The page loads after this: whatever it fetches later is read without these accesses.
    endAccess();
}

void MarkdownQLPreviewProvider::loadPreviewHTML(const std::string& html, const Platform::URL& baseURL, bool isDark,
                                                bool hasMermaid, CompletionHandler completionHandler) {
    Platform::assertMainThread("MarkdownQLPreviewProvider::loadPreviewHTML");
    if (!webView_) {
        previewLogger().error("webView is nil — viewDidLoad not called yet");
        if (completionHandler) completionHandler(makeError(ErrorCode::webViewNotInitialized));
        return;
    }

    // Called from the main loop, where an escaping exception would end the process: memory that
    // runs out here fails the request through whichever holds its handler by then, with an error
    // copied first, so that handing it over needs no memory.
    std::optional<Platform::Error> outOfMemory = Platform::outOfMemoryError();
    std::shared_ptr<QLNavigationDelegate> delegate;
    try {
        // A request still waiting is completed before anything of the new one reaches the web view.
        if (navigationDelegate_) navigationDelegate_->finishOnce("Navigation delegate timeout — forcing handler completion");

        delegate = std::make_shared<QLNavigationDelegate>(std::move(completionHandler));
        navigationDelegate_ = delegate;
        webView_->setNavigationDelegate(delegate);

        if (isDark) webView_->setUnderPageBackgroundColor(darkUnderPageColor);
        webView_->loadHTMLString(html, pageBaseURL(baseURL));

        // Never cancelled: it owns the delegate, and does nothing once the request has completed.
        Platform::mainQueue().asyncAfter(hasMermaid ? mermaidPageTimeout : pageTimeout, [delegate] {
            Platform::assertMainThread("QLNavigationDelegate time-out");
            delegate->finishOnce("Navigation delegate timeout — forcing handler completion");
        });
    } catch (const std::bad_alloc&) {
        if (delegate)
            delegate->failOnce(std::move(*outOfMemory), "Failed to load the preview: %@");
        else if (completionHandler)
            std::exchange(completionHandler, nullptr)(std::move(outOfMemory));
    }
}

std::vector<Platform::URL> MarkdownQLPreviewProvider::makeResourceSearchPaths() {
    const auto bundle = Platform::Bundle::mainBundle();
    const auto& resources = bundle.resourceURL();
    const auto hostResources =
        bundle.bundleURL().deletingLastPathComponent().deletingLastPathComponent().appendingPathComponent("Resources");

    using Platform::ResourceAnswer::bundledResourceFolders;
    std::vector<Platform::URL> candidates;
    if (resources) {
        for (auto& folder : bundledResourceFolders(*resources)) candidates.push_back(std::move(folder));
        candidates.push_back(*resources);
    }
    candidates.push_back(hostResources);
    for (auto& folder : bundledResourceFolders(hostResources)) candidates.push_back(std::move(folder));

    for (const auto& candidate : candidates) {
        if (Platform::FileSystem::fileExists(candidate.appendingPathComponent(probeFile).path())) {
            previewLogger().info("Found resources at: %s", candidate.path());
            return {candidate};
        }
    }
    previewLogger().error("No resource path found");
    return candidates;
}

} // namespace QuenfoldQL
