/*
 * Owns the single ephemeral web context that the shell's views share, and keeps any page from
 * loading before the network filter is compiled and in force. The constructor starts compiling the
 * filter asynchronously; on_filter_saved stores it and then loads the queued Waiting entries, each
 * holding a weak reference to its view. load_waiting lets the first view through as soon as the
 * filter exists, and holds the others until on_first_load sees that view's page commit or finish.
 * reload arms that wait again and gathers its loads behind an idle callback. create_view gives
 * each view its own content manager, scripts, style sheet and settings, and ties it to the first
 * view's process.
 */
#include "platform/linux/shell/page_context.h"

#include <span>
#include <utility>

#include <fmt/format.h>

#include <webkit2/webkit2.h>

#include "app/base/log.h"
#include "platform/linux/shell/embedded.h"
#include "platform/linux/shell/g_callback.h"
#include "platform/linux/shell/page_bridge.h"
#include "platform/linux/shell/page_scheme.h"
#include "platform/linux/shell/text_zoom.h"

namespace harnwick::linux_shell {

namespace {

constexpr const char* k_filter_id = "harnwick-pages-only";

// Every load is blocked but those of the program's origin and data
// addresses (the pages' fonts and images may use them).
std::string filter_rules() {
    return fmt::format(
        R"([{{"trigger":{{"url-filter":".*"}},"action":{{"type":"block"}}}},)"
        R"({{"trigger":{{"url-filter":"^{}/"}},"action":{{"type":"ignore-previous-rules"}}}},)"
        R"({{"trigger":{{"url-filter":"^data:"}},"action":{{"type":"ignore-previous-rules"}}}}])",
        k_page_origin);
}

// Settings of a view's own: its text zoom is its own (text_zoom.h).
WebKitSettings* view_settings() {
    // A fresh object for each view; the caller owns the returned reference.
    WebKitSettings* settings = webkit_settings_new();
    g_object_set(settings, "enable-developer-extras", FALSE,
                 "javascript-can-open-windows-automatically", FALSE,
                 "enable-back-forward-navigation-gestures", FALSE, "enable-webaudio", FALSE,
                 "enable-webgl", FALSE, "enable-media-stream", FALSE, "enable-webrtc", FALSE,
                 "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
                 nullptr);
    return settings;
}

std::string script_text(std::span<const unsigned char> bytes) {
    // The embedded bytes carry no terminator, so the length comes from the span.
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void add_script(WebKitUserContentManager* manager, const std::string& source) {
    const std::string pattern = fmt::format("{}/*", k_page_origin);
    // A null-terminated allow list: the script runs only in top-level documents under the
    // program's origin, at document start, before the page's own scripts.
    const char* allow[] = {pattern.c_str(), nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    // The manager keeps its own reference, so the local one is dropped once the script is added.
    webkit_user_script_unref(script);
}

// A user-level sheet, whose !important rules win over the page's own.
WebKitUserStyleSheet* user_style_sheet(const std::string& source) {
    const std::string pattern = fmt::format("{}/*", k_page_origin);
    const char* allow[] = {pattern.c_str(), nullptr};
    // The caller owns the returned sheet.
    return webkit_user_style_sheet_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_STYLE_LEVEL_USER, allow, nullptr);
}

void add_style_sheet(WebKitUserContentManager* manager, const std::string& source) {
    WebKitUserStyleSheet* sheet = user_style_sheet(source);
    webkit_user_content_manager_add_style_sheet(manager, sheet);
    webkit_user_style_sheet_unref(sheet);
}

}  // namespace

struct PageContext::Waiting {
    GWeakRef view;
    std::string uri;
    // A weak reference lets a view close while its load waits; load_waiting then gets null and
    // drops the entry. Copying is deleted because each copy would clear the same weak reference.
    Waiting(WebKitWebView* v, std::string u) : uri(std::move(u)) { g_weak_ref_init(&view, v); }
    ~Waiting() { g_weak_ref_clear(&view); }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
};

PageContext::PageContext(PageContextOptions options)
    : m_options(std::move(options)),
      m_opaque_sheet(user_style_sheet(script_text(embedded::page_style_opaque))) {
    // m_first starts empty, so the first create_view makes its own view the first.
    g_weak_ref_init(&m_first, nullptr);
    // Nothing the pages do is kept on disk: they hold no state of their own.
    m_context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(m_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    register_page_scheme(m_context, m_options.pages);

    // A failure to make the folder is ignored here; the outcome of the save below arrives in
    // on_filter_saved.
    std::error_code ignored;
    std::filesystem::create_directories(m_options.filter_folder, ignored);
    m_filter_store = webkit_user_content_filter_store_new(m_options.filter_folder.c_str());
    const std::string rules = filter_rules();
    GBytes* bytes = g_bytes_new(rules.data(), rules.size());
    webkit_user_content_filter_store_save(m_filter_store, k_filter_id, bytes, nullptr,
                                          &PageContext::on_filter_saved,
                                          new std::weak_ptr<PageContext*>(m_alive));
    g_bytes_unref(bytes);
}

PageContext::~PageContext() {
    // The token is expired first, so a save still in flight finds the context gone; the pending
    // idle is removed so it cannot run on a destroyed object.
    m_alive.reset();
    if (m_reload_idle) g_source_remove(m_reload_idle);
    // The first view may already be gone; only a live one can still carry the load-changed
    // handler.
    if (auto* first = static_cast<GObject*>(g_weak_ref_get(&m_first))) {
        if (m_first_handler) g_signal_handler_disconnect(first, m_first_handler);
        g_object_unref(first);
    }
    g_weak_ref_clear(&m_first);
    if (m_filter) webkit_user_content_filter_unref(m_filter);
    webkit_user_style_sheet_unref(m_opaque_sheet);
    g_object_unref(m_filter_store);
    g_object_unref(m_context);
}

// A load that waits for the filter or for the first view's page; the view may
// be gone by then.

void PageContext::on_filter_saved(GObject* store, GAsyncResult* result, void* data) {
    std::unique_ptr<std::weak_ptr<PageContext*>> token(
        static_cast<std::weak_ptr<PageContext*>*>(data));
    GError* error = nullptr;
    WebKitUserContentFilter* filter =
        webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store),
                                                     result, &error);
    const auto alive = token->lock();
    // A filter that cannot be made leaves m_filter null, so ready() stays false and every queued
    // load keeps waiting; a filter made for a context already gone is released.
    if (!alive || !filter) {
        if (!filter)
            log_line("pages", fmt::format("the network filter cannot be made: {}",
                                          error ? error->message : "unknown error"));
        if (filter) webkit_user_content_filter_unref(filter);
        if (error) g_error_free(error);
        return;
    }
    PageContext& self = **alive;
    // m_filter keeps the reference returned by the finish call until the destructor.
    self.m_filter = filter;
    self.load_waiting();
}

void PageContext::on_first_load(void* view, int event, void* data) {
    const auto load = static_cast<WebKitLoadEvent>(event);
    // Only COMMITTED or FINISHED frees the other views; whichever arrives first disconnects the
    // handler, so this runs once per watch.
    if (load != WEBKIT_LOAD_COMMITTED && load != WEBKIT_LOAD_FINISHED) return;
    auto* self = static_cast<PageContext*>(data);
    // exchange zeroes the id so that watch_first can connect again on a later reload.
    g_signal_handler_disconnect(view, std::exchange(self->m_first_handler, 0));
    self->m_first_committed = true;
    self->load_waiting();
}

void PageContext::load(WebKitWebView* view, std::string uri) {
    // The load is queued even when it could run now, so that load_waiting applies one rule to
    // every load.
    m_waiting.push_back(std::make_unique<Waiting>(view, std::move(uri)));
    load_waiting();
}

void PageContext::reload(WebKitWebView* view, std::string uri) {
    auto* first = static_cast<WebKitWebView*>(g_weak_ref_get(&m_first));
    // When the first view itself reloads, the other views must again wait for its new page to
    // commit.
    if (first == view) watch_first(first);
    if (first) g_object_unref(first);
    m_waiting.push_back(std::make_unique<Waiting>(view, std::move(uri)));
    // While an idle call is pending, a further reload only queues. If three views whose shared
    // process died call reload, one idle call loads the first view, and the other two follow its
    // commit.
    if (m_reload_idle) return;
    m_reload_idle = g_idle_add(
        [](gpointer data) -> gboolean {
            auto* self = static_cast<PageContext*>(data);
            self->m_reload_idle = 0;
            self->load_waiting();
            return G_SOURCE_REMOVE;
        },
        this);
}

void PageContext::watch_first(WebKitWebView* first) {
    m_first_committed = false;
    // Guards against connecting a second handler while a watch is still live.
    if (!m_first_handler)
        m_first_handler =
            g_signal_connect(first, "load-changed", as_callback(&PageContext::on_first_load), this);
}

void PageContext::load_waiting() {
    if (!m_filter) return;
    auto* first = static_cast<WebKitWebView*>(g_weak_ref_get(&m_first));
    // all is true once the first view's page has committed or that view is gone, and then every
    // waiting view is freed; otherwise only entries for the first view pass.
    const bool all = m_first_committed || !first;
    std::vector<std::pair<WebKitWebView*, std::string>> now;
    std::erase_if(m_waiting, [&](const std::unique_ptr<Waiting>& waiting) {
        // The strong reference taken here is either handed to now or dropped on the branch that
        // keeps the entry.
        auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&waiting->view));
        if (!view) return true;  // closed before its page could load
        if (all || view == first) {
            now.emplace_back(view, waiting->uri);
            return true;
        }
        g_object_unref(view);
        return false;
    });
    if (first) g_object_unref(first);
    // The loads run only after the erase has finished, so m_waiting is no longer being walked when
    // load_uri is called; each view's reference is released after its load.
    for (auto& [view, uri] : now) {
        load_now(view, uri);
        g_object_unref(view);
    }
}

void PageContext::load_now(WebKitWebView* view, const std::string& uri) {
    static const char* const k_filtered = "harnwick-filtered";
    // Marks the view so that the filter is added to its manager once and not again on each reload.
    if (!g_object_get_data(G_OBJECT(view), k_filtered)) {
        webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(view),
                                               m_filter);
        g_object_set_data(G_OBJECT(view), k_filtered, GINT_TO_POINTER(1));
    }
    webkit_web_view_load_uri(view, uri.c_str());
}

void PageContext::set_opaque(WebKitWebView* view, bool opaque) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    if (opaque) {
        // Both branches use the one sheet built in the constructor.
        webkit_user_content_manager_add_style_sheet(manager, m_opaque_sheet);
    } else {
        webkit_user_content_manager_remove_style_sheet(manager, m_opaque_sheet);
    }
}

WebKitWebView* PageContext::create_view() {
    // A strong reference to the live first view, or null when there is none; it is released below
    // once the new view holds it as its related view.
    auto* related = static_cast<WebKitWebView*>(g_weak_ref_get(&m_first));
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    const std::string channel(k_bridge_channel);
    // The manager is new for each view, so a message arriving on its channel identifies the view
    // that sent it.
    webkit_user_content_manager_register_script_message_handler(manager, channel.c_str());
    // The shell's scripts read the key in this order; the bridge's own script
    // comes last and removes it before any script of the page runs.
    add_script(manager, fmt::format("Object.defineProperty(window,\"__HARNWICK_KEY__\","
                                    "{{value:{},configurable:true}});",
                                    js_string_literal(m_options.key)));
    // This script is added only when the options enable the opener.
    if (m_options.opener) add_script(manager, script_text(embedded::page_script_opener));
    add_script(manager, script_text(embedded::page_script_drag));
    add_script(manager, script_text(embedded::page_script_keyboard));
    add_script(manager, script_text(embedded::page_script_time_fields));
    add_script(manager, script_text(embedded::page_script_ipc));
    add_style_sheet(manager, script_text(embedded::page_style_still));

    WebKitSettings* settings = view_settings();
    // A related view takes its web context and process from the first view, so only a first view
    // is given m_context directly.
    GObject* object = related ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                      "user-content-manager", manager, "settings",
                                                      settings, nullptr))
                              : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                                      m_context, "user-content-manager", manager,
                                                      "settings", settings, nullptr));
    // The view holds its own references to the settings and the manager, so the creation
    // references are dropped.
    g_object_unref(settings);
    g_object_unref(manager);
    auto* view = WEBKIT_WEB_VIEW(object);
    zoom_text_only(view);
    if (related) {
        g_object_unref(related);
    } else {
        // The first view, or the first since it was closed.
        g_weak_ref_set(&m_first, view);
        // A handler id left from an earlier first view is stale once that view is gone, so it is
        // cleared before watch_first connects to the new view.
        m_first_handler = 0;
        watch_first(view);
    }
    return view;
}

}  // namespace harnwick::linux_shell
