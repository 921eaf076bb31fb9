#pragma once
// One request of a page to a registered scheme, as the handlers see it. Private to the backend.

#include "Support.hpp"

#include "Platform/URLSchemeTask.hpp"

#include <webkit2/webkit2.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Platform::Web {

/// What the requests of one page to the view's scheme handlers have taken so far: their number
/// and the bytes of their answers.
struct SchemeBudget {
    std::size_t requests = 0;
    std::size_t bytes = 0;
};

/// WebKit wants the whole answer at once, so the response and the data are gathered and handed
/// over when the task finishes. A task that goes unanswered fails its request.
class SchemeTask final : public URLSchemeTask {
public:
    /// A request of a page whose answers count against `budget` (none: not counted).
    SchemeTask(WebKitURISchemeRequest* request, std::shared_ptr<SchemeBudget> budget);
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
    std::shared_ptr<SchemeBudget> budget_;
    URLRequest url_;
    std::optional<HTTPURLResponse> response_;
    std::string body_;
    /// Set only once WebKit has been given its answer, or is being given it without any further
    /// allocation: until then the destructor still fails the request.
    bool done_ = false;
};

} // namespace Platform::Web
