#pragma once
// One request of a page to a registered scheme, as the handlers see it. Private to the backend.

#include "Support.hpp"

#include "Platform/URLSchemeTask.hpp"

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

namespace Platform::Web {

/// WebKit wants the whole answer at once, so the response and the data are gathered and handed
/// over when the task finishes. A task that goes unanswered fails its request.
class SchemeTask final : public URLSchemeTask {
public:
    explicit SchemeTask(WebKitURISchemeRequest* request);
    ~SchemeTask() override;

    const URLRequest& request() const override { return url_; }
    void didReceiveResponse(const HTTPURLResponse& response) override;
    void didReceiveData(std::string_view data) override;
    void didFinish() override;
    void didFailWithError(const Error& error) override;

private:
    static void releaseAnswer(gpointer body);
    void fail(const Error& error);

    GObjectPtr<WebKitURISchemeRequest> request_;
    URLRequest url_;
    std::optional<HTTPURLResponse> response_;
    std::string body_;
    /// Set only once WebKit has been given its answer, or is being given it without any further
    /// allocation: until then the destructor still fails the request.
    bool done_ = false;
};

} // namespace Platform::Web
