// The preview end to end in a real web view: in process (the provider, the WebKitGTK backend and
// the resource folders of the built extension bundle) and through the preview program.

#include "Platform/Bundle.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Web/WebKitBackend.hpp"
#include "QuenfoldKit/PresetThemes.hpp"
#include "QuenfoldQL/QuenfoldQL.hpp"
#include "InWebViewHarness.hpp"

#include <cairo.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path tour = fs::path(QF_EXAMPLES_DIR) / "tour.md";

// ---------------------------------------------------------------------------------------------
// In process (InWebViewHarness.hpp).

using QfEndToEnd::InWebView;
using QfEndToEnd::scratchFolder;

TEST_F(InWebView, TheTourCompletesOnceAndEveryLibraryDidItsWork) {
    auto p = preview(tour);
    auto& web = *p.provider->webView();
    ASSERT_TRUE(waitForMark(web, "data-qf-ready"));
    // The diagram and the later code blocks lie below the first screen.
    ASSERT_TRUE(waitForMark(web, "data-qf-complete"));
    // Past the longest time-out: a second completion would have come by now.
    Platform::Web::runUntil([] { return false; }, 2500ms);
    ASSERT_EQ(p.completions->size(), 1u);
    EXPECT_FALSE((*p.completions)[0]) << (*p.completions)[0]->localizedDescription();

    auto facts = evaluateJSON(web, R"(JSON.stringify({
        katex: document.querySelectorAll('#qf-content .katex').length,
        mermaidSvg: document.querySelectorAll('#qf-content svg[aria-roledescription]').length,
        tokens: document.querySelectorAll('#qf-content .token').length,
        images: Array.from(document.querySelectorAll('#qf-content img')).map(i => i.getAttribute('src').slice(0, 11)),
        links: Array.from(document.querySelectorAll('#qf-content a[href^="qf:"]')).length
    }))");
    ASSERT_TRUE(facts.is_object()) << facts.dump();
    EXPECT_GT(facts["katex"], 0) << facts.dump();
    EXPECT_GT(facts["mermaidSvg"], 0) << facts.dump();
    EXPECT_GT(facts["tokens"], 0) << facts.dump();
    ASSERT_FALSE(facts["images"].empty()) << facts.dump();
    for (const auto& src : facts["images"]) EXPECT_EQ(src, "data:image/") << facts.dump();
    EXPECT_GT(facts["links"], 0) << "the relative link points through qf:///";

    // Every "qf" request of the page was answered with 200: style sheets, scripts, fonts.
    std::size_t qfLoads = 0;
    for (const auto& load : *p.loads) {
        if (load.uri.rfind("qf:", 0) != 0) continue;
        ++qfLoads;
        EXPECT_EQ(load.statusCode, 200) << load.uri;
        EXPECT_FALSE(load.failed) << load.uri << ": " << load.errorMessage;
    }
    EXPECT_GE(qfLoads, 6u) << "markdown.css, scroll.css, katex, mermaid, prism, quenfold.js";
}

// A page function: the RGBA pixels of a text drawn in black at 64 px in an element's fonts, on a
// canvas of 96 by 96 pixels.
const std::string drawText = R"(
    const drawText = (text, element) => {
        const canvas = document.createElement('canvas');
        canvas.width = canvas.height = 96;
        const g = canvas.getContext('2d');
        g.font = '64px ' + getComputedStyle(element).fontFamily;
        g.fillStyle = '#000';
        g.textBaseline = 'top';
        g.fillText(text, 8, 8);
        return g.getImageData(0, 0, 96, 96).data;
    };)";

TEST_F(InWebView, TheCommentBalloonIsDrawnByAColourFont) {
    auto folder = scratchFolder("balloon");
    std::ofstream(folder / "c.md") << "Text {>>a note<<} here.\n";
    auto p = preview(folder / "c.md");
    auto& web = *p.provider->webView();
    ASSERT_TRUE(waitForMark(web, "data-qf-ready"));
    // Drawn in black in the comment's own font: a colour glyph keeps its own colours, while a
    // character no font has comes out as a box in the fill colour.
    auto counts = evaluateJSON(web, "(() => {" + drawText + R"(
        const mark = document.querySelector('#qf-content .critic-comment');
        if (!mark) return JSON.stringify(null);
        const paintedInOtherColours = (text) => {
            const d = drawText(text, mark);
            let n = 0;
            for (let i = 0; i < d.length; i += 4)
                if (d[i + 3] > 0 && d[i] + d[i + 1] + d[i + 2] > 60) ++n;
            return n;
        };
        return JSON.stringify({text: mark.textContent, balloon: paintedInOtherColours(mark.textContent),
                               missing: paintedInOtherColours('\u{10FFFD}')});
    })())");
    ASSERT_TRUE(counts.is_object()) << "no comment mark on the page: " << counts.dump();
    EXPECT_EQ(counts["text"], "\U0001F4AC");
    EXPECT_EQ(counts["missing"], 0) << "the measure itself: a missing glyph is drawn in the fill colour";
    EXPECT_GT(counts["balloon"], 100) << counts.dump();
}

TEST_F(InWebView, ChineseJapaneseAndKoreanTextIsDrawnInRealGlyphs) {
    auto folder = scratchFolder("han");
    std::ofstream(folder / "zh.md") << "# 说明\n\n简体汉字，繁體漢字，ひらがな，한국어。\n";
    auto p = preview(folder / "zh.md");
    auto& web = *p.provider->webView();
    ASSERT_TRUE(waitForMark(web, "data-qf-ready"));
    // Every character no font has is drawn as the same box, so a real glyph is one whose shape
    // differs from that of a character no font has.
    auto facts = evaluateJSON(web, "(() => {" + drawText + R"(
        const paragraph = document.querySelector('#qf-content p');
        if (!paragraph) return JSON.stringify(null);
        const shape = (text) => {
            const d = drawText(text, paragraph);
            const inked = [];
            for (let i = 3; i < d.length; i += 4) inked.push(d[i] > 127);
            return inked;
        };
        const box = shape('\u{10FFFD}');
        const differences = (text) => shape(text).reduce((n, inked, i) => n + (inked !== box[i]), 0);
        return JSON.stringify({text: paragraph.textContent,
                               simplified: differences('汉'), traditional: differences('漢'),
                               kana: differences('ひ'), hangul: differences('한'),
                               boxInk: box.filter(Boolean).length});
    })())");
    ASSERT_TRUE(facts.is_object()) << "no paragraph on the page: " << facts.dump();
    EXPECT_EQ(facts["text"], "简体汉字，繁體漢字，ひらがな，한국어。");
    EXPECT_GT(facts["boxInk"], 0) << "the measure itself: a character no font has is drawn as a box";
    for (const char* script : {"simplified", "traditional", "kana", "hangul"})
        EXPECT_GT(facts[script], 100) << script << " is drawn as the box of a missing glyph: " << facts.dump();
}

TEST_F(InWebView, ReadyMeansTheFirstScreenIsFinishedAndCompleteTheWholePage) {
    auto folder = scratchFolder("marks");
    {
        std::ofstream doc(folder / "long.md");
        doc << "# Top\n\nInline $a^2$ math.\n\n```python\ndef f():\n    return 1\n```\n\n";
        for (int i = 0; i < 400; ++i) doc << "Filler paragraph " << i << " with a few words to lay out.\n\n";
        doc << "$$\n\\frac{1}{2}\n$$\n\n```rust\nfn main() { let x = 1; }\n```\n\n"
               "```mermaid\nflowchart LR\n  A --> B\n```\n";
    }
    auto p = preview(folder / "long.md");
    auto& web = *p.provider->webView();
    ASSERT_TRUE(waitForMark(web, "data-qf-ready"));
    // On the first screen: typeset and highlighted by the time it reports ready.
    EXPECT_EQ(evaluate(web, "document.querySelector('#qf-content p .katex') !== null"), true);
    EXPECT_EQ(evaluate(web, "document.querySelector('code.language-python .token') !== null"), true);
    ASSERT_TRUE(waitForMark(web, "data-qf-complete"));
    auto facts = evaluateJSON(web, R"(JSON.stringify({
        mathLeft: document.querySelectorAll('code.language-math').length,
        display: document.querySelectorAll('.qf-math-display .katex').length,
        rust: document.querySelectorAll('code.language-rust .token').length,
        svg: document.querySelectorAll('.qf-mermaid svg').length
    }))");
    ASSERT_TRUE(facts.is_object()) << facts.dump();
    EXPECT_EQ(facts["mathLeft"], 0) << facts.dump();
    EXPECT_EQ(facts["display"], 1) << facts.dump();
    EXPECT_GT(facts["rust"], 0) << facts.dump();
    EXPECT_EQ(facts["svg"], 1) << facts.dump();
}

TEST_F(InWebView, InlineMathAloneIsTypeset) {
    auto folder = scratchFolder("inline math");
    std::ofstream(folder / "m.md") << "Energy $E=mc^2$ holds, and so does $a^2+b^2=c^2$.\n";
    auto p = preview(folder / "m.md");
    auto& web = *p.provider->webView();
    ASSERT_TRUE(waitForMark(web, "data-qf-complete"));
    auto facts = evaluateJSON(web, R"(JSON.stringify({
        typeset: document.querySelectorAll('#qf-content p .qf-math-inline .katex').length,
        left: document.querySelectorAll('code.language-math').length
    }))");
    ASSERT_TRUE(facts.is_object()) << facts.dump();
    EXPECT_EQ(facts["typeset"], 2) << facts.dump();
    EXPECT_EQ(facts["left"], 0) << facts.dump();
}

// Diagrams are drawn away from the page and moved in: they must look and measure as if drawn in
// the page, keep animated edges moving, and leave no scratch behind.
TEST_F(InWebView, ADiagramLooksAsIfDrawnInThePage) {
    struct Case {
        const char* name;
        const char* diagram;
        bool animated;
    } cases[] = {
        {"plain", "flowchart LR\n  A[Source text] --> B(Render)\n  B --> C{Math?}\n", false},
        {"animated", "flowchart LR\n  A e1@--> B\n  e1@{ animate: true }\n", true},
    };
    auto folder = scratchFolder("diagrams");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / (std::string(c.name) + ".md");
        std::ofstream(file) << "# Diagram\n\n```mermaid\n" << c.diagram << "```\n";
        auto p = preview(file);
        auto& web = *p.provider->webView();
        // On the first screen: drawn by the time the page reports it, though Mermaid's library
        // comes in only once a drawing is asked for.
        ASSERT_TRUE(waitForMark(web, "data-qf-ready"));
        EXPECT_EQ(evaluate(web, "document.querySelector('#qf-content .qf-mermaid svg') !== null"), true);
        ASSERT_TRUE(waitForMark(web, "data-qf-complete"));
        auto facts = evaluateJSON(web, R"(JSON.stringify((function () {
            var svg = document.querySelector('#qf-content .qf-mermaid svg');
            var rect = svg && svg.querySelector('.node rect');
            var keyframes = [];
            for (var s of document.styleSheets) {
                var rules = [];
                try { rules = s.cssRules; } catch (e) {} // the page's own sheets come from another origin
                for (var r of rules) if (r.type === CSSRule.KEYFRAMES_RULE) keyframes.push(r.name);
            }
            return {
                drawn: !!svg,
                viewBox: svg && svg.getAttribute('viewBox'),
                fill: rect ? getComputedStyle(rect).fill : '',
                keyframes: keyframes.sort().join(' '),
                frames: document.querySelectorAll('iframe').length
            };
        })()))");
        ASSERT_TRUE(facts.is_object()) << facts.dump();
        EXPECT_EQ(facts["drawn"], true) << facts.dump();
        EXPECT_EQ(facts["fill"], "rgb(236, 236, 255)") << facts.dump();
        EXPECT_EQ(facts["frames"], 0) << facts.dump();
        // Animated edges keep what moves them; a still drawing brings no keyframes, which would
        // restyle the whole page.
        EXPECT_EQ(facts["keyframes"], c.animated ? "dash edge-animation-frame" : "") << facts.dump();

        // The same text drawn by the page's own Mermaid where the diagram stands measures the same.
        evaluate(web, "var at = document.createElement('div'); at.className = 'qf-mermaid';"
                      "document.getElementById('qf-content').appendChild(at);"
                      "window.mermaid.render('qf-test-reference', " + nlohmann::json(c.diagram).dump() + ", at)"
                      ".then(function (r) { window.qfReference = r.svg; }, function (e) { window.qfReference = 'error ' + e; }); 0");
        auto reference = waitFor(web, "typeof window.qfReference === 'string' ? window.qfReference : null");
        ASSERT_TRUE(reference.is_string());
        auto viewBox = evaluate(web, "var h = document.createElement('div'); h.innerHTML = window.qfReference;"
                                     "h.querySelector('svg') && h.querySelector('svg').getAttribute('viewBox')");
        EXPECT_EQ(facts["viewBox"], viewBox) << reference.get<std::string>().substr(0, 300);
    }
}

TEST_F(InWebView, ANewerRequestCompletesTheWaitingOneAndShowsItsOwnPage) {
    auto folder = scratchFolder("newer");
    std::ofstream(folder / "one.md") << "# One\n";
    std::ofstream(folder / "two.md") << "# Two\n";
    auto provider = std::make_shared<QuenfoldQL::MarkdownQLPreviewProvider>();
    Platform::Web::HostWindow window(Platform::Web::HostWindow::Kind::offscreen, provider->view(), 800, 600);
    window.show();
    auto calls = std::make_shared<std::vector<std::string>>();
    for (const char* name : {"one.md", "two.md"}) {
        provider->preparePreviewOfFileAtURL(Platform::URL::fileURL((folder / name).string()),
                                            [calls, name](auto error) { calls->push_back(std::string(name) + (error ? " error" : " ok")); });
    }
    ASSERT_TRUE(Platform::Web::runUntil([&] { return calls->size() == 2; }, 10s));
    EXPECT_EQ(*calls, (std::vector<std::string>{"one.md ok", "two.md ok"}));
    Platform::Web::runUntil([] { return false; }, 1500ms);
    EXPECT_EQ(calls->size(), 2u);
    EXPECT_EQ(waitFor(*provider->webView(), "document.querySelector('h1') && document.querySelector('h1').textContent"),
              "Two");
}

// A tooltip is Mermaid's own element in the page: it must be there, and fade in, once the page is
// complete, as when Mermaid draws in the page.
TEST_F(InWebView, ADiagramsTooltipShowsInThePageOnceComplete) {
    auto folder = scratchFolder("tooltip");
    std::ofstream(folder / "t.md") << "# Tooltip\n\n```mermaid\nflowchart LR\n  A --> B\n"
                                      "  click A callback \"Tooltip for A\"\n```\n";
    auto p = preview(folder / "t.md");
    auto& web = *p.provider->webView();
    ASSERT_TRUE(waitForMark(web, "data-qf-complete"));
    auto hovered = evaluate(web, R"((function () {
        var node = document.querySelector('#qf-content .qf-mermaid g.node[title]');
        if (!node) return false;
        node.dispatchEvent(new MouseEvent('mouseover', {bubbles: true}));
        return true;
    })())");
    ASSERT_EQ(hovered, true) << "no node with a tooltip in the drawing";
    // Mermaid fades the tooltip in over 200 ms on the page's own timers.
    auto tooltip = waitFor(web, R"((function () {
        var tip = document.querySelector('.mermaidTooltip');
        if (!tip || tip.ownerDocument !== document || !document.body.contains(tip)) return null;
        return Number(getComputedStyle(tip).opacity) > 0.5 ? tip.textContent : null;
    })())");
    EXPECT_EQ(tooltip, "Tooltip for A");
}

// A diagram is drawn for the width of its place: a Gantt chart takes the width it is given.
TEST_F(InWebView, ADiagramIsDrawnForTheWidthOfItsPlace) {
    const std::string gantt = "```mermaid\ngantt\n  dateFormat YYYY-MM-DD\n  section Work\n"
                              "  Write :a1, 2024-01-01, 30d\n  Review :after a1, 20d\n```\n";
    auto prefixed = [&](const std::string& prefix) {
        std::string out, line;
        std::istringstream in(gantt);
        while (std::getline(in, line)) out += prefix + line + "\n";
        return out;
    };
    struct Case {
        const char* name;
        std::string markdown;
    } cases[] = {
        {"top level", gantt},
        {"list item", "- item\n\n" + prefixed("  ")},
        {"eight nested quotes", prefixed("> > > > > > > > ")},
    };
    auto folder = scratchFolder("widths");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / "w.md";
        std::ofstream(file, std::ios::trunc) << "# Widths\n\n" << c.markdown;
        auto p = preview(file);
        auto& web = *p.provider->webView();
        ASSERT_TRUE(waitForMark(web, "data-qf-complete"));
        auto facts = evaluateJSON(web, R"(JSON.stringify((function () {
            var host = document.querySelector('#qf-content .qf-mermaid');
            var svg = host && host.querySelector('svg');
            if (!svg) return null;
            return {place: host.clientWidth, viewBox: svg.viewBox.baseVal.width,
                    shown: svg.getBoundingClientRect().width};
        })()))");
        ASSERT_TRUE(facts.is_object()) << facts.dump();
        EXPECT_LT(facts["place"].get<double>(), c.name == std::string("top level") ? 1000 : 980) << facts.dump();
        EXPECT_NEAR(facts["viewBox"].get<double>(), facts["place"].get<double>(), 1) << facts.dump();
        EXPECT_NEAR(facts["shown"].get<double>(), facts["viewBox"].get<double>(), 1) << "drawn to scale" << facts.dump();
    }
}

// The page's Mermaid stands in for the library until a drawing asks for it: it is not fooled by an
// element named "mermaid", draws the page's own `.mermaid` elements as the library does once the
// page has loaded, and takes every call of the library's interface, before the library is in and
// after.
TEST_F(InWebView, ThePagesMermaidDrawsWhatTheLibraryWouldAndTakesItsCalls) {
    const std::string fenced = "```mermaid\nflowchart LR\n  A --> B\n```\n";
    const std::string raw = "<div class=\"mermaid\">graph TD; C-->D</div>\n\n";
    std::string filler;
    for (int i = 0; i < 300; ++i) filler += "Filler paragraph " + std::to_string(i) + " with a few words to lay out.\n\n";
    // Called once the parser is done, when the page's first screen needs no diagram, so the
    // library is not yet in; what the calls give is kept, and the stand-in itself. The library
    // knows its diagram types once it has been set up: the set-up is made first, as called.
    const std::string calls =
        "<script>document.addEventListener('DOMContentLoaded', function () {\n"
        "  var kept = window.qfKept = window.mermaid;\n"
        "  var calls = window.qfCalls = {standIn: typeof kept.loadLibrary === 'function', offered: Object.keys(kept), errors: []};\n"
        "  var call = function (name, f) {\n"
        "    try { Promise.resolve(f()).then(function (v) { calls[name] = v === undefined ? 'done' : v; },\n"
        "                                    function (e) { calls.errors.push(name + ': ' + e); }); }\n"
        "    catch (e) { calls.errors.push(name + ': ' + e); }\n"
        "  };\n"
        "  call('contentLoaded', function () { return kept.contentLoaded(); });\n"
        "  call('init', function () { return kept.init(); });\n"
        "  kept.initialize({});\n"
        "  call('detectType', function () { return kept.detectType('graph TD; A-->B'); });\n"
        "});</script>\n\n";
    struct Case {
        const char* name;
        std::string markdown;
        int fenced, raw;
    } cases[] = {
        {"an element named mermaid above a diagram", "<a id=\"mermaid\"></a>\n\n" + fenced, 1, 0},
        {"a raw diagram beside one on the first screen", raw + fenced, 1, 1},
        {"a raw diagram beside one below it", raw + filler + fenced, 1, 1},
        {"a document's calls before the library is in", calls + filler + fenced, 1, 0},
        {"no diagram at all", "Only `` ```mermaid `` in code.\n", 0, 0},
    };
    auto folder = scratchFolder("mermaid-interface");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / "m.md";
        std::ofstream(file, std::ios::trunc) << "# Diagrams\n\n" << c.markdown;
        auto p = preview(file);
        auto& web = *p.provider->webView();
        ASSERT_TRUE(waitForMark(web, "data-qf-complete"));
        // The page's own elements are drawn by the library, which the page script does not wait for.
        if (c.raw) waitFor(web, "document.querySelector('#qf-content div.mermaid svg') ? true : null");
        Platform::Web::runUntil([] { return false; }, 300ms);
        auto facts = evaluateJSON(web, R"(JSON.stringify({
            fenced: document.querySelectorAll('#qf-content .qf-mermaid svg').length,
            raw: document.querySelectorAll('#qf-content div.mermaid svg').length,
            rawText: Array.from(document.querySelectorAll('#qf-content div.mermaid')).filter(d => !d.querySelector('svg')).length
        }))");
        ASSERT_TRUE(facts.is_object()) << facts.dump();
        EXPECT_EQ(facts["fenced"], c.fenced) << facts.dump();
        EXPECT_EQ(facts["raw"], c.raw) << facts.dump();
        EXPECT_EQ(facts["rawText"], 0) << facts.dump();
        bool libraryLoaded = false;
        for (const auto& load : *p.loads) libraryLoaded |= load.uri.find("/mermaid/mermaid.min.js") != std::string::npos;
        EXPECT_EQ(libraryLoaded, c.fenced + c.raw > 0) << "the library comes only for a drawing";

        if (c.markdown.find("qfCalls") == std::string::npos) continue;
        auto answers = waitFor(web, "window.qfCalls && window.qfCalls.detectType && window.qfCalls.init ? "
                                    "JSON.stringify(window.qfCalls) : null");
        ASSERT_TRUE(answers.is_string()) << evaluate(web, "JSON.stringify(window.qfCalls || null)").dump();
        auto made = nlohmann::json::parse(answers.get<std::string>());
        EXPECT_EQ(made["standIn"], true) << "the calls are to be made before the library is in";
        EXPECT_EQ(made["errors"], nlohmann::json::array()) << made.dump();
        EXPECT_EQ(made["contentLoaded"], "done");
        EXPECT_EQ(made["init"], "done");
        EXPECT_EQ(made["detectType"], "flowchart");
        // Each function of the library was offered before it came, and is the library's own
        // through the stand-in once it is in.
        auto interface = evaluateJSON(web, R"(JSON.stringify((function () {
            var m = window.mermaid, kept = window.qfKept;
            var functions = Object.keys(m).filter(function (k) { return typeof m[k] === 'function'; });
            return {
                functions: functions.length,
                notOffered: functions.filter(function (k) { return window.qfCalls.offered.indexOf(k) < 0; }),
                notPassedOn: functions.filter(function (k) { return kept[k] !== m[k]; }),
                api: kept.mermaidAPI === m.mermaidAPI,
                detected: kept.detectType('graph TD; A-->B') === m.detectType('graph TD; A-->B')
            };
        })()))");
        ASSERT_TRUE(interface.is_object()) << interface.dump();
        EXPECT_GT(interface["functions"], 10) << interface.dump();
        EXPECT_EQ(interface["notOffered"], nlohmann::json::array()) << interface.dump();
        EXPECT_EQ(interface["notPassedOn"], nlohmann::json::array()) << interface.dump();
        EXPECT_EQ(interface["api"], true) << interface.dump();
        EXPECT_EQ(interface["detected"], true) << interface.dump();
    }
}

// The colour scheme follows the appearance by the time the document has been parsed, for the page
// and for the form controls in it. The preview is asked on the main thread, as a host may ask it,
// so that the appearance comes from GTK's own setting: the environment, which GTK's and WebKit's
// threads read, stays as it is.
TEST_F(InWebView, TheColourSchemeFollowsTheAppearanceAtDocumentEnd) {
    auto folder = scratchFolder("scheme");
    // The document's own script reads the scheme when the parser is done.
    std::ofstream(folder / "s.md")
        << "# Scheme\n\n- [x] done\n\n<input type=\"text\" value=\"field\"> <button>Button</button>\n\n"
           "<script>document.addEventListener('DOMContentLoaded', function () {\n"
           "  var scheme = function (e) { return getComputedStyle(e).colorScheme; };\n"
           "  window.qfAtEnd = JSON.stringify({root: scheme(document.documentElement),\n"
           "    field: scheme(document.querySelector('#qf-content input[type=text]')),\n"
           "    button: scheme(document.querySelector('#qf-content button')),\n"
           "    checkbox: scheme(document.querySelector('#qf-content input[type=checkbox]'))});\n"
           "});</script>\n";
    struct GtkAppearance {
        GtkSettings* settings = gtk_settings_get_default();
        gboolean preferDark = FALSE;
        gchar* theme = nullptr;
        GtkAppearance() { g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &theme, nullptr); }
        ~GtkAppearance() {
            g_object_set(settings, "gtk-application-prefer-dark-theme", preferDark, "gtk-theme-name", theme, nullptr);
            g_free(theme);
        }
        // A theme of its own may be dark; the plain one is not.
        void set(bool dark) { g_object_set(settings, "gtk-application-prefer-dark-theme", dark, "gtk-theme-name", "Adwaita", nullptr); }
    } gtkAppearance;
    for (const bool dark : {true, false}) {
        const char* appearance = dark ? "dark" : "light";
        SCOPED_TRACE(appearance);
        gtkAppearance.set(dark);
        Preview p;
        p.provider = std::make_shared<QuenfoldQL::MarkdownQLPreviewProvider>();
        p.window = std::make_unique<Platform::Web::HostWindow>(Platform::Web::HostWindow::Kind::offscreen,
                                                               p.provider->view(), 1024, 768);
        p.window->show();
        p.provider->preparePreviewOfFileAtURL(Platform::URL::fileURL((folder / "s.md").string()),
                                              [completions = p.completions](auto error) { completions->push_back(error); });
        ASSERT_TRUE(Platform::Web::runUntil([&] { return !p.completions->empty(); }, 30s));
        auto& web = *p.provider->webView();
        auto atEnd = waitFor(web, "window.qfAtEnd || null");
        ASSERT_TRUE(atEnd.is_string()) << atEnd.dump();
        auto facts = nlohmann::json::parse(atEnd.get<std::string>(), nullptr, false);
        for (const char* what : {"root", "field", "button", "checkbox"}) EXPECT_EQ(facts[what], appearance) << what << " " << facts.dump();
    }
}

// ---------------------------------------------------------------------------------------------
// Through the program: exit status, error report, snapshot.

struct Run {
    int status = -1;      ///< exit status; -1 when the program did not exit normally
    int signal = 0;       ///< the signal that ended it, if one did
    std::string errors;   ///< what it wrote to stderr
};

Run runProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment = {}) {
    static int counter = 0;
    const fs::path errFile = scratchFolder("runs") / ("stderr-" + std::to_string(++counter));
    // The extra entries first: a name set twice reads as its first entry.
    std::vector<std::string> env(environment.begin(), environment.end());
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<std::string> argv{QF_PREVIEW_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    Run run;
    if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) == 0) {
        int wstatus = 0;
        ::waitpid(pid, &wstatus, 0);
        if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
        if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(errFile);
    run.errors.assign(std::istreambuf_iterator<char>(in), {});
    return run;
}

struct Pixel {
    int r = -1, g = -1, b = -1;
};

/// The colour at (x, y) of a PNG file.
Pixel pixelAt(const fs::path& png, int x, int y) {
    Pixel p;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && x < cairo_image_surface_get_width(surface) &&
        y < cairo_image_surface_get_height(surface)) {
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        std::uint32_t argb = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
        p = {int((argb >> 16) & 0xff), int((argb >> 8) & 0xff), int(argb & 0xff)};
    }
    cairo_surface_destroy(surface);
    return p;
}

Pixel fromHex(const std::string& hex) {
    const unsigned long v = std::stoul(hex.substr(hex.size() - 6), nullptr, 16);
    return {int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff)};
}

TEST(Program, TheTourSnapshotHasTheDefaultSurfaceOfTheForcedAppearance) {
    for (auto [appearance, type] : {std::pair{"dark", QuenfoldKit::ThemeType::dark}, std::pair{"light", QuenfoldKit::ThemeType::light}}) {
        SCOPED_TRACE(appearance);
        const fs::path png = scratchFolder(std::string("snap-") + appearance) / "tour.png";
        auto run = runProgram({"--snapshot", png.string(), tour.string()}, {std::string("QF_APPEARANCE=") + appearance});
        ASSERT_EQ(run.status, 0) << run.errors;
        const Pixel want = fromHex(QuenfoldKit::PresetThemes::defaultTheme(type).surface());
        // A corner inside the content padding, away from any text.
        const Pixel got = pixelAt(png, 4, 4);
        EXPECT_NEAR(got.r, want.r, 2);
        EXPECT_NEAR(got.g, want.g, 2);
        EXPECT_NEAR(got.b, want.b, 2);
    }
}

TEST(Program, FailuresEndWithTheirErrorAndStatusOne) {
    const fs::path folder = scratchFolder("failures");
    std::ofstream(folder / "latin1.md", std::ios::binary) << "caf\xe9\n";
    std::ofstream(folder / "fine.md") << "# Fine\n";
    fs::create_directories(folder / "config/quenfold/preferences");
    const auto prefs = folder / "config";

    struct Case {
        const char* name;
        fs::path file;
        std::vector<std::string> environment;
        std::string expected;
    } cases[] = {
        {"missing file", folder / "missing.md", {}, "NSCocoaErrorDomain 260: "},
        {"not UTF-8", folder / "latin1.md", {}, "NSCocoaErrorDomain 261: "},
        {"disabled", folder / "fine.md", {"XDG_CONFIG_HOME=" + prefs.string()},
         "org.quenfold.Ovelline.QuenfoldQL 1: Quick Look preview is disabled"},
    };
    // The host application's preference, switched off explicitly.
    std::ofstream(prefs / "quenfold/preferences/org.quenfold.Ovelline.json")
        << R"({"org.quenfold.enableQuickLookPreview": false})";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = runProgram({"--snapshot", (folder / "out.png").string(), c.file.string()}, c.environment);
        EXPECT_EQ(run.status, 1) << run.errors;
        EXPECT_NE(run.errors.find(c.expected), std::string::npos) << run.errors;
        EXPECT_FALSE(fs::exists(folder / "out.png"));
    }
}

TEST(Program, TheFenceLeavesNoFolderBehindAndFindsOneWhereItCan) {
    const fs::path folder = scratchFolder("fence folder");
    const fs::path temporary = folder / "tmp";
    fs::create_directories(temporary);
    std::ofstream(folder / "fine.md") << "# Fine\n";
    const std::string png = (folder / "out.png").string();
    // A missing file ends the run before the page's content rules have compiled.
    for (const auto& [file, status] : {std::pair{folder / "missing.md", 1}, std::pair{folder / "fine.md", 0}}) {
        auto run = runProgram({"--snapshot", png, file.string()}, {"TMPDIR=" + temporary.string()});
        EXPECT_EQ(run.status, status) << run.errors;
        EXPECT_TRUE(fs::is_empty(temporary)) << file << " left a folder in the temporary folder";
    }
    auto run = runProgram({"--snapshot", png, (folder / "fine.md").string()}, {"TMPDIR=" + (folder / "missing").string()});
    EXPECT_EQ(run.status, 0) << "an unusable TMPDIR: " << run.errors;
}

TEST(Program, UsageErrorsAreStatusTwo) {
    EXPECT_EQ(runProgram({}).status, 2);
    EXPECT_EQ(runProgram({"--snapshot"}).status, 2);
    EXPECT_EQ(runProgram({"--bogus", "a.md"}).status, 2);
}

// ---------------------------------------------------------------------------------------------
// Bad input: a completion and no crash.

TEST(BadInput, EveryInputEndsWithACompletionAndNoCrash) {
    const fs::path folder = scratchFolder("bad input");
    {
        std::ofstream big(folder / "big.md");
        // No math: with KaTeX, a page this size does not report its first screen in the 120 s the
        // snapshot waits.
        std::string block = "## Section\n\nSome *text* with `code`, a [link](x.md) and x^2^.\n\n"
                            "| a | b |\n|---|---|\n| 1 | 2 |\n\n```js\nlet x = 1;\n```\n\n";
        for (std::size_t written = 0; written < 10u * 1024 * 1024; written += block.size()) big << block;
    }
    std::ofstream(folder / "nul.md", std::ios::binary) << std::string("before\0after\n", 13);
    std::ofstream(folder / "empty.md");
    fs::create_directories(folder / "a folder.md");
    fs::create_directories(folder / "dossier été");
    std::ofstream(folder / "dossier été" / "café notes 📝.md") << "# Café\n";

    struct Case {
        const char* name;
        fs::path file;
        int status;
    } cases[] = {
        {"10 MB", folder / "big.md", 0},
        {"U+0000", folder / "nul.md", 0},
        {"empty", folder / "empty.md", 0},
        {"folder", folder / "a folder.md", 1},
        {"blanks and non-ASCII", folder / "dossier été" / "café notes 📝.md", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto png = folder / (std::string(c.name) + ".png");
        auto run = runProgram({"--snapshot", png.string(), c.file.string()});
        EXPECT_EQ(run.signal, 0) << run.errors;
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_EQ(fs::exists(png), c.status == 0);
    }
}

} // namespace
