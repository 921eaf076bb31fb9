#include "QuenfoldKit/MarkdownURLSchemeHandler.hpp"

#include "Platform/Web/WebKitBackend.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace Platform;
using namespace std::chrono_literals;
using QuenfoldKit::MarkdownURLSchemeHandler;
namespace fs = std::filesystem;

namespace {

struct Outcome : NavigationDelegate {
    std::vector<std::string> calls;
    void didFinishNavigation(WebView&) override { calls.push_back("finish"); }
    void didFailNavigation(WebView&, const Error& e) override { calls.push_back("fail " + e.localizedDescription()); }
    void didFailProvisionalNavigation(WebView&, const Error& e) override {
        calls.push_back("provisional " + e.localizedDescription());
    }
};

std::string evaluate(WebView& view, const std::string& script) {
    std::optional<Result<std::string>> answer;
    view.evaluateJavaScript(script, [&](Result<std::string> r) { answer = std::move(r); });
    EXPECT_TRUE(Web::runUntil([&] { return answer.has_value(); }, 20s)) << script;
    if (!answer) return "<no answer>";
    if (!*answer) return "<error " + answer->error().localizedDescription() + ">";
    return answer->value();
}

void writePNG(const fs::path& path, int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 0.5, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

} // namespace

TEST(MarkdownURLSchemeHandlerInWebKit, ServesPageDocumentImageAndResourceStyleSheet) {
    ASSERT_TRUE(Web::initialize()) << "no display";
    char name[] = "/tmp/qf-handler-web-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const fs::path root = name, doc = root / "My Notes", res = root / "res";
    fs::create_directories(doc);
    fs::create_directories(res / "css");
    writePNG(doc / "photo.png", 5, 4);
    std::ofstream(res / "css/markdown.css") << "html,body{margin:0;background:rgb(10, 120, 200);}";
    std::ofstream(doc / "frame.html") << "<!DOCTYPE html><p>inside</p>";

    WebViewConfiguration configuration;
    configuration.setWebsiteDataStore(WebsiteDataStore::nonPersistentDataStore());
    configuration.setURLSchemeHandler(
        std::make_shared<MarkdownURLSchemeHandler>(URL::fileURL(doc.string(), true),
                                                   std::vector<URL>{URL::fileURL(res.string(), true)}),
        "qf");
    auto webView = makeWebView(Rect{0, 0, 400, 300}, configuration);
    auto rootView = std::make_shared<NSView>();
    rootView->addSubview(webView);
    Web::HostWindow host(Web::HostWindow::Kind::offscreen, rootView, 400, 300);
    host.show();

    std::vector<Web::ResourceLoad> loads;
    Web::observeResourceLoads(*webView, [&](const Web::ResourceLoad& load) { loads.push_back(load); });
    auto outcome = std::make_shared<Outcome>();
    webView->setNavigationDelegate(outcome);

    // The image twice: by its document-relative name and in the writer's absolute form.
    const std::string absoluteImage = "qf:///" + std::string(URL::fileURL((doc / "photo.png").string()).encodedPath());
    const std::string page = "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"qf:///css/markdown.css\"></head><body>"
                             "<img id=\"relative\" src=\"qf:///photo.png\"><img id=\"absolute\" src=\"" + absoluteImage + "\">"
                             "<iframe id=\"frame\" src=\"qf:///frame.html\"></iframe>"
                             "<script src=\"qf:///js/missing.js\"></script></body></html>";
    webView->loadHTMLString(page, URL::fileURL(doc.string(), true));
    ASSERT_TRUE(Web::runUntil([&] { return !outcome->calls.empty(); }, 30s));
    EXPECT_EQ(outcome->calls, std::vector<std::string>{"finish"});

    EXPECT_EQ(evaluate(*webView, "getComputedStyle(document.body).backgroundColor"), "\"rgb(10, 120, 200)\"");
    EXPECT_EQ(evaluate(*webView, "document.getElementById('relative').naturalWidth"), "5");
    EXPECT_EQ(evaluate(*webView, "document.getElementById('absolute').naturalHeight"), "4");

    auto statusOf = [&](const std::string& uri) {
        for (const auto& load : loads)
            if (load.uri == uri) return load.statusCode;
        return -1;
    };
    EXPECT_EQ(statusOf("qf:///css/markdown.css"), 200);
    EXPECT_EQ(statusOf("qf:///photo.png"), 200);
    EXPECT_EQ(statusOf(absoluteImage), 200);
    EXPECT_EQ(statusOf("qf:///frame.html"), 200);
    EXPECT_EQ(statusOf("qf:///js/missing.js"), 404);

    fs::remove_all(root);
}
