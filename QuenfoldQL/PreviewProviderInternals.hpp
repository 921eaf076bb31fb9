#pragma once
// What the extension's own code and its tests reach inside the controller: the load step and the
// navigation delegate of the latest load. Not part of the extension's public headers.

#include "QuenfoldQL/MarkdownQLPreviewProvider.hpp"
#include "QLNavigationDelegate.hpp"

#include <memory>
#include <string>

namespace QuenfoldQL {

struct MarkdownQLPreviewProviderInternals {
    static void loadPreviewHTML(MarkdownQLPreviewProvider& provider, const std::string& html,
                                const Platform::URL& baseURL, bool isDark, bool hasMermaid,
                                MarkdownQLPreviewProvider::CompletionHandler completionHandler) {
        provider.loadPreviewHTML(html, baseURL, isDark, hasMermaid, std::move(completionHandler));
    }
    static const std::shared_ptr<QLNavigationDelegate>& navigationDelegate(const MarkdownQLPreviewProvider& provider) noexcept {
        return provider.navigationDelegate_;
    }
};

} // namespace QuenfoldQL
