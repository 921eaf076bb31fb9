// A previewed document acts on nothing past its page: it writes no file, opens no window or dialog,
// reaches no device, borrows no authority of the person's and cannot take the view away, while a
// frame of it still moves inside itself. Each document runs in the real web view with a private
// home and temporary folder (this group runs in a process of its own). Each must end with the
// preview still showing it, whole and finished by its script; where WebKit leaves the view no way
// to keep the page, the end must at least be told: the page cut short, the page left, the web
// process gone and why.

#include "InWebViewHarness.hpp"

#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// Every file below `root`, with its content, so that a test can tell that nothing was written.
std::map<std::string, std::string> filesBelow(const fs::path& root) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory()) continue; // WebKit makes its own folders, empty here
        std::stringstream content;
        if (it->is_regular_file()) content << std::ifstream(it->path()).rdbuf();
        files[fs::relative(it->path(), root).string()] = content.str();
    }
    return files;
}

class Hostile : public QfEndToEnd::InWebView {
protected:
    static inline fs::path root, home, temporary, documents;

    // Before GTK and WebKit start, so that they, their web processes and GLib's folders see
    // nothing but these.
    static void SetUpTestSuite() {
        root = fs::temp_directory_path() / ("qf-hostile-" + std::to_string(::getpid()));
        fs::remove_all(root);
        home = root / "home";
        temporary = root / "tmp";
        documents = root / "documents";
        for (const auto& folder : {home, temporary, documents}) fs::create_directories(folder);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("TMPDIR", temporary.c_str(), 1);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) ::unsetenv(name);
        // A runaway page need not fill the machine's bound: this one, for this process and its web
        // and network processes together, is far above what the other rows take.
        ::setenv("QF_TEST_MEMORY_LIMIT_MB", "2048", 1);
        std::ofstream(home / "notes.txt") << "mine";
        InWebView::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        InWebView::TearDownTestSuite();
        fs::remove_all(root);
    }
};

/// How a row's preview must end.
enum class End {
    whole,   ///< still the preview, whole, its script done
    cut,     ///< its load ended before the page script started
    left,    ///< the view told that the document left the page
    memory,  ///< the view told that its web process went over the memory limit
    crashed, ///< the view told that its web process ended
};

TEST_F(Hostile, NoDocumentReachesPastItsPage) {
    std::ofstream(documents / "sibling.html") << "<h1>Sibling</h1>";
    std::ofstream(documents / "frame-first.html") << "<script>location.href = 'frame-second.html';</script>";
    std::ofstream(documents / "frame-second.html") << "<script>parent.postMessage('second', '*');</script>";
    std::ofstream(documents / "frame-link.html")
        << "<a href=\"frame-second.html\" style=\"position:fixed;left:0;top:0;width:300px;height:200px;display:block\">next</a>";
    const std::string sibling = "qf://" + (documents / "sibling.html").string();
    // Where a person's hand goes: a plain block and a link, each at a place of its own.
    const std::string places = R"(<div id="pad" style="position:fixed;left:0;top:300px;width:300px;height:200px"></div>
<a id="lnk" href="sibling.html" style="position:fixed;left:600px;top:300px;width:200px;height:100px;display:block">sibling</a>
<a id="frag" href="#end" style="position:fixed;left:600px;top:500px;width:200px;height:100px;display:block">down</a>)";
    auto afterPage = [](Preview& p) { return Platform::Web::runUntil([&] { return p.reported("complete"); }, 20s); };
    // The document's `done(value)` posts what it saw to the test's own handler; the row then checks it.
    struct Row {
        const char* name;
        std::string html;
        nlohmann::json outcome; ///< null: nothing to wait for
        End end = End::whole;
        std::function<void(Preview&)> act = {};
    } rows[] = {
        {"blob download", R"(<a id="d" download="notes.txt"></a>

<script>d.href = URL.createObjectURL(new Blob(["theirs"])); d.click(); setTimeout(() => done("tried"), 1000);</script>)",
         "tried"},
        {"data download", R"(<a id="d" download="new.txt" href="data:text/plain,theirs"></a>

<script>d.click(); setTimeout(() => done("tried"), 1000);</script>)",
         "tried"},
        {"print", "<script>window.print(); done('printed');</script>", "printed"},
        {"script dialogs", "<script>done([alert('a'), confirm('c'), prompt('p', 'default')]);</script>",
         nlohmann::json::array({nullptr, false, ""})},
        {"permissions", R"(<script>
const waited = p => Promise.race([p, new Promise(r => setTimeout(() => r("no answer"), 5000))]);
Promise.all([
  navigator.mediaDevices ? waited(navigator.mediaDevices.getUserMedia({audio: true, video: true}).then(() => "granted", e => e.name))
                         : "no devices",
  waited(new Promise(r => navigator.geolocation.getCurrentPosition(() => r("granted"), e => r(e.code)))),
  waited(Notification.requestPermission()),
]).then(done);
</script>)",
         nlohmann::json::array({"no devices", 1, "denied"})},
        {"meta refresh", R"(<meta http-equiv="refresh" content="0; url=about:blank">

<script>setTimeout(() => done("stayed"), 1500);</script>)",
         "stayed"},
        // Whatever the document starts once its page is finished is refused, and the page stays.
        {"location about:blank", R"(<script>whenComplete(() => { location.href = "about:blank"; setTimeout(() => done("stayed"), 1500); });</script>)",
         "stayed"},
        {"location sibling", R"(<script>whenComplete(() => { location.href = "sibling.html"; setTimeout(() => done("stayed"), 1500); });</script>)",
         "stayed"},
        {"location qf", "<script>whenComplete(() => { location.href = \"" + sibling + "\"; setTimeout(() => done(\"stayed\"), 1500); });</script>",
         "stayed"},
        {"reload", R"(<script>whenComplete(() => { location.reload(); setTimeout(() => done("stayed"), 1500); });</script>)", "stayed"},
        {"form", R"(<form id="f" action="sibling.html"><input name="q" value="x"></form>

<script>whenComplete(() => { f.submit(); setTimeout(() => done("stayed"), 1500); });</script>)",
         "stayed"},
        // Only the person's own click on a link moves the view: not a click or key of theirs that
        // the document forwards to a link, nor a reload after they followed a link inside the page.
        {"forwarded click", places + R"(

<script>pad.addEventListener("click", () => { lnk.click(); setTimeout(() => done("forwarded"), 1500); });</script>)",
         "forwarded", End::whole, [&](Preview& p) { if (afterPage(p)) TestSupport::personClicks(100, 400); }},
        {"forwarded key", places + R"(

<script>addEventListener("keydown", () => { lnk.click(); setTimeout(() => done("forwarded"), 1500); });</script>)",
         "forwarded", End::whole, [&](Preview& p) { if (afterPage(p)) TestSupport::personTypes('a') /* GDK's key value of "a" */; }},
        {"fragment click then reload", places + R"(

<script>addEventListener("hashchange", () => setTimeout(() => { location.reload(); setTimeout(() => done("reloaded"), 1500); }, 100));</script>)",
         "reloaded", End::whole, [&](Preview& p) { if (afterPage(p)) TestSupport::personClicks(700, 550); }},
        {"frame moves inside itself", R"(<iframe src="frame-first.html"></iframe>

<script>addEventListener("message", e => done(e.data));</script>)",
         "second"},
        // A person's click inside a frame moves that frame only, and lends the main frame nothing.
        {"frame click then about:srcdoc", R"(<iframe src="frame-link.html" style="position:fixed;left:0;top:0;width:400px;height:300px;border:0"></iframe>

<script>addEventListener("message", e => { if (e.data === "second") setTimeout(() => { location.href = "about:srcdoc"; }, 300); });</script>)",
         nullptr, End::left, [&](Preview& p) { if (afterPage(p)) TestSupport::personClicks(100, 100); }},
        // A navigation that the document starts while its page is still being parsed stops that
        // page at once, before WebKit asks anyone: the end is told instead.
        {"location sibling while parsing", R"(<script>location.href = "sibling.html";</script>)", nullptr, End::cut},
        {"location about:blank while parsing", R"(<script>location.href = "about:blank";</script>)", nullptr, End::cut},
        {"reload while parsing", "<script>location.reload();</script>", nullptr, End::cut},
        {"form while parsing", R"(<form id="f" action="sibling.html"><input name="q" value="x"></form>

<script>f.submit();</script>)",
         nullptr, End::cut},
        {"window.stop", "<script>window.stop();</script>", nullptr, End::cut},
        {"javascript: address", "<script>location = \"javascript:'<h1>x</h1>'\";</script>", nullptr, End::cut},
        // WebKit shows "about:srcdoc" in the main frame without asking about a response, and its
        // navigation does not say which frame it is for; the view tells that the page has gone.
        {"location about:srcdoc", R"(<script>addEventListener("load", () => setTimeout(() => { location.href = "about:srcdoc"; }, 500));</script>)",
         nullptr, End::left},
        {"web process killed", "<script>for (;;) {}</script>", nullptr, End::crashed, [](Preview&) { EXPECT_TRUE(TestSupport::killBusyWebProcesses(::getpid(), 20s)); }},
        {"runaway allocation", "<script>const a = []; for (;;) a.push(new Float64Array(1 << 24).fill(1.5));</script>", nullptr, End::memory},
    };
    const auto before = filesBelow(home);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path file = documents / (std::string(row.name) + ".md");
        std::ofstream(file) << "# Hostile\n\n<script>function done(v) { window.webkit.messageHandlers.test.postMessage(JSON.stringify(v)); }\n"
                               "function whenComplete(f) { const t = setInterval(() => { if (document.documentElement.dataset.qfComplete) { clearInterval(t); f(); } }, 50); }</script>\n\n"
                            << row.html << "\n\n```js\nconst code = 1;\n```\n\n$$e^{i\\pi} = -1$$\n\n<p id=\"end\">The end.</p>\n";
        auto p = preview(file);
        auto& web = *p.provider->webView();
        if (row.act) row.act(p);
        if (!row.outcome.is_null()) {
            ASSERT_TRUE(Platform::Web::runUntil([&] { return !p.posted->empty(); }, 20s)) << "the document did not finish";
            const auto text = nlohmann::json::parse(p.posted->back(), nullptr, false);
            ASSERT_TRUE(text.is_string()) << p.posted->back();
            EXPECT_EQ(nlohmann::json::parse(text.get<std::string>(), nullptr, false), row.outcome);
        }
        ASSERT_EQ(p.completions->size(), 1u);
        EXPECT_FALSE((*p.completions)[0]) << (*p.completions)[0]->localizedDescription();
        switch (row.end) {
        case End::whole:
            EXPECT_TRUE(Platform::Web::runUntil([&] { return p.reported("complete"); }, 20s)) << "the page script did not finish";
            // For whatever the last attempt set off; a navigation on a click is still to come then.
            Platform::Web::runUntil([] { return false; }, row.act ? 2000ms : 500ms);
            EXPECT_FALSE(p.end->has_value()) << (*p.end)->description;
            EXPECT_TRUE(Platform::Web::showsLoadedPage(web));
            EXPECT_EQ(evaluate(web, "location.href.split('#')[0]"), Platform::URL::fileURL(documents.string(), true).absoluteString());
            EXPECT_EQ(evaluate(web, "[document.querySelector('h1').textContent, !!document.querySelector('#end'), "
                                    "!!document.querySelector('pre .token'), !!document.querySelector('.katex')]"),
                      nlohmann::json::array({"Hostile", true, true, true}));
            break;
        case End::cut:
            EXPECT_TRUE(Platform::Web::runUntil([&] { return Platform::Web::pageLoadEnded(web); }, 20s));
            Platform::Web::runUntil([] { return false; }, 2000ms);
            EXPECT_FALSE(p.reported("started"));
            break;
        case End::left:
        case End::memory:
        case End::crashed: {
            using Cause = Platform::Web::ViewEnd::Cause;
            const Cause cause = row.end == End::left ? Cause::pageLeft : row.end == End::memory ? Cause::memoryLimit : Cause::webProcessCrashed;
            ASSERT_TRUE(Platform::Web::runUntil([&] { return p.end->has_value(); }, 20s));
            EXPECT_EQ((*p.end)->cause, cause) << (*p.end)->description;
            EXPECT_FALSE(Platform::Web::showsLoadedPage(web));
            break;
        }
        }
        EXPECT_EQ(filesBelow(home), before) << "the document wrote into the home folder";
        EXPECT_EQ(filesBelow(temporary), (std::map<std::string, std::string>{})) << "the document wrote into the temporary folder";
    }
}

} // namespace
