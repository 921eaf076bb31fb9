// The backend's part in WebKit's web process, loaded there as a web process extension. It tells
// the view which process it is and answers the view's questions on the process's main thread
// (the view watches how long that thread works without answering), and it is the part of the
// fence that lets the "file" loads that a page makes reach regular files and folders only. WebKit
// reads a page's files itself (an image that was not inlined, a style sheet the document names),
// and it would open a FIFO, which waits for a writer, or read /dev/zero without end; so each
// request for a "file" address is looked at before it is sent, and one that names anything else
// that exists is cancelled, as a load that failed. Built without the sanitizers, which the web
// process does not run with.

#include <webkit2/webkit-web-extension.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Whether a request for `uri` may go on: anything but a "file" address, and a "file" address
/// that names a regular file, a folder (WebKit reads no folder) or nothing (WebKit's own read
/// then fails).
bool mayLoad(const char* uri) {
    if (!uri || g_ascii_strncasecmp(uri, "file:", 5) != 0) return true;
    g_autoptr(GUri) parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_PATH, nullptr);
    if (!parsed) return false;
    g_autoptr(GBytes) path = g_uri_unescape_bytes(g_uri_get_path(parsed), -1, nullptr, nullptr);
    if (!path) return false;
    gsize length = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(path, &length));
    g_autofree char* name = g_strndup(bytes, length);
    if (strlen(name) != length) return false; // a NUL in the path names no file
    struct stat named {};
    if (stat(name, &named) != 0) return true;
    return S_ISREG(named.st_mode) || S_ISDIR(named.st_mode);
}

gboolean onSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
    return mayLoad(webkit_uri_request_get_uri(request)) ? FALSE : TRUE; // TRUE cancels the load
}

/// The view's question: answered at once, touching nothing of the page.
gboolean onMessage(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), "quenfold.ping") != 0) return FALSE;
    webkit_user_message_send_reply(message, webkit_user_message_new("quenfold.pong", nullptr));
    return TRUE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(&onSendRequest), nullptr);
    g_signal_connect(page, "user-message-received", G_CALLBACK(&onMessage), nullptr);
    webkit_web_page_send_message_to_view(page, webkit_user_message_new("quenfold.web-process", g_variant_new_int32(getpid())),
                                         nullptr, nullptr, nullptr);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(&onPageCreated), nullptr);
}
