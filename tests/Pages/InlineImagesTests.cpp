/*
 * Tests how image sources become data: addresses. inlineImageData resolves a source against an
 * optional base folder, reads the file and returns data:<type>;base64,<bytes> with one info entry.
 * Sources it does not look up come back unchanged with no log entry, and ones it cannot read come
 * back unchanged with one error entry. The InlineImages fixture builds a new temp folder for each
 * test, with files named to reach each of these paths, and LogCapture collects the entries written
 * during its lifetime. renderWithInlineImages applies the same lookup to a whole markdown render
 * under a shared byte budget.
 */
#include "Rendering/InlineImages.hpp"

#include "QuenfoldKit/Identifiers.hpp"
#include "QuenfoldKit/ImageTypes.hpp"
#include "QuenfoldKit/MarkdownHTMLService.hpp"

#include "Platform/Base64.hpp"
#include "Platform/Log.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace QuenfoldKit::MarkdownHTMLService;
using Platform::LogCapture;
using Platform::LogLevel;
using Platform::URL;

namespace {

// The log formats the tests compare entries against. %{bool}d prints the existence flag as true or
// false in the message.
const char* successFormat = "inlineImageData: success for %s -> data:%s;base64,... (%ld bytes)";
const char* noFileFormat = "inlineImageData: no fileURL for path=%s, baseURL=%s";
const char* failedFormat = "inlineImageData: failed to read file=%s, exists=%{bool}d";

// Collects each argument's text in order, before the message redacts it as <private>, so tests can
// check the actual values that were logged.
std::vector<std::string> texts(const Platform::LogEntry& e) {
    std::vector<std::string> out;
    for (const auto& a : e.arguments) out.push_back(a.text);
    return out;
}

// A document folder with images of every kind the lookup distinguishes.
class InlineImages : public testing::Test {
protected:
    void SetUp() override {
        // The folder name carries the process id and the test name, so parallel processes and
        // separate tests get separate folders. remove_all first clears anything left from an
        // earlier run.
        dir = fs::temp_directory_path() / ("qf-inline-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "img");
        fs::create_directories(dir / "sub");
        // A directory with an image name, so an existing entry that is not a file can be tested as
        // a read failure.
        fs::create_directories(dir / "folder.png");
        write("pic.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
        write("shot.JPG", "jpeg-bytes");
        write("diagram", "d");
        write("notes.txt", "text");
        write("img/a.svg", "<svg/>");
        // A literal %20 name and a real blank both exist, so a test can tell whether escapes get
        // decoded.
        write("my%20pic.png", "literal-percent");
        write("my pic.png", "with-blank");
        write("caf\u00e9 \u56fe.png", "non-ascii");
        write("#\uFE0F\u20E3.png", "keycap");
        base = URL::fileURL(dir.string(), true);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Written in binary mode so embedded zero bytes and the exact byte count reach the file.
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    // Builds the expected result with the same base64 encoder, so a test compares whole addresses.
    std::string dataURL(const std::string& mime, const std::string& bytes) {
        return "data:" + mime + ";base64," + Platform::Base64::encode(bytes);
    }

    fs::path dir;
    std::optional<URL> base;
};

} // namespace

// Extension lookup ignores case but not padding or extra letters: "png " and "svgz" fall back to
// application/octet-stream, and so does an empty extension.
TEST(ImageMIMEType, TableRowsCaseInsensitively) {
    struct Case { const char* ext; const char* mime; } cases[] = {
        {"png", "image/png"}, {"PNG", "image/png"}, {"jpg", "image/jpeg"}, {"JpEg", "image/jpeg"},
        {"gif", "image/gif"}, {"svg", "image/svg+xml"}, {"webp", "image/webp"}, {"ico", "image/x-icon"},
        {"bmp", "image/bmp"}, {"tiff", "image/tiff"}, {"TIF", "image/tiff"}, {"", "application/octet-stream"},
        {"txt", "application/octet-stream"}, {"png ", "application/octet-stream"}, {"svgz", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(imageMIMEType(c.ext), c.mime) << c.ext;
}

// Every call returns the same logger object.
TEST(HTMLServiceLogger, IsOneLoggerOfTheExtensionSubsystem) {
    EXPECT_EQ(&htmlServiceLogger(), &htmlServiceLogger());
    EXPECT_EQ(htmlServiceLogger().subsystem(), QuenfoldKit::extensionBundleIdentifier);
    EXPECT_EQ(htmlServiceLogger().category(), "MarkdownHTMLService");
}

// Relative sources resolve against base, and an absolute path works with no base at all. The type
// comes from the extension alone, so diagram and notes.txt become application/octet-stream.
// sub/../pic.png reads pic.png because sub exists. The log's first argument is the source as
// written, not the resolved path.
TEST_F(InlineImages, ReadableFilesBecomeDataAddressesWithOneInfoEntry) {
    const std::string absolute = (dir / "shot.JPG").string();
    struct Case { std::string source; bool withBase; std::string mime, bytes; } cases[] = {
        {"pic.png", true, "image/png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
        {absolute, false, "image/jpeg", "jpeg-bytes"},
        {"diagram", true, "application/octet-stream", "d"},
        {"notes.txt", true, "application/octet-stream", "text"},
        {"img/a.svg", true, "image/svg+xml", "<svg/>"},
        {"my%20pic.png", true, "image/png", "literal-percent"}, // percent escapes stay literal
        {"my pic.png", true, "image/png", "with-blank"},
        {"caf\u00e9 \u56fe.png", true, "image/png", "non-ascii"},
        {"sub/../pic.png", true, "image/png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
        {"#\uFE0F\u20E3.png", true, "image/png", "keycap"}, // a keycap is no "#"
    };
    for (const auto& c : cases) {
        LogCapture capture;
        EXPECT_EQ(inlineImageData(c.source, c.withBase ? base : std::nullopt), dataURL(c.mime, c.bytes)) << c.source;
        auto entries = capture.entries();
        ASSERT_EQ(entries.size(), 1u) << c.source;
        EXPECT_EQ(entries[0].level, LogLevel::info);
        EXPECT_EQ(entries[0].category, "MarkdownHTMLService");
        EXPECT_EQ(entries[0].format, successFormat);
        EXPECT_EQ(texts(entries[0]), (std::vector<std::string>{c.source, c.mime, std::to_string(c.bytes.size())}));
        // The source and the type are withheld in the log; the byte count is not.
        EXPECT_EQ(entries[0].message(), "inlineImageData: success for <private> -> data:<private>;base64,... (" +
                                            std::to_string(c.bytes.size()) + " bytes)");
    }
}

// Empty sources, http and https addresses, data addresses, fragments and mailto links come back as
// given, with or without a base, and none of them writes a log entry.
TEST_F(InlineImages, AddressesThatAreNotLookedUpStayWithoutLogEntries) {
    LogCapture capture;
    for (std::string source : {"", "http://x/a.png", "https://x/a.png", "data:image/png;base64,AA==", "#top",
                               "mailto:a@b.c"}) {
        EXPECT_EQ(inlineImageData(source, base), source);
        EXPECT_EQ(inlineImageData(source, std::nullopt), source);
    }
    EXPECT_TRUE(capture.entries().empty());
}

// A relative source with no base has no file to read. It comes back unchanged, and the error entry
// logs "nil" for the base.
TEST_F(InlineImages, RelativeSourceWithoutBaseFolderLogsNoFileURL) {
    LogCapture capture;
    EXPECT_EQ(inlineImageData("img/a.png", std::nullopt), "img/a.png");
    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, LogLevel::error);
    EXPECT_EQ(entries[0].format, noFileFormat);
    EXPECT_EQ(texts(entries[0]), (std::vector<std::string>{"img/a.png", "nil"}));
}

TEST_F(InlineImages, UnreadableSourcesStayAndLogTheFailureWithTheExistenceFlag) {
    struct Case { std::string source; std::string path; bool exists; } cases[] = {
        {"missing.png", (dir / "missing.png").string(), false},
        {"folder.png", (dir / "folder.png").string(), true},
        {"HTTPS://x/a.png", dir.string() + "/HTTPS://x/a.png", false}, // only the exact prefixes are remote
        {"qf:///css/a.png", dir.string() + "/qf:///css/a.png", false},
        {"nosuchdir/../pic.png", (dir / "nosuchdir/../pic.png").string(), false},
        {"/nonexistent-qf-dir/a.png", "/nonexistent-qf-dir/a.png", false},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        EXPECT_EQ(inlineImageData(c.source, base), c.source);
        auto entries = capture.entries();
        ASSERT_EQ(entries.size(), 1u) << c.source;
        EXPECT_EQ(entries[0].level, LogLevel::error);
        EXPECT_EQ(entries[0].format, failedFormat);
        EXPECT_EQ(texts(entries[0]), (std::vector<std::string>{c.path, c.exists ? "true" : "false"})) << c.source;
        EXPECT_EQ(entries[0].message(), std::string("inlineImageData: failed to read file=<private>, exists=") +
                                            (c.exists ? "true" : "false"));
    }
}

// A FIFO and /dev/zero both exist but are not regular files. Each is refused with exists=true
// instead of being read, since a read would block or never end.
TEST_F(InlineImages, DevicesAndFIFOsAreNotReadForever) {
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    for (std::string source : {std::string("pipe.png"), std::string("/dev/zero")}) {
        LogCapture capture;
        EXPECT_EQ(inlineImageData(source, base), source);
        ASSERT_EQ(capture.entries().size(), 1u);
        EXPECT_EQ(capture.entries()[0].format, failedFormat);
        EXPECT_EQ(texts(capture.entries()[0])[1], "true");
    }
}

TEST_F(InlineImages, UnreadablePermissionsKeepTheAddress) {
    // Root ignores permission bits, so the read would succeed and the test would show nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    write("locked.png", "x");
    // The file exists but cannot be opened, so the entry reports exists=true.
    fs::permissions(dir / "locked.png", fs::perms::none);
    LogCapture capture;
    EXPECT_EQ(inlineImageData("locked.png", base), "locked.png");
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(texts(capture.entries()[0])[1], "true");
}

// A file of exactly inlineImageFileLimit bytes is inlined, and one byte more is refused.
TEST_F(InlineImages, FilesUpToTheLimitAreInlinedLargerOnesKeepTheirAddress) {
    std::string atLimit(inlineImageFileLimit, '\0');
    for (std::size_t i = 0; i < atLimit.size(); ++i) atLimit[i] = static_cast<char>(i * 131 + (i >> 9));
    write("limit.webp", atLimit);
    // Sparse: a file that claims far more than it holds on disk is refused without being read.
    for (const auto& [name, size] :
         {std::pair{"over.png", inlineImageFileLimit + 1}, std::pair{"huge.png", std::size_t{1} << 40}}) {
        write(name, "");
        // resize_file grows the file without writing data, so even the 1 << 40 byte file takes
        // almost no disk space.
        fs::resize_file(dir / name, size);
    }
    {
        LogCapture capture;
        EXPECT_EQ(inlineImageData("limit.webp", base), dataURL("image/webp", atLimit));
        ASSERT_EQ(capture.entries().size(), 1u);
        // The third log argument is the byte count, here equal to the limit.
        EXPECT_EQ(texts(capture.entries()[0])[2], std::to_string(atLimit.size()));
    }
    for (const char* source : {"over.png", "huge.png"}) {
        LogCapture capture;
        EXPECT_EQ(inlineImageData(source, base), source);
        ASSERT_EQ(capture.entries().size(), 1u);
        EXPECT_EQ(capture.entries()[0].format, failedFormat);
        EXPECT_EQ(texts(capture.entries()[0])[1], "true");
    }
}

TEST_F(InlineImages, ARenderInlinesNoMoreThanItsBudget) {
    // Two images fill the budget exactly; after them nothing more fits, not even one byte, and
    // an image named again is not inlined again. Each keeps its address as written.
    const std::size_t half = inlineImageRenderBudget / 2;
    static_assert(inlineImageRenderBudget / 2 <= inlineImageFileLimit);
    for (const char* name : {"a.png", "b.png"}) {
        write(name, "");
        fs::resize_file(dir / name, half);
    }
    write("tiny.png", "t");
    std::string html = renderWithInlineImages("![a](a.png) ![b](b.png) ![t](tiny.png) ![a](a.png)", base).html;
    // Each inlined image is shown as DATA, so that a failure prints a short text.
    const std::string inlined = dataURL("image/png", std::string(half, '\0'));
    // Replaces every occurrence. a.png and b.png hold the same zero bytes, so both turn into DATA.
    for (std::size_t at; (at = html.find(inlined)) != std::string::npos;) html.replace(at, inlined.size(), "DATA");
    EXPECT_EQ(html, "<p data-line=\"1\"><img src=\"DATA\" alt=\"a\" /> <img src=\"DATA\" alt=\"b\" /> "
                    "<img src=\"tiny.png\" alt=\"t\" /> <img src=\"a.png\" alt=\"a\" /></p>\n");
    // Every render has a budget of its own.
    EXPECT_EQ(renderWithInlineImages("![t](tiny.png)", base).html,
              "<p data-line=\"1\"><img src=\"" + dataURL("image/png", "t") + "\" alt=\"t\" /></p>\n");
}

// An https base gives a path that is not read from disk. It logs the read-failure entry, not the
// no-fileURL one.
TEST_F(InlineImages, NonFileBaseFoldersAreNotRead) {
    LogCapture capture;
    EXPECT_EQ(inlineImageData("pic.png", URL::parse("https://example.com/docs/")), "pic.png");
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].format, failedFormat);
}
