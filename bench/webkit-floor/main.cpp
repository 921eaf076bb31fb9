// webkit-floor: the least a WebKitGTK program does to show a page, the yardstick of the preview
// program's whole-process time. One offscreen window of 1024x768 with one web view (software
// rendering, as the preview's; JavaScript off unless asked), the page loaded from a file, and a
// PNG of the visible region once the load has finished.
//
//   webkit-floor [--javascript] PAGE.html OUT.png
//
// Exit status 0 when the PNG was written; 1 when the load failed or no PNG came; 2 on usage.

#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Run {
    std::string out;
    int status = 1;
};

void onSnapshot(GObject* source, GAsyncResult* result, gpointer data) {
    auto* run = static_cast<Run*>(data);
    GError* error = nullptr;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (surface) {
        if (cairo_surface_write_to_png(surface, run->out.c_str()) == CAIRO_STATUS_SUCCESS) run->status = 0;
        cairo_surface_destroy(surface);
    } else {
        std::fprintf(stderr, "webkit-floor: no snapshot: %s\n", error ? error->message : "unknown");
        g_clear_error(&error);
    }
    gtk_main_quit();
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 &onSnapshot, data);
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    std::fprintf(stderr, "webkit-floor: %s: %s\n", uri, error->message);
    gtk_main_quit();
    return TRUE;
}

} // namespace

int main(int argc, char** argv) {
    bool javaScript = false;
    int at = 1;
    if (at < argc && std::strcmp(argv[at], "--javascript") == 0) {
        javaScript = true;
        ++at;
    }
    if (argc - at != 2) {
        std::fprintf(stderr, "usage: webkit-floor [--javascript] PAGE.html OUT.png\n");
        return 2;
    }
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "webkit-floor: cannot open a display\n");
        return 2;
    }
    Run run{argv[at + 1]};
    GtkWidget* window = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
    GtkWidget* view = webkit_web_view_new();
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_javascript(settings, javaScript);
    gtk_widget_set_size_request(view, 1024, 768);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), &run);
    g_signal_connect(view, "load-failed", G_CALLBACK(onLoadFailed), &run);
    gtk_widget_show_all(window);
    gchar* uri = g_filename_to_uri(argv[at], nullptr, nullptr);
    if (!uri) {
        std::fprintf(stderr, "webkit-floor: %s is no absolute path\n", argv[at]);
        return 2;
    }
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    g_free(uri);
    gtk_main();
    return run.status;
}
