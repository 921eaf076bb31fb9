/*
 * Checks that each page builder is the page template wrapped around a render. buildFullHTML uses
 * render, while buildContentAwareHTML uses renderWithInlineImages only when inlineImages is set.
 * The fixture makes a folder for each test holding the pic.png that the markdown refers to, with
 * base pointing at that folder.
 */
#include "QuenfoldKit/MarkdownHTMLService.hpp"
#include "QuenfoldKit/PageBuilders.hpp"
#include "Rendering/PageTemplate.hpp"

#include "Platform/Base64.hpp"
#include "Platform/Log.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace QuenfoldKit::MarkdownHTMLService;
using Platform::URL;

namespace {

class PageBuilders : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("qf-pages-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "pic.png", std::ios::binary) << "PNGDATA";
        base = URL::fileURL(dir.string(), true);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    std::optional<URL> base;
};

// One image and two headings, so tests can check image addresses and that no heading is repeated
// in an outline.
const std::string content = "# Title\n\nSome *text*.\n\n![x](pic.png)\n\n## Second\n";
const std::string css = ":root { --surface: #fff; }";

} // namespace

TEST_F(PageBuilders, PageIsTheTemplateAroundTheRenderedBody) {
    const FullPageOptions full{
        .contentPadding = 20, .maxContentWidthFollowsWindow = true, .baseURL = base, .isDark = true};
    // The equality shows that buildFullHTML adds nothing beyond the template and the plain render.
    EXPECT_EQ(buildFullHTML(content, css, full), PageTemplate::fullPage(render(content, base).html, css, full));
    const ContentAwarePageOptions mermaid{.contentPadding = 12.5, .baseURL = base, .isDark = false, .hasMermaid = true,
                                          .hasKaTeX = false, .inlineImages = false, .isQuickLook = true};
    EXPECT_EQ(buildContentAwareHTML(content, css, mermaid),
              PageTemplate::contentAwarePage(render(content, base).html, css, mermaid));
    Platform::LogCapture capture; // the inlining render logs its success
    const ContentAwarePageOptions inlined{.contentPadding = 20, .baseURL = base, .isDark = true, .hasMermaid = false,
                                          .hasKaTeX = true, .inlineImages = true, .isQuickLook = false};
    EXPECT_EQ(buildContentAwareHTML(content, css, inlined),
              PageTemplate::contentAwarePage(renderWithInlineImages(content, base).html, css, inlined));
}

TEST_F(PageBuilders, OnlyTheContentAwarePageInlinesImagesWhenAsked) {
    const std::string data = "data:image/png;base64," + Platform::Base64::encode("PNGDATA");
    Platform::LogCapture capture;
    const std::string full = buildFullHTML(
        content, css, {.contentPadding = 20, .maxContentWidthFollowsWindow = false, .baseURL = base, .isDark = false});
    ContentAwarePageOptions options{.contentPadding = 20, .baseURL = base, .isDark = false, .hasMermaid = false,
                                    .hasKaTeX = false, .inlineImages = false, .isQuickLook = true};
    const std::string notInlined = buildContentAwareHTML(content, css, options);
    options.inlineImages = true;
    const std::string inlined = buildContentAwareHTML(content, css, options);
    EXPECT_EQ(full.find("data:"), std::string::npos);
    EXPECT_NE(full.find("qf:///" + (dir / "pic.png").string()), std::string::npos);
    EXPECT_EQ(notInlined.find("data:"), std::string::npos);
    EXPECT_NE(inlined.find("src=\"" + data + "\""), std::string::npos);
    // Only the inlining build logs under MarkdownHTMLService, so there is exactly one entry.
    EXPECT_EQ(capture.entries("MarkdownHTMLService").size(), 1u);
}

TEST_F(PageBuilders, HeadingsAreNotListedAndThePageEndsWithoutLineFeed) {
    const std::string page =
        buildContentAwareHTML(content, css,
                              {.contentPadding = 20, .baseURL = std::nullopt, .isDark = false, .hasMermaid = false,
                               .hasKaTeX = false, .inlineImages = false, .isQuickLook = true});
    // Each heading's text stands once, in its own element; no outline is added.
    EXPECT_EQ(page.find("Second"), page.rfind("Second"));
    EXPECT_TRUE(page.ends_with("</html>"));
    EXPECT_NE(page.find("    <div class=\"markdown-preview\">\n"), std::string::npos);
    const std::string empty = buildFullHTML(
        "", "", {.contentPadding = 20, .maxContentWidthFollowsWindow = false, .baseURL = std::nullopt, .isDark = false});
    // With empty content and CSS, the content div still keeps its indented blank line.
    EXPECT_NE(empty.find("<div id=\"qf-content\">\n            \n        </div>"), std::string::npos);
}
