/*
 * Drives a real WebKit view against the markdown scheme handler. It builds a temporary tree with a
 * document folder, holding a PNG and an HTML frame, and a resource folder, holding a style sheet.
 * It registers the handler for the "qf" scheme with the document folder and a list holding the
 * resource folder, then loads a page from an HTML string whose every link uses that scheme. Once
 * navigation finishes, it reads back the applied background colour and image sizes by script, and
 * checks the recorded status of each load, including a 404 for a script found in neither folder.
 */
#include "QuenfoldKit/MarkdownURLSchemeHandler.hpp"

#include "Platform/Web/WebKitBackend.hpp"
#include "Support/WebView.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace Platform;
using TestSupport::evaluate;
using TestSupport::NavigationOutcome;
using TestSupport::writePNG;
using namespace std::chrono_literals;
using QuenfoldKit::MarkdownURLSchemeHandler;
namespace fs = std::filesystem;

TEST(MarkdownURLSchemeHandlerInWebKit, ServesPageDocumentImageAndResourceStyleSheet) {
    ASSERT_TRUE(Web::initialize()) << "no display";
    // mkdtemp fills in the XXXXXX in place, so `name` then holds the created directory's path; the
    // null check stops the test before any file is written.
    char name[] = "/tmp/qf-handler-web-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    // The document folder's name holds a space, so the absolute image URL built from its encoded
    // path carries an escaped space rather than the plain name.
    const fs::path root = name, doc = root / "My Notes", res = root / "res";
    fs::create_directories(doc);
    fs::create_directories(res / "css");
    writePNG(doc / "photo.png", 5, 4);
    // The body's background is the only visible effect of this sheet, so reading its computed
    // colour back proves the sheet was served and applied.
    std::ofstream(res / "css/markdown.css") << "html,body{margin:0;background:rgb(10, 120, 200);}";
    std::ofstream(doc / "frame.html") << "<!DOCTYPE html><p>inside</p>";

    WebViewConfiguration configuration;
    // A non-persistent data store keeps cache and storage from carrying over between runs.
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
    // Every resource load reported for the view is kept, so statuses can be looked up after
    // navigation.
    Web::observeResourceLoads(*webView, [&](const Web::ResourceLoad& load) { loads.push_back(load); });
    auto outcome = std::make_shared<NavigationOutcome>();
    webView->setNavigationDelegate(outcome);

    // The image twice: by its document-relative name and in the writer's absolute form.
    const std::string absoluteImage = "qf:///" + std::string(URL::fileURL((doc / "photo.png").string()).encodedPath());
    const std::string page = "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"qf:///css/markdown.css\"></head><body>"
                             "<img id=\"relative\" src=\"qf:///photo.png\"><img id=\"absolute\" src=\"" + absoluteImage + "\">"
                             "<iframe id=\"frame\" src=\"qf:///frame.html\"></iframe>"
                             "<script src=\"qf:///js/missing.js\"></script></body></html>";
    webView->loadHTMLString(page, URL::fileURL(doc.string(), true));
    // runUntil pumps the event loop until the delegate has recorded any outcome or 30 seconds
    // pass; a failure would also end the wait and then show in the comparison below.
    ASSERT_TRUE(Web::runUntil([&] { return !outcome->calls.empty(); }, 30s));
    EXPECT_EQ(outcome->calls, std::vector<std::string>{"finish"});

    EXPECT_EQ(evaluate(*webView, "getComputedStyle(document.body).backgroundColor"), "\"rgb(10, 120, 200)\"");
    EXPECT_EQ(evaluate(*webView, "document.getElementById('relative').naturalWidth"), "5");
    EXPECT_EQ(evaluate(*webView, "document.getElementById('absolute').naturalHeight"), "4");

    // Gives the status of the first recorded load with exactly that URI, or -1 when none was seen,
    // so a request never made fails distinctly from a wrong status.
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
