#pragma once
// A scheme task that records every call made on it, for tests of scheme handlers.

#include "Platform/URLSchemeTask.hpp"

#include <optional>
#include <string>
#include <vector>

namespace Platform::Testing {

class RecordingURLSchemeTask final : public URLSchemeTask {
public:
    explicit RecordingURLSchemeTask(std::optional<URL> url) : request_{std::move(url)} {}
    /// A request for the address `text`; none when it does not parse as a URL with a scheme.
    static std::shared_ptr<RecordingURLSchemeTask> forAddress(std::string_view text) {
        return std::make_shared<RecordingURLSchemeTask>(URL::parse(text));
    }

    const URLRequest& request() const override { return request_; }
    void didReceiveResponse(const HTTPURLResponse& response) override {
        calls_.push_back("didReceiveResponse");
        responses_.push_back(response);
    }
    void didReceiveData(std::string_view data) override {
        calls_.push_back("didReceiveData");
        data_.emplace_back(data);
    }
    void didFinish() override { calls_.push_back("didFinish"); }
    void didFailWithError(const Error& error) override {
        calls_.push_back("didFailWithError");
        errors_.push_back(error);
    }

    /// The names of the calls, in order: "didReceiveResponse", "didReceiveData", "didFinish",
    /// "didFailWithError".
    const std::vector<std::string>& calls() const noexcept { return calls_; }
    const std::vector<HTTPURLResponse>& responses() const noexcept { return responses_; }
    /// Each `didReceiveData` block.
    const std::vector<std::string>& dataBlocks() const noexcept { return data_; }
    const std::vector<Error>& errors() const noexcept { return errors_; }

private:
    URLRequest request_;
    std::vector<std::string> calls_;
    std::vector<HTTPURLResponse> responses_;
    std::vector<std::string> data_;
    std::vector<Error> errors_;
};

} // namespace Platform::Testing
