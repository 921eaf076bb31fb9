// The "qf" handler of the preview's web view and the choice of its resource folders.

#include "PreviewFixture.hpp"

#include "Platform/Testing/RecordingURLSchemeTask.hpp"

using namespace QuenfoldQLTests;
using Platform::Testing::RecordingURLSchemeTask;

namespace {

// Serves a tree written under the fixture's root through a handler that is given two folders,
// "res" and then "later". A name absent from the first folder is found in the second, as the
// only-later.js case shows.
class SchemeHandler : public PreviewFixture {
protected:
    void SetUp() override {
        PreviewFixture::SetUp();
        resources = root / "res";
        // The files cover known extensions, an upper-case extension, an unknown one, none at all,
        // a zero-length file and a file named only ".css". "docs/with blank.png" lies outside both
        // folders and is reached only by its absolute path.
        put(resources / "css/markdown.css", "body{}");
        put(resources / "js/quenfold.js", "//js");
        put(resources / "css/fonts/KaTeX_Main-Regular.woff2", "wOF2");
        put(resources / "img/Photo.JPG", "jpeg");
        put(resources / "notes.md", "# md");
        put(resources / "LICENSE", "text");
        put(resources / "empty.css", "");
        put(resources / ".css", "dotfile");
        put(root / "later/only-later.js", "later");
        put(root / "docs/with blank.png", "png");
        handler = std::make_shared<QuenfoldQL::QLSchemeHandler>(std::vector<Platform::URL>{
            Platform::URL::fileURL(resources.string(), true), Platform::URL::fileURL((root / "later").string(), true)});
        web = std::make_shared<Platform::Testing::FakeWebView>(Platform::Rect{}, Platform::WebViewConfiguration{});
    }
    // Creates the parent folders, then writes the bytes in binary mode and replaces any existing
    // file. The stream is a temporary, so it is closed, and the file complete, at the end of the
    // statement.
    static void put(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A nullopt URL stands for a request with no address. The tests read the task as soon as this
    // returns, so they rely on the handler answering within startURLSchemeTask.
    std::shared_ptr<RecordingURLSchemeTask> send(std::optional<Platform::URL> url) {
        auto task = std::make_shared<RecordingURLSchemeTask>(std::move(url));
        handler->startURLSchemeTask(*web, task);
        return task;
    }
    std::shared_ptr<RecordingURLSchemeTask> send(const std::string& address) {
        auto url = Platform::URL::parse(address);
        // A parse failure is recorded as a test failure, but the empty optional is still sent and
        // takes the handler's no-address path.
        EXPECT_TRUE(url) << address;
        return send(url);
    }

    fs::path resources;
    std::shared_ptr<QuenfoldQL::QLSchemeHandler> handler;
    std::shared_ptr<Platform::Testing::FakeWebView> web;
};

using Calls = std::vector<std::string>;

} // namespace

// Each case expects three calls, a 200 HTTP/1.1 response carrying the request's URL and only a
// Content-Type header, and the whole file in one block. The type follows the text after the last
// ".", ignoring case ("JPG" gives image/jpeg) and ignoring the query and fragment. ".md" and no
// extension give application/octet-stream.
TEST_F(SchemeHandler, FoundFilesAreSentWholeWithTheirOneContentType) {
    struct Case {
        std::string address, type, body;
    } cases[] = {
        {"qf:///css/markdown.css", "text/css", "body{}"},
        {"qf:///js/quenfold.js?v=2#top", "application/javascript", "//js"},
        {"qf:///css/fonts/KaTeX_Main-Regular.woff2", "font/woff2", "wOF2"},
        {"qf:///img/Photo.JPG", "image/jpeg", "jpeg"},
        {"qf:///notes.md", "application/octet-stream", "# md"},
        {"qf:///LICENSE", "application/octet-stream", "text"},
        {"qf:///.css", "text/css", "dotfile"}, // the text after the last ".", even at the start
        {"qf:///only-later.js", "application/javascript", "later"},
        // A document-relative link: the absolute path with its own slash, then with an encoded blank.
        {"qf:///" + Platform::percentEncodePath((root / "docs/with blank.png").string()), "image/png", "png"},
        {"qf://" + Platform::percentEncodePath((root / "docs/with blank.png").string()), "image/png", "png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto task = send(c.address);
        // ASSERT ends the case before responses()[0] is read on an empty list.
        ASSERT_EQ(task->calls(), (Calls{"didReceiveResponse", "didReceiveData", "didFinish"}));
        const auto& response = task->responses()[0];
        EXPECT_EQ(response.statusCode(), 200);
        EXPECT_EQ(response.httpVersion(), "HTTP/1.1");
        EXPECT_EQ(response.url(), *task->request().url);
        EXPECT_EQ(response.headerFields(), (Platform::HTTPURLResponse::HeaderFields{{"Content-Type", c.type}}));
        EXPECT_EQ(task->dataBlocks(), std::vector<std::string>{c.body});
    }
}

// A zero-byte file still gets a didReceiveData, carrying one empty block.
TEST_F(SchemeHandler, AnEmptyFileIsOneEmptyBlock) {
    auto task = send("qf:///empty.css");
    EXPECT_EQ(task->calls(), (Calls{"didReceiveResponse", "didReceiveData", "didFinish"}));
    EXPECT_EQ(task->dataBlocks(), std::vector<std::string>{""});
}

// A missing file and a missing folder both give 404, with no data call and no header fields.
TEST_F(SchemeHandler, AMissingFileIsABare404) {
    for (const char* address : {"qf:///css/nothing.css", "qf:///nowhere/at/all.js"}) {
        SCOPED_TRACE(address);
        auto task = send(address);
        ASSERT_EQ(task->calls(), (Calls{"didReceiveResponse", "didFinish"}));
        EXPECT_EQ(task->responses()[0].statusCode(), 404);
        EXPECT_EQ(task->responses()[0].httpVersion(), "HTTP/1.1");
        EXPECT_FALSE(task->responses()[0].headerFields());
    }
}

// A folder, the root included, is read like a file; the read error is passed on in the Cocoa
// domain, and no response is sent.
TEST_F(SchemeHandler, AFolderFailsWithTheReadErrorNotA404) {
    for (const char* address : {"qf:///css", "qf:///"}) {
        SCOPED_TRACE(address);
        auto task = send(address);
        ASSERT_EQ(task->calls(), Calls{"didFailWithError"});
        EXPECT_EQ(task->errors()[0].domain, Platform::cocoaErrorDomain);
        EXPECT_TRUE(task->responses().empty());
    }
}

TEST_F(SchemeHandler, AFileOverTheLimitFailsWithoutBeingRead) {
    put(resources / "huge.png", "");
    // 2^40 bytes is 1 TiB; being sparse, it uses almost no disk, and the handler must refuse it by
    // its size with fileReadTooLargeError.
    fs::resize_file(resources / "huge.png", std::uintmax_t{1} << 40); // sparse
    auto task = send("qf:///huge.png");
    ASSERT_EQ(task->calls(), Calls{"didFailWithError"});
    EXPECT_EQ(task->errors()[0].code, Platform::fileReadTooLargeError);
}

// "QF" fails like https and like no address at all, so the scheme check is case-sensitive. The log
// is cleared each round so that only the current request's entries are checked.
TEST_F(SchemeHandler, OtherSchemesAndMissingAddressesFailWithInvalidScheme) {
    for (auto url : {Platform::URL::parse("https://example.com/css/markdown.css"), Platform::URL::parse("QF:///css/markdown.css"),
                     std::optional<Platform::URL>()}) {
        SCOPED_TRACE(url ? url->absoluteString() : "no address");
        log.clear();
        auto task = send(url);
        ASSERT_EQ(task->calls(), Calls{"didFailWithError"});
        EXPECT_EQ(task->errors()[0], QuenfoldQL::makeError(QuenfoldQL::ErrorCode::invalidScheme));
        EXPECT_EQ(task->errors()[0].code, 3);
        EXPECT_EQ(task->errors()[0].localizedDescription(), "Invalid scheme");
        EXPECT_TRUE(log.entries().empty());
    }
}

TEST_F(SchemeHandler, StoppingATaskDoesNothing) {
    auto task = std::make_shared<RecordingURLSchemeTask>(Platform::URL::parse("qf:///css/markdown.css"));
    // The task was never started; stopping it must call nothing on it.
    handler->stopURLSchemeTask(*web, task);
    EXPECT_TRUE(task->calls().empty());
}

// Only the first folder holding the probe is used: the bundle copy inside the extension answers
// "chosen", and a file that exists only in the host's Resources gives 404.
TEST_F(SchemeHandler, TheProvidersHandlerServesFromTheFolderChosenAtViewLoad) {
    auto appex = root / "Host.app/Contents/PlugIns/Ext.appex";
    put(appex / "Contents/Resources/Ovelline_Ovelline.bundle/Resources/css/markdown.css", "chosen");
    put(root / "Host.app/Contents/Resources/css/extra.css", "host");
    auto provider = loadedProvider();
    auto& view = webView();
    auto task = view.sendSchemeRequest("qf:///css/markdown.css");
    ASSERT_TRUE(task);
    EXPECT_EQ(task->dataBlocks(), std::vector<std::string>{"chosen"});
    // Only the chosen folder is searched.
    EXPECT_EQ(view.sendSchemeRequest("qf:///css/extra.css")->responses()[0].statusCode(), 404);
}

// Six candidates in this order: the two bundle layouts inside the extension's resources and then
// that folder itself, then the host's Resources followed by its two bundle layouts.
// css/markdown.css is the probe file.
TEST_F(SchemeHandler, ResourceFoldersAreProbedInOrderAndTheFirstHolderWins) {
    const auto appex = root / "Host.app/Contents/PlugIns/Ext.appex";
    const auto R = appex / "Contents/Resources";
    const auto H = root / "Host.app/Contents/Resources";
    const std::vector<fs::path> candidates = {
        R / "Ovelline_Ovelline.bundle/Resources", R / "Ovelline_Ovelline.bundle/Contents/Resources/Resources", R,
        H, H / "Ovelline_Ovelline.bundle/Resources", H / "Ovelline_Ovelline.bundle/Contents/Resources/Resources",
    };
    // Compares paths as plain strings.
    auto paths = [](const std::vector<Platform::URL>& urls) {
        std::vector<std::string> out;
        for (const auto& u : urls) out.push_back(u.path());
        return out;
    };

    // None holds the probe: every candidate, in order, and the error log.
    log.clear();
    std::vector<std::string> all;
    for (const auto& c : candidates) all.push_back(c.string());
    // When no candidate holds the probe, all six come back in order along with one error-level log
    // entry.
    EXPECT_EQ(paths(QuenfoldQL::MarkdownQLPreviewProvider::makeResourceSearchPaths()), all);
    EXPECT_EQ(logFormats(), std::vector<std::string>{"No resource path found"});
    EXPECT_EQ(log.entries()[0].level, Platform::LogLevel::error);

    // Without an own resources folder only the host's three remain.
    Platform::Bundle::overrideMainBundle(Platform::Bundle(Platform::URL::fileURL(appex.string(), true), std::nullopt));
    // Without a resource URL for the main bundle, the three candidates built from it drop out,
    // leaving indices 3 to 5.
    EXPECT_EQ(paths(QuenfoldQL::MarkdownQLPreviewProvider::makeResourceSearchPaths()),
              (std::vector<std::string>{all[3], all[4], all[5]}));
    // Restores a main bundle with R as its resource folder so that the loop sees all six
    // candidates.
    Platform::Bundle::overrideMainBundle(Platform::Bundle(Platform::URL::fileURL(appex.string(), true),
                                                          Platform::URL::fileURL(R.string(), true)));

    // Fill the candidates from the last to the first: each time the earliest holder is chosen.
    for (std::size_t i = candidates.size(); i-- > 0;) {
        SCOPED_TRACE(candidates[i]);
        // The loop goes from 5 down to 0, so earlier candidates stay empty until their turn; at i
        // = 2 candidates 3 to 5 also hold the probe, yet only R is returned.
        put(candidates[i] / "css/markdown.css", "");
        log.clear();
        EXPECT_EQ(paths(QuenfoldQL::MarkdownQLPreviewProvider::makeResourceSearchPaths()),
                  std::vector<std::string>{candidates[i].string()});
        ASSERT_EQ(logFormats(), std::vector<std::string>{"Found resources at: %s"});
        EXPECT_EQ(log.entries()[0].arguments[0].text, candidates[i].string());
        // The chosen path is logged once, as a private argument.
        EXPECT_TRUE(log.entries()[0].arguments[0].isPrivate);
    }
}

// When no candidate held the probe at view load, every folder is searched, so a file found only in
// the host's Resources is served.
TEST_F(SchemeHandler, WithoutAProbeEveryCandidateIsSearchedAndHostFilesAreServed) {
    put(root / "Host.app/Contents/Resources/js/host-only.js", "host");
    loadedProvider();
    auto task = webView().sendSchemeRequest("qf:///js/host-only.js");
    EXPECT_EQ(task->dataBlocks(), std::vector<std::string>{"host"});
}
