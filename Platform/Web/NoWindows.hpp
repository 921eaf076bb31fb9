#pragma once
// Nothing past the page: no file, no window, no device. Private to the backend.
//
// Left to WebKit, a page would save downloads into the user's folders, open the print dialog or a
// script dialog (each waiting in a nested main loop, the print dialog asking the print service
// meanwhile), a file or colour chooser or a context menu, and reach cameras, microphones and the
// like. The view answers each at once, as a person who says no would.

#include <webkit2/webkit2.h>

namespace Platform::Web {

/// Every download of the context is cancelled as it starts, and at the latest when it would be
/// given a file.
void refuseDownloads(WebKitWebContext* context);

/// Printing, dialogs, permissions, choosers, context menus, notifications and new windows of the
/// view are answered at once, each as a "no".
void answerWithoutWindows(WebKitWebView* view);

} // namespace Platform::Web
