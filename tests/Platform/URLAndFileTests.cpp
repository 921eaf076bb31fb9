#include "Platform/FileSystem.hpp"
#include "Platform/URL.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace Platform;

TEST(URL, FileURLsRoundTripTheirPath) {
    auto u = URL::fileURL("/tmp/a b/\u00e9t\u00e9%20x.png");
    EXPECT_EQ(u.absoluteString(), "file:///tmp/a%20b/%C3%A9t%C3%A9%2520x.png");
    EXPECT_EQ(u.path(), "/tmp/a b/\u00e9t\u00e9%20x.png");
    EXPECT_EQ(u.pathExtension(), "png");
    EXPECT_EQ(u.lastPathComponent(), "\u00e9t\u00e9%20x.png");
    EXPECT_TRUE(u.isFileURL());
    EXPECT_EQ(URL::fileURL("/tmp/dir", true).absoluteString(), "file:///tmp/dir/");
    EXPECT_EQ(URL::fileURL("/tmp/dir", true).path(), "/tmp/dir");
    EXPECT_EQ(URL::fileURL("/").path(), "/");
}

TEST(URL, AppendAndDeleteComponentsTextually) {
    auto base = URL::fileURL("/Users/me/notes", true);
    EXPECT_EQ(base.appendingPathComponent("img/cat.png").path(), "/Users/me/notes/img/cat.png");
    EXPECT_EQ(base.appendingPathComponent("../x").path(), "/Users/me/notes/../x");
    EXPECT_EQ(URL::fileURL("/Users/me/notes").appendingPathComponent("a").path(), "/Users/me/notes/a");
    EXPECT_EQ(URL::fileURL("/Users/me/notes/a.md").deletingLastPathComponent().path(), "/Users/me/notes");
    EXPECT_EQ(URL::fileURL("/a").deletingLastPathComponent().path(), "/");
}

TEST(URL, PathExtensionRule) {
    struct Case { const char* path; const char* ext; } cases[] = {
        {"/a/b.tar.gz", "gz"}, {"/a/.hidden", ""}, {"/a/noext", ""}, {"/a/dot.", ""}, {"/a/X.JPG", "JPG"},
    };
    for (const auto& c : cases) EXPECT_EQ(URL::fileURL(c.path).pathExtension(), c.ext) << c.path;
}

TEST(URL, ParseSplitsParts) {
    auto u = URL::parse("qf:///css/markdown.css?v=1#top");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->scheme(), "qf");
    EXPECT_EQ(u->path(), "/css/markdown.css");
    EXPECT_EQ(u->query(), "v=1");
    EXPECT_EQ(u->fragment(), "top");
    EXPECT_EQ(URL::parse("qf:////tmp/a%20b.png")->path(), "//tmp/a b.png");
    EXPECT_FALSE(URL::parse("no scheme"));
    EXPECT_FALSE(URL::parse("/just/a/path"));
}

TEST(FileSystem, ReadsAreBoundedWhateverSizeTheFileReports) {
    auto dir = std::filesystem::temp_directory_path() / ("qf-fs-bounded-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto sparse = dir / "huge.png";
    std::ofstream(sparse).close();
    std::filesystem::resize_file(sparse, std::uintmax_t{1} << 40); // a terabyte that takes no disk
    const auto ten = dir / "ten.txt";
    std::ofstream(ten) << "0123456789";

    for (const auto& tooLarge : {FileSystem::readFile(sparse.string()), FileSystem::readUTF8File(sparse.string()),
                                 FileSystem::readFile(ten.string(), 9)}) {
        ASSERT_FALSE(tooLarge);
        EXPECT_EQ(tooLarge.error().domain, cocoaErrorDomain);
        EXPECT_EQ(tooLarge.error().code, fileReadTooLargeError);
        EXPECT_NE(tooLarge.error().localizedDescription().find("because it is too large"), std::string::npos);
        EXPECT_TRUE(tooLarge.error().userInfo.count(filePathErrorKey));
    }
    EXPECT_EQ(*FileSystem::readFile(ten.string(), 10), "0123456789"); // exactly at the limit
    // A file that reports no size at all is read as far as it goes.
    ASSERT_EQ(std::filesystem::file_size("/proc/self/status"), 0u);
    auto status = FileSystem::readFile("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("VmHWM:"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(FileSystem, ReadsAndReportsReadErrors) {
    auto dir = std::filesystem::temp_directory_path() / "qf-fs-test";
    std::filesystem::create_directories(dir);
    auto file = dir / "t.txt";
    std::ofstream(file) << "h\xC3\xA9";
    EXPECT_EQ(*FileSystem::readUTF8File(file.string()), "h\xC3\xA9");

    auto missing = FileSystem::readFile((dir / "missing").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().domain, cocoaErrorDomain);
    EXPECT_EQ(missing.error().code, fileReadNoSuchFileError);
    EXPECT_NE(missing.error().localizedDescription().find("no such file"), std::string::npos);

    bool isDir = false;
    EXPECT_TRUE(FileSystem::fileExists(dir.string(), &isDir));
    EXPECT_TRUE(isDir);
    EXPECT_FALSE(FileSystem::readFile(dir.string()));

    std::ofstream(file) << "\xFF";
    auto bad = FileSystem::readUTF8File(file.string());
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code, fileReadInapplicableStringEncodingError);
    std::filesystem::remove_all(dir);
}
