#include "NoWindows.hpp"

namespace Platform::Web {

namespace {

/// Every download is cancelled as it starts, and at the latest when it would be given a file.
void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination",
                     G_CALLBACK(+[](WebKitDownload* started, gchar*, gpointer) -> gboolean {
                         webkit_download_cancel(started);
                         return TRUE; // and no destination
                     }),
                     nullptr);
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_cancel(download);
}

gboolean refusePrint(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

/// An alert is dismissed, a confirmation declined and a prompt answered with an empty text; a
/// page may always be left.
gboolean answerScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
        break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        webkit_script_dialog_prompt_set_text(dialog, "");
        break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        break;
    }
    return TRUE;
}

gboolean denyPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
}

gboolean answerPermissionQuery(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer) {
    webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_DENIED);
    return TRUE;
}

gboolean cancelFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer) {
    webkit_file_chooser_request_cancel(request);
    return TRUE;
}

gboolean cancelColorChooser(WebKitWebView*, WebKitColorChooserRequest* request, gpointer) {
    webkit_color_chooser_request_cancel(request);
    return TRUE;
}

gboolean noContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) { return TRUE; }

gboolean noNotification(WebKitWebView*, WebKitNotification*, gpointer) { return TRUE; }

GtkWidget* noNewView(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

} // namespace

void refuseDownloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(&onDownloadStarted), nullptr);
}

void answerWithoutWindows(WebKitWebView* view) {
    g_signal_connect(view, "print", G_CALLBACK(&refusePrint), nullptr);
    g_signal_connect(view, "script-dialog", G_CALLBACK(&answerScriptDialog), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(&denyPermission), nullptr);
    g_signal_connect(view, "query-permission-state", G_CALLBACK(&answerPermissionQuery), nullptr);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(&cancelFileChooser), nullptr);
    g_signal_connect(view, "run-color-chooser", G_CALLBACK(&cancelColorChooser), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(&noContextMenu), nullptr);
    g_signal_connect(view, "show-notification", G_CALLBACK(&noNotification), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(&noNewView), nullptr);
}

} // namespace Platform::Web
