#pragma once
// The in-process harness of the end-to-end tests: the extension as the program runs it, in an
// offscreen window, with the page inspected through JavaScript.

#include "Platform/Bundle.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Web/WebKitBackend.hpp"
#include "QuenfoldQL/QuenfoldQL.hpp"
#include "Support/WebView.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace QfEndToEnd {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline fs::path scratchFolder(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("qf-e2e-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

class InWebView : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(Platform::Web::initialize()) << "no X display";
        // The built bundle of the program, so the resource probe finds its web resources.
        Platform::Bundle::overrideMainBundle(Platform::Bundle::forExecutable(QF_PREVIEW_PROGRAM));
    }
    static void TearDownTestSuite() { Platform::Bundle::overrideMainBundle(std::nullopt); }

    struct Preview {
        std::shared_ptr<QuenfoldQL::MarkdownQLPreviewProvider> provider;
        std::unique_ptr<Platform::Web::HostWindow> window;
        std::shared_ptr<std::vector<std::optional<Platform::Error>>> completions =
            std::make_shared<std::vector<std::optional<Platform::Error>>>();
        std::shared_ptr<std::vector<Platform::Web::ResourceLoad>> loads =
            std::make_shared<std::vector<Platform::Web::ResourceLoad>>();
        /// The marks of the page script that the view told, as the program hears them
        /// ("data-qf-started", "data-qf-ready", "data-qf-complete", "data-qf-failed"), and what the
        /// document posted to the test's own handler "test", as JSON texts.
        std::shared_ptr<std::vector<std::string>> reports = std::make_shared<std::vector<std::string>>();
        std::shared_ptr<std::vector<std::string>> posted = std::make_shared<std::vector<std::string>>();
        std::shared_ptr<std::optional<Platform::Web::ViewEnd>> end = std::make_shared<std::optional<Platform::Web::ViewEnd>>();

        bool reported(const std::string& what) const {
            return std::find(reports->begin(), reports->end(), "data-qf-" + what) != reports->end();
        }
    };

    /// Previews `file` from a thread of its own, as the host asks, and waits for the completion.
    Preview preview(const fs::path& file) {
        Preview p;
        p.provider = std::make_shared<QuenfoldQL::MarkdownQLPreviewProvider>();
        p.window = std::make_unique<Platform::Web::HostWindow>(Platform::Web::HostWindow::Kind::offscreen,
                                                               p.provider->view(), 1024, 768);
        p.window->show();
        auto& web = *p.provider->webView();
        Platform::Web::observeResourceLoads(web, [loads = p.loads](const Platform::Web::ResourceLoad& l) { loads->push_back(l); });
        Platform::Web::observePageMarks(web, {"data-qf-started", "data-qf-ready", "data-qf-complete", "data-qf-failed"},
                                        [reports = p.reports](const std::string& m) { reports->push_back(m); });
        Platform::Web::observePageMessages(web, "test", [posted = p.posted](const std::string& m) { posted->push_back(m); });
        Platform::Web::observeViewEnd(web, [end = p.end](const Platform::Web::ViewEnd& e) { *end = e; });
        auto completions = p.completions;
        std::thread([&] {
            p.provider->preparePreviewOfFileAtURL(Platform::URL::fileURL(file.string()), [completions](auto error) {
                Platform::mainQueue().async([completions, error] { completions->push_back(error); });
            });
        }).join();
        EXPECT_TRUE(Platform::Web::runUntil([&] { return !p.completions->empty(); }, 30s));
        return p;
    }

    /// The JSON value of `script` in the page.
    nlohmann::json evaluate(Platform::WebView& web, const std::string& script) {
        auto answer = TestSupport::answerOf(web, script, 10s);
        if (!answer || !*answer) return nullptr;
        return nlohmann::json::parse(answer->value(), nullptr, false);
    }

    /// The value that `script` gives as a JSON text (its `JSON.stringify(...)`), parsed; when the
    /// script gave no text, whatever it gave instead, so that a failing check can show it.
    nlohmann::json evaluateJSON(Platform::WebView& web, const std::string& script) {
        auto text = evaluate(web, script);
        if (!text.is_string()) return text;
        return nlohmann::json::parse(text.get<std::string>(), nullptr, false);
    }

    /// Runs the main loop until `script` gives a JSON value other than null, or `timeout` passes.
    /// The preview may complete by its time-out before a slow first page has arrived.
    nlohmann::json waitFor(Platform::WebView& web, const std::string& script, std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            auto value = evaluate(web, script);
            if (!value.is_null()) return value;
            Platform::Web::runUntil([] { return false; }, 50ms);
        }
        return nullptr;
    }

    /// Waits until the page script has set `mark` ("data-qf-ready": the first screen is finished;
    /// "data-qf-complete": the whole page is).
    bool waitForMark(Platform::WebView& web, const std::string& mark) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (evaluate(web, "document.documentElement.getAttribute('" + mark + "')") == "true") return true;
            Platform::Web::runUntil([] { return false; }, 50ms);
        }
        return false;
    }
};

} // namespace QfEndToEnd
