#pragma once
// Custom URL scheme requests of a web view: the task that a handler answers, and the handler.

#include "Platform/Error.hpp"
#include "Platform/URL.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

struct URLRequest {
    /// None when the request's address is missing or is not an absolute URL with a scheme.
    std::optional<URL> url;
};

class HTTPURLResponse {
public:
    using HeaderFields = std::map<std::string, std::string>;
    HTTPURLResponse() = delete;
    /// `headerFields` none means no header dictionary at all.
    HTTPURLResponse(URL url, int statusCode, std::string httpVersion, std::optional<HeaderFields> headerFields)
        : url_(std::move(url)), statusCode_(statusCode), httpVersion_(std::move(httpVersion)),
          headerFields_(std::move(headerFields)) {}

    const URL& url() const noexcept { return url_; }
    int statusCode() const noexcept { return statusCode_; }
    const std::string& httpVersion() const noexcept { return httpVersion_; }
    const std::optional<HeaderFields>& headerFields() const noexcept { return headerFields_; }

private:
    URL url_;
    int statusCode_;
    std::string httpVersion_;
    std::optional<HeaderFields> headerFields_;
};

/// One request to a scheme handler. Answer it with a response, any data and finish, or fail it.
/// Calls after finishing or failing are ignored. Main thread only.
class URLSchemeTask {
public:
    virtual ~URLSchemeTask() = default;
    virtual const URLRequest& request() const = 0;
    virtual void didReceiveResponse(const HTTPURLResponse& response) = 0;
    virtual void didReceiveData(std::string_view data) = 0;
    virtual void didFinish() = 0;
    virtual void didFailWithError(const Error& error) = 0;
};

class WebView;

class URLSchemeHandler {
public:
    virtual ~URLSchemeHandler() = default;
    virtual void startURLSchemeTask(WebView& webView, const std::shared_ptr<URLSchemeTask>& task) = 0;
    virtual void stopURLSchemeTask(WebView& webView, const std::shared_ptr<URLSchemeTask>& task) = 0;
};

} // namespace Platform
