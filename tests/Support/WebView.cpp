#include "Support/WebView.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>

namespace TestSupport {

using namespace std::chrono_literals;

std::optional<Platform::Result<std::string>> answerOf(Platform::WebView& view, const std::string& script,
                                                      std::chrono::milliseconds timeout) {
    // Shared with the callback, which may outlive this call when the answer is late.
    auto answer = std::make_shared<std::optional<Platform::Result<std::string>>>();
    view.evaluateJavaScript(script, [answer](Platform::Result<std::string> r) { *answer = std::move(r); });
    Platform::Web::runUntil([answer] { return answer->has_value(); }, timeout);
    return *answer;
}

std::string evaluate(Platform::WebView& view, const std::string& script) {
    auto answer = answerOf(view, script, 20s);
    EXPECT_TRUE(answer.has_value()) << script;
    if (!answer) return "<no answer>";
    if (!*answer) return "<error " + answer->error().localizedDescription() + ">";
    return answer->value();
}

void NavigationOutcome::didFinishNavigation(Platform::WebView&) { calls.push_back("finish"); }

void NavigationOutcome::didFailNavigation(Platform::WebView&, const Platform::Error& error) {
    calls.push_back("fail " + error.localizedDescription());
}

void NavigationOutcome::didFailProvisionalNavigation(Platform::WebView&, const Platform::Error& error) {
    calls.push_back("provisional " + error.localizedDescription());
}

void writePNG(const std::filesystem::path& path, int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 0.5, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

} // namespace TestSupport
