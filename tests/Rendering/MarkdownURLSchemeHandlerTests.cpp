/*
 * Tests a handler that answers "qf:" requests with file contents. SetUp builds a temporary tree of
 * document and resource folders. Each test builds a handler over some of those folders and sends
 * an address through a recording task. It then compares the task's callback sequence, response,
 * headers and body with the served, not-found and failed patterns below. TearDown undoes any
 * main-bundle override, so a bundle set by one test never reaches the next.
 */
#include "QuenfoldKit/MarkdownHTMLService.hpp"
#include "QuenfoldKit/MarkdownURLSchemeHandler.hpp"

#include "Platform/Bundle.hpp"
#include "Platform/ResourceAnswer.hpp"
#include "Platform/Text.hpp"
#include "Platform/Testing/FakeWebView.hpp"
#include "Platform/Testing/RecordingURLSchemeTask.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using Platform::URL;
using Platform::Testing::FakeWebView;
using Platform::Testing::RecordingURLSchemeTask;
using QuenfoldKit::MarkdownURLSchemeHandler;
namespace fs = std::filesystem;

namespace {

using Folders = std::optional<std::vector<URL>>;

void write(const fs::path& path, std::string_view text) {
    // Parent folders are made first so one call can write a nested path such as
    // "res1/css/markdown.css"; the stream is a temporary, so the file is closed and complete when
    // the statement ends.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The true argument marks the URL as a folder, the form the handler takes for every folder it
// searches.
URL folderURL(const fs::path& path) { return URL::fileURL(path.string(), true); }

class SchemeHandlerTest : public ::testing::Test {
protected:
    // root is a unique temporary folder; doc is the document folder; res1 and res2 are resource
    // folders that standard() searches in that order.
    fs::path root, doc, res1, res2;

    void SetUp() override {
        // mkdtemp rewrites the trailing Xs in place, so the template must be a writable array; a
        // null return stops SetUp through the assertion.
        char name[] = "/tmp/qf-handler-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        root = name;
        doc = root / "doc";
        res1 = root / "res1";
        res2 = root / "res2";
        // Each file tests one rule: a name with a space, an upper-case extension, a non-image
        // extension, an empty body, a name that is only an extension, and shared.css in both doc
        // and res1 to show which folder wins.
        write(doc / "pic.png", "doc-png");
        write(doc / "my pic.png", "spaced");
        write(doc / "PHOTO.JPG", "jpeg");
        write(doc / "notes.md", "# notes");
        write(doc / "empty.js", "");
        write(doc / "shared.css", "from-doc");
        write(doc / ".css", "dotfile");
        write(res1 / "shared.css", "from-res1");
        write(res1 / "css/markdown.css", "res1-css");
        write(res1 / "fonts/a.woff2", "font");
        write(res2 / "css/markdown.css", "res2-css");
        write(res2 / "js/only2.js", "res2-js");
        // The empty "sub" folder is both a readable-folder failure case and the reason
        // "sub/../pic.png" resolves while "nosuch/../pic.png" does not.
        fs::create_directories(doc / "sub");
    }
    void TearDown() override {
        // Clears any bundle installed by useBundleResources so later tests see the default main
        // bundle again.
        Platform::Bundle::overrideMainBundle(std::nullopt);
        std::error_code ignored;
        // The unreadable-file test strips every permission from locked.txt, so they are restored
        // before removal; the error_code form keeps the usual case, where the file does not exist,
        // from throwing.
        fs::permissions(doc / "locked.txt", fs::perms::owner_all, ignored);
        fs::remove_all(root);
    }

    std::shared_ptr<RecordingURLSchemeTask> ask(MarkdownURLSchemeHandler& handler, std::string_view address) {
        auto task = RecordingURLSchemeTask::forAddress(address);
        // The handler is driven directly with the fixture's web view; the last test shows each
        // task is finished before start returns, so the task can be inspected at once.
        handler.startURLSchemeTask(webView, task);
        return task;
    }
    MarkdownURLSchemeHandler standard() { return MarkdownURLSchemeHandler(folderURL(doc), Folders{{folderURL(res1), folderURL(res2)}}); }

    /// A main bundle whose resources folder is `resources`.
    void useBundleResources(const std::optional<fs::path>& resources) {
        std::optional<URL> url;
        if (resources) url = folderURL(*resources);
        // The bundle's own URL sits under root; only the resources URL, or its absence, matters to
        // the handler.
        Platform::Bundle::overrideMainBundle(Platform::Bundle(folderURL(root / "App.app"), url));
    }

    FakeWebView webView{Platform::Rect{}, Platform::WebViewConfiguration{}};
};

// A hit sends a response, one data block and a finish.
std::vector<std::string> served() { return {"didReceiveResponse", "didReceiveData", "didFinish"}; }
// A miss sends a response and a finish with no data.
std::vector<std::string> notFound() { return {"didReceiveResponse", "didFinish"}; }
// A failure sends only an error, with no response.
std::vector<std::string> failed() { return {"didFailWithError"}; }

void expectServed(const RecordingURLSchemeTask& task, std::string_view body, std::string_view type, std::string_view address) {
    // ASSERT returns from the helper on a wrong sequence, so the at(0) reads below never run on a
    // task that lacks them.
    ASSERT_EQ(task.calls(), served()) << address;
    const auto& response = task.responses().at(0);
    EXPECT_EQ(response.statusCode(), 200) << address;
    EXPECT_EQ(response.httpVersion(), "HTTP/1.1");
    EXPECT_EQ(response.url().absoluteString(), address);
    ASSERT_TRUE(response.headerFields().has_value());
    // The header set must be exactly one Content-Type field, so any extra header fails the
    // comparison.
    EXPECT_EQ(*response.headerFields(), (Platform::HTTPURLResponse::HeaderFields{{"Content-Type", std::string(type)}}))
        << address;
    EXPECT_EQ(task.dataBlocks().at(0), body) << address;
}

void expectNotFound(const RecordingURLSchemeTask& task, std::string_view address) {
    ASSERT_EQ(task.calls(), notFound()) << address;
    EXPECT_EQ(task.responses().at(0).statusCode(), 404);
    EXPECT_EQ(task.responses().at(0).httpVersion(), "HTTP/1.1");
    // Unlike a 200, which has exactly one Content-Type field, a 404 response carries no header
    // set.
    EXPECT_FALSE(task.responses().at(0).headerFields().has_value()) << "a 404 has no header dictionary at all";
}

} // namespace

TEST_F(SchemeHandlerTest, SearchesAbsolutePathThenDocumentFolderThenResourceFoldersInOrder) {
    auto handler = standard();
    // A name that exists at "/" + name, in the document folder and in a resource folder.
    const std::string rel = (root / "abs.css").string().substr(1);
    write(root / "abs.css", "absolute");
    write(doc / rel, "doc-copy");
    write(res1 / rel, "res-copy");

    struct Case { std::string address; std::string body; std::string type; } cases[] = {
        {"qf:///pic.png", "doc-png", "image/png"},
        {"qf:///shared.css", "from-doc", "text/css"},                // document folder before resources
        {"qf:///css/markdown.css", "res1-css", "text/css"},          // first resource folder first
        {"qf:///js/only2.js", "res2-js", "application/javascript"},  // later folders still searched
        {"qf:///fonts/a.woff2", "font", "font/woff2"},
        {"qf:///" + rel, "absolute", "text/css"},                    // the absolute path wins over both
        // The HTML writer's form: "qf:///" then an absolute path with its own "/".
        {"qf:///" + (doc / "pic.png").string(), "doc-png", "image/png"},
        {"qf:///my%20pic.png", "spaced", "image/png"},               // decoded before the search
        {"qf:///pic.png?v=2#top", "doc-png", "image/png"},           // query and fragment take no part
        {"qf:///PHOTO.JPG", "jpeg", "image/jpeg"},                   // the extension is lower-cased
        {"qf:///notes.md", "# notes", "application/octet-stream"},
        {"qf:///.css", "dotfile", "text/css"},                       // the text after the last "."
        {"qf:///sub/../pic.png", "doc-png", "image/png"},            // no normalisation; the folder exists
        {"qf:///empty.js", "", "application/javascript"},
    };
    // The address passed last labels each failure with the case that caused it.
    for (const auto& c : cases) expectServed(*ask(handler, c.address), c.body, c.type, c.address);
}

TEST_F(SchemeHandlerTest, MissingFilesAre404AndFoldersFailWithTheReadError) {
    auto handler = standard();
    // The misses cover: a name absent everywhere, a ".." through a folder that does not exist, an
    // encoded NUL byte, and encoded bytes that are not UTF-8.
    for (const char* address : {"qf:///nothing.css", "qf:///nosuch/../pic.png", "qf:///pic.png%00.txt", "qf:///%FF%FE.png"})
        expectNotFound(*ask(handler, address), address);

    // A folder is found, then cannot be read: a failure with the platform's read error, no 404.
    // "qf:///" alone names the root folder.
    for (const char* address : {"qf:///sub", "qf:///css", "qf:///"}) {
        auto task = ask(handler, address);
        ASSERT_EQ(task->calls(), failed()) << address;
        // The error keeps the platform's read-error domain rather than becoming a 404.
        EXPECT_EQ(task->errors().at(0).domain, Platform::cocoaErrorDomain) << address;
        EXPECT_TRUE(task->responses().empty());
    }
}

TEST_F(SchemeHandlerTest, AFileOverTheLimitFailsWithoutBeingRead) {
    write(doc / "huge.png", "");
    // resize_file makes a sparse file one byte past fileLimit, so the test writes no data yet the
    // size is over the limit.
    fs::resize_file(doc / "huge.png", Platform::ResourceAnswer::fileLimit + 1); // sparse
    auto handler = standard();
    auto task = ask(handler, "qf:///huge.png");
    ASSERT_EQ(task->calls(), failed());
    // The too-large code, instead of any read error, is what marks the size check.
    EXPECT_EQ(task->errors().at(0).code, Platform::fileReadTooLargeError);
}

TEST_F(SchemeHandlerTest, UnreadableFileFailsWithTheReadError) {
    // A process running as root ignores permission bits, so the read would succeed and the check
    // would be meaningless.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    write(doc / "locked.txt", "secret");
    fs::permissions(doc / "locked.txt", fs::perms::none);
    auto handler = standard();
    auto task = ask(handler, "qf:///locked.txt");
    ASSERT_EQ(task->calls(), failed());
    EXPECT_EQ(task->errors().at(0).code, Platform::fileReadNoPermissionError);
}

TEST_F(SchemeHandlerTest, OtherSchemesAndMissingAddressesFailWithBadURL) {
    auto handler = standard();
    // Every bad request must yield exactly this error, domain and code, with an empty userInfo.
    const Platform::Error badURL{Platform::urlErrorDomain, Platform::badURL, {}};
    // The three bad requests: a different scheme, the right letters in the wrong case, and a task
    // with no URL at all.
    auto tasks = std::vector{
        RecordingURLSchemeTask::forAddress("https://example.invalid/pic.png"),
        RecordingURLSchemeTask::forAddress("QF:///pic.png"),  // the scheme must be exactly "qf"
        std::make_shared<RecordingURLSchemeTask>(std::nullopt),
    };
    for (const auto& task : tasks) {
        handler.startURLSchemeTask(webView, task);
        ASSERT_EQ(task->calls(), failed());
        EXPECT_EQ(task->errors().at(0), badURL);
        EXPECT_TRUE(task->errors().at(0).userInfo.empty());
    }
}

TEST_F(SchemeHandlerTest, NoDocumentFolderAndAnEmptyFolderListSearchOnlyWhatIsGiven) {
    // The default folders hold the style sheet; an empty list must not fall back to them.
    write(root / "bundleRes/css/markdown.css", "default-css");
    // The bundle resources folder holds css/markdown.css, so serving it from an empty list would
    // show a wrong fallback to the defaults.
    useBundleResources(root / "bundleRes");

    // The document folder is given but the resource list is empty.
    MarkdownURLSchemeHandler noFolders(folderURL(doc), Folders{std::vector<URL>{}});
    expectNotFound(*ask(noFolders, "qf:///css/markdown.css"), "empty list");
    expectServed(*ask(noFolders, "qf:///pic.png"), "doc-png", "image/png", "qf:///pic.png");

    MarkdownURLSchemeHandler noDocument(std::nullopt, Folders{{folderURL(res2)}});
    expectNotFound(*ask(noDocument, "qf:///pic.png"), "no document folder");
    expectServed(*ask(noDocument, "qf:///css/markdown.css"), "res2-css", "text/css", "qf:///css/markdown.css");

    MarkdownURLSchemeHandler nothing(std::nullopt, Folders{std::vector<URL>{}});
    expectNotFound(*ask(nothing, "qf:///pic.png"), "nothing");
}

TEST_F(SchemeHandlerTest, ServesTheWritersAddressesInFoldersOfAnyName) {
    // The writer percent-encodes the folder's bytes that URL syntax reads or that are not UTF-8;
    // the handler decodes them back to that folder, never to a neighbour such as "dirAB".
    MarkdownURLSchemeHandler nothing(std::nullopt, Folders{std::vector<URL>{}});
    write(root / "dirAB" / "pic.png", "decoy");
    write(root / "a" / "pic.png", "decoy");
    // Each name tests a decoding trap: bytes that are not valid UTF-8, a literal "%41" that must
    // not turn into "dirAB", "#" and "?" that must not cut the path at "a", a bare "%", and a
    // space.
    for (const char* name : {"ff\xFFonly", "lat\xE9in1", "cut\xC3", "dir%41B", "a#b", "a?b", "100%", "my notes"}) {
        write(root / name / "pic.png", name);
        const std::string html =
            QuenfoldKit::MarkdownHTMLService::render("![x](pic.png)", folderURL(root / name)).html;
        // Takes the first src attribute's value from the rendered image; 5 skips the text src="
        // itself.
        const std::size_t begin = html.find("src=\"") + 5;
        const std::string address = html.substr(begin, html.find('"', begin) - begin);
        ASSERT_TRUE(Platform::Text::isValidUTF8(address)) << address;
        // A space stays as it is: the web view encodes it on its way to the handler.
        std::string expected = "qf:///" + Platform::percentEncodePath((root / name).string()) + "/pic.png";
        // The writer leaves spaces literal, so each "%20" from the full-path encoding is turned
        // back into a space before comparing.
        for (auto at = expected.find("%20"); at != std::string::npos; at = expected.find("%20", at))
            expected.replace(at, 3, " ");
        ASSERT_EQ(address, expected);
        std::string requested = address;
        // Spaces are re-encoded the way a web view would before the request reaches the handler.
        for (auto at = requested.find(' '); at != std::string::npos; at = requested.find(' ', at))
            requested.replace(at, 1, "%20");
        // The body is the folder's own name, which proves this exact folder answered and neither
        // decoy did.
        expectServed(*ask(nothing, requested), name, "image/png", requested);
    }
}

TEST_F(SchemeHandlerTest, AbsentFolderListUsesTheBundleDefaultsInOrderLookedUpPerRequest) {
    const fs::path r = root / "App.app/Contents/Resources";
    const fs::path bundle = r / "Ovelline_Ovelline.bundle";
    // Copies at several depths fix the search order. The expected bodies put the nested bundle's
    // Resources ahead of its Contents/Resources/Resources and of r, and r/Resources ahead of r.
    // Files found in only one place show that each of these places is searched.
    write(bundle / "Resources/css/markdown.css", "bundle-resources");
    write(bundle / "Contents/Resources/Resources/css/markdown.css", "bundle-contents");
    write(bundle / "Contents/Resources/Resources/js/nested.js", "nested");
    write(r / "Resources/js/quenfold.js", "r-resources");
    write(r / "css/markdown.css", "r-itself");
    write(r / "js/quenfold.js", "r-itself-js");
    write(r / "img/logo.svg", "<svg/>");
    useBundleResources(r);

    // An absent folder list, unlike an empty one, means the bundle defaults.
    MarkdownURLSchemeHandler handler(folderURL(doc), std::nullopt);
    expectServed(*ask(handler, "qf:///css/markdown.css"), "bundle-resources", "text/css", "qf:///css/markdown.css");
    expectServed(*ask(handler, "qf:///js/nested.js"), "nested", "application/javascript", "qf:///js/nested.js");
    expectServed(*ask(handler, "qf:///js/quenfold.js"), "r-resources", "application/javascript", "qf:///js/quenfold.js");
    expectServed(*ask(handler, "qf:///img/logo.svg"), "<svg/>", "image/svg+xml", "qf:///img/logo.svg");
    expectServed(*ask(handler, "qf:///pic.png"), "doc-png", "image/png", "qf:///pic.png");

    // The defaults are made afresh: a new main bundle is used by the next request.
    write(root / "Other/css/markdown.css", "other");
    useBundleResources(root / "Other");
    // The same handler now answers from the new bundle, so the defaults cannot have been captured
    // when the handler was built.
    expectServed(*ask(handler, "qf:///css/markdown.css"), "other", "text/css", "qf:///css/markdown.css");

    // A bundle without a resources folder leaves the absolute path and the document folder.
    useBundleResources(std::nullopt);
    // With no resources folder only the absolute path and the document folder remain, so the style
    // sheet is a miss and the picture still loads.
    expectNotFound(*ask(handler, "qf:///css/markdown.css"), "no resources folder");
    expectServed(*ask(handler, "qf:///pic.png"), "doc-png", "image/png", "qf:///pic.png");
}

TEST_F(SchemeHandlerTest, ServesRequestsOfAWebViewItIsRegisteredOn) {
    Platform::WebViewConfiguration configuration;
    // Registering under "qf" lets the fake view route its own scheme requests to the handler.
    configuration.setURLSchemeHandler(
        std::make_shared<MarkdownURLSchemeHandler>(folderURL(doc), Folders{{folderURL(res1)}}), "qf");
    FakeWebView view(Platform::Rect{0, 0, 400, 300}, configuration);

    auto image = view.sendSchemeRequest("qf:///pic.png");
    // The returned task is dereferenced below, so a null result has to stop the test here.
    ASSERT_TRUE(image);
    expectServed(*image, "doc-png", "image/png", "qf:///pic.png");
    auto style = view.sendSchemeRequest("qf:///css/markdown.css");
    ASSERT_TRUE(style);
    expectServed(*style, "res1-css", "text/css", "qf:///css/markdown.css");

    // Stopping a task changes nothing: every task is finished before start returns.
    view.stopSchemeTask("qf", style);
    // The call list after stopping still equals the served sequence, so the stop added no
    // callback.
    EXPECT_EQ(style->calls(), served());
}
