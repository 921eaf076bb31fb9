/*
 * Tests for ResourceAnswer, which answers a URL scheme task for "qf" addresses: it passes the
 * request's decoded relative path to a caller-supplied resolver, then gives the task a 200
 * response with the whole file, a bare 404, or one failure. Each test builds a
 * RecordingURLSchemeTask from an address, calls answer with an error and a resolver, and checks
 * the recorded calls, responses, data blocks and errors. The fixture builds a per-process
 * temporary folder holding a stylesheet and an empty script. Its resolver records each path it is
 * asked for. The memory tests use MemoryRunsOut to make allocations fail.
 */
#include "Platform/FileSystem.hpp"
#include "Platform/ResourceAnswer.hpp"
#include "Platform/Testing/RecordingURLSchemeTask.hpp"
#include "Platform/URLError.hpp"
#include "Support/MemoryRunsOut.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <new>

using namespace Platform;
using Platform::Testing::RecordingURLSchemeTask;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh folder in SetUp, and TearDown removes it, so files written by one test
// never reach another.
class ResourceAnswerTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // The process id in the name keeps two runs of the test binary from sharing or deleting
        // each other's folder.
        dir = fs::temp_directory_path() / ("qf-answer-" + std::to_string(::getpid()));
        fs::create_directories(dir / "css");
        std::ofstream(dir / "css/markdown.css") << "body{}";
        // Opening the stream and dropping it at once leaves a file of zero bytes, used for the
        // empty-body case.
        std::ofstream(dir / "empty.js");
    }
    void TearDown() override { fs::remove_all(dir); }

    /// Resolves inside `dir` only.
    ResourceAnswer::Resolver inDir() {
        // The lambda captures `this`, so each call appends to the fixture's `seen` and the
        // resolver must not outlive the fixture.
        return [this](const std::string& rel) -> std::optional<URL> {
            seen.push_back(rel);
            // The folder URL is marked as a directory so that appending places `rel` under it,
            // e.g. "css/markdown.css" becomes dir + "/css/markdown.css".
            auto candidate = URL::fileURL(dir.string(), true).appendingPathComponent(rel);
            // A path that does not exist yields nullopt, which answer reports as a 404.
            if (fs::exists(candidate.path())) return candidate;
            return std::nullopt;
        };
    }
    // Stays empty when answer rejects a task before resolving, which the scheme test checks.
    std::vector<std::string> seen;
    // answer hands this error back unchanged when the task has no URL or a scheme other than "qf",
    // so tests compare it for equality.
    const Error invalid{"ext", 3, {{localizedDescriptionKey, "Invalid scheme"}}};
};

} // namespace

TEST(ResourceAnswerTable, ContentTypesByLowerCasedExtension) {
    // Matching ignores case ("HTM", "JPG") but is otherwise exact: "cssx", "md" and the empty
    // extension all fall back to application/octet-stream.
    struct Case { const char* ext; const char* type; } cases[] = {
        {"css", "text/css"}, {"js", "application/javascript"}, {"html", "text/html"}, {"HTM", "text/html"},
        {"png", "image/png"}, {"JPG", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"},
        {"svg", "image/svg+xml"}, {"webp", "image/webp"}, {"ico", "image/x-icon"}, {"woff", "font/woff"},
        {"woff2", "font/woff2"}, {"ttf", "font/ttf"}, {"json", "application/json"},
        {"md", "application/octet-stream"}, {"", "application/octet-stream"}, {"cssx", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(ResourceAnswer::contentTypeForExtension(c.ext), c.type) << c.ext;
}

TEST(ResourceAnswerTable, ExtensionIsTheTextAfterTheLastDotOfTheLastComponent) {
    // This rule differs from URL::pathExtension: "/a/.hidden" gives "hidden" here but "" there.
    // The case is kept ("WOFF2"), a trailing dot gives "", and dots in earlier components
    // ("/a.d/noext") are ignored.
    struct Case { const char* path; const char* ext; } cases[] = {
        {"/.css", "css"}, {"/a/.hidden.WOFF2", "WOFF2"}, {"/a/.hidden", "hidden"}, {"/a/b.tar.gz", "gz"},
        {"/a/X.JPG", "JPG"}, {"/a/dot.", ""}, {"/a/noext", ""}, {"/a.d/noext", ""}, {"/", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ResourceAnswer::fileExtension(URL::fileURL(c.path)), c.ext) << c.path;
}

TEST_F(ResourceAnswerTest, ContentTypeFollowsTheFoundFilesExtensionLeadingDotIncluded) {
    // A name that is only a leading dot plus a known extension (".css") is typed by it. ".hidden"
    // falls back because "hidden" is no known extension.
    struct Case { const char* name; const char* type; } cases[] = {
        {".css", "text/css"}, {".JS", "application/javascript"}, {"v.1.woff2", "font/woff2"},
        {".hidden", "application/octet-stream"}, {"dot.", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        std::ofstream(dir / c.name) << "x";
        auto task = RecordingURLSchemeTask::forAddress(std::string("qf:///") + c.name);
        ResourceAnswer::answer(*task, invalid, inDir());
        ASSERT_EQ(task->responses().size(), 1u) << c.name;
        EXPECT_EQ(task->responses()[0].headerFields()->at("Content-Type"), c.type) << c.name;
    }
}

// One leading slash is removed, along with the query and fragment, and percent escapes are
// decoded, so "%20" becomes a space.
TEST(ResourceAnswerTable, RelativePathDropsOneSlashAndQueryAndDecodes) {
    EXPECT_EQ(ResourceAnswer::relativePath(*URL::parse("qf:///css/markdown.css?v=1#top")), "css/markdown.css");
    EXPECT_EQ(ResourceAnswer::relativePath(*URL::parse("qf:///Users/me/a%20b.png")), "Users/me/a b.png");
    EXPECT_EQ(ResourceAnswer::relativePath(*URL::parse("qf:///")), "");
}

TEST_F(ResourceAnswerTest, FoundFileIs200WithOneContentTypeAndTheWholeBody) {
    auto task = RecordingURLSchemeTask::forAddress("qf:///css/markdown.css");
    ResourceAnswer::answer(*task, invalid, inDir());
    // A found file takes exactly three calls in this order: response, one data block, finish.
    EXPECT_EQ(task->calls(), (std::vector<std::string>{"didReceiveResponse", "didReceiveData", "didFinish"}));
    const HTTPURLResponse& r = task->responses().at(0);
    EXPECT_EQ(r.statusCode(), 200);
    EXPECT_EQ(r.httpVersion(), "HTTP/1.1");
    EXPECT_EQ(r.url().absoluteString(), "qf:///css/markdown.css");
    // The header map holds Content-Type and nothing else.
    EXPECT_EQ(*r.headerFields(), (HTTPURLResponse::HeaderFields{{"Content-Type", "text/css"}}));
    EXPECT_EQ(task->dataBlocks(), (std::vector<std::string>{"body{}"}));

    auto empty = RecordingURLSchemeTask::forAddress("qf:///empty.js");
    ResourceAnswer::answer(*empty, invalid, inDir());
    // An empty file still gets its data call, with one empty block, so the count stays at three.
    EXPECT_EQ(empty->calls().size(), 3u);
    EXPECT_EQ(empty->dataBlocks(), (std::vector<std::string>{""}));
    EXPECT_EQ(empty->responses().at(0).headerFields()->at("Content-Type"), "application/javascript");
}

TEST_F(ResourceAnswerTest, MissingIsBare404AndFolderIsReadError) {
    auto missing = RecordingURLSchemeTask::forAddress("qf:///nowhere.css");
    ResourceAnswer::answer(*missing, invalid, inDir());
    // A miss sends a response and finishes with no data call. The response carries no header map
    // at all, not an empty one.
    EXPECT_EQ(missing->calls(), (std::vector<std::string>{"didReceiveResponse", "didFinish"}));
    EXPECT_EQ(missing->responses().at(0).statusCode(), 404);
    EXPECT_EQ(missing->responses().at(0).httpVersion(), "HTTP/1.1");
    EXPECT_FALSE(missing->responses().at(0).headerFields().has_value());

    // Found by the resolver but gone at the second test: still a 404.
    auto gone = RecordingURLSchemeTask::forAddress("qf:///ghost.css");
    // This resolver returns a URL whatever it is asked, so the 404 comes from answer's own check
    // that the file exists.
    ResourceAnswer::answer(*gone, invalid, [](const std::string&) { return URL::fileURL("/no/such/ghost.css"); });
    EXPECT_EQ(gone->responses().at(0).statusCode(), 404);

    auto folder = RecordingURLSchemeTask::forAddress("qf:///css");
    ResourceAnswer::answer(*folder, invalid, inDir());
    // A folder is resolved, but reading it fails, so the task gets only a failure in the Cocoa
    // domain and no response.
    EXPECT_EQ(folder->calls(), (std::vector<std::string>{"didFailWithError"}));
    EXPECT_EQ(folder->errors().at(0).domain, cocoaErrorDomain);
}

TEST_F(ResourceAnswerTest, NoURLOrOtherSchemeFailsWithTheGivenErrorWithoutResolving) {
    // No URL, an upper-cased "QF" scheme and an https address are all refused: the scheme must be
    // exactly "qf".
    for (auto task : {std::make_shared<RecordingURLSchemeTask>(std::nullopt),
                      RecordingURLSchemeTask::forAddress("QF:///css/markdown.css"),
                      RecordingURLSchemeTask::forAddress("https://example.com/css/markdown.css")}) {
        ResourceAnswer::answer(*task, invalid, inDir());
        EXPECT_EQ(task->calls(), (std::vector<std::string>{"didFailWithError"}));
        EXPECT_EQ(task->errors().at(0), invalid);
    }
    // None of the three reached the resolver.
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(makeURLError(badURL), (Error{urlErrorDomain, -1000, {}}));
}

TEST_F(ResourceAnswerTest, FilesOverTheLimitFailWithoutBeingRead) {
    // Sparse files: the sizes cost no disk, and one over the limit is refused unread.
    for (const auto& [name, size] : {std::pair{"at.png", ResourceAnswer::fileLimit},
                                     std::pair{"over.png", ResourceAnswer::fileLimit + 1},
                                     std::pair{"huge.png", std::size_t{1} << 40}}) {
        std::ofstream(dir / name).close();
        fs::resize_file(dir / name, size);
    }
    auto at = RecordingURLSchemeTask::forAddress("qf:///at.png");
    ResourceAnswer::answer(*at, invalid, inDir());
    EXPECT_EQ(at->calls(), (std::vector<std::string>{"didReceiveResponse", "didReceiveData", "didFinish"}));
    // A file of exactly fileLimit bytes is served in a single block.
    EXPECT_EQ(at->dataBlocks().at(0).size(), ResourceAnswer::fileLimit);

    for (const char* address : {"qf:///over.png", "qf:///huge.png"}) {
        auto task = RecordingURLSchemeTask::forAddress(address);
        ResourceAnswer::answer(*task, invalid, inDir());
        EXPECT_EQ(task->calls(), (std::vector<std::string>{"didFailWithError"})) << address;
        // Files of fileLimit + 1 bytes or more fail with fileReadTooLargeError, sending neither a
        // response nor data.
        EXPECT_EQ(task->errors().at(0).code, fileReadTooLargeError) << address;
    }
}

namespace {

/// Gets memory back before it records a failure, as the web view would have it again by then.
class TaskAfterShortage final : public URLSchemeTask {
public:
    explicit TaskAfterShortage(RecordingURLSchemeTask& inner) : inner_(inner) {}
    const URLRequest& request() const override { return inner_.request(); }
    void didReceiveResponse(const HTTPURLResponse& response) override { inner_.didReceiveResponse(response); }
    void didReceiveData(std::string_view data) override { inner_.didReceiveData(data); }
    void didFinish() override { inner_.didFinish(); }
    // ranOut records whether a shortage was still in force at the moment the failure was reported.
    // It is taken before forwarding, so the inner recording allocates with memory back.
    void didFailWithError(const Error& error) override {
        ranOut = TestSupport::MemoryRunsOut::giveBack();
        inner_.didFailWithError(error);
    }
    bool ranOut = false;

private:
    // A reference, so the RecordingURLSchemeTask must outlive this wrapper.
    RecordingURLSchemeTask& inner_;
};

} // namespace

// Memory that has run out stays out while the failure is reported: the report needs none.
TEST_F(ResourceAnswerTest, MemoryThatStaysOutIsReportedWithoutMore) {
    const std::size_t size = std::size_t{1} << 20;
    std::ofstream(dir / "big.png") << std::string(size, 'x');
    {
        // This direct readFile establishes that a 1 MiB shortage hits the file buffer, and that
        // the read reports outOfMemoryError.
        TestSupport::MemoryRunsOut shortage(size); // from the buffer for the file's bytes on
        const Result<std::string> bytes = FileSystem::readFile((dir / "big.png").string());
        // giveBack returning true shows the shortage was in force when the read failed.
        ASSERT_TRUE(TestSupport::MemoryRunsOut::giveBack());
        ASSERT_FALSE(bytes);
        EXPECT_EQ(bytes.error(), outOfMemoryError());
    }
    struct Case {
        const char* where;
        std::size_t failingSize;
    } cases[] = {{"reading the file", size}, {"from the start", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        auto recorded = RecordingURLSchemeTask::forAddress("qf:///big.png");
        TaskAfterShortage task(*recorded);
        // The resolver is built before the shortage, so making its std::function does not allocate
        // under it.
        const auto resolve = inDir();
        {
            TestSupport::MemoryRunsOut shortage(c.failingSize);
            ResourceAnswer::answer(task, invalid, resolve);
        }
        // The failure was reported while memory was still short.
        EXPECT_TRUE(task.ranOut);
        EXPECT_EQ(recorded->calls(), (std::vector<std::string>{"didFailWithError"}));
        ASSERT_EQ(recorded->errors().size(), 1u);
        EXPECT_EQ(recorded->errors()[0], outOfMemoryError());
    }
}

TEST_F(ResourceAnswerTest, MemoryThatRunsOutFailsTheTaskOnce) {
    auto task = RecordingURLSchemeTask::forAddress("qf:///css/markdown.css");
    // A bad_alloc thrown by the resolver is caught by answer and turned into one failure: POSIX
    // domain, ENOMEM and a fixed description.
    ResourceAnswer::answer(*task, invalid, [](const std::string&) -> std::optional<URL> { throw std::bad_alloc(); });
    EXPECT_EQ(task->calls(), (std::vector<std::string>{"didFailWithError"}));
    EXPECT_EQ(task->errors().at(0),
              (Error{posixErrorDomain, ENOMEM,
                     {{localizedDescriptionKey, "The operation couldn\u2019t be completed. Cannot allocate memory."}}}));
}
