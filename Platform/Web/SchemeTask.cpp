#include "SchemeTask.hpp"

#include "Platform/Web/WebKitBackend.hpp"

#include <libsoup/soup.h>

#include <atomic>
#include <memory>

namespace Platform::Web {

namespace {

// The bytes of answers handed to WebKit that it has not let go of yet. WebKit reads an answer's
// stream at its own pace, so a page that asks for many large files at once would otherwise have
// all of them held here together; past this bound a further answer fails instead.
constexpr std::size_t answersInFlightLimit = std::size_t{128} << 20;
std::atomic<std::size_t> answersInFlight{0};

} // namespace

SchemeTask::SchemeTask(WebKitURISchemeRequest* request, std::shared_ptr<SchemeBudget> budget)
    : request_(retainObject(request)), budget_(std::move(budget)) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (uri) url_.url = URL::parse(uri);
}

SchemeTask::~SchemeTask() {
    if (!done_) fail(makeError(ErrorCode::requestUnanswered, "The scheme handler left the request unanswered"));
}

void SchemeTask::didReceiveResponse(const HTTPURLResponse& response) {
    if (!done_) response_ = response;
}

void SchemeTask::didReceiveData(std::string_view data) {
    if (!done_) body_.append(data);
}

void SchemeTask::didFinish() {
    if (done_) return;
    if (!response_) {
        fail(makeError(ErrorCode::finishedWithoutResponse, "The scheme handler finished without a response"));
        return;
    }
    const std::size_t size = body_.size();
    if (budget_ && budget_->bytes + size > schemeAnswerBudget) {
        budget_->bytes = schemeAnswerBudget; // no request after this one is answered
        fail(makeError(ErrorCode::answersBeyondBudget, "The page's requests have been answered with as much as a page may take"));
        return;
    }
    if (answersInFlight.load() + size > answersInFlightLimit) {
        fail(makeError(ErrorCode::answersWaiting, "Too many answers are still waiting for the web view"));
        return;
    }
    if (budget_) budget_->bytes += size;
    // The stream owns the body itself, so the answer is not copied once more. Its holder is made
    // before the task counts as answered: should that fail, the task still fails its request.
    auto held = std::make_unique<std::string>(std::move(body_));
    done_ = true;
    answersInFlight += size;
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(held->data(), size, &releaseAnswer, held.get());
    held.release(); // the bytes own it now
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    const int status = response_->statusCode();
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), soup_status_get_phrase(static_cast<guint>(status)));
    g_autoptr(SoupMessageHeaders) headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (const auto& fields = response_->headerFields()) {
        for (const auto& [name, value] : *fields) {
            soup_message_headers_append(headers, name.c_str(), value.c_str());
            if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
                webkit_uri_scheme_response_set_content_type(response, value.c_str());
        }
    }
    webkit_uri_scheme_response_set_http_headers(response, g_steal_pointer(&headers)); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request_.get(), response);
}

void SchemeTask::didFailWithError(const Error& error) {
    if (!done_) fail(error);
}

void SchemeTask::releaseAnswer(gpointer body) {
    auto* held = static_cast<std::string*>(body);
    answersInFlight -= held->size();
    delete held;
}

void SchemeTask::fail(const Error& error) {
    done_ = true;
    g_autoptr(GError) gerror = toGError(error);
    webkit_uri_scheme_request_finish_error(request_.get(), gerror);
}

} // namespace Platform::Web
