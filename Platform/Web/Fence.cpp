#include "Fence.hpp"

#include <glib/gstdio.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

namespace Platform::Web {

namespace {

// Schemes that never reach the network; every other one is refused, for the page's own loads and
// for navigations alike. The schemes of the view's own handlers are allowed as well.
constexpr std::string_view localSchemes[] = {"file", "data", "blob", "about"};

bool isAllowedScheme(std::string_view scheme, const WebViewConfiguration& configuration) {
    for (std::string_view local : localSchemes)
        if (equalIgnoringASCIICase(scheme, local)) return true;
    for (const auto& entry : configuration.urlSchemeHandlers())
        if (equalIgnoringASCIICase(scheme, entry.first)) return true;
    return false;
}

/// The compiled rules for one set of handler schemes. Compiling is asynchronous, so the views
/// that ask before it is done wait; each view loads nothing until its rules are in place.
struct FenceFilter {
    FenceOutcome outcome;
    std::map<unsigned long long, FenceWaiter> waiting;
    bool done() const noexcept { return outcome.filter || outcome.error; }
};

std::map<std::string, FenceFilter>& fenceFilters() {
    // Never destroyed, as the filters it holds are kept for the life of the process: a map
    // destroyed at exit would leave them unreferenced, a leak by the leak checker's measure.
    static auto& filters = *new std::map<std::string, FenceFilter>; // main thread only
    return filters;
}

/// Which compilation each ticket waits for.
std::map<unsigned long long, std::string>& fenceTickets() {
    static std::map<unsigned long long, std::string> tickets; // main thread only
    return tickets;
}

void settle(const std::string& identifier) {
    auto& fence = fenceFilters()[identifier];
    for (auto& [ticket, waiter] : std::exchange(fence.waiting, {})) {
        fenceTickets().erase(ticket);
        waiter(fence.outcome);
    }
}

/// How long an ending process waits for a compilation still running (it takes milliseconds).
constexpr std::chrono::milliseconds compileWaitAtExit{2000};

/// The names in a folder (none when it cannot be read).
std::vector<std::string> folderEntries(const gchar* folder) {
    std::vector<std::string> names;
    g_autoptr(GDir) dir = g_dir_open(folder, 0, nullptr);
    while (const gchar* name = dir ? g_dir_read_name(dir) : nullptr) names.emplace_back(name);
    return names;
}

/// Removes a folder that holds files only. A file that arrives meanwhile goes too: the folder is
/// emptied again while it is not empty, a few times.
void removeFolder(const gchar* folder) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        for (const auto& name : folderEntries(folder)) {
            g_autofree gchar* path = g_build_filename(folder, name.c_str(), nullptr);
            g_remove(path);
        }
        if (g_rmdir(folder) == 0 || errno != ENOTEMPTY) return;
    }
}

/// The folders of compilations still running. A process that ends before they finish removes them
/// on its way out, so no run leaves one behind. A compilation writes its result into WebKit's own
/// temporary file and moves it into the folder from a thread of WebKit's, which runs on until the
/// process is gone; the exit waits briefly for that move, so that neither file stays behind.
std::vector<std::string>& compileFolders() {
    static auto* folders = [] {
        auto* list = new std::vector<std::string>; // main thread only; still there when exit handlers run
        std::atexit([] {
            const gint64 deadline = g_get_monotonic_time() + compileWaitAtExit.count() * 1000;
            for (const auto& folder : compileFolders()) {
                while (folderEntries(folder.c_str()).empty() && g_get_monotonic_time() < deadline) g_usleep(5000);
                removeFolder(folder.c_str());
            }
        });
        return list;
    }();
    return *folders;
}

bool isUsableFolder(const char* folder) {
    return folder && *folder && g_file_test(folder, G_FILE_TEST_IS_DIR) && g_access(folder, W_OK | X_OK) == 0;
}

void compileFence(const std::string& identifier, const std::vector<std::string>& handlerSchemes) {
    // The store wants a folder; the compiled rules stay mapped (and open) once loaded, so the
    // folder is removed as soon as they are.
    std::unique_ptr<gchar, GFree> folder(g_dir_make_tmp("quenfold-fence-XXXXXX", nullptr));
    if (!folder) {
        fenceFilters()[identifier].outcome.error = makeError(ErrorCode::fenceUnavailable, "No folder for the page's content rules");
        settle(identifier);
        return;
    }
    compileFolders().emplace_back(folder.get());
    /// What the store needs until it has compiled the rules.
    struct Compilation {
        std::string identifier;
        std::unique_ptr<gchar, GFree> folder;
        GObjectPtr<WebKitUserContentFilterStore> store;
    };
    auto store = adoptObject(webkit_user_content_filter_store_new(folder.get()));
    auto compilation = std::make_unique<Compilation>(Compilation{identifier, std::move(folder), std::move(store)});
    const std::string rules = fenceRules(handlerSchemes);
    g_autoptr(GBytes) source = g_bytes_new(rules.data(), rules.size());
    WebKitUserContentFilterStore* saving = compilation->store.get();
    webkit_user_content_filter_store_save(
        saving, identifier.c_str(), source, nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Compilation> compilation(static_cast<Compilation*>(data));
            g_autoptr(GError) gerror = nullptr;
            auto& outcome = fenceFilters()[compilation->identifier].outcome;
            outcome.filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(object), result,
                                                                          &gerror);
            if (!outcome.filter) outcome.error = gerror ? toError(gerror) : makeError(ErrorCode::fenceUnavailable);
            // Whatever the store wrote is no longer read from the folder.
            removeFolder(compilation->folder.get());
            std::erase(compileFolders(), std::string(compilation->folder.get()));
            const std::string identifier = compilation->identifier;
            compilation.reset(); // the folder's name and the store are done with
            settle(identifier);
        },
        compilation.release());
}

} // namespace

bool isAllowedURI(const char* uri, const WebViewConfiguration& configuration) {
    if (!uri) return false;
    const char* scheme = g_uri_peek_scheme(uri); // lower-cased, interned; null for no scheme
    return scheme && isAllowedScheme(scheme, configuration);
}


std::string fenceRules(const std::vector<std::string>& handlerSchemes) {
    std::string rules = R"([{"trigger":{"url-filter":".*"},"action":{"type":"block"}})";
    auto allow = [&](std::string_view scheme) {
        std::string pattern = "^";
        for (char c : scheme) {
            if (!g_ascii_isalnum(c)) pattern += "\\\\"; // a JSON-escaped backslash: "+", "." and "-" match themselves
            pattern += c;
        }
        rules += R"(,{"trigger":{"url-filter":")" + pattern + R"(:"},"action":{"type":"ignore-previous-rules"}})";
    };
    for (std::string_view scheme : localSchemes) allow(scheme);
    for (const auto& scheme : handlerSchemes) allow(scheme);
    return rules + "]";
}

/// The name of the compiled rules for one set of handler schemes. Each scheme is written with
/// its length before it ("-2qf-1x" for "qf" and "x", "-4qf-x" for "qf-x"): a scheme begins with a
/// letter, so where the digits end the name begins, and no two sets share a name.
std::string fenceIdentifier(const std::vector<std::string>& handlerSchemes) {
    std::string identifier = "quenfold-page-fence";
    for (const auto& scheme : handlerSchemes) identifier += "-" + std::to_string(scheme.size()) + scheme;
    return identifier;
}

unsigned long long awaitFence(const std::vector<std::string>& handlerSchemes, FenceWaiter done) {
    static unsigned long long lastTicket = 0;
    const std::string identifier = fenceIdentifier(handlerSchemes);
    auto [it, fresh] = fenceFilters().try_emplace(identifier);
    if (it->second.done()) {
        done(it->second.outcome);
        return 0;
    }
    const unsigned long long ticket = ++lastTicket;
    it->second.waiting.emplace(ticket, std::move(done));
    fenceTickets().emplace(ticket, identifier);
    if (fresh) compileFence(identifier, handlerSchemes);
    return ticket;
}

void cancelFenceWait(unsigned long long ticket) {
    auto it = fenceTickets().find(ticket);
    if (it == fenceTickets().end()) return;
    fenceFilters()[it->second].waiting.erase(ticket);
    fenceTickets().erase(it);
}

void fenceNetwork(WebKitWebContext* context) {
    // Nothing ever listens on port 0.
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context);
    const char* const noExceptions[] = {nullptr};
    g_autoptr(WebKitNetworkProxySettings) proxy = webkit_network_proxy_settings_new("http://127.0.0.1:0", noExceptions);
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
}

namespace {

/// The folder of the web process module: beside the program's own folder in its bundle
/// (Contents/Frameworks/QuenfoldWebProcess, for Contents/MacOS), else the build's; none when
/// neither holds it.
const std::optional<std::string>& webProcessModuleFolder() {
    static const std::optional<std::string> folder = []() -> std::optional<std::string> {
        std::vector<std::string> candidates;
        if (g_autofree char* program = g_file_read_link("/proc/self/exe", nullptr)) {
            g_autofree char* here = g_path_get_dirname(program);
            candidates.push_back(std::string(here) + "/../Frameworks/QuenfoldWebProcess");
        }
        candidates.emplace_back(QF_WEB_PROCESS_BUILD_DIR);
        for (const auto& candidate : candidates) {
            const std::string module = candidate + "/quenfold-web-process.so";
            if (g_file_test(module.c_str(), G_FILE_TEST_IS_REGULAR)) return candidate;
        }
        return std::nullopt;
    }();
    return folder;
}

} // namespace

std::optional<Error> fenceFiles(WebKitWebContext* context) {
    const auto& folder = webProcessModuleFolder();
    if (!folder) return makeError(ErrorCode::webProcessExtensionMissing, "The web process's part of the page's fence is missing");
    webkit_web_context_set_web_extensions_directory(context, folder->c_str());
    return std::nullopt;
}

void settleTemporaryFolder() {
    const char* configured = g_getenv("TMPDIR");
    if (!configured || isUsableFolder(configured)) return;
    for (const char* place : {"/tmp", "/var/tmp", g_getenv("XDG_RUNTIME_DIR")}) {
        if (!isUsableFolder(place)) continue;
        g_setenv("TMPDIR", place, TRUE);
        return;
    }
}

} // namespace Platform::Web
