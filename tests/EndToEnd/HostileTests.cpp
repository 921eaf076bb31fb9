// A previewed document acts on nothing past its page: it writes no file, opens no window or dialog,
// reaches no device and cannot take the view away, while a frame of it still moves inside itself.
// Each document runs in the real web view with a private home and temporary folder (this group
// runs in a process of its own), and each must end with the preview still showing it.

#include "InWebViewHarness.hpp"

#include <cstdlib>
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
        std::ofstream(home / "notes.txt") << "mine";
        InWebView::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        InWebView::TearDownTestSuite();
        fs::remove_all(root);
    }
};

TEST_F(Hostile, NoDocumentReachesPastItsPage) {
    std::ofstream(documents / "sibling.html") << "<h1>Sibling</h1>";
    std::ofstream(documents / "frame-first.html") << "<script>location.href = 'frame-second.html';</script>";
    std::ofstream(documents / "frame-second.html") << "<script>parent.postMessage('second', '*');</script>";
    const std::string sibling = "qf://" + (documents / "sibling.html").string();
    // `done(value)` records what the document saw; the row then checks it.
    struct Row {
        const char* name;
        std::string html;
        nlohmann::json outcome;
        bool personClicks = false; ///< on the page, not on a link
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
        {"location about:blank", R"(<script>location.href = "about:blank"; setTimeout(() => done("stayed"), 1500);</script>)",
         "stayed"},
        {"location sibling", R"(<script>addEventListener("load", () => setTimeout(() => { location.href = "sibling.html"; setTimeout(() => done("stayed"), 1500); }, 100));</script>)",
         "stayed"},
        {"location qf", "<script>location.href = \"" + sibling + "\"; setTimeout(() => done(\"stayed\"), 1500);</script>",
         "stayed"},
        {"reload", R"(<script>location.reload(); setTimeout(() => done("stayed"), 1500);</script>)", "stayed"},
        {"form", R"(<form id="f" action="sibling.html"><input name="q" value="x"></form>

<script>f.submit(); setTimeout(() => done("stayed"), 1500);</script>)",
         "stayed"},
        {"navigation on the person's click",
         R"(<script>addEventListener("click", () => { done("clicked"); location.href = "sibling.html"; });</script>)",
         "clicked", true},
        {"frame moves inside itself", R"(<iframe src="frame-first.html"></iframe>

<script>addEventListener("message", e => done(e.data));</script>)",
         "second"},
    };
    const auto before = filesBelow(home);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path file = documents / (std::string(row.name) + ".md");
        std::ofstream(file) << "# Hostile\n\n<script>function done(v) { document.documentElement.dataset.outcome = JSON.stringify(v); }</script>\n\n"
                            << row.html << "\n";
        auto p = preview(file);
        auto& web = *p.provider->webView();
        // A script run from outside the page acts as the person's own gesture; it clicks once the
        // page has loaded, as a person reading it would (a navigation while the page still loads
        // stops that load). Until the page has arrived the view holds its first, empty document,
        // which is complete too, so the click waits for the document's own function.
        if (row.personClicks) {
            EXPECT_EQ(waitFor(web, "typeof done === 'function' && document.readyState === 'complete' ? (document.body.click(), true) : null", 20s), true);
        }
        const auto outcome = waitFor(web, "document.documentElement.dataset.outcome || null", 20s);
        ASSERT_TRUE(outcome.is_string()) << "the document did not finish: " << outcome.dump();
        EXPECT_EQ(nlohmann::json::parse(outcome.get<std::string>(), nullptr, false), row.outcome);
        // For whatever the last attempt set off; a navigation on a click is still to come then.
        Platform::Web::runUntil([] { return false; }, row.personClicks ? 2000ms : 500ms);
        EXPECT_TRUE(Platform::Web::showsLoadedPage(web));
        EXPECT_EQ(evaluate(web, "location.href"), Platform::URL::fileURL(documents.string(), true).absoluteString());
        EXPECT_EQ(evaluate(web, "document.querySelector('h1') && document.querySelector('h1').textContent"), "Hostile");
        ASSERT_EQ(p.completions->size(), 1u);
        EXPECT_FALSE((*p.completions)[0]) << (*p.completions)[0]->localizedDescription();
        EXPECT_EQ(filesBelow(home), before) << "the document wrote into the home folder";
        EXPECT_EQ(filesBelow(temporary), (std::map<std::string, std::string>{})) << "the document wrote into the temporary folder";
    }
}

} // namespace
