// The preview request: view loading, the enable preference, file reading, appearance, content
// flags, the log of a request, and the security-scoped accesses around it.

#include "PreviewFixture.hpp"
#include "Support/MemoryRunsOut.hpp"

#include <cerrno>
#include <new>
#include <stdexcept>
#include <thread>

using namespace QuenfoldQLTests;
using Internals = QuenfoldQL::MarkdownQLPreviewProviderInternals;
using Platform::Error;

namespace {

class PreviewRequest : public PreviewFixture {};

// Returns the first entry whose format matches exactly, or null if none does.
const Platform::LogEntry* findEntry(const std::vector<Platform::LogEntry>& entries, std::string_view format) {
    for (const auto& entry : entries)
        if (entry.format == format) return &entry;
    return nullptr;
}

} // namespace

TEST_F(PreviewRequest, ViewLoadMakesAPinnedWebViewWithTheQfHandlerAndAPrivateStore) {
    auto provider = std::make_shared<QuenfoldQL::MarkdownQLPreviewProvider>();
    // The provider has no web view until view() is first called.
    EXPECT_FALSE(provider->webView());
    auto& view = provider->view();
    ASSERT_EQ(factory.made().size(), 1u);
    auto& web = webView();
    EXPECT_EQ(provider->webView().get(), &web);
    EXPECT_EQ(web.frame(), Platform::Rect{});
    EXPECT_EQ(view->frame(), Platform::Rect{});
    EXPECT_FALSE(web.configuration().websiteDataStore().isPersistent());
    ASSERT_EQ(web.configuration().urlSchemeHandlers().size(), 1u);
    // The only registered handler is a QLSchemeHandler for the scheme "qf".
    EXPECT_TRUE(std::dynamic_pointer_cast<QuenfoldQL::QLSchemeHandler>(web.configuration().urlSchemeHandlerForURLScheme("qf")));
    EXPECT_FALSE(web.translatesAutoresizingMaskIntoConstraints());
    ASSERT_EQ(view->subviews().size(), 1u);
    EXPECT_EQ(view->subviews()[0].get(), &web);
    EXPECT_TRUE(view->pinsToEdges(web));
    using A = Platform::LayoutAttribute;
    std::vector<A> order;
    for (const auto& c : view->constraints()) {
        EXPECT_EQ(c.firstItem, &web);
        EXPECT_EQ(c.secondItem, view.get());
        EXPECT_EQ(c.firstAttribute, c.secondAttribute);
        EXPECT_EQ(c.constant, 0);
        order.push_back(c.firstAttribute);
    }
    EXPECT_EQ(order, (std::vector<A>{A::top, A::bottom, A::leading, A::trailing}));
    // No navigation delegate exists until a page is loaded.
    EXPECT_FALSE(Internals::navigationDelegate(*provider));
}

TEST_F(PreviewRequest, AReadableFileIsLoadedAfterBothAccessesHaveEnded) {
    auto provider = loadedProvider();
    auto file = writeFile("note.md", "# Title\n\nSome *text*.\n");
    Completions done;
    provider->preparePreviewOfFileAtURL(urlOf(file), done.handler());

    // Nothing is loaded or completed before the main queue runs; the accesses are already over.
    EXPECT_TRUE(done.calls.empty());
    EXPECT_TRUE(webView().loads().empty());
    const std::string folder = (root / "docs").string();
    // The accesses nest: the file's starts first and ends last, the folder's sits inside it, and
    // both end before preparePreviewOfFileAtURL returns.
    EXPECT_EQ(access->events(), (std::vector<std::string>{"start " + file.string(), "start " + folder,
                                                          "stop " + folder, "stop " + file.string()}));
    // The single pending item is the hand-over of the page to the main thread.
    EXPECT_EQ(queue->pendingCount(), 1u);

    queue->runUntilIdle();
    ASSERT_EQ(webView().loads().size(), 1u);
    const auto& load = webView().loads()[0];
    EXPECT_NE(load.html.find("Title"), std::string::npos);
    EXPECT_NE(load.html.find("data-is-quicklook"), std::string::npos);
    ASSERT_TRUE(load.baseURL);
    // The base URL is the file's folder, so relative links resolve there.
    EXPECT_EQ(load.baseURL->path(), folder);
    // Loading does not complete the request; the navigation finish does.
    EXPECT_TRUE(done.calls.empty());

    webView().reportFinish();
    ASSERT_EQ(done.calls.size(), 1u);
    EXPECT_FALSE(done.calls[0]);
}

TEST_F(PreviewRequest, LogsEachStepInOrderWithFlagsAndCounts) {
    // This double refuses any URL whose extension is not "md", so the file's access starts and the
    // folder's is refused.
    access = std::make_shared<Platform::Testing::RecordingSecurityScopedAccess>(
        [](const Platform::URL& url) { return url.pathExtension() == "md"; });
    Platform::setSecurityScopedAccess(access);
    auto provider = loadedProvider();
    log.clear();
    // "é" written decomposed is one character of two code points; the length counts characters.
    auto file = writeFile("math.md", "e\u0301 $$x$$\n");
    // A temporary Completions is fine here because its handler keeps the shared record alive.
    provider->preparePreviewOfFileAtURL(urlOf(file), Completions{}.handler());

    EXPECT_EQ(logFormats(), (std::vector<std::string>{
                                "File loaded, length: %ld",
                                "Content-aware: hasMermaid=%{bool}d, hasKaTeX=%{bool}d",
                                "Previewing file: %s",
                                "Directory URL: %s",
                                "fileAccessing: %{bool}d, dirAccessing: %{bool}d",
                                "HTML generated, length: %ld, hasInlineData: %{bool}d, hasQfScheme: %{bool}d, hasRawPath: %{bool}d",
                                "HTML preview: %s",
                            }));
    auto entries = log.entries("PreviewProvider");
    EXPECT_EQ(entries[0].arguments[0].text, "8");
    EXPECT_FALSE(entries[0].arguments[0].isPrivate);
    // $$x$$ turns on KaTeX, and nothing in the text asks for Mermaid.
    EXPECT_EQ(entries[1].message(), "Content-aware: hasMermaid=false, hasKaTeX=true");
    EXPECT_EQ(entries[2].arguments[0].text, file.string());
    // The file path is logged as a private argument.
    EXPECT_TRUE(entries[2].arguments[0].isPrivate);
    EXPECT_EQ(entries[3].arguments[0].text, (root / "docs").string());
    EXPECT_EQ(entries[4].message(), "fileAccessing: true, dirAccessing: false");
    // The third argument of the HTML entry is hasQfScheme.
    EXPECT_EQ(entries[5].arguments[2].text, "true"); // the page loads its resources through "qf:///"
    EXPECT_EQ(entries[6].level, Platform::LogLevel::debug);
    // The HTML preview is logged at debug level and holds at most 2000 characters, taken from the
    // start of the page.
    EXPECT_LE(Platform::characterCount(entries[6].arguments[0].text), 2000);
    EXPECT_EQ(entries[6].arguments[0].text.substr(0, 15), "<!DOCTYPE html>");
    for (const auto& e : entries) EXPECT_EQ(e.subsystem, QuenfoldKit::extensionBundleIdentifier);

    // Only the accesses that started are ended.
    EXPECT_EQ(access->events(), (std::vector<std::string>{"start " + file.string(),
                                                          "start(refused) " + (root / "docs").string(),
                                                          "stop " + file.string()}));
}

TEST_F(PreviewRequest, OnlyAnExplicitOffDisablesThePreview) {
    const std::string key = QuenfoldKit::enableQuickLookPreviewKey;
    struct Case {
        std::string preferences;
        bool disabled;
    } cases[] = {
        {"", false},
        {"{}", false},
        {"{\"" + key + "\": true}", false},
        {"{\"" + key + "\": \"maybe\"}", false},
        {"{\"" + key + "\": [false]}", false},
        {"not json", false},
        {"{\"" + key + "\": false}", true},
        {"{\"" + key + "\": 0}", true},
        {"{\"" + key + "\": \"NO\"}", true},
    };
    // The cases show that only false, 0 and "NO" disable the preview. A missing key, true, other
    // strings, arrays, empty text and text that is not JSON all leave it on.
    auto provider = loadedProvider();
    auto file = writeFile("a.md", "text");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preferences);
        writePreferences(c.preferences);
        log.clear();
        auto before = access->events().size();
        Completions done;
        provider->preparePreviewOfFileAtURL(urlOf(file), done.handler());
        if (c.disabled) {
            ASSERT_EQ(done.calls.size(), 1u);
            ASSERT_TRUE(done.calls[0]);
            const Error& e = *done.calls[0];
            EXPECT_EQ(e.domain, QuenfoldKit::extensionBundleIdentifier);
            EXPECT_EQ(e.code, 1);
            EXPECT_EQ(e.userInfo, (std::map<std::string, std::string>{
                                      {Platform::localizedDescriptionKey, "Quick Look preview is disabled"}}));
            // When disabled, the request completes at once with code 1, logs nothing, starts no
            // access and schedules nothing.
            EXPECT_TRUE(log.entries().empty());
            EXPECT_EQ(access->events().size(), before);
            EXPECT_EQ(queue->pendingCount(), 0u);
        } else {
            EXPECT_TRUE(done.calls.empty());
            EXPECT_EQ(queue->pendingCount(), 1u);
            queue->runUntilIdle();
            webView().reportFinish();
            EXPECT_EQ(done.calls.size(), 1u);
            // Two seconds cover any time-out, so no timer is left over for the next case.
            queue->advance(std::chrono::seconds(2));
        }
    }
}

TEST_F(PreviewRequest, AnUnreadableFileGetsThePlatformErrorAtOnceAndLeavesTheWebViewAlone) {
    auto provider = loadedProvider();
    // A folder named like a document, so that reading it fails with the unknown-error code.
    fs::create_directories(root / "docs" / "folder.md");
    struct Case {
        fs::path path;
        std::int64_t code;
    } cases[] = {
        {root / "docs" / "missing.md", Platform::fileReadNoSuchFileError},
        {writeFile("latin1.md", "caf\xe9\n"), Platform::fileReadInapplicableStringEncodingError},
        {root / "docs" / "folder.md", Platform::fileReadUnknownError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        log.clear();
        Completions done;
        provider->preparePreviewOfFileAtURL(urlOf(c.path), done.handler());
        ASSERT_EQ(done.calls.size(), 1u);
        ASSERT_TRUE(done.calls[0]);
        EXPECT_EQ(done.calls[0]->domain, Platform::cocoaErrorDomain);
        EXPECT_EQ(done.calls[0]->code, c.code);
        // The completion carries exactly the error that readUTF8File returns for the same path.
        EXPECT_EQ(*done.calls[0], Platform::FileSystem::readUTF8File(c.path.string()).error());
        ASSERT_EQ(logFormats(), std::vector<std::string>{"Failed to read file: %@"});
        EXPECT_EQ(log.entries()[0].level, Platform::LogLevel::error);
        EXPECT_EQ(queue->pendingCount(), 0u);
        auto events = access->events();
        ASSERT_GE(events.size(), 4u);
        // Even after a failed read both accesses end, the folder's first and then the file's.
        EXPECT_EQ(events[events.size() - 2], "stop " + (root / "docs").string());
        EXPECT_EQ(events.back(), "stop " + c.path.string());
    }
    // No case reaches the web view.
    EXPECT_TRUE(webView().loads().empty());
}

TEST_F(PreviewRequest, AnExceptionBeforeTheAccessesEndStillEndsBoth) {
    // A main queue that refuses the hand-over, and a handler that throws on the read failure:
    // either way the request leaves by an exception while both accesses are held.
    struct RefusingQueue final : Platform::MainQueue {
        // In the first case the hand-over to this queue throws; in the second the file is missing
        // and the completion handler throws.
        void async(WorkItem) override { throw std::runtime_error("no main queue"); }
        void asyncAfter(std::chrono::nanoseconds, WorkItem) override { throw std::runtime_error("no main queue"); }
    };
    auto provider = loadedProvider();
    const auto readable = writeFile("note.md", "# Title\n");
    const auto missing = root / "docs" / "missing.md";
    const std::string folder = (root / "docs").string();
    struct Case {
        const char* name;
        fs::path file;
        bool refusingQueue;
    } cases[] = {{"hand-over throws", readable, true}, {"handler throws", missing, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        access = std::make_shared<Platform::Testing::RecordingSecurityScopedAccess>();
        Platform::setSecurityScopedAccess(access);
        if (c.refusingQueue) Platform::setMainQueue(std::make_shared<RefusingQueue>());
        EXPECT_THROW(provider->preparePreviewOfFileAtURL(
                         urlOf(c.file), [](std::optional<Platform::Error>) { throw std::runtime_error("handler"); }),
                     std::runtime_error);
        // Puts the fixture's queue back for the next case and for later checks.
        Platform::setMainQueue(queue);
        // Both accesses end in nesting order although the request left by an exception.
        EXPECT_EQ(access->events(), (std::vector<std::string>{"start " + c.file.string(), "start " + folder,
                                                              "stop " + folder, "stop " + c.file.string()}));
    }
    EXPECT_TRUE(webView().loads().empty());
}

TEST_F(PreviewRequest, MemoryThatRunsOutEndsTheRequestWithOneCompletion) {
    // Memory runs out where a test can make it: starting the folder's access, handing the page
    // over, and queueing the time-out on the main thread. Each time the request completes once,
    // with the out-of-memory error, and the process goes on.
    struct FailingQueue final : Platform::MainQueue {
        std::shared_ptr<Platform::Testing::ManualMainQueue> inner;
        bool failAsync = false;
        // Passes work on to the fixture's queue unless failAsync is set. asyncAfter always throws,
        // so scheduling the time-out always fails.
        void async(WorkItem work) override {
            if (failAsync) throw std::bad_alloc();
            inner->async(std::move(work));
        }
        void asyncAfter(std::chrono::nanoseconds, WorkItem) override { throw std::bad_alloc(); }
    };
    auto provider = loadedProvider();
    const auto file = writeFile("note.md", "# Title\n");
    const std::string folder = (root / "docs").string();
    const std::vector<std::string> bothEnded{"start " + file.string(), "start " + folder, "stop " + folder,
                                             "stop " + file.string()};
    struct Case {
        const char* where;
        bool folderAccessFails, handOverFails;
        std::vector<std::string> accesses;
        std::size_t loads;
    } cases[] = {
        {"folder access", true, false, {"start " + file.string(), "stop " + file.string()}, 0},
        {"hand-over", false, true, bothEnded, 0},
        {"time-out on the main thread", false, false, bothEnded, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        access = std::make_shared<Platform::Testing::RecordingSecurityScopedAccess>([&](const Platform::URL& url) {
            if (c.folderAccessFails && url.path() == folder) throw std::bad_alloc();
            return true;
        });
        Platform::setSecurityScopedAccess(access);
        auto failing = std::make_shared<FailingQueue>();
        failing->inner = queue;
        failing->failAsync = c.handOverFails;
        Platform::setMainQueue(failing);
        const std::size_t loadsBefore = webView().loads().size();
        Completions done;
        provider->preparePreviewOfFileAtURL(urlOf(file), done.handler());
        // Running the queue, finishing the navigation and passing two seconds give any stray
        // completion a chance to show up as a second call.
        queue->runUntilIdle();
        webView().reportFinish();
        queue->advance(std::chrono::seconds(2));
        Platform::setMainQueue(queue);
        ASSERT_EQ(done.calls.size(), 1u);
        EXPECT_EQ(done.calls[0], Platform::outOfMemoryError());
        EXPECT_EQ(done.calls[0]->domain, "NSPOSIXErrorDomain");
        EXPECT_EQ(done.calls[0]->code, ENOMEM);
        EXPECT_EQ(access->events(), c.accesses);
        EXPECT_EQ(webView().loads().size() - loadsBefore, c.loads);
    }
}

// Memory that has run out stays out while the request fails: the report needs none, and the
// handler is still called once.
TEST_F(PreviewRequest, MemoryThatStaysOutStillCompletesTheRequestOnce) {
    // No security scope: the recording double would need memory to record the end of one.
    Platform::setSecurityScopedAccess(nullptr);
    auto provider = loadedProvider();
    // 1 << 20 is 1048576, so the file holds 1048576 letters.
    const std::size_t size = std::size_t{1} << 20;
    const auto file = writeFile("big.md", std::string(size, 'a'));
    struct Case {
        const char* where; ///< from the first allocation of the file's size on
        bool afterHandOver;
    } cases[] = {{"reading the file", false}, {"loading the page", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        Completions done;
        bool ranOut = false;
        auto handler = [&ranOut, record = done.handler()](std::optional<Platform::Error> error) {
            // ranOut takes the value of giveBack() as the handler runs, and the test expects it to
            // be true.
            ranOut = TestSupport::MemoryRunsOut::giveBack();
            record(std::move(error));
        };
        {
            std::optional<TestSupport::MemoryRunsOut> shortage;
            // In the first case the shortage starts before the request, so it reaches the read; in
            // the second it starts after the hand-over, so only the page load on the main queue
            // meets it.
            if (!c.afterHandOver) shortage.emplace(size);
            provider->preparePreviewOfFileAtURL(urlOf(file), handler);
            if (c.afterHandOver) shortage.emplace(size);
            queue->runUntilIdle();
        }
        EXPECT_TRUE(ranOut);
        ASSERT_EQ(done.calls.size(), 1u);
        EXPECT_EQ(done.calls[0], Platform::outOfMemoryError());
    }
}

TEST_F(PreviewRequest, ContentFlagsAreCaseSensitiveSubstringTests) {
    struct Case {
        const char* text;
        bool mermaid, katex;
    } cases[] = {
        {"plain", false, false},
        {"```mermaid\ngraph TD\n```", true, false},
        {"~~~mermaid\ngraph TD\n~~~", false, false},
        {"```Mermaid\n```", false, false},
        {"$$x$$", false, true},
        {"only \\[x\\]", false, true},
        {"inline \\(x\\)", false, true},
        {"```math\nx\n```", false, true},
        // Inline math alone needs KaTeX too; dollars that make no formula, or stand in code, do not.
        {"single $x$ dollars", false, true},
        {"costs $5 and $10", false, false},
        {"`$x$` and \\$y\\$", false, false},
    };
    // Only a backtick fence spelled exactly "mermaid" sets the Mermaid flag, so a tilde fence or
    // "Mermaid" does not.
    auto provider = loadedProvider();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        log.clear();
        provider->preparePreviewOfFileAtURL(urlOf(writeFile("c.md", c.text)), Completions{}.handler());
        auto entries = log.entries("PreviewProvider");
        auto flags = findEntry(entries, "Content-aware: hasMermaid=%{bool}d, hasKaTeX=%{bool}d");
        ASSERT_TRUE(flags);
        EXPECT_EQ(flags->arguments[0].text, c.mermaid ? "true" : "false");
        EXPECT_EQ(flags->arguments[1].text, c.katex ? "true" : "false");
        queue->runUntilIdle();
        ASSERT_FALSE(webView().loads().empty());
        const auto& html = webView().loads().back().html;
        // The page pulls in each script only when its flag is set.
        EXPECT_EQ(html.find("mermaid.min.js") != std::string::npos, c.mermaid);
        EXPECT_EQ(html.find("katex.min.js") != std::string::npos, c.katex);
    }
}

TEST_F(PreviewRequest, LocalImagesAreInlinedWhileTheAccessesAreHeld) {
    auto provider = loadedProvider();
    // A small image file in an img folder next to the page.
    writeFile("img/screenshot.png", std::string("\x89PNG\r\n\x1a\n", 8));
    auto file = writeFile("page.md", "![shot](img/screenshot.png)\n[next](other.md)\n");
    provider->preparePreviewOfFileAtURL(urlOf(file), Completions{}.handler());
    auto entries = log.entries("PreviewProvider");
    auto generated = findEntry(entries, "HTML generated, length: %ld, hasInlineData: %{bool}d, hasQfScheme: %{bool}d, hasRawPath: %{bool}d");
    ASSERT_TRUE(generated);
    // hasInlineData, the second argument, is true, and hasRawPath, the fourth, is false.
    EXPECT_EQ(generated->arguments[1].text, "true");
    EXPECT_EQ(generated->arguments[3].text, "false");
    queue->runUntilIdle();
    const auto& html = webView().loads().back().html;
    EXPECT_NE(html.find("src=\"data:image/png;base64,"), std::string::npos);
    EXPECT_NE(html.find("qf:///" + (root / "docs" / "other.md").string()), std::string::npos);
}

TEST_F(PreviewRequest, AppearanceComesFromTheDrawingAppearanceOnTheMainThreadAndFromDefaultsElsewhere) {
    auto provider = loadedProvider();
    auto file = writeFile("a.md", "text");
    auto isDarkPage = [&] {
        const auto& html = webView().loads().back().html;
        return html.find("data-is-dark=\"true\"") != std::string::npos;
    };
    // Runs the work on a new thread and waits for it to finish.
    auto onOtherThread = [&](auto work) { std::thread(work).join(); };

    // Main thread: the drawing appearance decides, an unknown name is light.
    for (auto [name, dark] : {std::pair{Platform::appearanceNameDarkAqua, true}, std::pair{Platform::appearanceNameAqua, false},
                              std::pair{"NSAppearanceNameVibrantDark", false}}) {
        SCOPED_TRACE(name);
        writeGlobalDefaults(R"({"AppleInterfaceStyle": "Dark"})"); // not read on the main thread
        Platform::Appearance::setSystemAppearanceSource([n = std::string(name)] { return n; });
        provider->preparePreviewOfFileAtURL(urlOf(file), Completions{}.handler());
        queue->runUntilIdle();
        EXPECT_EQ(isDarkPage(), dark);
    }

    // Any other thread: "AppleInterfaceStyle" decides, exactly "Dark"; nothing is light.
    Platform::Appearance::setSystemAppearanceSource([] { return std::string(Platform::appearanceNameDarkAqua); });
    for (auto [defaults, dark] : {std::pair{R"({"AppleInterfaceStyle": "Dark"})", true},
                                  std::pair{R"({"AppleInterfaceStyle": "dark"})", false}, std::pair{"{}", false}}) {
        SCOPED_TRACE(defaults);
        writeGlobalDefaults(defaults);
        // The request is made from another thread, and its page still loads when the fixture's
        // queue runs.
        onOtherThread([&] { provider->preparePreviewOfFileAtURL(urlOf(file), Completions{}.handler()); });
        queue->runUntilIdle();
        EXPECT_EQ(isDarkPage(), dark);
    }
}

TEST_F(PreviewRequest, EarlyCompletionsRunOnTheRequestsOwnThread) {
    auto provider = loadedProvider();
    std::thread::id calledOn;
    std::thread requester([&] {
        provider->preparePreviewOfFileAtURL(urlOf(root / "docs" / "missing.md"),
                                            [&](std::optional<Error>) { calledOn = std::this_thread::get_id(); });
        // The missing file fails early, and the handler runs on the requester's thread before
        // preparePreviewOfFileAtURL returns.
        EXPECT_EQ(calledOn, std::this_thread::get_id());
    });
    requester.join();
    // A default id here would mean the handler never ran.
    EXPECT_NE(calledOn, std::thread::id());
}
