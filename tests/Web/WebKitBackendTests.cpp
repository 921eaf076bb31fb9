/*
 * Runs the WebKit backend end to end under GoogleTest. Each test builds a view with showWebView,
 * which uses a non-persistent store and pins the view into a shown offscreen HostWindow. It then
 * loads HTML and spins the main loop with Web::runUntil until a NavigationOutcome or an observer
 * has recorded something, and checks the results of scripts, the loads and the handler's requests.
 * Observers fill vectors that the tests capture by reference, and they do so only while the loop
 * runs. Delegates and observers are attached before the load, so no report is missed. The
 * fixture's per-process folder holds the style sheet and image that the "qf" pages use.
 */
#include "Platform/FileSystem.hpp"
#include "Platform/ResourceAnswer.hpp"
#include "Platform/Web/WebKitBackend.hpp"
#include "Support/WebView.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

using namespace Platform;
using TestSupport::evaluate;
using TestSupport::personClicks;
using TestSupport::NavigationOutcome;
using TestSupport::writePNG;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

/// Serves files of one folder through the shared answering steps and records each request.
class FolderHandler : public URLSchemeHandler {
public:
    explicit FolderHandler(fs::path folder) : folder_(std::move(folder)) {}
    // Records the absolute URL of every request that has one, then hands the task to
    // ResourceAnswer::answer with the resolver below; the first test expects a file that does not
    // exist to come back as a 404 answer.
    void startURLSchemeTask(WebView&, const std::shared_ptr<URLSchemeTask>& task) override {
        assertMainThread("startURLSchemeTask");
        if (task->request().url) requested.push_back(task->request().url->absoluteString());
        const Error invalid{"test", 3, {{localizedDescriptionKey, "Invalid scheme"}}};
        ResourceAnswer::answer(*task, invalid, [this](const std::string& rel) -> std::optional<URL> {
            // The relative path is resolved inside folder_, and only a file that exists is
            // returned.
            auto candidate = URL::fileURL(folder_.string(), true).appendingPathComponent(rel);
            if (FileSystem::fileExists(candidate.path())) return candidate;
            return std::nullopt;
        });
    }
    // The handler keeps no state per task, so there is nothing to stop.
    void stopURLSchemeTask(WebView&, const std::shared_ptr<URLSchemeTask>&) override {}
    // Every URL asked for, in arrival order, including those of files that do not exist; tests
    // sort or clear it before comparing.
    std::vector<std::string> requested;

private:
    fs::path folder_;
};

/// The page's root view with the web view pinned to its edges, as a view controller sets it up.
std::shared_ptr<NSView> pinnedRoot(const std::shared_ptr<WebView>& webView) {
    auto root = std::make_shared<NSView>();
    // Without this, the view's autoresizing mask would add constraints that conflict with the four
    // edge constraints below.
    webView->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(webView);
    LayoutConstraint::activateConstraints({webView->topAnchor().constraintEqualToAnchor(root->topAnchor()),
                                           webView->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
                                           webView->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
                                           webView->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor())});
    return root;
}

/// A web view made from `configuration` (with a non-persistent store), pinned into a shown
/// offscreen window of the given size.
struct ShownWebView {
    std::shared_ptr<WebView> webView;
    // Members are destroyed in reverse order, so the window goes before the view it holds.
    std::unique_ptr<Web::HostWindow> host;
};
// The configuration is taken by value, so setting its data store leaves the caller's copy
// untouched; the zero Rect is replaced by the size the constraints give once the window lays out.
ShownWebView showWebView(WebViewConfiguration configuration, int width, int height) {
    configuration.setWebsiteDataStore(WebsiteDataStore::nonPersistentDataStore());
    ShownWebView shown;
    shown.webView = makeWebView(Rect{}, configuration);
    shown.host = std::make_unique<Web::HostWindow>(Web::HostWindow::Kind::offscreen, pinnedRoot(shown.webView), width, height);
    shown.host->show();
    return shown;
}

/// The web processes that this process has started and that still run.
std::set<int> webProcesses() { return TestSupport::webProcessesOf(::getpid()); }

// Each test gets the same folder name, because it is per process, and TearDown empties it between
// tests.
class WebKitBackend : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // An ASSERT in SetUp ends the test before its body runs when there is no display.
        ASSERT_TRUE(Web::initialize()) << "no display";
        dir = fs::temp_directory_path() / ("qf-web-" + std::to_string(::getpid()));
        fs::create_directories(dir / "css");
        // This colour is checked both through the computed style and at a pixel of the snapshot.
        std::ofstream(dir / "css/page.css") << "html,body{margin:0;background:rgb(200, 30, 60);}";
        // A 3×2 image, so its naturalWidth reads 3.
        writePNG(dir / "dot.png", 3, 2);
    }
    void TearDown() override { fs::remove_all(dir); }
};

} // namespace

TEST_F(WebKitBackend, PageLoadsStyleAndImageThroughTheSchemeAndSeesA404) {
    auto handler = std::make_shared<FolderHandler>(dir);
    WebViewConfiguration configuration;
    configuration.setURLSchemeHandler(handler, "qf");
    // At 400×300, the pixel read from the snapshot at (200, 150) is the page's centre, far from
    // the small images at the top left.
    auto shown = showWebView(configuration, 400, 300);
    auto& webView = shown.webView;

    std::vector<Web::ResourceLoad> loads;
    // Records the URI and status of each resource load; statusOf below searches these.
    Web::observeResourceLoads(*webView, [&](const Web::ResourceLoad& load) { loads.push_back(load); });
    auto outcome = std::make_shared<NavigationOutcome>();
    webView->setNavigationDelegate(outcome);
    // A colour unlike the style sheet's, so the centre pixel matches only where the page itself
    // was drawn.
    webView->setUnderPageBackgroundColor(NSColor::colorWithRed(0.094, 0.094, 0.102, 1.0));

    const std::string page = R"(<!DOCTYPE html><html><head><link rel="stylesheet" href="qf:///css/page.css"></head>
        <body><img id="dot" src="qf:///dot.png"><img id="gone" src="qf:///missing.png"></body></html>)";
    webView->loadHTMLString(page, URL::fileURL(dir.string(), true));
    ASSERT_TRUE(Web::runUntil([&] { return !outcome->calls.empty(); }, 30s));
    // Exactly one call: a finish and no failure.
    EXPECT_EQ(outcome->calls, std::vector<std::string>{"finish"});

    EXPECT_EQ(evaluate(*webView, "getComputedStyle(document.body).backgroundColor"), "\"rgb(200, 30, 60)\"");
    EXPECT_EQ(evaluate(*webView, "document.getElementById('dot').naturalWidth"), "3");
    EXPECT_EQ(evaluate(*webView, "document.getElementById('gone').naturalWidth"), "0");
    // The base URL given to loadHTMLString becomes the document's base.
    EXPECT_EQ(evaluate(*webView, "document.baseURI"), "\"" + URL::fileURL(dir.string(), true).absoluteString() + "\"");

    // Loads run side by side, so the order of arrival is not fixed.
    std::sort(handler->requested.begin(), handler->requested.end());
    EXPECT_EQ(handler->requested,
              (std::vector<std::string>{"qf:///css/page.css", "qf:///dot.png", "qf:///missing.png"}));
    // Gives the status of the first load seen for the URI, or -1 when none was seen.
    auto statusOf = [&](const std::string& uri) {
        for (const auto& l : loads)
            if (l.uri == uri) return l.statusCode;
        return -1;
    };
    EXPECT_EQ(statusOf("qf:///css/page.css"), 200);
    EXPECT_EQ(statusOf("qf:///dot.png"), 200);
    EXPECT_EQ(statusOf("qf:///missing.png"), 404); // an answer, not a network error

    // The snapshot shows the page: the style sheet's colour away from the image.
    std::optional<Result<std::string>> shot;
    webView->takeSnapshot([&](Result<std::string> r) { shot = std::move(r); });
    ASSERT_TRUE(Web::runUntil([&] { return shot.has_value(); }, 20s));
    ASSERT_TRUE(shot->ok()) << shot->error().localizedDescription();
    // A PNG signature alone is 8 bytes, and bytes 1 to 3 of it spell "PNG".
    ASSERT_GT(shot->value().size(), 8u);
    EXPECT_EQ(shot->value().substr(1, 3), "PNG");
    const fs::path png = dir / "shot.png";
    std::ofstream(png, std::ios::binary) << shot->value();
    // Cairo reads PNGs from a file, hence the write just above.
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(image), 400);
    const unsigned char* pixels = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    // Row 150 and column 200 at 4 bytes a pixel; cairo's ARGB32 pixels are native-endian 32-bit
    // words, so the mask keeps red, green and blue: (200<<16)|(30<<8)|60 is 0xC81E3C.
    const auto* pixel = reinterpret_cast<const std::uint32_t*>(pixels + 150 * stride + 200 * 4);
    EXPECT_EQ(*pixel & 0xFFFFFF, (200u << 16) | (30u << 8) | 60u);
    cairo_surface_destroy(image);
}

TEST_F(WebKitBackend, OnlyTheNewestLoadIsReportedAndScriptErrorsComeBack) {
    auto shown = showWebView(WebViewConfiguration{}, 200, 100);
    auto& webView = shown.webView;
    auto outcome = std::make_shared<NavigationOutcome>();
    webView->setNavigationDelegate(outcome);

    // The second load is asked for before the first can report anything.
    webView->loadHTMLString("<p id=x>first</p>", std::nullopt);
    webView->loadHTMLString("<p id=x>second</p>", std::nullopt);
    ASSERT_TRUE(Web::runUntil([&] { return !outcome->calls.empty(); }, 30s));
    // A wait that ends only by its time-out, to let late reports arrive.
    Web::runUntil([] { return false; }, 300ms); // anything late about the first load would show now
    EXPECT_EQ(outcome->calls, std::vector<std::string>{"finish"});
    EXPECT_EQ(evaluate(*webView, "document.getElementById('x').textContent"), "\"second\"");
    // Results come back as JSON text, with the keys in the order of the object.
    EXPECT_EQ(evaluate(*webView, "({a: [1, 'b'], c: null})"), R"({"a":[1,"b"],"c":null})");
    EXPECT_EQ(evaluate(*webView, "undefined"), "null");
    // rfind at position 0 tests that the text starts with "<error ".
    EXPECT_EQ(evaluate(*webView, "throw new Error('broken')").rfind("<error ", 0), 0u);
}

TEST_F(WebKitBackend, AFileBaseThatIsNotUTF8FailsInsteadOfStayingBlank) {
    auto shown = showWebView(WebViewConfiguration{}, 200, 100);
    auto& webView = shown.webView;
    // The byte 0xFF never occurs in UTF-8, so this base folder's path is not valid UTF-8.
    const URL odd = URL::fileURL((dir / "ff\xffonly").string(), true);

    auto outcome = std::make_shared<NavigationOutcome>();
    webView->setNavigationDelegate(outcome);
    webView->loadHTMLString("<p id=x>odd</p>", odd);
    // The refusal must not be reported from inside loadHTMLString.
    EXPECT_TRUE(outcome->calls.empty()) << "reported from the main loop, not from inside the call";
    ASSERT_TRUE(Web::runUntil([&] { return !outcome->calls.empty(); }, 30s));
    Web::runUntil([] { return false; }, 300ms);
    EXPECT_EQ(outcome->calls, std::vector<std::string>{"provisional The page's base folder is not a UTF-8 path"});

    // A newer load asked for at once replaces the refused one, which then reports nothing.
    auto next = std::make_shared<NavigationOutcome>();
    webView->setNavigationDelegate(next);
    // This one would be refused, but the load asked for right after it replaces it.
    webView->loadHTMLString("<p id=x>odd again</p>", odd);
    webView->loadHTMLString("<p id=x>fine</p>", URL::fileURL(dir.string(), true));
    ASSERT_TRUE(Web::runUntil([&] { return !next->calls.empty(); }, 30s));
    Web::runUntil([] { return false; }, 300ms);
    EXPECT_EQ(next->calls, std::vector<std::string>{"finish"});
    EXPECT_EQ(evaluate(*webView, "document.getElementById('x').textContent"), "\"fine\"");
}

TEST_F(WebKitBackend, GLibMainQueueRunsItemsInOrderAndDelaysOnTime) {
    std::vector<int> ran;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration delayed{};
    mainQueue().async([&] { ran.push_back(1); });
    // The join puts item 2 in the queue before item 3 is scheduled, so the expected order follows
    // from the queue keeping its order.
    std::thread([&] { mainQueue().async([&] { ran.push_back(2); }); }).join(); // any thread may submit
    mainQueue().asyncAfter(30ms, [&] {
        delayed = std::chrono::steady_clock::now() - start;
        ran.push_back(3);
    });
    ASSERT_TRUE(Web::runUntil([&] { return ran.size() == 3; }, 5s));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    // Measured from before any submission, so the delay can only read longer than the time asked
    // for.
    EXPECT_GE(delayed, 30ms);
}

/// Answers every request of whatever scheme it is registered for with one SVG image.
class ImageHandler : public URLSchemeHandler {
public:
    // Answers at once with a 3×2 SVG, so each image in the page reads a naturalWidth of 3.
    void startURLSchemeTask(WebView&, const std::shared_ptr<URLSchemeTask>& task) override {
        task->didReceiveResponse(HTTPURLResponse(*task->request().url, 200, "HTTP/1.1",
                                                 HTTPURLResponse::HeaderFields{{"Content-Type", "image/svg+xml"}}));
        task->didReceiveData(R"(<svg xmlns="http://www.w3.org/2000/svg" width="3" height="2"/>)");
        task->didFinish();
    }
    void stopURLSchemeTask(WebView&, const std::shared_ptr<URLSchemeTask>&) override {}
};

TEST_F(WebKitBackend, EachSetOfHandlerSchemesGetsItsOwnFence) {
    // Joined with "-", these two sets would read alike; each view must still load its own schemes.
    auto load = [&](std::vector<std::string> schemes) {
        WebViewConfiguration configuration;
        for (const auto& scheme : schemes) configuration.setURLSchemeHandler(std::make_shared<ImageHandler>(), scheme);
        auto shown = showWebView(configuration, 200, 100);
        auto outcome = std::make_shared<NavigationOutcome>();
        shown.webView->setNavigationDelegate(outcome);
        std::string page;
        for (const auto& scheme : schemes) page += "<img src=\"" + scheme + ":///dot.png\">";
        shown.webView->loadHTMLString(page, URL::fileURL(dir.string(), true));
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void and this
        // lambda returns a string.
        EXPECT_TRUE(Web::runUntil([&] { return !outcome->calls.empty(); }, 30s));
        return evaluate(*shown.webView, "Array.from(document.images).map(i => i.naturalWidth).join()");
    };
    // One scheme gives one image ("3"), and two schemes give two ("3,3"); both sets join to
    // "qf-x".
    EXPECT_EQ(load({"qf-x"}), "\"3\"");
    EXPECT_EQ(load({"qf", "x"}), "\"3,3\"");
}

TEST_F(WebKitBackend, ARefusedLoadSupersedesTheOneBeforeIt) {
    auto shown = showWebView(WebViewConfiguration{}, 200, 100);
    auto& webView = shown.webView;
    auto first = std::make_shared<NavigationOutcome>();
    webView->setNavigationDelegate(first);
    webView->loadHTMLString("<p id=x>first</p>", std::nullopt); // the fence stands from here on
    ASSERT_TRUE(Web::runUntil([&] { return !first->calls.empty(); }, 30s));

    auto outcome = std::make_shared<NavigationOutcome>();
    webView->setNavigationDelegate(outcome);
    // Both loads are asked for together; the refused one comes later, so it is the only one
    // reported.
    webView->loadHTMLString("<p id=x>fine</p>", URL::fileURL(dir.string(), true));
    webView->loadHTMLString("<p id=x>odd</p>", URL::fileURL((dir / "ff\xffonly").string(), true));
    ASSERT_TRUE(Web::runUntil([&] { return !outcome->calls.empty(); }, 30s));
    // A longer wait, so a finish of the "fine" load could still show up.
    Web::runUntil([] { return false; }, 1000ms); // the first load's finish, were it still reported
    EXPECT_EQ(outcome->calls, std::vector<std::string>{"provisional The page's base folder is not a UTF-8 path"});
}

TEST_F(WebKitBackend, APageThatAPersonLeavesIsNoLongerTheLoadedOne) {
    std::ofstream(dir / "sibling.html") << "<p id=x>sibling</p>";
    // The press may also come before the view has heard that the pointer reached the link.
    for (const bool pressAtOnce : {false, true}) {
        // The same scenario runs once for each way of pressing, with a fresh view each time.
        SCOPED_TRACE(pressAtOnce ? "pressed at once" : "pressed once the pointer rests");
        auto shown = showWebView(WebViewConfiguration{}, 200, 100);
        auto& webView = shown.webView;
        auto outcome = std::make_shared<NavigationOutcome>();
        webView->setNavigationDelegate(outcome);
        EXPECT_FALSE(Web::showsLoadedPage(*webView));
        webView->loadHTMLString("<style>a{display:block;height:50px}</style><p id=x>loaded</p><a href=\"sibling.html\">on</a>",
                                URL::fileURL(dir.string(), true));
        ASSERT_TRUE(Web::runUntil([&] { return !outcome->calls.empty(); }, 30s));
        EXPECT_TRUE(Web::showsLoadedPage(*webView));
        // A point 10 px inside the link's top-left corner, returned as text such as "[18,18]".
        const auto box = evaluate(*webView, "(r => [r.left + 10, r.top + 10])(document.querySelector('a').getBoundingClientRect())");
        ASSERT_EQ(box.front(), '[') << box;
        const auto comma = box.find(',');
        // x is read between '[' and the comma; y is read after the comma, where stod stops at ']'.
        personClicks(std::stod(box.substr(1, comma - 1)), std::stod(box.substr(comma + 1)), 1, pressAtOnce);
        // The result is ignored here; the EXPECT on the next line reports a time-out.
        Web::runUntil([&] { return !Web::showsLoadedPage(*webView); }, 10s);
        EXPECT_FALSE(Web::showsLoadedPage(*webView));
        EXPECT_EQ(evaluate(*webView, "document.getElementById('x').textContent"), "\"sibling\"");
    }
}

// A page's requests to the view's handlers are bounded, from one page to the next: beyond their
// number none reaches the handler, beyond the bytes answered none is answered; a new page starts
// afresh.
TEST_F(WebKitBackend, APagesRequestsToTheHandlersAreBoundedInNumberAndBytes) {
    // Each tiny script is two bytes; the query "?i" in the page makes every load a separate URL.
    std::ofstream(dir / "tiny.js") << "0;";
    std::ofstream(dir / "large.js") << "/*" << std::string((std::size_t{1} << 20) - 4, ' ') << "*/"; // 1 MiB
    auto handler = std::make_shared<FolderHandler>(dir);
    WebViewConfiguration configuration;
    configuration.setURLSchemeHandler(handler, "qf");
    auto shown = showWebView(configuration, 200, 100);
    auto& webView = shown.webView;
    std::vector<std::string> said;
    Web::observePageMessages(*webView, "test", [&](const std::string& json) { said.push_back(json); });
    // Scripts of `count` loads of `name`, `together` at a time; the page then says how many loaded.
    auto page = [](const char* name, std::size_t count, std::size_t together) {
        // The script loads `count` scripts in batches of `together`, counts each onload as 1 and
        // each onerror as 0, and posts the total to the "test" handler.
        return "<script>const one = i => new Promise(done => { const s = document.createElement('script'); s.src = 'qf:///" +
               std::string(name) + "?' + i; s.onload = () => done(1); s.onerror = () => done(0); document.head.append(s); });\n"
               "(async () => { let loaded = 0; for (let i = 0; i < " + std::to_string(count) + "; i += " + std::to_string(together) +
               ") loaded += (await Promise.all(Array.from({length: " + std::to_string(together) +
               "}, (_, j) => one(i + j)))).reduce((a, b) => a + b, 0);\n"
               "window.webkit.messageHandlers.test.postMessage(loaded); })();</script>";
    };
    // How many whole 1 MiB scripts the byte budget answers; a budget of 8 MiB would give 8.
    const std::size_t largeAnswered = Web::schemeAnswerBudget >> 20;
    // The first page asks for 100 loads beyond the request budget, in batches of 100. The second
    // asks for 20 large scripts beyond the byte budget, one at a time, so the budget runs out at a
    // known load.
    const struct {
        std::string html;
        std::size_t loaded, handled; ///< the page's loads that succeeded, and the requests the handler saw
    } pages[] = {
        {page("tiny.js", Web::schemeRequestBudget + 100, 100), Web::schemeRequestBudget, Web::schemeRequestBudget},
        // Once the bytes are spent, no request reaches the handler.
        {page("large.js", largeAnswered + 20, 1), largeAnswered, largeAnswered},
    };
    // Both pages load into the same view, so the second page's full counts show that the budgets
    // start again with each page.
    for (const auto& p : pages) {
        said.clear();
        handler->requested.clear();
        webView->loadHTMLString(p.html, URL::fileURL(dir.string(), true));
        // A long limit, since a page makes up to hundreds of loads, or tens of 1 MiB loads in a
        // row.
        ASSERT_TRUE(Web::runUntil([&] { return !said.empty(); }, 120s));
        EXPECT_EQ(said.front(), std::to_string(p.loaded));
        EXPECT_EQ(handler->requested.size(), p.handled);
    }
}

TEST_F(WebKitBackend, AViewStartsItsWebProcessBeforeItsFirstPage) {
    // Processes that were already running are excluded, so only one started for this view counts.
    const auto before = webProcesses();
    auto shown = showWebView(WebViewConfiguration{}, 200, 100);
    auto& webView = shown.webView;
    auto outcome = std::make_shared<NavigationOutcome>();
    webView->setNavigationDelegate(outcome);
    // Nothing asked of the view yet: no page, no script.
    EXPECT_TRUE(Web::runUntil(
        [&] { return std::ranges::any_of(webProcesses(), [&](int pid) { return !before.contains(pid); }); }, 30s));
    // The process must start with no page loaded, and so no navigation reported.
    EXPECT_TRUE(outcome->calls.empty());

    webView->loadHTMLString("<p id=x>first</p>", URL::fileURL(dir.string(), true));
    ASSERT_TRUE(Web::runUntil([&] { return !outcome->calls.empty(); }, 30s));
    Web::runUntil([] { return false; }, 300ms);
    EXPECT_EQ(outcome->calls, std::vector<std::string>{"finish"});
    EXPECT_TRUE(Web::showsLoadedPage(*webView));
    EXPECT_EQ(evaluate(*webView, "document.getElementById('x').textContent"), "\"first\"");
}

namespace {

/// A leak of our own, made where WebKit calls us: in the delegate's call from the view's
/// load-changed handler.
[[gnu::noinline]] void plantLeak() {
    // The volatile pointer keeps the allocation from being optimised away, and noinline keeps
    // plantLeak as a frame of its own; the parent test searches the report for that name.
    char* volatile leaked = new char[48];
    leaked[0] = 1;
    // No pointer to the block remains, so the leak checker reports it as a direct leak of 48
    // bytes.
    leaked = nullptr;
}

struct LeakingDelegate : NavigationOutcome {
    // Leaks first, then records "finish" through the base class, which the child run waits for.
    void didFinishNavigation(WebView& view) override {
        plantLeak();
        NavigationOutcome::didFinishNavigation(view);
    }
};

} // namespace

// The leak checks of the sanitizer build see a leak of ours whatever calls the code that makes
// it: their suppressions cover WebKit's own allocations, not everything WebKit's frames lead to.
// The test runs itself once more with a leak planted, and reads what the leak checker says.
TEST_F(WebKitBackend, ALeakOfOursInAWebKitCallbackIsReported) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only the sanitizer build checks for leaks";
#else
    // The child run: it loads one page, lets the delegate leak, and returns; the leak checker then
    // reports at exit.
    if (std::getenv("QF_PLANT_LEAK")) {
        auto shown = showWebView(WebViewConfiguration{}, 200, 100);
        auto outcome = std::make_shared<LeakingDelegate>();
        shown.webView->setNavigationDelegate(outcome);
        shown.webView->loadHTMLString("<p>leak</p>", URL::fileURL(dir.string(), true));
        ASSERT_TRUE(Web::runUntil([&] { return !outcome->calls.empty(); }, 30s));
        EXPECT_EQ(outcome->calls, std::vector<std::string>{"finish"});
        return;
    }
    const fs::path report = dir / "leak-report.txt";
    // The child is this same test executable.
    const std::string program = fs::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=WebKitBackend.ALeakOfOursInAWebKitCallbackIsReported";
    // Only this test runs in the child; stdout is discarded, and stderr, where the leak report
    // goes, is written to the report file.
    const std::string command = "QF_PLANT_LEAK=1 '" + program + "' '" + filter + "' >/dev/null 2>'" + report.string() + "'";
    const int status = std::system(command.c_str());
    std::ifstream in(report);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A leak found at exit makes the child's status non-zero.
    EXPECT_NE(status, 0) << said;
    EXPECT_NE(said.find("Direct leak of 48 byte(s)"), std::string::npos) << said;
    EXPECT_NE(said.find("plantLeak"), std::string::npos) << said;
#endif
}
