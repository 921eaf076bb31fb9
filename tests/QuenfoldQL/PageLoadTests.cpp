// The load step and the navigation delegate: exactly one completion per request, by the first of
// finish, failure, provisional failure, time-out and replacement by a newer request.

#include "PreviewFixture.hpp"

#include <chrono>

using namespace QuenfoldQLTests;
using Internals = QuenfoldQL::MarkdownQLPreviewProviderInternals;
using namespace std::chrono_literals;
using Platform::Error;

namespace {

// load passes a fixed page and a base URL at the test root to loadPreviewHTML and records the
// completions in done. webError is the error the fake web view reports for every failure in these
// tests.
class PageLoad : public PreviewFixture {
protected:
    void load(QuenfoldQL::MarkdownQLPreviewProvider& provider, Completions& done, bool isDark = false,
              bool hasMermaid = false) {
        Internals::loadPreviewHTML(provider, "<p>page</p>", Platform::URL::fileURL(root.string(), true), isDark, hasMermaid,
                                 done.handler());
    }
    const Error webError{"WebKitNetworkError", 42, {{Platform::localizedDescriptionKey, "load failed"}}};
};

constexpr const char* timeoutLog = "Navigation delegate timeout — forcing handler completion";

} // namespace

TEST_F(PageLoad, TheFirstOutcomeCompletesTheRequestAndEverythingLaterIsIgnored) {
    // Each case fires its events in order. Only the first event may decide the outcome and the
    // log, and the events after it must change nothing.
    enum Event { finish, fail, failProvisional, timeout };
    struct Case {
        const char* name;
        std::vector<Event> events;
        bool completedWithError;
        std::vector<std::string> logs;
    } cases[] = {
        {"finish", {finish, timeout, fail}, false, {"WebView didFinish navigation"}},
        {"fail", {fail, finish, timeout}, true, {"WebView didFail: %@"}},
        {"provisional failure", {failProvisional, fail, timeout}, true, {"WebView didFailProvisionalNavigation: %@"}},
        {"time-out", {timeout, fail, finish}, false, {timeoutLog}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh factory for each case, so webView() returns the view made for this case's
        // provider.
        factory = {};
        factory.install();
        auto provider = loadedProvider();
        log.clear();
        Completions done;
        load(*provider, done);
        for (Event e : c.events) {
            switch (e) {
            case finish: webView().reportFinish(); break;
            case fail: webView().reportFailure(webError); break;
            case failProvisional: webView().reportProvisionalFailure(webError); break;
            // One second is the whole time-out for a page without Mermaid, so advancing by it
            // fires the time-out.
            case timeout: queue->advance(1s); break;
            }
        }
        ASSERT_EQ(done.calls.size(), 1u);
        // has_value() is true when the completion carried an error; a finish or a time-out
        // completes with none.
        EXPECT_EQ(done.calls[0].has_value(), c.completedWithError);
        if (c.completedWithError) {
            EXPECT_EQ(*done.calls[0], webError);
        }
        EXPECT_EQ(logFormats(), c.logs);
        if (c.completedWithError) {
            auto entry = log.entries("PreviewProvider")[0];
            EXPECT_EQ(entry.level, Platform::LogLevel::error);
            // The error is logged with its argument marked private.
            EXPECT_TRUE(entry.arguments[0].isPrivate);
        }
        // After the first outcome the delegate reports handled() and nothing is left on the queue,
        // so the later events of a case have no timer to run.
        EXPECT_TRUE(Internals::navigationDelegate(*provider)->handled());
        EXPECT_EQ(queue->pendingCount(), 0u);
    }
}

TEST_F(PageLoad, TheTimeOutIsOneSecondFromTheLoadAndTwoWithMermaid) {
    for (bool mermaid : {false, true}) {
        SCOPED_TRACE(mermaid);
        auto provider = loadedProvider();
        Completions done;
        load(*provider, done, false, mermaid);
        // 999 ms and 1999 ms are each one millisecond short of the time-out, and the next
        // millisecond completes the request without an error.
        queue->advance(mermaid ? 1999ms : 999ms);
        EXPECT_TRUE(done.calls.empty());
        queue->advance(1ms);
        ASSERT_EQ(done.calls.size(), 1u);
        EXPECT_FALSE(done.calls[0]);
    }
}

TEST_F(PageLoad, ANewerRequestCompletesAWaitingOneBeforeItsPageLoads) {
    auto provider = loadedProvider();
    Completions first, second;
    load(*provider, first);
    log.clear();
    Internals::loadPreviewHTML(*provider, "<p>two</p>", Platform::URL::fileURL(root.string(), true), false, false,
                              [&](std::optional<Error> e) { second.calls.push_back(e); });
    // Peek at the order: the first request was completed before the second page reached the view.
    EXPECT_EQ(first.calls.size(), 1u);
    // The waiting request completes without an error and logs the time-out message, the same
    // result as a time-out.
    EXPECT_FALSE(first.calls[0]);
    EXPECT_EQ(logFormats(), std::vector<std::string>{timeoutLog});
    // Both pages reach the same fake web view.
    EXPECT_EQ(webView().loads().size(), 2u);

    // The first time-out runs out later and does nothing; the second completes its own request.
    log.clear();
    // After one second both time-outs have run out, but only the second request completes, and the
    // time-out message appears once.
    queue->advance(1s);
    EXPECT_EQ(first.calls.size(), 1u);
    ASSERT_EQ(second.calls.size(), 1u);
    EXPECT_EQ(logFormats(), std::vector<std::string>{timeoutLog});

    // The web view talks to the newest delegate only.
    EXPECT_EQ(webView().navigationDelegate(), Internals::navigationDelegate(*provider));
}

TEST_F(PageLoad, ReplacementHappensBeforeTheNewPageReachesTheWebView) {
    auto provider = loadedProvider();
    // 99 is a sentinel, so the check fails if the completion never ran.
    std::size_t loadsSeen = 99;
    Internals::loadPreviewHTML(*provider, "<p>one</p>", Platform::URL::fileURL(root.string(), true), false, false,
                              [&](std::optional<Error>) { loadsSeen = webView().loads().size(); });
    Completions second;
    load(*provider, second);
    // The first completion saw one load, its own, so it ran before the second page was handed to
    // the view.
    EXPECT_EQ(loadsSeen, 1u);
}

TEST_F(PageLoad, ARequestAfterACompletedOneLogsNothingForTheOldOne) {
    auto provider = loadedProvider();
    Completions first, second;
    load(*provider, first);
    webView().reportFinish();
    log.clear();
    load(*provider, second);
    // A finished request leaves nothing to replace, so the next load logs no time-out message for
    // it.
    EXPECT_TRUE(logFormats().empty());
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_TRUE(second.calls.empty());
}

TEST_F(PageLoad, WithoutAWebViewTheRequestFailsWithCodeTwoAndNothingIsScheduled) {
    // The view is never loaded, so the provider has no web view.
    auto provider = std::make_shared<QuenfoldQL::MarkdownQLPreviewProvider>();
    Completions done;
    load(*provider, done);
    ASSERT_EQ(done.calls.size(), 1u);
    ASSERT_TRUE(done.calls[0]);
    EXPECT_EQ(*done.calls[0], QuenfoldQL::makeError(QuenfoldQL::ErrorCode::webViewNotInitialized));
    EXPECT_EQ(done.calls[0]->domain, QuenfoldKit::extensionBundleIdentifier);
    EXPECT_EQ(done.calls[0]->code, 2);
    EXPECT_EQ(done.calls[0]->localizedDescription(), "WebView not initialized");
    EXPECT_EQ(logFormats(), std::vector<std::string>{"webView is nil — viewDidLoad not called yet"});
    EXPECT_EQ(log.entries()[0].level, Platform::LogLevel::error);
    EXPECT_EQ(queue->pendingCount(), 0u);
    // No navigation delegate is made when the request fails this early.
    EXPECT_FALSE(Internals::navigationDelegate(*provider));
}

TEST_F(PageLoad, ThroughTheRequestARequestBeforeTheViewLoadedFailsWithCodeTwo) {
    auto provider = std::make_shared<QuenfoldQL::MarkdownQLPreviewProvider>();
    Completions done;
    provider->preparePreviewOfFileAtURL(urlOf(writeFile("a.md", "x")), done.handler());
    EXPECT_TRUE(done.calls.empty());
    // Through the request the failure reaches the handler only once the main queue runs, unlike a
    // direct call to loadPreviewHTML.
    queue->runUntilIdle();
    ASSERT_EQ(done.calls.size(), 1u);
    EXPECT_EQ(done.calls[0]->code, 2);
}

TEST_F(PageLoad, TheDarkUnderPageColourIsSetBeforeThePageLoads) {
    auto provider = loadedProvider();
    Completions done;
    load(*provider, done, /*isDark=*/true);
    EXPECT_EQ(webView().events(), (std::vector<std::string>{"setUnderPageBackgroundColor", "loadHTMLString"}));
    EXPECT_EQ(webView().underPageBackgroundColor(), Platform::NSColor::colorWithRed(0.094, 0.094, 0.102, 1.0));

    auto light = loadedProvider();
    load(*light, done, /*isDark=*/false);
    // The light page sets no under-page colour, so the view's only event is the load.
    EXPECT_EQ(webView().events(), std::vector<std::string>{"loadHTMLString"});
    EXPECT_FALSE(webView().underPageBackgroundColor());
}

TEST_F(PageLoad, AReplacedDelegateLivesUntilItsTimeOutHasRun) {
    auto provider = loadedProvider();
    Completions first, second;
    load(*provider, first);
    std::weak_ptr<QuenfoldQL::QLNavigationDelegate> old = Internals::navigationDelegate(*provider);
    load(*provider, second);
    // The replaced delegate stays alive while its time-out is pending and is released once that
    // time-out has run.
    EXPECT_FALSE(old.expired());
    queue->advance(1s);
    EXPECT_TRUE(old.expired());
}
