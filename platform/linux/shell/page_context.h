#pragma once
// The one web context of every window: the pages' scheme, no network (a
// content filter refuses every load outside the program's origin), no
// website data on disk, and the shell's own scripts and message channel in
// every view. Views are made here, each with a content manager of its own so
// that a message names the view it came from, all of them sharing the web
// process of the first view. That view loads first: a view that shares a
// process which is still being settled by the first view's navigation may
// lose its load without a word, so the others load once the first view's
// page has committed.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/page_store.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentFilter WebKitUserContentFilter;
typedef struct _WebKitUserContentFilterStore WebKitUserContentFilterStore;
typedef struct _WebKitUserStyleSheet WebKitUserStyleSheet;
typedef struct _GAsyncResult GAsyncResult;
typedef struct _GObject GObject;

#include <glib-object.h>

namespace harnwick::linux_shell {

struct PageContextOptions {
    std::shared_ptr<const PageStore> pages;
    std::string key;                      // the process key of the shell's scripts
    bool opener = false;                  // add the opener's script
    std::filesystem::path filter_folder;  // where WebKit keeps the compiled filter
};

class PageContext {
public:
    explicit PageContext(PageContextOptions options);
    ~PageContext();
    PageContext(const PageContext&) = delete;
    PageContext& operator=(const PageContext&) = delete;

    // A new view, sharing the first view's web process.
    WebKitWebView* create_view();

    // Loads `uri` in `view` once the network filter is in force (at once when
    // it is). Nothing is loaded before: a filter that cannot be made leaves
    // the pages unloaded rather than open to the network.
    void load(WebKitWebView* view, std::string uri);
    // Loads `uri` again in a view whose web process has gone. Views share
    // that process, so all of them are reloaded in turn, the first one
    // first: the reloads wait for the main loop to have heard of every view.
    void reload(WebKitWebView* view, std::string uri);
    bool ready() const { return m_filter != nullptr; }
    // Gives the view's pages the look of a window that nothing shows
    // through (page_styles/opaque.css), from their next frame on, or takes
    // it away again.
    void set_opaque(WebKitWebView* view, bool opaque);

private:
    struct Waiting;
    static void on_filter_saved(GObject* store, GAsyncResult* result, void* data);
    static void on_first_load(void* view, int event, void* self);
    void watch_first(WebKitWebView* first);
    // Loads what may load now: everything once the filter is in force and
    // the first view's page has committed (or that view is gone), and the
    // first view itself as soon as the filter is.
    void load_waiting();
    void load_now(WebKitWebView* view, const std::string& uri);

    PageContextOptions m_options;
    WebKitWebContext* m_context = nullptr;
    WebKitUserContentFilterStore* m_filter_store = nullptr;
    WebKitUserContentFilter* m_filter = nullptr;
    WebKitUserStyleSheet* m_opaque_sheet = nullptr;
    std::vector<std::unique_ptr<Waiting>> m_waiting;
    GWeakRef m_first;  // the view whose web process the others share
    bool m_first_committed = false;
    unsigned long m_first_handler = 0;
    unsigned m_reload_idle = 0;
    std::shared_ptr<PageContext*> m_alive = std::make_shared<PageContext*>(this);
};

}  // namespace harnwick::linux_shell
